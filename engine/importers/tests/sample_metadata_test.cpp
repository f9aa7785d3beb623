// The metadata walk over hand-made samples: segments, group starts, the
// items of metadata chunks, and every cut of a sample read in bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kavro/importers/SXMediaPlayerSampleMetadata.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// One segment: tag, value, two unused bytes and the chunk length in words.
void Segment(Bytes& b, int tag, unsigned value, unsigned chunkWords = 0) {
    Put16(b, static_cast<uint16_t>(tag));
    Put16(b, value);
    Put16(b, 0);
    Put16(b, chunkWords);
}

int Key(const char (&k)[5]) {
    uint32_t v = 0;
    std::memcpy(&v, k, 4);  // compared as stored
    return static_cast<int>(v);
}

// One item: key, little-endian length and type, data padded to words.
Bytes Item(const char (&key)[5], char type, const std::string& data) {
    Bytes b(key, key + 4);
    const uint32_t word = static_cast<uint32_t>(data.size()) | static_cast<uint32_t>(static_cast<uint8_t>(type)) << 24;
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(word >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4)
        b.push_back(0);
    return b;
}

// A metadata chunk (tag 0x4002) of the items.
void Chunk(Bytes& b, const std::vector<Bytes>& items, int tag = 0x4002) {
    size_t bytes = 0;
    for (const Bytes& i : items)
        bytes += i.size();
    Segment(b, tag, static_cast<unsigned>(bytes / 4), static_cast<unsigned>(bytes / 4));
    for (const Bytes& i : items)
        b.insert(b.end(), i.begin(), i.end());
}

// Two chunks after a few plain segments and a group start, enough bytes
// after the first chunk for the walk to look for a second.
Bytes TwoChunkSample() {
    Bytes b;
    Segment(b, 0x0001, 7);
    Segment(b, -0x0005, 42);  // a negative tag stands for 5
    Segment(b, 0x4010, 1);    // one word of payload, stepped over
    b.insert(b.end(), {9, 9, 9, 9});
    Segment(b, 0x2100, 0);  // a group start: its members follow
    Chunk(b, {Item("FIRM", 'c', "HD9.01"), Item("GAIN", 'f', "abcd")});
    Chunk(b, {Item("LOOK", 'c', std::string(300, 'x')), Item("TMPC", 'S', "xy")}, 0x6000);
    Segment(b, 0x0012, 0);  // ends the walk
    Segment(b, 0x0030, 1);
    return b;
}

TEST(SampleMetadata, Segments) {
    const Bytes b = TwoChunkSample();
    const int n = static_cast<int>(b.size());
    int16_t value = 0;
    ASSERT_EQ(GetTupletAddr(b.data(), n, 1, &value), b.data() + 8);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(GetTuplet(b.data(), n, 5, &value), 1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(GetTuplet(b.data(), n, -5, &value), 1);
    EXPECT_EQ(GetTuplet(b.data(), n, 0x30, &value), 0);  // after the 0x12 that ends the walk
    EXPECT_EQ(GetTuplet(b.data(), 7, 1, &value), 0);     // shorter than a segment

    Bytes stop;
    Segment(stop, 0x0C0C, 1);  // 0x100 or more without a payload bit
    Segment(stop, 0x0001, 1);
    EXPECT_EQ(GetTuplet(stop.data(), static_cast<int>(stop.size()), 1, &value), 0);

    Bytes overlong;
    Segment(overlong, 0x4010, 100);  // 400 bytes of payload in a 16-byte sample
    Segment(overlong, 0x0001, 1);
    EXPECT_EQ(GetTuplet(overlong.data(), static_cast<int>(overlong.size()), 1, &value), 0);
}

TEST(SampleMetadata, ItemsAcrossChunks) {
    const Bytes b = TwoChunkSample();
    const int n = static_cast<int>(b.size());
    int chunkBytes = 0, key = 0, length = 0;
    char type = 0;
    const char* first = static_cast<const char*>(MetaDataFindFirst(b.data(), n, &chunkBytes, &key, &length, &type));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(key, Key("FIRM"));
    EXPECT_EQ(length, 6);
    EXPECT_EQ(type, 'c');
    EXPECT_EQ(chunkBytes, 16 + 12);
    EXPECT_EQ(std::string(first, 6), "HD9.01");

    const char* cursor = first;
    const void* second = MetaDataFindNext(b.data(), n, &cursor, first, &key, &length, &type);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(key, Key("GAIN"));
    EXPECT_EQ(cursor, first);
    const void* third = MetaDataFindNext(b.data(), n, &cursor, second, &key, &length, &type);
    ASSERT_NE(third, nullptr);  // the next chunk's first item; the cursor moves
    EXPECT_EQ(key, Key("LOOK"));
    EXPECT_EQ(length, 300);
    EXPECT_EQ(cursor, third);
    const void* fourth = MetaDataFindNext(b.data(), n, &cursor, third, &key, &length, &type);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(key, Key("TMPC"));
    EXPECT_EQ(MetaDataFindNext(b.data(), n, &cursor, fourth, &key, &length, &type), nullptr);
    EXPECT_EQ(cursor, third);

    const char* found = static_cast<const char*>(MetaDataFindInSample(b.data(), n, Key("TMPC"), &length, &type));
    ASSERT_NE(found, nullptr);  // in the second chunk
    EXPECT_EQ(std::string(found, 2), "xy");
    EXPECT_EQ(type, 'S');
    EXPECT_EQ(MetaDataFindInSample(b.data(), n, Key("NONE"), &length, &type), nullptr);
}

TEST(SampleMetadata, ItemsThatDoNotFitAreNotFound) {
    // An item claiming 16 MB of data in a tiny chunk.
    Bytes b;
    Bytes item = Item("HUGE", 'c', "abcd");
    item[4] = item[5] = item[6] = 0xFF;
    Chunk(b, {item});
    const int n = static_cast<int>(b.size());
    int key = 0, length = 0, chunkBytes = 0;
    char type = 0;
    EXPECT_EQ(MetaDataFindFirst(b.data(), n, &chunkBytes, &key, &length, &type), nullptr);
    EXPECT_EQ(MetaDataFindInSample(b.data(), n, Key("HUGE"), &length, &type), nullptr);

    // A chunk whose bytes 6 and 7 claim far more than the sample holds: the
    // next item would lie outside the sample.
    Bytes lying;
    Chunk(lying, {Item("ONE.", 'c', "1")});
    lying[6] = lying[7] = 0xFF;
    const char* first = static_cast<const char*>(
        MetaDataFindFirst(lying.data(), static_cast<int>(lying.size()), &chunkBytes, &key, &length, &type));
    ASSERT_NE(first, nullptr);
    const char* cursor = first;
    EXPECT_EQ(MetaDataFindNext(lying.data(), static_cast<int>(lying.size()), &cursor, first, &key, &length, &type),
              nullptr);
    // A cursor or item outside the sample finds nothing.
    const char* stray = reinterpret_cast<const char*>(lying.data()) + 4;
    EXPECT_EQ(MetaDataFindNext(lying.data(), static_cast<int>(lying.size()), &stray, first, &key, &length, &type),
              nullptr);
}

TEST(SampleMetadata, EveryCutStaysInBounds) {
    // Each prefix in a buffer of exactly its size, so that a read past the
    // end shows under AddressSanitizer.
    const Bytes whole = TwoChunkSample();
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        std::unique_ptr<uint8_t[]> b(new uint8_t[cut ? cut : 1]);
        std::memcpy(b.get(), whole.data(), cut);
        const int n = static_cast<int>(cut);
        int16_t value;
        int key = 0, length = 0, chunkBytes = 0;
        char type = 0;
        GetTuplet(b.get(), n, 0x30, &value);
        MetaDataFindInSample(b.get(), n, Key("TMPC"), &length, &type);
        const char* item = static_cast<const char*>(MetaDataFindFirst(b.get(), n, &chunkBytes, &key, &length, &type));
        const char* cursor = item;
        for (int i = 0; item != nullptr && i < 8; ++i)
            item = static_cast<const char*>(MetaDataFindNext(b.get(), n, &cursor, item, &key, &length, &type));
    }
}

}  // namespace
