// File information of JPEG and PNG stills made by ffmpeg, against ffprobe;
// truncated, foreign and missing files are refused.
#include <gtest/gtest.h>

#include <string>

#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Manager = SXMediaPlayerImporterManager;
namespace kt = kavro::testing;

TEST(StillInfo, SizesAgreeWithFfprobe) {
    if (!kt::haveProgram("ffmpeg") || !kt::haveProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    kt::TempDir dir;
    struct Case {
        const char* name;
        const char* size;
        unsigned int code;
    };
    // The extensions differ in letter case, .JPEG against .jpg, and both must give the JPEG code.
    // The sizes include odd sides (333x127) and a single pixel.
    for (const Case& c :
         {Case{"a.jpg", "333x127", Manager::kFourCCJPEG}, Case{"b.JPEG", "640x360", Manager::kFourCCJPEG},
          Case{"c.png", "64x48", Manager::kFourCCPNG}, Case{"d.png", "1x1", Manager::kFourCCPNG}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // With -update 1 ffmpeg writes the one frame to the literal path instead of expecting a
        // numbered file pattern.
        ASSERT_TRUE(kt::ffmpeg(
            {"-f", "lavfi", "-i", std::string("testsrc=size=") + c.size, "-frames:v", "1", "-update", "1", path}));
        auto probed = kt::probeStream(path, "v:0");
        SXMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(Manager::GetFileInfoEx(path, &info), ERROR_OKAY);
        EXPECT_EQ(info.codecFourCC, c.code);
        // The probed values are text, so the numbers are turned into strings for the comparison.
        EXPECT_EQ(std::to_string(info.frameWidth), probed["width"]);
        EXPECT_EQ(std::to_string(info.frameHeight), probed["height"]);
        // A still counts as one frame in one stream. Its frame rate is 0, so a caller must not
        // divide by it.
        EXPECT_EQ(info.numFrames, 1u);
        EXPECT_EQ(info.numStreams, 1u);
        EXPECT_EQ(info.frameRate, 0u);
        EXPECT_EQ(info.screennailWidth, 0u);
        EXPECT_EQ(info.screennailHeight, 0u);

        // The first bytes alone are refused by the reader; a PNG under a
        // JPEG name (or the other way round) has no type at all.
        const std::string bytes = kt::readFile(path);
        const std::string cut = dir.file(std::string("cut_") + c.name);
        // In a PNG, 20 bytes end right after the width: 8 of signature, 8 of chunk length and
        // type, 4 of width. The signature still matches the name, so the answer is ERROR_FILE_IO
        // and not ERROR_INVALID_ARG.
        ASSERT_TRUE(kt::writeFile(cut, bytes.substr(0, 20)));
        EXPECT_EQ(Manager::GetFileInfoEx(cut, &info), ERROR_FILE_IO);
        const std::string swapped = dir.file(c.code == Manager::kFourCCPNG ? "swapped.jpg" : "swapped.png");
        ASSERT_TRUE(kt::writeFile(swapped, bytes));
        EXPECT_EQ(Manager::GetFileInfoEx(swapped, &info), ERROR_INVALID_ARG);
    }
    SXMediaPlayerFileInfoVideoEx info;
    EXPECT_EQ(Manager::GetFileInfoEx(dir.file("missing.jpg"), &info), ERROR_FILE_IO);
    EXPECT_EQ(Manager::GetFileInfoEx(dir.file("missing.png"), &info), ERROR_FILE_IO);
    // With no bytes at all there is no signature to contradict the name, and the code is the same
    // as for a missing file.
    ASSERT_TRUE(kt::writeFile(dir.file("empty.png"), ""));
    EXPECT_EQ(Manager::GetFileInfoEx(dir.file("empty.png"), &info), ERROR_FILE_IO);
}

}  // namespace
