#include "kavro/playerplugin/KavroEditQtPlayer.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>

#include <algorithm>
#include <cmath>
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
#include "kavro/playerplugin/ThumbnailPlayers.h"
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
    // An empty text clears the player (the pages send one as they close):
    // no document to read, and nothing to report.
    if (text.trimmed().isEmpty())
        return ERROR_OP_FAILED;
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

int KavroEditQtPlayer::StepFrames(int frames) {
    unsigned int reached = 0;
    if (!player_ || player_->StepFrames(frames, &reached) != ERROR_OKAY)
        return -1;
    emit FrameIndexPlayheadLocation(reached);
    return static_cast<int>(reached);
}

QVariantMap KavroEditQtPlayer::StepSourceFrames(double seconds, int frames, double rate, double scale,
                                                uint frameCount) {
    unsigned int from = 0, reached = 0;
    double start = 0;
    if (SXMediaPlayer::StepSourceFrames(seconds, frames, rate, scale, frameCount, &from, &reached, &start) !=
        ERROR_OKAY)
        return {};
    return {{QStringLiteral("from"), from}, {QStringLiteral("frame"), reached}, {QStringLiteral("seconds"), start}};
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

// ---------------------------------------------------------------------------
// Gauges

SXMediaPlayerPlayList* KavroEditQtPlayer::GaugePlayList() const {
    int speed = 0;
    if (!player_ || player_->GetPlaySpeed(&speed) != ERROR_OKAY)
        return nullptr;
    return speed != 0 ? playback_ : frameExtraction_;
}

template <typename Op>
KavroEditQtPlayer::Status KavroEditQtPlayer::WithVideoEntry(SXMediaPlayerPlayList* list, Op op) {
    if (!list)
        return ERROR_INVALID_OBJECT;
    unsigned int frame = 0, index = 0;
    Status status = list->GetFrameIndexPlayHeadLocation(&frame);
    if (status == ERROR_OKAY)
        status = list->GetEntryIndexVisual(0, frame, &index, true);
    if (status != ERROR_OKAY)
        return status;
    if (list->LockVisualTracksMapLock() != ERROR_OKAY)
        return ERROR_INVALID_OBJECT;
    auto* video = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(list->GetPlayListEntryVisual(0, index));
    status = video ? op(video) : ERROR_INVALID_OBJECT;
    list->UnlockVisualTracksMapLock();
    return status;
}

template <typename Op>
KavroEditQtPlayer::Status KavroEditQtPlayer::WithCurrentVideo(Op op) {
    return WithVideoEntry(GaugePlayList(), op);
}

template <typename Op>
KavroEditQtPlayer::Status KavroEditQtPlayer::EditBoth(Op op) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    for (SXMediaPlayerPlayList* list : {playback_, frameExtraction_}) {
        if (!list)
            continue;
        const Status status =
            WithVideoEntry(list, [&](SXMediaPlayerPlayListEntryVisualVideo* video) { return op(list, video); });
        if (status != ERROR_OKAY)
            return status;
    }
    return ERROR_OKAY;
}

bool KavroEditQtPlayer::ConvertMouseCoordinates(int x, int y, int windowWidth, int, int* imageX, int* imageY) {
    *imageX = *imageY = 0;
    // A hidden container has no width to scale by.
    if (!player_ || windowWidth <= 0)
        return false;
    unsigned int engineWidth = 0, engineHeight = 0;
    if (player_->GetWindowSize(&engineWidth, &engineHeight) != ERROR_OKAY)
        return false;
    const double scale = std::round(double(engineWidth) / windowWidth);
    unsigned int frameWidth = 0, frameHeight = 0;
    if (WithCurrentVideo([&](SXMediaPlayerPlayListEntryVisualVideo* video) {
            return video->GetFrameDimensions(&frameWidth, &frameHeight);
        }) != ERROR_OKAY)
        return false;
    double nx = 0, ny = 0;
    if (player_->WindowPointToNormalizedImagePoint(x * scale, y * scale, frameWidth, frameHeight, 1.0, &nx, &ny) !=
        ERROR_OKAY)
        return false;
    *imageX = int(frameWidth * nx);
    *imageY = int(frameHeight * (1.0 - ny));
    return true;
}

bool KavroEditQtPlayer::GetGaugeDimensions(int index, float* x, float* y, float* width, float* height) {
    return WithCurrentVideo([&](SXMediaPlayerPlayListEntryVisualVideo* video) {
               return video->GetTelemetryEntryGaugeSelectionBox(index, x, y, width, height);
           }) == ERROR_OKAY;
}

bool KavroEditQtPlayer::getImageFrame(unsigned int frameIndex, QImage* image) {
    return GrabEngineFrame(player_.get(), frameIndex, image);
}

int KavroEditQtPlayer::GetSelectedGaugeIndex(int x, int y, int windowWidth, int windowHeight) {
    int mx = 0, my = 0, index = -1;
    if (!ConvertMouseCoordinates(x, y, windowWidth, windowHeight, &mx, &my))
        return -1;
    if (WithCurrentVideo([&](SXMediaPlayerPlayListEntryVisualVideo* video) {
            return video->GetTelemetryEntrySelectedGauge(float(mx), float(my), &index);
        }) != ERROR_OKAY)
        return -1;
    return index;
}

void KavroEditQtPlayer::SetGaugeSelected(int index, bool selected) {
    EditBoth([&](SXMediaPlayerPlayList*, SXMediaPlayerPlayListEntryVisualVideo* video) {
        return video->SetTelemetryEntryGaugeSelected(
            index, selected ? E::TELEMETRYGAUGESELECTION_SCALABLE_FRAME : E::TELEMETRYGAUGESELECTION_NONE);
    });
}

void KavroEditQtPlayer::SetGaugeHighlighted(int index, bool highlighted) {
    EditBoth([&](SXMediaPlayerPlayList*, SXMediaPlayerPlayListEntryVisualVideo* video) {
        return video->SetTelemetryEntryGaugeSelected(
            index, highlighted ? E::TELEMETRYGAUGESELECTION_ROUNDED_FRAME : E::TELEMETRYGAUGESELECTION_NONE);
    });
}

void KavroEditQtPlayer::MoveGauge(int index, int x, int y, int initialX, int initialY, int windowWidth,
                                  int windowHeight) {
    // A press anywhere new starts a new drag, also one in the same row or
    // column as the last.
    const bool newDrag = !dragPressKnown_ || initialX != dragPressX_ || initialY != dragPressY_;
    if (newDrag) {
        dragPressKnown_ = true;
        dragPressX_ = initialX;
        dragPressY_ = initialY;
    }
    int mx = 0, my = 0, px = 0, py = 0;
    ConvertMouseCoordinates(x, y, windowWidth, windowHeight, &mx, &my);
    ConvertMouseCoordinates(dragPressX_, dragPressY_, windowWidth, windowHeight, &px, &py);
    const double d = kGaugeOverhangDivisor;
    EditBoth([&](SXMediaPlayerPlayList*, SXMediaPlayerPlayListEntryVisualVideo* video) {
        unsigned int fw = 0, fh = 0;
        float bx = 0, by = 0, bw = 0, bh = 0;
        Status status = video->GetFrameDimensions(&fw, &fh);
        if (status == ERROR_OKAY)
            status = video->GetTelemetryEntryGaugeSelectionBox(index, &bx, &by, &bw, &bh);
        if (status != ERROR_OKAY)
            return status;
        if (newDrag) {
            dragOffsetX_ = float(px) - bx;
            dragOffsetY_ = float(py) - by;
        }
        const double left = int(-(bw - bw / d)), right = int(fw - bw / d);
        const double top = int(-(bh - bh / d)), bottom = int(fh - bh / d);
        const double nx = std::clamp(double(mx - dragOffsetX_), left, std::max(left, right));
        const double ny = std::clamp(double(my - dragOffsetY_), top, std::max(top, bottom));
        return video->SetTelemetryEntryGaugePosition(index, float(nx), float(ny));
    });
}

void KavroEditQtPlayer::SetGaugeScale(int index, double scalar) {
    EditBoth([&](SXMediaPlayerPlayList*, SXMediaPlayerPlayListEntryVisualVideo* video) {
        return video->SetTelemetryEntryGaugeScale(index, float(scalar), false);
    });
}

int KavroEditQtPlayer::GetSelectedResizeHandleIndex(int index, int x, int y, int windowWidth, int windowHeight) {
    int mx = 0, my = 0;
    ConvertMouseCoordinates(x, y, windowWidth, windowHeight, &mx, &my);
    float bx = 0, by = 0, bw = 0, bh = 0;
    if (!GetGaugeDimensions(index, &bx, &by, &bw, &bh))
        return -1;
    auto near = [](double value, double edge) { return std::fabs(value - edge) < 18.0; };
    const bool left = near(mx, bx), right = near(mx, bx + bw), top = near(my, by), bottom = near(my, by + bh);
    int handle = -1;
    if (left && top)
        handle = 0;
    if (right && bottom)
        handle = 2;
    else if (right && top)
        handle = 1;
    if (left && bottom)
        handle = 3;
    return handle;
}

QString KavroEditQtPlayer::GetTelemetryEntryJSON() {
    std::string json;
    if (WithCurrentVideo([&](SXMediaPlayerPlayListEntryVisualVideo* video) {
            return video->GetTelemetryEntryJSON(json);
        }) != ERROR_OKAY)
        return QString();
    return QString::fromStdString(json);
}

void KavroEditQtPlayer::EmitTelemetryEntryUpdated() {
    emit TelemetryEntryUpdated(GetTelemetryEntryJSON());
}

int KavroEditQtPlayer::GetGaugeIndexByName(QString name) {
    int index = -1;
    if (WithCurrentVideo([&](SXMediaPlayerPlayListEntryVisualVideo* video) {
            return video->GetTelemetryEntryGaugeIndexByName(name.toStdString(), &index);
        }) != ERROR_OKAY)
        return -1;
    return index;
}

void KavroEditQtPlayer::SetGaugeVisible(int index, bool visible) {
    EditBoth([&](SXMediaPlayerPlayList*, SXMediaPlayerPlayListEntryVisualVideo* video) {
        return video->SetTelemetryEntryGaugeVisible(index, visible);
    });
}

double KavroEditQtPlayer::GetGaugeAlpha(int index) {
    double alpha = 1.0;
    if (WithCurrentVideo([&](SXMediaPlayerPlayListEntryVisualVideo* video) {
            return video->GetTelemetryEntryGaugeAlpha(index, &alpha);
        }) != ERROR_OKAY)
        return 1.0;
    return alpha;
}

void KavroEditQtPlayer::SetGaugeAlpha(int index, double alpha) {
    EditBoth([&](SXMediaPlayerPlayList*, SXMediaPlayerPlayListEntryVisualVideo* video) {
        return video->SetTelemetryEntryGaugeAlpha(index, alpha);
    });
}

void KavroEditQtPlayer::CalculateNewGaugeScale(int gaugeIndex, int handleIndex, int mouseX, int mouseY, int windowWidth,
                                               int windowHeight) {
    float x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    if (!GetGaugeDimensions(gaugeIndex, &x0, &y0, &w0, &h0))
        return;
    // A box without size cannot be scaled by a ratio of its size.
    if (!(w0 > 0) || !(h0 > 0))
        return;
    int mx = 0, my = 0;
    ConvertMouseCoordinates(mouseX, mouseY, windowWidth, windowHeight, &mx, &my);
    const double d = kGaugeOverhangDivisor;
    double scale = 0;
    bool scaled = false;
    EditBoth([&](SXMediaPlayerPlayList*, SXMediaPlayerPlayListEntryVisualVideo* video) {
        if (!scaled) {
            float bx = 0, by = 0, bw = 0, bh = 0;
            const Status status = video->GetTelemetryEntryGaugeSelectionBox(gaugeIndex, &bx, &by, &bw, &bh);
            if (status != ERROR_OKAY)
                return status;
            const bool rightSide = handleIndex == 1 || handleIndex == 2;
            const bool bottomSide = handleIndex == 2 || handleIndex == 3;
            const double width = rightSide ? w0 + (mx - (bx + bw)) : w0 - (mx - bx);
            const double height = bottomSide ? h0 + (my - (by + bh)) : h0 - (my - by);
            scale = std::max(height / h0, width / w0);
            if (handleIndex == 3 || handleIndex == 0)
                x0 -= float(scale * w0 - w0);
            if (handleIndex == 1 || handleIndex == 0)
                y0 -= float(scale * h0 - h0);
            scaled = true;
        }
        unsigned int fw = 0, fh = 0;
        const Status status = video->GetFrameDimensions(&fw, &fh);
        if (status != ERROR_OKAY)
            return status;
        const double w = w0 * scale, h = h0 * scale;
        const bool fits = w > 50 && h > 50 && fw / w > 1.5 && fh / h > 1.5 && x0 > -(w - w / d) && y0 > -(h - h / d) &&
                          fw - w0 / d > x0 && fh - h0 / d > y0;
        if (!fits)
            return ERROR_OKAY;
        qDebug() << "x = " << x0;
        Status result = video->SetTelemetryEntryGaugeScale(gaugeIndex, float(scale), false);
        if (result == ERROR_OKAY)
            result = video->SetTelemetryEntryGaugePosition(gaugeIndex, x0, y0);
        return result;
    });
}

double KavroEditQtPlayer::GetTelemetryEntryMaxSpeed() {
    double minimum = 0, maximum = -1, average = 0;
    if (WithCurrentVideo([&](SXMediaPlayerPlayListEntryVisualVideo* video) {
            return video->GetTelemetryEntryMinMaxAvgSpeed(&minimum, &maximum, &average);
        }) != ERROR_OKAY)
        return -1;
    return maximum;
}

void KavroEditQtPlayer::GetGaugeTemplates(QString language) {
    std::string json;
    if (SXMediaPlayer::GetGaugeTemplateListJSON(language.toStdString(), json) != ERROR_OKAY)
        json.clear();
    emit OnGetGaugeTemplatesResponse(QString::fromStdString(json));
}

void KavroEditQtPlayer::GetGaugeNamesFromTemplate(QString language, QString templateName) {
    std::string json;
    if (SXMediaPlayer::GetGaugeNamesFromTemplateJSON(language.toStdString(), templateName.toStdString(), json) !=
        ERROR_OKAY)
        json.clear();
    emit OnGetGaugeNamesFromTemplateResponse(QString::fromStdString(json));
}
