// The clock of a playback and the threads that run while the play speed is
// not 0.
//
// With an audiblizer at speed 1 audio is the master: every audio buffer the
// device finishes advances the video by one frame (the reclaim timer counts
// them every quarter frame), and the audio-queueing thread keeps about 3 s
// of audio queued (woken every 2 s). Otherwise the frame timer adds |speed|
// frames every frame duration ÷ |speed|, so the play head moves speed²
// frames per frame duration. Either way the clock only adds frames to a
// counter and wakes the presentation thread, which moves the play head,
// draws its frame and wakes the notifier thread. At the end of the playlist
// a shutdown thread stops everything and calls the playback-stopped
// listeners.
//
// The timers run on the main queue. Cancelling a timer waits for a handler
// that is already running, so nothing of a playback runs after KillTimers.
// The playback threads read the speed from its atomic copy and never take
// the speed lock, which KillTimers holds while it joins them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

#include "kavro/dispatch/Dispatch.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/player/SXMediaPlayerAudiblizer.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using OS = SXMediaPlayerOSUtilities;

namespace {

constexpr uint64_t kAudioQueueingIntervalNs = 2000000000;  // top the audio up every 2 s
constexpr unsigned int kAudioQueueAheadMs = 3000;

uint64_t Magnitude(int speed) {
    return static_cast<uint64_t>(std::llabs(static_cast<long long>(speed)));
}

OS::Time Now() {
    OS::Time now = 0;
    OS::GetTime(&now);
    return now;
}

// Whole milliseconds between a time and now.
uint64_t MillisecondsSince(OS::Time since) {
    const OS::Time now = Now();
    OS::Time delta = 0;
    OS::GetTimeDelta(&since, &now, &delta);
    return delta / 1000;
}

}  // namespace

// Timers and threads.

std::shared_ptr<kdispatch::TimerSource> SXMediaPlayer::CreateDispatchTimer(uint64_t intervalNs, uint64_t leewayNs,
                                                                           kdispatch::Queue& queue,
                                                                           std::function<void()> handler) {
    try {
        return kdispatch::TimerSource::Create(intervalNs, leewayNs, queue, std::move(handler));
    } catch (const std::exception&) {
        return nullptr;
    }
}

void SXMediaPlayer::CancelTimer(std::shared_ptr<kdispatch::TimerSource>& timer) {
    if (!timer)
        return;
    timer->Cancel();
    timer.reset();
}

bool SXMediaPlayer::StartPlaybackThread(PlaybackThread& t, void (SXMediaPlayer::*proc)()) {
    t.running = true;
    try {
        t.thread = std::thread(proc, this);
    } catch (const std::system_error&) {
        t.running = false;
        return false;
    }
    return true;
}

void SXMediaPlayer::StopPlaybackThread(PlaybackThread& t) {
    if (!t.thread.joinable())
        return;
    t.running = false;
    t.event.Signal();
    t.thread.join();
}

template <typename Step>
void SXMediaPlayer::RunPlaybackLoop(PlaybackThread& t, Step step) {
    while (t.running) {
        t.event.Wait();
        if (!t.running)
            break;
        step();
    }
}

void SXMediaPlayer::SignalDrivenVideoPresentationThreadProc() {
    RunPlaybackLoop(presentationThread_, [this] { VisualizeCurrentStateDuringActivePlayback(); });
}

void SXMediaPlayer::AudiblizerQueueingThreadProc() {
    RunPlaybackLoop(audioQueueingThread_, [this] { QueueAudio(kAudioQueueAheadMs); });
}

void SXMediaPlayer::AsyncPlayHeadLocationNotifierThreadProc() {
    // The period holds for the whole playback; the first notification waits
    // a full period. The time is taken after the listeners return, so that
    // they are called at least a period apart however long they take.
    const uint64_t period = playHeadNotificationPeriodMilliseconds;
    OS::Time last = Now();
    RunPlaybackLoop(notifierThread_, [&] {
        if (MillisecondsSince(last) < period)
            return;
        CallPlayHeadLocationCallbacks();
        last = Now();
    });
}

// Starting and stopping.

SXMediaPlayer::Status SXMediaPlayer::StartTimers() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    KillTimers();
    rendererVisual_->ShutDownAsync(true);

    double frameDuration = 0.0;
    unsigned int start = 0, duration = 0, rate = 0, scale = 0;
    {
        std::lock_guard<std::mutex> guard(playListLock_);
        SXMediaPlayerPlayList* playlist = playList_;
        if (!playlist)
            return ERROR_OP_FAILED;
        Status read = playlist->GetVideoFrameDurationMilliseconds(&frameDuration);
        if (read == ERROR_OKAY)
            read = playlist->GetFrameIndexPlayHeadLocation(&start);
        if (read == ERROR_OKAY)
            read = playlist->GetPlayListDurationMilliseconds(&duration);
        if (read == ERROR_OKAY)
            read = playlist->GetPlayRateAndScale(&rate, &scale);
        // A rate or scale of 0 makes no clock: the reclaim interval divides
        // by the scale, and a scale of 0 gives an infinite frame duration.
        if (read != ERROR_OKAY || rate == 0 || scale == 0 || !(frameDuration > 0.0) || !std::isfinite(frameDuration) ||
            duration == 0)
            return ERROR_OP_FAILED;
    }
    const int speed = playSpeed_;
    if (speed == 0)
        return ERROR_OP_FAILED;
    frameDurationMs_ = frameDuration;
    startFrame_ = start;
    chunkSetsQueued_ = 0;
    {
        std::lock_guard<std::mutex> guard(frameCounterLock_);
        frameCounter_ = 0;
    }
    SXMediaPlayerAudiblizer* audiblizer = nullptr;
    {
        std::lock_guard<std::mutex> guard(audiblizerLock_);
        audiblizer = audiblizer_;
    }
    audioIsMaster_ = audiblizer && speed == 1;

    if (queueDepth_ != 0 && speed == 1) {
        asyncRendering_ = true;
        const Status started = rendererVisual_->StartUpAsync(start, queueDepth_, prerollTimeoutMs_);
        if (started != ERROR_OKAY) {
            asyncRendering_ = false;
            return started;
        }
    } else {
        // The frame before the start readies the importers for what follows.
        asyncRendering_ = false;
        SXMediaPlayerImageSet scratch;
        rendererVisual_->GetImageSetSync(start == 0 ? 0 : start - 1, &scratch, 0);
        rendererVisual_->ReleaseImages(&scratch);
    }

    // Wakes left over from the last playback would present a frame early.
    presentationEvent_.Reset();
    notifierEvent_.Reset();
    if (!StartPlaybackThread(notifierThread_, &SXMediaPlayer::AsyncPlayHeadLocationNotifierThreadProc))
        return ERROR_OP_FAILED;
    lastReclaimTimeUs_ = Now();
    debt_ = 0;
    firstBufferPending_ = true;

    kdispatch::Queue& mainQueue = kdispatch::MainQueue();
    if (audioIsMaster_) {
        audiblizer->ShortCircuitCurrentWait(false);
        if (!StartPlaybackThread(presentationThread_, &SXMediaPlayer::SignalDrivenVideoPresentationThreadProc))
            return ERROR_OP_FAILED;
        // Audio is queued at once.
        audioQueueingEvent_.Signal();
        if (!StartPlaybackThread(audioQueueingThread_, &SXMediaPlayer::AudiblizerQueueingThreadProc))
            return ERROR_OP_FAILED;
        // The first frame presented is the one after the start: the video
        // runs one frame ahead of the audio being heard.
        {
            std::lock_guard<std::mutex> guard(frameCounterLock_);
            frameCounter_ = 1;
        }
        presentationEvent_.Signal();
        audioQueueingTimer_ =
            CreateDispatchTimer(kAudioQueueingIntervalNs, 0, mainQueue, [this] { MasterAudioQueueingProc(this); });
        // A quarter of a frame.
        const auto reclaimNs = static_cast<uint64_t>(static_cast<double>(rate) / scale * 0.25 * 1000.0 * 1000000.0);
        reclaimTimer_ = CreateDispatchTimer(reclaimNs, 0, mainQueue,
                                            [this] { MasterAudioChunkReclaimationAndVideoTimingProc(this); });
        if (!audioQueueingTimer_ || !reclaimTimer_)
            return ERROR_OP_FAILED;
    } else {
        if (!StartPlaybackThread(presentationThread_, &SXMediaPlayer::SignalDrivenVideoPresentationThreadProc))
            return ERROR_OP_FAILED;
        const auto intervalNs = static_cast<uint64_t>(frameDuration / static_cast<double>(Magnitude(speed)) * 1e6);
        videoTimer_ = CreateDispatchTimer(intervalNs, 0, mainQueue, [this] { MasterVideoTimingProc(this); });
        if (!videoTimer_)
            return ERROR_OP_FAILED;
    }
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::KillTimers() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    StopPlaybackThread(notifierThread_);
    StopPlaybackThread(audioQueueingThread_);
    if (audioIsMaster_) {
        std::lock_guard<std::mutex> guard(audiblizerLock_);
        if (audiblizer_)
            audiblizer_->ShortCircuitCurrentWait(true);
    }
    StopPlaybackThread(presentationThread_);
    // Each cancel waits for a handler already running on the main queue.
    CancelTimer(audioQueueingTimer_);
    CancelTimer(videoTimer_);
    CancelTimer(reclaimTimer_);
    audioIsMaster_ = false;
    return ERROR_OKAY;
}

// The clock's steps.

void SXMediaPlayer::AddFramesAndSignalPresentation(uint64_t frames) {
    {
        std::lock_guard<std::mutex> guard(frameCounterLock_);
        frameCounter_ += frames;
    }
    presentationEvent_.Signal();
}

unsigned int SXMediaPlayer::GetCurrentVideoFrameDelta() {
    std::lock_guard<std::mutex> guard(frameCounterLock_);
    const uint64_t delta = frameCounter_;
    frameCounter_ = 0;
    return static_cast<unsigned int>(std::min<uint64_t>(delta, std::numeric_limits<unsigned int>::max()));
}

void SXMediaPlayer::MasterVideoTimingProc(SXMediaPlayer* player) {
    player->AddFramesAndSignalPresentation(Magnitude(player->playSpeed_));
}

void SXMediaPlayer::MasterAudioQueueingProc(SXMediaPlayer* player) {
    player->audioQueueingEvent_.Signal();
}

void SXMediaPlayer::MasterAudioChunkReclaimationAndVideoTimingProc(SXMediaPlayer* player) {
    player->ReclaimAudioChunksAndSignalVideoRendering();
}

SXMediaPlayer::Status SXMediaPlayer::ReclaimAudioChunksAndSignalVideoRendering() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerAudiblizer* audiblizer = nullptr;
    {
        std::lock_guard<std::mutex> guard(audiblizerLock_);
        audiblizer = audiblizer_;
    }
    if (!audiblizer)
        return ERROR_INVALID_OP;
    unsigned int finished = 0;
    const Status reclaimed = audiblizer->ReclaimProcessedBuffers(&finished);
    if (reclaimed == ERROR_OKAY && finished > 0) {
        // Buffers that finish after forced frames pay the debt back first.
        int64_t frames = finished;
        if (debt_ != 0 && frames + debt_ < 0) {
            debt_ = static_cast<int32_t>(frames + debt_);
            frames = 0;
        } else if (debt_ != 0) {
            frames += debt_;
            debt_ = 0;
        }
        if (frames > 0)
            AddFramesAndSignalPresentation(static_cast<uint64_t>(frames));
        lastReclaimTimeUs_ = Now();
        firstBufferPending_ = false;
        return ERROR_OKAY;
    }
    if (firstBufferPending_)
        return reclaimed;
    // Audio that stalls after it started still lets the video advance, one
    // frame each time a frame duration passes without a finished buffer.
    if (static_cast<double>(MillisecondsSince(lastReclaimTimeUs_)) > frameDurationMs_) {
        debt_ -= 1;
        AddFramesAndSignalPresentation(1);
        lastReclaimTimeUs_ = Now();
    }
    return reclaimed;
}

SXMediaPlayer::Status SXMediaPlayer::QueueAudio(unsigned int milliseconds) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerAudiblizer* audiblizer = nullptr;
    unsigned int requirements = 0;
    {
        std::lock_guard<std::mutex> guard(audiblizerLock_);
        audiblizer = audiblizer_;
        requirements = audibleRequirements_;
    }
    if (!audiblizer || playSpeed_ == 0)
        return ERROR_OKAY;
    Status result = rendererAudible_->SetExplicitRenderRequirementsAudibleFlagField(requirements);
    if (result != ERROR_OKAY)
        return result;
    const double frames = milliseconds / frameDurationMs_;
    uint64_t count = frames > 0.0 ? static_cast<uint64_t>(frames) : 0;
    unsigned int available = 0;
    result = audiblizer->GetNumChunksAvailable(&available);
    if (result != ERROR_OKAY)
        return result;
    count = std::min<uint64_t>(count, available);

    const uint64_t queuedAtEntry = chunkSetsQueued_;
    std::vector<SXMediaPlayerAudioChunkSet*> sets;
    for (uint64_t i = 0; i < count; ++i) {
        auto* set = new SXMediaPlayerAudioChunkSet(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO);
        const auto frame = static_cast<uint32_t>(startFrame_ + chunkSetsQueued_);
        result = rendererAudible_->GetAudioChunkSetSync(frame, set, false);
        if (result != ERROR_OKAY) {
            // Gives back what the failed render left in the set, and the set.
            rendererAudible_->ReleaseAudioChunkSet(set);
            break;
        }
        sets.push_back(set);
        ++chunkSetsQueued_;
    }
    const Status queued = audiblizer->QueueAudioChunks(&sets, false);
    if (!sets.empty())
        rendererAudible_->ReleaseAudioChunkSets(&sets);
    if (queued != ERROR_OKAY) {
        // The same frames are rendered again at the next wake.
        chunkSetsQueued_ = queuedAtEntry;
        return queued;
    }
    return result;
}

// Presentation.

SXMediaPlayer::Status SXMediaPlayer::PresentationImageSet(unsigned int frame, SXMediaPlayerImageSet* set) {
    if (!asyncRendering_)
        return rendererVisual_->GetImageSetSync(frame, set, 1);
    Status result =
        rendererVisual_->GetImageSetAsync(frame, set, SXMediaPlayerRendererVisual::ASYNC_FAILURE_PRESENTATION);
    if (result == ERROR_OKAY)
        return result;
    if (result != ERROR_ASYNC_FRAME_NOT_AVAILABLE && result != ERROR_ASYNC_RENDERER_CATCHING_UP_FRAME_NOT_AVAILABLE &&
        result != ERROR_REQUESTED_VIDEO_FRAME_IS_TRIVIAL && result != ERROR_MEM_ALLOC)
        return result;
    result = rendererVisual_->GetImageSetSync(frame, set, 0);
    if (result != ERROR_MEM_ALLOC)
        return result;
    // Out of image memory: the pipeline gives its images up and this
    // playback goes on synchronously.
    rendererVisual_->ShutDownAsync(true);
    rendererVisual_->ReleaseImages(set);
    rendererVisual_->FlushAllAvailableImages();
    result = rendererVisual_->GetImageSetSync(frame, set, 0);
    if (result == ERROR_OKAY)
        asyncRendering_ = false;
    return result;
}

SXMediaPlayer::Status SXMediaPlayer::VisualizeCurrentStateDuringActivePlayback() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    const int speed = playSpeed_;
    if (speed == 0)
        return ERROR_OKAY;
    unsigned int total = 0, frame = 0;
    bool end = false;
    {
        std::lock_guard<std::mutex> guard(playListLock_);
        SXMediaPlayerPlayList* playlist = playList_;
        if (!playlist)
            return ERROR_OP_FAILED;
        Status read = playlist->GetTotalNumPlayableFrames(&total);
        if (read == ERROR_OKAY)
            read = playlist->GetFrameIndexPlayHeadLocation(&frame);
        if (read != ERROR_OKAY)
            return read;
        const unsigned int delta = GetCurrentVideoFrameDelta();
        if (speed >= 0) {
            frame = static_cast<unsigned int>(
                std::min<uint64_t>(uint64_t(frame) + delta, std::numeric_limits<unsigned int>::max()));
        } else if (delta > frame) {
            frame = 0;
            end = true;
        } else {
            frame -= delta;
        }
        playlist->SetFrameIndexPlayHeadLocation(frame, true);
        // The play head written may lie past the last frame; the last frame
        // is drawn.
        if (total != 0 && frame >= total - 1) {
            end = true;
            frame = total - 1;
        }
        if (end && speed < 0)
            frame = 0;
    }

    SXMediaPlayerImageSet set;
    Status result = PresentationImageSet(frame, &set);
    if (result == ERROR_OKAY) {
        result = DrawProc(&set);
        rendererVisual_->ReleaseImages(&set);
        CallPlayHeadLocationCallbacksAsync();
        RefreshPlayListUIControls(false);
    } else {
        rendererVisual_->ReleaseImages(&set);
    }
    if (end) {
        ShutDownAsyncPlaybackInternally();
        return ERROR_INVALID_ARG;
    }
    return result;
}

// The end of the playlist.

void SXMediaPlayer::ShutDownAsyncPlaybackInternally() {
    std::lock_guard<std::mutex> guard(shutdownLock_);
    if (automatedShutdownInProgress_)
        return;
    // The thread of an earlier stop has cleared its flag and is ending.
    if (shutdownThread_.joinable())
        shutdownThread_.join();
    automatedShutdownInProgress_ = true;
    try {
        shutdownThread_ = std::thread(&SXMediaPlayer::AutomatedVideoPlaybackShutDownThreadProc, this);
    } catch (const std::system_error&) {
        automatedShutdownInProgress_ = false;
    }
}

void SXMediaPlayer::AutomatedVideoPlaybackShutDownThreadProc() {
    ShutDownAsyncPlaybackInternallyHelper();
    std::lock_guard<std::mutex> guard(shutdownLock_);
    automatedShutdownInProgress_ = false;
}

void SXMediaPlayer::ShutDownAsyncPlaybackInternallyHelper() {
    {
        std::lock_guard<std::mutex> guard(speedLock_);
        playSpeed_ = 0;
        KillTimers();
        {
            std::lock_guard<std::mutex> audiblizerGuard(audiblizerLock_);
            if (audiblizer_)
                audiblizer_->ClearStream();
        }
        rendererVisual_->ShutDownAsync(true);
    }
    stoppedCallbacks_.ForEach([](GlobalCallerCallTypeProcedure* callback) { callback->Call(); });
}

SXMediaPlayer::Status SXMediaPlayer::CallPlayHeadLocationCallbacksAsync() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    notifierEvent_.Signal();
    return ERROR_OKAY;
}
