/*
 * Sets up and tears down a player, hands its settings to a visual and an audible renderer, and
 * keeps the playlist, outputs, callbacks and UI controls it works with. Settings either go
 * straight to a renderer or pass through WhileStopped, which holds the speed lock so that playback
 * cannot start during the change. A new playlist is given to both renderers first; then the
 * callbacks get the play-head position and the UI controls the play state. Playlist, outputs,
 * audiblizer, loop type and controls each have a lock of their own. Where locks nest, the speed
 * lock comes before the playlist or audiblizer lock, and the playlist lock before the visualizer
 * lock.
 */
#include "kavro/player/SXMediaPlayer.h"

#include "kavro/overlay/KinetraApi.h"

#include <system_error>

#include "kavro/player/SXMediaPlayerAudiblizer.h"
#include "kavro/player/SXMediaPlayerPlayListUIControl.h"
#include "kavro/player/SXMediaPlayerVisualizationThread.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/render/SXMediaPlayerVisualizer.h"

using namespace SXMediaPlayerError;

// Lifecycle.

SXMediaPlayer::SXMediaPlayer()
    : rendererVisual_(
          std::make_unique<SXMediaPlayerRendererVisual>(this, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, false)),
      rendererAudible_(std::make_unique<SXMediaPlayerRendererAudible>(SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK)),
      actionItem_(std::make_unique<PlaySpeedPlayHeadActionItem>()) {
    // The result is dropped because a constructor cannot return it. A failed Init leaves
    // initialised_ false, and the methods that check the flag then answer ERROR_INVALID_OBJECT.
    Init();
}

// Starts the command thread and puts the playback state at its defaults: no playlist, speed 0, no
// looping, queue depth 0. initialised_ is set last, after everything that can fail, so a failure
// never leaves a half-made player marked as usable. A second call after a success changes nothing
// and returns ERROR_INVALID_OP.
SXMediaPlayer::Status SXMediaPlayer::Init() {
    if (initialised_)
        return ERROR_INVALID_OP;
    if (!actionItem_ || !actionItem_->IsValid())
        return ERROR_OP_FAILED;
    // The events are cleared before the thread exists; a reset after its start could wipe out a
    // signal already meant for it.
    presentationEvent_.Reset();
    audioQueueingEvent_.Reset();
    notifierEvent_.Reset();
    commandRequestEvent_.Reset();
    // Set before the thread starts, so that the new thread cannot find the flag still false on its
    // first look.
    commandThreadRunning_ = true;
    try {
        // std::thread reports a lack of system resources by throwing std::system_error. The catch
        // turns that into a status and takes the running flag back, so no exception leaves the
        // constructor by this path.
        commandThread_ = std::thread([this] { PlaySpeedPlayHeadThreadProc(); });
    } catch (const std::system_error&) {
        commandThreadRunning_ = false;
        return ERROR_OP_FAILED;
    }
    playList_ = nullptr;
    audiblizer_ = nullptr;
    playSpeed_ = 0;
    loopType_ = SXMEDIAPLAYER_LOOPTYPE_NONE;
    audibleRequirements_ = 0;
    visualRequirements_ = 0;
    frameDurationMs_ = 0.0;
    prerollTimeoutMs_ = 1000;
    queueDepth_ = 0;
    playHeadNotificationPeriodMilliseconds = 0;
    asyncRendering_ = false;
    initialised_ = true;
    return ERROR_OKAY;
}

// Stops playback, then ends the threads, then frees what they may use; the order matters. The
// steps after the stop do not depend on initialised_, so they also suit a player whose Init
// failed.
SXMediaPlayer::~SXMediaPlayer() {
    if (initialised_)
        SetPlaySpeed(0);
    // The stop at the end of the playlist takes the shutdown lock to clear
    // its flag, so its thread is joined without holding the lock.
    std::thread shutdown;
    {
        std::lock_guard<std::mutex> guard(shutdownLock_);
        // Moving the thread out leaves the member empty, so it can be joined through the local
        // variable after the lock is released.
        shutdown = std::move(shutdownThread_);
    }
    // The thread is joinable only if one was started. Calling join on an empty std::thread throws,
    // and destroying one that is still joinable ends the process.
    if (shutdown.joinable())
        shutdown.join();
    if (commandThread_.joinable()) {
        // The flag is cleared before the signal, so that a thread woken by the signal already sees
        // that it should end. With the two swapped, it could wake, find the flag still true and
        // wait again, and the join would never return.
        commandThreadRunning_ = false;
        commandRequestEvent_.Signal();
        commandThread_.join();
    }
    // Outputs still registered lose their drawing threads here, before
    // their owners can delete them under a running thread.
    {
        std::lock_guard<std::mutex> guard(visualizerLock_);
        for (auto& output : visualizers_)
            delete output.second;
        visualizers_.clear();
    }
    // UI controls are only forgotten: their owners may have deleted them.
    {
        std::lock_guard<std::mutex> guard(uiControlLock_);
        uiControls_.clear();
    }
    // Freed last, once the shutdown, command and drawing threads have ended and none of them can
    // still be using the action item or a renderer.
    actionItem_.reset();
    rendererAudible_.reset();
    rendererVisual_.reset();
}

// The audible renderer's statics are acquired only after the visual ones succeed; a visual failure
// is returned at once.
SXMediaPlayer::Status SXMediaPlayer::AcquireStatics() {
    const Status visual = SXMediaPlayerRendererVisual::AcquireStatics();
    if (visual != ERROR_OKAY)
        return visual;
    return SXMediaPlayerRendererAudible::AcquireStatics();
}

SXMediaPlayer::Status SXMediaPlayer::ReleaseStatics() {
    // Both releases run and their results are ignored, so a failure of the first does not keep the
    // second from running.
    SXMediaPlayerRendererVisual::ReleaseStatics();
    SXMediaPlayerRendererAudible::ReleaseStatics();
    return ERROR_OKAY;
}

// Settings forwarded to a renderer.

namespace {

// Runs the forwarded call only on an initialised player. The call comes as a lambda, so neither
// the renderer nor the registry is touched before the flag has been checked.
template <typename Forward>
SXMediaPlayerError::Type ForwardIfInitialised(bool initialised, Forward forward) {
    return initialised ? forward() : ERROR_INVALID_OBJECT;
}

}  // namespace

// This setter and the renderer setters after it, down to the title calls, take no speed lock and
// do not look at the play speed, so they are also accepted during playback. The status is the
// renderer's own.
SXMediaPlayer::Status SXMediaPlayer::SetResolution(SXMediaPlayerEnums::Resolution resolution) {
    return ForwardIfInitialised(initialised_, [&] { return rendererVisual_->SetRenderResolution(resolution); });
}

SXMediaPlayer::Status SXMediaPlayer::SetJPEGImportResolution(SXMediaPlayerEnums::Resolution resolution) {
    return ForwardIfInitialised(initialised_, [&] { return rendererVisual_->SetJPEGImportResolution(resolution); });
}

SXMediaPlayer::Status SXMediaPlayer::SetBitDepth(SXMediaPlayerEnums::BitDepth bitDepth) {
    return ForwardIfInitialised(initialised_, [&] { return rendererVisual_->SetRenderBitDepth(bitDepth); });
}

SXMediaPlayer::Status SXMediaPlayer::SetSampleRateAudio(SXMediaPlayerEnums::SampleRate sampleRate) {
    return ForwardIfInitialised(initialised_, [&] { return rendererAudible_->SetSampleRate(sampleRate); });
}

SXMediaPlayer::Status SXMediaPlayer::SetBitDepthAudio(SXMediaPlayerEnums::BitDepth bitDepth) {
    return ForwardIfInitialised(initialised_, [&] { return rendererAudible_->SetBitDepth(bitDepth); });
}

SXMediaPlayer::Status SXMediaPlayer::SetEndianAudio(SXMediaPlayerEnums::Endian endian) {
    return ForwardIfInitialised(initialised_, [&] { return rendererAudible_->SetEndian(endian); });
}

SXMediaPlayer::Status SXMediaPlayer::SetAsyncFailureCancelThreshold(unsigned int threshold) {
    return ForwardIfInitialised(initialised_,
                                [&] { return rendererVisual_->SetAsyncFailureCancelThreshold(threshold); });
}

SXMediaPlayer::Status SXMediaPlayer::SetMaxPrerenderedTitles(unsigned int count) {
    return ForwardIfInitialised(initialised_, [&] { return rendererVisual_->SetMaxPrerenderedTitles(count); });
}

SXMediaPlayer::Status SXMediaPlayer::GetMaxPrerenderedTitles(unsigned int* count) {
    return ForwardIfInitialised(initialised_, [&] { return rendererVisual_->GetMaxPrerenderedTitles(count); });
}

SXMediaPlayer::Status SXMediaPlayer::PrepareTitles() {
    return ForwardIfInitialised(initialised_, [&] { return rendererVisual_->PrepareTitles(); });
}

SXMediaPlayer::Status SXMediaPlayer::ClearTitles() {
    return ForwardIfInitialised(initialised_, [&] { return rendererVisual_->ClearTitles(); });
}

SXMediaPlayer::Status SXMediaPlayer::ClearTitle(const std::string& guid) {
    return ForwardIfInitialised(initialised_, [&] { return rendererVisual_->ClearTitle(guid); });
}

// Settings that apply only while stopped.

template <typename Change>
SXMediaPlayer::Status SXMediaPlayer::WhileStopped(Status secondCheckFailure, Change change) {
    // Runs a change with the speed lock held and the speed known to be 0. The lock is dropped
    // between the two checks, so playback may start in the gap, and the second check reports that
    // with the caller's code. For a queue-depth change, a player already running gives
    // ERROR_PLAYER_RUNNING, while one started in the gap gives ERROR_INVALID_OP. The change must
    // not call anything that takes speedLock_ again: std::mutex is not recursive.
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    {
        std::lock_guard<std::mutex> guard(speedLock_);
        if (playSpeed_ != 0)
            return ERROR_PLAYER_RUNNING;
    }
    std::lock_guard<std::mutex> guard(speedLock_);
    if (playSpeed_ != 0)
        return secondCheckFailure;
    return change();
}

SXMediaPlayer::Status SXMediaPlayer::SetAsyncRenderPipelineQueueDepth(unsigned int depth) {
    // A depth of 0 also flushes the renderer's available images, and the flush result becomes the
    // status. Any other depth is only stored.
    return WhileStopped(ERROR_INVALID_OP, [&] {
        queueDepth_ = depth;
        return depth == 0 ? rendererVisual_->FlushAllAvailableImages() : ERROR_OKAY;
    });
}

SXMediaPlayer::Status SXMediaPlayer::SetImageManagerTargetImageQuantity(unsigned int count) {
    return WhileStopped(ERROR_INVALID_OP, [&] { return rendererVisual_->SetImageManagerTargetImageQuantity(count); });
}

SXMediaPlayer::Status SXMediaPlayer::GetRecommendedImageManagerTargetImageQuantity(unsigned int* count) {
    return WhileStopped(ERROR_INVALID_OP,
                        [&] { return rendererVisual_->GetRecommendedImageManagerTargetImageQuantity(count); });
}

SXMediaPlayer::Status SXMediaPlayer::CloseAllFiles() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(speedLock_);
    if (playSpeed_ != 0)
        return ERROR_PLAYER_RUNNING;
    // The bitwise OR, unlike a logical one, runs both closes whatever the first returns. The
    // result is zero only when both succeed; otherwise it may blend two codes, so compare it with
    // ERROR_OKAY rather than with a particular error.
    return static_cast<Status>(rendererVisual_->CloseAllFiles() | rendererAudible_->CloseAllFiles());
}

SXMediaPlayer::Status SXMediaPlayer::FlushAvailableImages() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(speedLock_);
    if (playSpeed_ != 0)
        return ERROR_PLAYER_RUNNING;
    return rendererVisual_->FlushAllAvailableImages();
}

SXMediaPlayer::Status SXMediaPlayer::SetAsyncRenderPipelinePrerollTimeoutMilliseconds(unsigned int milliseconds) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    prerollTimeoutMs_ = milliseconds;
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::SetLoopType(SXMediaPlayerLoopType loopType) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    // The loop type has its own lock instead of the speed lock, so it can be changed and read
    // while the player runs.
    std::lock_guard<std::mutex> guard(loopTypeLock_);
    loopType_ = loopType;
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::GetLoopType(SXMediaPlayerLoopType* loopType) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (!loopType)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(loopTypeLock_);
    *loopType = loopType_;
    return ERROR_OKAY;
}

// Playlist and outputs.

SXMediaPlayer::Status SXMediaPlayer::SetPlayList(SXMediaPlayerPlayList* playlist) {
    // Both checks report ERROR_PLAYER_RUNNING here, so the caller sees one code whenever playback
    // is in the way. The playlist is borrowed, and null takes the current one away. The player's
    // pointer and both renderers change under one hold of the playlist lock, so code holding that
    // lock never sees the player on one playlist and a renderer on another.
    const Status stored = WhileStopped(ERROR_PLAYER_RUNNING, [&] {
        std::lock_guard<std::mutex> guard(playListLock_);
        playList_ = playlist;
        rendererVisual_->SetPlayList(playlist);
        rendererAudible_->SetPlayList(playlist);
        return ERROR_OKAY;
    });
    if (stored != ERROR_OKAY)
        return stored;
    // Called after WhileStopped has released the speed and playlist locks. The callback pass takes
    // the playlist lock itself, so running it inside the lambda would block forever.
    CallPlayHeadLocationCallbacks();
    RefreshPlayListUIControls(false);
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::SetMediaPlayerAudiblizer(SXMediaPlayerAudiblizer* audiblizer) {
    return WhileStopped(ERROR_PLAYER_RUNNING, [&] {
        std::lock_guard<std::mutex> guard(audiblizerLock_);
        audiblizer_ = audiblizer;
        // The layout is set to stereo for whichever audiblizer is given, including null.
        audibleRequirements_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
        return ERROR_OKAY;
    });
}

// Combines what the registered outputs need decoded into one word and tells the renderer only when
// that word changes. Two outputs that ask for 1 and 2 give 3, so both image types are rendered;
// removing the second brings the word back to 1, and an empty registry gives 0. The caller must
// hold visualizerLock_, because the walk reads the registry.
void SXMediaPlayer::UpdateVisualRequirementsLocked() {
    unsigned int requirements = 0;
    for (const auto& output : visualizers_)
        requirements |= output.first->GetDecodeRequirements();
    if (requirements == visualRequirements_)
        return;
    visualRequirements_ = requirements;
    rendererVisual_->SetExplicitRenderRequirementsFlagField(requirements);
}

SXMediaPlayer::Status SXMediaPlayer::AddMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (!visualizer)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(visualizerLock_);
    // An output registered here or in another player already has its drawing
    // thread: no second one is made.
    SXMediaPlayerVisualizationThread* thread = SXMediaPlayerVisualizationThread::Create(visualizer);
    if (!thread)
        return ERROR_OP_FAILED;
    // Explicit flushing lets a frame be drawn on the outputs one after the other and then be
    // flushed on all of them together, so that they change picture at nearly the same time.
    visualizer->CallerWantsExplicitFlushWorkflow(true);
    visualizers_.emplace(visualizer, thread);
    // Comes after the emplace, so that the new output's needs are counted.
    UpdateVisualRequirementsLocked();
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::RemoveMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (!visualizer)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(visualizerLock_);
    auto found = visualizers_.find(visualizer);
    if (found != visualizers_.end()) {
        // Deleting the drawing thread stops and joins it. Once this call returns, no drawing
        // thread of this player uses the output, and the owner may delete it. An output that is
        // not registered is ignored and still yields ERROR_OKAY.
        delete found->second;
        visualizers_.erase(found);
    }
    UpdateVisualRequirementsLocked();
    return ERROR_OKAY;
}

// Answers a window question from a single output, the first in the registry's own order, which
// need not be the one added first. The lock is held during the query, so the output cannot be
// removed meanwhile. Without outputs the answer is ERROR_INVALID_OP.
template <typename Query>
SXMediaPlayer::Status SXMediaPlayer::ForwardToFirstVisualizer(Query query) {
    std::lock_guard<std::mutex> guard(visualizerLock_);
    if (visualizers_.empty())
        return ERROR_INVALID_OP;
    return query(visualizers_.begin()->first);
}

SXMediaPlayer::Status SXMediaPlayer::WindowPointToNormalizedImagePoint(double x, double y, unsigned int frameWidth,
                                                                       unsigned int frameHeight, double aspect,
                                                                       double* nx, double* ny) {
    return ForwardToFirstVisualizer([&](SXMediaPlayerVisualizer* v) {
        return v->WindowPointToNormalizedImagePoint(x, y, frameWidth, frameHeight, aspect, nx, ny);
    });
}

SXMediaPlayer::Status SXMediaPlayer::GetWindowSize(unsigned int* width, unsigned int* height) {
    return ForwardToFirstVisualizer([&](SXMediaPlayerVisualizer* v) { return v->GetWindowSize(width, height); });
}

SXMediaPlayer::Status SXMediaPlayer::GetImageVisualizationDimensions(unsigned int width, unsigned int height,
                                                                     unsigned int* outWidth, unsigned int* outHeight) {
    return ForwardToFirstVisualizer([&](SXMediaPlayerVisualizer* v) {
        return v->GetImageVisualizationDimensions(width, height, outWidth, outHeight);
    });
}

// Finds the largest picture, by area, that an output would show for a frame of the given size.
// Pass lockVisualizers as false only when the calling thread already holds visualizerLock_;
// locking it twice would deadlock. The two results are written only on success.
SXMediaPlayer::Status SXMediaPlayer::GetLargestVisualizerRenderedImageDimensions(unsigned int frameWidth,
                                                                                 unsigned int frameHeight,
                                                                                 unsigned int* width,
                                                                                 unsigned int* height,
                                                                                 bool lockVisualizers) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (width == nullptr || height == nullptr)
        return ERROR_INVALID_ARG;
    std::unique_lock<std::mutex> guard(visualizerLock_, std::defer_lock);
    if (lockVisualizers)
        guard.lock();
    if (visualizers_.empty())
        return ERROR_INVALID_OP;
    unsigned int keptWidth = 0, keptHeight = 0;
    Status last = ERROR_OKAY;
    for (const auto& output : visualizers_) {
        unsigned int w = 0, h = 0;
        last = output.first->GetImageVisualizationDimensions(frameWidth, frameHeight, &w, &h);
        if (last != ERROR_OKAY)
            continue;
        // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32. The
        // comparison is strict, so the earlier output wins a tie: 1920 x 1080 and 1440 x 1440 both
        // cover 2,073,600 pixels, and whichever comes first is kept.
        if (static_cast<uint64_t>(w) * h > static_cast<uint64_t>(keptWidth) * keptHeight) {
            keptWidth = w;
            keptHeight = h;
        }
    }
    if (last != ERROR_OKAY)
        return last;
    // Still zero when no output reported a picture with an area, since an area of 0 never beats
    // the starting 0.
    if (keptWidth == 0 || keptHeight == 0)
        return ERROR_OP_FAILED;
    *width = keptWidth;
    *height = keptHeight;
    return ERROR_OKAY;
}

// Takes the frame size from the given playlist, which need not be the player's own, and passes it
// to the overload above. No playlist lock is taken here; that is left to the caller.
SXMediaPlayer::Status SXMediaPlayer::GetLargestVisualizerRenderedImageDimensions(SXMediaPlayerPlayList* playlist,
                                                                                 unsigned int* width,
                                                                                 unsigned int* height,
                                                                                 bool lockVisualizers) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (playlist == nullptr || width == nullptr || height == nullptr)
        return ERROR_INVALID_ARG;
    unsigned int frameWidth = 0, frameHeight = 0;
    const Status result = playlist->GetFrameDimensions(&frameWidth, &frameHeight);
    if (result != ERROR_OKAY)
        return result;
    return GetLargestVisualizerRenderedImageDimensions(frameWidth, frameHeight, width, height, lockVisualizers);
}

SXMediaPlayer::Status SXMediaPlayer::GetLargestVisualizerRenderedImageDimensions(unsigned int* width,
                                                                                 unsigned int* height,
                                                                                 bool lockPlayList,
                                                                                 bool lockVisualizers) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (width == nullptr || height == nullptr)
        return ERROR_INVALID_ARG;
    // Uses the player's current playlist. The lock, when taken, is held until the outputs have
    // been asked, so SetPlayList cannot swap the playlist midway. A caller that already holds
    // playListLock_ must pass lockPlayList as false.
    std::unique_lock<std::mutex> guard(playListLock_, std::defer_lock);
    if (lockPlayList)
        guard.lock();
    SXMediaPlayerPlayList* playlist = playList_;
    if (playlist == nullptr)
        return ERROR_OP_FAILED;
    return GetLargestVisualizerRenderedImageDimensions(playlist, width, height, lockVisualizers);
}

// Play-head queries.

SXMediaPlayer::Status SXMediaPlayer::GetPlaySpeed(int* speed) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (!speed)
        return ERROR_INVALID_ARG;
    // The atomic copy, without the speed lock: a play-head listener called
    // on the notifier thread may ask while a stop holds the lock and waits
    // for that thread.
    *speed = playSpeed_;
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::GetPlayListRateAndScale(unsigned int* rate, unsigned int* scale) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (!rate || !scale)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(playListLock_);
    // Without a playlist there is no rate to report, so this is a failure, as it is for the frame
    // dimensions. The play-head queries that follow treat the same case as a success.
    return playList_ ? playList_.load()->GetPlayRateAndScale(rate, scale) : ERROR_OP_FAILED;
}

SXMediaPlayer::Status SXMediaPlayer::GetPlayListFrameDimensions(unsigned int* width, unsigned int* height) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (!width || !height)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(playListLock_);
    return playList_ ? playList_.load()->GetFrameDimensions(width, height) : ERROR_OP_FAILED;
}

SXMediaPlayer::Status SXMediaPlayer::GetNormalizedPlayHeadLocation(double* location) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(playListLock_);
    // Without a playlist the status is ERROR_OKAY and the output is not written, so the caller
    // should give it a starting value. The two frame-index queries below behave the same way.
    return playList_ ? playList_.load()->GetNormalizedPlayHeadLocation(location) : ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::GetFrameIndexPlayHeadLocation(unsigned int* frame) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(playListLock_);
    return playList_ ? playList_.load()->GetFrameIndexPlayHeadLocation(frame) : ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::GetFrameIndexPlayHeadLocationOfSourceFrame(unsigned int track, unsigned int entry,
                                                                                int offset, unsigned int* frame) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(playListLock_);
    return playList_ ? playList_.load()->GetFrameIndexPlayHeadLocationOfSourceFrame(track, entry, offset, frame)
                     : ERROR_OKAY;
}

// Callback registries.

template <typename Callback>
SXMediaPlayer::Status SXMediaPlayer::CallbackRegistry<Callback>::Add(Callback* callback) {
    if (!callback)
        return ERROR_INVALID_ARG;
    // The registry keeps its own duplicate, so the caller may delete or reuse the object it
    // passed. The copy is made before the lock is taken, which leaves only the insertion under the
    // lock.
    Callback* copy = callback->Duplicate();
    if (!copy)
        return ERROR_OP_FAILED;
    std::lock_guard<std::mutex> guard(lock_);
    copies_.insert(copy);
    return ERROR_OKAY;
}

// Compares by Equivalent rather than by address, since the registry holds copies and the caller's
// pointer is never among them. The whole set is searched and each match deleted, so one call also
// undoes repeated additions. Finding no match is still ERROR_OKAY.
template <typename Callback>
SXMediaPlayer::Status SXMediaPlayer::CallbackRegistry<Callback>::Remove(Callback* callback) {
    if (!callback)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = copies_.begin(); it != copies_.end();) {
        if ((*it)->Equivalent(callback)) {
            delete *it;
            // Erasing from the set invalidates the current iterator, so the loop goes on from the
            // one that erase returns.
            it = copies_.erase(it);
        } else {
            ++it;
        }
    }
    return ERROR_OKAY;
}

template <typename Callback>
SXMediaPlayer::Status SXMediaPlayer::CallbackRegistry<Callback>::RemoveAll() {
    std::lock_guard<std::mutex> guard(lock_);
    for (Callback* copy : copies_)
        delete copy;
    copies_.clear();
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::AddNormalizedPlayHeadLocationNotificationRequest(
    GlobalCallerCallType_double_Procedure* callback) {
    return ForwardIfInitialised(initialised_, [&] { return normalizedCallbacks_.Add(callback); });
}

SXMediaPlayer::Status SXMediaPlayer::RemoveNormalizedPlayHeadLocationNotificationRequest(
    GlobalCallerCallType_double_Procedure* callback) {
    return ForwardIfInitialised(initialised_, [&] { return normalizedCallbacks_.Remove(callback); });
}

SXMediaPlayer::Status SXMediaPlayer::RemoveAllNormalizedPlayHeadLocationNotificationRequests() {
    return ForwardIfInitialised(initialised_, [&] { return normalizedCallbacks_.RemoveAll(); });
}

SXMediaPlayer::Status SXMediaPlayer::AddFrameIndexPlayHeadLocationNotificationRequest(
    GlobalCallerCallType_uint32_t_Procedure* callback) {
    return ForwardIfInitialised(initialised_, [&] { return frameIndexCallbacks_.Add(callback); });
}

SXMediaPlayer::Status SXMediaPlayer::RemoveFrameIndexPlayHeadLocationNotificationRequest(
    GlobalCallerCallType_uint32_t_Procedure* callback) {
    return ForwardIfInitialised(initialised_, [&] { return frameIndexCallbacks_.Remove(callback); });
}

SXMediaPlayer::Status SXMediaPlayer::RemoveAllFrameIndexPlayHeadLocationNotificationRequests() {
    return ForwardIfInitialised(initialised_, [&] { return frameIndexCallbacks_.RemoveAll(); });
}

SXMediaPlayer::Status SXMediaPlayer::AddPlaybackStoppedInternallyNotificationRequest(
    GlobalCallerCallTypeProcedure* callback) {
    return ForwardIfInitialised(initialised_, [&] { return stoppedCallbacks_.Add(callback); });
}

SXMediaPlayer::Status SXMediaPlayer::RemovePlaybackStoppedInternallyNotificationRequest(
    GlobalCallerCallTypeProcedure* callback) {
    return ForwardIfInitialised(initialised_, [&] { return stoppedCallbacks_.Remove(callback); });
}

SXMediaPlayer::Status SXMediaPlayer::RemoveAllPlaybackStoppedInternallyNotificationRequests() {
    return ForwardIfInitialised(initialised_, [&] { return stoppedCallbacks_.RemoveAll(); });
}

// Reports the play-head position to the normalized listeners first and the frame-index listeners
// second. Without a playlist, or when a query fails, the value reported is 0, so listeners are
// called in those cases too.
SXMediaPlayer::Status SXMediaPlayer::CallPlayHeadLocationCallbacks() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    unsigned int frame = 0;
    double normalized = 0.0;
    {
        // Both values are read under one hold of the lock, so they come from the same playlist. It
        // is released before the callbacks run, because a listener may call a play-head query that
        // takes this lock.
        std::lock_guard<std::mutex> guard(playListLock_);
        if (SXMediaPlayerPlayList* playlist = playList_) {
            if (playlist->GetFrameIndexPlayHeadLocation(&frame) != ERROR_OKAY)
                frame = 0;
            if (playlist->GetNormalizedPlayHeadLocation(&normalized) != ERROR_OKAY)
                normalized = 0.0;
        }
    }
    normalizedCallbacks_.ForEach([&](GlobalCallerCallType_double_Procedure* callback) {
        callback->SetArg0(normalized);
        callback->Call();
    });
    frameIndexCallbacks_.ForEach([&](GlobalCallerCallType_uint32_t_Procedure* callback) {
        callback->SetArg0(frame);
        callback->Call();
    });
    return ERROR_OKAY;
}

// UI controls.

SXMediaPlayer::Status SXMediaPlayer::AddPlayListUIControl(SXMediaPlayerPlayListUIControl* control) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    // Null is accepted and ignored here, whereas adding a null output is an ERROR_INVALID_ARG.
    if (!control)
        return ERROR_OKAY;
    std::lock_guard<std::mutex> guard(uiControlLock_);
    // The control is called with uiControlLock_ held, so its AttachToPlayer must not add, remove
    // or refresh controls on this player: that would lock the same mutex again.
    control->AttachToPlayer(this);
    uiControls_.insert(control);
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::RemovePlayListUIControl(SXMediaPlayerPlayListUIControl* control) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(uiControlLock_);
    // Only a control that was registered is told of the detachment. A null or unknown pointer
    // erases nothing and is never dereferenced.
    if (uiControls_.erase(control))
        control->AttachToPlayer(nullptr);
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::RemoveAllPlayListUIControls() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(uiControlLock_);
    for (SXMediaPlayerPlayListUIControl* control : uiControls_)
        control->AttachToPlayer(nullptr);
    uiControls_.clear();
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::RefreshPlayListUIControls(bool) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    // The speed is read once into a local, so both comparisons judge the same value even if it
    // changes meanwhile. Only the sign counts: -2 gives reverse, 0 stopped and 4 forward. The bool
    // argument has no effect.
    const int speed = playSpeed_;
    const int state = speed < 0   ? SXMediaPlayerPlayListUIControl::PLAYSTATE_REVERSE
                      : speed > 0 ? SXMediaPlayerPlayListUIControl::PLAYSTATE_FORWARD
                                  : SXMediaPlayerPlayListUIControl::PLAYSTATE_STOPPED;
    std::lock_guard<std::mutex> guard(uiControlLock_);
    for (SXMediaPlayerPlayListUIControl* control : uiControls_)
        control->SetPlayState(state);
    return ERROR_OKAY;
}

// Other helpers.

SXMediaPlayer::Status SXMediaPlayer::GetGaugeTemplateListJSON(const std::string& language, std::string& json) {
    // A zero from the gauge library means success; every other result becomes ERROR_INVALID_OP, so
    // its own error code is not passed on. No player state is used, and initialised_ is not
    // checked.
    return Kinetra::KinetraApi::GetGaugeTemplateListJSON(language, json) == 0 ? ERROR_OKAY : ERROR_INVALID_OP;
}

SXMediaPlayer::Status SXMediaPlayer::GetGaugeNamesFromTemplateJSON(const std::string& language,
                                                                   const std::string& templateName,
                                                                   std::string& json) {
    return Kinetra::KinetraApi::GetGaugeNamesFromTemplateJSON(language, templateName, json) == 0 ? ERROR_OKAY
                                                                                                  : ERROR_INVALID_OP;
}

std::string SXMediaPlayer::GetNormalizedAudioWaveformJSONString(std::string path, unsigned int count) {
    // Needs no initialised_ check, because the constructor makes the audible renderer before it
    // calls Init, whether or not Init then succeeds.
    return rendererAudible_->GetNormalizedAudioWaveformJSONString(path, count);
}
