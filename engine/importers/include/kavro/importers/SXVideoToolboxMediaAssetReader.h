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
// Threading: the worker thread configures the reader and asks for maps and
// single frames; a ring buffer's decode thread may ask for maps through
// CalculateOutOfOrderFrameArrayForAnyIDR. The output callback of the reader's
// session runs inside decodeFrame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/compat/videotoolbox/VideoToolbox.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

class SXVideoToolboxMediaAssetReader {
public:
    using NumberList = SXVideoToolboxRingBuffer::NumberList;

    SXVideoToolboxMediaAssetReader() = default;
    ~SXVideoToolboxMediaAssetReader();
    SXVideoToolboxMediaAssetReader(const SXVideoToolboxMediaAssetReader&) = delete;
    SXVideoToolboxMediaAssetReader& operator=(const SXVideoToolboxMediaAssetReader&) = delete;

    // ----- configuration ---------------------------------------------------
    void setValues(uint32_t width, uint32_t height, uint32_t numFrames, uint32_t rate, uint32_t scale,
                   int32_t pixelFormat);
    // The same with pixel format type "BGRA".
    void setValuesLite(uint32_t width, uint32_t height, uint32_t numFrames, uint32_t rate, uint32_t scale);
    void setProcessBufferOnly(bool v) { processBufferOnly = v; }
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
    // Stores the maps of the frame's group and the next group in a lite ring
    // buffer, each only when not stored yet.
    void ProcessGPUOutOfOrderFrames(int32_t frame, SXVideoToolboxRingBuffer* ptrToRingBuffer);

    // ----- group look-ups --------------------------------------------------
    // The group holding the frame: true for the last group.
    bool findIDRFramesForIndex_1(int32_t frame, int32_t* firstIDRFrame, int32_t* nextIDRFrame, int32_t* indexOfIDR);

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
    static void DecodedFrameCallback(void* reader, void* frameRef, kvt::OSStatus status, uint32_t infoFlags,
                                     kvt::PixelBuffer* imageBuffer);
    void checkInfoFlags(uint32_t) {}

private:
    // Places the samples of one group in display order; false when the
    // places are not sound (see calculateOutOfOrderFrameArrayForIDRN).
    bool placeSamples(int64_t first, int64_t end, std::vector<int64_t>* displayOrder) const;
    void orderByCompositionTime(int64_t first, int64_t end, std::vector<int64_t>* displayOrder) const;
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
};
