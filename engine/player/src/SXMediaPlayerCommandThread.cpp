// The command thread: every play-speed change and play-head jump a caller
// asks for is carried out here, from the latest values in the action item.
#include <algorithm>
#include <climits>
#include <cmath>

#include "kavro/player/SXMediaPlayer.h"
#include "kavro/player/SXMediaPlayerAudiblizer.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using ActionItem = SXMediaPlayer::PlaySpeedPlayHeadActionItem;

// The action item.

uint64_t ActionItem::SetPlaySpeed(int speed) {
    std::lock_guard<std::mutex> guard(lock_);
    // A later speed replaces one not yet carried out. The sequence number returned is what a
    // caller waits for, and it is reached when this request or a later one merged with it
    // completes.
    pending_.speed = speed;
    pending_.speedPending = true;
    return ++pending_.sequence;
}

// Records a jump in place of an earlier one, with locationKind telling which of the two values
// counts.
uint64_t ActionItem::SetLocation(int kind, double x, uint32_t frame, bool refreshVideo, bool refreshAudio) {
    std::lock_guard<std::mutex> guard(lock_);
    if (kind == LOCATION_NORMALIZED)
        pending_.normalizedLocation = x;
    else
        pending_.frameIndex = frame;
    pending_.locationKind = kind;
    // A jump cancels steps asked for before it, while steps asked for after it still apply: step 5
    // then jump to 100 ends at 100, jump to 100 then step 5 ends at 105.
    pending_.stepFrames = 0;
    pending_.refreshVideo = refreshVideo;
    pending_.refreshAudio = refreshAudio;
    return ++pending_.sequence;
}

uint64_t ActionItem::SetNormalizedPlayHeadLocation(double x, bool refreshVideo, bool refreshAudio) {
    return SetLocation(LOCATION_NORMALIZED, x, 0, refreshVideo, refreshAudio);
}

uint64_t ActionItem::SetFrameIndexPlayHeadLocation(uint32_t frame, bool refreshVideo, bool refreshAudio) {
    return SetLocation(LOCATION_FRAME_INDEX, 0.0, frame, refreshVideo, refreshAudio);
}

uint64_t ActionItem::StepFrames(int frames, bool refreshVideo, bool refreshAudio) {
    std::lock_guard<std::mutex> guard(lock_);
    // Steps add up until the thread takes them, so +3 and -1 become +2. The refresh flags are
    // merged for the same reason, so a request for a refresh isn't lost.
    pending_.stepFrames += frames;
    pending_.refreshVideo = pending_.refreshVideo || refreshVideo;
    pending_.refreshAudio = pending_.refreshAudio || refreshAudio;
    return ++pending_.sequence;
}

ActionItem::Snapshot ActionItem::Take() {
    std::lock_guard<std::mutex> guard(lock_);
    Snapshot taken = pending_;
    pending_ = Snapshot();
    // The numbering carries on across the reset. If it started over, new requests would get
    // numbers already completed and their waiters would return too early.
    pending_.sequence = taken.sequence;
    return taken;
}

uint64_t ActionItem::LatestSequence() {
    std::lock_guard<std::mutex> guard(lock_);
    return pending_.sequence;
}

// Completions.

void SXMediaPlayer::SequencedCompletion::Complete(uint64_t sequence) {
    std::lock_guard<std::mutex> guard(lock_);
    // The completed number can't go back, so a repeated or older completion releases no one
    // wrongly. All waiters are woken because they may be waiting for different numbers.
    if (sequence > sequence_)
        sequence_ = sequence;
    completed_.notify_all();
}

void SXMediaPlayer::SequencedCompletion::WaitFor(uint64_t sequence) {
    std::unique_lock<std::mutex> lock(lock_);
    // The test runs before sleeping, so a request completed before the wait began returns at once.
    completed_.wait(lock, [&] { return sequence_ >= sequence; });
}

// Posting and waiting.

bool SXMediaPlayer::OnCommandThread() const {
    return std::this_thread::get_id() == commandThread_.get_id();
}

template <typename Request>
SXMediaPlayer::Status SXMediaPlayer::PostRequest(Request request) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    // The request is stored before the signal, so the woken thread finds it.
    request();
    commandRequestEvent_.Signal();
    return ERROR_OKAY;
}

template <typename Request>
SXMediaPlayer::Status SXMediaPlayer::PostRequestAndWait(Request request, SequencedCompletion& completion) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    // The command thread would be waiting for work that it alone can do, so the call is refused
    // there.
    if (OnCommandThread())
        return ERROR_INVALID_OP;
    const uint64_t sequence = request();
    commandRequestEvent_.Signal();
    completion.WaitFor(sequence);
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::SetPlaySpeedAsync(int speed) {
    return PostRequest([&] { return actionItem_->SetPlaySpeed(speed); });
}

SXMediaPlayer::Status SXMediaPlayer::SetPlaySpeed(int speed) {
    // Waits for the speed to be applied rather than for the whole action, unlike the jumps and
    // steps.
    return PostRequestAndWait([&] { return actionItem_->SetPlaySpeed(speed); }, speedApplied_);
}

SXMediaPlayer::Status SXMediaPlayer::SetNormalizedPlayHeadLocationAsync(double x) {
    return PostRequest([&] { return actionItem_->SetNormalizedPlayHeadLocation(x, true, true); });
}

SXMediaPlayer::Status SXMediaPlayer::SetNormalizedPlayHeadLocation(double x) {
    return PostRequestAndWait([&] { return actionItem_->SetNormalizedPlayHeadLocation(x, true, true); },
                              actionComplete_);
}

SXMediaPlayer::Status SXMediaPlayer::SetFrameIndexPlayHeadLocationAsync(unsigned int frame) {
    return PostRequest([&] { return actionItem_->SetFrameIndexPlayHeadLocation(frame, true, true); });
}

SXMediaPlayer::Status SXMediaPlayer::SetFrameIndexPlayHeadLocation(unsigned int frame) {
    return PostRequestAndWait([&] { return actionItem_->SetFrameIndexPlayHeadLocation(frame, true, true); },
                              actionComplete_);
}

SXMediaPlayer::Status SXMediaPlayer::StepFramesAsync(int frames) {
    return PostRequest([&] { return actionItem_->StepFrames(frames, true, true); });
}

SXMediaPlayer::Status SXMediaPlayer::StepFrames(int frames, unsigned int* reached) {
    const Status status =
        PostRequestAndWait([&] { return actionItem_->StepFrames(frames, true, true); }, actionComplete_);
    // The position is read after the step has been carried out; another caller's request may have
    // moved it again by then.
    if (status == ERROR_OKAY && reached)
        return GetFrameIndexPlayHeadLocation(reached);
    return status;
}

// Steps within a source by arithmetic alone, without touching the play head. Time is turned into a
// frame number, the step is added, and the result is clamped and turned back into a start time.
// With rate 1 and scale 25 a frame lasts 0.04 s, so 1.0 s is frame 25; a step of -30 gives -5,
// clamped to frame 0 and start 0.
SXMediaPlayer::Status SXMediaPlayer::StepSourceFrames(double seconds, int frames, double rate, double scale,
                                                      unsigned int frameCount, unsigned int* from,
                                                      unsigned int* reached, double* start) {
    const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
    if (reached == nullptr || start == nullptr || !positive(rate) || !positive(scale) || !std::isfinite(seconds))
        return ERROR_INVALID_ARG;
    constexpr double kFrameTolerance = 1e-6;
    const double period = rate / scale;
    // The quotient of two valid values can still overflow to infinity or underflow to zero, so it
    // is tested as well.
    if (!positive(period))
        return ERROR_INVALID_ARG;
    // A frame count of 0 sets no end of its own; UINT_MAX then keeps the casts below in range.
    const double last = frameCount > 0 ? frameCount - 1.0 : static_cast<double>(UINT_MAX);
    const auto within = [&](double frame) { return std::max(0.0, std::min(last, frame)); };
    // The tolerance keeps a time on a frame boundary from falling into the frame before through
    // rounding: a quotient of 2.9999999 counts as frame 3.
    const double at = within(std::floor(seconds / period + kFrameTolerance));
    const double next = within(at + frames);
    if (from != nullptr)
        *from = static_cast<unsigned int>(at);
    *reached = static_cast<unsigned int>(next);
    *start = next * period;
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (OnCommandThread())
        return ERROR_INVALID_OP;
    // Covers the requests posted up to this moment; ones that arrive during the wait don't prolong
    // it.
    actionComplete_.WaitFor(actionItem_->LatestSequence());
    return ERROR_OKAY;
}

// The command thread's steps.

template <typename Move>
SXMediaPlayer::Status SXMediaPlayer::MovePlayHead(bool stopFirst, Move move) {
    if (stopFirst) {
        // This is the waiting SetPlaySpeed, which fails on the command thread, so that thread
        // stops playback itself and passes stopFirst as false. The wait must also end before
        // playListLock_ is taken, because the command thread may need that lock to finish a move.
        const Status stopped = SetPlaySpeed(0);
        if (stopped != ERROR_OKAY)
            return stopped;
    }
    std::lock_guard<std::mutex> guard(playListLock_);
    // With no playlist there is nothing to move, and the call still succeeds.
    if (SXMediaPlayerPlayList* playlist = playList_)
        move(playlist);
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::SetNormalizedPlayHeadLocationInternal(double x, bool stopFirst) {
    return MovePlayHead(stopFirst, [&](SXMediaPlayerPlayList* p) { p->SetNormalizedPlayHeadLocation(x, true); });
}

SXMediaPlayer::Status SXMediaPlayer::SetFrameIndexPlayHeadLocationInternal(unsigned int frame, bool stopFirst) {
    return MovePlayHead(stopFirst, [&](SXMediaPlayerPlayList* p) { p->SetFrameIndexPlayHeadLocation(frame, true); });
}

SXMediaPlayer::Status SXMediaPlayer::StepFramesInternal(int64_t frames) {
    return MovePlayHead(false, [&](SXMediaPlayerPlayList* p) {
        unsigned int at = 0, total = 0;
        if (p->GetFrameIndexPlayHeadLocation(&at) != ERROR_OKAY || p->GetTotalNumPlayableFrames(&total) != ERROR_OKAY)
            return;
        // The step is computed in 64 bits and clamped to the playable frames, so neither end
        // wraps: at frame 98 of 100 a step of 5 ends at 99, and an empty playlist gives 0. If the
        // position or total can't be read, the play head stays put.
        const int64_t last = total > 0 ? static_cast<int64_t>(total) - 1 : 0;
        const int64_t next = std::max<int64_t>(0, std::min<int64_t>(last, static_cast<int64_t>(at) + frames));
        p->SetFrameIndexPlayHeadLocation(static_cast<unsigned int>(next), true);
    });
}

SXMediaPlayer::Status SXMediaPlayer::SetPlaySpeedInternal(int speed) {
    std::lock_guard<std::mutex> guard(speedLock_);
    // During an automated shutdown a speed change is dropped and reported as done.
    if (automatedShutdownInProgress_)
        return ERROR_OKAY;
    const int current = playSpeed_;
    if (speed == current) {
        rendererVisual_->SetPlaySpeed(speed);
        return ERROR_OKAY;
    }
    // Entering or leaving speed 0 or 1 needs the full restart below: 1 to 2 and 2 to 0 go through
    // it, 2 to 4 does not.
    const auto startsOrStops = [](int s) { return s == 0 || s == 1; };
    playSpeed_ = speed;
    rendererVisual_->SetPlaySpeed(speed);
    // Between two speeds that are neither stopped nor normal the clock keeps
    // running on the interval of the old speed.
    if (!startsOrStops(current) && !startsOrStops(speed))
        return ERROR_OKAY;
    KillTimers();
    {
        // Held just for the clear, which throws away audio queued at the old speed.
        std::lock_guard<std::mutex> audiblizerGuard(audiblizerLock_);
        if (audiblizer_)
            audiblizer_->ClearStream();
    }
    rendererVisual_->ShutDownAsync(true);
    if (speed != 0)
        StartTimers();
    else
        CallPlayHeadLocationCallbacks();
    return ERROR_OKAY;
}

void SXMediaPlayer::PlaySpeedPlayHeadThreadProc() {
    using Item = PlaySpeedPlayHeadActionItem;
    while (commandThreadRunning_) {
        commandRequestEvent_.Wait();
        // Tested again after the wait, since the wake-up may be the one that ends the thread.
        if (!commandThreadRunning_)
            break;
        // Read before the move stops playback, so that the speed can be put back afterwards.
        int previousSpeed = 0;
        const bool speedRead = GetPlaySpeed(&previousSpeed) == ERROR_OKAY;
        if (!speedRead)
            previousSpeed = 0;
        Item::Snapshot action;
        if (speedRead && actionItem_->IsValid())
            action = actionItem_->Take();
        else
            action.sequence = actionItem_->LatestSequence();

        const bool moves = action.locationKind != Item::LOCATION_NONE || action.stepFrames != 0;
        // Playback stops before the play head moves. A jump goes first and a merged step is then
        // counted from the place it reached.
        if (moves && SetPlaySpeedInternal(0) == ERROR_OKAY) {
            Status moved = ERROR_OKAY;
            if (action.locationKind == Item::LOCATION_FRAME_INDEX)
                moved = SetFrameIndexPlayHeadLocationInternal(action.frameIndex, false);
            else if (action.locationKind == Item::LOCATION_NORMALIZED)
                moved = SetNormalizedPlayHeadLocationInternal(action.normalizedLocation, false);
            if (moved == ERROR_OKAY && action.stepFrames != 0)
                moved = StepFramesInternal(action.stepFrames);
            if (moved == ERROR_OKAY) {
                if (action.refreshVideo)
                    RefreshVideo(true);
                if (action.refreshAudio)
                    RefreshAudio(true);
            }
        }
        // A step leaves the player stopped on its frame.
        if (action.stepFrames != 0)
            previousSpeed = 0;
        // A speed asked for wins over the earlier one, even after a step. Otherwise a jump made
        // while playing at 1 stops, moves and goes back to 1.
        if (action.speedPending || previousSpeed != 0) {
            SetPlaySpeedInternal(action.speedPending ? action.speed : previousSpeed);
            speedApplied_.Complete(action.sequence);
        }
        // Comes last, so that a caller released here finds the move made and the speed already
        // set.
        actionComplete_.Complete(action.sequence);
    }
}
