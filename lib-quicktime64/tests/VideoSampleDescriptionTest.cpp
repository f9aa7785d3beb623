/*
 * Builds QuickTime sample description lists byte by byte, has SampleDescriptionAtom parse them,
 * and checks the query results, the parsed fields and the bytes written back. The helpers nest:
 * VideoFixed gives the fixed fields, child atoms are appended, Finished patches the size, Stsd
 * wraps the entries, and ReadList loads and reads the result. A result of 0 means success, and the
 * other codes pinned here tell one kind of refusal from another. The last test takes its input
 * from ffmpeg instead and compares the parsed values with what a probe of the same file reports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "kavro/quicktime/SampleDescriptionAtom.h"
#include "kavro/testing/Support.h"

using namespace SorvexQuickTime64Atom;
using namespace movietest;

namespace {

// The 86-byte fixed part of a video description (size patched later).
Bytes VideoFixed(const char* format, uint16_t width, uint16_t height, const char* name, uint8_t nameLength) {
    // The size field stays 0 here because children are still to be appended; Finished fills it in.
    // The fields add up to 16 bytes of header, 20 up to the height, 14 up to the frame count, 32
    // of name and 4 at the end: 86.
    Bytes b;
    b.u32(0).code(format).zeros(6).u16(1);
    b.u16(0).u16(0).code("appl").u32(0).u32(512).u16(width).u16(height);
    // The two resolutions are 16.16 fixed point: 0x0048 is 72 in the upper half, which the dump
    // test expects as 72.000000.
    b.u32(0x00480000).u32(0x00480000).u32(0).u16(1);
    uint8_t compressor[32] = {};
    // The name is a length byte followed by up to 31 characters, zero padded to 32 bytes. The
    // length is written as given and not derived from the name, so the caller must keep the two in
    // step.
    compressor[0] = nameLength;
    std::memcpy(compressor + 1, name, std::min<size_t>(std::strlen(name), 31));
    b.raw(compressor, 32).u16(24).u16(0xFFFF);
    return b;
}

// Without the extra byte the atom takes 18 bytes: 8 of header, 4 of kind and three 16-bit values.
// With it the atom takes 19, the full form of "nclx".
Bytes Colr(const char* kind, uint16_t p, uint16_t t, uint16_t m, bool extra = false) {
    Bytes body;
    body.code(kind).u16(p).u16(t).u16(m);
    if (extra)
        body.u8(0x80);
    return Atom("colr", body);
}

Bytes Pasp(uint32_t h, uint32_t v) {
    return Atom("pasp", Bytes().u32(h).u32(v));
}

// An stsd list around descriptions.
Bytes Stsd(const std::vector<Bytes>& entries, uint32_t count) {
    // The count is written as passed and not checked against the entries, which lets a test
    // declare more descriptions than the list holds.
    Bytes payload;
    payload.u32(0).u32(count);
    for (const Bytes& e : entries)
        payload.add(e);
    return Atom("stsd", payload);
}

// Has to come after the last append, since the size it stores at offset 0 covers the children and
// trailer present at that moment. The argument is taken by value, so the caller's bytes keep their
// unpatched size.
Bytes Finished(Bytes description) {
    return description.sizeAt(0);
}

// A description in the order the writer uses: colr, pasp, fiel, gama, clap,
// unparsed by code, then the four-byte trailer.
Bytes FullVideo() {
    // The round trip compares bytes, so the order of these appends matters: a different order
    // would read equally well but not match the output. The total is 86 + 18 + 16 + 10 + 12 + 40 +
    // 12 + 20 + 4 = 218 bytes, small enough for the size to fit in its lowest byte, which the
    // malformed cases rely on.
    Bytes d = VideoFixed("avc1", 1920, 1080, "H.264", 5);
    d.add(Colr("nclc", 1, 1, 1));
    d.add(Pasp(4, 3));
    d.add(Atom("fiel", Bytes().u8(2).u8(6)));
    // Gamma in 16.16 fixed point: 2 + 0x3333 / 65536 is just under 2.2, shown as 2.200 in the
    // dump.
    d.add(Atom("gama", Bytes().u32(0x00023333)));
    d.add(Atom("clap", Bytes().u32(1920).u32(1).u32(1080).u32(1).u32(0).u32(1).u32(0).u32(1)));
    // "avcC" and "btrt" have no parsed form when read, so they are kept as raw atoms; they are
    // placed in code order to match the writer.
    d.add(Atom("avcC", Bytes().u8(1).u8(0x64).u8(0).u8(0x28)));
    d.add(Atom("btrt", Bytes().u32(0).u32(1000).u32(2000)));
    d.u32(0);
    return Finished(d);
}

// Reads a list on construction and keeps the buffer, the parsed atom and the result together, so
// that a test can also check where the read position ended. The handler type decides how the
// entries are interpreted and defaults to video.
struct ReadList {
    FileBuffer buffer;
    SampleDescriptionAtom stsd{kVide};
    uint32_t result = 0;
    explicit ReadList(const Bytes& bytes, uint32_t handler = kVide) : stsd(handler) {
        Load(buffer, bytes.v);
        result = stsd.Read(buffer);
    }
};

TEST(VideoSampleDescription, FullDescriptionReadsQueriesAndWritesBackByteForByte) {
    Bytes list = Stsd({FullVideo()}, 1);
    ReadList r(list);
    ASSERT_EQ(r.result, 0u);
    // The whole list must be consumed, trailer included: 16 bytes of list header plus the 218-byte
    // description, 234 in all.
    EXPECT_EQ(r.buffer.position, int64_t(list.size()));
    ASSERT_EQ(r.stsd.table.size(), 1u);

    uint32_t w = 0, h = 0, vendor = 0, hs = 0, vs = 0;
    // The version starts at 9 because the expected value is 0; a query that left its output
    // untouched would otherwise pass.
    uint16_t depth = 0, version = 9, p = 0, t = 0, m = 0;
    EXPECT_EQ(r.stsd.GetFrameDimensions(&w, &h), 0u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(r.stsd.GetVideoBitDepth(&depth), 0u);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(r.stsd.GetVideoCodecVendorType(&vendor), 0u);
    EXPECT_EQ(vendor, FourCC("appl"));
    EXPECT_EQ(r.stsd.GetVideoCodecVersion(&version), 0u);
    EXPECT_EQ(version, 0);
    char name[32];
    EXPECT_EQ(r.stsd.GetVideoCodecName(name), 0u);
    EXPECT_STREQ(name, "H.264");
    EXPECT_EQ(r.stsd.GetPixelAspectRatio(&hs, &vs), 0u);
    EXPECT_EQ(hs, 4u);
    EXPECT_EQ(vs, 3u);
    EXPECT_EQ(r.stsd.GetColorMatrix(&p, &t, &m), 0u);
    EXPECT_EQ(p + t + m, 3);
    VideoSampleDescription::ColorAtom::ColorParameterType kind{};
    EXPECT_EQ(r.stsd.GetColorParameterType(&kind), 0u);
    EXPECT_EQ(kind, VideoSampleDescription::ColorAtom::nclc);
    // With a colour atom present, a null output gives 1. Without one the same call gives 8, as
    // WithoutColourAtom checks, so the missing atom is reported ahead of the null pointer.
    EXPECT_EQ(r.stsd.GetColorParameterType(nullptr), 1u);
    uint32_t format = 0;
    EXPECT_EQ(r.stsd.GetDataFormat(&format), 0u);
    EXPECT_EQ(format, FourCC("avc1"));

    EXPECT_EQ(Written(r.stsd), list.v);

    // A copy holds the same descriptions and writes the same bytes.
    SampleDescriptionAtom copy(r.stsd);
    EXPECT_EQ(Written(copy), list.v);
}

TEST(VideoSampleDescription, ExtensionQueryCopiesKeptAtomsOnly) {
    ReadList r(Stsd({FullVideo()}, 1));
    ASSERT_EQ(r.result, 0u);
    uint64_t length = 0;
    // A null buffer asks for the length alone. It counts the payload without the 8-byte atom
    // header, so the 12-byte "avcC" reports 4.
    EXPECT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), nullptr, 0, &length), 0u);
    EXPECT_EQ(length, 4u);
    // One byte too few for the 4-byte payload. The sentinels 7 and 99 show that a refused query
    // writes neither part of the payload nor the length.
    uint8_t small[3] = {7, 7, 7};
    length = 99;
    EXPECT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), small, sizeof small, &length), 1u);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(small[0], 7);
    uint8_t payload[4] = {};
    EXPECT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), payload, sizeof payload, &length), 0u);
    EXPECT_EQ(payload[1], 0x64);
    // Parsed atoms are never returned; a missing length output is refused.
    EXPECT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("colr"), nullptr, 0, &length), 1u);
    EXPECT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), nullptr, 0, nullptr), 1u);
}

TEST(VideoSampleDescription, ListShapes) {
    // No entries: an empty table and 2 from every query.
    ReadList empty(Stsd({}, 0));
    EXPECT_EQ(empty.result, 0u);
    EXPECT_TRUE(empty.stsd.table.empty());
    uint32_t w = 0;
    // Either output of the dimension query may be null; the caller then gets just the other value.
    EXPECT_EQ(empty.stsd.GetFrameDimensions(&w, nullptr), 2u);
    EXPECT_EQ(empty.stsd.GetPixelAspectRatio(nullptr, nullptr), 2u);

    // Two entries: the queries answer for the first.
    Bytes second = Finished(VideoFixed("mp4v", 320, 240, "x", 1).u32(0));
    ReadList two(Stsd({FullVideo(), second}, 2));
    ASSERT_EQ(two.result, 0u);
    ASSERT_EQ(two.stsd.table.size(), 2u);
    EXPECT_EQ(two.stsd.GetFrameDimensions(&w, nullptr), 0u);
    EXPECT_EQ(w, 1920u);

    // A handler type outside the five is refused.
    ReadList odd(Stsd({FullVideo()}, 1), FourCC("abcd"));
    EXPECT_EQ(odd.result, 4u);

    // Another handler type never reads video descriptions.
    ReadList sound(Stsd({}, 0), FourCC("soun"));
    EXPECT_EQ(sound.stsd.GetFrameDimensions(&w, nullptr), 2u);
}

TEST(VideoSampleDescription, ExtensionListEndsAtZeroAtomOrAtItsSize) {
    // Closed by four zero bytes, followed by padding inside the size.
    Bytes closed = VideoFixed("avc1", 16, 16, "", 0);
    // The description is 86 + 16 + 4 + 8 = 114 bytes. Parsing of children stops at the zero word,
    // yet the position must still move past the 8 padding bytes, or a following entry would be
    // read from the wrong place.
    closed.add(Pasp(1, 1)).u32(0).zeros(8);
    Bytes list = Stsd({Finished(closed)}, 1);
    ReadList r(list);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.buffer.position, int64_t(list.size()));
    // The table holds base class pointers, so the cast both confirms that a video description was
    // created and gives access to its parsed atoms.
    auto* video = dynamic_cast<VideoSampleDescription*>(r.stsd.table[0]);
    ASSERT_NE(video, nullptr);
    EXPECT_NE(video->pixelAspectAtom, nullptr);
    EXPECT_TRUE(video->unparsedAtoms.empty());

    // No terminator: the list ends at the size.
    ReadList open(Stsd({Finished(VideoFixed("avc1", 16, 16, "", 0).add(Pasp(2, 1)))}, 1));
    ASSERT_EQ(open.result, 0u);
    uint32_t h = 0;
    EXPECT_EQ(open.stsd.GetPixelAspectRatio(&h, nullptr), 0u);
    EXPECT_EQ(h, 2u);
}

TEST(VideoSampleDescription, RepeatedExtensionAtoms) {
    Bytes d = VideoFixed("avc1", 16, 16, "", 0);
    // Duplicates are settled differently by kind: for a raw atom the first one wins, for a parsed
    // colour atom the last one. The differing payloads, 1 against 2 and 1/1/1 against 9/16/9, show
    // which was taken.
    d.add(Atom("zzzz", Bytes().u8(1))).add(Atom("zzzz", Bytes().u8(2)));
    d.add(Colr("nclc", 1, 1, 1)).add(Colr("nclc", 9, 16, 9)).u32(0);
    ReadList r(Stsd({Finished(d)}, 1));
    ASSERT_EQ(r.result, 0u);
    uint8_t kept = 0;
    uint64_t length = 0;
    EXPECT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("zzzz"), &kept, 1, &length), 0u);
    EXPECT_EQ(kept, 1);  // the first one stays
    uint16_t p = 0, t = 0, m = 0;
    r.stsd.GetColorMatrix(&p, &t, &m);
    EXPECT_EQ(p, 9);  // the later colour atom is held
    EXPECT_EQ(t, 16);
}

TEST(VideoSampleDescription, ColourKindsDecideAspectAndFields) {
    // "nclx" carries one more byte and suppresses pasp and fiel when written.
    Bytes d = VideoFixed("avc1", 16, 16, "", 0);
    d.add(Colr("nclx", 1, 13, 6, true)).add(Pasp(4, 3)).add(Atom("fiel", Bytes().u8(1).u8(0))).u32(0);
    ReadList r(Stsd({Finished(d)}, 1));
    ASSERT_EQ(r.result, 0u);
    auto* video = dynamic_cast<VideoSampleDescription*>(r.stsd.table[0]);
    ASSERT_NE(video->colorAtom, nullptr);
    EXPECT_EQ(video->colorAtom->Size(), 19u);
    EXPECT_EQ(video->colorAtom->nclxReserved, 0x80);
    std::vector<uint8_t> out = Written(r.stsd);
    // The expected bytes leave out pasp and fiel although both were read. They remain held in
    // memory, which is why changing the kind below can make them reappear.
    Bytes expected = VideoFixed("avc1", 16, 16, "", 0);
    expected.add(Colr("nclx", 1, 13, 6, true)).u32(0);
    EXPECT_EQ(out, Stsd({Finished(expected)}, 1).v);

    // Switching the kind back to "nclc" brings them back (and drops the byte).
    EXPECT_EQ(r.stsd.SetColorParameterType(VideoSampleDescription::ColorAtom::nclc), 0u);
    // The "nclx" byte goes (-1), pasp (16) and fiel (10) return: the 125-byte list grows to 150.
    EXPECT_EQ(Written(r.stsd).size(), out.size() - 1 + 16 + 10);

    // Another kind keeps its code and three values; the position passes the
    // whole atom.
    Bytes prof = VideoFixed("avc1", 16, 16, "", 0);
    // The atom is 38 bytes long, of which the first 18 are understood. If the reader did not skip
    // the other 20, the next child would be looked for among those zeros and pasp would be lost.
    prof.add(Atom("colr", Bytes().code("prof").u16(5).u16(6).u16(7).zeros(20))).add(Pasp(3, 2)).u32(0);
    ReadList p(Stsd({Finished(prof)}, 1));
    ASSERT_EQ(p.result, 0u);
    auto* pv = dynamic_cast<VideoSampleDescription*>(p.stsd.table[0]);
    EXPECT_EQ(pv->colorAtom->parameterType, FourCC("prof"));
    EXPECT_EQ(pv->colorAtom->matrix, 7);
    ASSERT_NE(pv->pixelAspectAtom, nullptr);
    EXPECT_EQ(pv->pixelAspectAtom->horizontalSpacing, 3u);
}

TEST(VideoSampleDescription, NclxWithoutItsLastByte) {
    // An "nclx" colour atom of 18 bytes, followed by another child: read
    // with the byte at 0, written back as 18 bytes.
    Bytes d = VideoFixed("avc1", 16, 16, "", 0);
    // The next child follows directly, so a reader that took a 19th byte regardless would swallow
    // the first byte of the "btrt" size and lose its place in the list.
    d.add(Colr("nclx", 1, 1, 1)).add(Atom("btrt", Bytes().u32(0).u32(1).u32(2))).u32(0);
    const Bytes list = Stsd({Finished(d)}, 1);
    ReadList r(list);
    ASSERT_EQ(r.result, 0u);
    auto* video = dynamic_cast<VideoSampleDescription*>(r.stsd.table[0]);
    ASSERT_NE(video->colorAtom, nullptr);
    EXPECT_TRUE(video->colorAtom->trimmed);
    EXPECT_EQ(video->colorAtom->nclxReserved, 0);
    EXPECT_EQ(video->colorAtom->Size(), 18u);
    EXPECT_EQ(video->unparsedAtoms.count(FourCC("btrt")), 1u);
    // The copy must carry the trimmed flag along with the values; otherwise it would write 19
    // bytes where the original writes 18.
    VideoSampleDescription::ColorAtom copy(*video->colorAtom);
    EXPECT_EQ(Written(copy), Colr("nclx", 1, 1, 1).v);

    // Cut inside the matrix it is still refused.
    Bytes cut = VideoFixed("avc1", 16, 16, "", 0);
    // The body has 9 of the 10 bytes needed for the kind and three values, so half of the matrix
    // is absent. Tolerance covers the trailing byte alone.
    cut.add(Atom("colr", Bytes().code("nclx").u16(1).u16(1).u8(1))).u32(0);
    EXPECT_EQ(ReadList(Stsd({Finished(cut)}, 1)).result, 4u);
}

TEST(VideoSampleDescription, WithoutColourAtom) {
    // Nothing to dereference: no colour atom is written, pasp and fiel are
    // written as with "nclc", and the size agrees with what is written.
    Bytes d = VideoFixed("avc1", 16, 16, "", 0);
    d.add(Pasp(1, 1)).add(Atom("fiel", Bytes().u8(1).u8(0))).u32(0);
    Bytes list = Stsd({Finished(d)}, 1);
    ReadList r(list);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Written(r.stsd), list.v);
    EXPECT_EQ(r.stsd.GetColorParameterType(nullptr), 8u);
    EXPECT_EQ(r.stsd.SetColorParameterType(VideoSampleDescription::ColorAtom::nclx), 8u);
    uint16_t p = 0, t = 0, m = 0;
    // The matrix query succeeds even without a colour atom and supplies 1, 1, 1 as defaults,
    // unlike the two kind calls above, which report 8.
    EXPECT_EQ(r.stsd.GetColorMatrix(&p, &t, &m), 0u);
    EXPECT_EQ(p + t + m, 3);
}

TEST(VideoSampleDescription, SetAVCCAtomReplacesTheKeptOne) {
    ReadList r(Stsd({FullVideo()}, 1));
    ASSERT_EQ(r.result, 0u);
    const uint8_t payload[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(r.stsd.SetAVCCAtom(AVCCAtom(payload, sizeof payload)), 0u);
    std::vector<uint8_t> out = Written(r.stsd);
    // The output is searched as a string built from the full byte range, so embedded zeros do not
    // end it. The payload begins 4 bytes after the match, right behind the code.
    std::string text(out.begin(), out.end());
    size_t first = text.find("avcC");
    ASSERT_NE(first, std::string::npos);
    // A second match would mean that the raw atom kept from reading was written next to the new
    // one.
    EXPECT_EQ(text.find("avcC", first + 1), std::string::npos);
    EXPECT_EQ(text.compare(first + 4, sizeof payload, reinterpret_cast<const char*>(payload), sizeof payload), 0);
    // The held atom is not what the extension query reports.
    uint64_t length = 0;
    EXPECT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), nullptr, 0, &length), 1u);

    // On an empty list a default description is added first.
    SampleDescriptionAtom fresh(kVide);
    EXPECT_EQ(fresh.SetAVCCAtom(AVCCAtom(payload, sizeof payload)), 0u);
    EXPECT_EQ(fresh.entryCount, 1u);
    // Under a sound handler there is no video description to hold the atom and none is added, so
    // the call returns 2.
    EXPECT_EQ(SampleDescriptionAtom(FourCC("soun")).SetAVCCAtom(AVCCAtom()), 2u);
}

TEST(VideoSampleDescription, PrepareForVideo) {
    SampleDescriptionAtom stsd(kVide);
    const char* longName = "0123456789012345678901234567890123456789";
    // The width exceeds 16 bits and the name exceeds 31 characters, so one call exercises both
    // limits.
    ASSERT_EQ(stsd.PrepareForVideo(70000, 1080, 1, 1, 24, FourCC("avc1"), FourCC("sorv"), 0, longName), 0u);
    EXPECT_EQ(stsd.entryCount, 1u);
    auto* video = dynamic_cast<VideoSampleDescription*>(stsd.table[0]);
    // The field keeps the low 16 bits: 70000 - 65536 = 4464. The clear aperture, though it has
    // 32-bit fields, is expected to follow this reduced width and not the one passed in.
    EXPECT_EQ(video->width, 4464);
    EXPECT_EQ(video->compressorName[0], 31);
    EXPECT_EQ(video->clearApertureAtom->widthN, 4464u);
    char name[32];
    stsd.GetVideoCodecName(name);
    EXPECT_EQ(std::string(name), std::string(longName, 31));
    // Default extension atoms: 90 + gama 12 + colr 18 + clap 40 + pasp 16 + fiel 10.
    EXPECT_EQ(video->Size(), 186u);
    std::vector<uint8_t> out = Written(stsd);

    // Written and read back, the description is the same.
    ReadList back(Bytes{out});
    ASSERT_EQ(back.result, 0u);
    EXPECT_EQ(Written(back.stsd), out);

    // A second preparation, or one on another kind of track, is refused.
    EXPECT_EQ(stsd.PrepareForVideo(1, 1, 1, 1, 24, 0, 0, 0, "x"), 10u);
    EXPECT_EQ(stsd.entryCount, 1u);
    EXPECT_EQ(SampleDescriptionAtom(FourCC("meta")).PrepareForVideo(1, 1, 1, 1, 24, 0, 0, 0, nullptr), 10u);

    // A length byte above 31 copies 31 characters.
    video->compressorName[0] = 200;
    stsd.GetVideoCodecName(name);
    EXPECT_EQ(std::strlen(name), 31u);
}

TEST(VideoSampleDescription, DumpShowsTheBlocks) {
    ReadList r(Stsd({FullVideo()}, 1));
    std::string text;
    r.stsd.Cat(&text, 0);
    // Each nesting level adds one "|\t" prefix, so these lines check the depth of a block as well
    // as its text: list fields at one level, description fields at three, child atom fields at
    // four.
    for (const char* line : {"***** SampleDescriptionAtom Begin\n", "|\tNumberOfEntries: 1\n",
                             "|\t|\t***** VideoSampleDescription Begin\n", "|\t|\t***** SampleDescriptionSX Begin\n",
                             "|\t|\t|\tDataFormat: avc1\n", "|\t|\t|\tCompressorName: H.264\n",
                             "|\t|\t|\tHorizontalResolution: 72.000000\n", "|\t|\t|\t|\tGamma: 2.200\n",
                             "|\t|\t|\t|\tColorParamType: nclc\n", "|\t|\t|\t|\tWidth N: 1920 / D: 1\n",
                             "|\t|\t|\t***** UnparsedAtom Begin\n", "***** SampleDescriptionAtom End\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // A null string must be tolerated; there is nothing to compare, the call just has to return.
    r.stsd.Cat(nullptr, 0);

    // Print writes what Cat appends, except that the compressor name keeps
    // its zero padding.
    Bytes plain = VideoFixed("avc1", 16, 16, "H.264", 5);
    plain.add(Colr("nclx", 1, 1, 1, true)).u32(0);
    ReadList p(Stsd({Finished(plain)}, 1));
    ASSERT_EQ(p.result, 0u);
    std::string expected;
    p.stsd.Cat(&expected, 1);
    const std::string label = "CompressorName: H.264";
    // The name field has 31 character bytes and "H.264" uses 5, so Print emits 26 further zero
    // bytes that Cat leaves out. Inserting them right after the label makes the two outputs
    // comparable.
    expected.insert(expected.find(label) + label.size(), std::string(26, '\0'));
    ::testing::internal::CaptureStdout();
    p.stsd.Print(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

TEST(VideoSampleDescription, MalformedListsAreRefused) {
    Bytes good = FullVideo();
    struct Case {
        const char* what;
        Bytes list;
    };
    Bytes tooSmall = good;
    // Byte 3 is the lowest byte of the big-endian size. Changing it alone sets the whole size
    // because the other three bytes are zero for a 218-byte description.
    tooSmall.v[3] = 85;  // below the fixed 86 bytes
    Bytes pastList = good;
    // 218 becomes 222, so the entry claims four bytes beyond the end of the list that encloses it.
    pastList.v[3] = uint8_t(good.v[3] + 4);
    Bytes shortAtom = VideoFixed("avc1", 16, 16, "", 0);
    // The atom declares 9 bytes but a pasp needs 16, so its two values would run past its own end.
    shortAtom.add(Bytes().u32(9).code("pasp").u32(1).u32(1)).u32(0);  // declares less than its body
    Bytes extended = VideoFixed("avc1", 16, 16, "", 0);
    // A 32-bit size of 1 means that a 64-bit size follows the code. That makes the header 16 bytes
    // long, so a declared size of 4 cannot be valid.
    extended.add(Bytes().u32(1).code("abcd").u64(4)).u32(0);  // 64-bit size below its header
    const Case cases[] = {
        {"size below the fixed part", Stsd({tooSmall}, 1)},
        {"size past the list", Stsd({pastList}, 1)},
        {"count above the entries", Stsd({good}, 1000000)},
        {"extension atom shorter than its body", Stsd({Finished(shortAtom)}, 1)},
        {"extended size below its header", Stsd({Finished(extended)}, 1)},
    };
    for (const Case& c : cases) {
        ReadList r(c.list);
        EXPECT_EQ(r.result, 4u) << c.what;
        // A refused read also puts the position back to where it started, so the caller can carry
        // on from a known place.
        EXPECT_EQ(r.buffer.position, 0) << c.what;
    }

    // Every truncation of a good list fails cleanly.
    Bytes list = Stsd({good}, 1);
    // Covers each prefix from 0 to 233 bytes of the 234-byte list. The test asks for any nonzero
    // result, since the code may depend on where the cut falls.
    for (size_t n = 0; n < list.size(); ++n) {
        Bytes cut;
        cut.raw(list.v.data(), n);
        ReadList r(cut);
        EXPECT_NE(r.result, 0u) << n;
    }
}

TEST(VideoSampleDescription, WriteRefusals) {
    ReadList r(Stsd({FullVideo()}, 1));
    uint32_t result = 0;
    // One byte less room than Size() asks for must be refused with 5 instead of producing a
    // shortened list.
    WrittenWith(r.stsd, r.stsd.Size() - 1, &result);
    EXPECT_EQ(result, 5u);
    // The count now disagrees with the single description in the table. The room of 1000 bytes is
    // ample, so the refusal can come from the mismatch alone.
    r.stsd.entryCount = 2;
    WrittenWith(r.stsd, 1000, &result);
    EXPECT_EQ(result, 5u);
}

// The parameter is the file extension, from which ffmpeg picks the container to write.
class FfmpegVideo : public ::testing::TestWithParam<const char*> {};

TEST_P(FfmpegVideo, H264DescriptionMatchesTheProbe) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    kavro::testing::TempDir dir;
    std::string file = dir.file(std::string("clip.") + GetParam());
    // A 16:9 picture stored as 176x144 has non-square pixels: 16/9 * 144/176 = 16/11. The aspect
    // comparison below therefore checks a ratio other than the trivial 1:1.
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=0.4", "-c:v",
                                        "libx264", "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc",
                                        "bt709", "-colorspace", "bt709", "-aspect", "16:9", file}));
    std::vector<uint8_t> bytes = TrackStsd(kavro::testing::readFile(file), "vide");
    ASSERT_FALSE(bytes.empty());
    ReadList r(Bytes{bytes});
    ASSERT_EQ(r.result, 0u);
    auto probe = kavro::testing::probeStream(file, "v:0");

    uint32_t w = 0, h = 0, format = 0;
    r.stsd.GetFrameDimensions(&w, &h);
    EXPECT_EQ(std::to_string(w), probe["width"]);
    EXPECT_EQ(std::to_string(h), probe["height"]);
    r.stsd.GetDataFormat(&format);
    EXPECT_EQ(format, FourCC("avc1"));
    uint16_t primaries = 0, transfer = 0, matrix = 0;
    r.stsd.GetColorMatrix(&primaries, &transfer, &matrix);
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(matrix, 1);
    uint32_t hs = 0, vs = 0;
    r.stsd.GetPixelAspectRatio(&hs, &vs);
    EXPECT_EQ(std::to_string(hs) + ":" + std::to_string(vs), probe["sample_aspect_ratio"]);

    // The codec configuration is kept and handed out whole.
    uint64_t length = 0;
    // Two calls are needed: the first learns the length, the second fills a vector of exactly that
    // size.
    ASSERT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), nullptr, 0, &length), 0u);
    std::vector<uint8_t> avcc(length);
    ASSERT_EQ(r.stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), avcc.data(), length, &length), 0u);
    EXPECT_EQ(avcc[0], 1);  // configuration version

    // Writing is stable: what is written reads back and writes the same.
    std::vector<uint8_t> out = Written(r.stsd);
    // The comparison is between the first and second writing and not with ffmpeg's bytes, because
    // the writer uses its own order of child atoms.
    ReadList back(Bytes{out});
    ASSERT_EQ(back.result, 0u);
    EXPECT_EQ(Written(back.stsd), out);
    uint32_t w2 = 0;
    back.stsd.GetFrameDimensions(&w2, nullptr);
    EXPECT_EQ(w2, w);
}

INSTANTIATE_TEST_SUITE_P(Containers, FfmpegVideo, ::testing::Values("mov", "mp4"));

}  // namespace
