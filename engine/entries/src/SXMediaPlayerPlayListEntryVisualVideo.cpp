/*
 * Implements a playlist entry backed by a video file: creating it from a probed file, a template
 * or a stored node, mapping playback frames to source frames, and carrying an optional telemetry
 * overlay. The factories return null unless the entry is usable, and later calls mostly check
 * valid_ first. The overlay, the cadence set and the importer user data each have their own mutex,
 * and most telemetry calls go through WithTelemetry, which holds the lock while the overlay works.
 * Serialize and Deserialize share one table of keys, so an index must mean the same thing in both.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"

#include <algorithm>
#include <memory>

#include <kavro/playlist/PosixLock.h>
#include <cmath>
#include "EntryNodes.h"

#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/entries/SXMediaPlayerMediaProbe.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/entries/SXMediaPlayerTelemetryOverlay.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace SXMediaPlayerError;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using EntryNodes::Node;

// Records separately which mutexes were initialised, so the destructor destroys just those. If one
// is missing, or the effects holder's lock is not ready, the entry is marked invalid; a
// constructor has no status to return, so creators must ask IsValid().
Video::SXMediaPlayerPlayListEntryVisualVideo() {
    cadenceLockReady_ = pthread_mutex_init(&cadenceLock_, nullptr) == 0;
    telemetryLockReady_ = pthread_mutex_init(&telemetryLock_, nullptr) == 0;
    if (!cadenceLockReady_ || !EffectsLockReady() || !telemetryLockReady_)
        valid_ = false;
}

// Makes a deep copy while holding the other entry's lock, so its overlay cannot be replaced or
// deleted halfway through. The caller owns the result, which is null when there is no overlay.
SXMediaPlayerTelemetryOverlay* Video::CopyTelemetryOf(const SXMediaPlayerPlayListEntryVisualVideo& other,
                                                      bool configure) {
    if (!other.telemetryLockReady_)
        return nullptr;
    PosixLock guard(&other.telemetryLock_);
    return other.telemetry_ ? SXMediaPlayerTelemetryOverlay::Copy(other.telemetry_, true, configure) : nullptr;
}

// Takes ownership of the new overlay and deletes the old one; null just removes it. The caller
// must not already hold telemetryLock_, which is a default mutex and cannot be locked twice by one
// thread.
void Video::ReplaceTelemetry(SXMediaPlayerTelemetryOverlay* telemetry) {
    PosixLock guard(&telemetryLock_);
    delete telemetry_;
    telemetry_ = telemetry;
}

// Mutexes cannot be copied, so the new entry initialises its own. The cadence set belongs to the
// playback of one entry and is not carried over here.
Video::SXMediaPlayerPlayListEntryVisualVideo(const SXMediaPlayerPlayListEntryVisualVideo& other)
    : SXMediaPlayerPlayListEntryVisualFixedLengthSource(other), SXMediaPlayerPlayListEntryVisualEffectsHolder(other) {
    cadenceLockReady_ = pthread_mutex_init(&cadenceLock_, nullptr) == 0;
    telemetryLockReady_ = pthread_mutex_init(&telemetryLock_, nullptr) == 0;
    if (!cadenceLockReady_ || !EffectsLockReady() || !telemetryLockReady_ || !other.valid_) {
        valid_ = false;
        return;
    }
    CopyVideoValues(other);
    // Stored directly, without ReplaceTelemetry: no other thread can know the object yet and there
    // is no old overlay to delete.
    telemetry_ = CopyTelemetryOf(other, false);
}

// Assigning from itself or from an invalid entry changes nothing.
Video& Video::operator=(const SXMediaPlayerPlayListEntryVisualVideo& other) {
    if (this == &other || !other.valid_)
        return *this;
    SXMediaPlayerPlayListEntryVisualFixedLengthSource::operator=(other);
    SXMediaPlayerPlayListEntryVisualEffectsHolder::operator=(other);
    CopyVideoValues(other);
    // The copy is finished, and the other entry's lock released, before this entry's lock is
    // taken. The two are never held together here, so a = b and b = a running at once cannot
    // deadlock on them.
    ReplaceTelemetry(CopyTelemetryOf(other, true));
    return *this;
}

// Copies the plain values shared by construction and assignment. The overlay is left to the
// callers because it needs a lock and a deep copy.
void Video::CopyVideoValues(const SXMediaPlayerPlayListEntryVisualVideo& other) {
    fileName_ = other.fileName_;
    // Both entries then share one table of frame times. That works because the vector is const
    // once created.
    frameTimes_ = other.frameTimes_;
    codecFourCC_ = other.codecFourCC_;
    swapChannels_ = other.swapChannels_;
    startingUniqueFrameNumber_ = other.startingUniqueFrameNumber_;
    videoEncodeFormat_ = other.videoEncodeFormat_;
    templateSourceIgnoresImporterUserData_ = other.templateSourceIgnoresImporterUserData_;
    telemetryRenderingEnabled_ = other.telemetryRenderingEnabled_;
}

// An invalid entry equals nothing, not even itself. The overlay, its rendering flag and the
// frame-time table are not among the values compared here.
bool Video::operator==(const SXMediaPlayerPlayListEntryVisualVideo& other) const {
    if (!valid_ || !other.valid_ || !SameEffects(other))
        return false;
    return SXMediaPlayerPlayListEntryVisual::operator==(other) && fileName_ == other.fileName_ &&
           codecFourCC_ == other.codecFourCC_ && swapChannels_ == other.swapChannels_ &&
           startingUniqueFrameNumber_ == other.startingUniqueFrameNumber_ &&
           videoEncodeFormat_ == other.videoEncodeFormat_ &&
           templateSourceIgnoresImporterUserData_ == other.templateSourceIgnoresImporterUserData_;
}

Video::~SXMediaPlayerPlayListEntryVisualVideo() {
    if (telemetryLockReady_) {
        // The overlay has to go before the mutex is destroyed, because ReplaceTelemetry locks that
        // mutex.
        ReplaceTelemetry(nullptr);
        pthread_mutex_destroy(&telemetryLock_);
    }
    if (cadenceLockReady_)
        pthread_mutex_destroy(&cadenceLock_);
}

// Builds an entry from numbers the caller already knows, without opening the file. Picture size,
// codec and frame times therefore keep their initial values. Zeros are refused because both parts
// of the time base serve as divisors elsewhere. The caller owns the result.
Video* Video::Create(const std::string& fileName, unsigned int frames, unsigned int frameScale,
                     unsigned int frameRate) {
    if (frames == 0 || frameScale == 0 || frameRate == 0)
        return nullptr;
    auto entry = std::make_unique<Video>();
    if (!entry->IsValid())
        return nullptr;
    entry->fileName_ = fileName;
    entry->numFrames_ = frames;
    entry->frameScale_ = frameScale;
    entry->frameRate_ = frameRate;
    return entry.release();
}

namespace {

// A frame that starts within this many seconds after a time counts as
// started at it (the ramp's sums are not exact).
constexpr double kFrameTimeTolerance = 1e-6;

// Reads the file's video information; false unless it has a frame count, a
// time base and a codec the importers support.
bool ReadUsableVideoInfo(const std::string& fileName, SXMediaPlayerFileInfoVideoEx* info) {
    // The order matters: the fields of info are looked at only after the probe has succeeded.
    return SXMediaPlayerMediaProbe::GetVideoFileInfo(fileName, info) == ERROR_OKAY && info->numFrames != 0 &&
           info->frameScale != 0 && info->frameRate != 0 && info->codecFourCC != 0 &&
           SXMediaPlayerMediaProbe::SupportsVideoFourcc(info->codecFourCC);
}

}  // namespace

// Handles files whose frames are not evenly spaced. The base class gives a fractional source
// position, which is turned into seconds and then looked up in the table of frame start times.
SXMediaPlayerError::Type Video::MapPlaybackFrameIndexToSourceFrameIndex(unsigned int rate, unsigned int scale,
                                                                        double in, double out,
                                                                        unsigned int playbackFrame,
                                                                        unsigned int* sourceFrame) {
    // Without a table the frames are taken as evenly spaced and the base mapping is enough. A
    // frameScale_ of 0 also goes there, since it is the divisor below.
    if (!frameTimes_ || frameScale_ == 0)
        return SXMediaPlayerPlayListEntryVisual::MapPlaybackFrameIndexToSourceFrameIndex(rate, scale, in, out,
                                                                                         playbackFrame, sourceFrame);
    if (!sourceFrame)
        return ERROR_INVALID_ARG;
    double real = 0;
    if (SXMediaPlayerError::Type status =
            MapPlaybackFrameIndexToSourceFrameIndexReal(rate, scale, in, out, playbackFrame, &real);
        status != ERROR_OKAY)
        return status;
    // The ramp counts the source in frames of its mean rate.
    const double seconds = real * frameRate_ / frameScale_;
    // One frame lasts frameRate_ / frameScale_ seconds, so the usual reading of the names is
    // reversed: with rate 1001 and scale 30000, position 30 lies at 1.001 s.
    const std::vector<double>& times = *frameTimes_;
    // Finds the first frame that starts after the wanted time; the one before it is on screen.
    // With times 0, 0.04 and 0.10, a time of 0.05 finds index 2 and shows frame 1. The search
    // relies on the table being in ascending order.
    const auto after = std::upper_bound(times.begin(), times.end(), seconds + kFrameTimeTolerance);
    // A time before the first entry shows frame 0. The result is then limited to numFrames_ - 1,
    // because the count can be shorter than the table: with 300 times but 250 frames, the highest
    // answer is 249.
    const size_t shown = after == times.begin() ? 0 : static_cast<size_t>(after - times.begin()) - 1;
    *sourceFrame = static_cast<unsigned int>(std::min<size_t>(shown, numFrames_ == 0 ? 0 : numFrames_ - 1));
    return ERROR_OKAY;
}

// Answers more than whether the file is there: it must also probe as a usable video, so a present
// file with an unsupported codec gives false. What the probe finds is not stored in the entry.
bool Video::FileExistsOnDisk() {
    SXMediaPlayerFileInfoVideoEx info;
    return ReadUsableVideoInfo(fileName_, &info);
}

// Probes the file and builds an entry covering all of it. Returns null when the video is unusable
// or its length cannot be matched to the audio; otherwise the caller owns the result.
Video* Video::Create(const std::string& fileName) {
    SXMediaPlayerFileInfoVideoEx info;
    if (!ReadUsableVideoInfo(fileName, &info))
        return nullptr;
    auto entry = std::make_unique<Video>();
    if (!entry->IsValid())
        return nullptr;
    entry->fileName_ = fileName;
    entry->numFrames_ = info.numFrames;
    entry->frameScale_ = info.frameScale;
    entry->frameRate_ = info.frameRate;
    entry->frameWidth_ = info.frameWidth;
    entry->frameHeight_ = info.frameHeight;
    if (!info.frameTimes.empty())
        entry->frameTimes_ = std::make_shared<const std::vector<double>>(std::move(info.frameTimes));
    // When the probe gave no frame times, frameTimes_ stays null, and that is what selects the
    // evenly spaced mapping. Otherwise the vector has been moved out, so info.frameTimes must not
    // be read from here on.
    entry->codecFourCC_ = info.codecFourCC;
    entry->numStreams_ = info.numStreams;
    entry->startingUniqueFrameNumber_ = info.startingUniqueFrameNumber;
    entry->startingTimeCode_ = info.startingTimeCode;
    entry->startingTimeCodeBase_ = info.timeCodeBase;
    entry->startingTimeCodeDropFrame_ = info.dropFrame != 0;
    entry->videoEncodeFormat_ = info.videoEncodeFormat;
    // The points are normalized, so 0 and 1 select the whole source whatever numFrames_ becomes
    // below.
    entry->pointIn_ = 0;
    entry->pointOut_ = 1;
    // The clip's length follows its shortest audio track, when it has one.
    SXMediaPlayerFileInfoAudio audio;
    // A failed audio probe is not an error: the clip simply keeps its video frame count.
    if (SXMediaPlayerMediaProbe::GetAudioFileInfo(fileName, &audio) == ERROR_OKAY) {
        const SXMediaPlayerFileInfoAudio::Track* shortest = nullptr;
        for (const auto& track : audio.tracks) {
            // A rate of 0 would divide by zero below, and an empty track would always win as the
            // shortest.
            if (track.sampleRate == 0 || track.duration == 0)
                continue;
            // Tracks are compared in seconds because their sample rates may differ: 441000 samples
            // last 10 s at 44100 but about 9.19 s at 48000. Of equally long tracks the first is
            // kept.
            const double seconds = static_cast<double>(track.duration) / track.sampleRate;
            if (!shortest || seconds < static_cast<double>(shortest->duration) / shortest->sampleRate)
                shortest = &track;
        }
        // Writes the matched length straight into numFrames_. If that fails the clip is refused,
        // and the unique_ptr frees the unfinished entry.
        if (shortest &&
            GetEqualizedVideoAndAudioDurations(info.numFrames, info.frameRate, info.frameScale, shortest->duration,
                                               shortest->sampleRate, &entry->numFrames_, nullptr) != ERROR_OKAY) {
            return nullptr;
        }
    }
    return entry.release();
}

// Puts a new file in the place of a template entry. The file is probed as usual, then it must be
// long enough to cover the template's length once converted to its own frame rate, and only then
// are the template's settings copied over.
Video* Video::Create(const std::string& fileName, const SXMediaPlayerPlayListEntryVisualVideo& t) {
    // A stored template may carry a time base of 0: it cannot be converted.
    if (!t.valid_ || t.frameScale_ == 0 || t.frameRate_ == 0)
        return nullptr;
    std::unique_ptr<Video> entry(Create(fileName));
    if (!entry)
        return nullptr;
    // New frames per template frame, snapped to a whole ratio.
    double a = (static_cast<double>(t.frameRate_) / t.frameScale_) *
               (static_cast<double>(entry->frameScale_) / entry->frameRate_);
    // For a template at 25 frames per second and a file at 50 the ratio is 2. Snapping removes
    // tiny division errors that would otherwise be multiplied by the frame count.
    const double whole = std::round(a);
    if (std::fabs(a - whole) <= SXMediaPlayerMath::frameRateDeltaPrecision)
        a = whole;
    else if (a > 0 && a < SXMediaPlayerMath::frameRateDeltaPrecision)
        a = 0;
    double needed = t.numFrames_;
    // At equal rates the template's count is used unchanged, with no rounding involved.
    if (!(a > 0.999999999 && a < 1.000000001)) {
        // A partly used frame needs a whole one: 101 template frames at a ratio of 0.5 give 50.5,
        // so 51. Snapping comes before ceil so that a product a hair above 200 does not become
        // 201.
        const double c =
            SXMediaPlayerMath::SnapToWholeNumber(t.numFrames_ * a, SXMediaPlayerMath::frameCountDeltaPrecision);
        needed = std::ceil(c);
    }
    // A file that is too short is refused: 200 frames needed from 180 gives null. The negated form
    // would refuse NaN as well.
    if (!(needed <= entry->numFrames_))
        return nullptr;
    entry->TakeTemplatedPlacement(t);
    entry->swapChannels_ = t.swapChannels_;
    entry->fileNameGUID_ = t.fileNameGUID_;
    entry->templateSourceIgnoresImporterUserData_ = t.templateSourceIgnoresImporterUserData_;
    entry->CopyEffectsSettings(t);
    entry->telemetryRenderingEnabled_ = t.telemetryRenderingEnabled_;
    // A longer file is cut to the needed length, replacing the count that Create took from the
    // file.
    entry->numFrames_ = static_cast<unsigned int>(needed);
    entry->importerUserData_ = CopyUserDataOf(t);
    // The overlay, like the user data and the transition, is copied, so the template and the new
    // entry can be changed or destroyed independently.
    entry->telemetry_ = CopyTelemetryOf(t, true);
    if (t.transition_)
        entry->transition_ = SXMediaPlayerPlayListEntryTransitionVisual::Copy(t.transition_);
    return entry.release();
}

// ---------------------------------------------------------------------------
// File properties and points

SXMediaPlayerError::Type Video::GetFileName(std::string* name) {
    return GiveValue(valid_, name, fileName_);
}

SXMediaPlayerError::Type Video::GetCodecFourCC(unsigned int* code) {
    return GiveValue(valid_, code, codecFourCC_);
}

SXMediaPlayerError::Type Video::GetStartingUniqueFrameNumber(unsigned int* number) {
    return GiveValue(valid_, number, startingUniqueFrameNumber_);
}

SXMediaPlayerError::Type Video::GetVideoEncodeFormat(SXMediaPlayerEnums::VideoEncodeFormat* format) {
    return GiveValue(valid_, format, videoEncodeFormat_);
}

SXMediaPlayerError::Type Video::SetSwapChannels(bool swap) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    swapChannels_ = swap;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Video::GetSwapChannels(bool* swap) {
    return GiveValue(valid_, swap, swapChannels_);
}

SXMediaPlayerError::Type Video::TruncateFileNameToShortName() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The short name goes into a local first, so a failed conversion leaves fileName_ intact.
    std::string name;
    const SXMediaPlayerError::Type status = LongFileNameToShortFileName(fileName_, &name);
    if (status == ERROR_OKAY)
        fileName_ = name;
    return status;
}

// GetThumbnail picks its frame from pointIn_, so moving the point makes the present thumbnail
// outdated. A refused index moves nothing and keeps it.
SXMediaPlayerError::Type Video::SetFrameIndexPointIn(unsigned int index) {
    const SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntry::SetFrameIndexPointIn(index);
    if (status == ERROR_OKAY)
        InvalidateThumbnail(true);
    return status;
}

// Follows the same rule as SetFrameIndexPointIn for a point given as a fraction.
SXMediaPlayerError::Type Video::SetNormalizedPointIn(double point) {
    const SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntry::SetNormalizedPointIn(point);
    if (status == ERROR_OKAY)
        InvalidateThumbnail(true);
    return status;
}

// Works on an invalid entry too; valid_ is taken into account only by the conditional query below.
SXMediaPlayerError::Type Video::SetTemplateSourceIgnoresImporterUserData(bool ignores) {
    templateSourceIgnoresImporterUserData_ = ignores;
    return ERROR_OKAY;
}

bool Video::TemplateSourceIgnoresImporterUserData() {
    return templateSourceIgnoresImporterUserData_;
}

// Unlike the plain getter, this is true only while the entry is also valid and acting as a
// template source.
bool Video::TemplateSourceIgnoresImporterUserDataConditional() {
    return valid_ && templateSourceIgnoresImporterUserData_ && IsTemplateSource();
}

// Sets the flag despite reading like a question; TelemetryRenderingIsEnabled is the query.
SXMediaPlayerError::Type Video::TelemetryRenderingEnabled(bool enabled) {
    telemetryRenderingEnabled_ = enabled;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Telemetry overlay

template <typename Op>
SXMediaPlayerError::Type Video::WithTelemetry(Op op) {
    // Runs op on the overlay under telemetryLock_, so the overlay cannot be deleted during the
    // call. op must therefore not call entry methods that take this lock. An entry without an
    // overlay gives the same ERROR_INVALID_OBJECT as an invalid entry, so callers cannot tell the
    // two apart by the status.
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&telemetryLock_);
    if (!telemetry_)
        return ERROR_INVALID_OBJECT;
    return op(telemetry_);
}

bool Video::TelemetryRenderingIsEnabled() {
    if (!valid_)
        return false;
    PosixLock guard(&telemetryLock_);
    // The flag alone is not enough: it can be set while there is no overlay to draw.
    return telemetry_ && telemetryRenderingEnabled_;
}

// Hands out a copy, never telemetry_ itself, because the lock no longer protects the overlay once
// this returns. Null means an invalid entry or no overlay.
SXMediaPlayerTelemetryOverlay* Video::TelemetryEntryDeepCopy(bool deep, bool configure) {
    if (!valid_)
        return nullptr;
    PosixLock guard(&telemetryLock_);
    return telemetry_ ? SXMediaPlayerTelemetryOverlay::Copy(telemetry_, deep, configure) : nullptr;
}

SXMediaPlayerError::Type Video::DebugOutput() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&telemetryLock_);
    // Having no overlay counts as success here, in contrast to the calls made through
    // WithTelemetry.
    if (telemetry_)
        telemetry_->DebugOutput();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Video::AddFileToTelemetryEntry(const std::string& path, unsigned int* index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&telemetryLock_);
    // The overlay is created on the first added file, so this call must come before those that go
    // through WithTelemetry.
    if (!telemetry_)
        telemetry_ = SXMediaPlayerTelemetryOverlay::Make();
    if (!telemetry_)
        return ERROR_INVALID_OP;  // no telemetry where no maker is installed
    return telemetry_->AddFileToTelemetryEntry(path, index);
}

SXMediaPlayerError::Type Video::DeleteFileFromTelemetryEntry(unsigned int index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&telemetryLock_);
    // With no overlay there is no file to delete, which counts as success whatever the index.
    if (!telemetry_)
        return ERROR_OKAY;
    SXMediaPlayerError::Type status = telemetry_->DeleteFileFromTelemetryEntry(index);
    if (status != ERROR_OKAY)
        return status;
    unsigned int count = 0;
    if ((status = telemetry_->GetNumberOfTelemetryEntryFiles(&count)) != ERROR_OKAY)
        return status;
    // Removing the last file removes the overlay too, and WithTelemetry calls fail again until
    // another file is added. It is deleted in place because ReplaceTelemetry would lock
    // telemetryLock_ a second time.
    if (count == 0) {
        delete telemetry_;
        telemetry_ = nullptr;
    }
    return ERROR_OKAY;
}

// This and the forwarding methods after it check neither index nor pointer themselves: the
// arguments reach the overlay as given, and its status is returned unchanged.
SXMediaPlayerError::Type Video::GetTelemetryEntryDataType(unsigned int index, std::string* type) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryDataType(index, type); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryDistanceTravelled(double* meters) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntrDistanceTravelled(meters); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryFileName(unsigned int index, std::string* name) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryFileName(index, name); });
}

SXMediaPlayerError::Type Video::GetNumberOfTelemetryEntryFiles(unsigned int* count) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->GetNumberOfTelemetryEntryFiles(count); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryLanguage(std::string& language) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryLanguage(language); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryLanguage(const std::string& language) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryLanguage(language); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryFileOffset(unsigned int index, double seconds) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryFileOffset(index, seconds); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryFileOffset(unsigned int index, double* seconds) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryFileOffset(index, seconds); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryTime(unsigned int index, double time) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryTime(index, time); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryTime(unsigned int index, double* time) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryTime(index, time); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntrySync(unsigned int index, bool* sync) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntrySync(index, sync); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntrySync(unsigned int index, bool sync) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntrySync(index, sync); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryDuration(unsigned int index, double* seconds) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryDuration(index, seconds); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryResolution(unsigned int width, unsigned int height) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryResolution(width, height); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryResolution(unsigned int fromWidth, unsigned int fromHeight,
                                                            unsigned int toWidth, unsigned int toHeight) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) {
        return t->SetTelemetryEntryResolution(fromWidth, fromHeight, toWidth, toHeight);
    });
}

SXMediaPlayerError::Type Video::ApplyTelemetryEntryTemplate(const std::string& name) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->ApplyTelemetryEntryTemplate(name); });
}

SXMediaPlayerError::Type Video::ApplyTelemetryEntryTemplate(const std::string& name, const std::string& units,
                                                            bool chooseBySpeed) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->ApplyTelemetryEntryTemplate(name, units, chooseBySpeed); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryTemplate(std::string* name) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryTemplate(name); });
}

SXMediaPlayerError::Type Video::ConfigureTelemetryEntry() {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->ConfigureTelemetryEntry(); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntrySelectedGauge(float x, float y, int* index) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntrySelectedGauge(x, y, index); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryGaugeSelected(
    int index, SXMediaPlayerEnums::TelemetryEntryGaugeSelectionStyle style) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryGaugeSelected(index, style); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryGaugePosition(int index, float x, float y) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryGaugePosition(index, x, y); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryGaugePosition(int index, float* x, float* y) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryGaugePosition(index, x, y); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryGaugeSelectionBox(int index, float* left, float* top, float* right,
                                                                   float* bottom) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) {
        return t->GetTelemetryEntryGaugeSelectionBox(index, left, top, right, bottom);
    });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryGaugeScale(int index, float scale, bool absolute) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryGaugeScale(index, scale, absolute); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryGaugeIndexByName(const std::string& name, int* index) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryGaugeIndexByName(name, index); });
}

// Switches the overlay's own setting, which is separate from telemetryRenderingEnabled_ in this
// entry.
SXMediaPlayerError::Type Video::SetTelemetryEntryEnabled(bool enabled) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryEnabled(enabled); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryGaugeVisible(int index, bool visible) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryGaugeVisible(index, visible); });
}

SXMediaPlayerError::Type Video::SetTelemetryEntryGaugeAlpha(int index, double alpha) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->SetTelemetryEntryGaugeAlpha(index, alpha); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryGaugeAlpha(int index, double* alpha) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryGaugeAlpha(index, alpha); });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryMinMaxAvgSpeed(double* minimum, double* maximum, double* average) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) {
        return t->GetTelemetryEntryMinMaxAvgSpeed(minimum, maximum, average);
    });
}

SXMediaPlayerError::Type Video::GetTelemetryEntryJSON(std::string& json) {
    return WithTelemetry([&](SXMediaPlayerTelemetryOverlay* t) { return t->GetTelemetryEntryJSON(json); });
}

// The lock is held for the whole drawing, so other telemetry calls on this entry wait until it
// ends. The rendering flag is not consulted here.
SXMediaPlayerError::Type Video::RenderTelemetryEntry(SXMediaPlayerImage* image, unsigned int milliseconds, double x,
                                                     double y) {
    return WithTelemetry(
        [&](SXMediaPlayerTelemetryOverlay* t) { return t->RenderTelemetryEntry(image, milliseconds, x, y); });
}

// ---------------------------------------------------------------------------
// Cadence set

SXMediaPlayerError::Type Video::AddToSourceFrameIndexForCurrentPlaybackCadenceSet(unsigned int frame) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&cadenceLock_);
    // A set keeps each frame once and in order: adding 7, 7 and 5 leaves 5 and 7.
    cadence_.insert(frame);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Video::GetSourceFrameIndexForCurrentPlaybackCadenceSet(std::set<unsigned int>* frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!frames)
        return ERROR_INVALID_ARG;
    // The caller receives its own copy, replacing what its set held, and can walk through it
    // without the lock while playback keeps adding frames.
    PosixLock guard(&cadenceLock_);
    *frames = cadence_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Video::ClearSourceFrameIndexForCurrentPlaybackCadenceSet() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&cadenceLock_);
    cadence_.clear();
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Thumbnails, assets, templates

SXMediaPlayerError::Type Video::LoadThumbnail(unsigned int width, unsigned int height,
                                              SXMediaPlayerEnums::ColorSpace colorSpace,
                                              SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                              bool takeLock) {
    return LoadThumbnailCommon(width, height, colorSpace, bitDepth, numStreams, takeLock);
}

// The stream count is accepted but not used. Pass takeLock as false only when the thumbnail lock
// is already held.
SXMediaPlayerError::Type Video::GetThumbnail(unsigned int width, unsigned int height,
                                             SXMediaPlayerEnums::ColorSpace colorSpace,
                                             SXMediaPlayerEnums::BitDepth bitDepth, unsigned int,
                                             SXMediaPlayerImage* image, bool takeLock) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!image)
        return ERROR_INVALID_ARG;
    return UnderThumbnailLock(takeLock, [&] {
        // The source frame shown at the first playback frame of the entry.
        unsigned int frame = 0;
        // The entry's own time base is given for both playback and source, so no rate conversion
        // takes place and only the ramp and pointIn_ decide the frame.
        SXMediaPlayerError::Type status = EffectiveRamp().GetSourceFrameIndex(
            frameRate_, frameScale_, frameRate_, frameScale_, numFrames_, pointIn_, 1.0, 0, &frame);
        if (status != ERROR_OKAY)
            return status;
        // Taken inside the thumbnail lock, so code needing both should keep that order. It is held
        // through the probe call, because importerUserData_ is passed along and could otherwise be
        // deleted meanwhile.
        PosixLock userData(&importerUserDataLock_);
        return SXMediaPlayerMediaProbe::GetThumbnail(fileName_, frame, width, height, colorSpace, bitDepth,
                                                     importerUserData_, image);
    });
}

SXMediaPlayerError::Type Video::GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                                           SXMediaPlayerEnums::BitDepth bitDepth,
                                                           unsigned int numStreams, bool imageWanted,
                                                           SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!asset)
        return ERROR_INVALID_ARG;
    asset->Clear();
    SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntryVisual::GetEntryVisualizationAsset(
        width, height, colorSpace, bitDepth, numStreams, imageWanted, asset);
    if (status != ERROR_OKAY)
        return status;
    // Set after the base call, which works on the same asset. The thumbnail comes last and only on
    // request.
    asset->entryType = TypeVisualVideo;
    asset->fileName = fileName_;
    if (imageWanted)
        LendThumbnail(width, height, colorSpace, bitDepth, numStreams, asset);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Video::AssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr,
                                                          unsigned int ps, ReplaceType type) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The cast yields null both for a null pointer and for an entry of another kind, so one check
    // covers the two.
    auto* video = dynamic_cast<Video*>(t);
    if (!video)
        return ERROR_INVALID_ARG;
    SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntryVisual::AssumeTemplatedProperties(t, pr, ps, type);
    if (status != ERROR_OKAY)
        return status;
    // Only these two replace types take over the template's importer user data; with others the
    // entry keeps its own.
    if (type == ReplaceTypeHonourSpeedRules || type == ReplaceTypeTemplatePoints) {
        SXMediaPlayerImporterUserData* copy = nullptr;
        // These values stand when the template has no user data: the entry's own is then removed
        // and marked trivial.
        bool trivial = true;
        {
            // The copy is made in a scope of its own, so the template's lock is released before
            // this entry's is taken. That avoids holding two locks, and also a self-deadlock if
            // the template is this very entry.
            PosixLock guard(&video->importerUserDataLock_);
            if (video->importerUserData_) {
                copy = SXMediaPlayerImporterUserData::Copy(video->importerUserData_);
                trivial = video->importerUserDataIsTrivial_;
            }
        }
        PosixLock guard(&importerUserDataLock_);
        // By now the copy exists on its own, so deleting the old data is harmless even when it was
        // the source.
        delete importerUserData_;
        importerUserData_ = copy;
        importerUserDataIsTrivial_ = trivial;
    }
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Persisted form

SXMediaPlayerError::Type Video::Serialize(Node* node) {
    // Writes the entry as a map, with the base class part nested under its own key. Indices into k
    // are not in writing order, so a new value needs an index that Deserialize uses for the same
    // field.
    if (!node)
        return ERROR_INVALID_ARG;
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapWriter map;
    map.AddWith(SXMediaPlayerSerializable::SerializationKeyStrings[SerializationKeyBaseClass],
                [&](Node* c) { return SerializeVisual(c); });
    map.Add(k[0], fileName_);
    map.Add(k[1], codecFourCC_);
    map.Add(k[2], swapChannels_);
    map.Add(k[3], fileNameGUID_);
    map.Add(k[6], startingUniqueFrameNumber_);
    map.AddWith(k[7], [&](Node* c) { return c->SetEnum(static_cast<int>(videoEncodeFormat_)); });
    {
        // The data and its trivial flag are written under one lock so that they belong together.
        // Absent data writes no key, which Deserialize accepts.
        PosixLock guard(&importerUserDataLock_);
        if (importerUserData_)
            map.AddObject(k[4], *importerUserData_);
        map.Add(k[5], importerUserDataIsTrivial_);
    }
    map.Add(k[8], templateSourceIgnoresImporterUserData_);
    {
        // An entry without an overlay leaves k[15] out, and reading it back then creates none.
        PosixLock guard(&telemetryLock_);
        if (telemetry_)
            map.AddObject(k[15], *telemetry_);
    }
    map.Add(k[16], telemetryRenderingEnabled_);
    map.Add(k[9], kronosEngaged_);
    map.Add(k[10], kronosScale_);
    map.Add(k[11], kronosStrength_);
    map.Add(k[12], kronosShutterTime_);
    map.Add(k[13], kronosShutterSamples_);
    map.Add(k[14], kronosAutoShutterTime_);
    return map.Finish(node, kClassName, kCurrentVersion);
}

// The status covers only a null node or a wrong class name. Unreadable content still returns
// ERROR_OKAY and shows up as valid_ being false, so callers must check both.
SXMediaPlayerError::Type Video::Deserialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    // Old user data is dropped up front because its key is optional: without one in the node,
    // nothing later would replace it.
    if (importerUserDataLockReady_)
        ReplaceUserData(nullptr);
    if (node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;
    const unsigned int version = node->GetVersion();
    // Data from a newer format is not interpreted at all; the entry is just marked invalid.
    if (version > kCurrentVersion) {
        valid_ = false;
        return ERROR_OKAY;
    }
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapReader map(node, version == kCurrentVersion, k, kKeyCount);
    Node* base = map.Ok() ? map.Base() : nullptr;
    // valid_ is checked besides the status because a load can report bad content through it while
    // returning ERROR_OKAY, as this method does. The failure stays in map until the end.
    if (!base || DeserializeBase(base, true) != ERROR_OKAY || !valid_)
        map.Fail();
    map.Required(k[0], &fileName_);
    map.Required(k[1], &codecFourCC_);
    map.Required(k[2], &swapChannels_);
    map.Required(k[3], &fileNameGUID_);
    // The default goes in before the optional read, so a node without k[6] ends up with 1 and not
    // with a value from earlier use.
    if (map.Ok())
        startingUniqueFrameNumber_ = 1;
    map.Optional(k[6], &startingUniqueFrameNumber_);
    map.Optional(k[7], EntryNodes::AsEnum<SXMediaPlayerEnums::VideoEncodeFormat>{&videoEncodeFormat_});
    if (map.Ok()) {
        if (Node* child = map.FindMutable(k[4])) {
            SXMediaPlayerData* made = SXMediaPlayerData::Create(child);
            // Create may build another kind of data. Only importer user data is kept, and its
            // ownership passes to ReplaceUserData; anything else is deleted and the load goes on
            // without it.
            auto* userData = dynamic_cast<SXMediaPlayerImporterUserData*>(made);
            if (userData)
                ReplaceUserData(userData);
            else
                delete made;
        }
    }
    map.Required(k[5], &importerUserDataIsTrivial_);
    // The telemetry keys are read only from the current version. For older data the overlay and
    // its flag stay as they are.
    if (version == kCurrentVersion) {
        if (Node* child = map.Ok() ? map.FindMutable(k[15]) : nullptr)
            ReplaceTelemetry(SXMediaPlayerTelemetryOverlay::Make(child));
        // Rendering counts as enabled when the node says nothing about it.
        if (map.Ok())
            telemetryRenderingEnabled_ = true;
        map.Optional(k[16], &telemetryRenderingEnabled_);
    }
    // Defaults for the optional keys k[8] to k[14], set before they are read so that a reused
    // entry does not keep old values. After a failure the fields are left alone.
    if (map.Ok()) {
        templateSourceIgnoresImporterUserData_ = false;
        kronosEngaged_ = false;
        kronosScale_ = 0.2;
        kronosStrength_ = 1.0;
        kronosShutterTime_ = 0;
        kronosShutterSamples_ = 0;
        kronosAutoShutterTime_ = 0;
    }
    map.Optional(k[8], &templateSourceIgnoresImporterUserData_);
    map.Optional(k[9], &kronosEngaged_);
    map.Optional(k[10], &kronosScale_);
    map.Optional(k[11], &kronosStrength_);
    map.Optional(k[12], &kronosShutterTime_);
    map.Optional(k[13], &kronosShutterSamples_);
    map.Optional(k[14], &kronosAutoShutterTime_);
    // Failures gathered along the way take effect here, so one missing required key makes the
    // whole entry invalid.
    valid_ = map.Ok();
    return ERROR_OKAY;
}
