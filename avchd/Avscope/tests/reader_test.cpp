/*
 * Checks how the reader cuts bit fields out of a byte buffer and turns them into numbers, texts,
 * code names and dates. Bytes go in through initWithData, or from a file by path or URL;
 * Item(bits, type) then takes the next field and returns a Value that the checks open with asInt,
 * asText, asBytes or asReal. Successive reads on one Reader continue where the last one stopped,
 * so the order of calls within a test matters. The log hook and the TZ variable are shared beyond
 * a single Reader, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "kavro/Avscope/AAA_AnalyzerBase.h"
#include "kavro/Avscope/AvscopeLog.h"
#include "kavro/testing/Support.h"

namespace av = kavro::avscope;
namespace kt = kavro::testing;
using Base = av::AAA_AnalyzerBase;

namespace {

struct Reader : Base {
    explicit Reader(std::vector<uint8_t> bytes) {
        // The bytes are moved into a shared vector, so a Reader built from a temporary list keeps
        // its data after the constructor ends.
        initWithData(std::make_shared<std::vector<uint8_t>>(std::move(bytes)));
    }
};

// Collects the log while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        // The hook holds a pointer to this object, so a LogCapture must stay where it was built; a
        // copy would leave the hook filling the first object's lines.
        av::SetLogHook([this](const std::string& l) { lines.push_back(l); });
    }
    // Clears the hook before lines is destroyed, since a later log call would otherwise write to a
    // dead vector. It sets no hook instead of restoring an earlier one, so two captures must not
    // overlap.
    ~LogCapture() { av::SetLogHook(nullptr); }
};

TEST(BitReader, EveryItemYieldsItsOwnBitsRightAligned) {
    struct Case {
        const char* what;
        uint64_t skip;  // bits skipped first
        uint64_t n;
        std::vector<uint8_t> want;
    } cases[] = {
        {"12 bits at offset 4", 4, 12, {0x0B, 0xCD}},
        {"first nibble", 0, 4, {0x0A}},
        {"second nibble", 4, 4, {0x0B}},
        {"4 bits at offset 6", 6, 4, {0x0F}},  // ...11 | 11...: last two of AB, first two of CD
        {"1 bit at offset 0", 0, 1, {0x01}},
        {"1 bit at offset 1", 1, 1, {0x00}},
        {"1 bit at offset 2", 2, 1, {0x01}},
        {"8 bits at offset 3", 3, 8, {0x5E}},  // 1010 1011 1100 -> bits 3..10 = 0101 1110
        {"24 bits", 0, 24, {0xAB, 0xCD, 0xEF}},
        {"17 bits at offset 7", 7, 17, {0x01, 0xCD, 0xEF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r({0xAB, 0xCD, 0xEF, 0x12});
        // Padding moves the position without producing bytes, which brings the next read to any
        // bit offset; a skip of 0 must change nothing.
        r.Item(c.skip, Base::Padding);
        EXPECT_EQ(r.Item(c.n, Base::Raw).asBytes(), c.want);
        // The position is split into whole bytes and leftover bits. Skipping 7 and reading 17
        // gives 24 bits, so byte 3 and bit offset 0.
        EXPECT_EQ(r.position() * 8 + r.positionBitOffset(), c.skip + c.n);
    }
}

TEST(BitReader, BitShiftExtractsInPlace) {
    uint8_t b[] = {0xAB, 0xCD};
    // The length goes in as the bytes available and comes back as the bytes the field fills: 4
    // bits fit in one byte, so 2 becomes 1.
    size_t len = 2;
    av::BufferBitShift(b, 4, 6, &len);  // a 4-bit field at offset 6
    ASSERT_EQ(len, 1u);
    EXPECT_EQ(b[0], 0x0F);
    size_t none = 0;
    av::BufferBitShift(b, 3, 5, &none);  // an empty buffer is left alone
    EXPECT_EQ(none, 0u);
}

TEST(BitReader, BigEndianWidths) {
    struct Case {
        uint64_t n;
        std::vector<uint8_t> bytes;
        int64_t want;
    } cases[] = {
        {8, {0xFE}, 0xFE},
        {4, {0xA0}, 0x0A},
        {1, {0x80}, 1},
        {16, {0x12, 0x34}, 0x1234},
        {32, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {32, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {32, {0x80, 0, 0, 0}, INT32_MIN},
        {24, {1, 2, 3}, -1},
        {12, {1, 2}, -1},
        {31, {1, 2, 3, 4}, -1},
    };
    // Widths of 1, 4, 8, 16 and 32 bits give a number here, while 12, 24 and 31 give -1. The
    // 32-bit result is signed, so four FF bytes also read as -1, and that value alone does not
    // prove a rejected width.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Reader r(c.bytes);
        EXPECT_EQ(r.Item(c.n, Base::BigEndian).asInt(), c.want);
    }
    EXPECT_EQ(av::NumberFromDataBE({0xFF, 0xFF, 0xFF, 0xFE}), 0xFFFFFFFEu);
    // Missing bytes count as zeros on the right, so a lone 01 lands in the top byte.
    EXPECT_EQ(av::NumberFromDataBE({0x01}), 0x01000000u);
    // Only the first two bytes count; EF is ignored.
    EXPECT_EQ(av::NumberFromData16BE({0xAB, 0xCD, 0xEF}), 0xABCDu);
    EXPECT_EQ(av::NumberFromData16BE({}), 0u);
}

TEST(BitReader, PeeksDoNotMove) {
    Reader r({0x48, 0x44, 0x4D, 0x56, 0x01});
    EXPECT_EQ(r.GetIndicator(), 0x48444D56u);
    // The top nibble of 0x48 is 4.
    EXPECT_EQ(r.GetTagID(4), 0x04);
    EXPECT_EQ(r.Item(4, Base::BigEndian).asInt(), 0x04);  // the same bits as the peek
    EXPECT_EQ(r.position(), 0u);
    EXPECT_EQ(r.positionBitOffset(), 4u);
    // Starts at bit 4, after the nibble just read: the remaining 8, then 44, right-aligned in two
    // bytes.
    EXPECT_EQ(r.GetValue(12, Base::Raw), (std::vector<uint8_t>{0x08, 0x44}));
    Reader s({0x48, 0x44, 0x4D, 0x56, 0x01});
    EXPECT_EQ(s.ReadIndicator(), 0x48444D56u);
    EXPECT_EQ(s.position(), 4u);
    EXPECT_EQ(s.GetIndicator(), 0x01000000u);  // zeros past the end
    Reader none({});
    EXPECT_EQ(none.GetIndicator(), 0u);
    EXPECT_EQ(none.GetTagID(8), 0);
}

std::string text(uint8_t b, Base::ItemType t, uint64_t n = 8) {
    // Three zero bytes follow the code, so fields of up to 32 bits stay inside the data.
    Reader r({b, 0, 0, 0});
    return r.Item(n, t).asText();
}

TEST(CodeTables, NamesAndNumbers) {
    struct Case {
        Base::ItemType type;
        uint8_t code;
        const char* want;
    } cases[] = {
        {Base::CharacterSet, 0x01, "UTF-8"},
        {Base::CharacterSet, 0x02, "UTF-16 Big Endian"},
        {Base::CharacterSet, 0x03, "Shift JIS"},
        {Base::CharacterSet, 0x04, "EUC-KR"},
        {Base::CharacterSet, 0x05, "GB18030-2000"},
        {Base::CharacterSet, 0x06, "CN-GB"},
        {Base::CharacterSet, 0x07, "BIG5"},
        {Base::CharacterSet, 0x81, "ISDB"},
        {Base::CharacterSet, 0x90, "ASCII"},
        {Base::CharacterSet, 0x91, "ISO 8859-1"},
        {Base::CharacterSet, 0x99, "ISO 8859-9"},
        {Base::CharacterSet, 0x00, "unknown"},
        {Base::CharacterSet, 0x08, "unknown"},
        {Base::CharacterSet, 0x9A, "unknown"},
        {Base::PulldownType, 0, "no pulldown"},
        {Base::PulldownType, 1, "2:2"},
        {Base::PulldownType, 2, "3:2"},
        {Base::PulldownType, 7, "0x07"},
        {Base::PlayListAttribute, 1, "Real Playlist"},
        {Base::PlayListAttribute, 2, "Virtual Playlist"},
        {Base::PlayListAttribute, 9, "reserved (09)"},
        {Base::ProTimecode, 1, "Increment"},
        {Base::ProTimecode, 2, "UnIncrement"},
        {Base::ProTimecode, 3, "NoTC"},
        {Base::ProTimecode, 0, "reserved"},
        {Base::VideoFormat, 1, "480i"},
        {Base::VideoFormat, 2, "576i"},
        {Base::VideoFormat, 3, "480p"},
        {Base::VideoFormat, 4, "1080i"},
        {Base::VideoFormat, 5, "720p"},
        {Base::VideoFormat, 6, "1080p"},
        {Base::VideoFormat, 0, "reserved"},
        {Base::VideoFormat, 7, "reserved"},
        {Base::AspectRatio, 2, "4:3"},
        {Base::AspectRatio, 3, "16:9"},
        {Base::AspectRatio, 1, "0x01"},
        {Base::TimeZone, 0x73, "-9:30 DST"},
        {Base::TimeZone, 0x12, "+9:00 "},
        {Base::TimeZone, 0x1E, "UNDEFINED"},
        {Base::TimeZone, 0x00, "+0:00 "},
    };
    for (const Case& c : cases) {
        // The code appears in decimal in a failure message, so 0x90 shows as 144.
        SCOPED_TRACE(std::string(Base::ItemTypeName(c.type)) + " " + std::to_string(c.code));
        EXPECT_EQ(text(c.code, c.type), c.want);
    }
    // Codes outside the table come back as themselves: 5 gives 5 and 0 gives 0.
    const std::pair<uint8_t, int64_t> widths[] = {{1, 1920}, {2, 1440}, {3, 1280}, {4, 720}, {5, 5}, {0, 0}};
    for (const auto& [code, want] : widths) {
        Reader r({code});
        EXPECT_EQ(r.Item(8, Base::HorizontalSize).asInt(), want);
    }
    // Codes 0 and 9 fall back to the rate of code 1, and 7 shares the rate of 6.
    const std::pair<uint8_t, double> rates[] = {{1, 24000.0 / 1001},
                                                {2, 24},
                                                {3, 25},
                                                {4, 30000.0 / 1001},
                                                {5, 50},
                                                {6, 60000.0 / 1001},
                                                {7, 60000.0 / 1001},
                                                {0, 24000.0 / 1001},
                                                {9, 24000.0 / 1001}};
    for (const auto& [code, want] : rates) {
        SCOPED_TRACE(code);
        Reader r({code});
        const av::Value v = r.Item(8, Base::FrameRate);
        ASSERT_TRUE(v.is(av::Value::Kind::Real));
        // The expected rate goes through float and back because the comparison is exact; 24000.0 /
        // 1001 kept in double would differ in its low digits.
        EXPECT_EQ(v.asReal(), static_cast<double>(static_cast<float>(want)));  // single precision
    }
    // Known codes yield a Real; code 3 is not in the table and yields its own number as an Int.
    const std::pair<uint8_t, av::Value> frequencies[] = {
        {1, av::Value::Real(48000)}, {4, av::Value::Real(96000)}, {5, av::Value::Real(192000)}, {3, av::Value::Int(3)}};
    for (const auto& [code, want] : frequencies) {
        Reader r({code});
        EXPECT_EQ(r.Item(8, Base::SamplingFrequency), want);
    }
    // Names are strings of their own, not the enumerator spelling: StringType gives String.
    EXPECT_STREQ(Base::ItemTypeName(Base::PlayListAttribute), "PlaylistAttribte");
    EXPECT_STREQ(Base::ItemTypeName(Base::ProTimecode), "PROTimecode");
    EXPECT_STREQ(Base::ItemTypeName(Base::StringType), "String");
}

TEST(CodeTables, TimecodeBinaryGroupAndDates) {
    Reader r({0x12, 0x34, 0x56, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04});
    // Bytes are printed last to first as hex digits, so 12 34 56 01 becomes 01:56:34:12.
    EXPECT_EQ(r.Item(32, Base::Timecode).asText(), "01:56:34:12");
    // Four FF bytes mark an unset group; the next four are printed in stored order, unlike the
    // timecode.
    EXPECT_EQ(r.Item(32, Base::BinaryGroup).asText(), "UNDEFINED");
    EXPECT_EQ(r.Item(32, Base::BinaryGroup).asText(), "01:02:03:04");
    Reader shortGroup({1, 2});
    // A group of 16 bits is too short to be one and also reads as UNDEFINED.
    EXPECT_EQ(shortGroup.Item(16, Base::BinaryGroup).asText(), "UNDEFINED");

    kt::ScopedEnv tz;
    tz.set("TZ", "Asia/Tokyo");
    // Makes the C library take up the new TZ; it has to run before the date is converted, as the
    // expected seconds depend on the zone.
    tzset();
    // Each byte holds two decimal digits, written as hex: 20 13 is the year 2013.
    Reader d({0x20, 0x13, 0x07, 0x15, 0x09, 0x30, 0x45});
    const av::Value date = d.Item(56, Base::DateTime);
    ASSERT_TRUE(date.is(av::Value::Kind::Date));
    EXPECT_EQ(date.asInt(), 1373848245);  // 2013-07-15 09:30:45 +09:00
    tz.unset("TZ");
    tzset();
}

TEST(BitReader, ReadsNeverLeaveTheData) {
    LogCapture log;
    Reader r({0x12, 0x34, 0x56});
    r.Item(8, Base::Padding);
    EXPECT_TRUE(log.lines.empty());  // padding reads nothing
    // Two of the four bytes exist, 34 and 56; the rest are filled with zeros on the right.
    EXPECT_EQ(r.Item(32, Base::BigEndian).asInt(), static_cast<int32_t>(0x34560000));
    ASSERT_EQ(log.lines.size(), 1u);
    // The numbers match this read: byte position 1, 4 bytes wanted, 3 bytes of data.
    EXPECT_EQ(log.lines[0], "Read item underflow (1.4) 3");
    // Already at the end: nothing is read, b0 is 0.
    EXPECT_EQ(r.Item(8, Base::VideoFormat).asText(), "reserved");
    EXPECT_TRUE(r.Item(64, Base::Raw).asBytes().empty());
    // A huge item allocates only what remains.
    Reader big({1, 2, 3, 4});
    const av::Value all = big.Item(8ull * 0xFFFFFFFFull, Base::Raw);
    EXPECT_LE(all.asBytes().size(), 4u);
    // The position moves by the width asked for, not by the bytes found, so it can lie far beyond
    // the 4 bytes of data.
    EXPECT_EQ(big.position(), 0xFFFFFFFFull);  // 64-bit positions do not wrap
    EXPECT_FALSE(big.JumpTo(2));               // never backwards
    Reader j({1, 2, 3, 4});
    EXPECT_TRUE(j.JumpTo(2));
    EXPECT_FALSE(j.JumpTo(1));
    EXPECT_FALSE(j.JumpTo(4));  // at the end: nothing to read there
    // Refused jumps leave the position where the last good one put it.
    EXPECT_EQ(j.position(), 2u);
}

TEST(BitReader, TextsStayInTheirField) {
    Reader r({'A', 'B', 'C', 0xC3, 'D', 'E', 'F'});
    // The first argument is the field width in bits, the second the text length in bytes. The
    // reader moves on by the field width, so the next text starts at C.
    EXPECT_EQ(r.ItemString(16, 200), "AB");  // a length beyond the field is cut to it
    EXPECT_EQ(r.ItemString(24, 3), "C?D");   // other bytes never end the text
    // A length shorter than the field cuts the text: F belongs to the field but is left out.
    EXPECT_EQ(r.ItemString(16, 1), "E");
}

TEST(BitReader, FilesAndUrls) {
    kt::TempDir dir;
    ASSERT_TRUE(kt::writeFile(dir.file("a b.CPI"), "HDMV"));
    Reader r({});
    r.initWithPath(dir.file("a b.CPI"));
    EXPECT_TRUE(r.hasFilePath());
    EXPECT_EQ(r.filePath(), dir.file("a b.CPI"));
    EXPECT_EQ(r.GetIndicator(), 0x48444D56u);
    // The URL's %20 must be decoded to a space to find the same file.
    r.initWithURL("file://" + dir.file("a%20b.CPI"));
    EXPECT_EQ(r.dataLength(), 4u);
    r.initWithPath(dir.file("missing"));
    // A path that cannot be loaded is still remembered, but the data of the previous file is gone.
    EXPECT_TRUE(r.hasFilePath());
    EXPECT_FALSE(r.hasData());
    EXPECT_EQ(r.GetIndicator(), 0u);
    r.initWithURL("https://example.com/INDEX.BDM");
    // A URL that is not a file URL also drops the path kept from the call before.
    EXPECT_FALSE(r.hasFilePath());
    EXPECT_FALSE(r.hasData());
}

}  // namespace
