// The stereo display row kernels against ffmpeg's stereo3d filter (two
// ffmpeg-made eyes), against an independent Python model on every width to
// 37 and several channel orders, and on their argument checks and worked
// values; the codec's display type read from override files written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/compat/UserDefaults.h"
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"
#include "kavro/testing/Support.h"

namespace {

using Utilities = SXMediaPlayer3DDisplayTypeUtilities;
using kavro::testing::TempDir;

// The statuses expected back from the row kernels. RunKernel adds -1 for a type that has no row
// function, so that case matches neither.
constexpr int OKAY = 0, INVALID = 2;

using Row = std::vector<uint8_t>;

// A row of n BGRA pixels of one colour.
Row Solid(unsigned n, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // The parameters come as r, g, b, a but the bytes are stored b, g, r, a. Solid(1, 255, 0, 0,
    // 255) gives the bytes 0, 0, 255, 255, which is why callers pass the channel positions 2, 1,
    // 0, 3 with it.
    Row row(4 * n);
    for (unsigned i = 0; i < n; ++i) {
        row[4 * i + 0] = b;
        row[4 * i + 1] = g;
        row[4 * i + 2] = r;
        row[4 * i + 3] = a;
    }
    return row;
}

// Runs one kernel on one row of n pixels and returns its status. `in` must hold four rows for the
// free view and two for any other type, and `pos` gives the byte offsets of red, green, blue and
// alpha within a pixel.
int RunKernel(unsigned type, const std::vector<const Row*>& in, Row& out, unsigned n, const uint8_t pos[4]) {
    // The free view takes four sources, so it does not fit RowFunction and RowFunctionFor returns
    // null for it. It has to be handled before the lookup.
    if (type == Utilities::kFreeView)
        return Utilities::FreeView_RGBA_SSE_8To8(in[0]->data(), in[1]->data(), in[2]->data(), in[3]->data(), out.data(),
                                                 n, pos[0], pos[1], pos[2], pos[3]);
    const Utilities::RowFunction fn = Utilities::RowFunctionFor(type);
    if (fn == nullptr)
        return -1;
    return fn(in[0]->data(), in[1]->data(), out.data(), n, pos[0], pos[1], pos[2], pos[3]);
}

TEST(StereoKernels, MatchTheModelOnEveryWidthAndChannelOrder) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    const std::string file = dir.file("cases.bin");
    const auto model = kavro::testing::run({"python3", STEREO_MODEL, "kernels", file});
    ASSERT_EQ(model.exitCode, 0) << model.err;
    const std::string bytes = kavro::testing::readFile(file);
    size_t at = 0, cases = 0, failures = 0;
    // Each case is a 12-byte header (type, width, four channel positions), then the source rows,
    // then the expected row, every row 4 * n bytes. A two-source case of width 37 takes 12 + 3 *
    // 148 = 456 bytes.
    while (at < bytes.size()) {
        uint32_t type, n;
        uint8_t pos[4];
        // Checked before the copies, so a header cut short ends the test instead of being read
        // past the end of the string.
        ASSERT_LE(at + 12, bytes.size());
        std::memcpy(&type, bytes.data() + at, 4);
        std::memcpy(&n, bytes.data() + at + 4, 4);
        std::memcpy(pos, bytes.data() + at + 8, 4);
        at += 12;
        const size_t rows = type == Utilities::kFreeView ? 4 : 2;
        // The one extra row is the expected output. Once this holds, the iterators built below
        // stay inside the file.
        ASSERT_LE(at + (rows + 1) * 4 * n, bytes.size());
        // Rows of their exact size, so that ASan sees any access past one.
        std::vector<Row> in;
        for (size_t r = 0; r < rows; ++r, at += 4 * n)
            in.emplace_back(bytes.begin() + at, bytes.begin() + at + 4 * n);
        const Row want(bytes.begin() + at, bytes.begin() + at + 4 * n);
        at += 4 * n;
        // The filler makes a byte the kernel leaves unwritten show up as a mismatch wherever the
        // model expects another value.
        Row out(4 * n, 0xA5);
        std::vector<const Row*> pointers;
        // The pointers are taken only after `in` is complete, because growing that vector could
        // move its rows and leave earlier pointers dangling.
        for (const Row& r : in)
            pointers.push_back(&r);
        ++cases;
        if (RunKernel(type, pointers, out, n, pos) != OKAY || out != want) {
            // Every failure is counted, but only the first five are printed, so a kernel that is
            // wrong throughout does not flood the log.
            if (++failures <= 5)
                ADD_FAILURE() << "type " << type << " width " << n << " positions " << int(pos[0]) << int(pos[1])
                              << int(pos[2]) << int(pos[3]);
        }
    }
    // Without a lower bound an empty case file would skip the loop and pass with zero failures.
    EXPECT_GT(cases, 2000u);
    EXPECT_EQ(failures, 0u);
}

TEST(StereoKernels, WorkedValues) {
    const uint8_t bgra[4] = {2, 1, 0, 3};
    Row out(4 * 5);
    const Row white = Solid(5, 255, 255, 255, 255), black = Solid(5, 0, 0, 0, 255);
    // The first source is white, the second black.
    struct Case {
        unsigned type;
        uint8_t r, g, b, a;
    } cases[] = {
        {Utilities::kRedCyan, 0, 255, 255, 255},
        {Utilities::kOptimized, 0, 255, 255, 255},
        {Utilities::kOnionSkin, 127, 127, 127, 255},
        {Utilities::kDifference, 255, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // For red-cyan, the expected 0, 255, 255 means that red comes from the second source, here
        // black, and green and blue from the first, here white.
        ASSERT_EQ(RunKernel(c.type, {&white, &black}, out, 5, bgra), OKAY);
        EXPECT_EQ(out, Solid(5, c.r, c.g, c.b, c.a));
    }
    ASSERT_EQ(RunKernel(Utilities::kOptimized, {&black, &black}, out, 5, bgra), OKAY);
    EXPECT_EQ(out, black);
    // Equal sources give mid grey 128 and not 0, so a difference of nothing sits in the middle of
    // the range.
    ASSERT_EQ(RunKernel(Utilities::kDifference, {&white, &white}, out, 5, bgra), OKAY);
    EXPECT_EQ(out, Solid(5, 128, 128, 128, 255));
    // Two whites give 254 and not 255. That fits halving each source before adding: 255 / 2 is
    // 127, and 127 + 127 is 254. Averaging the full sum would give 255.
    ASSERT_EQ(RunKernel(Utilities::kOnionSkin, {&white, &white}, out, 5, bgra), OKAY);
    EXPECT_EQ(out, Solid(5, 254, 254, 254, 255));
    // The grey of pure red is 79.
    const Row red = Solid(5, 255, 0, 0, 255);
    ASSERT_EQ(RunKernel(Utilities::kRedCyanBW, {&red, &red}, out, 5, bgra), OKAY);
    EXPECT_EQ(out, Solid(5, 79, 79, 79, 255));

    // Side by side: the second source's pixels to the left half.
    for (unsigned n : {8u, 12u, 9u}) {
        // Width 9 covers the odd split: 9 / 2 is 4, so pixels 0 to 3 come from the second source
        // and 4 to 8 from the first.
        SCOPED_TRACE(n);
        const Row first = Solid(n, 200, 200, 200, 255), second = Solid(n, 10, 10, 10, 255);
        // The filler 0xEE is 238, neither 10 nor 200, so a pixel left unwritten fails. Both
        // sources are grey, so checking one byte of a pixel is enough to tell which source it came
        // from.
        Row sbs(4 * n, 0xEE);
        ASSERT_EQ(Utilities::SideBySide_RGBA_SSE_8To8(first.data(), second.data(), sbs.data(), n, 2, 1, 0, 3), OKAY);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(sbs[4 * i], i < n / 2 ? 10 : 200) << "pixel " << i;
    }
}

TEST(StereoKernels, RefuseBadArgumentsWithoutWriting) {
    Row a = Solid(4, 1, 2, 3, 4), b = Solid(4, 5, 6, 7, 8), out(16, 0x5A);
    const Row untouched = out;
    for (unsigned type :
         {Utilities::kRedCyan, Utilities::kOptimized, Utilities::kAverageRows, Utilities::kSideBySide}) {
        SCOPED_TRACE(type);
        const Utilities::RowFunction fn = Utilities::RowFunctionFor(type);
        ASSERT_NE(fn, nullptr);
        // Each call in this group breaks one argument and keeps the others valid: a red position
        // of 4, an alpha position of 7, a width of 0, then each pointer null in turn. Positions
        // must lie in 0 to 3.
        EXPECT_EQ(fn(a.data(), b.data(), out.data(), 4, 4, 1, 0, 3), INVALID);
        EXPECT_EQ(fn(a.data(), b.data(), out.data(), 4, 2, 1, 0, 7), INVALID);
        EXPECT_EQ(fn(a.data(), b.data(), out.data(), 0, 2, 1, 0, 3), INVALID);
        EXPECT_EQ(fn(nullptr, b.data(), out.data(), 4, 2, 1, 0, 3), INVALID);
        EXPECT_EQ(fn(a.data(), nullptr, out.data(), 4, 2, 1, 0, 3), INVALID);
        EXPECT_EQ(fn(a.data(), b.data(), nullptr, 4, 2, 1, 0, 3), INVALID);
    }
    EXPECT_EQ(Utilities::FreeView_RGBA_SSE_8To8(a.data(), a.data(), b.data(), nullptr, out.data(), 4, 2, 1, 0, 3),
              INVALID);
    EXPECT_EQ(Utilities::FreeView_RGBA_SSE_8To8(a.data(), a.data(), b.data(), b.data(), out.data(), 4, 2, 1, 4, 3),
              INVALID);
    // One comparison at the end covers all the refused calls above, since they share this output
    // row.
    EXPECT_EQ(out, untouched);
    // Null is the answer both for known types that have no two-source row function and for a
    // number with no mapping, such as 8. Callers must check before calling the result.
    EXPECT_EQ(Utilities::RowFunctionFor(Utilities::kInterlacedRows), nullptr);
    EXPECT_EQ(Utilities::RowFunctionFor(Utilities::kFreeView), nullptr);
    EXPECT_EQ(Utilities::RowFunctionFor(8), nullptr);
    EXPECT_EQ(Utilities::FilterTypeFor(Utilities::kRedCyan), 56);
    EXPECT_EQ(Utilities::FilterTypeFor(Utilities::kSideBySide), 67);
    EXPECT_EQ(Utilities::FilterTypeFor(Utilities::kFreeView), 0);
}

// Two eyes made by ffmpeg, and ffmpeg's anaglyphs of the pair side by side.
class StereoFfmpeg : public ::testing::Test {
protected:
    // 322 leaves a remainder of 2 when divided by 4, 8 or 16.
    static constexpr unsigned kW = 322, kH = 30;  // a width that leaves a tail after the blocks

    // A skip or a failed ASSERT here also keeps the test body from running, so the tests can rely
    // on both eyes being loaded.
    void SetUp() override {
        if (!kavro::testing::haveProgram("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
        const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
        // All four images come from a single run, so the anaglyphs are made from the very frames
        // saved as left and right. Each eye is split in three because a filter output can be
        // consumed only once. hstack puts the left eye first, as sbsl expects.
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f",
             "lavfi",
             "-i",
             "testsrc2=s=" + size + ":r=1",
             "-f",
             "lavfi",
             "-i",
             "mandelbrot=s=" + size + ":r=1",
             "-filter_complex",
             "[0]format=rgb24,split=3[l0][l1][l2];[1]format=rgb24,split=3[r0][r1][r2];"
             "[l1][r1]hstack,stereo3d=in=sbsl:out=arcc[c];[l2][r2]hstack,stereo3d=in=sbsl:out=arcd[d]",
             "-map",
             "[l0]",
             "-frames:v",
             "1",
             "-f",
             "rawvideo",
             dir_.file("left.rgb"),
             "-map",
             "[r0]",
             "-frames:v",
             "1",
             "-f",
             "rawvideo",
             dir_.file("right.rgb"),
             "-map",
             "[c]",
             "-frames:v",
             "1",
             "-f",
             "rawvideo",
             dir_.file("arcc.rgb"),
             "-map",
             "[d]",
             "-frames:v",
             "1",
             "-f",
             "rawvideo",
             dir_.file("arcd.rgb")}));
        left_ = Bgra(kavro::testing::readFile(dir_.file("left.rgb")));
        right_ = Bgra(kavro::testing::readFile(dir_.file("right.rgb")));
        // Convert indexes these buffers by row without further checks, so each must hold the full
        // 4 * 322 * 30 = 38640 bytes.
        ASSERT_EQ(left_.size(), 4u * kW * kH);
        ASSERT_EQ(right_.size(), 4u * kW * kH);
    }

    // Turns packed RGB into BGRA with an alpha of 255: the bytes 10, 20, 30 become 30, 20, 10,
    // 255. An incomplete triple at the end is dropped.
    static Row Bgra(const std::string& rgb) {
        Row out;
        for (size_t i = 0; i + 3 <= rgb.size(); i += 3)
            out.insert(out.end(), {uint8_t(rgb[i + 2]), uint8_t(rgb[i + 1]), uint8_t(rgb[i]), 255});
        return out;
    }

    // The kernel over every row, the finisher's way: the right eye first.
    Row Convert(unsigned type) const {
        Row out(4 * kW * kH);
        // The result is called directly, so `type` must be one that RowFunctionFor maps to a
        // function.
        const Utilities::RowFunction fn = Utilities::RowFunctionFor(type);
        for (unsigned y = 0; y < kH; ++y)
            EXPECT_EQ(fn(&right_[4 * kW * y], &left_[4 * kW * y], &out[4 * kW * y], kW, 2, 1, 0, 3), OKAY);
        return out;
    }

    // The largest difference of any colour sample from ffmpeg's output.
    int MaxDifference(const Row& ours, const std::string& file) const {
        const Row theirs = Bgra(kavro::testing::readFile(dir_.file(file)));
        // An ASSERT cannot be used in a function that returns a value, so the test goes on after a
        // size mismatch and the loop stops at the shorter buffer.
        EXPECT_EQ(theirs.size(), ours.size());
        int worst = 0;
        // Every fourth byte is skipped: it is alpha, which Bgra fills in and ffmpeg's output does
        // not contain.
        for (size_t i = 0; i < std::min(theirs.size(), ours.size()); ++i)
            if (i % 4 != 3)
                worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
        return worst;
    }

    // A member, not a local of SetUp, because MaxDifference reads the anaglyph files later, from
    // the test body.
    TempDir dir_;
    Row left_, right_;
};

TEST_F(StereoFfmpeg, RedCyanEqualsStereo3dColourAnaglyph) {
    EXPECT_EQ(MaxDifference(Convert(Utilities::kRedCyan), "arcc.rgb"), 0);
}

TEST_F(StereoFfmpeg, OptimizedWithinOneOfStereo3dDuboisAnaglyph) {
    EXPECT_LE(MaxDifference(Convert(Utilities::kOptimized), "arcd.rgb"), 1);
}

// The override file and the codec preference, in a private home.
class DisplayType : public ::testing::Test {
protected:
    std::string DefaultFile() const { return home_.home() + "/.local/share/Sorvex/override.colr"; }

    // Builds 12 bytes: the tag, then length and value, low byte first. The length is written as
    // given and does not change how much is emitted, so tests can append more payload or state a
    // false length.
    static std::string Record(const char tag[4], uint32_t length, uint32_t value) {
        std::string r(tag, 4);
        for (uint32_t word : {length, value})
            for (int i = 0; i < 4; ++i)
                r.push_back(char(word >> (8 * i)));
        return r;
    }
    // The ASSERTs leave only this helper, not the calling test, though the failure is still
    // recorded.
    void WriteDefault(const std::string& bytes) {
        ASSERT_EQ(kavro::testing::run({"mkdir", "-p", home_.home() + "/.local/share/Sorvex"}).exitCode, 0);
        ASSERT_TRUE(kavro::testing::writeFile(DefaultFile(), bytes));
    }

    kavro::testing::TempHome home_;
};

TEST_F(DisplayType, EveryRowOfTheTable) {
    EXPECT_EQ(SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType(), 8u);  // no file
    // Action 3 picks the type by its mix, while actions 1 and 2 count only with mix 0. Every other
    // pair, such as {2, 1} or {3, 6}, falls back to 8, the same answer as for no file.
    const struct {
        uint32_t action, mix;
        unsigned want;
    } rows[] = {
        {1, 0, 8},      {2, 0, 16},    {3, 16, 32},  {3, 17, 64},  {3, 22, 128},  {3, 18, 256},  {3, 19, 512},
        {3, 20, 1024},  {3, 21, 2048}, {3, 3, 4096}, {3, 4, 8192}, {3, 5, 16384}, {3, 1, 32768}, {3, 2, 65536},
        {3, 7, 131072}, {3, 0, 8},     {3, 6, 8},    {1, 16, 8},   {2, 1, 8},     {4, 16, 8},    {0, 0, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.action) + " " + std::to_string(row.mix));
        WriteDefault(Record("CMVL", 4, 1) + Record("CACT", 4, row.action) + Record("CMIX", 4, row.mix));
        EXPECT_EQ(SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType(), row.want);
    }
}

TEST_F(DisplayType, UnknownRecordsSkippedAndFilesCutShort) {
    // The length counts the payload only: 12 is the four value bytes plus these eight. The reader
    // must skip length - 4 bytes more to reach the next tag.
    const std::string unknown = Record("ABCD", 12, 0) + "12345678";  // 8 payload bytes past the first four
    // The mix is the fourth record here, yet it must be found, which shows that unknown records do
    // not count towards the limit of three.
    const std::string full = unknown + Record("CACT", 4, 3) + Record("XYZW", 4, 9) + Record("CMIX", 4, 22);
    const struct {
        std::string bytes;
        unsigned want;
    } cases[] = {
        {full, 128},
        {Record("CACT", 4, 3), 8},                                                  // no mix
        {full.substr(0, full.size() - 1), 8},                                       // the mix record cut short
        {full.substr(0, 5), 8},                                                     // a piece of a header
        {std::string(), 8},                                                         // empty
        {Record("ZERO", 0, 0) + Record("CACT", 4, 3) + Record("CMIX", 4, 16), 32},  // a payload too short to skip back
        {Record("HUGE", 0xFFFFFF, 0) + Record("CACT", 4, 3) + Record("CMIX", 4, 16), 8},  // skips past the end
        // Reading stops after the third recognised record.
        {Record("CMVL", 4, 0) + Record("CMVL", 4, 0) + Record("CACT", 4, 3) + Record("CMIX", 4, 16), 8},
        // Only the length's low 24 bits count.
        {Record("ABCD", 0xFF000008, 0) + "xxxx" + Record("CACT", 4, 3) + Record("CMIX", 4, 4), 8192},
    };
    for (const auto& c : cases) {
        // The records contain zero and other unprintable bytes, which PrintToString escapes.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        WriteDefault(c.bytes);
        EXPECT_EQ(SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType(), c.want);
    }
}

TEST_F(DisplayType, OverridePathPreference) {
    TempDir folder;
    // The two files hold different mixes, 2 here and 16 in the default file, so the result, 65536
    // or 32, tells which one was read.
    ASSERT_TRUE(kavro::testing::writeFile(folder.file("override.colr"), Record("CACT", 4, 3) + Record("CMIX", 4, 2)));
    WriteDefault(Record("CACT", 4, 3) + Record("CMIX", 4, 16));
    kavro::compat::UserDefaultsSuite suite("com.sorvex.codec");

    ASSERT_TRUE(suite.Set("OverridePath", kavro::compat::DefaultsValue::Text(folder.path())));
    EXPECT_EQ(SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType(), 65536u);
    // Not a text, or not ASCII: the default file.
    ASSERT_TRUE(suite.Set("OverridePath", kavro::compat::DefaultsValue::Int(5)));
    EXPECT_EQ(SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType(), 32u);
    // This folder does not exist. An answer of 32 rather than 8 shows that the preference was
    // turned down and the default file read, not that a missing file was tried.
    ASSERT_TRUE(suite.Set("OverridePath", kavro::compat::DefaultsValue::Text(folder.path() + "/\xC3\xA9")));
    EXPECT_EQ(SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType(), 32u);
    // The path is built in 1024 bytes. A folder whose file path just fits
    // is read; one byte more counts as no file, even though the path cut to
    // the buffer ("…/override.col") names a file.
    for (size_t pathLength : {1023u, 1024u}) {
        SCOPED_TRACE(pathLength);
        std::string deep = folder.path() + "/" + std::to_string(pathLength);
        // 14 is the length of "/override.colr". The folder grows by components of at most 200
        // characters, to stay under the usual 255-byte limit on a name. From 1002 characters
        // towards 1009, the last step adds a slash and six letters.
        while (deep.size() + 14 < pathLength)
            deep += "/" + std::string(std::min<size_t>(200, pathLength - 14 - deep.size() - 1), 'd');
        ASSERT_EQ(deep.size() + 14, pathLength);
        ASSERT_EQ(kavro::testing::run({"mkdir", "-p", deep}).exitCode, 0);
        const std::string record = Record("CACT", 4, 3) + Record("CMIX", 4, 5);
        ASSERT_TRUE(kavro::testing::writeFile(deep + "/override.colr", record));
        ASSERT_TRUE(kavro::testing::writeFile(deep + "/override.col", record));
        ASSERT_TRUE(suite.Set("OverridePath", kavro::compat::DefaultsValue::Text(deep)));
        // The default file still holds mix 16, so 8 rather than 32 shows that a path that is too
        // long does not fall back to it. Reading the shortened name would have given 16384.
        EXPECT_EQ(SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType(), pathLength == 1023 ? 16384u : 8u);
    }
}

}  // namespace
