// The buffers that carry compressed video samples from the file readers to
// the decoders.
//
// SXMediaPlayerFileBuffer places a payload inside a larger, sector-aligned
// block, as unbuffered file reads need: whole sectors are read into
// NakedBuffer() from the sector boundary at or below the payload's file
// offset, and Buffer() points at the payload's first byte.
//
// SXMediaPlayerSampleBuffer is one sample: the bytes plus its GUID, the
// output frame it was read for, its pixel aspect ratio and the clip's
// importer data, which it owns.
//
// SXMediaPlayerSampleBufferAsyncPipeline is the form that travels through
// the render pipeline's keyed queues (keyed by its GUID text) and names the
// images the sample is to become.
//
// None is synchronized: one thread holds a buffer at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerKeyedQueueEntry.h"
#include "kavro/render/SXMediaPlayerGenericBuffer.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

class SXMediaPlayerFileBuffer : public SXMediaPlayerGenericBuffer {
public:
    using SXMediaPlayerGenericBuffer::SXMediaPlayerGenericBuffer;

    // The payload's first byte: the block plus the payload offset.
    uint8_t* Buffer() const override { return SXMediaPlayerGenericBuffer::Buffer() + payloadOffset_; }
    // Writes the payload length when count is not null. Returns: 0.
    SXMediaPlayerError::Type GetByteCount(int64_t* count) const override;
    // The block's start, where a sector-aligned read goes.
    uint8_t* NakedBuffer() const override { return SXMediaPlayerGenericBuffer::Buffer(); }

    // Makes room for `length` payload bytes that lie at `fileOffset` in a
    // file read in sectors of `sectorSize` bytes: the block spans from the
    // sector boundary at or below the offset to the sector boundary at or
    // above its end, 512-byte aligned. Returns: 0; ERROR_INVALID_ARG (2) for
    // a sector size below 1, a negative length or offset, or a span that
    // does not fit in 64 bits (nothing changes then); ERROR_MEM_ALLOC (6).
    SXMediaPlayerError::Type Alloc(int64_t length, int64_t fileOffset, int64_t sectorSize);
    using SXMediaPlayerGenericBuffer::Alloc;

    // Where the payload starts inside the block.
    int64_t PayloadOffset() const { return payloadOffset_; }
    // The length of the aligned span: the bytes to read into NakedBuffer().
    int64_t SpanLength() const { return spanLength_; }
    // The payload's length.
    int64_t PayloadLength() const { return payloadLength_; }

private:
    int64_t payloadOffset_ = 0;
    int64_t spanLength_ = 0;
    int64_t payloadLength_ = 0;
    int64_t byteCount_ = 0;
};

class SXMediaPlayerSampleBuffer : public SXMediaPlayerFileBuffer {
public:
    // An empty sample with a fresh GUID.
    explicit SXMediaPlayerSampleBuffer(SXMediaPlayerAllocator* allocator = nullptr)
        : SXMediaPlayerFileBuffer(allocator) {}
    // Deletes the importer data, then releases the memory.
    ~SXMediaPlayerSampleBuffer() override;

    // Copies the GUID and its validity. Returns: 0.
    virtual SXMediaPlayerError::Type SetGUID(const SXMediaPlayerCrossPlatformGUID& guid);
    // Aspect ratio 1/1 and not valid; deletes the importer data. The GUID
    // and the bytes stay. Returns: 0.
    virtual SXMediaPlayerError::Type Clear();

    const SXMediaPlayerCrossPlatformGUID& GetGUID() const { return guid_; }

    void SetPixelAspectRatio(uint32_t numerator, uint32_t denominator) {
        parNumerator_ = numerator;
        parDenominator_ = denominator;
        parValid_ = true;
    }
    // Writes the ratio (either pointer may be null); returns whether it was
    // set since the last Clear.
    bool GetPixelAspectRatio(uint32_t* numerator, uint32_t* denominator) const;

    void SetPlayListFrameIndex(uint32_t index) { playListFrameIndex_ = index; }
    uint32_t GetPlayListFrameIndex() const { return playListFrameIndex_; }

    // Takes the importer data over, deleting any held before.
    void SetImporterUserData(std::unique_ptr<SXMediaPlayerImporterUserData> data) { userData_ = std::move(data); }
    // Hands the importer data over to the caller (null when none).
    std::unique_ptr<SXMediaPlayerImporterUserData> TakeImporterUserData() { return std::move(userData_); }
    // The importer data, still owned here (null when none).
    SXMediaPlayerImporterUserData* GetImporterUserData() const { return userData_.get(); }

    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
    uint32_t parNumerator_ = 0;
    uint32_t parDenominator_ = 0;
    bool parValid_ = false;
    SXMediaPlayerCrossPlatformGUID guid_;
    uint32_t playListFrameIndex_ = 0;
    std::unique_ptr<SXMediaPlayerImporterUserData> userData_;
};

class SXMediaPlayerSampleBufferAsyncPipeline : public SXMediaPlayerSampleBuffer,
                                               public SXMediaPlayerKeyedQueueEntry<std::string> {
public:
    using ImageMap = std::map<SXMediaPlayerEnums::ImageTypes, SXMediaPlayerCrossPlatformGUID>;

    // An empty, cleared pipeline sample (resolution 2, colour space 6, bit
    // depth 8).
    explicit SXMediaPlayerSampleBufferAsyncPipeline(SXMediaPlayerAllocator* allocator = nullptr);

    // Empties the image map and the entry GUID, restores the defaults above
    // and does the sample's Clear; the GUID stays. Returns: 0.
    SXMediaPlayerError::Type Clear() override;
    // The sample buffer's GUID text: the key in the pipeline's queues.
    std::string GetKey() const override { return GetGUID().Get(); }

    SXMediaPlayerError::Type SetPlayListEntryGUID(std::string guid);
    // Returns: 2 for null, else 0.
    SXMediaPlayerError::Type GetPlayListEntryGUID(std::string* guid) const;

    // Names the image of one type the sample is to become. Returns: 0;
    // ERROR_INVALID_ARG (2) for a type other than 8 and 16; ERROR_OP_FAILED
    // (5) when the type already has an image (the first one stays).
    SXMediaPlayerError::Type SetMapEntry(SXMediaPlayerEnums::ImageTypes type,
                                         const SXMediaPlayerCrossPlatformGUID& guid);
    // Replaces *map by a copy of the image map. Returns: 0; 2 for null;
    // 5 when the map is empty (*map untouched).
    SXMediaPlayerError::Type GetMap(ImageMap* map) const;

    // Setters store and return 0; getters return 2 for null, else write and
    // return 0.
    SXMediaPlayerError::Type SetResolution(SXMediaPlayerEnums::Resolution value);
    SXMediaPlayerError::Type GetResolution(SXMediaPlayerEnums::Resolution* value) const;
    SXMediaPlayerError::Type SetColorSpace(SXMediaPlayerEnums::ColorSpace value);
    SXMediaPlayerError::Type GetColorSpace(SXMediaPlayerEnums::ColorSpace* value) const;
    SXMediaPlayerError::Type SetBitDepth(SXMediaPlayerEnums::BitDepth value);
    SXMediaPlayerError::Type GetBitDepth(SXMediaPlayerEnums::BitDepth* value) const;
    SXMediaPlayerError::Type SetSwapChannels(bool value);
    SXMediaPlayerError::Type GetSwapChannels(bool* value) const;

private:
    std::string entryGUID_;
    ImageMap imageMap_;
    SXMediaPlayerEnums::Resolution resolution_ = SXMediaPlayerEnums::RESOLUTION_HALF;
    SXMediaPlayerEnums::ColorSpace colorSpace_ = SXMediaPlayerEnums::COLORSPACE_DEFAULT;
    SXMediaPlayerEnums::BitDepth bitDepth_ = SXMediaPlayerEnums::BITDEPTH_8;
    bool swapChannels_ = false;
};
