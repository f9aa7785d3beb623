// SXVideoToolboxRingBuffer holds the decoded frames of an H.264 clip that
// the H.264 asset reader (SXVideoToolboxMediaAssetReader) reads through the
// hardware decoder. The asset reader creates, configures, queries and shuts
// down every ring buffer.
//
// A per-GOP ring buffer covers one group of pictures, one slot per frame,
// and runs its own decode thread (threadLoop), which feeds the group's
// samples in decode order and lets the output callback file each decoded
// frame into the slot claimed for it. A lite ring buffer covers the whole
// clip with a single slot and is fed by the latency-hiding decode thread.
//
// The class operations read the clip's sample tables; the order maps say,
// per group, which display frame each decode position holds (FramePosIntArray,
// framePositionArray) and the reverse (FrameOffsetIntArray, frameOffsetArray).
//
// Ownership: slots own their records and pixel copies; a texture handed out
// belongs to the reader that took it. The parameter sets are borrowed from
// the asset reader.
//
// Latency hiding: a lite ring buffer's decode thread feeds the clip in decode
// order from an IDR frame on, and the output callback parks every decoded
// frame in a 30-place latency vector, from which getFrameFromLiteRingBuffer
// takes the frame asked for. Feeding pauses at 11 waiting frames. A
// watchdog thread times every decode call; a call stuck for more than 3
// seconds gets its decode thread abandoned (fenced off by a run generation:
// nothing it does later counts), and decoding starts again at the next group.
// The watchdog times the decoder alone: the output callback runs inside the
// decode call, and the time it takes to hand a frame over (waiting for the
// slot lock, the texture cache and the engine's OpenGL lock, which a render
// stage may hold for seconds on a busy machine, then uploading) stops the
// watchdog's clock.
// Failed samples mark the rest of their group in the frame error array.
//
// Threading: threadLocker guards the slots (the output callback holds it
// while it fills a record; the asset reader holds it around a per-GOP
// retrieval through lockRingBuffer/unlockRingBuffer); responsibleArrayLocker
// guards the responsible set, latencyLock the latency vector and the run
// generation, watchdogLock the deadlock records (and is held through a
// stall recovery), frameErrorArrayLocker the frame error array,
// latencyRunsLock the decode threads' handles, sessionLock the decoder
// session's pointer (which a stall recovery replaces while the latency
// decode threads read it), textCacheLock the texture cache. The
// out-of-order cache belongs to the retrieving thread. The thread flags are
// atomics polled across threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/compat/videotoolbox/VideoToolbox.h"

class SXVideoToolboxMediaAssetReader;
class SXMediaPlayerMOVFileReader;

// One decoded frame.
struct ringBufferData {
    int32_t frameID = -1;            // -1 marks a free slot
    int32_t decodeIndex = -1;        // the frame's index in the other order; -1 until known
    std::vector<uint8_t> pixelData;  // CPU copy; empty for textures and error frames
    // In latency-hiding mode a packed image is kept as the decoder made it,
    // without a copy; pixelData then stays empty.
    std::shared_ptr<kvt::PixelBuffer> image;
    int32_t bytesPerRow = -1;  // 0 for planar images
    int32_t width = 0;
    int32_t height = 0;
    bool isErrorFrame = false;
    bool isDataPlanar = false;
    int32_t totalBufferSize = 0;
    uint8_t isDataATexture = 0;
    bool hasBeenReturned = false;
    uint32_t textureName = 0;
    std::shared_ptr<kvt::Texture> textureRef;
    uint8_t hasTimeForDecode = 0;
    double decodeTime = 0.0;
    double memoryAllocationTime = 0.0;

    // The CPU pixels, copied or kept; null when there are none.
    uint8_t* pixels() { return !pixelData.empty() ? pixelData.data() : image ? image->BaseAddress() : nullptr; }
    bool hasPixels() const { return !pixelData.empty() || image != nullptr; }
};

class SXVideoToolboxRingBuffer {
public:
    // A list of numbers, as the tables and maps are kept.
    using NumberList = std::vector<int64_t>;

    // The record a feeding thread passes with each sample; the output
    // callback frees it.
    struct FrameContext {
        int32_t identifier = -1;
        int64_t decodeCounter = 0;
        bool hasSttsAndCtts = false;
        uint64_t generation = 0;        // the latency run that fed the sample
        bool outputSuppressed = false;  // fed for reference only
        bool beforeStart = false;       // before the group, for its leading pictures: answers nothing
    };

    static constexpr int kLatencyVectorSize = 30;
    // Waiting frames at which feeding pauses (more than this many).
    static constexpr int kPauseAbove = 10;
    static constexpr int kWatchdogRecords = 10;
    // A decode call running longer than this is a stall.
    static constexpr double kStallSeconds = 3.0;
    // A retrieval waits no longer than this for its frame.
    static constexpr double kRetrievalTimeOutSeconds = 4.0;
    // The two limits in force: the constants above, unless a test has set
    // others (a test on a loaded machine that is not about the limits takes
    // them out of its way; one about them sets them back).
    static double StallSeconds();
    static double RetrievalTimeOutSeconds();
    static void SetTimeLimitsForTesting(double stallSeconds, double retrievalSeconds);

    // Decode modes (runModeForPlayBack).
    enum DecodeMode : int32_t {
        DECODE_MODE_NONE = 0,
        DECODE_MODE_ASYNC_PLAYSPEED_1_PLAYBACK_VIEWING_VIDEO = 1,
        DECODE_MODE_SYNC_PLAYSPEED_0_PLAYBACK_SCRUBBING_VIDEO = 2,
        DECODE_MODE_SYNC_PLAYSPEED_1_PLAYBACK_VIEWING_VIDEO = 3,
        DECODE_MODE_SYNC_PLAYSPEED_0_EXPORT = 4,
    };
    // Where the decode thread stands relative to a requested frame.
    enum LatencyHidingPosition : int32_t {
        DECODE_POS_LATENCY_NO_CASE = 0,
        DECODE_POS_LATENCY_FRAME_IS_IN_ERROR_ARRAY = 1,
        DECODE_POS_LATENCY_FRAME_IN_LATENCY_ARRAY = 2,
        DECODE_POS_LATENCY_FRAME_IN_CACHE = 3,
        DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_WITHIN_THRESHOLD = 4,
        DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_OUT_OF_THRESHOLD_WITH_IDR_BETWEEN = 5,
        DECODE_POS_LATENCY_FRAME_AHEAD_OF_DECODE_POS_OUT_OF_THRESHOLD_NO_IDR_BETWEEN = 6,
        DECODE_POS_LATENCY_FRAME_BEHIND_DECODE_POS = 7,
        DECODE_POS_LATENCY_UNKNOWN_CONDITION = 8,
    };

    // One watched decode call.
    struct decodeDeadlockData {
        bool validData = false;
        int32_t decodeError = 0;
        bool haveStartData = false;
        int32_t startFrame = -1;
        double startTime = 0.0;
        bool haveEndData = false;
        int32_t endFrame = -1;
        double endTime = 0.0;
    };

    // init: the defaults, the locks and, when the engine's shared OpenGL
    // context exists, the texture cache.
    SXVideoToolboxRingBuffer();
    // Stops a decode thread that still runs and releases everything.
    ~SXVideoToolboxRingBuffer();
    SXVideoToolboxRingBuffer(const SXVideoToolboxRingBuffer&) = delete;
    SXVideoToolboxRingBuffer& operator=(const SXVideoToolboxRingBuffer&) = delete;

    // ----- class operations over a movie file ------------------------------
    // Each opens its own reader on the path and closes it before returning.
    static void GetSttsTable(const std::string& path, NumberList* arrayOfSttsTable_SampleCount,
                             NumberList* arrayOfSttsTable_SampleDuration);
    // Appends every value as often as its count says, but never more than
    // maxEntries values in all (the clip's frame count: a count read from a
    // file may ask for billions).
    static void ExpandTable(const NumberList* sampleCountArray, const NumberList* sampleValueArrayIn,
                            NumberList* sampleValueArrayOut, int64_t maxEntries);
    // Returns: 0 read, 1 no lists, no file, or no table. The offsets are
    // expanded per sample, no further than the frame count.
    static int GetCttsTable(const std::string& path, NumberList* arrayOfCttsTable_SampleCount,
                            NumberList* arrayOfCttsTable_SampleDelta);
    static void GetSdtpTable(const std::string& path, NumberList* arrayOfSdtpTable);
    // Returns: 0 usable, 1 not.
    static int TestFile(const std::string& path);
    // Returns: 0, or 1 (no list, no file, no frame count).
    static int QueryAsset(const std::string& path, int32_t* numberOfFrames, NumberList* setOfIDRs,
                          int32_t* largestGOPSize);

    // ----- configuration ---------------------------------------------------
    void setRingBufferCounter(int32_t v) { ringBufferID = v; }
    void setNumFramesInIDR(int32_t v) { numFramesInIDR = v; }
    void setStartReadingFrame(int32_t v) { startReadingFrame = v; }
    void setEndReadingFrame(int32_t v) { endReadingFrame = v; }
    void setWidth(int32_t v) { width = v; }
    void setHeight(int32_t v) { height = v; }
    void setNumFrames(int32_t v) { numFrames = v; }
    void setRate(int32_t v) { rate = v; }
    void setScale(int32_t v) { scale = v; }
    void setPixelFormatTypeForRing(int32_t v) { pixelRingBufferFormat = v; }
    // The bytes stay the caller's and must outlive the ring buffer's session.
    void setSPSData(const uint8_t* data, size_t size) { SPSBuf = data, SPSBufLength = size; }
    void setPPSData(const uint8_t* data, size_t size) { PPSBuf = data, PPSBufLength = size; }
    void setHasReadThroughFrames(bool v) { hasReadThroughFrames = v; }
    void setReadThroughToFrameIndex(int32_t v) { readThroughToFrameIndex = v; }
    void setMasterTypeThread(int32_t v) { masterTypeThread = v; }
    void setRunModeLatencyHiding(bool v) { runModeLatencyHiding = v; }
    void setRunModeForPlayBack(int32_t v) { runModeForPlayBack = v; }
    void setProcessBufferOnly(bool v) { processBufferOnly = v; }
    void setRingBufferMediaAssetReader(SXVideoToolboxMediaAssetReader* reader) { ringBufferMediaAssetReader = reader; }
    void setDidNotFindFrameForceReadThrough(bool v) { didNotFindFrameForceReadThrough = v; }
    void setErrorCreatingTextureCache(bool v) { errorCreatingTextureCache = v; }
    // Stores the flag, but stays on the CPU when the texture cache failed.
    void setProcessRingBufDataOnGPU(bool onGPU);

    int32_t getRingBufferID() const { return ringBufferID; }
    int32_t getNumFramesInIDR() const { return numFramesInIDR; }
    int32_t getStartReadingFrame() const { return startReadingFrame; }
    int32_t getEndReadingFrame() const { return endReadingFrame; }
    bool getHasReadThroughFrames() const { return hasReadThroughFrames; }
    int32_t getReadThroughToFrameIndex() const { return readThroughToFrameIndex; }
    bool getHasSetOfResponsibleFrames() const { return hasSetOfResponsibleRingBufferFrames; }
    bool getThreadIsReady() const { return threadIsReady; }
    bool getIsThreadRunning() const { return isThreadRunning; }
    bool getProcessRingBufDataOnGPU() const { return processRingBufDataOnGPU; }
    bool getRunModeLatencyHiding() const { return runModeLatencyHiding; }
    int32_t getRunModeForPlayBack() const { return runModeForPlayBack; }
    int32_t getMasterTypeThread() const { return masterTypeThread; }
    bool getErrorCreatingTextureCache() const { return errorCreatingTextureCache; }
    bool getErrorDecodingFrame() const { return errorDecodingFrame; }
    SXVideoToolboxMediaAssetReader* getRingBufferMediaAssetReader() const { return ringBufferMediaAssetReader; }

    // ----- sample tables and order maps ------------------------------------
    // Entries s to e - 1 of the per-sample durations (only what exists).
    void setSttsTableForIDR(const NumberList* list, int32_t startIDR, int32_t endIDR);
    void makeCopyOfSttsTableForIDR(const NumberList* list);
    void setCttsTableForIDR(const NumberList* list, int32_t startIDR, int32_t endIDR);
    void makeCopyOfCttsTableForIDR(const NumberList* list);
    bool doesContentHaveASttsAndCttsTable() const { return hasCttsTable && hasSttsTable; }
    // Entries s to e - 1 of a group's map, when the list has e - s entries.
    void setFramePositionArrayForIDR(const NumberList* list, int32_t startIDR, int32_t endIDR);
    void setFrameOffsetArrayForIDR(const NumberList* list, int32_t startIDR, int32_t endIDR);
    // Makes each missing whole-clip map with n entries, all -1.
    void initFramePosInitArray(int32_t n);
    void SetFramePosIntValueInArray(int32_t index, int32_t value);
    void SetFrameOffsetIntValueInArray(int32_t index, int32_t value);
    // True when the frame's group has been mapped already.
    bool TestIfIDRHasOutOfOrderFrames(int32_t frame) const;
    void deleteFramePosInitArray();
    void setMaxGOPDelt(int32_t v) { maxGOPDelt = v; }
    int32_t getMaxGOPDelt() const { return maxGOPDelt; }
    // The group of a frame in an ascending IDR list: its first frame, the
    // next group's first frame (end for the last group) and its index. A
    // frame in no earlier group falls into the last group. Returns: true for
    // the last group; false otherwise, and without output for an empty list.
    static bool FindGroupOfFrame(const NumberList& idrs, int32_t frame, int32_t end, int32_t* firstIDRFrame,
                                 int32_t* nextIDRFrame, int32_t* indexOfGOP);
    // Group lookup: true for the last group (next = numFrames).
    bool findRingBufferIDRFrames(int32_t frame, int32_t* firstIDRFrame, int32_t* nextIDRFrame,
                                 const NumberList* setOfIDRFrames, int32_t* indexOfGOP) const;
    // The decode position whose FrameOffsetIntArray entry is the value, or -1.
    int32_t findTheFrameDecodePos(int32_t value, const NumberList* arrayOfIDRFrames, int32_t* indexOfGOP) const;
    // Fills in decodeIndex of the waiting records that lack one.
    void mapDecodeOrderInTheLatencyArray(const NumberList* arrayOfIDRFrames);

    // Read-only views for the asset reader and tests.
    const NumberList& sttsTable() const { return sttsTableForIDRValue; }
    const NumberList& cttsTable() const { return cttsTableForIDRValue; }
    const NumberList& framePositions() const { return framePositionArray; }
    const NumberList& frameOffsets() const { return frameOffsetArray; }
    const std::vector<int32_t>& framePosInts() const { return FramePosIntArray; }
    const std::vector<int32_t>& frameOffsetInts() const { return FrameOffsetIntArray; }
    bool getHasSttsTable() const { return hasSttsTable; }
    bool getHasCttsTable() const { return hasCttsTable; }
    bool getHasOutOfOrderCompositionTimes() const { return hasOutOfOrderCompositionTimes; }

    // ----- responsible frames ----------------------------------------------
    // Keeps the given (ascending) frames from startReadingFrame to
    // endReadingFrame.
    void setValuesForSetOfResponsibleRingFrames(const NumberList& frames);
    bool amIResponsibleForThisFrame(int32_t frame);
    void removeAllValuesInResponsibleFrameArray(int32_t start, int32_t endPos);
    NumberList responsibleFrames();

    // ----- start and the per-GOP decode thread -----------------------------
    // Makes the session, the slots, and starts the decode thread; then sets
    // threadIsReady. The asset reader runs it on a background thread.
    void createRingBufferThread(const std::string& path);
    // A lite ring buffer: the session and the clip's path, no thread.
    void createLiteRingBufferThread(const std::string& path);
    void setUpDecompressionSession();
    // The decoder session now in use (null when none); the session stays
    // alive while any decode thread may be inside it.
    kvt::DecompressionSession* currentSession();
    void shutdownDecompressionSession(bool invalidate);
    // Stops the decode thread and releases everything. Without wait it
    // answers false, releasing nothing, while the thread still runs.
    bool shutdownThread(bool wait);

    // ----- slots -----------------------------------------------------------
    void createTheRingBuffer();
    // Claims the first free slot for the sample at decode position i.
    void findAvalibleRingBufferStruct(int32_t i);
    void clearAllDataBuffers();
    bool areAllBuffersInRingFull();
    bool IsRingEmpty();
    int32_t getNumberOfFullBuffersInRing();
    void ifRingIsFullInvalidateBuffers();
    void invalidateEverythingWhichIsSmaller(int32_t frame);
    bool invalidateBufferFromRing(int32_t frame);
    bool areAllFrameIndexesSmallerThanThisFrameIndex(int32_t frame);
    bool areAllFrameIndexesLargerThanThisFrameIndex(int32_t frame);
    bool isThereAFrameWhichIsSmallerAndLager(int32_t frame);
    void lockRingBuffer() { threadLocker.lock(); }
    void unlockRingBuffer() { threadLocker.unlock(); }
    void lockResponsibleArrayRingBuffer() { responsibleArrayLocker.lock(); }
    void unlockResponsibleArrayRingBuffer() { responsibleArrayLocker.unlock(); }

    // ----- retrieval and recovery (per-GOP) --------------------------------
    // The caller holds lockRingBuffer. The pixel pointer stays the record's.
    bool getFrameFromRingBuffer(uint8_t** pixelData, int32_t indexOfFrame, int32_t* bytesPerRow, int32_t* width,
                                int32_t* height, int32_t* totalBufferSize, bool* isDataPlanar,
                                uint8_t* hasTimeForDecode, double* decodeTime, double* memoryAllocationTime,
                                uint8_t* isDataATexture, uint32_t* globalContextTexture, int PrintWhatIsHappening,
                                int masterThreadType, int readDirection);
    bool isFrameInRingBuffer(int32_t frame);
    int32_t getHighestFrameFromRingBuffer();
    bool haveAllOfTheFramesBeenDecoded();
    void theFrameHasBeenDecodedButDoesNotHaveData(int32_t frame, bool* doIHaveADecision, bool* whatIsTheDecision,
                                                  bool* isTheFrameCompletelyMissing);
    void redecodeTheWholeRingBufferAndReturnAllFrames();

    // ----- decoder output --------------------------------------------------
    static void DecodedFrameCallbackRingBuffer(void* ringBuffer, void* frameContext, kvt::OSStatus status,
                                               uint32_t infoFlags, kvt::PixelBuffer* imageBuffer);
    // An error frame for the frame with that identifier (-1: the current
    // slot, or in latency-hiding mode the next latency index).
    // A generation other than 0 names the latency run the frame belongs to;
    // frames of an earlier run are dropped.
    static void CreateBlackFrameAndAddToLatencyArray(SXVideoToolboxRingBuffer* ringBuffer, int32_t identifier = -1,
                                                     uint64_t generation = 0);
    // Latency vector: takes the record into the first empty place and pauses
    // feeding when more than kPauseAbove records wait. Returns false, the
    // record deleted (its texture released), when every place is taken or
    // the record comes from an abandoned run (generation, 0 for the current).
    bool addStructToLatencyVector(std::unique_ptr<ringBufferData> record, int from, uint64_t generation = 0);
    // Takes the waiting record of that frame out of the latency vector.
    std::unique_ptr<ringBufferData> takeStructFromLatencyVector(int32_t frameID);
    int32_t getSizeOfLatencyVector();
    void clearAndDeleteRingBufferStruct(std::unique_ptr<ringBufferData>* record, int fromIndex, int fromMoreInfo);

    // Frames of the decode thread are read from this file (per-GOP) or the
    // latency thread's (lite).
    const std::string& getAssetNameForLiteRingBuffer() const { return assetNameForLiteRingBuffer; }

    // ----- latency-hiding decode thread --------------------------------------
    // Starts the decode thread at the IDR frame (nothing when one runs); the
    // frames before the start frame are decoded without output. Mode value 2
    // from caller 6 outputs the whole group; mode value 3 pauses feeding
    // after the sample at the start frame's position. Starts the watchdog
    // once.
    void launchLatencyThread(int32_t startFrame, int32_t frameIDRValue, int32_t modeVal, int from);
    // Stops the decode thread; kind 1 also empties the latency vector, stops
    // the watchdog and joins every decode thread, abandoned ones included.
    void shutdownLatencyThread(int kind, int callID);
    // Returns: true when the thread's reader is open.
    bool latencyDecodeOpenFileReader();
    void latencyDecodeCloseFileReader();
    void resetLatencyThreadData();
    void setPausePuttingFramesIntoDecoder(bool pause, int from);
    bool getPausePuttingFramesIntoDecoder() const { return pausePuttingFramesIntoDecoder; }
    void blockAndWaitOnSignalForConditional();
    void signalConditionalToContinue();
    // Waits until a frame is added to the latency vector, at most the limit.
    void waitForLatencyFrame(std::chrono::microseconds limit);
    void setFrameRequestDecodeMode(int32_t v) { frameRequestDecodeMode = v; }
    int32_t getFrameRequestDecodeMode() const { return frameRequestDecodeMode; }
    // Mode 2 requests restart the decode thread at the frame's group.
    // Returns: true when it did (the request returns without a frame).
    bool processFrameRequestDecodeMode(int32_t frame, int32_t IDRFrame);
    // -1 leaves the setting; above 70 frames per second decodes synchronously.
    void ProcessFrameRate(double frameRate);
    void printRunModeForPlayBack() const;
    static const char* RunModeName(int32_t mode);
    bool getIsLatencyThreadRunning() const { return isLatencyThreadRunning; }
    bool getCreateLatencyThreadSuccess() const { return createLatencyThreadSuccess; }
    bool getLatencyTurnOffAsyncDecoding() const { return latencyTurnOffAsyncDecoding; }
    int32_t getFrameDecodeLatencyCount() const { return frameDecodeLatencyCount; }
    int32_t getTargetStartFrame() const { return targetStartFrame; }
    bool getPauseDecodingAfterTargetFrame() const { return pauseDecodingAfterTargetFrame; }
    // Samples fed to the decoder by the current and earlier runs.
    int64_t getSamplesFed() const { return samplesFed; }

    // ----- latency vector (each under latencyLock) ---------------------------
    std::unique_ptr<ringBufferData> findAndReturnDataRBStructFromLatencyArray(int32_t frame, int fromWhere);
    bool isFrameInLatencyArray(int32_t frame);
    bool isFrameAvaliable(int32_t frame) { return isFrameInLatencyArray(frame); }
    // The number of waiting records; with both pointers also the decode
    // position.
    int32_t getSizeOfLatencyVector(int32_t* decodePos, bool* didGetPos);
    // Raises the value to the largest waiting frameID.
    void highestFrameInArray(int32_t* value);
    // The smallest waiting frameID (or decodeIndex) other than -1; -4 when
    // none. Takes latencyLock only when asked.
    int32_t findSmallestFrameInLatencyArray(bool takeLock, bool useDecodeIndex);
    std::unique_ptr<ringBufferData> findAndRemoveSmallerFrame(int32_t decodeFrameIndex);
    void removeAllFramesSmaller(int32_t decodeFrameIndex, int from);
    void clearLatencyVector(int from);
    // Empties the vector without deleting (logs every record left).
    void deleteLatencyVector();
    void moveAllFramesToCacheArray(int32_t limit, int32_t nextIDRVal);

    // ----- frame error array -------------------------------------------------
    // Marks the failing position's group from it on. Returns the new decode
    // position through the outputs (-1 and false when there is none).
    void processFrameErrorArray(int32_t numFrames, int32_t errorFrame, bool* resetDecodePos, int32_t* resetFramePos);
    bool createAndInitFrameErrorArray(int32_t numFrames);
    void initFrameErrorArray();
    bool addFrameIDRtoFrameErrorArray(int32_t errorFrame, int32_t* resetDecodePos);
    // True when an entry within 9 places of the frame holds the frame.
    bool isFrameInFrameErrorArray(int32_t frame, int from);
    // The group of the frame in the error IDR list: true for the last group.
    bool findIDRForFrame(int32_t frame, int32_t* firstIDRFrame, int32_t* nextIDRFrame, int32_t* indexOfIDR);
    void lockFrameErrorArray() { frameErrorArrayLocker.lock(); }
    void unlockFrameErrorArray() { frameErrorArrayLocker.unlock(); }
    void processGettingFrameSampleError(int32_t frameID, int32_t* frameDecodeIndex, bool* continueLatencyThread,
                                        bool* doNotAdvanceCounter, bool* callContinue, int32_t numFrames);

    // ----- watchdog ------------------------------------------------------------
    void setStartDecodeTimer(int32_t frameID);
    // Returns: false when the run that made the call has been abandoned (the
    // calling decode thread must end without touching anything more).
    bool setEndDecodeTimer(int32_t frameID, int32_t errorVal, uint64_t generation);
    void clearWholeDLDataArray();
    // One scan: clears finished calls, recovers from a stall.
    void removeAllDLDataStructsWhichAreNotDeadlocked();
    int32_t getWatchDogMode();
    void setWatchDogMode(int32_t mode);
    void shutdownWatchdogThread(int from);
    bool getIsWatchdogThreadRunning() const { return isWatchdogThreadRunning; }
    // Stalls the watchdog has recovered from.
    int32_t getStallsRecovered() const { return stallsRecovered; }

    // ----- lite retrieval --------------------------------------------------------
    // See the class comment. Returns: true with a frame or an error answer
    // (errorDecodingFrame, errorExitThread); false without a frame yet, or
    // with returnForPrepRender after a mode-2 start. The pixel pointer and
    // the record stay the ring buffer's until its next retrieval; a texture
    // handed out through textCacheRef is the caller's.
    bool getFrameFromLiteRingBuffer(uint8_t** pixelData, int32_t indexOfFrame, int32_t* bytesPerRow, int32_t* width,
                                    int32_t* height, int32_t* totalBufferSize, bool* isDataPlanar,
                                    uint8_t* hasTimeForDecode, double* decodeTime, double* memoryAllocationTime,
                                    uint8_t* isDataATexture, uint32_t* globalContextTexture, int PrintWhatIsHappening,
                                    int masterThreadType, int readDirection,
                                    std::shared_ptr<kvt::Texture>* textCacheRef, const NumberList* arrayOfIDRFrames,
                                    double frameRate, int decodeMode, int decodeRetry, bool* errorDecodingFrame,
                                    int frameReqModeVal, bool* returnForPrepRender, bool* errorExitThread);
    // The decoder's own image that the slot holding the frame keeps (packed
    // pixels in latency-hiding mode), so that a caller may keep the pixels
    // handed out without copying them; null when the slot copied its pixels
    // or holds another frame.
    std::shared_ptr<kvt::PixelBuffer> keptImageOfFrame(int32_t frame);
    int32_t determineLatencyThreadDecodePositionRelativeToRequestedFrame(int32_t frame,
                                                                         const NumberList* setOfIDRFrames,
                                                                         int32_t* currentIDRFrame);
    static const char* printOutTheLatencyHidingPositionEnum(int32_t position, int32_t requestedFrame);
    // The key a request for frame x looks for: x for the asynchronous
    // importer, its decode position for the other; -1 outside the clip.
    int32_t requestKeyForFrame(int32_t frame) const;

    // ----- out-of-order cache (the retrieving thread's) ---------------------
    bool addStructToOutOfOrderDataRBCacheArray(std::unique_ptr<ringBufferData> record, int fromWhere);
    std::unique_ptr<ringBufferData> findAndReturnDataRBStructCacheArray(int32_t frame, int fromWhere);
    bool removeStructFromOutOfOrderDataRBCacheArray(int32_t frame);
    bool isFrameInTheCacheArray(int32_t frame, bool useDecodeID) const;
    void DeleteAllDataRBStructLessThanValueCacheArray(int32_t frame);
    void removeSmallerFramesFromCache(int32_t frame, int32_t nextIDRVal);
    size_t getSizeOfCacheArray() const { return frameCacheVTBVector.size(); }

    // ----- the lite slot -----------------------------------------------------------
    bool setRingNodeLiteToNodePtr(std::unique_ptr<ringBufferData> record);
    void createRingLiteRingBufferAndAddTheNode(std::unique_ptr<ringBufferData> record, int32_t frameIDVal);
    void createRingNodeLiteRingBuffer();

private:
    // ----- latency-hiding internals ------------------------------------------
    struct LatencyRun;
    void latencyDecodeThread(std::shared_ptr<LatencyRun> run, int32_t startPosition);
    // The frame identifier of decode position p.
    int32_t latencyIdentifier(int32_t position);
    // Copies a record's fields to the outputs that are given.
    static void GiveRecord(ringBufferData& record, uint8_t** pixelData, int32_t* bytesPerRow, int32_t* width,
                           int32_t* height, int32_t* totalBufferSize, bool* isDataPlanar, uint8_t* hasTimeForDecode,
                           double* decodeTime, double* memoryAllocationTime, uint8_t* isDataATexture);
    // The display index of a waiting record (its frameID, or for the
    // synchronous importer the display index of its decode position).
    int32_t displayIndexOfIdentifier(int32_t identifier) const;
    // The smallest display index waiting (-4 when none); latencyLock held.
    int32_t smallestWaitingDisplayIndex() const;
    // Takes the record into the first empty place; latencyLock held. The
    // record stays with the caller when every place is taken.
    bool addStructToLatencyArray(std::unique_ptr<ringBufferData>& record);
    void watchdogLatencyThread();
    void recoverFromStall(int32_t frame);
    void reapFinishedLatencyRuns(bool all);
    static double NowSeconds();
    // The watchdog's clock: NowSeconds less the time output callbacks have
    // spent handing frames over. Takes handOverLock.
    double decoderSeconds();
    // Stops the watchdog's clock for the time between them; calls may
    // overlap (from several threads). Take handOverLock.
    void beginHandOver();
    void endHandOver();
    // Retrieval helpers.
    bool testForRequestedFrameBehindDecodingPosition(int32_t frame, int32_t positionOfDecoder,
                                                     int32_t numFramesInLatencyArray);
    bool decodeFrameLiteOutOfOrderRead(int32_t frame, int32_t frameIDR, int32_t nextFrameIDR, int32_t readMode,
                                       int32_t targetFrame, double frameRate, bool retainPause,
                                       const NumberList* arrayOfIDRFrames, double startTime);
    // Returns the record, now in the slot, or null (error tells whether the
    // request failed).
    ringBufferData* doLiteDecode(int32_t key, int32_t frame, int32_t frameIDRVal, int32_t readMode, int32_t targetFrame,
                                 bool retainPause, bool* error, const NumberList* arrayOfIDRFrames, double startTime);
    bool TestToSeeIfFrameWillNeverBeAvaliable(int32_t key, int32_t frame, int32_t* decoderPosition, bool* didGetPos,
                                              bool* exitMethodDueToFrameError, const NumberList* arrayOfIDRFrames);
    bool processLatencyReadThroughMode(int32_t readMode, int32_t targetFrame, int32_t frameIDRVal,
                                       int32_t requestedFrame, int32_t decoderPosition, bool* waitForDecoderToCatchUp);
    bool checkTimeOutOfLoop(double startTime, int64_t counter, int32_t frame);
    // Restarts the decode thread unless the watchdog is recovering.
    void restartLatencyThread(int kind, int32_t startFrame, int32_t frameIDR, int32_t modeVal, int from);

    void launchThread(const std::string& path);
    void threadLoop(std::string path);
    void feedSample(SXMediaPlayerMOVFileReader& file, int32_t i);
    // The sample the decode thread begins with: the group's first, or the key
    // frame before it when leading pictures follow the first.
    int32_t decodeStart(SXMediaPlayerMOVFileReader& file) const;
    // The slot that a decoded frame goes to, with threadLocker held.
    ringBufferData* slotForFrame(int32_t frameID);
    void fillFromImage(ringBufferData& record, kvt::PixelBuffer& image);
    bool fillTexture(ringBufferData& record, kvt::PixelBuffer& image);
    void releaseTextureCache();
    // Makes the record stand for a frame without an image (a four-byte-per-
    // pixel black frame of its size).
    void markErrorFrame(ringBufferData& record);

    // Identity and configuration.
    int32_t ringBufferID = -1;
    int32_t numFramesInIDR = 0;
    int32_t startReadingFrame = 0;
    int32_t endReadingFrame = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t numFrames = 0;
    int32_t rate = 0;
    int32_t scale = 0;
    int32_t pixelRingBufferFormat = 0;
    const uint8_t* SPSBuf = nullptr;
    size_t SPSBufLength = 0;
    const uint8_t* PPSBuf = nullptr;
    size_t PPSBufLength = 0;
    std::atomic<bool> processRingBufDataOnGPU{true};
    bool runModeLatencyHiding = false;
    int32_t runModeForPlayBack = 0;
    int32_t masterTypeThread = 0;
    SXVideoToolboxMediaAssetReader* ringBufferMediaAssetReader = nullptr;

    // Read-through.
    bool hasReadThroughFrames = false;
    std::atomic<int32_t> readThroughToFrameIndex{-1};          // moved back by the decode thread
    std::atomic<bool> DecodeWithNoReadThroughOverride{false};  // written under threadLocker
    std::atomic<bool> resetRingDataOnce{false};                // written under threadLocker

    // Responsible frames.
    std::mutex responsibleArrayLocker;
    NumberList setOfResponsibleRingFrames;  // guarded by responsibleArrayLocker
    std::atomic<bool> hasSetOfResponsibleRingBufferFrames{false};
    std::atomic<bool> didNotFindFrameForceReadThrough{false};

    // Slots, guarded by threadLocker.
    std::mutex threadLocker;
    std::vector<std::unique_ptr<ringBufferData>> theRing;
    int32_t ringSize = 0;
    int32_t currentRingIndex = -1;
    int32_t currentIndexForFrame = -1;
    // What the last output looked like.
    int32_t bytesPerRow = 0;
    bool isDataPlanar = false;
    int32_t totalDataBytesSize = 0;

    // Thread state.
    std::atomic<bool> isThreadRunning{false};
    std::atomic<bool> continueRunningThread{false};
    std::atomic<bool> threadIsReady{false};
    std::atomic<bool> ringHasBeenShutdown{false};
    std::atomic<bool> processBufferOnly{false};
    std::thread decodeThread;

    // Decoder.
    std::shared_ptr<kvt::FormatDescription> formatDesc;
    std::mutex sessionLock;
    std::unique_ptr<kvt::DecompressionSession> decompression_14_Session;  // replaced under sessionLock
    std::atomic<bool> decompSessHasBeenCreated{false};
    std::atomic<bool> decompSessHasBeenInvalidated{false};
    std::atomic<bool> errorDecodingFrame{false};

    // Texture output.
    std::mutex textCacheLock;
    std::unique_ptr<kvt::TextureCache> videoTextureCache;  // guarded by textCacheLock
    std::atomic<bool> errorCreatingTextureCache{false};
    std::atomic<bool> releasingTextureCache{false};

    // Sample tables and order maps.
    NumberList cttsTableForIDRValue;
    NumberList sttsTableForIDRValue;
    bool hasCttsTable = false;
    bool hasSttsTable = false;
    bool hasOutOfOrderCompositionTimes = false;
    NumberList framePositionArray;
    NumberList frameOffsetArray;
    std::vector<int32_t> FramePosIntArray;
    std::vector<int32_t> FrameOffsetIntArray;
    int32_t maxGOPDelt = 0;

    // Lite ring buffer and latency vector.
    std::string assetNameForLiteRingBuffer;
    std::mutex latencyLock;
    std::unique_ptr<ringBufferData> latencyModeFrameVector[kLatencyVectorSize];  // guarded by latencyLock
    std::atomic<int32_t> returnedLatencyFrameIndex{0};
    std::atomic<int32_t> targetStartFrame{-1};
    std::atomic<int32_t> targetIDRFrame{-1};

    // Latency-hiding decode thread.
    std::atomic<int32_t> frameDecodeLatencyCount{0};
    std::atomic<int32_t> frameToStartDecodingFrom{0};
    std::atomic<int32_t> posixLatencyStartFrame{0};
    std::atomic<bool> pauseDecodingAfterTargetFrame{false};
    std::atomic<bool> isLatencyThreadRunning{false};
    std::atomic<bool> keepLatencyThreadRunning{true};
    std::atomic<bool> createLatencyThreadSuccess{false};
    std::atomic<bool> pausePuttingFramesIntoDecoder{false};
    std::atomic<bool> latencyTurnOffAsyncDecoding{false};
    std::atomic<int32_t> frameRequestDecodeMode{0};
    std::atomic<int64_t> samplesFed{0};
    // The current run; a run whose generation is older was stopped or
    // abandoned and changes nothing any more. Written under latencyLock.
    std::atomic<uint64_t> latencyGeneration{0};
    std::mutex latencyRunsLock;
    std::vector<std::shared_ptr<LatencyRun>> latencyRuns;  // guarded by latencyRunsLock
    // Frames added to the latency vector, for waiting readers.
    std::mutex frameArrivedLock;
    std::condition_variable frameArrived;
    uint64_t framesArrived = 0;  // guarded by frameArrivedLock
    // Pause handshake.
    std::mutex latency_mutex;
    std::condition_variable latency_conditional;
    int32_t latency_mutex_state = 0;  // guarded by latency_mutex
    // The decode thread's own reader, opened once.
    std::mutex latencyReaderLock;
    std::unique_ptr<SXMediaPlayerMOVFileReader> fileLatencySampleReader;  // guarded by latencyReaderLock
    std::atomic<int32_t> assetFrameCount{-1};

    // Frame error array, guarded by frameErrorArrayLocker.
    std::recursive_mutex frameErrorArrayLocker;
    std::vector<int32_t> frameErrorPtrArray;
    NumberList frameErrorIDR;
    bool haveFrameErrorIDR = false;
    int32_t frameErrorNumberOfFrames = 0;

    // Watchdog.
    std::mutex watchdogLock;
    decodeDeadlockData dataDLArray[kWatchdogRecords];  // guarded by watchdogLock
    std::mutex watchdogModeLock;
    int32_t watchdogMode = 0;  // guarded by watchdogModeLock
    // The watchdog's stopped time (taken after watchdogLock when both are
    // held): callbacks handing a frame over now, since when, and the seconds
    // of earlier hand-overs.
    std::mutex handOverLock;
    int32_t handOversRunning = 0;  // guarded by handOverLock
    double handOverSince = 0.0;    // guarded by handOverLock
    double handOverSeconds = 0.0;  // guarded by handOverLock
    std::atomic<bool> isWatchdogThreadRunning{false};
    std::atomic<bool> keepWatchdogThreadRunning{false};
    std::atomic<bool> watchdogLatencyThreadHasBeenLaunched{false};
    std::thread watchdogThread;  // guarded by latencyRunsLock
    std::atomic<int32_t> stallsRecovered{0};
    // Sessions of abandoned runs, kept until their threads are joined.
    std::vector<std::unique_ptr<kvt::DecompressionSession>> abandonedSessions;  // guarded by latencyRunsLock

    // Lite retrieval: the out-of-order cache and the check reader.
    std::vector<std::unique_ptr<ringBufferData>> frameCacheVTBVector;
    bool initReaderOnce = true;
    std::unique_ptr<SXMediaPlayerMOVFileReader> fileLiteSampleReader;
};
