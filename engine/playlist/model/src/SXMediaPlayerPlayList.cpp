// The playlist object: construction, time base, play head, points, texts,
// counts and track queries, entry lookup, notifications and callbacks.
#include "kavro/playlist/SXMediaPlayerPlayList.h"

#include <cmath>

#include <kavro/playlist/PosixLock.h>
#include "PlayListVisualKind.h"
#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using VisualOps = PlayListTrackOps<PlayListVisualKind>;

namespace {

template <typename Request>
void DeleteRequests(std::set<Request*>* requests) {
    for (Request* r : *requests)
        delete r;
    requests->clear();
}

template <typename Request>
Type DropRequests(bool valid, pthread_mutex_t* lock, std::set<Request*>* requests) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(lock);
    DeleteRequests(requests);
    return ERROR_OKAY;
}

template <typename Request>
Type AddRequest(bool valid, pthread_mutex_t* lock, std::set<Request*>* requests, Request* request, Type whenNoCopy) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    if (!request)
        return ERROR_INVALID_ARG;
    PosixLock guard(lock);
    auto* copy = request->Duplicate();
    if (!copy)
        return whenNoCopy;
    requests->insert(copy);
    return ERROR_OKAY;
}

template <typename Request>
Type RemoveRequest(bool valid, pthread_mutex_t* lock, std::set<Request*>* requests, Request* request) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    if (!request)
        return ERROR_INVALID_ARG;
    PosixLock guard(lock);
    for (auto it = requests->begin(); it != requests->end();) {
        if ((*it)->Equivalent(request)) {
            delete *it;
            it = requests->erase(it);
        } else {
            ++it;
        }
    }
    return ERROR_OKAY;
}

template <typename Callback>
Type StoreCallback(bool valid, pthread_mutex_t* lock, Callback** slot, Callback* callback) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    if (!callback)
        return ERROR_INVALID_ARG;
    PosixLock guard(lock);
    delete *slot;
    *slot = callback->Duplicate();
    return *slot ? ERROR_OKAY : ERROR_MEM_ALLOC;
}

template <typename Callback>
Type DropCallback(bool valid, pthread_mutex_t* lock, Callback** slot) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(lock);
    delete *slot;
    *slot = nullptr;
    return ERROR_OKAY;
}

// The getter of a value guarded by `lock`: 1 when not valid, 2 for a null
// output, else 0 with `read()` written.
template <typename T, typename Read>
Type GiveLocked(bool valid, T* out, pthread_mutex_t* lock, Read read) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    if (!out)
        return ERROR_INVALID_ARG;
    PosixLock guard(lock);
    *out = read();
    return ERROR_OKAY;
}

std::map<double, PlayListRateScale> MakeRateScaleMap() {
    std::map<double, PlayListRateScale> map;
    PlayList::InitPlayListRateScaleMap(&map);
    return map;
}

}  // namespace

const std::map<double, PlayListRateScale> PlayList::playListRateScaleMap = MakeRateScaleMap();

bool SXMediaPlayerTrackSetOperators::operator()(const SXMediaPlayerPlayListEntry* a,
                                                const SXMediaPlayerPlayListEntry* b) const {
    return a->GetEntryIndex() < b->GetEntryIndex();
}

Type PlayList::InitPlayListRateScaleMap(std::map<double, PlayListRateScale>* map) {
    if (!map)
        return ERROR_INVALID_ARG;
    static constexpr PlayListRateScale kStandard[] = {
        {1, 12}, {2, 25}, {1, 15},       {1001, 24000}, {1, 24},       {1, 25},  {1001, 30000},  {1001, 48000},
        {1, 48}, {1, 50}, {1001, 60000}, {1001, 80000}, {1001, 90000}, {1, 100}, {1001, 120000}, {1001, 240000},
    };
    map->clear();
    double previous = 0.0;
    const PlayListRateScale* lower = nullptr;
    for (const PlayListRateScale& rs : kStandard) {
        const double fps = static_cast<double>(rs.scale) / rs.rate;
        if (lower)
            (*map)[(previous + fps) / 2.0] = *lower;
        (*map)[fps] = rs;
        previous = fps;
        lower = &rs;
    }
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Construction

PlayList::SXMediaPlayerPlayList() {
    // The creation order of the locks; a failure leaves the rest unmade.
    Mutex* locks[] = {&audibleTracksMapLock_,
                      &visualTracksMapLock_,
                      &rateLock_,
                      &playHeadLock_,
                      &normalizedPlayHeadRequestsLock_,
                      &frameIndexPlayHeadRequestsLock_,
                      &pointsLock_,
                      &attachmentLock_,
                      &fileNameQueryCallbackLock_,
                      &fontPropertiesQueryCallbackLock_,
                      &associationLock_,
                      &propertiesChangedRequestsLock_};
    for (Mutex* m : locks) {
        if (pthread_mutex_init(&m->mutex, nullptr) != 0)
            return;
        m->ready = true;
    }
    valid_ = true;
}

PlayList::~SXMediaPlayerPlayList() {
    PlayList::Clear();
    if (valid_) {
        RemoveAllNormalizedPlayHeadLocationNotificationRequests();
        RemoveAllFrameIndexPlayHeadLocationNotificationRequests();
        RemoveAllPlayListPropertiesChangedNotificationRequest();
        ClearFileNameQueryCallback();
        ClearFontPropertiesQueryCallback();
    } else {
        DeleteRequests(&normalizedPlayHeadRequests_);
        DeleteRequests(&frameIndexPlayHeadRequests_);
        DeleteRequests(&propertiesChangedRequests_);
        delete fileNameQueryCallback_;
        delete fontPropertiesQueryCallback_;
    }
    Mutex* locks[] = {&audibleTracksMapLock_,
                      &visualTracksMapLock_,
                      &rateLock_,
                      &playHeadLock_,
                      &normalizedPlayHeadRequestsLock_,
                      &frameIndexPlayHeadRequestsLock_,
                      &pointsLock_,
                      &attachmentLock_,
                      &fileNameQueryCallbackLock_,
                      &fontPropertiesQueryCallbackLock_,
                      &associationLock_,
                      &propertiesChangedRequestsLock_};
    for (Mutex* m : locks) {
        if (m->ready)
            pthread_mutex_destroy(&m->mutex);
        m->ready = false;
    }
}

Type PlayList::Init(PlayList* list, unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                    unsigned int audioSampleRate, double pixelAspectRatio) {
    if (!list || !list->valid_ || width == 0 || height == 0 || rate == 0 || scale == 0)
        return ERROR_INVALID_ARG;
    if (list->frameWidth_ || list->frameHeight_ || list->playRate_ || list->playScale_ || list->audioSampleRate_)
        return ERROR_IMMUTABLE;
    list->StoreFrameProperties(width, height, rate, scale, audioSampleRate, pixelAspectRatio);
    return ERROR_OKAY;
}

void PlayList::StoreFrameProperties(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                                    unsigned int audioSampleRate, double pixelAspectRatio) {
    frameWidth_ = width;
    frameHeight_ = height;
    {
        PosixLock guard(&rateLock_.mutex);
        playRate_ = rate;
        playScale_ = scale;
    }
    audioSampleRate_ = audioSampleRate;
    pixelAspectRatio_ = pixelAspectRatio;
}

Type PlayList::Clear() {
    if (valid_) {
        DropAllEntries();
        PosixLock guard(&attachmentLock_.mutex);
        visualAttachments_.clear();
        audibleAttachments_.clear();
    }
    frameWidth_ = frameHeight_ = audioSampleRate_ = 0;
    playRate_ = playScale_ = 0;
    pixelAspectRatio_ = 1.0;
    totalNumPlayableFrames_ = 0;
    playHeadFrameIndex_ = 0;
    playHeadNormalized_ = 0.0;
    pointInNormalized_ = 0.0;
    pointOutNormalized_ = 1.0;
    backgroundColor_[0] = backgroundColor_[1] = backgroundColor_[2] = backgroundColor_[3] = 0.0;
    visualFastSearch_.clear();
    audibleFastSearch_.clear();
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Time base and frame properties

bool PlayList::TimeBaseSet() {
    return playRate_ != 0 && playScale_ != 0;
}

Type PlayList::GetFrameDimensions(unsigned int* width, unsigned int* height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!width || !height)
        return ERROR_INVALID_ARG;
    *width = frameWidth_;
    *height = frameHeight_;
    return ERROR_OKAY;
}

Type PlayList::GetPixelAspectRatio(double* ratio) {
    return GiveValue(valid_, ratio, pixelAspectRatio_);
}

Type PlayList::GetAudioSampleRate(unsigned int* sampleRate) {
    return GiveValue(valid_, sampleRate, audioSampleRate_);
}

Type PlayList::GetPlayRateAndScale(unsigned int* rate, unsigned int* scale) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!rate || !scale)
        return ERROR_INVALID_ARG;
    PosixLock guard(&rateLock_.mutex);
    *rate = playRate_;
    *scale = playScale_;
    return ERROR_OKAY;
}

Type PlayList::GetPlayRate(double* framesPerSecond) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!framesPerSecond)
        return ERROR_INVALID_ARG;
    PosixLock guard(&rateLock_.mutex);
    if (!TimeBaseSet())
        return ERROR_INVALID_OP;
    *framesPerSecond = static_cast<double>(playScale_) / playRate_;
    return ERROR_OKAY;
}

Type PlayList::GetVideoFrameDurationMilliseconds(double* milliseconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!milliseconds)
        return ERROR_INVALID_ARG;
    PosixLock guard(&rateLock_.mutex);
    if (!TimeBaseSet())
        return ERROR_INVALID_OP;
    *milliseconds = 1000.0 / (static_cast<double>(playScale_) / playRate_);
    return ERROR_OKAY;
}

Type PlayList::GetVideoFrameDurationMilliseconds(unsigned int* milliseconds) {
    if (!milliseconds)
        return valid_ ? ERROR_INVALID_ARG : ERROR_INVALID_OBJECT;
    double exact = 0;
    if (Type status = GetVideoFrameDurationMilliseconds(&exact); status != ERROR_OKAY)
        return status;
    // Frames shorter than a microsecond's thousandth still fit: the rate is
    // at least 1 and the scale at most 2^32, so this stays below 2^32.
    *milliseconds = static_cast<unsigned int>(exact + 0.5);
    return ERROR_OKAY;
}

Type PlayList::SetBackgroundColor(double red, double green, double blue, double alpha) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    for (double c : {red, green, blue, alpha}) {
        if (!(c >= 0.0 && c <= 1.0))
            return ERROR_INVALID_ARG;
    }
    backgroundColor_[0] = red;
    backgroundColor_[1] = green;
    backgroundColor_[2] = blue;
    backgroundColor_[3] = 1.0;
    return ERROR_OKAY;
}

Type PlayList::GetBackgroundColor(double* red, double* green, double* blue, double* alpha) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    double* outs[] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i) {
        if (outs[i])
            *outs[i] = backgroundColor_[i];
    }
    return ERROR_OKAY;
}

Type PlayList::SetOpticallyFlowConform(bool conform) {
    opticallyFlowConform_ = conform;
    return ERROR_OKAY;
}

Type PlayList::GetOpticallyFlowConform(bool* conform) {
    if (!conform)
        return ERROR_INVALID_ARG;
    *conform = opticallyFlowConform_;
    return ERROR_OKAY;
}

Type PlayList::SetTemplateLockState(TemplateLockState state) {
    const bool changed = (templateLockState_ != 0) != (state != 0);
    templateLockState_ = state;
    if (changed)
        SetPlayListPropertiesHaveChanged(true);
    return ERROR_OKAY;
}

bool PlayList::IsTemplateLocked() {
    return templateLockState_ == TEMPLATE_LOCK_STATE_LOCKED;
}

// ---------------------------------------------------------------------------
// Properties-changed flag

void PlayList::SetPlayListPropertiesHaveChanged(bool changed) {
    if (inhibitPropertiesHaveChanged_)
        return;
    notifyingPropertiesChanged_ = true;
    if (changed) {
        const bool old = propertiesHaveChanged_;
        propertiesHaveChanged_ = true;
        if (!old)
            PlayListPropertiesChangedNofity();
    } else {
        propertiesHaveChanged_ = false;
    }
    if (clearDuringNotify_) {
        propertiesHaveChanged_ = false;
        clearDuringNotify_ = false;
    }
    notifyingPropertiesChanged_ = false;
}

void PlayList::ClearPlayListPropertiesHaveChanged() {
    propertiesHaveChanged_ = false;
    if (notifyingPropertiesChanged_)
        clearDuringNotify_ = true;
}

// ---------------------------------------------------------------------------
// Play head

void PlayList::NotifyPlayHead(double normalized, unsigned int frame) {
    {
        PosixLock guard(&normalizedPlayHeadRequestsLock_.mutex);
        for (GlobalCallerCallType_double_Procedure* r : normalizedPlayHeadRequests_) {
            r->SetArg0(normalized);
            r->Call();
        }
    }
    PosixLock guard(&frameIndexPlayHeadRequestsLock_.mutex);
    for (GlobalCallerCallType_uint32_t_Procedure* r : frameIndexPlayHeadRequests_) {
        r->SetArg0(frame);
        r->Call();
    }
}

Type PlayList::SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    double normalized = 0.0;
    {
        PosixLock guard(&playHeadLock_.mutex);
        const unsigned int total = totalNumPlayableFrames_;
        playHeadFrameIndex_ = frame;
        playHeadNormalized_ = frame && total ? std::min(1.0, (frame + 0.25) / total) : 0.0;
        normalized = playHeadNormalized_;
    }
    if (notify)
        NotifyPlayHead(normalized, frame);
    return ERROR_OKAY;
}

Type PlayList::GetFrameIndexPlayHeadLocation(unsigned int* frame) {
    return GiveLocked(valid_, frame, &playHeadLock_.mutex, [this] { return playHeadFrameIndex_; });
}

Type PlayList::SetNormalizedPlayHeadLocation(double location, bool notify) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Written so that NaN fails the test as well.
    if (!(location >= 0.0 && location <= 1.0))
        return ERROR_INVALID_ARG;
    double normalized = 0.0;
    unsigned int frame = 0;
    {
        PosixLock head(&playHeadLock_.mutex);
        PosixLock visual(&visualTracksMapLock_.mutex);
        PosixLock audible(&audibleTracksMapLock_.mutex);
        const unsigned int total = totalNumPlayableFrames_;
        frame = SXMediaPlayerMath::TruncateToFrameIndex(location * total);
        playHeadFrameIndex_ = frame;
        playHeadNormalized_ = frame ? std::min(1.0, (frame + 0.25) / total) : location;
        normalized = playHeadNormalized_;
    }
    if (notify)
        NotifyPlayHead(normalized, frame);
    return ERROR_OKAY;
}

Type PlayList::GetNormalizedPlayHeadLocation(double* location) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!location)
        return ERROR_INVALID_ARG;
    PosixLock head(&playHeadLock_.mutex);
    PosixLock visual(&visualTracksMapLock_.mutex);
    PosixLock audible(&audibleTracksMapLock_.mutex);
    *location = playHeadNormalized_;
    return ERROR_OKAY;
}

Type PlayList::PlayHeadLocationNotify() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    double normalized = 0.0;
    unsigned int frame = 0;
    {
        PosixLock guard(&playHeadLock_.mutex);
        normalized = playHeadNormalized_;
        frame = playHeadFrameIndex_;
    }
    NotifyPlayHead(normalized, frame);
    return ERROR_OKAY;
}

Type PlayList::GetFrameIndexPlayHeadLocationOfSourceFrame(unsigned int track, unsigned int entryIndex, int offset,
                                                          unsigned int* frame) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!frame)
        return ERROR_INVALID_ARG;
    PosixLock head(&playHeadLock_.mutex);
    PosixLock visual(&visualTracksMapLock_.mutex);
    const unsigned int h = playHeadFrameIndex_;
    if (offset < 0 && h == 0)
        return ERROR_INVALID_ARG;
    if (offset == 0) {
        *frame = h;
        return ERROR_OKAY;
    }
    SXMediaPlayerPlayListEntryVisual* e = GetPlayListEntryVisual(track, entryIndex);
    if (!e)
        return ERROR_INVALID_ARG;
    const SXMediaPlayerTrackFastSearchEntry& r = visualFastSearch_[track].entries[entryIndex];
    double in = 0, out = 1;
    if (Type status = e->GetNormalizedPointIn(&in); status != ERROR_OKAY)
        return status;
    if (Type status = e->GetNormalizedPointOut(&out); status != ERROR_OKAY)
        return status;
    unsigned int source = 0;
    const unsigned int playback = h > r.actualStart ? h - r.actualStart : 0;
    if (Type status = e->MapPlaybackFrameIndexToSourceFrameIndex(playRate_, playScale_, in, out, playback, &source);
        status != ERROR_OKAY)
        return status;
    // In 64 bits: a large offset must not wrap around the source frame.
    const long long target = std::max(0LL, static_cast<long long>(source) + offset);
    if (target > 0xFFFFFFFFLL)
        return ERROR_INVALID_ARG;
    double location = 0;
    if (Type status = e->MapSourceFrameIndexToNormalizedPlaybackLocation(playRate_, playScale_,
                                                                         static_cast<unsigned int>(target), &location);
        status != ERROR_OKAY)
        return status;
    unsigned int total = 0;
    if (Type status = e->GetTotalNumFrames(playRate_, playScale_, &total); status != ERROR_OKAY)
        return status;
    // The location is a fraction of the whole source; the entry's frames
    // are counted from its point in.
    const double result =
        std::trunc(SXMediaPlayerMath::SnapToWholeNumber(total * (location - in), 1e-9) + r.actualStart);
    if (!(result >= r.actualStart && result <= static_cast<double>(r.actualStart) + r.actualDuration))
        return ERROR_INVALID_ARG;
    *frame = static_cast<unsigned int>(result);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Points

Type PlayList::SetPoint(double* point, double value) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(value >= 0.0 && value <= 1.0))
        return ERROR_INVALID_ARG;
    PosixLock guard(&pointsLock_.mutex);
    *point = value;
    return ERROR_OKAY;
}

Type PlayList::SetFrameIndexPoint(double* point, unsigned int frame) {
    const unsigned int total = totalNumPlayableFrames_;
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (frame >= total)
        return ERROR_INVALID_ARG;
    return SetPoint(point, static_cast<double>(frame) / total);
}

Type PlayList::SetFrameIndexPointIn(unsigned int frame) {
    return SetFrameIndexPoint(&pointInNormalized_, frame);
}

Type PlayList::SetFrameIndexPointOut(unsigned int frame) {
    return SetFrameIndexPoint(&pointOutNormalized_, frame);
}

Type PlayList::GetFrameIndexPointIn(unsigned int* frame) {
    return GiveLocked(valid_, frame, &pointsLock_.mutex, [this] {
        return SXMediaPlayerMath::TruncateToFrameIndex(totalNumPlayableFrames_ * pointInNormalized_);
    });
}

Type PlayList::GetFrameIndexPointOut(unsigned int* frame) {
    return GiveLocked(valid_, frame, &pointsLock_.mutex, [this] {
        return SXMediaPlayerMath::TruncateToFrameIndex(totalNumPlayableFrames_ * pointOutNormalized_);
    });
}

Type PlayList::SetNormalizedPointIn(double point) {
    return SetPoint(&pointInNormalized_, point);
}

Type PlayList::SetNormalizedPointOut(double point) {
    return SetPoint(&pointOutNormalized_, point);
}

Type PlayList::GetNormalizedPointIn(double* point) {
    return GiveLocked(valid_, point, &pointsLock_.mutex, [this] { return pointInNormalized_; });
}

Type PlayList::GetNormalizedPointOut(double* point) {
    return GiveLocked(valid_, point, &pointsLock_.mutex, [this] { return pointOutNormalized_; });
}

unsigned int PlayList::LiveAreaFrames(unsigned int total) {
    double in = 0, out = 1;
    {
        PosixLock guard(&pointsLock_.mutex);
        in = pointInNormalized_;
        out = pointOutNormalized_;
    }
    const double x = total * (out - in);
    if (x < 0)
        return 0;
    return x == std::trunc(x) ? static_cast<unsigned int>(x) : static_cast<unsigned int>(std::trunc(x + 1e-9));
}

// ---------------------------------------------------------------------------
// Totals and texts

Type PlayList::TotalAfterParse(unsigned int* total) {
    PosixLock visual(&visualTracksMapLock_.mutex);
    PosixLock audible(&audibleTracksMapLock_.mutex);
    if (ParseRequired()) {
        if (Type status = ParsePlayList(TRACK_TYPE_ALL, -1, false); status != ERROR_OKAY)
            return status;
    }
    *total = totalNumPlayableFrames_;
    return ERROR_OKAY;
}

Type PlayList::GetTotalNumPlayableFrames(unsigned int* frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!frames)
        return ERROR_INVALID_ARG;
    return TotalAfterParse(frames);
}

Type PlayList::GetTotalNumPlayableNontrivialVideoFrames(unsigned int* frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!frames)
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (Type status = TotalAfterParse(&total); status != ERROR_OKAY)
        return status;
    PosixLock guard(&visualTracksMapLock_.mutex);
    unsigned int longest = 0;
    for (const auto& [index, record] : visualFastSearch_)
        longest = std::max(longest, record.numPlayableFrames);
    *frames = longest;
    return ERROR_OKAY;
}

Type PlayList::GetPlayListDurationSeconds(double* seconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!seconds)
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (Type status = TotalAfterParse(&total); status != ERROR_OKAY)
        return status;
    if (!TimeBaseSet())
        return ERROR_INVALID_OP;
    *seconds = static_cast<double>(playRate_) / playScale_ * total;
    return ERROR_OKAY;
}

Type PlayList::GetPlayListDurationMilliseconds(unsigned int* milliseconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!milliseconds)
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (Type status = TotalAfterParse(&total); status != ERROR_OKAY)
        return status;
    unsigned int frame = 0;
    if (Type status = GetVideoFrameDurationMilliseconds(&frame); status != ERROR_OKAY)
        return status;
    *milliseconds = total * frame;
    return ERROR_OKAY;
}

template <typename FrameOf>
Type PlayList::TimeCodeText(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text, bool needsTotal,
                            FrameOf frameOf) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!text || !SXMediaPlayerEnums::IsValidTemporalInformationFormat(format))
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (needsTotal) {
        if (Type status = GetTotalNumPlayableFrames(&total); status != ERROR_OKAY)
            return status;
    }
    *text = SXMediaPlayerTimeCodeUtilities::GetTimeCode(playRate_, playScale_, frameOf(total), false, 0, 0, 0, 0, ':');
    return ERROR_OKAY;
}

Type PlayList::GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return TimeCodeText(format, text, true, [this](unsigned int total) {
        unsigned int frame = 0;
        PosixLock guard(&pointsLock_.mutex);
        frame = SXMediaPlayerMath::TruncateToFrameIndex(total * pointInNormalized_);
        return frame;
    });
}

Type PlayList::GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return TimeCodeText(format, text, true, [this](unsigned int total) {
        PosixLock guard(&pointsLock_.mutex);
        return SXMediaPlayerMath::TruncateToFrameIndex(total * pointOutNormalized_);
    });
}

Type PlayList::GetTotalNumPlayableFrames(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return TimeCodeText(format, text, true, [](unsigned int total) { return total; });
}

Type PlayList::GetTotalNumLiveAreaFrames(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return TimeCodeText(format, text, true, [this](unsigned int total) { return LiveAreaFrames(total); });
}

Type PlayList::GetPlayHeadLocation(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return TimeCodeText(format, text, false, [this](unsigned int) {
        PosixLock guard(&playHeadLock_.mutex);
        return playHeadFrameIndex_;
    });
}

// ---------------------------------------------------------------------------
// Counts and track queries

Type PlayList::GetNumVisualTracks(unsigned int* count) {
    return VisualOps::CountTracks(*this, count);
}

Type PlayList::GetNumVisualTrackEntries(unsigned int track, unsigned int* count) {
    return VisualOps::CountEntries(*this, track, count);
}

Type PlayList::GetNumberOfEntriesInPlayListTrackVisual(unsigned int track, unsigned int* count) {
    return VisualOps::CountEntries(*this, track, count);
}

Type PlayList::GetHighestVisualTrackIndex(unsigned int* track) {
    return VisualOps::HighestTrack(*this, track);
}

Type PlayList::GetNumberOfPlayableFramesInPlayListTrackVisual(unsigned int track, unsigned int* frames, bool lock) {
    return VisualOps::TrackLength(*this, track, frames, lock);
}

Type PlayList::GetVisualTrackEntriesPlayableFramesVector(unsigned int track, std::vector<unsigned int>* durations) {
    return VisualOps::Durations(*this, track, durations);
}

Type PlayList::GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(unsigned int track,
                                                                                         unsigned int* frames) {
    return VisualOps::LongestSource(*this, track, frames);
}

Type PlayList::GetVisualEntryIsSystemOwnedPlaceholder(unsigned int track, unsigned int entryIndex,
                                                      bool* isPlaceholder) {
    return VisualOps::IsPlaceholderAt(*this, track, entryIndex, isPlaceholder);
}

Type PlayList::GetTransitionVisualProperties(unsigned int track, unsigned int entryIndex, unsigned int* start,
                                             unsigned int* length, bool lock) {
    return VisualOps::TransitionSpan(*this, track, entryIndex, start, length, lock);
}

// ---------------------------------------------------------------------------
// Entry lookup

SXMediaPlayerPlayListEntryVisual* PlayList::GetPlayListEntryVisual(unsigned int track, unsigned int entryIndex) {
    return VisualOps::LaidOutEntry(*this, track, entryIndex);
}

std::vector<SXMediaPlayerTrackFastSearchEntry>::iterator PlayList::FindVisualEntryFastSearchIterator(
    FastSearchMap::iterator record, unsigned int frame) {
    return VisualOps::FindInRecord(*this, record, frame);
}

SXMediaPlayerPlayListEntryVisual* PlayList::FindVisualEntry(unsigned int track, unsigned int frame) {
    return VisualOps::Find(*this, track, frame);
}

SXMediaPlayerPlayListEntry* PlayList::MapEntry(
    SXMediaPlayerPlayListEntry* entry, std::map<SXMediaPlayerPlayListEntry*, SXMediaPlayerPlayListEntry*>* map) {
    if (!map)
        return entry;
    auto it = map->find(entry);
    return it == map->end() ? nullptr : it->second;
}

Type PlayList::LockVisualTracksMapLock() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    pthread_mutex_lock(&visualTracksMapLock_.mutex);
    return ERROR_OKAY;
}

Type PlayList::UnlockVisualTracksMapLock() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    pthread_mutex_unlock(&visualTracksMapLock_.mutex);
    return ERROR_OKAY;
}

Type PlayList::LockAudibleTracksMapLock() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    pthread_mutex_lock(&audibleTracksMapLock_.mutex);
    return ERROR_OKAY;
}

Type PlayList::UnlockAudibleTracksMapLock() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    pthread_mutex_unlock(&audibleTracksMapLock_.mutex);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Notifications and callbacks

Type PlayList::AddNormalizedPlayHeadLocationNotificationRequest(GlobalCallerCallType_double_Procedure* request) {
    return AddRequest(valid_, &normalizedPlayHeadRequestsLock_.mutex, &normalizedPlayHeadRequests_, request,
                      ERROR_OP_FAILED);
}

Type PlayList::RemoveNormalizedPlayHeadLocationNotificationRequest(GlobalCallerCallType_double_Procedure* request) {
    return RemoveRequest(valid_, &normalizedPlayHeadRequestsLock_.mutex, &normalizedPlayHeadRequests_, request);
}

Type PlayList::RemoveAllNormalizedPlayHeadLocationNotificationRequests() {
    return DropRequests(valid_, &normalizedPlayHeadRequestsLock_.mutex, &normalizedPlayHeadRequests_);
}

Type PlayList::AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* request) {
    return AddRequest(valid_, &frameIndexPlayHeadRequestsLock_.mutex, &frameIndexPlayHeadRequests_, request,
                      ERROR_OP_FAILED);
}

Type PlayList::RemoveFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* request) {
    return RemoveRequest(valid_, &frameIndexPlayHeadRequestsLock_.mutex, &frameIndexPlayHeadRequests_, request);
}

Type PlayList::RemoveAllFrameIndexPlayHeadLocationNotificationRequests() {
    return DropRequests(valid_, &frameIndexPlayHeadRequestsLock_.mutex, &frameIndexPlayHeadRequests_);
}

Type PlayList::AddPlayListPropertiesChangedNotificationRequest(GlobalCallerCallTypeProcedure* request) {
    return AddRequest(valid_, &propertiesChangedRequestsLock_.mutex, &propertiesChangedRequests_, request, ERROR_OKAY);
}

Type PlayList::RemovePlayListPropertiesChangedNotificationRequest(GlobalCallerCallTypeProcedure* request) {
    return RemoveRequest(valid_, &propertiesChangedRequestsLock_.mutex, &propertiesChangedRequests_, request);
}

Type PlayList::RemoveAllPlayListPropertiesChangedNotificationRequest() {
    return DropRequests(valid_, &propertiesChangedRequestsLock_.mutex, &propertiesChangedRequests_);
}

Type PlayList::PlayListPropertiesChangedNofity() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&propertiesChangedRequestsLock_.mutex);
    for (GlobalCallerCallTypeProcedure* r : propertiesChangedRequests_)
        r->Call();
    return ERROR_OKAY;
}

Type PlayList::SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure* callback) {
    return StoreCallback(valid_, &fileNameQueryCallbackLock_.mutex, &fileNameQueryCallback_, callback);
}

Type PlayList::ClearFileNameQueryCallback() {
    return DropCallback(valid_, &fileNameQueryCallbackLock_.mutex, &fileNameQueryCallback_);
}

Type PlayList::GetMissingFileNameViaCallback(std::string fileName, std::string* replacement) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!replacement)
        return ERROR_INVALID_ARG;
    PosixLock guard(&fileNameQueryCallbackLock_.mutex);
    if (!fileNameQueryCallback_)
        return ERROR_OP_FAILED;
    fileNameQueryCallback_->fileName = std::move(fileName);
    fileNameQueryCallback_->replacement = replacement;
    fileNameQueryCallback_->Call();
    fileNameQueryCallback_->replacement = nullptr;
    return ERROR_OKAY;
}

Type PlayList::SetFontPropertiesQueryCallback(GlobalCallerCallType_FontPropertiesQuery_Procedure* callback) {
    return StoreCallback(valid_, &fontPropertiesQueryCallbackLock_.mutex, &fontPropertiesQueryCallback_, callback);
}

Type PlayList::ClearFontPropertiesQueryCallback() {
    return DropCallback(valid_, &fontPropertiesQueryCallbackLock_.mutex, &fontPropertiesQueryCallback_);
}

Type PlayList::GetMissingFontPropertiesViaCallback(std::string fontName, std::string fontToken,
                                                   std::string* newFontName, std::string* newFontToken) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!newFontName || !newFontToken)
        return ERROR_INVALID_ARG;
    PosixLock guard(&fontPropertiesQueryCallbackLock_.mutex);
    if (!fontPropertiesQueryCallback_)
        return ERROR_OP_FAILED;
    auto* c = fontPropertiesQueryCallback_;
    c->fontName = std::move(fontName);
    c->fontToken = std::move(fontToken);
    c->newFontName = newFontName;
    c->newFontToken = newFontToken;
    c->Call();
    c->newFontName = c->newFontToken = nullptr;
    return ERROR_OKAY;
}
