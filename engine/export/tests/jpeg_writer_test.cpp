// The single-JPEG writer's EncodeAndWrite over a frame that ffmpeg draws:
// the still decodes (djpeg) to ffmpeg's RGB of that frame, exiftool reads
// the writer's EXIF block and no JFIF segment, and a failing write leaves
// neither a partial still nor loses an older file of that name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "ExportFixtures.h"
#include "StillChecks.h"
#include "kavro/export/SXMediaPlayerExporter.h"
#include "kavro/export/SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"
#include "kavro/testing/Support.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;
using JpegWriter = SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG;
using Set = SXMediaPlayerImageSetAsyncPipeline;

namespace {

constexpr unsigned int kWidth = 320, kHeight = 240;

class JpegWriterTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string bgra = dir.file("frame.bgra"), rgb = dir.file("frame.rgb");
        ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "gradients=size=320x240:seed=7", "-frames:v", "1", "-f", "rawvideo",
                               "-pix_fmt", "bgra", bgra}));
        ASSERT_TRUE(T::ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "320x240", "-i", bgra, "-f", "rawvideo",
                               "-pix_fmt", "rgb24", rgb}));
        reference = T::readFile(rgb);
        const std::string pixels = T::readFile(bgra);
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
        ASSERT_EQ(image.Alloc(kWidth, kHeight, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
        unsigned int pitch = 0;
        ASSERT_EQ(image.GetPitch(&pitch), ERROR_OKAY);
        for (unsigned int y = 0; y < kHeight; ++y)
            std::memcpy(image.Buffer() + size_t(y) * pitch, pixels.data() + size_t(y) * kWidth * 4, kWidth * 4);

        ASSERT_TRUE(exporter.IsValid());
        ASSERT_EQ(writer.SetExporter(&exporter), ERROR_OKAY);
        ASSERT_EQ(writer.SetFrameDimensions(kWidth, kHeight), ERROR_OKAY);
        ASSERT_EQ(writer.SetFileName(target), ERROR_OKAY);
    }

    // EncodeAndWrite of a set holding the image under `type`. The set goes
    // to the writer on success and is deleted here otherwise.
    Type Write(E::ImageTypes type = E::IMAGETYPE_FIRST) {
        auto set = std::make_unique<Set>();
        set->SetImage(type, &image);
        const Type status = writer.EncodeAndWrite(set.get(), nullptr, 0);
        if (status == ERROR_OKAY)
            set.release();
        return status;
    }

    // The names in the folder other than the fixture's own.
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "frame.bgra" && name != "frame.rgb" && name != "still.jpg")
                names.push_back(name);
        }
        return names;
    }

    exporttest::CpuRunMode cpu;
    T::TempHome home;  // the stereo display type comes from the codec's preferences
    T::TempDir dir;
    const std::string target = dir.file("still.jpg");
    std::string reference;
    SXMediaPlayerImage image;
    SXMediaPlayerExporter exporter;
    JpegWriter writer;
};

}  // namespace

TEST_F(JpegWriterTest, StillMatchesFfmpegAndCarriesItsOwnExifInPlaceOfJfif) {
    ASSERT_EQ(Write(), ERROR_OKAY);
    const std::string bytes = T::readFile(target);
    EXPECT_EQ(stills::LayoutProblem(bytes), "");
    EXPECT_EQ(bytes.find("JFIF"), std::string::npos);

    unsigned int width = 0, height = 0;
    const std::string decoded = stills::DecodedRgb(target, &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_GE(stills::Psnr(decoded, reference), 40.0);

    EXPECT_EQ(stills::ExifProblem(target, kWidth, kHeight), "");
    EXPECT_TRUE(Leftovers().empty());
}

// The render requirements choose the image: 1 the stereo display type (8
// without a preference), 4 the type 0x8000, a single type bit that type;
// others name none.
TEST_F(JpegWriterTest, RenderRequirementsChooseTheImage) {
    struct Case {
        unsigned int requirements;
        E::ImageTypes filedUnder;
        Type expected;
    };
    const Case cases[] = {
        {8, E::IMAGETYPE_FIRST, ERROR_OKAY},
        {1, E::IMAGETYPE_FIRST, ERROR_OKAY},
        {4, static_cast<E::ImageTypes>(0x8000), ERROR_OKAY},
        {16, E::IMAGETYPE_SECOND, ERROR_OKAY},
        {16, E::IMAGETYPE_FIRST, ERROR_INVALID_ARG},
        {2, E::IMAGETYPE_FIRST, ERROR_INVALID_OBJECT},
        {3, E::IMAGETYPE_FIRST, ERROR_INVALID_OBJECT},
        {24, E::IMAGETYPE_FIRST, ERROR_INVALID_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "requirements " << c.requirements << " image under " << c.filedUnder);
        std::filesystem::remove(target);
        ASSERT_EQ(writer.SetRenderRequirements(static_cast<E::RenderRequirements>(c.requirements)), ERROR_OKAY);
        EXPECT_EQ(Write(c.filedUnder), c.expected);
        EXPECT_EQ(std::filesystem::exists(target), c.expected == ERROR_OKAY);
    }
}

TEST_F(JpegWriterTest, RefusalsWriteNothing) {
    EXPECT_EQ(writer.EncodeAndWrite(nullptr, nullptr, 0), ERROR_INVALID_ARG);
    ASSERT_EQ(writer.SetFrameDimensions(1920, 1080), ERROR_OKAY);
    EXPECT_EQ(Write(), ERROR_OP_FAILED);
    ASSERT_EQ(writer.SetFrameDimensions(kWidth, kHeight), ERROR_OKAY);
    ASSERT_EQ(writer.SetFileName(dir.file("no/such/folder/still.jpg")), ERROR_OKAY);
    EXPECT_EQ(Write(), ERROR_FILE_IO);

    JpegWriter unlinked;  // its images could not go back
    ASSERT_EQ(unlinked.SetFrameDimensions(kWidth, kHeight), ERROR_OKAY);
    ASSERT_EQ(unlinked.SetFileName(target), ERROR_OKAY);
    Set set;
    set.SetImage(E::IMAGETYPE_FIRST, &image);
    EXPECT_EQ(unlinked.EncodeAndWrite(&set, nullptr, 0), ERROR_INVALID_OBJECT);

    SXMediaPlayerImage rgb;
    ASSERT_EQ(rgb.Alloc(kWidth, kHeight, E::COLORSPACE_RGBA, E::BITDEPTH_8, 1), ERROR_OKAY);
    Set wrongFormat;
    wrongFormat.SetImage(E::IMAGETYPE_FIRST, &rgb);
    ASSERT_EQ(writer.SetFileName(target), ERROR_OKAY);
    EXPECT_EQ(writer.EncodeAndWrite(&wrongFormat, nullptr, 0), ERROR_OP_FAILED);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(Leftovers().empty());
}

// A write that fails half way (the file-size limit stops it) answers 5,
// keeps the older still of that name whole and leaves no partial file.
TEST_F(JpegWriterTest, FailedWriteKeepsTheOlderStill) {
    ASSERT_TRUE(T::writeFile(target, "an older still"));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Type status = Write();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);

    EXPECT_EQ(status, ERROR_OP_FAILED);
    EXPECT_EQ(T::readFile(target), "an older still");
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(Write(), ERROR_OKAY);  // and the next write replaces it
    EXPECT_EQ(stills::LayoutProblem(T::readFile(target)), "");
}
