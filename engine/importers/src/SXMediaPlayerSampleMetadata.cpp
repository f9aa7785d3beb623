#include "kavro/importers/SXMediaPlayerSampleMetadata.h"

#include <cstddef>

namespace {

constexpr size_t kSegmentBytes = 8;
constexpr size_t kItemHeaderBytes = 8;
// A chunk whose rest of the sample is this short holds no further chunk.
constexpr size_t kLeastBytesAfterChunk = 256;

// The sample as a byte range; every access is checked against it.
struct Range {
    const uint8_t* begin;
    size_t size;

    bool Holds(size_t at, size_t count) const { return at <= size && count <= size - at; }
    // The offset of a pointer into the range, when it lies within it.
    bool OffsetOf(const void* p, size_t* at) const {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
        if (address < start || address - start > size)
            return false;
        *at = address - start;
        return true;
    }
    unsigned BigEndian16(size_t at) const { return static_cast<unsigned>(begin[at]) << 8 | begin[at + 1]; }
    uint32_t LittleEndian32(size_t at) const {
        return static_cast<uint32_t>(begin[at]) | static_cast<uint32_t>(begin[at + 1]) << 8 |
               static_cast<uint32_t>(begin[at + 2]) << 16 | static_cast<uint32_t>(begin[at + 3]) << 24;
    }
};

bool MakeRange(const void* data, int length, Range* range) {
    if (data == nullptr || length < 0)
        return false;
    *range = Range{static_cast<const uint8_t*>(data), static_cast<size_t>(length)};
    return true;
}

// A tag as stored, negative tags standing for their absolute value.
int NormalTag(int tag) {
    return tag < 0 ? -tag : tag;
}

struct Segment {
    int tag;
    unsigned value;
    size_t at;  // offset of the segment's first byte
};

// Payload bytes that follow a segment.
size_t PayloadBytes(const Segment& s) {
    size_t words = 0;
    if (s.tag & 0x2000)
        words = s.value + (static_cast<size_t>(s.tag & 0xFF) << 16);
    else if (s.tag & 0x4000)
        words = s.value;
    else if (s.tag == 2)
        words = s.value;
    return words * 4;
}

bool IsChunk(int tag) {
    return tag == 0x4002 || tag == 0x6000;
}

// One item of a metadata chunk whose header is at `at`.
struct Item {
    size_t data;  // offset of the item's data
    uint32_t key;
    uint32_t length;
    char type;
};

// Reads the item whose header is at `at`; false when header or data does
// not fit in the range.
bool ReadItem(const Range& r, size_t at, Item* item) {
    if (!r.Holds(at, kItemHeaderBytes))
        return false;
    const uint32_t word = r.LittleEndian32(at + 4);
    item->data = at + kItemHeaderBytes;
    item->key = r.LittleEndian32(at);
    item->length = word & 0xFFFFFF;
    item->type = static_cast<char>(word >> 24);
    return r.Holds(item->data, item->length);
}

size_t Padded(uint32_t length) {
    return (static_cast<size_t>(length) + 3) & ~static_cast<size_t>(3);
}

const void* Give(const Range& r, const Item& item, int* key, int* itemLength, char* itemType) {
    if (key)
        *key = static_cast<int>(item.key);
    if (itemLength)
        *itemLength = static_cast<int>(item.length);
    if (itemType)
        *itemType = item.type;
    return r.begin + item.data;
}

// What a function's own test decided at one segment.
enum class Verdict { Continue, Found, NotFound };

// Walks the segments from the start of the range, calling test(segment,
// offset after its header) at each until it decides. Group starts are
// entered; payloads are checked against the range (also those of high byte
// 0x22 when checkAllPayloads) and stepped over.
template <typename Test>
bool Walk(const Range& r, bool checkAllPayloads, Test&& test) {
    size_t at = 0;
    for (;;) {
        if (!r.Holds(at, kSegmentBytes))
            return false;
        Segment s{NormalTag(static_cast<int16_t>(r.BigEndian16(at))), r.BigEndian16(at + 2), at};
        at += kSegmentBytes;
        if (s.tag >= 0x100 && !(s.tag & 0x2000) && !(s.tag & 0x4000))
            return false;
        switch (test(s, at)) {
            case Verdict::Found:
                return true;
            case Verdict::NotFound:
                return false;
            case Verdict::Continue:
                break;
        }
        const size_t payload = PayloadBytes(s);
        const int high = s.tag >> 8;
        if (payload > 0 && (high != 0x22 || checkAllPayloads)) {
            if (payload > r.size - at)
                return false;
            if (high != 0x21 && high != 0x22)
                at += payload;
        }
        if (s.tag == 0x12 || s.tag == 0x18 || at >= r.size)
            return false;
    }
}

const void* FindFirst(const Range& r, int* chunkBytes, int* key, int* itemLength, char* itemType) {
    Item item{};
    size_t chunk = 0;
    bool fits = false;
    const bool found = Walk(r, false, [&](const Segment& s, size_t after) {
        if (!IsChunk(s.tag))
            return Verdict::Continue;
        chunk = PayloadBytes(s);
        fits = ReadItem(r, after, &item);
        return Verdict::Found;
    });
    if (!found || !fits)
        return nullptr;
    if (chunkBytes)
        *chunkBytes = static_cast<int>(chunk);
    return Give(r, item, key, itemLength, itemType);
}

}  // namespace

const void* GetTupletAddr(const void* data, int length, int tag, int16_t* value) {
    Range r{};
    if (!MakeRange(data, length, &r))
        return nullptr;
    const int wanted = NormalTag(tag);
    const void* address = nullptr;
    Walk(r, false, [&](const Segment& s, size_t after) {
        if (s.tag != wanted)
            return Verdict::Continue;
        if (value)
            *value = static_cast<int16_t>(s.value);
        address = r.begin + after;
        return Verdict::Found;
    });
    return address;
}

int GetTuplet(const void* data, int length, int tag, int16_t* value) {
    return GetTupletAddr(data, length, tag, value) != nullptr ? 1 : 0;
}

const void* MetaDataFindFirst(const void* data, int length, int* chunkBytes, int* key, int* itemLength,
                              char* itemType) {
    Range r{};
    if (!MakeRange(data, length, &r))
        return nullptr;
    return FindFirst(r, chunkBytes, key, itemLength, itemType);
}

const void* MetaDataFindNext(const void* data, int length, const char** chunkCursor, const void* itemData, int* key,
                             int* itemLength, char* itemType) {
    Range r{};
    size_t first = 0, current = 0;
    if (!MakeRange(data, length, &r) || chunkCursor == nullptr || !r.OffsetOf(*chunkCursor, &first) ||
        !r.OffsetOf(itemData, &current))
        return nullptr;
    // The chunk's segment stands before its first item's header; its bytes
    // 6 and 7 give the chunk's length in words.
    if (first < kItemHeaderBytes + kSegmentBytes || current < kItemHeaderBytes)
        return nullptr;
    const size_t firstHeader = first - kItemHeaderBytes;
    const size_t chunkLength = static_cast<size_t>(r.BigEndian16(firstHeader - kSegmentBytes + 6)) * 4;
    Item now{};
    if (!ReadItem(r, current - kItemHeaderBytes, &now) || current < firstHeader)
        return nullptr;
    const size_t next = current + Padded(now.length);
    if (next - firstHeader < chunkLength) {
        Item item{};
        if (!ReadItem(r, next, &item))
            return nullptr;
        return Give(r, item, key, itemLength, itemType);
    }
    // Past the chunk: the first item of the next chunk, if enough of the
    // sample is left to hold one.
    const size_t end = firstHeader + chunkLength;
    if (end >= r.size || r.size - end <= kLeastBytesAfterChunk)
        return nullptr;
    const Range rest{r.begin + end, r.size - end};
    const void* found = FindFirst(rest, nullptr, key, itemLength, itemType);
    if (found != nullptr)
        *chunkCursor = static_cast<const char*>(found);
    return found;
}

const void* MetaDataFindInSample(const void* data, int length, int key, int* itemLength, char* itemType) {
    Range r{};
    if (!MakeRange(data, length, &r))
        return nullptr;
    const uint32_t wanted = static_cast<uint32_t>(key);
    Item found{};
    const bool any = Walk(r, true, [&](const Segment& s, size_t after) {
        if (!IsChunk(s.tag))
            return Verdict::Continue;
        const size_t chunk = PayloadBytes(s);
        for (size_t at = after; at - after < chunk;) {
            Item item{};
            if (!ReadItem(r, at, &item))
                break;
            if (item.key == wanted) {
                found = item;
                return Verdict::Found;
            }
            at = item.data + Padded(item.length);
        }
        return Verdict::Continue;
    });
    return any ? Give(r, found, nullptr, itemLength, itemType) : nullptr;
}
