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
// Threading: threadLocker guards the slots (the output callback holds it
// while it fills a record; the asset reader holds it around a per-GOP
// retrieval through lockRingBuffer/unlockRingBuffer); responsibleArrayLocker
// guards the responsible set, latencyLock the latency vector, textCacheLock
// the texture cache. The thread flags are atomics polled across threads.
#pragma once

#include <atomic>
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
    int32_t bytesPerRow = -1;        // 0 for planar images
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
    };

    static constexpr int kLatencyVectorSize = 30;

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
    static void CreateBlackFrameAndAddToLatencyArray(SXVideoToolboxRingBuffer* ringBuffer, int32_t identifier = -1);
    // Latency vector: takes the record into the first empty place. Returns
    // false (the record is freed) when every place is taken.
    bool addStructToLatencyVector(std::unique_ptr<ringBufferData> record, int from);
    // Takes the waiting record of that frame out of the latency vector.
    std::unique_ptr<ringBufferData> takeStructFromLatencyVector(int32_t frameID);
    int32_t getSizeOfLatencyVector();
    void clearAndDeleteRingBufferStruct(std::unique_ptr<ringBufferData>* record, int fromIndex, int fromMoreInfo);

    // Frames of the decode thread are read from this file (per-GOP) or the
    // latency thread's (lite).
    const std::string& getAssetNameForLiteRingBuffer() const { return assetNameForLiteRingBuffer; }

private:
    void launchThread(const std::string& path);
    void threadLoop(std::string path);
    void feedSample(SXMediaPlayerMOVFileReader& file, int32_t i);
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
    int32_t readThroughToFrameIndex = -1;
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
    std::unique_ptr<kvt::DecompressionSession> decompression_14_Session;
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
    int32_t targetStartFrame = -1;
    int32_t targetIDRFrame = -1;
};
