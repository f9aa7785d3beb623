/*
 * Holds the memory and descriptive state of one media sample. Alloc sizes a sector-rounded span
 * through the generic buffer and records where the payload lies in it, while the sample buffer
 * adds a GUID, pixel aspect ratio and user data. The pipeline variant adds the decode settings and
 * a map from image type to GUID. Its Clear resets those and then calls the base Clear, so one
 * object can serve sample after sample. Nothing here locks.
 */
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"

#include <limits>

namespace E = SXMediaPlayerError;

namespace {

// Reads go into memory aligned for unbuffered file access.
constexpr int64_t kSectorAlignment = 512;

// Shared body of the pipeline getters: a null target is refused, and the stored value is copied
// out otherwise.
template <typename T>
E::Type WriteOut(T* out, const T& value) {
    if (!out)
        return E::ERROR_INVALID_ARG;
    *out = value;
    return E::ERROR_OKAY;
}

}  // namespace

// A null count is accepted and still gives ERROR_OKAY, unlike the getters that go through
// WriteOut.
E::Type SXMediaPlayerFileBuffer::GetByteCount(int64_t* count) const {
    if (count)
        *count = byteCount_;
    return E::ERROR_OKAY;
}

// The payload keeps its place within the sector, and the span is rounded up to whole sectors.
// Example: fileOffset 1000, length 100, sectorSize 512 give offset 488; 488 + 100 + 511 = 1099,
// less 1099 % 512 = 75, leaves a span of 1024.
E::Type SXMediaPlayerFileBuffer::Alloc(int64_t length, int64_t fileOffset, int64_t sectorSize) {
    if (sectorSize < 1 || length < 0 || fileOffset < 0)
        return E::ERROR_INVALID_ARG;
    const int64_t offset = fileOffset % sectorSize;
    // offset + length + sectorSize - 1 must fit: offset < sectorSize.
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The order matters: the first test proves that max - offset - length is not negative, so the
    // second can subtract without overflow.
    if (length > max - offset || sectorSize - 1 > max - offset - length)
        return E::ERROR_INVALID_ARG;
    int64_t end = offset + length + sectorSize - 1;
    end -= end % sectorSize;
    E::Type result = SXMediaPlayerGenericBuffer::Alloc(end, kSectorAlignment, nullptr);
    if (result != E::ERROR_OKAY)
        return result;
    // Written only after the allocation succeeded, so a refused or failed call leaves these four
    // fields as this method last set them.
    payloadOffset_ = offset;
    spanLength_ = end;
    payloadLength_ = length;
    byteCount_ = length;
    return E::ERROR_OKAY;
}

SXMediaPlayerSampleBuffer::~SXMediaPlayerSampleBuffer() {
    userData_.reset();
    Release();
}

E::Type SXMediaPlayerSampleBuffer::SetGUID(const SXMediaPlayerCrossPlatformGUID& guid) {
    guid_ = guid;
    return E::ERROR_OKAY;
}

// Resets the aspect ratio to an invalid 1:1 and drops the user data. The GUID and the allocated
// memory stay as they are.
E::Type SXMediaPlayerSampleBuffer::Clear() {
    parNumerator_ = 1;
    parDenominator_ = 1;
    parValid_ = false;
    userData_.reset();
    return E::ERROR_OKAY;
}

// Both numbers are written even when the result is false; after Clear they are 1 and 1, so a
// caller must look at the result to tell a real 1:1 from an unset one.
bool SXMediaPlayerSampleBuffer::GetPixelAspectRatio(uint32_t* numerator, uint32_t* denominator) const {
    if (numerator)
        *numerator = parNumerator_;
    if (denominator)
        *denominator = parDenominator_;
    return parValid_;
}

SXMediaPlayerSampleBufferAsyncPipeline::SXMediaPlayerSampleBufferAsyncPipeline(SXMediaPlayerAllocator* allocator)
    : SXMediaPlayerSampleBuffer(allocator) {
    SXMediaPlayerSampleBufferAsyncPipeline::Clear();
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::Clear() {
    imageMap_.clear();
    resolution_ = SXMediaPlayerEnums::RESOLUTION_HALF;
    colorSpace_ = SXMediaPlayerEnums::COLORSPACE_DEFAULT;
    bitDepth_ = SXMediaPlayerEnums::BITDEPTH_8;
    swapChannels_ = false;
    entryGUID_.clear();
    return SXMediaPlayerSampleBuffer::Clear();
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::SetPlayListEntryGUID(std::string guid) {
    entryGUID_ = std::move(guid);
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::GetPlayListEntryGUID(std::string* guid) const {
    return WriteOut(guid, entryGUID_);
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::SetMapEntry(SXMediaPlayerEnums::ImageTypes type,
                                                            const SXMediaPlayerCrossPlatformGUID& guid) {
    if (type != SXMediaPlayerEnums::IMAGETYPE_FIRST && type != SXMediaPlayerEnums::IMAGETYPE_SECOND)
        return E::ERROR_INVALID_ARG;
    // emplace never overwrites: a second GUID for the same type fails and the first stays until
    // Clear.
    if (!imageMap_.emplace(type, guid).second)
        return E::ERROR_OP_FAILED;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::GetMap(ImageMap* map) const {
    if (!map)
        return E::ERROR_INVALID_ARG;
    // An empty map counts as failure, and the caller's map is left untouched.
    if (imageMap_.empty())
        return E::ERROR_OP_FAILED;
    *map = imageMap_;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::SetResolution(SXMediaPlayerEnums::Resolution value) {
    resolution_ = value;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::GetResolution(SXMediaPlayerEnums::Resolution* value) const {
    return WriteOut(value, resolution_);
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::SetColorSpace(SXMediaPlayerEnums::ColorSpace value) {
    colorSpace_ = value;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::GetColorSpace(SXMediaPlayerEnums::ColorSpace* value) const {
    return WriteOut(value, colorSpace_);
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::SetBitDepth(SXMediaPlayerEnums::BitDepth value) {
    bitDepth_ = value;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::GetBitDepth(SXMediaPlayerEnums::BitDepth* value) const {
    return WriteOut(value, bitDepth_);
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::SetSwapChannels(bool value) {
    swapChannels_ = value;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferAsyncPipeline::GetSwapChannels(bool* value) const {
    return WriteOut(value, swapChannels_);
}
