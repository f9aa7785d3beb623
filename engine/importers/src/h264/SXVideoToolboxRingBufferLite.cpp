// Retrieval from a lite ring buffer: where the latency-hiding decode thread
// stands relative to a request, restarts, the waiting loops with their
// time-out, the out-of-order cache and the single slot.
#include <unistd.h>

#include <algorithm>

#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

namespace {

void SleepMicroseconds(unsigned us) {
    usleep(us);
}

// A time-out is checked on every 800th pass of a waiting loop.
constexpr int64_t kTimeOutCheckPasses = 800;

}  // namespace

// ----- decode position --------------------------------------------------------

const char* SXVideoToolboxRingBuffer::printOutTheLatencyHidingPositionEnum(int32_t position, int32_t requestedFrame) {
    // Indexed directly by position, so the order of the names must follow the numeric values of
    // the position constants.
    static const char* const kNames[] = {
        "DECODE_POS_LATENCY_NO_CASE",
        "DECODE_POS_LATENCY_FRAME_IS_IN_ERROR_ARRAY",
        "DECODE_POS_LATENCY_FRAME_IN_LATENCY_ARRAY",
        "DECODE_POS_LATENCY_FRAME_IN_CACHE",
        "DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_WITHIN_THRESHOLD",
        "DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_OUT_OF_THRESHOLD_WITH_IDR_BETWEEN",
        "DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_OUT_OF_THRESHOLD_NO_IDR_BETWEEN",
        "DECODE_POS_LATENCY_FRAME_BEHIND_DECODE_POS",
        "DECODE_POS_LATENCY_UNKNOWN_CONDITION",
    };
    // A value outside 0 to 8 gets a fallback name instead of reading past the table.
    const char* name = position >= 0 && position <= 8 ? kNames[position] : "DECODE_POS_LATENCY_UNKNOWN";
    SXVideoToolboxLog("Decode position: %s, requested frame: %d", name, requestedFrame);
    return name;
}

// Tells whether the decoder has already passed the frame: something is waiting, the frame is not
// in the cache, and it lies below the smallest waiting display index. With 40, 41 and 42 waiting,
// 37 gives true and 41 gives false.
bool SXVideoToolboxRingBuffer::testForRequestedFrameBehindDecodingPosition(int32_t frame, int32_t /*positionOfDecoder*/,
                                                                           int32_t numFramesInLatencyArray) {
    if (numFramesInLatencyArray <= 0)
        return false;
    // The cached identifiers are converted to display indexes first, because the request is given
    // as a display index.
    const bool cached = std::any_of(frameCacheVTBVector.begin(), frameCacheVTBVector.end(), [&](const auto& r) {
        return r && r->frameID >= 0 && displayIndexOfIdentifier(r->frameID) == frame;
    });
    if (cached)
        return false;
    std::lock_guard<std::mutex> lock(latencyLock);
    const int32_t smallest = smallestWaitingDisplayIndex();
    // A smallest index of -4 counts as having nothing to compare with, so the frame is not
    // reported as passed.
    return smallest != -4 && frame < smallest;
}

// The first matching case wins, so the order of the tests matters: error frames, then frames
// already decoded and held, and after that the distance to the decoder. The error test takes the
// display index, while the waiting and cache lookups take the key.
int32_t SXVideoToolboxRingBuffer::determineLatencyThreadDecodePositionRelativeToRequestedFrame(
    int32_t frame, const NumberList* setOfIDRFrames, int32_t* currentIDRFrame) {
    const int32_t key = requestKeyForFrame(frame);
    if (key < 0)
        return DECODE_POS_LATENCY_NO_CASE;
    if (isFrameInFrameErrorArray(frame, 3))
        return DECODE_POS_LATENCY_FRAME_IS_IN_ERROR_ARRAY;
    const int32_t waiting = getSizeOfLatencyVector();
    if (waiting > 0 && isFrameInLatencyArray(key))
        return DECODE_POS_LATENCY_FRAME_IN_LATENCY_ARRAY;
    if (isFrameInTheCacheArray(key, false))
        return DECODE_POS_LATENCY_FRAME_IN_CACHE;
    const int32_t decoder = frameDecodeLatencyCount;
    // Both ends belong to the window: with the decoder at 100, frames 100 to 110 are close enough
    // to wait for.
    if (frame >= decoder && frame <= decoder + 10)
        return DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_WITHIN_THRESHOLD;
    int32_t first = -1, next = -1;
    findRingBufferIDRFrames(frame, &first, &next, setOfIDRFrames, nullptr);
    // Frames past the window are judged by the IDR frame found for them. With the decoder at 100
    // and frame 150 requested, an IDR frame at 140 lies between them and one at 90 does not. If
    // none was found, first is still -1 and the later tests decide.
    if (frame > decoder + 10 && first >= 0) {
        if (currentIDRFrame)
            *currentIDRFrame = first;
        return first >= decoder ? DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_OUT_OF_THRESHOLD_WITH_IDR_BETWEEN
                                : DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_OUT_OF_THRESHOLD_NO_IDR_BETWEEN;
    }
    mapDecodeOrderInTheLatencyArray(setOfIDRFrames);
    if (frame < decoder && testForRequestedFrameBehindDecodingPosition(frame, decoder, waiting))
        return DECODE_POS_LATENCY_FRAME_BEHIND_DECODE_POS;
    return DECODE_POS_LATENCY_UNKNOWN_CONDITION;
}

// ----- restarts and waiting ---------------------------------------------------------

void SXVideoToolboxRingBuffer::restartLatencyThread(int kind, int32_t startFrame, int32_t frameIDR, int32_t modeVal,
                                                    int from) {
    // In this case the running thread is not stopped either, so a caller cannot count on decoding
    // having moved to startFrame.
    if (getWatchDogMode() != 0)
        return;  // the watchdog is starting a thread of its own
    shutdownLatencyThread(kind, from);
    launchLatencyThread(startFrame, frameIDR, modeVal, from);
}

bool SXVideoToolboxRingBuffer::checkTimeOutOfLoop(double startTime, int64_t counter, int32_t frame) {
    if (counter % kTimeOutCheckPasses != 0)
        return false;
    const double elapsed = NowSeconds() - startTime;
    if (elapsed < RetrievalTimeOutSeconds())
        return false;
    SXVideoToolboxLog("WARNING: Time out of getting frame while loop, frame: %d, time: %.7f, count: %d", frame, elapsed,
                      static_cast<int>(counter));
    // A time-out also stops the decode thread, so callers must give up the request when this
    // returns true.
    shutdownLatencyThread(2, 4);
    return true;
}

// True asks the caller to restart the thread, because the frame can no longer arrive from the
// current run. False means either that it may still come or that it is an error frame; the exit
// flag is what separates the two.
bool SXVideoToolboxRingBuffer::TestToSeeIfFrameWillNeverBeAvaliable(int32_t /*key*/, int32_t frame,
                                                                    int32_t* decoderPosition, bool* didGetPos,
                                                                    bool* exitMethodDueToFrameError,
                                                                    const NumberList* arrayOfIDRFrames) {
    mapDecodeOrderInTheLatencyArray(arrayOfIDRFrames);
    if (isFrameInFrameErrorArray(frame, 4)) {
        if (exitMethodDueToFrameError)
            *exitMethodDueToFrameError = true;
        return false;
    }
    // The decoder position is filled in here, so after the error return above the caller's initial
    // values still stand.
    const int32_t waiting = getSizeOfLatencyVector(decoderPosition, didGetPos);
    // With nothing waiting, a stopped thread will deliver nothing more. A running one may merely
    // be paused, and has to be resumed or both sides would wait for each other.
    if (waiting == 0) {
        if (!isLatencyThreadRunning)
            return true;
        if (pausePuttingFramesIntoDecoder)
            setPausePuttingFramesIntoDecoder(false, 2);
        return false;
    }
    // More than five waiting frames, or a stopped thread, is taken as enough to judge by. For a
    // request of 50, a smallest waiting index of 52 gives true.
    if (waiting > 5 || !isLatencyThreadRunning) {
        removeAllFramesSmaller(frame, 1);
        std::lock_guard<std::mutex> lock(latencyLock);
        // Read after the removal above, so the comparison is with what is left in the array.
        const int32_t smallest = smallestWaitingDisplayIndex();
        return smallest != -4 && frame < smallest;  // the decoder has passed it
    }
    // One to five frames are waiting and the thread runs: let it decode more before deciding.
    if (pausePuttingFramesIntoDecoder)
        setPausePuttingFramesIntoDecoder(false, 3);
    return false;
}

// True tells doLiteDecode to leave without a record and without an error, so that its caller tries
// again. Mode 0 does so at once, mode 1 first makes sure that decoding heads for the target, and
// other modes return false and go on to the normal lookup.
bool SXVideoToolboxRingBuffer::processLatencyReadThroughMode(int32_t readMode, int32_t targetFrame, int32_t frameIDRVal,
                                                             int32_t /*requestedFrame*/, int32_t /*decoderPosition*/,
                                                             bool* waitForDecoderToCatchUp) {
    if (readMode == 0) {
        if (waitForDecoderToCatchUp)
            *waitForDecoderToCatchUp = false;
        return true;
    }
    if (readMode != 1)
        return false;
    // The target has arrived, so the caller should go on and take it.
    if (isFrameInLatencyArray(targetFrame))
        return false;
    int32_t highest = -1;
    highestFrameInArray(&highest);
    // A decoder within six frames of the target is left to run on. For target 100, a highest frame
    // of 94 is near enough, while 93 leads to a restart at the target.
    if (getSizeOfLatencyVector() > 0 && highest >= 0 && highest + 6 >= targetFrame) {
        setPausePuttingFramesIntoDecoder(false, 4);
        return true;
    }
    // The restart is left to the watchdog; the caller still has to come back.
    if (getWatchDogMode() != 0)
        return true;
    shutdownLatencyThread(2, 5);
    launchLatencyThread(targetFrame, frameIDRVal, 1, 5);
    return true;
}

// Waits for the frame and puts its record in the single slot. The returned pointer does not own
// the record. Null with *error unset means try again, and null with *error set means give up, so
// error must point to a valid flag that starts as false.
ringBufferData* SXVideoToolboxRingBuffer::doLiteDecode(int32_t key, int32_t frame, int32_t frameIDRVal,
                                                       int32_t readMode, int32_t targetFrame, bool retainPause,
                                                       bool* error, const NumberList* arrayOfIDRFrames,
                                                       double startTime) {
    // A frame that is already waiting needs no thread, so one is launched only when the frame
    // would otherwise have no source. The file reader is opened before the thread starts.
    if (!isLatencyThreadRunning && getWatchDogMode() == 0 && !isFrameInLatencyArray(key)) {
        latencyDecodeOpenFileReader();
        launchLatencyThread(key, frameIDRVal, readMode, 2);
    }
    // Checked again because the launch may not have left a running thread. While the watchdog is
    // active this is no error, and the loop below waits instead.
    if (!isLatencyThreadRunning && !isFrameInLatencyArray(key) && getWatchDogMode() == 0) {
        SXVideoToolboxLog("Thread is not running and cannot get the frame back.");
        *error = true;
        return nullptr;
    }
    std::unique_ptr<ringBufferData> record;
    for (int64_t pass = 1;; ++pass) {
        if (hasSetOfResponsibleRingBufferFrames && !amIResponsibleForThisFrame(frame))
            return nullptr;
        int32_t decoder = -1;
        bool known = false, frameError = false;
        // This call must stay first in the condition: it also fills decoder, known and frameError,
        // which are needed below even when the watchdog mode forbids a relaunch.
        if (TestToSeeIfFrameWillNeverBeAvaliable(key, frame, &decoder, &known, &frameError, arrayOfIDRFrames) &&
            getWatchDogMode() == 0) {
            shutdownLatencyThread(3, 2);
            launchLatencyThread(key, frameIDRVal, readMode, 3);
        }
        if (frameError) {
            *error = true;
            return nullptr;
        }
        if (checkTimeOutOfLoop(startTime, pass, frame)) {
            *error = true;
            return nullptr;
        }
        // Switches to read-through when the decoder is more than 20 frames short of the IDR frame.
        // With the IDR frame at 120, position 99 switches and 100 does not. Both variables are
        // copies, so the switch ends with this call, and the next one starts in the caller's mode
        // again.
        if (readMode != 1 && frameIDRVal > 0 && known && frameIDRVal - 20 >= 0 && decoder < frameIDRVal - 20) {
            readMode = 1;
            targetFrame = key;
        }
        bool wait = false;
        if (processLatencyReadThroughMode(readMode, targetFrame, frameIDRVal, key, decoder, &wait))
            return nullptr;  // the caller comes back
        record = findAndReturnDataRBStructFromLatencyArray(key, 1);
        if (record)
            break;
        // Polls every millisecond, and at once when a frame arrives.
        waitForLatencyFrame(std::chrono::microseconds(1000));
        // An empty array with a paused decoder would never fill, so the pause is lifted unless the
        // caller asked to keep it. retainPause governs this place only; the availability test
        // above can still resume the decoder.
        if (!retainPause && pausePuttingFramesIntoDecoder && getSizeOfLatencyVector() == 0)
            setPausePuttingFramesIntoDecoder(false, 5);
    }
    // The address is taken before the move leaves record empty. It stays valid because the slot
    // now owns the same object, until that slot is next replaced.
    ringBufferData* stored = record.get();
    createRingLiteRingBufferAndAddTheNode(std::move(record), key);
    return stored;
}

// Gets the frame into the single slot, from the cache if the clip has the timing tables and
// otherwise from the decode thread. True means the slot holds it under its display index, which is
// what getFrameFromLiteRingBuffer searches for.
bool SXVideoToolboxRingBuffer::decodeFrameLiteOutOfOrderRead(int32_t frame, int32_t frameIDR, int32_t nextFrameIDR,
                                                             int32_t readMode, int32_t targetFrame, double frameRate,
                                                             bool retainPause, const NumberList* arrayOfIDRFrames,
                                                             double startTime) {
    int32_t key = requestKeyForFrame(frame);
    // A frame without a mapping but inside the offset table uses its own number as the key. Other
    // negative keys are refused below.
    if (key == -1 && frame >= 0 && static_cast<size_t>(frame) < FrameOffsetIntArray.size()) {
        SXVideoToolboxLog("WARNING: Display frame index is -1, pos: %d", frame);
        SXVideoToolboxLog("Setting position: %d, to frame value: %d", frame, frame);
        key = frame;
    }
    if (key < 0)
        return false;  // outside the clip's maps
    ProcessFrameRate(frameRate);
    const bool tables = doesContentHaveASttsAndCttsTable();
    for (int64_t pass = 2;; ++pass) {
        if (tables) {
            // With long groups of frames the cache is kept near the request: for frame 200, cached
            // records below 190 are dropped, and 210 is the limit passed for the move into the
            // cache.
            if (maxGOPDelt >= 120) {
                removeSmallerFramesFromCache(frame - 10, nextFrameIDR);
                moveAllFramesToCacheArray(frame + 10, nextFrameIDR);
            }
            // Cached records numbered below the request's IDR frame are dropped before the lookup.
            DeleteAllDataRBStructLessThanValueCacheArray(frameIDR);
            if (auto cached = findAndReturnDataRBStructCacheArray(key, 1)) {
                // The record was found by its key and has to be renamed to the display index
                // before it enters the slot.
                cached->frameID = frame;
                setRingNodeLiteToNodePtr(std::move(cached));
                return true;
            }
        }
        bool error = false;
        if (ringBufferData* record = doLiteDecode(key, frame, frameIDR, readMode, targetFrame, retainPause, &error,
                                                  arrayOfIDRFrames, startTime)) {
            // The record already sits in the ring, where other readers look under this lock, so
            // its renaming needs the lock too. doLiteDecode has released it by now.
            std::lock_guard<std::mutex> lock(threadLocker);
            record->frameID = frame;
            return true;
        }
        if (error)
            return false;  // a frame error, a time-out, or no decode thread
        // Neither a record nor an error came back, so try again after a pause. startTime is the
        // one given to doLiteDecode, so both loops share one time budget instead of starting
        // afresh on each retry.
        SleepMicroseconds(1000);
        if (checkTimeOutOfLoop(startTime, pass, frame))
            return false;
    }
}

// True means the request is settled: a record was handed out, the frame is an error frame, or
// exitThread is set because there is no usable reader. The flags must be read to tell these apart.
// False means no frame was given, for example because the thread is not ready or the request was
// for preparation only.
bool SXVideoToolboxRingBuffer::getFrameFromLiteRingBuffer(
    uint8_t** pixelData, int32_t indexOfFrame, int32_t* bytesPerRowOut, int32_t* widthOut, int32_t* heightOut,
    int32_t* totalBufferSize, bool* isDataPlanarOut, uint8_t* hasTimeForDecode, double* decodeTime,
    double* memoryAllocationTime, uint8_t* isDataATexture, uint32_t* globalContextTexture, int /*PrintWhatIsHappening*/,
    int /*masterThreadType*/, int /*readDirection*/, std::shared_ptr<kvt::Texture>* textCacheRef,
    const NumberList* arrayOfIDRFrames, double frameRate, int decodeMode, int decodeRetry, bool* errorDecodingFrameOut,
    int frameReqModeVal, bool* returnForPrepRender, bool* errorExitThread) {
    bool errorLocal = false, prepLocal = false, exitLocal = false;
    // The flags are optional for the caller. Binding them to locals when they are null lets the
    // code below write them without further tests.
    bool& error = errorDecodingFrameOut ? *errorDecodingFrameOut : errorLocal;
    bool& prep = returnForPrepRender ? *returnForPrepRender : prepLocal;
    bool& exitThread = errorExitThread ? *errorExitThread : exitLocal;
    error = prep = exitThread = false;
    // An error frame counts as an answer, hence true, and the texture name is zeroed so that no
    // earlier one is used in its place.
    auto errorFrame = [&] {
        error = true;
        if (globalContextTexture)
            *globalContextTexture = 0;
        return true;
    };
    const double startTime = NowSeconds();
    const int32_t x = indexOfFrame;

    setFrameRequestDecodeMode(frameReqModeVal);
    // Frames outside the clip, before its first IDR frame, or of a clip
    // without IDR frames will never be decoded: they are error frames.
    if (x < 0 || x >= numFrames || !arrayOfIDRFrames || arrayOfIDRFrames->empty() || x < arrayOfIDRFrames->front()) {
        SXVideoToolboxLog("WARNING: Frame: %d cannot be decoded from this clip.", x);
        return errorFrame();
    }
    int32_t first = -1, next = -1;
    findRingBufferIDRFrames(x, &first, &next, arrayOfIDRFrames, nullptr);
    // Leaves before any decoding or slot lookup; prep tells the caller why no frame came back.
    if (processFrameRequestDecodeMode(requestKeyForFrame(x) >= 0 ? requestKeyForFrame(x) : x, first)) {
        prep = true;
        return false;
    }
    if (isFrameInFrameErrorArray(x, 5))
        return errorFrame();
    if (!threadIsReady) {
        SXVideoToolboxLog(
            "WARNING: Returning from getFrameFromLiteRingBuffer without decoding anything due to thread not being "
            "ready.");
        return false;
    }
    // The flag is cleared before the attempt, so the file is opened once. If opening fails, later
    // calls find no reader and take the last branch, which asks for exit again.
    if (initReaderOnce) {
        initReaderOnce = false;
        auto reader = std::make_unique<SXMediaPlayerMOVFileReader>();
        unsigned int frames = 0;
        if (reader->Open(assetNameForLiteRingBuffer) != 0) {
            SXVideoToolboxLog("ERROR: Was unable to open file in ring buffer array 2.");
            continueRunningThread = false;
            exitThread = true;
            return true;
        }
        if (reader->GetVideoNumberOfFrames(&frames) != 0) {
            SXVideoToolboxLog("ERROR: Was unable to get number of frames 3.");
            exitThread = true;
            fileLiteSampleReader = std::move(reader);
            return true;
        }
        fileLiteSampleReader = std::move(reader);
    } else if (!fileLiteSampleReader) {
        exitThread = true;
        return true;
    }

    // Without this mode nothing is decoded here, and the request can be met only by what the ring
    // already holds.
    if (runModeLatencyHiding) {
        const bool tables = doesContentHaveASttsAndCttsTable();
        const int32_t key = requestKeyForFrame(x) >= 0 ? requestKeyForFrame(x) : x;
        int32_t current = first;
        const int32_t position =
            determineLatencyThreadDecodePositionRelativeToRequestedFrame(x, arrayOfIDRFrames, &current);
        // Restarts when the decoder is too far behind or already past the frame. A frame within
        // the window normally just needs waiting for, but in decode mode 2 a paused decoder is
        // restarted as well. Waiting, cached and unknown positions go on without a restart.
        const bool restart =
            position == DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_OUT_OF_THRESHOLD_WITH_IDR_BETWEEN ||
            position == DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_OUT_OF_THRESHOLD_NO_IDR_BETWEEN ||
            position == DECODE_POS_LATENCY_FRAME_BEHIND_DECODE_POS ||
            (position == DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_WITHIN_THRESHOLD && decodeMode == 2 &&
             pausePuttingFramesIntoDecoder);
        if (restart) {
            // A retry on a clip with the timing tables starts at the IDR frame, from which the
            // group can be decoded; other restarts begin at the requested key.
            const int32_t start = decodeRetry == 1 && tables ? first : key;
            restartLatencyThread(2, start, first, 3, 1);
        }
        // Mode 2 is neither 0 nor 1, so doLiteDecode waits for the frame itself unless it switches
        // to read-through. Clips without the timing tables keep a pause while waiting.
        if (!decodeFrameLiteOutOfOrderRead(x, first, next, 2, x, frameRate, !tables, arrayOfIDRFrames, startTime))
            return errorFrame();
    }
    if (decodeRetry == 1)
        SXVideoToolboxLog("retryDecodeVal: %d, side step fuzzy logic.", 1);

    std::lock_guard<std::mutex> lock(threadLocker);
    for (auto& slot : theRing) {
        if (!slot) {
            SXVideoToolboxLog("WARNING: Cannot get frame: %d, due to the data structure being NULL", x);
            error = true;
            return false;
        }
        // A matching number is not enough: a record with no pixels, no texture and no error mark
        // is passed over.
        if (slot->frameID != x || !(slot->isErrorFrame || slot->isDataATexture == 1 || slot->hasPixels()))
            continue;
        GiveRecord(*slot, pixelData, bytesPerRowOut, widthOut, heightOut, totalBufferSize, isDataPlanarOut,
                   hasTimeForDecode, decodeTime, memoryAllocationTime, isDataATexture);
        // The record says whether this frame failed; the ring buffer's own
        // flag is about the last frame decoded, which may be another.
        error = slot->isErrorFrame;
        slot->hasBeenReturned = true;
        // The texture is handed over only when frames are processed on the GPU. Copying the shared
        // reference keeps the texture alive for the caller after the slot is reused.
        if (processRingBufDataOnGPU && slot->isDataATexture == 1) {
            if (globalContextTexture)
                *globalContextTexture = slot->textureName;
            if (textCacheRef)
                *textCacheRef = slot->textureRef;
        }
        return true;
    }
    return false;
}

// The shared pointer is copied under the lock, so the image outlives a later replacement of the
// slot. Null means that the ring holds no image for this frame.
std::shared_ptr<kvt::PixelBuffer> SXVideoToolboxRingBuffer::keptImageOfFrame(int32_t frame) {
    std::lock_guard<std::mutex> lock(threadLocker);
    for (const auto& slot : theRing)
        if (slot && slot->frameID == frame && slot->image)
            return slot->image;
    return nullptr;
}

// ----- out-of-order cache ------------------------------------------------------------

bool SXVideoToolboxRingBuffer::addStructToOutOfOrderDataRBCacheArray(std::unique_ptr<ringBufferData> record,
                                                                     int /*fromWhere*/) {
    // A null record is stored like any other; the lookups in this cache test each entry before
    // using it.
    frameCacheVTBVector.push_back(std::move(record));
    return true;
}

// Takes the first match out of the cache and passes ownership to the caller, so a second lookup
// finds it only if there was a duplicate.
std::unique_ptr<ringBufferData> SXVideoToolboxRingBuffer::findAndReturnDataRBStructCacheArray(int32_t frame,
                                                                                              int /*fromWhere*/) {
    for (auto it = frameCacheVTBVector.begin(); it != frameCacheVTBVector.end(); ++it) {
        if (*it && (*it)->frameID == frame) {
            // Moved out first, since erasing the entry would otherwise destroy the record.
            std::unique_ptr<ringBufferData> record = std::move(*it);
            frameCacheVTBVector.erase(it);
            return record;
        }
    }
    return nullptr;
}

bool SXVideoToolboxRingBuffer::removeStructFromOutOfOrderDataRBCacheArray(int32_t frame) {
    std::unique_ptr<ringBufferData> record = findAndReturnDataRBStructCacheArray(frame, 2);
    if (!record) {
        SXVideoToolboxLog("WARNING: Did not remove frame ID: %d, did not find it in the out of order cache array.",
                          frame);
        return false;
    }
    clearAndDeleteRingBufferStruct(&record, 11, 0);
    return true;
}

// Looks without removing, by decode index or by frameID, depending on useDecodeID.
bool SXVideoToolboxRingBuffer::isFrameInTheCacheArray(int32_t frame, bool useDecodeID) const {
    return std::any_of(frameCacheVTBVector.begin(), frameCacheVTBVector.end(),
                       [&](const auto& r) { return r && (useDecodeID ? r->decodeIndex : r->frameID) == frame; });
}

// Keeps records at or above the given number and erases the rest, null entries included. With 120,
// records 118 and 119 go and 121 stays.
void SXVideoToolboxRingBuffer::DeleteAllDataRBStructLessThanValueCacheArray(int32_t frame) {
    for (auto it = frameCacheVTBVector.begin(); it != frameCacheVTBVector.end();) {
        if (*it && (*it)->frameID >= frame) {
            ++it;
            continue;
        }
        clearAndDeleteRingBufferStruct(&*it, 12, 0);
        // Erasing invalidates the iterator, so the loop continues from the one returned.
        it = frameCacheVTBVector.erase(it);
    }
}

void SXVideoToolboxRingBuffer::removeSmallerFramesFromCache(int32_t frame, int32_t /*nextIDRVal*/) {
    // The numbers are collected first because each removal erases from the vector being walked. A
    // number held twice is listed twice, and each removal takes one of them.
    std::vector<int32_t> smaller;
    for (const auto& r : frameCacheVTBVector)
        if (r && r->frameID < frame)
            smaller.push_back(r->frameID);
    for (int32_t id : smaller)
        if (!removeStructFromOutOfOrderDataRBCacheArray(id))
            SXVideoToolboxLog("WARNING: Did not remove frame: %d from cache Array.", id);
}

// ----- the lite slot ---------------------------------------------------------------------

bool SXVideoToolboxRingBuffer::setRingNodeLiteToNodePtr(std::unique_ptr<ringBufferData> record) {
    // The mutex is not recursive, so callers must not hold threadLocker here. The same goes for
    // the two functions below.
    std::lock_guard<std::mutex> lock(threadLocker);
    // The slot is made before the record is checked, so even a null record leaves a ring of size
    // one.
    if (theRing.empty()) {
        theRing.resize(1);
        ringSize = 1;
    }
    if (!record) {
        SXVideoToolboxLog("WARNING: Unable to set frame node to ptr.");
        return false;
    }
    clearAndDeleteRingBufferStruct(&theRing[0], 13, 0);
    // Read before the move below, after which record is null.
    currentIndexForFrame = record->frameID;
    currentRingIndex = 0;
    theRing[0] = std::move(record);
    return true;
}

void SXVideoToolboxRingBuffer::createRingLiteRingBufferAndAddTheNode(std::unique_ptr<ringBufferData> record,
                                                                     int32_t frameIDVal) {
    if (!record)
        return;
    std::lock_guard<std::mutex> lock(threadLocker);
    // Every old record is cleared before the ring shrinks to one place, since a ring of another
    // size may have been in use.
    for (auto& place : theRing)
        clearAndDeleteRingBufferStruct(&place, 14, 0);
    theRing.resize(1);
    ringSize = 1;
    // The record is stored under the number passed in. doLiteDecode passes the key, and its caller
    // then changes it to the display index.
    record->frameID = frameIDVal;
    theRing[0] = std::move(record);
    currentIndexForFrame = frameIDVal;
    currentRingIndex = 0;
}

void SXVideoToolboxRingBuffer::createRingNodeLiteRingBuffer() {
    std::lock_guard<std::mutex> lock(threadLocker);
    for (auto& place : theRing)
        clearAndDeleteRingBufferStruct(&place, 15, 0);
    theRing.resize(1);
    ringSize = 1;
    // Puts in a blank record that carries just the picture size, so the slot is not null but has
    // no picture to give yet.
    theRing[0] = std::make_unique<ringBufferData>();
    theRing[0]->width = width;
    theRing[0]->height = height;
}
