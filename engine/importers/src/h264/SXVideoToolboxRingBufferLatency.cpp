// The lite ring buffer's latency-hiding decode thread: launch and stop, the
// pause handshake, the latency vector, the frame error array and the
// watchdog that abandons a stalled decode thread.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

// One decode thread. A run whose generation is no longer the ring buffer's
// was stopped or abandoned: what it does from then on changes nothing.
struct SXVideoToolboxRingBuffer::LatencyRun {
    // Must be joined before the run is destroyed, since destroying a joinable std::thread ends the
    // process. reapFinishedLatencyRuns does this before it erases the run.
    std::thread thread;
    // Written once under latencyLock before the thread starts, so the thread reads it without a
    // lock. addStructToLatencyVector takes a generation of 0 to mean a record tied to no run.
    uint64_t generation = 0;
    // Set as the last act of the thread. launchLatencyThread waits on it, and a reap without "all"
    // joins only runs that have it set, so that reap does not block on a stalled decode call.
    std::atomic<bool> finished{false};
};

namespace {

// Both limits are shared by every ring buffer in the process. They are atomic because watchdog
// threads read them while another thread may be setting them.
std::atomic<double> gStallSeconds{SXVideoToolboxRingBuffer::kStallSeconds};
std::atomic<double> gRetrievalTimeOutSeconds{SXVideoToolboxRingBuffer::kRetrievalTimeOutSeconds};

}  // namespace

double SXVideoToolboxRingBuffer::StallSeconds() {
    return gStallSeconds.load();
}

double SXVideoToolboxRingBuffer::RetrievalTimeOutSeconds() {
    return gRetrievalTimeOutSeconds.load();
}

void SXVideoToolboxRingBuffer::SetTimeLimitsForTesting(double stallSeconds, double retrievalSeconds) {
    gStallSeconds.store(stallSeconds);
    gRetrievalTimeOutSeconds.store(retrievalSeconds);
}

namespace {

void SleepMicroseconds(unsigned us) {
    usleep(us);
}

// A watchdog scan every millisecond: ample for a 3-second limit, and it
// leaves the processor to the decoder.
constexpr unsigned kWatchdogScanMicroseconds = 1000;

// Between two samples: 14 ms while scrubbing (one sample per 14 ms), else
// nothing: the decode call itself waits for the decoder, and a short sleep
// lasts milliseconds on a busy machine.
void PauseBetweenSamples(bool scrubbing) {
    if (scrubbing)
        SleepMicroseconds(14000);
}

// Marks a run finished when its thread leaves, whichever way it leaves.
struct FinishRun {
    // Refers into the LatencyRun. The decode thread holds a shared_ptr to that run as a parameter,
    // which outlives this local guard, so the write in the destructor lands in live memory.
    std::atomic<bool>& finished;
    ~FinishRun() { finished = true; }
};

}  // namespace

double SXVideoToolboxRingBuffer::NowSeconds() {
    // A steady clock does not jump when the system time is changed, so a clock correction cannot
    // look like a stalled decode.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A clock that stands still while a hand-over runs, so that time does not count towards the stall
// limit. With a hand-over from 10 s to 12 s and none before it, the clock reads 10 at 11 s (11 - 0
// - 1), still 10 at 12 s, and 11 at 13 s (13 - 2).
double SXVideoToolboxRingBuffer::decoderSeconds() {
    std::lock_guard<std::mutex> lock(handOverLock);
    const double now = NowSeconds();
    return now - handOverSeconds - (handOversRunning > 0 ? now - handOverSince : 0.0);
}

void SXVideoToolboxRingBuffer::beginHandOver() {
    std::lock_guard<std::mutex> lock(handOverLock);
    // Hand-overs may overlap. Only the first one stamps the start and only the last one adds the
    // span, so overlapping time is subtracted once.
    if (handOversRunning++ == 0)
        handOverSince = NowSeconds();
}

void SXVideoToolboxRingBuffer::endHandOver() {
    std::lock_guard<std::mutex> lock(handOverLock);
    // The count is tested before it is lowered, so an end without a matching begin is ignored and
    // the count cannot go negative.
    if (handOversRunning > 0 && --handOversRunning == 0)
        handOverSeconds += NowSeconds() - handOverSince;
}

const char* SXVideoToolboxRingBuffer::RunModeName(int32_t mode) {
    switch (mode) {
        case DECODE_MODE_NONE:
            return "DECODE_MODE_NONE";
        case DECODE_MODE_ASYNC_PLAYSPEED_1_PLAYBACK_VIEWING_VIDEO:
            return "DECODE_MODE_ASYNC_PLAYSPEED_1_PLAYBACK_VIEWING_VIDEO";
        case DECODE_MODE_SYNC_PLAYSPEED_0_PLAYBACK_SCRUBBING_VIDEO:
            return "DECODE_MODE_SYNC_PLAYSPEED_0_PLAYBACK_SCRUBBING_VIDEO";
        case DECODE_MODE_SYNC_PLAYSPEED_1_PLAYBACK_VIEWING_VIDEO:
            return "DECODE_MODE_SYNC_PLAYSPEED_1_PLAYBACK_VIEWING_VIDEO";
        case DECODE_MODE_SYNC_PLAYSPEED_0_EXPORT:
            return "DECODE_MODE_SYNC_PLAYSPEED_0_EXPORT";
        default:
            return "DECODE_MODE_UNKNOWN";
    }
}

void SXVideoToolboxRingBuffer::printRunModeForPlayBack() const {
    SXVideoToolboxLog("Decode mode: %s", RunModeName(runModeForPlayBack));
}

void SXVideoToolboxRingBuffer::ProcessFrameRate(double frameRate) {
    // A rate of -1 leaves the setting as it was. The limit is exclusive: 60 and 70 keep
    // asynchronous decoding, 120 turns it off for the samples fed from then on.
    if (frameRate != -1)
        latencyTurnOffAsyncDecoding = frameRate > 70;
}

// Restarts decoding for a scrub request and returns true if it did so. For frame 100 with IDRFrame
// 90 the new run feeds samples from 90 but shows nothing below 100, since mode 4 makes the
// requested frame the target.
bool SXVideoToolboxRingBuffer::processFrameRequestDecodeMode(int32_t frame, int32_t IDRFrame) {
    if (frameRequestDecodeMode != 2 || !runModeLatencyHiding)
        return false;
    // The old run has to be gone first, because launchLatencyThread returns without doing anything
    // while one is running. Kind 7 leaves the watchdog and the waiting frames alone; the new
    // thread clears those frames itself.
    if (isLatencyThreadRunning)
        shutdownLatencyThread(7, 1);
    launchLatencyThread(frame, IDRFrame, 4, 1);
    return true;
}

// ----- identifiers ---------------------------------------------------------------

int32_t SXVideoToolboxRingBuffer::latencyIdentifier(int32_t position) {
    // Frames are named by decode position, except when masterTypeThread is 1, where they are named
    // by display index. If FramePosIntArray[5] is 7, position 5 gets the identifier 7 in that case
    // and 5 otherwise.
    if (masterTypeThread != 1)
        return position;
    if (position >= 0 && static_cast<size_t>(position) < FramePosIntArray.size() &&
        FramePosIntArray[static_cast<size_t>(position)] >= 0)
        return FramePosIntArray[static_cast<size_t>(position)];
    return position;  // an unmapped group: its samples are taken as in order
}

// Turns either kind of identifier into a display index. With FramePosIntArray[5] equal to 7,
// identifier 5 gives 7 when frames are named by position, while under masterTypeThread 1 the
// identifier is already the display index. Negative and unmapped values come back unchanged.
int32_t SXVideoToolboxRingBuffer::displayIndexOfIdentifier(int32_t identifier) const {
    if (masterTypeThread == 1 || identifier < 0)
        return identifier;
    if (static_cast<size_t>(identifier) < FramePosIntArray.size() &&
        FramePosIntArray[static_cast<size_t>(identifier)] >= 0)
        return FramePosIntArray[static_cast<size_t>(identifier)];
    return identifier;
}

// Gives the frameID under which a displayed frame waits in the latency vector, the opposite
// direction to displayIndexOfIdentifier. A frame outside FrameOffsetIntArray gives -1 in both
// naming schemes, and isFrameInLatencyArray answers false for -1.
int32_t SXVideoToolboxRingBuffer::requestKeyForFrame(int32_t frame) const {
    if (frame < 0 || static_cast<size_t>(frame) >= FrameOffsetIntArray.size())
        return -1;
    if (masterTypeThread == 1)
        return frame;
    return FrameOffsetIntArray[static_cast<size_t>(frame)];
}

// ----- launch and stop -------------------------------------------------------------

void SXVideoToolboxRingBuffer::reapFinishedLatencyRuns(bool all) {
    // The caller must hold latencyRunsLock. With "all" set this blocks until every run has left,
    // including abandoned ones still inside a decode call. The iterator moves on only in the else
    // branch because erase already returns the next one.
    for (auto it = latencyRuns.begin(); it != latencyRuns.end();) {
        if (all || (*it)->finished) {
            if ((*it)->thread.joinable())
                (*it)->thread.join();
            it = latencyRuns.erase(it);
        } else {
            ++it;
        }
    }
}

void SXVideoToolboxRingBuffer::launchLatencyThread(int32_t startFrame, int32_t frameIDRValue, int32_t modeVal,
                                                   int from) {
    // Held until the new thread has reported itself running or finished, so two callers cannot
    // both pass the check below and start a thread each.
    std::lock_guard<std::mutex> runs(latencyRunsLock);
    if (isLatencyThreadRunning)
        return;
    reapFinishedLatencyRuns(false);
    // Set before the thread exists: a former run or a shutdown may have left it false, and the new
    // thread would then leave its loop at once.
    keepLatencyThreadRunning = true;
    auto run = std::make_shared<LatencyRun>();
    {
        std::lock_guard<std::mutex> lock(latencyLock);
        // Samples with an identifier below the target are decoded but not output. For start frame
        // 100 and IDR 90 the target is normally 100; with mode 2 from caller 6 it is 90, so the
        // whole group is shown from its first frame.
        targetStartFrame = modeVal == 2 && from == 6 ? frameIDRValue : startFrame;
        targetIDRFrame = frameIDRValue;
        frameDecodeLatencyCount = frameIDRValue;
        pauseDecodingAfterTargetFrame = modeVal == 3;
        // Raised under latencyLock because addStructToLatencyVector compares generations under the
        // same lock. From here on, a late frame of an earlier run is refused.
        run->generation = ++latencyGeneration;
    }
    // Clears a pause left by the run before, which would otherwise hold the new thread in its wait
    // before the first sample.
    setPausePuttingFramesIntoDecoder(false, from);
    posixLatencyStartFrame = frameIDRValue;
    try {
        run->thread = std::thread(&SXVideoToolboxRingBuffer::latencyDecodeThread, this, run, frameIDRValue);
    } catch (const std::system_error& e) {
        createLatencyThreadSuccess = false;
        SXVideoToolboxLog("WARNING: Create posix latency thread failure, error: %d", e.code().value());
        return;
    }
    latencyRuns.push_back(run);
    // The thread may end at once (an unreadable clip): wait for either.
    while (!isLatencyThreadRunning && !run->finished)
        SleepMicroseconds(100);
    createLatencyThreadSuccess = true;

    // Recovery calls this method on the watchdog thread itself. It has to take latencyRunsLock
    // first, so the launch that started the watchdog has already set this flag, and the watchdog
    // returns here instead of joining itself below.
    if (watchdogLatencyThreadHasBeenLaunched)
        return;
    // A watchdog that has ended still leaves a joinable std::thread, and assigning a new thread
    // over one ends the process.
    if (watchdogThread.joinable())
        watchdogThread.join();
    keepWatchdogThreadRunning = true;
    try {
        watchdogThread = std::thread(&SXVideoToolboxRingBuffer::watchdogLatencyThread, this);
    } catch (const std::system_error& e) {
        SXVideoToolboxLog("WARNING: Create watchdog posix latency thread failure, error: %d", e.code().value());
        return;
    }
    while (!isWatchdogThreadRunning)
        SleepMicroseconds(100);
    watchdogLatencyThreadHasBeenLaunched = true;
}

// Stops the current run and waits for it. Kind 1 is the full teardown, which also ends the
// watchdog, empties the vector, joins the abandoned runs and releases their sessions. Other kinds
// leave all of that in place so that a new launch can follow quickly.
void SXVideoToolboxRingBuffer::shutdownLatencyThread(int kind, int /*callID*/) {
    if (kind == 1)
        shutdownWatchdogThread(1);  // no recovery may start a thread behind this
    for (;;) {
        // The generation is noted so that the wait below also ends when the watchdog swaps the
        // run. launchLatencyThread sets keepLatencyThreadRunning to true again, so each pass must
        // clear it anew, and the signal wakes a thread waiting in a pause.
        const uint64_t generation = latencyGeneration;
        keepLatencyThreadRunning = false;
        signalConditionalToContinue();
        while (isLatencyThreadRunning && latencyGeneration == generation)
            SleepMicroseconds(100);
        if (!isLatencyThreadRunning)
            break;
        // The watchdog replaced the run meanwhile: stop the new one too.
    }
    if (kind != 1)
        return;
    clearLatencyVector(2);
    deleteLatencyVector();
    createLatencyThreadSuccess = false;
    std::lock_guard<std::mutex> runs(latencyRunsLock);
    // Abandoned runs end once their decode call returns.
    reapFinishedLatencyRuns(true);
    // Only after the join above is no thread left inside these sessions, so they can be
    // invalidated and released. Doing this earlier would pull a session away from under a decode
    // call that has not returned.
    for (auto& session : abandonedSessions)
        session->Invalidate();
    abandonedSessions.clear();
}

void SXVideoToolboxRingBuffer::resetLatencyThreadData() {
    // During recovery the abandoned thread may still be inside its decode call. Declaring it not
    // running lets launchLatencyThread start a successor and keeps shutdownLatencyThread from
    // waiting on the stalled one.
    isLatencyThreadRunning = false;
    keepLatencyThreadRunning = true;
    frameToStartDecodingFrom = 0;
    frameDecodeLatencyCount = 0;
    returnedLatencyFrameIndex = 0;
}

bool SXVideoToolboxRingBuffer::latencyDecodeOpenFileReader() {
    std::lock_guard<std::mutex> lock(latencyReaderLock);
    // A reader opened by an earlier run is used again. A new one is stored only after Open has
    // succeeded, so a non-null fileLatencySampleReader is an opened one.
    if (fileLatencySampleReader)
        return true;
    auto reader = std::make_unique<SXMediaPlayerMOVFileReader>();
    if (reader->Open(assetNameForLiteRingBuffer) != 0) {
        SXVideoToolboxLog("ERROR: Was unable to open file in ring buffer array 1.");
        continueRunningThread = false;
        return false;
    }
    fileLatencySampleReader = std::move(reader);
    return true;
}

void SXVideoToolboxRingBuffer::latencyDecodeCloseFileReader() {
    std::lock_guard<std::mutex> lock(latencyReaderLock);
    if (fileLatencySampleReader)
        fileLatencySampleReader->Close();
    fileLatencySampleReader.reset();
}

// ----- pause handshake ---------------------------------------------------------

void SXVideoToolboxRingBuffer::setPausePuttingFramesIntoDecoder(bool pause, int /*from*/) {
    // The flag changes before the signal. In the other order the decode thread could wake, still
    // see the pause and go back to waiting.
    pausePuttingFramesIntoDecoder = pause;
    if (!pause)
        signalConditionalToContinue();
}

void SXVideoToolboxRingBuffer::signalConditionalToContinue() {
    std::lock_guard<std::mutex> lock(latency_mutex);
    // The state stays at 1 until a waiter takes it, so a signal sent just before the thread begins
    // to wait is not lost.
    latency_mutex_state = 1;
    latency_conditional.notify_all();
}

void SXVideoToolboxRingBuffer::waitForLatencyFrame(std::chrono::microseconds limit) {
    std::unique_lock<std::mutex> lock(frameArrivedLock);
    // The count is taken under the lock, so only a frame added after this point ends the wait
    // early. One that arrived before the call does not, and then the limit does. Comparing counts
    // also ignores spurious wake-ups and lets several waiters see the same arrival.
    const uint64_t seen = framesArrived;
    frameArrived.wait_for(lock, limit, [&] { return framesArrived != seen; });
}

void SXVideoToolboxRingBuffer::blockAndWaitOnSignalForConditional() {
    std::unique_lock<std::mutex> lock(latency_mutex);
    // The caller checks its pause and run flags again after every wake-up,
    // so a bounded wait loses nothing.
    latency_conditional.wait_for(lock, std::chrono::milliseconds(50), [&] { return latency_mutex_state == 1; });
    // Uses up the signal, so the next pause really waits instead of passing straight through on an
    // old one.
    latency_mutex_state = 0;
    latency_conditional.notify_all();
}

// ----- the decode thread ---------------------------------------------------------

void SXVideoToolboxRingBuffer::latencyDecodeThread(std::shared_ptr<LatencyRun> run, int32_t startPosition) {
    // Built before the first return, so the run is marked finished on every path out.
    // launchLatencyThread depends on this when the thread ends before it ever reports itself
    // running.
    FinishRun finish{run->finished};
    const uint64_t generation = run->generation;
    // Tells whether this run still owns the shared state. Once it answers false the thread leaves
    // without writing to isLatencyThreadRunning or the position, which then belong to a successor.
    auto current = [&] { return latencyGeneration.load() == generation; };
    if (!current())
        return;
    isLatencyThreadRunning = true;
    frameToStartDecodingFrom = startPosition;
    frameDecodeLatencyCount = startPosition;
    returnedLatencyFrameIndex = targetStartFrame.load();
    // Frames left from the run before are thrown away here. The second call finds something only
    // if a frame came in between the two, and logs it.
    clearLatencyVector(3);
    deleteLatencyVector();
    // A run starts at a sync sample, which need not be an IDR frame (open
    // groups): the pictures of the run before, still held by the decoder,
    // must not serve it as references. Their late outputs belong to the old
    // run and are dropped by the callback.
    if (kvt::DecompressionSession* session = currentSession())
        session->Drain();

    unsigned int frameCount = 0;
    bool counted = false;
    if (latencyDecodeOpenFileReader()) {
        std::lock_guard<std::mutex> lock(latencyReaderLock);
        counted = fileLatencySampleReader->GetVideoNumberOfFrames(&frameCount) == 0;
    }
    if (!counted) {
        SXVideoToolboxLog("Error Getting the Number of Frames for asset, latency mode.");
        // Without a frame count there is nothing to feed. The running flag is cleared only while
        // this run is current, as it may already speak for a newer thread.
        keepLatencyThreadRunning = false;
        SleepMicroseconds(100);
        if (current())
            isLatencyThreadRunning = false;
        return;
    }
    // Kept for recoverFromStall, which marks error frames and restarts decoding only when this is
    // not -1.
    assetFrameCount = static_cast<int32_t>(frameCount);
    const bool tables = doesContentHaveASttsAndCttsTable();

    bool decodedAsync = false;
    bool reachedEnd = false;
    // Both tests are needed. The keep flag is shared between runs and a new launch sets it to true
    // again, so an abandoned thread is stopped by its generation alone.
    while (keepLatencyThreadRunning && current()) {
        // The pause comes from a full enough latency vector, from another caller or from the
        // target frame below. After each wait the loop starts over, so a shutdown during the pause
        // is noticed.
        if (pausePuttingFramesIntoDecoder) {
            blockAndWaitOnSignalForConditional();
            PauseBetweenSamples(frameRequestDecodeMode == 2);
            continue;
        }
        int32_t position = frameDecodeLatencyCount;
        // Positions run from 0 to frameCount - 1. With 300 frames, position 300 ends the run, and
        // reachedEnd makes the exit path drain the decoder rather than just wait for it.
        if (position < 0 || static_cast<unsigned>(position) >= frameCount) {
            keepLatencyThreadRunning = false;
            reachedEnd = true;
            break;
        }
        const int32_t identifier = latencyIdentifier(position);

        // The sample stays alive until the decode call has returned; the
        // decoder copies what it keeps.
        SXMediaPlayerSampleBuffer sample;
        int64_t size = 0;
        bool read = false;
        {
            std::lock_guard<std::mutex> lock(latencyReaderLock);
            read =
                fileLatencySampleReader &&
                fileLatencySampleReader->ReadVideoSampleAtSampleIndex(static_cast<uint64_t>(position), sample) == 0 &&
                sample.GetByteCount(&size) == 0 && size > 0;
        }
        std::unique_ptr<kvt::BlockBuffer> block;
        std::unique_ptr<kvt::SampleBuffer> buffer;
        // A sample that was read but cannot be wrapped for the decoder takes the same error path
        // as one that could not be read.
        if (read &&
            (kvt::BlockBuffer::CreateWithMemoryBlock(sample.Buffer(), static_cast<size_t>(size), &block) !=
                 kvt::kNoError ||
             kvt::SampleBuffer::Create(block.get(), formatDesc, static_cast<size_t>(size), &buffer) != kvt::kNoError))
            read = false;
        if (!read) {
            SXVideoToolboxLog("Error Getting the Video Sample, latency mode, for frame sample: %d.", position);
            // The call below may change position. It ends in one of three ways: stop because the
            // last group is bad, go on from the changed position, or, when there is no group to
            // jump to, put in a black frame and step forward by one.
            bool keep = true, doNotAdvance = false, handled = false;
            processGettingFrameSampleError(identifier, &position, &keep, &doNotAdvance, &handled,
                                           static_cast<int32_t>(frameCount));
            if (!keep) {
                keepLatencyThreadRunning = false;
                reachedEnd = true;  // nothing more to feed
            } else if (doNotAdvance) {
                frameDecodeLatencyCount = position;
            } else {
                // No group to go on with: the sample becomes an error frame
                // and the thread steps past it.
                CreateBlackFrameAndAddToLatencyArray(this, identifier, generation);
                frameDecodeLatencyCount = position + 1;
            }
            SleepMicroseconds(100);
            continue;
        }

        // Suppressed samples still go through the decoder because later frames may refer to them.
        // Starting at 90 with target 100, samples 90 to 99 are decoded without output when they
        // are in display order. The same holds for frames that another ring buffer answers for.
        const bool suppressed =
            identifier < targetStartFrame ||
            (hasSetOfResponsibleRingBufferFrames && !amIResponsibleForThisFrame(displayIndexOfIdentifier(identifier)));
        uint32_t flags = latencyTurnOffAsyncDecoding ? 0u : kvt::kDecodeFlagEnableAsynchronousDecompression;
        if (suppressed)
            flags |= kvt::kDecodeFlagDoNotOutputFrame;

        bool newPosition = false;
        kvt::DecompressionSession* session = currentSession();
        // Without a usable session, or for a frame marked as bad, the sample is not fed but the
        // position still moves on by one below. The invalidated flag set by recoverFromStall stops
        // feeding here too.
        if (session && decompSessHasBeenCreated && !decompSessHasBeenInvalidated &&
            !isFrameInFrameErrorArray(displayIndexOfIdentifier(identifier), 1)) {
            // Raised before the decode call, so the target is the last sample fed and the next
            // turn of the loop waits. The request is cleared at once, and resuming therefore does
            // not pause again at the same place.
            if (pauseDecodingAfterTargetFrame && position == targetStartFrame) {
                pauseDecodingAfterTargetFrame = false;
                pausePuttingFramesIntoDecoder = true;
            }
            // The context travels with the decode call, and this thread does not touch it
            // afterwards. It carries the generation so that an output arriving late can be told
            // apart from those of the current run.
            auto* context = new FrameContext{identifier, position, tables, generation, suppressed};
            // Starts the watchdog's timer right before the one call that can hang. The matching
            // setEndDecodeTimer finds the record again by this identifier.
            setStartDecodeTimer(identifier);
            const kvt::OSStatus status = session->DecodeFrame(*buffer, flags, context, nullptr);
            if (!setEndDecodeTimer(identifier, status, generation))
                return;  // abandoned by the watchdog: touch nothing more
            ++samplesFed;
            if (status != kvt::kNoError) {
                bool reset = false;
                int32_t next = -1;
                // Marks the rest of the group as bad, since its samples may depend on the failed
                // one, and gives the position to go on from. If the frame is in no group, reset
                // stays false and the thread moves on by one sample.
                processFrameErrorArray(static_cast<int32_t>(frameCount), position, &reset, &next);
                if (reset) {
                    frameDecodeLatencyCount = next;
                    newPosition = true;
                }
            }
            // This is a test for equality, not for the bit: a suppressed sample carries a second
            // flag and does not set decodedAsync. Once set, it stays set for the run, and an
            // export then waits after every sample.
            if (flags == kvt::kDecodeFlagEnableAsynchronousDecompression)
                decodedAsync = true;
            if (decodedAsync && runModeForPlayBack == DECODE_MODE_SYNC_PLAYSPEED_0_EXPORT &&
                session->WaitForAsynchronousFrames() != kvt::kNoError)
                SXVideoToolboxLog("WARNING: Error waiting for frame to finish decoding.");
        }
        if (!newPosition)
            frameDecodeLatencyCount = position + 1;
        PauseBetweenSamples(frameRequestDecodeMode == 2);
    }

    SleepMicroseconds(100);
    // A replaced run leaves here. Otherwise it would drain its successor's session and then mark
    // the successor as stopped.
    if (!current())
        return;
    if (kvt::DecompressionSession* session = currentSession()) {
        // At the clip's end the decoder gives up the frames it still holds
        // back for reordering.
        if (reachedEnd)
            session->Drain();
        else if (decodedAsync)
            session->WaitForAsynchronousFrames();
    }
    // Cleared only after the drain or wait above, so frames the decoder still held have come out
    // before shutdownLatencyThread sees the thread as stopped.
    isLatencyThreadRunning = false;
}

// ----- latency vector ------------------------------------------------------------

bool SXVideoToolboxRingBuffer::addStructToLatencyArray(std::unique_ptr<ringBufferData>& record) {
    // The caller must hold latencyLock. The record goes into the first empty place, so places are
    // in no frame order. It is moved only on success; when the array is full the caller still owns
    // it and has to dispose of it.
    for (auto& place : latencyModeFrameVector) {
        if (!place) {
            place = std::move(record);
            return true;
        }
    }
    SXVideoToolboxLog(
        "WARNING: Latency vector as an array of pointers, has no empty pointers. This is why the frame: %d was not "
        "added to the latency vector.",
        record ? record->frameID : -1);
    return false;
}

bool SXVideoToolboxRingBuffer::addStructToLatencyVector(std::unique_ptr<ringBufferData> record, int /*from*/,
                                                        uint64_t generation) {
    if (!record)
        return false;
    bool added = false, stale = false;
    int32_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(latencyLock);
        // Checked under the lock that also guards the raising of the generation, so no frame of an
        // abandoned run can slip in after clearLatencyVector has emptied the places. Generation 0
        // skips the check.
        stale = generation != 0 && generation != latencyGeneration;
        if (!stale)
            added = addStructToLatencyArray(record);
        waiting =
            static_cast<int32_t>(std::count_if(std::begin(latencyModeFrameVector), std::end(latencyModeFrameVector),
                                               [](const auto& p) { return p != nullptr; }));
    }
    if (!added) {
        if (!stale)
            SXVideoToolboxLog("WARNING: Did not add frame to Latency Array GPU.");
        // Reached for both a stale record and a full array, outside latencyLock, so releasing the
        // record does not hold up threads that look for frames.
        clearAndDeleteRingBufferStruct(&record, 5, 0);
    }
    if (stale)
        return false;
    ++returnedLatencyFrameIndex;
    // Counted after the new record went in, and the limit is exclusive: exactly kPauseAbove
    // waiting frames let decoding go on, one more pauses it. This method only sets the pause and
    // does not lift it.
    if (!pausePuttingFramesIntoDecoder && waiting > kPauseAbove)
        pausePuttingFramesIntoDecoder = true;
    // The record is already in its place when the count goes up, so a thread woken from
    // waitForLatencyFrame can find it at once.
    if (added) {
        std::lock_guard<std::mutex> lock(frameArrivedLock);
        ++framesArrived;
        frameArrived.notify_all();
    }
    return added;
}

std::unique_ptr<ringBufferData> SXVideoToolboxRingBuffer::findAndReturnDataRBStructFromLatencyArray(int32_t frame,
                                                                                                    int /*from*/) {
    return takeStructFromLatencyVector(frame);
}

bool SXVideoToolboxRingBuffer::isFrameInLatencyArray(int32_t frame) {
    if (frame == -1)
        return false;
    std::lock_guard<std::mutex> lock(latencyLock);
    return std::any_of(std::begin(latencyModeFrameVector), std::end(latencyModeFrameVector),
                       [&](const auto& p) { return p && p->frameID == frame; });
}

int32_t SXVideoToolboxRingBuffer::getSizeOfLatencyVector(int32_t* decodePos, bool* didGetPos) {
    // The size and the decode position are read one after the other, not under a common lock, so
    // they may be a frame apart while decoding runs. The position is given only if both pointers
    // are non-null.
    const int32_t size = getSizeOfLatencyVector();
    if (decodePos && didGetPos) {
        *decodePos = frameDecodeLatencyCount;
        *didGetPos = true;
    }
    return size;
}

void SXVideoToolboxRingBuffer::highestFrameInArray(int32_t* value) {
    if (!value)
        return;
    // Only ever raises the value passed in, so the caller must set it beforehand. With no waiting
    // frames it stays as it was.
    std::lock_guard<std::mutex> lock(latencyLock);
    for (const auto& p : latencyModeFrameVector)
        if (p)
            *value = std::max(*value, p->frameID);
}

int32_t SXVideoToolboxRingBuffer::findSmallestFrameInLatencyArray(bool takeLock, bool useDecodeIndex) {
    // latencyLock is not recursive: a caller that already holds it must pass false for takeLock,
    // or it would block on itself. The result -4 means that nothing is waiting, while entries of
    // -1 are passed over.
    std::unique_lock<std::mutex> lock(latencyLock, std::defer_lock);
    if (takeLock)
        lock.lock();
    int32_t smallest = -4;
    for (const auto& p : latencyModeFrameVector) {
        if (!p)
            continue;
        const int32_t v = useDecodeIndex ? p->decodeIndex : p->frameID;
        if (v != -1 && (smallest == -4 || v < smallest))
            smallest = v;
    }
    return smallest;
}

int32_t SXVideoToolboxRingBuffer::smallestWaitingDisplayIndex() const {
    // Takes no lock, so the caller must hold latencyLock. It compares display indexes rather than
    // identifiers, and returns -4 when no frame with a valid identifier is waiting.
    int32_t smallest = -4;
    for (const auto& p : latencyModeFrameVector) {
        if (!p || p->frameID < 0)
            continue;
        const int32_t v = displayIndexOfIdentifier(p->frameID);
        if (smallest == -4 || v < smallest)
            smallest = v;
    }
    return smallest;
}

std::unique_ptr<ringBufferData> SXVideoToolboxRingBuffer::findAndRemoveSmallerFrame(int32_t decodeFrameIndex) {
    std::lock_guard<std::mutex> lock(latencyLock);
    // Returns the first match in array order, not the smallest. With decode indexes 7 and 3 in the
    // first two places and an argument of 9, the first call gives 7 and the next gives 3. Moving
    // the pointer out leaves the place empty for reuse.
    for (auto& p : latencyModeFrameVector)
        if (p && p->decodeIndex >= 0 && p->decodeIndex < decodeFrameIndex)
            return std::move(p);
    return nullptr;
}

void SXVideoToolboxRingBuffer::removeAllFramesSmaller(int32_t frame, int /*from*/) {
    // Waiting frames are compared with the request in display order: with
    // reordering a frame decoded earlier may still be shown later.
    std::vector<std::unique_ptr<ringBufferData>> removed;
    {
        // For a request of frame 6, a record at decode position 5 that is shown as frame 7 stays,
        // although 5 is less than 6. Comparing the identifiers would throw away a frame that is
        // still to be shown.
        std::lock_guard<std::mutex> lock(latencyLock);
        for (auto& p : latencyModeFrameVector)
            if (p && p->frameID >= 0 && displayIndexOfIdentifier(p->frameID) < frame)
                removed.push_back(std::move(p));
    }
    for (auto& record : removed)
        clearAndDeleteRingBufferStruct(&record, 6, 0);
}

void SXVideoToolboxRingBuffer::clearLatencyVector(int /*from*/) {
    std::vector<std::unique_ptr<ringBufferData>> removed;
    {
        std::lock_guard<std::mutex> lock(latencyLock);
        for (auto& p : latencyModeFrameVector)
            if (p)
                removed.push_back(std::move(p));
    }
    // The records are released after latencyLock is given up, so the decoder's output and the
    // threads looking for frames are not held back meanwhile.
    for (auto& record : removed)
        clearAndDeleteRingBufferStruct(&record, 7, 0);
}

void SXVideoToolboxRingBuffer::deleteLatencyVector() {
    std::vector<std::unique_ptr<ringBufferData>> left;
    {
        std::lock_guard<std::mutex> lock(latencyLock);
        for (auto& p : latencyModeFrameVector) {
            if (!p)
                continue;
            SXVideoToolboxLog("WARNING: Leaking frame: %d in deleteLatencyVector().", p->frameID);
            left.push_back(std::move(p));
        }
    }
    // Records own their pixels and textures: nothing is really left behind.
    for (auto& record : left)
        clearAndDeleteRingBufferStruct(&record, 10, 0);
}

void SXVideoToolboxRingBuffer::moveAllFramesToCacheArray(int32_t limit, int32_t nextIDRVal) {
    // Takes one record per pass, so the cache methods run without latencyLock held. Both limits
    // are exclusive: with identifiers 3, 8 and 12, a limit of 10 and a next IDR of 9, frames 3 and
    // 8 move and 12 stays. A frame already cached is discarded.
    for (;;) {
        std::unique_ptr<ringBufferData> record;
        {
            std::lock_guard<std::mutex> lock(latencyLock);
            for (auto& p : latencyModeFrameVector) {
                if (p && p->frameID >= 0 && p->frameID < limit && p->frameID < nextIDRVal) {
                    record = std::move(p);
                    break;
                }
            }
        }
        if (!record)
            return;
        if (isFrameInTheCacheArray(record->frameID, false))
            clearAndDeleteRingBufferStruct(&record, 8, 0);
        else if (!addStructToOutOfOrderDataRBCacheArray(std::move(record), 1))
            SXVideoToolboxLog("WARNING: No frames to cache.");
    }
}

// ----- frame error array ----------------------------------------------------------

bool SXVideoToolboxRingBuffer::createAndInitFrameErrorArray(int32_t count) {
    std::lock_guard<std::recursive_mutex> lock(frameErrorArrayLocker);
    // Returns true only when the array was made by this call. Later errors get false, so
    // processFrameErrorArray does not wipe the marks already set. An entry of -1 means no error.
    if (!frameErrorPtrArray.empty() || count <= 0)
        return false;
    frameErrorPtrArray.assign(static_cast<size_t>(count), -1);
    return true;
}

void SXVideoToolboxRingBuffer::initFrameErrorArray() {
    std::lock_guard<std::recursive_mutex> lock(frameErrorArrayLocker);
    std::fill(frameErrorPtrArray.begin(), frameErrorPtrArray.end(), -1);
    // The group table is queried once per ring buffer, while the marks are reset on every call.
    if (haveFrameErrorIDR)
        return;
    if (assetNameForLiteRingBuffer.empty()) {
        SXVideoToolboxLog("WARNING: NSString is NULL, cannot get the IDRs values for the Error Frame Array.");
        return;
    }
    haveFrameErrorIDR = true;
    frameErrorNumberOfFrames = 0;
    int32_t largest = 0;
    QueryAsset(assetNameForLiteRingBuffer, &frameErrorNumberOfFrames, &frameErrorIDR, &largest);
}

bool SXVideoToolboxRingBuffer::findIDRForFrame(int32_t frame, int32_t* firstIDRFrame, int32_t* nextIDRFrame,
                                               int32_t* indexOfIDR) {
    std::lock_guard<std::recursive_mutex> lock(frameErrorArrayLocker);
    // Before the asset has been queried its frame count is 0, and numFrames then closes the last
    // group. Callers read a true result as "the frame lies in the last group".
    const int32_t end = frameErrorNumberOfFrames > 0 ? frameErrorNumberOfFrames : numFrames;
    return FindGroupOfFrame(frameErrorIDR, frame, end, firstIDRFrame, nextIDRFrame, indexOfIDR);
}

// Marks everything from the failed frame to the end of its group, since those samples may refer to
// it. With groups at 0, 30 and 60, an error at 40 marks positions 40 to 59 and gives 60 as the
// place to go on. Positions 30 to 39 keep their state.
bool SXVideoToolboxRingBuffer::addFrameIDRtoFrameErrorArray(int32_t errorFrame, int32_t* resetDecodePos) {
    std::lock_guard<std::recursive_mutex> lock(frameErrorArrayLocker);
    int32_t first = -1, next = -1, group = -1;
    const bool last = findIDRForFrame(errorFrame, &first, &next, &group);
    int32_t end = errorFrame + 1;  // a frame in no group marks itself only
    if (first >= 0 && errorFrame >= first) {
        if (last) {
            // No group follows, so the reset position is the last one in the table: with 300
            // entries it is 299, which is still a valid index.
            end = static_cast<int32_t>(FramePosIntArray.size());
            if (end != frameErrorNumberOfFrames)
                SXVideoToolboxLog("WARNING: Different sizes of error arrays.");
            if (resetDecodePos)
                *resetDecodePos = end - 1;
        } else {
            end = next;
            if (resetDecodePos)
                *resetDecodePos = next;
        }
    }
    // By now resetDecodePos is already filled in. For a frame that was marked earlier the method
    // returns false, yet the caller still learns where to jump.
    if (errorFrame < 0 || static_cast<size_t>(errorFrame) >= frameErrorPtrArray.size() ||
        frameErrorPtrArray[static_cast<size_t>(errorFrame)] != -1)
        return false;
    // A negative entry means the group has not been mapped yet. It is filled in before marking,
    // because the marks below hold display indexes and would otherwise fall back to decode
    // positions.
    if (static_cast<size_t>(errorFrame) < FramePosIntArray.size() &&
        FramePosIntArray[static_cast<size_t>(errorFrame)] < 0 && ringBufferMediaAssetReader && group >= 0 &&
        first >= 0) {
        NumberList positions, offsets;
        ringBufferMediaAssetReader->CalculateOutOfOrderFrameArrayForAnyIDR(group, this, &positions, &offsets);
        for (size_t k = 0; k < positions.size(); ++k)
            SetFramePosIntValueInArray(first + static_cast<int32_t>(k), static_cast<int32_t>(positions[k]));
        for (size_t k = 0; k < offsets.size(); ++k)
            SetFrameOffsetIntValueInArray(first + static_cast<int32_t>(k), static_cast<int32_t>(offsets[k]));
    }
    // Both arrays bound the copy: their sizes may differ.
    const size_t stop = std::min({static_cast<size_t>(std::max(end, 0)), frameErrorPtrArray.size()});
    bool copied = false;
    for (size_t k = static_cast<size_t>(errorFrame); k < stop; ++k) {
        const int32_t display =
            k < FramePosIntArray.size() && FramePosIntArray[k] >= 0 ? FramePosIntArray[k] : static_cast<int32_t>(k);
        // The array is indexed by decode position but holds the display index, which is what
        // isFrameInFrameErrorArray looks for.
        frameErrorPtrArray[k] = display;
        copied = true;
    }
    return copied;
}

void SXVideoToolboxRingBuffer::processFrameErrorArray(int32_t count, int32_t errorFrame, bool* resetDecodePos,
                                                      int32_t* resetFramePos) {
    std::lock_guard<std::recursive_mutex> lock(frameErrorArrayLocker);
    // The array is made at the first error. Until then isFrameInFrameErrorArray finds it empty and
    // answers false at once.
    if (createAndInitFrameErrorArray(count))
        initFrameErrorArray();
    int32_t next = -1;
    if (!addFrameIDRtoFrameErrorArray(errorFrame, &next))
        SXVideoToolboxLog("WARNING: Did not add frame to error array, frame: %d", errorFrame);
    if (resetFramePos)
        *resetFramePos = next;
    // A reset is reported whenever a position to go on from was found, even if nothing new was
    // marked.
    if (resetDecodePos)
        *resetDecodePos = next != -1;
}

bool SXVideoToolboxRingBuffer::isFrameInFrameErrorArray(int32_t frame, int /*from*/) {
    std::lock_guard<std::recursive_mutex> lock(frameErrorArrayLocker);
    if (frameErrorPtrArray.empty() || frame < 0)
        return false;
    // Entries sit at their decode position, so with reordering a display index may be found some
    // places away. Nine places on either side are searched, cut to the array: frame 4 of 300 looks
    // at 0 to 13. The sums use 64 bits so that a frame near the int32_t limit cannot overflow.
    const int64_t from = std::max<int64_t>(0, int64_t{frame} - 9);
    const int64_t to = std::min<int64_t>(static_cast<int64_t>(frameErrorPtrArray.size()) - 1, int64_t{frame} + 9);
    for (int64_t k = from; k <= to; ++k)
        if (frameErrorPtrArray[static_cast<size_t>(k)] == frame)
            return true;
    return false;
}

void SXVideoToolboxRingBuffer::processGettingFrameSampleError(int32_t frameID, int32_t* frameDecodeIndex,
                                                              bool* continueLatencyThread, bool* doNotAdvanceCounter,
                                                              bool* callContinue, int32_t count) {
    if (!frameDecodeIndex)
        return;
    // A frame already marked goes straight to the next group, or ends the run if its group is the
    // last. A new failure is marked first. With groups at 0, 30 and 60, a first read error at 40
    // changes the index to 60 and sets doNotAdvanceCounter, so the caller does not add one to it.
    if (isFrameInFrameErrorArray(displayIndexOfIdentifier(frameID), 2)) {
        int32_t first = -1, next = -1;
        if (findIDRForFrame(*frameDecodeIndex, &first, &next, nullptr)) {
            if (continueLatencyThread)
                *continueLatencyThread = false;
        } else if (next > *frameDecodeIndex) {
            *frameDecodeIndex = next;
            if (doNotAdvanceCounter)
                *doNotAdvanceCounter = true;
        }
        if (callContinue)
            *callContinue = true;
        return;
    }
    bool reset = false;
    int32_t next = -1;
    processFrameErrorArray(count, *frameDecodeIndex, &reset, &next);
    if (reset) {
        *frameDecodeIndex = next;
        if (doNotAdvanceCounter)
            *doNotAdvanceCounter = true;
    }
}

// ----- watchdog ----------------------------------------------------------------------

void SXVideoToolboxRingBuffer::setStartDecodeTimer(int32_t frameID) {
    std::lock_guard<std::mutex> lock(watchdogLock);
    for (auto& record : dataDLArray) {
        // A finished call the watchdog has not swept yet can be no stall:
        // its record is taken as well.
        if (record.validData && !record.haveEndData)
            continue;
        record = decodeDeadlockData();
        record.validData = true;
        record.haveStartData = true;
        record.startFrame = frameID;
        // Uses the clock that stops during hand-overs, as the sweep does; mixing it with
        // NowSeconds would make the two times incomparable. This takes handOverLock while
        // watchdogLock is held, so the two must not be taken in the opposite order.
        record.startTime = decoderSeconds();
        return;
    }
    SXVideoToolboxLog("WARNING: Did not find dataDLStuct ptr.");
    SXVideoToolboxLog("WARNING: dataDLStruct ptr unknown.");
}

bool SXVideoToolboxRingBuffer::setEndDecodeTimer(int32_t frameID, int32_t errorVal, uint64_t generation) {
    std::lock_guard<std::mutex> lock(watchdogLock);
    // The sweep holds watchdogLock through the whole recovery, including the raising of the
    // generation. A returning decode call therefore either ends its record before the sweep looks
    // at it, or sees the new generation here and gets false.
    if (generation != latencyGeneration)
        return false;
    for (auto& record : dataDLArray) {
        if (!record.validData || record.startFrame != frameID || record.haveEndData)
            continue;
        // Any result other than 0 also counts as finished: the sweep frees the record, and the
        // decode thread deals with the error itself.
        record.decodeError = errorVal;
        record.haveEndData = true;
        record.endFrame = frameID;
        record.endTime = decoderSeconds();
        return true;
    }
    // A watchdog stopped meanwhile has cleared every record: nothing is amiss.
    if (isWatchdogThreadRunning)
        SXVideoToolboxLog("WARNING: Did not find dataDLStuct ptr during end decoder timer 1, frame: %d", frameID);
    return true;
}

void SXVideoToolboxRingBuffer::clearWholeDLDataArray() {
    std::lock_guard<std::mutex> lock(watchdogLock);
    for (auto& record : dataDLArray)
        record = decodeDeadlockData();
}

int32_t SXVideoToolboxRingBuffer::getWatchDogMode() {
    std::lock_guard<std::mutex> lock(watchdogModeLock);
    return watchdogMode;
}

void SXVideoToolboxRingBuffer::setWatchDogMode(int32_t mode) {
    SXVideoToolboxLog("Start set watch dog mode: %d", mode);
    {
        std::lock_guard<std::mutex> lock(watchdogModeLock);
        watchdogMode = mode;
    }
    SXVideoToolboxLog("End set watch dog mode: %d", mode);
}

void SXVideoToolboxRingBuffer::removeAllDLDataStructsWhichAreNotDeadlocked() {
    // Stays locked while recoverFromStall runs. That method and all it calls must not take
    // watchdogLock, which is not recursive. A newly launched thread can report itself running but
    // waits at its first setStartDecodeTimer until the recovery is over.
    std::lock_guard<std::mutex> lock(watchdogLock);
    const double now = decoderSeconds();
    for (auto& record : dataDLArray) {
        if (!record.validData)
            continue;
        if ((record.haveStartData && record.haveEndData && record.decodeError == 0) || record.decodeError != 0) {
            record = decodeDeadlockData();
            continue;
        }
        // Only a call that has started and not ended can be a stall, and the limit is exclusive.
        // With a limit of 3 seconds, a call started at 10.0 is abandoned once the decoder clock
        // reads more than 13.0.
        if (!record.haveStartData || record.haveEndData || now - record.startTime <= StallSeconds())
            continue;
        SXVideoToolboxLog("Dead Lock decoding Frame: %d, time: %.7f", record.startFrame, now - record.startTime);
        // The frame number is copied and the record freed before the recovery, so the same stall
        // is not handled again by the next sweep.
        const int32_t frame = record.startFrame;
        record = decodeDeadlockData();
        recoverFromStall(frame);
    }
}

void SXVideoToolboxRingBuffer::recoverFromStall(int32_t frame) {
    {
        std::lock_guard<std::mutex> runs(latencyRunsLock);
        if (std::none_of(latencyRuns.begin(), latencyRuns.end(), [](const auto& r) { return !r->finished; }))
            return;
    }
    // The stalled call's position: the thread has not moved on from it.
    const int32_t stalledPosition = frameDecodeLatencyCount;
    {
        // Fences the stalled run: its decode call and its later frames now
        // count for nothing.
        std::lock_guard<std::mutex> lock(latencyLock);
        ++latencyGeneration;
    }
    // Sets frameDecodeLatencyCount to 0, which is why the stalled position was copied above. It
    // comes after the generation was raised, so the old thread can no longer claim the flags reset
    // here.
    resetLatencyThreadData();
    setWatchDogMode(1);
    {
        // The stalled thread is still inside the old session: keep it alive
        // until that thread has been joined.
        std::lock_guard<std::mutex> runs(latencyRunsLock);
        std::lock_guard<std::mutex> lock(sessionLock);
        if (decompression_14_Session)
            abandonedSessions.push_back(std::move(decompression_14_Session));
        // Keeps samples from being fed until a new session has been set up. The runs lock is taken
        // before the session lock here; code that needs both must keep that order.
        decompSessHasBeenInvalidated = true;
    }
    clearLatencyVector(4);
    SXVideoToolboxLog("Abandoned the decode thread stalled at frame: %d, position: %d", frame, stalledPosition);
    if (assetFrameCount != -1) {
        bool reset = false;
        int32_t next = -1;
        processFrameErrorArray(assetFrameCount, stalledPosition, &reset, &next);
        if (reset) {
            int32_t first = next;
            // Finds the sync frame to decode from. Usually next is itself the start of a group.
            // For a stall in a last group that starts at 270 with 300 frames, next is 299 and
            // first becomes 270, so decoding starts at 270 with 299 as the target.
            findIDRForFrame(next, &first, nullptr, nullptr);
            // The session must exist before the launch, because the new thread drains it and then
            // feeds it.
            setUpDecompressionSession();
            launchLatencyThread(next, first, 1, 8);
        }
    }
    ++stallsRecovered;
    setWatchDogMode(0);
}

void SXVideoToolboxRingBuffer::watchdogLatencyThread() {
    isWatchdogThreadRunning = true;
    while (keepWatchdogThreadRunning) {
        removeAllDLDataStructsWhichAreNotDeadlocked();
        SleepMicroseconds(kWatchdogScanMicroseconds);
    }
    // Records are cleared before the running flag drops, so once shutdownWatchdogThread stops
    // waiting, no old start time is left for a later watchdog to take for a stall.
    clearWholeDLDataArray();
    isWatchdogThreadRunning = false;
}

void SXVideoToolboxRingBuffer::shutdownWatchdogThread(int /*from*/) {
    keepWatchdogThreadRunning = false;
    // Waits without holding latencyRunsLock, because a recovery in progress needs that lock to
    // finish; joining with the lock held would then block both threads. Once the flag is false the
    // watchdog takes no more locks and the join below is short.
    while (isWatchdogThreadRunning)
        SleepMicroseconds(100);
    {
        std::lock_guard<std::mutex> runs(latencyRunsLock);
        if (watchdogThread.joinable())
            watchdogThread.join();
    }
    // Lets the next launchLatencyThread start a new watchdog. It is cleared only after the join,
    // so two watchdogs do not run side by side.
    watchdogLatencyThreadHasBeenLaunched = false;
    clearWholeDLDataArray();
}
