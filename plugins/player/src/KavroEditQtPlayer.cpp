#include "kavro/playerplugin/KavroEditQtPlayer.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>

#include <cstdio>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/playerplugin/KavroEditQtAudiblizer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"
#include "kavro/playerplugin/PlayListDocument.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

PlayListCacheEntry::PlayListCacheEntry() = default;
PlayListCacheEntry::~PlayListCacheEntry() = default;

namespace {

// The still-image resolution of the playback suggestion's set.
E::Resolution JPEGSuggestionResolution(int code) {
    switch (code) {
        case 1:
            return E::RESOLUTION_FULL;
        case 6:
            return E::RESOLUTION_SCREENNAIL;
        case 7:
            return static_cast<E::Resolution>(7);
        default:
            return E::RESOLUTION_NONE;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Notification objects: run on the engine's notifier thread, they post to
// the facade's thread.

void KavroEditQtPlayer::PlaybackStoppedInternallyCallback::Call() {
    QMetaObject::invokeMethod(player_, "emitPlaybackStopped", Qt::QueuedConnection);
}

bool KavroEditQtPlayer::PlaybackStoppedInternallyCallback::Equivalent(GlobalCallerCallTypeBase* other) {
    auto* same = dynamic_cast<PlaybackStoppedInternallyCallback*>(other);
    return same && same->player_ == player_;
}

void KavroEditQtPlayer::NormalizedPlayHeadLocation::Call() {
    unsigned int frame = 0;
    SXMediaPlayer* engine = player_->player_.get();
    const bool frameKnown = engine && engine->GetFrameIndexPlayHeadLocation(&frame) == ERROR_OKAY;
    QMetaObject::invokeMethod(player_, "emitPlayHead", Qt::QueuedConnection, Q_ARG(double, GetArg0()),
                              Q_ARG(bool, frameKnown), Q_ARG(uint, frame));
}

bool KavroEditQtPlayer::NormalizedPlayHeadLocation::Equivalent(GlobalCallerCallTypeBase* other) {
    auto* same = dynamic_cast<NormalizedPlayHeadLocation*>(other);
    return same && same->player_ == player_;
}

void KavroEditQtPlayer::emitPlaybackStopped() {
    emit PlaybackStoppedInternally(QStringLiteral("{\"event\":\"natural_end_of_playlist\"}"));
}

void KavroEditQtPlayer::emitPlayHead(double value, bool frameKnown, uint frame) {
    emit NormalizedPlayheadLocation(value);
    if (frameKnown)
        emit FrameIndexPlayheadLocation(frame);
}

// ---------------------------------------------------------------------------

KavroEditQtPlayer::KavroEditQtPlayer(QWebFrame* frame, const char* name)
    : KavroJSInteropQt(frame, name), player_(std::make_unique<SXMediaPlayer>()) {
    if (!player_->IsValid()) {
        player_.reset();
        return;
    }
    player_->SetResolution(static_cast<E::Resolution>(resolution_));
    player_->SetJPEGImportResolution(static_cast<E::Resolution>(jpegImportResolution_));
    PlaybackStoppedInternallyCallback stopped(this);
    NormalizedPlayHeadLocation playHead(this);
    player_->AddPlaybackStoppedInternallyNotificationRequest(&stopped);
    player_->AddNormalizedPlayHeadLocationNotificationRequest(&playHead);
}

KavroEditQtPlayer::~KavroEditQtPlayer() {
    if (player_) {
        player_->SetPlaySpeed(0);
        player_->RemoveAllPlaybackStoppedInternallyNotificationRequests();
        player_->RemoveAllNormalizedPlayHeadLocationNotificationRequests();
        player_->SetPlayList(nullptr);
        player_->SetMediaPlayerAudiblizer(nullptr);
        if (audiblizer_)
            audiblizer_->setHolder(nullptr);
    }
    player_.reset();
    playback_ = frameExtraction_ = nullptr;
    cache_.clear();
}

void KavroEditQtPlayer::setJSONCommandArg(const QString& path) {
    playListFileArgument_ = path.toStdString();
}

void KavroEditQtPlayer::setAnalyticsProxy(Kavro::Analytics::Desktop::AnalyticsMsgBusProxy* client) {
    analytics_ = client;
}

std::shared_ptr<PlayListCacheEntry> KavroEditQtPlayer::cacheEntry(const QString& key) const {
    auto found = cache_.find(key.toStdString());
    return found == cache_.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------
// Outputs

template <typename Change>
int KavroEditQtPlayer::WithVisualizer(QObject* visualizer, Change change) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    auto* object = qobject_cast<KavroEditQtVisualizer*>(visualizer);
    if (!object || !object->engineVisualizer())
        return ERROR_INVALID_ARG;
    player_->SetPlaySpeed(0);
    return change(object, object->engineVisualizer());
}

int KavroEditQtPlayer::AddVisualizer(QObject* visualizer) {
    return WithVisualizer(visualizer, [&](KavroEditQtVisualizer* object, SXMediaPlayerVisualizer* v) {
        const Status status = player_->AddMediaPlayerVisualizer(v);
        if (status == ERROR_OKAY)
            object->addHolder(this);
        return status;
    });
}

int KavroEditQtPlayer::RemoveVisualizer(QObject* visualizer) {
    return WithVisualizer(visualizer, [&](KavroEditQtVisualizer* object, SXMediaPlayerVisualizer* v) {
        object->removeHolder(this);
        return player_->RemoveMediaPlayerVisualizer(v);
    });
}

int KavroEditQtPlayer::SetAudiblizer(QObject* audiblizer) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    auto* object = qobject_cast<KavroEditQtAudiblizer*>(audiblizer);
    if (!object || !object->engineAudiblizer())
        return ERROR_INVALID_ARG;
    player_->SetPlaySpeed(0);
    const Status status = player_->SetMediaPlayerAudiblizer(object->engineAudiblizer());
    if (status == ERROR_OKAY) {
        if (audiblizer_ && audiblizer_ != object)
            audiblizer_->setHolder(nullptr);
        audiblizer_ = object;
        object->setHolder(this);
    }
    return status;
}

int KavroEditQtPlayer::RemoveAudiblizer() {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    player_->SetPlaySpeed(0);
    const Status status = player_->SetMediaPlayerAudiblizer(nullptr);
    if (status == ERROR_OKAY && audiblizer_) {
        audiblizer_->setHolder(nullptr);
        audiblizer_ = nullptr;
    }
    return status;
}

void KavroEditQtPlayer::releaseAudiblizer(KavroEditQtAudiblizer* audiblizer) {
    if (!player_ || audiblizer_ != audiblizer)
        return;
    player_->SetPlaySpeed(0);
    player_->SetMediaPlayerAudiblizer(nullptr);
    audiblizer_ = nullptr;
}

int KavroEditQtPlayer::SetAsyncRenderPipelineQueueDepth(uint depth) {
    return player_ ? player_->SetAsyncRenderPipelineQueueDepth(depth) : ERROR_INVALID_OBJECT;
}

int KavroEditQtPlayer::SetAsyncRenderPipelinePrerollTimeoutMilliseconds(uint timeoutMS) {
    return player_ ? player_->SetAsyncRenderPipelinePrerollTimeoutMilliseconds(timeoutMS) : ERROR_INVALID_OBJECT;
}

// ---------------------------------------------------------------------------
// Building playlists

KavroEditQtPlayer::Status KavroEditQtPlayer::SuggestPlayback(SXMediaPlayerPlayList* playList, bool swap,
                                                             unsigned int aspectWidth, unsigned int aspectHeight,
                                                             FrameProperties* out, double* pixelAspect, bool* changed) {
    E::ResolutionSet set;
    set.videoResolution =
        resolution_ >= 1 && resolution_ <= 4 ? static_cast<E::Resolution>(resolution_) : E::RESOLUTION_NONE;
    set.stillImageImportResolution = JPEGSuggestionResolution(jpegImportResolution_);
    const Status status = playList->SuggestOptimalPlaybackProperties(
        swap ? aspectHeight : aspectWidth, swap ? aspectWidth : aspectHeight, &out->width, &out->height, &out->rate,
        &out->scale, &out->audioSampleRate, pixelAspect, changed, set);
    if (status == ERROR_OKAY && !frame()) {
        out->width >>= 3;
        out->height >>= 3;
    }
    return status;
}

KavroEditQtPlayer::Status KavroEditQtPlayer::CreatePlayList(const QString& text, bool swap, unsigned int aspectWidth,
                                                            unsigned int aspectHeight, PlayListPtr* playList) {
    playListSource_ = text;
    qDebug().noquote() << "Playlist" << text;
    if (!player_)
        return ERROR_INVALID_OBJECT;
    PlayListDocument document;
    Status status = document.Read(text.toStdString(), verbose_);
    if (status != ERROR_OKAY)
        return status;
    const char* method = document.method().c_str();
    auto build = [&](unsigned int width, unsigned int height, unsigned int rate, unsigned int scale, unsigned int audio,
                     double pixelAspect) {
        PlayListPtr built(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
            document.playList(), nullptr, method, width, height, rate, scale, audio, pixelAspect, verbose_));
        if (!built && verbose_)
            std::printf("Error - playlist parsing\n");
        return built;
    };
    // A pass whose properties may still change is built with the gauges
    // off; the pass that is kept always carries the page's values.
    if (!document.presetGiven())
        document.DisableTelemetry();
    PlayListPtr first =
        build(document.width, document.height, document.rate, document.scale, document.audioSampleRate, 1.0);
    if (!first)
        return ERROR_INVALID_OBJECT;
    if (document.presetGiven()) {
        *playList = std::move(first);
        return ERROR_OKAY;
    }
    FrameProperties suggested;
    double pixelAspect = 1.0;
    bool changed = false;
    status = SuggestPlayback(first.get(), swap, aspectWidth, aspectHeight, &suggested, &pixelAspect, &changed);
    if (status != ERROR_OKAY)
        return status;
    if (!changed && !document.AnyTelemetryEnabled()) {
        *playList = std::move(first);
        return ERROR_OKAY;
    }
    document.RestoreTelemetry();
    if (!changed) {
        suggested.width = document.width;
        suggested.height = document.height;
        suggested.rate = document.rate;
        suggested.scale = document.scale;
        suggested.audioSampleRate = document.audioSampleRate;
        pixelAspect = 1.0;
    }
    PlayListPtr second = build(suggested.width, suggested.height, suggested.rate, suggested.scale,
                               suggested.audioSampleRate, pixelAspect);
    if (!second)
        return ERROR_INVALID_OBJECT;
    *playList = std::move(second);
    return ERROR_OKAY;
}

KavroEditQtPlayer::PlayListPtr KavroEditQtPlayer::CreatePlayListCopy(SXMediaPlayerPlayList* playList) {
    return PlayListPtr(SXMediaPlayerPlayListStoryboard::Create(playList));
}

// ---------------------------------------------------------------------------
// Loading

KavroEditQtPlayer::Status KavroEditQtPlayer::StopAndFlush() {
    const Status status = player_->SetPlaySpeed(0);
    if (status != ERROR_OKAY)
        return status;
    player_->CloseAllFiles();
    player_->FlushAvailableImages();
    return ERROR_OKAY;
}

KavroEditQtPlayer::Status KavroEditQtPlayer::DetachLoaded() {
    if (!playback_ && !frameExtraction_)
        return ERROR_OKAY;
    const Status status = player_->SetPlayList(nullptr);
    if (status != ERROR_OKAY)
        return status;
    playback_ = frameExtraction_ = nullptr;
    loaded_ = LOADED_NONE;
    return ERROR_OKAY;
}

KavroEditQtPlayer::Status KavroEditQtPlayer::SetPlayLists(SXMediaPlayerPlayList* playback,
                                                          SXMediaPlayerPlayList* frameExtraction) {
    Status status = StopAndFlush();
    if (status == ERROR_OKAY)
        status = DetachLoaded();
    if (status != ERROR_OKAY)
        return status;
    status = player_->SetPlayList(playback);
    if (status != ERROR_OKAY)
        return status;
    playback_ = playback;
    frameExtraction_ = frameExtraction;
    loaded_ = LOADED_PLAYBACK;
    return ERROR_OKAY;
}

KavroEditQtPlayer::Status KavroEditQtPlayer::UpdateProperties() {
    const ExportLimits& l = exportLimits_;
    double pixelAspect = 1.0;
    bool changed = false;
    const E::ResolutionSet full;
    FrameProperties& x = exportProperties_;
    if (playback_->SuggestOptimalProperties(l.aspectWidth, l.aspectHeight, l.minWidth, l.minHeight, l.minRate,
                                            l.minScale, l.maxWidth, l.maxHeight, l.maxRate, l.maxScale, &x.width,
                                            &x.height, &x.rate, &x.scale, &x.audioSampleRate, &pixelAspect, &changed,
                                            full) != ERROR_OKAY)
        x = FrameProperties();
    FrameProperties& h = highestResProperties_;
    if (playback_->PropertiesOfHighestResolutionVideo(&h.width, &h.height, &h.rate, &h.scale, &h.audioSampleRate,
                                                      &pixelAspect, &changed) != ERROR_OKAY)
        h = FrameProperties();
    if (!frameExtraction_) {
        if (verbose_)
            std::printf("Error - creating frame extraction playlist\n");
        return ERROR_OP_FAILED;
    }
    FrameProperties& f = frameExtractionProperties_;
    Status status = frameExtraction_->GetFrameDimensions(&f.width, &f.height);
    if (status == ERROR_OKAY)
        status = frameExtraction_->GetPlayRateAndScale(&f.rate, &f.scale);
    if (status == ERROR_OKAY)
        status = frameExtraction_->GetAudioSampleRate(&f.audioSampleRate);
    return status;
}

int KavroEditQtPlayer::SetPlayList(QString key, QString playlist, bool swapAspectRatioDimensions, uint frameAspectWidth,
                                   uint frameAspectHeight) {
    playListSource_ = playlist;
    if (!player_)
        return ERROR_INVALID_OBJECT;
    Status status = StopAndFlush();
    if (status == ERROR_OKAY)
        status = DetachLoaded();
    if (status != ERROR_OKAY)
        return status;

    const std::string name = key.toStdString();
    auto found = cache_.find(name);
    std::shared_ptr<PlayListCacheEntry> entry;
    if (found == cache_.end() || name == defaultKey_) {
        PlayListPtr built;
        status = CreatePlayList(playlist, swapAspectRatioDimensions, frameAspectWidth, frameAspectHeight, &built);
        if (status != ERROR_OKAY)
            return status;
        PlayListPtr copy = CreatePlayListCopy(built.get());
        entry = found == cache_.end() ? std::make_shared<PlayListCacheEntry>() : found->second;
        entry->playback = std::move(built);
        if (name == defaultKey_)
            defaultPlayListOwned_ = false;
        if (!copy) {
            if (found == cache_.end())
                return ERROR_INVALID_OBJECT;
            // The old copy belongs to another playlist: it goes too.
            entry->frameExtraction.reset();
            return ERROR_INVALID_OBJECT;
        }
        entry->frameExtraction = std::move(copy);
        cache_[name] = entry;
    } else {
        entry = found->second;
    }
    if (!entry->playback)
        return ERROR_INVALID_OBJECT;
    status = SetPlayLists(entry->playback.get(), entry->frameExtraction.get());
    if (status != ERROR_OKAY)
        return status;
    return UpdateProperties();
}

int KavroEditQtPlayer::SetPlayList(QString playlist, bool swapAspectRatioDimensions, uint frameAspectWidth,
                                   uint frameAspectHeight) {
    if (player_ && defaultPlayListOwned_) {
        auto found = cache_.find(defaultKey_);
        if (found != cache_.end()) {
            const Status status = StopAndFlush() == ERROR_OKAY ? DetachLoaded() : ERROR_OP_FAILED;
            if (status != ERROR_OKAY)
                return status;
            found->second->playback.reset();
        }
        defaultPlayListOwned_ = false;
    }
    return SetPlayList(QString::fromStdString(defaultKey_), playlist, swapAspectRatioDimensions, frameAspectWidth,
                       frameAspectHeight);
}

int KavroEditQtPlayer::SetPlayList(QString playlist, bool swapAspectRatioDimensions) {
    return SetPlayList(playlist, swapAspectRatioDimensions, 16, 9);
}

int KavroEditQtPlayer::SetPlayList(QString playlist) {
    if (!playListFileArgument_.empty()) {
        QFile file(QString::fromStdString(playListFileArgument_));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QString content = QString::fromUtf8(file.readAll());
            if (!content.isEmpty())
                playlist = content;
        }
    }
    return SetPlayList(playlist, false, 16, 9);
}

int KavroEditQtPlayer::FreePlayListCache() {
    std::shared_ptr<PlayListCacheEntry> kept;
    for (auto& [key, entry] : cache_) {
        if (key == defaultKey_) {
            kept = entry;
            continue;
        }
        const bool loadedHere = (playback_ && playback_ == entry->playback.get()) ||
                                (frameExtraction_ && frameExtraction_ == entry->frameExtraction.get());
        if (loadedHere && player_) {
            player_->SetPlaySpeed(0);
            if (DetachLoaded() != ERROR_OKAY)
                return ERROR_OP_FAILED;
        }
    }
    cache_.clear();
    if (kept)
        cache_[defaultKey_] = kept;
    return ERROR_OKAY;
}

int KavroEditQtPlayer::SetVideoEntryFilePath(QString videoEntryFilePath) {
    return SetVideoEntryFilePath(videoEntryFilePath, false, 16, 9);
}

int KavroEditQtPlayer::SetVideoEntryFilePath(QString videoEntryFilePath, bool swapAspectRatioDimensions) {
    return SetVideoEntryFilePath(videoEntryFilePath, swapAspectRatioDimensions, 16, 9);
}

int KavroEditQtPlayer::SetVideoEntryFilePath(QString videoEntryFilePath, bool swapAspectRatioDimensions, uint, uint) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    Status status = StopAndFlush();
    if (status == ERROR_OKAY)
        status = DetachLoaded();
    if (status != ERROR_OKAY)
        return status;
    const bool eighth = !frame();
    PlayListPtr board(
        SXMediaPlayerPlayListStoryboard::Create(eighth ? 180 : 1440, eighth ? 90 : 720, 1001, 30000, 48000, 1.0));
    if (!board)
        return ERROR_INVALID_OBJECT;
    const std::string path = videoEntryFilePath.toStdString();
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> video(SXMediaPlayerPlayListEntryVisualVideo::Create(path));
    if (!video)
        return ERROR_OP_FAILED;
    unsigned int aspectWidth = 16, aspectHeight = 9;
    if (video->GetFrameDimensions(&aspectWidth, &aspectHeight) != ERROR_OKAY || !aspectWidth || !aspectHeight) {
        aspectWidth = 16;
        aspectHeight = 9;
    }
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> audio(
        SXMediaPlayerPlayListEntryAudibleClipAudio::Create(path, 0));
    if (!audio) {
        std::unique_ptr<SXMediaPlayerPlayListEntryAudibleSilence> silence(
            SXMediaPlayerPlayListEntryAudibleSilence::Create(48000, 48000));
        if (!silence)
            return ERROR_INVALID_OBJECT;
        status = video->InitAnalogousSilence(silence.get());
        if (status != ERROR_OKAY)
            return status;
        audio = std::move(silence);
    }
    auto* storyboard = static_cast<SXMediaPlayerPlayListStoryboard*>(board.get());
    status = storyboard->SetPlayListEntryVisualAndAudible(video.get(), audio.get(), 0, 0, 0, nullptr, nullptr);
    if (status != ERROR_OKAY)
        return status;
    FrameProperties suggested;
    double pixelAspect = 1.0;
    bool changed = false;
    status = SuggestPlayback(board.get(), swapAspectRatioDimensions, aspectWidth, aspectHeight, &suggested,
                             &pixelAspect, &changed);
    if (status != ERROR_OKAY)
        return status;
    if (changed) {
        board.reset(SXMediaPlayerPlayListStoryboard::Create(board.get(), suggested.width, suggested.height,
                                                            suggested.rate, suggested.scale, suggested.audioSampleRate,
                                                            pixelAspect));
        if (!board)
            return ERROR_OP_FAILED;
    }
    // The paused engine shows a copy of this clip, not of what was loaded
    // before.
    PlayListPtr copy = CreatePlayListCopy(board.get());
    if (!copy)
        return ERROR_INVALID_OBJECT;
    std::shared_ptr<PlayListCacheEntry>& entry = cache_[defaultKey_];
    if (!entry)
        entry = std::make_shared<PlayListCacheEntry>();
    entry->playback = std::move(board);
    entry->frameExtraction = std::move(copy);
    defaultPlayListOwned_ = true;
    status = SetPlayLists(entry->playback.get(), entry->frameExtraction.get());
    if (status != ERROR_OKAY)
        return status;
    return UpdateProperties();
}

// ---------------------------------------------------------------------------
// Playback

int KavroEditQtPlayer::SetPlaySpeed(int speed) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    Status status = ERROR_OKAY;
    if (speed != 0 && loaded_ == LOADED_FRAME_EXTRACTION && playback_) {
        double location = 0.0;
        if (frameExtraction_ && frameExtraction_->GetNormalizedPlayHeadLocation(&location) != ERROR_OKAY)
            location = 0.0;
        playback_->SetNormalizedPlayHeadLocation(location, true);
        status = player_->SetPlayList(playback_);
        if (status != ERROR_OKAY)
            return status;
        loaded_ = LOADED_PLAYBACK;
    }
    status = player_->SetPlaySpeed(speed);
    if (status != ERROR_OKAY)
        return status;
    if (speed == 0 && loaded_ == LOADED_PLAYBACK && frameExtraction_) {
        double location = 0.0;
        if (playback_->GetNormalizedPlayHeadLocation(&location) != ERROR_OKAY)
            location = 0.0;
        frameExtraction_->SetNormalizedPlayHeadLocation(location, true);
        status = player_->SetPlayList(frameExtraction_);
        if (status != ERROR_OKAY)
            return status;
        loaded_ = LOADED_FRAME_EXTRACTION;
    }
    return ERROR_OKAY;
}

int KavroEditQtPlayer::GetPlaySpeed() {
    int speed = 0;
    if (!player_ || player_->GetPlaySpeed(&speed) != ERROR_OKAY)
        return 0;
    return speed;
}

int KavroEditQtPlayer::SetNormalizedPlayheadLocation(double value) {
    return player_ ? player_->SetNormalizedPlayHeadLocationAsync(value) : ERROR_INVALID_OBJECT;
}

double KavroEditQtPlayer::GetNormalizedPlayheadLocation() {
    double location = 0.0;
    if (!player_ || player_->GetNormalizedPlayHeadLocation(&location) != ERROR_OKAY)
        return 0.0;
    return location;
}

int KavroEditQtPlayer::SetFrameIndexPlayheadLocation(uint value) {
    return player_ ? player_->SetFrameIndexPlayHeadLocationAsync(value) : ERROR_INVALID_OBJECT;
}

uint KavroEditQtPlayer::GetFrameIndexPlayheadLocation() {
    unsigned int frame = 0;
    if (!player_ || player_->GetFrameIndexPlayHeadLocation(&frame) != ERROR_OKAY)
        return 0;
    emit FrameIndexPlayheadLocation(frame);
    return frame;
}

SXMediaPlayerPlayList* KavroEditQtPlayer::CurrentPlayList() const {
    if (loaded_ == LOADED_FRAME_EXTRACTION)
        return frameExtraction_;
    if (loaded_ == LOADED_PLAYBACK)
        return playback_;
    return nullptr;
}

int KavroEditQtPlayer::GetTotalNumberOfPlayablePlayListFrames() {
    unsigned int frames = 0;
    SXMediaPlayerPlayList* list = CurrentPlayList();
    if (!list || list->GetTotalNumPlayableFrames(&frames) != ERROR_OKAY)
        frames = 0;
    emit PlayablePlayListFrameCount(frames);
    return static_cast<int>(frames);
}

int KavroEditQtPlayer::GetPlayListFrameRate() {
    unsigned int rate = 0, scale = 0;
    SXMediaPlayerPlayList* list = CurrentPlayList();
    return list && list->GetPlayRateAndScale(&rate, &scale) == ERROR_OKAY ? static_cast<int>(rate) : 0;
}

int KavroEditQtPlayer::GetPlayListFrameScale() {
    unsigned int rate = 0, scale = 0;
    SXMediaPlayerPlayList* list = CurrentPlayList();
    return list && list->GetPlayRateAndScale(&rate, &scale) == ERROR_OKAY ? static_cast<int>(scale) : 0;
}

int KavroEditQtPlayer::SetResolution(int value) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    resolution_ = value;
    return player_->SetResolution(static_cast<E::Resolution>(value));
}

int KavroEditQtPlayer::SetJPEGImportResolution(int value) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    jpegImportResolution_ = value;
    return player_->SetJPEGImportResolution(static_cast<E::Resolution>(value));
}

int KavroEditQtPlayer::RefreshVideo() {
    return player_ ? player_->RefreshVideo(true) : ERROR_INVALID_OBJECT;
}

int KavroEditQtPlayer::RefreshAudio() {
    return player_ ? player_->RefreshAudio(true) : ERROR_INVALID_OBJECT;
}

int KavroEditQtPlayer::SetPlayHeadLocationNotificationPeriodMilliseconds(int periodMS) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    if (periodMS < 0)
        return ERROR_INVALID_ARG;
    player_->playHeadNotificationPeriodMilliseconds = static_cast<unsigned int>(periodMS);
    return ERROR_OKAY;
}

int KavroEditQtPlayer::ClearVideo() {
    return player_ ? player_->ClearVideo() : ERROR_INVALID_OBJECT;
}

int KavroEditQtPlayer::CloseAllFiles() {
    return player_ ? player_->CloseAllFiles() : ERROR_INVALID_OBJECT;
}

int KavroEditQtPlayer::RemoveAllNormalizedPlayheadLocationListeners() {
    return player_ ? player_->RemoveAllNormalizedPlayHeadLocationNotificationRequests() : ERROR_INVALID_OBJECT;
}

int KavroEditQtPlayer::RemoveAllPlaybackStoppedInternallyListeners() {
    return player_ ? player_->RemoveAllPlaybackStoppedInternallyNotificationRequests() : ERROR_INVALID_OBJECT;
}

int KavroEditQtPlayer::VerboseErrors(bool value) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    verbose_ = value;
    return ERROR_OKAY;
}

int KavroEditQtPlayer::SetMetaData(int trackIndex, int entryIndex, QString metaData) {
    if (!playback_ || !frameExtraction_)
        return ERROR_INVALID_OBJECT;
    metaData_ = metaData;
    const std::string text = metaData.toStdString();
    Status status = playback_->SetMetadataTransform(trackIndex, entryIndex, text.c_str());
    if (status == ERROR_OKAY)
        status = frameExtraction_->SetMetadataTransform(trackIndex, entryIndex, text.c_str());
    if (status != ERROR_OKAY)
        qDebug() << "setMetaData Error: " << status;
    return status;
}

void KavroEditQtPlayer::AnalyticsReportAddSpotmark(QString) {}
void KavroEditQtPlayer::AnalyticsReportViewStart() {}
void KavroEditQtPlayer::AnalyticsReportViewStop() {}
void KavroEditQtPlayer::AnalyticsReportClipStart() {}
void KavroEditQtPlayer::AnalyticsReportClipStop() {}

QString KavroEditQtPlayer::getPlayListSrc() {
    return playListSource_;
}

QString KavroEditQtPlayer::GetMPlaylistSrc() {
    return playListSource_;
}

QString KavroEditQtPlayer::getMetaData() {
    return metaData_;
}

QString KavroEditQtPlayer::GetNormalizedAudioWaveformJSONString(QString pathName, quint32 granularity) {
    std::string text;
    if (player_)
        text = player_->GetNormalizedAudioWaveformJSONString(pathName.toStdString(), granularity);
    return text.empty() ? QStringLiteral("{ }") : QString::fromStdString(text);
}

// The engine keeps no count of the frames its clock skipped.
int KavroEditQtPlayer::getNumDroppedFrames() {
    return 0;
}

int KavroEditQtPlayer::SetExportPropertyMaxFrameRate(uint rate, uint scale) {
    exportLimits_.maxRate = rate;
    exportLimits_.maxScale = scale;
    return ERROR_OKAY;
}

int KavroEditQtPlayer::SetExportPropertyMinFrameRate(uint rate, uint scale) {
    exportLimits_.minRate = rate;
    exportLimits_.minScale = scale;
    return ERROR_OKAY;
}

int KavroEditQtPlayer::SetExportPropertyMaxFrameDimensions(uint width, uint height) {
    exportLimits_.maxWidth = width;
    exportLimits_.maxHeight = height;
    return ERROR_OKAY;
}

int KavroEditQtPlayer::SetExportPropertyMinFrameDimensions(uint width, uint height) {
    exportLimits_.minWidth = width;
    exportLimits_.minHeight = height;
    return ERROR_OKAY;
}

int KavroEditQtPlayer::SetExportPropertyFrameAspectRatio(uint width, uint height) {
    exportLimits_.aspectWidth = width;
    exportLimits_.aspectHeight = height;
    return ERROR_OKAY;
}
