// EXIF orientation edits in place and GPS reads, checked with exiftool and
// with ffmpeg's decode of the picture before and after.
#include <gtest/gtest.h>

#include <string>

#include "kavro/export/SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Writer = SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG;
namespace T = kavro::testing;

// exiftool's numeric orientation of the file, or -1 when it shows none.
int ExiftoolOrientation(const std::string& file) {
    const T::ProcessResult r = T::run({"exiftool", "-s3", "-n", "-Orientation", file});
    return r.out.empty() ? -1 : std::stoi(r.out);
}

int ReadOrientation(const std::string& file) {
    Writer::EXIFData data;
    EXPECT_EQ(Writer::ReadEXIFData(file, &data), ERROR_OKAY);
    return data.Orientation();
}

std::string DecodedPicture(const std::string& file) {
    const T::ProcessResult r =
        T::run({"ffmpeg", "-v", "error", "-noautorotate", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.exitCode, 0);
    return r.out;
}

class JpegExif : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(T::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=160x120", "-frames:v", "1", "-update", "1", dir.file("plain.jpg")}));
        picture = DecodedPicture(dir.file("plain.jpg"));
    }
    std::string Copy(const std::string& name) {
        T::writeFile(dir.file(name), T::readFile(dir.file("plain.jpg")));
        return dir.file(name);
    }

    T::TempDir dir;
    std::string picture;
};

TEST(ExifOrientationSteps, Tables) {
    const int cw[8] = {6, 7, 8, 5, 2, 3, 4, 1}, ccw[8] = {8, 5, 6, 7, 4, 1, 2, 3};
    const int horizontal[8] = {2, 1, 4, 3, 8, 7, 6, 5}, vertical[8] = {4, 3, 2, 1, 6, 5, 8, 7};
    for (int o = 1; o <= 8; ++o) {
        const auto e = static_cast<EXIFOrientaton>(o);
        EXPECT_EQ(NextOrientationCW(e), cw[o - 1]);
        EXPECT_EQ(NextOrientationCCW(e), ccw[o - 1]);
        EXPECT_EQ(NextOrientationCCW(NextOrientationCW(e)), o);
        EXPECT_EQ(FlipHorizontal(e), horizontal[o - 1]);
        EXPECT_EQ(FlipVertical(e), vertical[o - 1]);
    }
    EXPECT_EQ(NextOrientationCW(static_cast<EXIFOrientaton>(9)), 1);
    EXPECT_EQ(FlipVertical(static_cast<EXIFOrientaton>(0)), 1);
}

TEST_F(JpegExif, RotatingAPlainJpegInsertsExifThenEditsInPlace) {
    const std::string file = Copy("turn.jpg");
    Writer::EXIFData data;
    data.SetOrientation(EXIFOrientaton::kRotate180);
    ASSERT_EQ(Writer::ReadEXIFData(file, &data), ERROR_OKAY);
    EXPECT_EQ(data.Orientation(), 1);  // no EXIF at all reads as 1
    EXPECT_FALSE(data.gpsValid);
    const size_t before = T::readFile(file).size();
    ASSERT_EQ(Writer::RotateJPEGClockwise(file), ERROR_OKAY);
    EXPECT_EQ(ExiftoolOrientation(file), 6);
    const std::string bytes = T::readFile(file);
    // An APP1 segment right after the JFIF segment; the file grew by it.
    const size_t app1 = 2 + 2 + ((static_cast<uint8_t>(bytes[4]) << 8) | static_cast<uint8_t>(bytes[5]));
    ASSERT_EQ(static_cast<uint8_t>(bytes[app1]), 0xFF);
    ASSERT_EQ(static_cast<uint8_t>(bytes[app1 + 1]), 0xE1);
    const size_t segment = 2 + ((static_cast<uint8_t>(bytes[app1 + 2]) << 8) | static_cast<uint8_t>(bytes[app1 + 3]));
    EXPECT_EQ(bytes.size(), before + segment);
    EXPECT_TRUE(DecodedPicture(file) == picture) << "the picture changed";

    // The remaining turns are checked by reading back; exiftool checks where
    // the cycles end.
    for (int expected : {3, 8, 1}) {
        ASSERT_EQ(Writer::RotateJPEGClockwise(file), ERROR_OKAY);
        EXPECT_EQ(ReadOrientation(file), expected);
        EXPECT_EQ(T::readFile(file).size(), bytes.size());  // in place from now on
    }
    EXPECT_EQ(ExiftoolOrientation(file), 1);
    for (int expected : {8, 3, 6}) {
        ASSERT_EQ(Writer::RotateJPEGCounterClockwise(file), ERROR_OKAY);
        EXPECT_EQ(ReadOrientation(file), expected);
    }
    EXPECT_EQ(ExiftoolOrientation(file), 6);
    EXPECT_TRUE(DecodedPicture(file) == picture) << "the picture changed";
}

TEST_F(JpegExif, BigAndLittleEndianBlocksChangeOnlyTheValue) {
    for (const char* order : {"MM", "II"}) {
        SCOPED_TRACE(order);
        const std::string file = Copy(std::string(order) + ".jpg");
        ASSERT_EQ(T::run({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=2",
                          std::string("-ExifByteOrder=") + order, file})
                      .exitCode,
                  0);
        const std::string before = T::readFile(file);
        Writer::EXIFData data;
        data.SetOrientation(EXIFOrientaton::kMirrorHorizontalRotate90CW);
        ASSERT_EQ(Writer::WriteEXIFData(file, &data), ERROR_OKAY);
        EXPECT_EQ(ExiftoolOrientation(file), 7);
        const std::string after = T::readFile(file);
        ASSERT_EQ(after.size(), before.size());
        size_t differing = 0, at = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] != before[i]) {
                ++differing;
                at = i;
            }
        }
        EXPECT_EQ(differing, 1u);
        // The short sits left-justified in the entry's value field: its low
        // byte comes first in "II" and second in "MM" data.
        EXPECT_EQ(after[at], 7);
        EXPECT_EQ(after[order[0] == 'M' ? at - 1 : at + 1], 0);
        EXPECT_EQ(after.compare(at - (order[0] == 'M' ? 9 : 8), 2,
                                order[0] == 'M' ? std::string("\x01\x12", 2) : std::string("\x12\x01", 2)),
                  0);  // the entry's tag, 274
    }
}

TEST_F(JpegExif, ExifWithoutOrientationIsReplacedAndGpsIsRead) {
    const std::string file = Copy("gps.jpg");
    ASSERT_EQ(T::run({"exiftool", "-q", "-overwrite_original", "-Make=Kavro", "-GPSLatitude=10.51", "-GPSLatitudeRef=S",
                      "-GPSLongitude=2.25", "-GPSLongitudeRef=W", file})
                  .exitCode,
              0);
    Writer::EXIFData data;
    ASSERT_EQ(Writer::ReadEXIFData(file, &data), ERROR_OKAY);
    EXPECT_EQ(data.Orientation(), 1);
    ASSERT_TRUE(data.gpsValid);
    EXPECT_NEAR(data.latitude, -10.51, 1e-6);
    EXPECT_NEAR(data.longitude, -2.25, 1e-6);

    data.SetOrientation(EXIFOrientaton::kRotate270CW);
    ASSERT_EQ(Writer::WriteEXIFData(file, &data), ERROR_OKAY);
    EXPECT_EQ(ExiftoolOrientation(file), 8);
    EXPECT_EQ(T::run({"exiftool", "-s3", "-Make", file}).out, "Kavro\n");
    EXPECT_TRUE(DecodedPicture(file) == picture) << "the picture changed";
    Writer::EXIFData again;
    ASSERT_EQ(Writer::ReadEXIFData(file, &again), ERROR_OKAY);
    EXPECT_EQ(again.Orientation(), 8);
    EXPECT_NEAR(again.latitude, -10.51, 1e-6);
}

TEST_F(JpegExif, NotAJpeg) {
    const std::string file = dir.file("text.jpg");
    T::writeFile(file, "not a picture at all");
    Writer::EXIFData data;
    EXPECT_EQ(Writer::ReadEXIFData(file, &data), ERROR_OKAY);  // no orientation anywhere: 1
    EXPECT_EQ(Writer::WriteEXIFData(file, &data), ERROR_OP_FAILED);
    EXPECT_EQ(T::readFile(file), "not a picture at all");
    EXPECT_EQ(Writer::RotateJPEGClockwise(dir.file("missing.jpg")), ERROR_OP_FAILED);
    EXPECT_EQ(Writer::ReadEXIFData(file, nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(Writer::WriteEXIFData(file, nullptr), ERROR_INVALID_ARG);
}

}  // namespace
