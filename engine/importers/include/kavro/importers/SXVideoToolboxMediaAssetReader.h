// SXVideoToolboxMediaAssetReader, the per-clip H.264 reader of the H.264
// importer: the clip-wide data its ring buffers need (the IDR list, the
// sample tables, the parameter sets), the order maps of each group of
// pictures, and its own decompression session, through which single frames
// are decoded without ring buffers (the thumbnail path).
//
// Order maps of a group that starts at sample F and holds L samples:
// the frame position array gives, for each decode position F + k, the
// display index shown from it; the frame offset array gives, for each
// display index F + k, the sample shown there. Both are clip-wide indexes.
//
// Ownership: the reader keeps copies of the avcC record and its parameter
// sets; ring buffers borrow the first SPS and PPS.
//
// Ring buffers. In lite mode (GPU output or latency hiding) one slot holds a
// lite ring buffer for the whole clip, read through getFrameFromLiteRingBuffer;
// the last four frames handed out stay in a frame cache, and their textures
// are released by two release threads once they leave it. In per-GOP mode
// two slots hold per-GOP ring buffers ahead of (or, reading backwards,
// behind) the requested frame; retired ring buffers stop in the background.
// Every retrieval gives up after a bounded time with errorDecodingFrame, and
// frames outside the clip (or of a clip without IDR frames) are refused.
//
// Threading: the worker thread configures the reader, asks for frames, maps
// and single frames; each ring buffer is started on a thread of its own,
// joined before the ring buffer is stopped; a ring buffer's decode thread
// may ask for maps through CalculateOutOfOrderFrameArrayForAnyIDR (the maps
// read only the clip tables, fixed once the rings run). frameDeletionLock
// guards the deletion places between the worker and the release threads. The
// output callback of the reader's session runs inside decodeFrame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/compat/videotoolbox/VideoToolbox.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

class SXVideoToolboxMediaAssetReader {
public:
    using NumberList = SXVideoToolboxRingBuffer::NumberList;

    // One frame handed out in lite mode.
    struct decodedFrameDataStruct {
        int32_t frameIndex = -1;
        uint32_t finalTexture = 0;
        std::shared_ptr<kvt::Texture> textureRef;  // held while the record holds a texture
        int32_t width = 0;
        int32_t height = 0;
        uint8_t hasTimeValue = 0;
        double decTime = 0.0;
        double allocTime = 0.0;
        uint8_t isTextureValue = 0;
        uint8_t isDataPlanar = 0;
        int32_t totalDataBytes = 0;
        int32_t bytesPerDataRow = 0;
        std::vector<uint8_t> frameBytesData;  // CPU pixels when copied; empty for a texture
        // The decoder's image the pixels were handed out from, kept instead
        // of a copy (frameBytesData then stays empty).
        std::shared_ptr<kvt::PixelBuffer> keptImage;

        // The CPU pixels, copied or kept; null when there are none.
        const uint8_t* pixels() const {
            return keptImage ? keptImage->BaseAddress() : frameBytesData.empty() ? nullptr : frameBytesData.data();
        }
        // Bytes of the pixels handed out again: total bytes when planar, else
        // height x bytes per row.
        size_t pixelBytes() const;
    };
    static constexpr int kFrameCacheSize = 4;
    static constexpr int kFrameDeletionPlaces = 100;
    static constexpr int kShuttingDownPlaces = 30;

    SXVideoToolboxMediaAssetReader() = default;
    // Shuts everything down.
    ~SXVideoToolboxMediaAssetReader();
    SXVideoToolboxMediaAssetReader(const SXVideoToolboxMediaAssetReader&) = delete;
    SXVideoToolboxMediaAssetReader& operator=(const SXVideoToolboxMediaAssetReader&) = delete;

    // ----- configuration ---------------------------------------------------
    void setValues(uint32_t width, uint32_t height, uint32_t numFrames, uint32_t rate, uint32_t scale,
                   int32_t pixelFormat);
    // The same with pixel format type "BGRA".
    void setValuesLite(uint32_t width, uint32_t height, uint32_t numFrames, uint32_t rate, uint32_t scale);
    void setProcessBufferOnly(bool v) { processBufferOnly = v; }
    // Stores the flag and makes the slots: 1 when true, 2 otherwise.
    void setProcessDataOnGPU(char onGPU);
    char getProcessDataOnGPU() const { return processDataOnGPU; }
    void setRunInLatencyHidingMode(char v) { runInLatencyHidingMode = v; }
    char getRunInLatencyHidingMode() const { return runInLatencyHidingMode; }
    void setPlayBackRunMode(int v) { playBackRunMode = v; }
    int getPlayBackRunMode() const { return playBackRunMode; }
    void setMasterThreadType(int v) { masterThreadType = v; }
    int getMasterThreadType() const { return masterThreadType; }
    // The frames the importer will ask for, made empty on first use.
    NumberList& GetArrayOfResponsibleFrames();
    int32_t getSizeOfRingBuffers() const { return static_cast<int32_t>(ringBuffers.size()); }
    // The ring buffer with that identifier, or null (for tests and the worker).
    SXVideoToolboxRingBuffer* getRingBuffer(int32_t id);
    // Identifiers of the slots' ring buffers in slot order (-1 for empty).
    std::vector<int32_t> getRingBufferIDs() const;

    // ----- ring buffers ------------------------------------------------------
    // Reads the clip's tables and creates the first ring buffers. Returns: 0,
    // or 1 when the file fails its test or has no IDR frame.
    int CreateAndLaunchRingBuffers(const std::string& path, int32_t StartIDRFrameIndex);
    // Returns: the identifier of the ring buffer that holds the frame, or -1
    // for a frame outside the clip, a clip without IDR frames, or (lite mode)
    // a ring buffer that did not get ready in time.
    int32_t FindRingBufferToReadFrameFrom(int32_t frame, int masterThreadType);
    // Returns: true when a frame or an error answer (errorDecodingFrame,
    // errorExitThread) was given; false without a frame yet (or with
    // returnForPrepRender). With deleteCPUBuffer set the pixels are a copy
    // the caller frees with delete[]; otherwise they stay the reader's until
    // the next request. A texture handed out through textCacheRef is the
    // caller's reference.
    bool getFrameForIndexFromTheRingBuffers(uint8_t** pixelData, int32_t ringBufferIndex, int32_t frameIndex,
                                            int32_t* bytesPerRow, int32_t* width, int32_t* height,
                                            int32_t* totalBytesSize, bool* isTheDataPlanar, int masterThreadType,
                                            uint8_t* hasTimeForDecode, double* decodeTime, double* memoryAllocationTime,
                                            int32_t* ringBufferPos, int32_t lastFrameRequestedValue,
                                            uint8_t* isDataATexture, uint32_t* globalContextTexture,
                                            std::shared_ptr<kvt::Texture>* textCacheRef, bool* errorDecodingFrame,
                                            double frameRate, int decodeMode, int decodeRetry, bool* deleteCPUBuffer,
                                            int frameReqModeVal, bool* returnForPrepRender, bool* errorExitThread);
    void lockRingBuffer(int32_t id);
    void unlockRingBuffer(int32_t id);
    // Ends the ring buffers, the release threads and the clip data.
    void shutdown();

    int32_t CreateLiteRingBufferForThisIndex(int32_t frame, int32_t readDirection, int32_t maxSizeForGOP);
    int32_t CreateRingBufferForThisIndex(int32_t frame, int32_t readDirection);
    int32_t CreateAllAvaliableRingBuffersGreaterThanThisIndex(int32_t frame);
    void RemoveSingleRingBuffer(size_t slot);
    bool CheckNonBlockingRingBuffersShutdown();
    bool RemoveAllRingBuffersSmallerThanFrameIndex(int32_t frame);
    void removeAllRingBuffers();

    // ----- frame cache --------------------------------------------------------
    // A CPU record keeps `keptImage` when the pixels are that image's (the
    // ring buffer's own, shared without a copy), else copies them.
    void CreateAndAddFrameStructData(int32_t frameIndex, uint32_t finalTexture,
                                     std::shared_ptr<kvt::Texture> textRefFromCache, int32_t width, int32_t height,
                                     uint8_t hasTimeValue, double decTime, double allocTime, uint8_t isTextureValue,
                                     uint8_t isDataPlanar, int32_t totalDataBytes, int32_t bytesPerDataRow,
                                     const uint8_t* frameBytesData,
                                     std::shared_ptr<kvt::PixelBuffer> keptImage = nullptr);
    const decodedFrameDataStruct* FindFrameStructDataPtr(int32_t frame) const;
    // Textures waiting for the release threads.
    size_t getNumberOfFramesWaitingForRelease();
    // Releases handed to the release threads so far.
    int64_t getFramesReleasedAsync() const { return framesReleasedAsync; }
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    uint64_t getBytesPerRow() const { return bytesPerRow; }
    // The copy of the last single frame decoded (empty when none).
    const std::vector<uint8_t>& getDecodedOutDataBuffer() const { return decodedOutDataVoidPtr; }
    const uint8_t* getDecodedOutDataVoidPtr() const {
        return decodedOutDataVoidPtr.empty() ? nullptr : decodedOutDataVoidPtr.data();
    }

    // Reads the clip's IDR list, durations, composition offsets and sample
    // dependencies from the file, each only while it is not read yet.
    void readSampleTablesOnce(const std::string& path);
    // The same tables from a caller that read them itself: IDR frames,
    // per-sample durations, the composition-offset counts and per-sample
    // offsets (empty counts: no table).
    void setSampleTables(NumberList idrs, NumberList durations, NumberList cttsCounts, NumberList cttsDeltas);
    const NumberList& getSetOfIDRs() const { return SetOfIDRs; }
    const NumberList& getSetOfSttsSampleDuration() const { return SetOfStts_SampleDuration; }
    const NumberList& getSetOfCttsSampleDelta() const { return SetOfCtts_SampleDelta; }
    uint32_t getNumFrames() const { return numFrames; }
    int32_t getLargestGOPSize() const { return largestGOPSize; }

    // ----- order maps ------------------------------------------------------
    // The two maps of group `group` (an index into the IDR list) as new
    // lists. Nothing is done for a null ring buffer.
    void CalculateOutOfOrderFrameArrayForAnyIDR(int32_t group, SXVideoToolboxRingBuffer* ptrToRingBuffer,
                                                NumberList* finalArray, NumberList* finalOffsetArray);
    // The computation behind it. The maps hold every sample of the group:
    // where a sample's place falls outside the work array, two samples share
    // a place, or the places leave a gap, the group is put in composition-
    // time order (decode time plus offset), which is the same order wherever
    // the places are sound. globalShift receives 0.
    void calculateOutOfOrderFrameArrayForIDRN(int32_t n, NumberList* finalArr, int32_t* globalShift,
                                              int32_t useThisGlobalShiftVal, NumberList* finalOffsetArray);
    // The sample shown at display index `frame`: the frame's group (the whole
    // clip when it has no IDR frames) in display order, as the maps place it.
    // Returns: the clip-wide sample index, or -1 for a frame outside the clip
    // or before its first IDR frame.
    int64_t sampleShownAtDisplayIndex(int32_t frame) const;
    // Stores the maps of the frame's group and the next group in a lite ring
    // buffer, each only when not stored yet.
    void ProcessGPUOutOfOrderFrames(int32_t frame, SXVideoToolboxRingBuffer* ptrToRingBuffer);

    // ----- group look-ups --------------------------------------------------
    // The group holding the frame: true for the last group.
    bool findIDRFramesForIndex_1(int32_t frame, int32_t* firstIDRFrame, int32_t* nextIDRFrame, int32_t* indexOfIDR);
    // True, with the first frame of the group before the frame's group, when
    // the frame lies in neither the first nor the last group.
    bool findPreviousIDRFramesForIndex(int32_t frame, int32_t* previousIDRFrame);
    // The length of the frame's group (0 without groups).
    int32_t determineHowManyFramesInAnIDR(int32_t frame, int32_t* indexOfIDR);
    // The same search over the IDR list read from the file now.
    bool findIDRFramesForIndexLite(int32_t frame, const std::string& nameOfFile, int32_t* firstIDRFrame,
                                   int32_t* nextIDRFrame);

    // ----- parameter sets and the single-frame path -------------------------
    // Keeps a copy of the avcC record and its parameter sets, never reading
    // past the record. Returns: true when the record held its counts, lengths
    // and sets whole (the sets read before a fault are kept).
    bool parseAvcCBufferValues(const void* record, size_t avcCBufSize);
    size_t getNumberOfSPS() const { return SPSArrayOfBuffers.size(); }
    size_t getNumberOfPPS() const { return PPSArrayOfBuffers.size(); }
    const std::vector<uint8_t>* getFirstSPS() const {
        return SPSArrayOfBuffers.empty() ? nullptr : &SPSArrayOfBuffers[0];
    }
    const std::vector<uint8_t>* getFirstPPS() const {
        return PPSArrayOfBuffers.empty() ? nullptr : &PPSArrayOfBuffers[0];
    }
    // Creates the session; logs on failure. Returns: true on success.
    bool createDecoder();
    // Returns: false without one SPS and one PPS, or when the format or the
    // session cannot be made.
    bool createDecompressionSession();
    // Decodes one sample. With processBufferOnly it is decoded for reference
    // only and width, height and bytes per row become 0; otherwise the
    // decoder is drained, so that the frame is copied before this returns.
    void decodeFrame(const void* bytes, long sizeOfBuf);
    // Decodes the sample whose frame is wanted, like decodeFrame without
    // processBufferOnly; but while the decoder holds that frame back, it is
    // fed the samples after it (for reference only) that `next` gives, until
    // the frame comes or `next` answers false. A decoder that began at a key
    // frame that is no IDR frame gives up its first pictures only once it
    // has seen more of them.
    void decodeFrameWithFollowers(const void* bytes, long sizeOfBuf,
                                  const std::function<bool(std::vector<uint8_t>* sample)>& next);
    static void DecodedFrameCallback(void* reader, void* frameRef, kvt::OSStatus status, uint32_t infoFlags,
                                     kvt::PixelBuffer* imageBuffer);
    void checkInfoFlags(uint32_t) {}

private:
    // A slot: the ring buffer and the thread that starts it, joined before
    // the ring buffer is stopped.
    struct RingSlot {
        std::unique_ptr<SXVideoToolboxRingBuffer> ring;
        std::thread starter;
        void joinStarter() {
            if (starter.joinable())
                starter.join();
        }
    };
    std::unique_ptr<SXVideoToolboxRingBuffer> CreateSingleRingBuffer(const std::string& path, int32_t startReadingFrame,
                                                                     bool doAReadThrough, int32_t readThroughEndFrame,
                                                                     const NumberList* arrayOfResponsibleFrames);
    std::unique_ptr<SXVideoToolboxRingBuffer> CreateSingleLiteRingBufferSimpleDecodeImplementation(
        const std::string& path, int32_t startReadingFrame, bool doAReadThrough, int32_t readThroughEndFrame,
        const NumberList* arrayOfResponsibleFrames);
    // Creates a ring buffer with the texture-cache check.
    std::unique_ptr<SXVideoToolboxRingBuffer> NewRingBuffer();
    // Puts the ring buffer into the first empty slot with its starter.
    int32_t PlaceRingBuffer(std::unique_ptr<SXVideoToolboxRingBuffer> ring, bool lite);
    RingSlot* slotWithID(int32_t id);
    void ringLogicPoint(int32_t frame, int masterThreadType);
    void removeUsedRingsForwardReads(int32_t frame, int masterThreadType);
    void removeUsedRingsBackwardReads(int32_t frame, int masterThreadType);
    // The slot whose ring buffer's range holds the frame, or -1.
    int32_t RingIndexWhichContainsThisFrameIndex(int32_t frame);
    // The first frame a ring buffer delivers: its read-through end or start.
    static int32_t deliveryStart(SXVideoToolboxRingBuffer& ring);
    bool frameIsInTheClip(int32_t frame) const;
    bool getFramePerGOP(uint8_t** pixelData, int32_t ringBufferIndex, int32_t frameIndex, int32_t* bytesPerRow,
                        int32_t* width, int32_t* height, int32_t* totalBytesSize, bool* isTheDataPlanar,
                        int masterThreadType, uint8_t* hasTimeForDecode, double* decodeTime,
                        double* memoryAllocationTime, int32_t* ringBufferPos, int32_t lastFrameRequestedValue,
                        uint8_t* isDataATexture, uint32_t* globalContextTexture, bool* errorDecodingFrame);
    // Frame cache and release threads.
    void deleteFrameStructData(int place);
    void deleteFrameStructData_1(int place) { deleteFrameStructData(place); }
    bool addFrameStructToDeletionArray(std::unique_ptr<decodedFrameDataStruct>& record);
    void launchCacheReleaseThread();
    void frameDeletionThread(int number);
    bool findAndDeleteSingleFrameDataStruct();
    void shutdownCacheReleaseThread();
    static void deleteSingleFrameDataStruct(std::unique_ptr<decodedFrameDataStruct> record);

    // Places the samples of one group in display order; false when the
    // places are not sound (see calculateOutOfOrderFrameArrayForIDRN).
    bool placeSamples(int64_t first, int64_t end, std::vector<int64_t>* displayOrder) const;
    void orderByCompositionTime(int64_t first, int64_t end, std::vector<int64_t>* displayOrder) const;
    // The samples [first, end) in display order; false for an empty or
    // implausibly long range.
    bool samplesInDisplayOrder(int64_t first, int64_t end, std::vector<int64_t>* order) const;
    int64_t sampleDuration(int64_t sample) const;
    int64_t compositionOffset(int64_t sample) const;
    bool hasCompositionOffsets() const { return !SetOfCtts_SampleCount.empty(); }

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t numFrames = 0;
    uint32_t rate = 0;
    uint32_t scale = 0;
    int32_t pixelForRingFormat = 0;
    uint64_t bytesPerRow = 0;
    bool processBufferOnly = false;
    std::vector<uint8_t> decodedOutDataVoidPtr;

    std::vector<uint8_t> avcCBufPtr;
    std::vector<std::vector<uint8_t>> SPSArrayOfBuffers;
    std::vector<std::vector<uint8_t>> PPSArrayOfBuffers;

    bool tablesRead = false;
    NumberList SetOfIDRs;
    int32_t largestGOPSize = 0;
    NumberList SetOfStts_SampleDuration;
    NumberList SetOfCtts_SampleCount;
    NumberList SetOfCtts_SampleDelta;
    NumberList SetOfSdtp;

    std::shared_ptr<kvt::FormatDescription> formatDesc;
    std::unique_ptr<kvt::DecompressionSession> decompressionSession;
    intptr_t decodeCall = 0;  // reference of the current decodeFrame call
    intptr_t wantedCall = 0;  // the call whose frame is kept
    bool wantedCame = false;  // its frame has come
    // Feeds one sample with the decode flags; false when it could not be fed.
    bool feedSample(const void* bytes, long sizeOfBuf, uint32_t flags);

    // Ring buffers.
    char processDataOnGPU = 1;
    char runInLatencyHidingMode = 0;
    int playBackRunMode = 0;
    int masterThreadType = 0;
    std::string fileNameForAssetReader;
    std::unique_ptr<NumberList> SetOfResponsibleFrames;
    std::vector<RingSlot> ringBuffers;
    RingSlot shuttingDownRingBuffers[kShuttingDownPlaces];
    int32_t ringBufferCounter = 0;
    int32_t lastReadFrameIndex = -1;
    int32_t requestedFrameDirection = 0;
    bool shutDown = false;
    std::vector<uint8_t> perGOPFrameCopy;  // the frame handed out last in per-GOP mode

    // Frame cache (worker thread) and deferred release.
    std::unique_ptr<decodedFrameDataStruct> frameCache[kFrameCacheSize];
    int32_t frameCacheAddPosition = 0;
    std::mutex frameDeletionLock;
    std::unique_ptr<decodedFrameDataStruct> frameDeletionArray[kFrameDeletionPlaces];  // guarded by frameDeletionLock
    std::atomic<bool> isFrameDeletionThreadRunning[2] = {{false}, {false}};
    std::atomic<bool> keepFrameDeletionThreadRunning[2] = {{false}, {false}};
    std::thread frameDeletionThreads[2];
    std::atomic<int64_t> framesReleasedAsync{0};
};
