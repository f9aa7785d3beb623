#include "TIFFBlock.h"

#include "kavro/importers/PVMediaFileReaderJPEG.h"

using namespace PVMediaFileReaderJPEGHelpers;
namespace R = PVMediaFileReaderResult;

uint16_t TIFFBlock::U16(uint32_t at) const {
    return get_integer16(bytes_, at, order_);
}

uint32_t TIFFBlock::U32(uint32_t at) const {
    return get_integer32(bytes_, at, order_);
}

int TIFFBlock::ReadHeader() {
    if (!Inside(kTIFFStart, 8))
        return R::kReadError;
    const uint8_t first = bytes_[kTIFFStart];
    if (first == 'M')
        order_ = 1;
    else if (first == 'I')
        order_ = 2;
    else
        return R::kBadTIFFByteOrder;
    if (bytes_[kTIFFStart + 1] != first)
        return R::kBadTIFFByteOrder;
    if (U16(kTIFFStart + 2) != 42)
        return R::kBadTIFFMagic;
    ifd0_ = U32(kTIFFStart + 4);
    return R::kOkay;
}

bool TIFFBlock::ValueAt(const Entry& entry, uint64_t size, uint32_t* at) const {
    const uint64_t start = size <= 4 ? uint64_t{entry.field} : uint64_t{U32(entry.field)} + kTIFFStart;
    if (!Inside(start, size))
        return false;
    *at = static_cast<uint32_t>(start);
    return true;
}

bool TIFFBlock::Text(const Entry& entry, std::string* text, bool* terminated) const {
    const uint64_t start = entry.count <= 4 ? uint64_t{entry.field} : uint64_t{U32(entry.field)} + kTIFFStart;
    if (start >= size_)
        return false;
    const uint64_t available = size_ - start;
    const uint64_t length = entry.count < available ? entry.count : available;
    const char* chars = reinterpret_cast<const char*>(bytes_ + start);
    size_t n = 0;
    while (n < length && chars[n] != '\0')
        ++n;
    text->assign(chars, n);
    if (terminated)
        *terminated = n < length || entry.count <= available;
    return true;
}

bool TIFFBlock::Rational(const Entry& entry, uint32_t index, double* value) const {
    uint32_t at = 0;
    if (!ValueAt(entry, 8 * (uint64_t{index} + 1), &at))
        return false;
    const uint32_t numerator = U32(at + 8 * index);
    const uint32_t denominator = U32(at + 8 * index + 4);
    if (denominator == 0)
        return false;
    *value = static_cast<double>(numerator) / static_cast<double>(denominator);
    return true;
}
