/*
 * Checks the basic atom classes against bytes built by hand: header parsing, sibling search,
 * unparsed children, small fixed atoms, text dumps and the 1904 clock. The helpers build
 * big-endian atoms, load them into a buffer of exactly that size, and collect what an atom writes
 * back. Most failure checks look at the exact result code, and many also require the buffer
 * position to be back where the atom began, since callers retry or search from there. Tests build
 * their own buffers; the replaceable clock is the one piece of shared state, and the test that
 * changes it puts it back.
 */
#include "kavro/quicktime/QuickTimeAtom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SorvexQuickTime64Atom;

namespace {

typedef std::vector<uint8_t> Bytes;

void Put32(Bytes& b, uint32_t v) {
    // Goes from the top byte down, so 0x01020304 is appended as 01 02 03 04. The counter must be
    // signed, or `i >= 0` would never become false.
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(Bytes& b, uint64_t v) {
    for (int i = 7; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The size word counts its own 8-byte header, so Atom("moov", "xyz") is 11 bytes long. The payload
// is a std::string so that it can contain zero bytes.
Bytes Atom(const char* code, const std::string& payload) {
    Bytes b;
    Put32(b, static_cast<uint32_t>(8 + payload.size()));
    // FourCC takes an array of four characters plus the terminator, and `code` has decayed to a
    // pointer, so the cast restores the array type. Pass four-letter literals only.
    Put32(b, FourCC(*(const char(*)[5])code));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A buffer holding exactly the given bytes.
void Load(FileBuffer& buffer, const Bytes& bytes) {
    // The exact size matters: with no spare bytes behind the data, a read past the end shows up as
    // an error. A failed ASSERT leaves only this function, and the calling test carries on.
    ASSERT_EQ(buffer.Alloc(bytes.size(), 0, 1), 0u);
    if (!bytes.empty()) {
        ASSERT_EQ(buffer.WriteBytes(bytes.data(), bytes.size()), 0u);
    }
    // Writing moved the position to the end, so it has to go back before anything can be read.
    ASSERT_EQ(buffer.Seek(0, 0), 0u);
}

// Returns only the bytes up to the final position, so `room` may be larger than the atom.
Bytes Written(QuickTimeAtom& atom, uint64_t room) {
    FileBuffer out;
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(out.Alloc(room, 0, 1), 0u);
    EXPECT_EQ(atom.Write(out), 0u);
    return Bytes(out.Begin(), out.Begin() + out.position);
}

TEST(AtomHeader, MalformedHeadersEndWithTheirCodes) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t anyType;   // Read(buffer)
        uint32_t typed;     // Read(buffer, "free")
        uint32_t unparsed;  // UnparsedAtom::Read
        uint32_t find;      // Find(buffer, "moov", large)
    };
    // One byte short of the 8-byte header, so there is no complete type to read.
    Bytes seven = {0, 0, 0, 9, 'f', 'r', 'e'};
    Bytes zero;
    Put32(zero, 0);
    Put32(zero, FourCC("free"));
    std::vector<Case> cases = {
        {"empty", {}, 4, 4, 4, 3},
        {"seven bytes", seven, 4, 4, 4, 3},
        {"size 0", zero, 11, 0, 11, 3},
        {"extended size truncated", Bytes{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0}, 4, 4, 4, 3},
        {"payload past the end", Atom("free", "abcd") + Bytes{}, 0, 0, 0, 3},
    };
    // The size word claims more than is there.
    cases.back().bytes[3] = 200;
    // The header reads still succeed, as they do not need the payload. UnparsedAtom loads it, and
    // 200 - 8 = 192 bytes are not there.
    cases.back().unparsed = 4;
    // Sizes smaller than the header itself. 0 and 1 are left out because they have meanings of
    // their own. The extra word makes 12 bytes available, so the failure comes from the size and
    // not from missing data.
    for (uint32_t s = 2; s < 8; ++s) {
        Bytes b;
        Put32(b, s);
        Put32(b, FourCC("free"));
        Put32(b, 0);
        cases.push_back({"size 2..7", b, 4, 4, 4, 3});
    }
    // An extended header takes 16 bytes, so 15 is the largest impossible size. With 24 bytes
    // present, truncation cannot be the cause.
    for (uint64_t ext : {0ull, 1ull, 8ull, 15ull}) {
        Bytes b;
        Put32(b, 1);
        Put32(b, FourCC("free"));
        Put64(b, ext);
        Put64(b, 0);
        cases.push_back({"extended size below 16", b, 4, 4, 4, 3});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileBuffer buffer;
        Load(buffer, c.bytes);
        QuickTimeAtom header;
        EXPECT_EQ(header.Read(buffer), c.anyType);
        // Checked on failure only, because a successful header read leaves the position behind the
        // header.
        if (c.anyType) {
            EXPECT_EQ(buffer.position, 0);
        }
        buffer.Seek(0, 0);
        EXPECT_EQ(header.Read(buffer, FourCC("free")), c.typed);
        if (c.typed) {
            EXPECT_EQ(buffer.position, 0);
        }
        buffer.Seek(0, 0);
        UnparsedAtom unparsed;
        EXPECT_EQ(unparsed.Read(buffer), c.unparsed);
        if (c.unparsed) {
            EXPECT_EQ(buffer.position, 0);
        }
        buffer.Seek(0, 0);
        // Find has one answer, 3, for both a missing atom and a malformed sibling, so a caller
        // cannot tell them apart.
        EXPECT_EQ(QuickTimeAtom::Find(buffer, FourCC("moov"), UINT64_MAX), c.find);
    }
}

TEST(AtomHeader, TypedReadOfAnotherTypeKeepsTheCode) {
    FileBuffer buffer;
    Load(buffer, Atom("tkhd", "xxxx"));
    QuickTimeAtom atom;
    EXPECT_EQ(atom.Read(buffer, FourCC("mvhd")), 6u);
    EXPECT_EQ(atom.Type(), FourCC("tkhd"));
    EXPECT_EQ(buffer.position, 0);
    // The flags class reports the same mismatch as 4, where the plain header gave 6. The four
    // payload bytes are enough for version and flags, so the type is what fails.
    QuickTimeAtomStandardToFlags flags;
    EXPECT_EQ(flags.Read(buffer, FourCC("mvhd")), 4u);
    EXPECT_EQ(buffer.position, 0);
}

TEST(AtomHeader, ExtendedSizeRoundTrips) {
    Bytes ext;
    // A size word of 1 means the real size follows the type as 64 bits. Here 24 is the 16-byte
    // header plus 8 bytes of payload.
    Put32(ext, 1);
    Put32(ext, FourCC("uuid"));
    Put64(ext, 24);
    Put64(ext, 0x0102030405060708ull);
    FileBuffer buffer;
    Load(buffer, ext);
    UnparsedAtom atom;
    ASSERT_EQ(atom.Read(buffer), 0u);
    EXPECT_EQ(atom.size, 24u);
    EXPECT_EQ(atom.dataSize, 8u);
    EXPECT_EQ(buffer.remaining, 0);
    // Fits in 32 bits: written back with an 8-byte header.
    Bytes expected;
    Put32(expected, 16);
    Put32(expected, FourCC("uuid"));
    Put64(expected, 0x0102030405060708ull);
    EXPECT_EQ(Written(atom, 64), expected);

    // A size that does not fit in 32 bits keeps the 16-byte header.
    QuickTimeAtom big(FourCC("mdat"));
    big.size = 0x100000010ull;
    // For a bare QuickTimeAtom, Size() is the length of the header, not the stored `size`.
    EXPECT_EQ(big.Size(), 16u);
    MdatAtomPrefix mdat;
    mdat.SetSize((1ull << 32) + 8);
    Bytes head;
    Put32(head, 1);
    Put32(head, FourCC("mdat"));
    Put64(head, (1ull << 32) + 8);
    EXPECT_EQ(Written(mdat, 16), head);
    MdatAtomPrefix empty;
    FileBuffer out;
    ASSERT_EQ(out.Alloc(16, 0, 1), 0u);
    // Without SetSize there is no length to put in the header, so the write is refused with 12 and
    // nothing goes out.
    EXPECT_EQ(empty.Write(out), 12u);
    EXPECT_EQ(out.position, 0);
}

TEST(AtomHeader, WriteNeedsRoom) {
    UnparsedAtom atom;
    atom.SetPayload(FourCC("abcd"), (const uint8_t*)"12345", 5);
    // The atom needs 8 + 5 = 13 bytes. The rooms stop before the size word, after it, after the
    // header, and one byte before the end.
    for (uint64_t room : {0, 4, 8, 12}) {
        FileBuffer out;
        ASSERT_EQ(out.Alloc(room, 0, 1), 0u);
        EXPECT_EQ(atom.Write(out), 5u) << room;
    }
    QuickTimeAtomStandardToModificationTime times(FourCC("mvhd"));
    FileBuffer out;
    // One byte less than the 20 needed: 8 for the header, 4 for version and flags, and 4 for each
    // time.
    ASSERT_EQ(out.Alloc(19, 0, 1), 0u);
    EXPECT_EQ(times.Write(out), 5u);
    EXPECT_EQ(Written(times, 20).size(), 20u);
}

TEST(AtomHeader, FlagsAndTimesRoundTrip) {
    QuickTimeAtomStandardToModificationTime a(FourCC("mdhd"));
    // The version must survive the round trip but does not widen the times: the atom is still 20
    // bytes below.
    a.version = 1;
    a.SetFlags(0x010203);
    // Above 2,147,483,647, so a signed 32-bit step anywhere on the way would spoil it.
    a.creationTime = 3000000000u;
    a.modificationTime = 7;
    Bytes bytes = Written(a, 64);
    ASSERT_EQ(bytes.size(), 20u);
    FileBuffer buffer;
    Load(buffer, bytes);
    QuickTimeAtomStandardToModificationTime b;
    ASSERT_EQ(b.Read(buffer, FourCC("mdhd")), 0u);
    EXPECT_EQ(b.version, 1);
    EXPECT_EQ(b.Flags(), 0x010203u);
    EXPECT_EQ(b.creationTime, 3000000000u);
    EXPECT_EQ(b.modificationTime, 7u);
    // Truncated by one byte: 4, position kept.
    bytes.pop_back();
    Load(buffer, bytes);
    EXPECT_EQ(b.Read(buffer), 4u);
    EXPECT_EQ(buffer.position, 0);
}

TEST(AtomFind, SearchesSiblings) {
    Bytes file = Atom("ftyp", "abcd") + Atom("free", "") + Atom("moov", "xyz") + Atom("mdat", "0123456789");
    FileBuffer buffer;
    Load(buffer, file);
    EXPECT_EQ(QuickTimeAtom::Find(buffer, FourCC("moov"), 0), 3u);
    EXPECT_EQ(QuickTimeAtom::Find(buffer, FourCC("moov"), file.size()), 0u);
    // On success the buffer is left at the start of the atom found, behind the 12-byte ftyp and
    // the 8-byte free.
    EXPECT_EQ(buffer.position, 20);
    buffer.Seek(0, 0);
    EXPECT_EQ(QuickTimeAtom::GetFourccOfCurrentAtom(buffer), FourCC("ftyp"));
    EXPECT_EQ(buffer.position, 0);
    // The limit covers only the first two siblings.
    EXPECT_EQ(QuickTimeAtom::Find(buffer, FourCC("moov"), 20), 3u);
    buffer.Seek(0, 0);
    EXPECT_EQ(QuickTimeAtom::Find(buffer, FourCC("none"), UINT64_MAX), 3u);
    EXPECT_EQ(buffer.position, 0);

    // A zero-size sibling ends the search.
    Bytes zero;
    Put32(zero, 0);
    Put32(zero, FourCC("skip"));
    Bytes withZero = Atom("ftyp", "") + zero + Atom("moov", "");
    Load(buffer, withZero);
    EXPECT_EQ(QuickTimeAtom::Find(buffer, FourCC("moov"), UINT64_MAX), 3u);
    buffer.Seek(8, 0);
    // With no valid header at the position the answer is 0, and the position still does not move.
    EXPECT_EQ(QuickTimeAtom::GetFourccOfCurrentAtom(buffer), 0u);
    EXPECT_EQ(buffer.position, 8);

    // Siblings with 64-bit sizes are skipped by their extended size.
    Bytes ext;
    Put32(ext, 1);
    Put32(ext, FourCC("wide"));
    Put64(ext, 20);
    Put32(ext, 0);
    Load(buffer, ext + Atom("moov", ""));
    EXPECT_EQ(QuickTimeAtom::Find(buffer, FourCC("moov"), UINT64_MAX), 0u);
    EXPECT_EQ(buffer.position, 20);
    // An extended size far beyond the buffer stops the walk.
    ext[8] = 0x80;
    // Byte 8 is the top byte of the 64-bit size, which becomes 0x8000000000000014. That would be
    // negative as a signed number, so adding it to the position unchecked could send the walk
    // backwards.
    Load(buffer, ext + Atom("moov", ""));
    EXPECT_EQ(QuickTimeAtom::Find(buffer, FourCC("moov"), UINT64_MAX), 3u);
    EXPECT_EQ(buffer.position, 0);
}

TEST(UnparsedChildren, FirstOfACodeWinsAndCodeOrderIsKept) {
    Bytes children = Atom("udta", "U1") + Atom("meta", "M") + Atom("free", "") + Atom("udta", "second");
    FileBuffer buffer;
    Load(buffer, children);
    UnparsedAtomMap map;
    // The loop ends only if each call moves past its child, including the second udta that is not
    // kept. On an error the ASSERT leaves the test, so it cannot spin.
    while (buffer.remaining > 0)
        ASSERT_EQ(ReadUnparsedChild(buffer, map), 0u);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(UnparsedAtomsSize(map), 10u + 9u + 8u);
    FileBuffer out;
    // Sized by UnparsedAtomsSize alone, so a total that is too small makes the write fail.
    ASSERT_EQ(out.Alloc(UnparsedAtomsSize(map), 0, 1), 0u);
    ASSERT_EQ(WriteUnparsedAtoms(out, map), 0u);
    // Output follows the numeric order of the codes, free, meta, udta, and not the order in which
    // they were read.
    Bytes expected = Atom("free", "") + Atom("meta", "M") + Atom("udta", "U1");
    EXPECT_EQ(Bytes(out.Begin(), out.Begin() + out.length), expected);

    // Deep copies.
    UnparsedAtomMap copy = map;
    copy.at(FourCC("udta")).data[0] = 'X';
    EXPECT_EQ(map.at(FourCC("udta")).data[0], 'U');
    UnparsedAtom assigned;
    QuickTimeAtom& base = assigned;
    // Assigns through a base reference, which must still copy the payload into a buffer of its
    // own. A shared pointer would be caught by the last check.
    base = map.at(FourCC("meta"));
    EXPECT_EQ(assigned.dataSize, 1u);
    EXPECT_NE(assigned.data, map.at(FourCC("meta")).data);
}

TEST(UnparsedAtom, RoundTripsByteForByte) {
    std::string payload;
    for (int i = 0; i < 256; ++i)
        payload += static_cast<char>(i);
    Bytes original = Atom("XYZ1", payload);
    FileBuffer buffer;
    Load(buffer, original);
    UnparsedAtom atom;
    ASSERT_EQ(atom.Read(buffer), 0u);
    EXPECT_EQ(atom.Size(), original.size());
    EXPECT_EQ(Written(atom, original.size()), original);
    UnparsedAtom copy(atom);
    EXPECT_EQ(Written(copy, original.size()), original);
}

TEST(SmallAtoms, FreeFtypWide) {
    FreeAtom eight(8);
    EXPECT_EQ(eight.payloadSize, 0u);
    EXPECT_EQ(Written(eight, 8), Atom("free", ""));
    FreeAtom big(300);
    EXPECT_EQ(big.payloadSize, 292u);
    EXPECT_EQ(Written(big, 400), Atom("free", std::string(292, '\0')));
    // The size includes the header. A refused SetSize leaves the earlier payload of 292 in place.
    EXPECT_EQ(big.SetSize(8), 1u);
    EXPECT_EQ(big.payloadSize, 292u);
    EXPECT_EQ(big.SetSize(0x100000010ull), 0u);
    // Past 32 bits the header grows to 16 bytes, so the payload is 0x100000010 - 16.
    EXPECT_EQ(big.payloadSize, 0x100000000ull);
    EXPECT_EQ(big.Size(), 0x100000010ull);
    FileBuffer out;
    ASSERT_EQ(out.Alloc(100, 0, 1), 0u);
    EXPECT_EQ(big.Write(out), 5u);

    FtypAtom ftyp;
    // The explicit length 12 keeps the zero bytes inside the literal, which would otherwise end it
    // after "qt  ". With 12 more zeros and the header that makes 32.
    Bytes expected = Atom("ftyp", std::string("qt  \0\0\0\1qt  ", 12) + std::string(12, '\0'));
    EXPECT_EQ(ftyp.Size(), 32u);
    EXPECT_EQ(Written(ftyp, 32), expected);
    FileBuffer shortBuffer;
    ASSERT_EQ(shortBuffer.Alloc(31, 0, 1), 0u);
    EXPECT_EQ(ftyp.Write(shortBuffer), 5u);
    // Reading one reads only its header.
    FileBuffer in;
    Load(in, expected);
    FtypAtom read(FourCC("mp42"));
    EXPECT_EQ(read.Read(in), 0u);
    EXPECT_EQ(read.size, 32u);
    // The brands are not consumed, so a caller has to skip the remaining 24 bytes itself.
    EXPECT_EQ(in.position, 8);

    WideAtom wide;
    EXPECT_EQ(Written(wide, 8), Atom("wide", ""));
}

TEST(AtomDump, PrintAndCatTexts) {
    QuickTimeAtomStandardToModificationTime times(FourCC("mvhd"));
    times.size = 108;
    times.SetFlags(0x0000ff);
    times.creationTime = 3;
    times.modificationTime = 4;
    // The leading "x" shows that Cat appends to the string and does not replace it.
    std::string text = "x";
    times.Cat(&text, 1);
    EXPECT_EQ(text,
              "x|\tSize: 108\n|\tType: mvhd\n|\tVersion: 0\n|\tFlags: 00 00 ff\n"
              "|\tCreation Time: 3\n|\tModification Time: 4\n");
    // A null string must simply be tolerated; the check is that this call returns.
    times.Cat(nullptr, 1);

    UnparsedAtom atom;
    std::string payload = "abcdefghijklmnopqrstuvwxyz0\n1";
    payload += '\0';
    payload += "2";
    atom.SetPayload(FourCC("abcd"), reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    atom.size = 8 + payload.size();
    text.clear();
    atom.Cat(&text, 0);
    // Lines break after 25 characters or at a newline: 'a' to 'y' fill the first, "z0" ends at the
    // newline, and "1", a zero byte and "2" come out as "12".
    EXPECT_EQ(text,
              "***** UnparsedAtom Begin\n|\tSize: 39\n|\tType: abcd\n|\tDataSize: 31\n|\tData: \n"
              "|\t|\tabcdefghijklmnopqrstuvwxy\n|\t|\tz0\n|\t|\t12\n"
              "***** UnparsedAtom End\n");
    // Print writes the zero byte that Cat leaves out.
    ::testing::internal::CaptureStdout();
    atom.Print(0);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              text.substr(0, text.find("12\n") + 1) + std::string("\0", 1) + text.substr(text.find("12\n") + 1));

    // A meta payload is not wrapped: its 30 characters stay on one line where other types would
    // break at 25.
    UnparsedAtom meta;
    std::string long30(30, 'm');
    meta.SetPayload(FourCC("meta"), reinterpret_cast<const uint8_t*>(long30.data()), long30.size());
    text.clear();
    meta.Cat(&text, 0);
    EXPECT_NE(text.find("|\t|\t" + long30 + "\n***** UnparsedAtom End"), std::string::npos);

    UnparsedAtom empty;
    empty.type = FourCC("none");
    text.clear();
    empty.Cat(&text, 0);
    EXPECT_EQ(
        text,
        "***** UnparsedAtom Begin\n|\tSize: 0\n|\tType: none\n|\tDataSize: 0\n|\tData: \n***** UnparsedAtom End\n");

    FreeAtom free(35);
    text.clear();
    free.Cat(&text, 0);
    // The 27 payload bytes are zeros in the file but appear as spaces in the dump, 25 on the first
    // line and 2 on the second.
    EXPECT_EQ(text, "***** FreeAtom Begin\n|\tSize: 35\n|\tType: free\n|\tFree Payload Size: 27\n|\t|\t" +
                        std::string(25, ' ') + "\n|\t|\t  \n***** FreeAtom End\n");
    ::testing::internal::CaptureStdout();
    free.Print(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), text);
}

TEST(AtomTimes, SecondsSince1904) {
    QuickTimeAtomStandardToModificationTime::SetUnixClock([]() -> int64_t { return 0; });
    // At Unix time 0 only the offset from 1904 to 1970 is left: 66 years with 17 leap days are
    // 24,107 days of 86,400 seconds.
    EXPECT_EQ(QuickTimeAtomStandardToModificationTime::GetNumSecondsSinceMidnightJanuaryFirst1904(), 2082844800);
    QuickTimeAtomStandardToModificationTime::SetUnixClock([]() -> int64_t { return 1700000000; });
    EXPECT_EQ(QuickTimeAtomStandardToModificationTime::GetNumSecondsSinceMidnightJanuaryFirst1904(),
              1700000000LL + 2082844800LL);
    // Null brings back the real clock. The setting is static, so without this later code in the
    // same process would keep getting the fixed time.
    QuickTimeAtomStandardToModificationTime::SetUnixClock(nullptr);
    int64_t now = QuickTimeAtomStandardToModificationTime::GetNumSecondsSinceMidnightJanuaryFirst1904();
    EXPECT_GT(now, 1700000000LL + 2082844800LL);
    EXPECT_EQ(KavroMetaDataHandlerName, "Kavro MET");
}

}  // namespace
