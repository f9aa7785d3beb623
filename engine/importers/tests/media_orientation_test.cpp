// Orientation of media files: movie track matrices checked with ffprobe,
// photo EXIF orientations with exiftool, and the translation tables.
#include <gtest/gtest.h>

#include <string>

#include "kavro/importers/SXMediaPlayerFileUtilities.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using SXMediaPlayerFileUtilities::MediaFiles;
namespace T = kavro::testing;
namespace Q = QuickTime64FileUtilities;

// The two tables are not inverses. Orientations 2, 4, 5 and 7, the mirrored ones in EXIF, all
// become Cardinal0, so going to a cardinal rotation and back loses the mirroring. The table for
// the other direction folds six rotation values into four orientations, with 6 and 8 each reached
// twice.
TEST(MediaOrientation, TranslationTables) {
    const Q::CardinalRotation toCardinal[] = {Q::Cardinal0, Q::Cardinal0,    Q::Cardinal180, Q::Cardinal0,
                                              Q::Cardinal0, Q::Cardinal90CW, Q::Cardinal0,   Q::Cardinal270CW};
    for (unsigned o = 1; o <= 8; ++o)
        EXPECT_EQ(MediaFiles::TranslateToQuickTime64FileUtilitiesCardinalRotationCW(
                      static_cast<SXMediaPlayerEnums::Orientation>(o)),
                  toCardinal[o - 1])
            << o;
    // One past the last orientation falls back to no rotation instead of failing; the cast 7 below
    // does the same in the other direction and gives 1.
    EXPECT_EQ(MediaFiles::TranslateToQuickTime64FileUtilitiesCardinalRotationCW(
                  static_cast<SXMediaPlayerEnums::Orientation>(9)),
              Q::Cardinal0);
    const unsigned toOrientation[] = {1, 8, 6, 3, 6, 8};
    for (unsigned c = 0; c < 6; ++c)
        EXPECT_EQ(MediaFiles::TranslateToSXMediaPlayerEnumsOrientationCW(static_cast<Q::CardinalRotation>(c)),
                  toOrientation[c])
            << c;
    EXPECT_EQ(MediaFiles::TranslateToSXMediaPlayerEnumsOrientationCW(static_cast<Q::CardinalRotation>(7)), 1u);
}

TEST(MediaOrientation, MoviesAndPhotos) {
    T::TempDir dir;
    const std::string movie = dir.file("clip.mp4"), photo = dir.file("photo.jpg");
    ASSERT_TRUE(
        T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "3", "-c:v", "mjpeg", movie}));
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", "-update", "1", photo}));

    // Starts at a value the fresh movie must not have, so the NORMAL below proves that
    // GetOrientation wrote its result.
    SXMediaPlayerEnums::Orientation o = SXMediaPlayerEnums::ORIENTATION_ROTATE_180;
    ASSERT_EQ(MediaFiles::GetOrientation(movie, &o), ERROR_OKAY);
    EXPECT_EQ(o, SXMediaPlayerEnums::ORIENTATION_NORMAL);
    ASSERT_EQ(MediaFiles::SetOrientation(movie, SXMediaPlayerEnums::ORIENTATION_ROTATE_90_CW), ERROR_OKAY);
    const T::ProcessResult probed = T::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream_side_data=rotation", "-of", "csv=p=0", movie});
    // ffprobe counts rotation counterclockwise, so a quarter turn clockwise reads as -90. Taking
    // three characters drops the line end.
    EXPECT_EQ(probed.out.substr(0, 3), "-90");
    ASSERT_EQ(MediaFiles::GetOrientation(movie, &o), ERROR_OKAY);
    EXPECT_EQ(o, SXMediaPlayerEnums::ORIENTATION_ROTATE_90_CW);
    // The step is relative to what the file holds: 90 clockwise becomes 180 here, and the CCW step
    // below brings it back to 90.
    ASSERT_EQ(MediaFiles::IncreaseOrientation90CW(movie), ERROR_OKAY);
    ASSERT_EQ(MediaFiles::GetOrientation(movie, &o), ERROR_OKAY);
    EXPECT_EQ(o, SXMediaPlayerEnums::ORIENTATION_ROTATE_180);
    ASSERT_EQ(MediaFiles::IncreaseOrientation90CCW(movie), ERROR_OKAY);
    ASSERT_EQ(MediaFiles::GetOrientation(movie, &o), ERROR_OKAY);
    EXPECT_EQ(o, SXMediaPlayerEnums::ORIENTATION_ROTATE_90_CW);

    ASSERT_EQ(MediaFiles::SetOrientation(photo, SXMediaPlayerEnums::ORIENTATION_ROTATE_90_CW), ERROR_OKAY);
    // With -n exiftool prints the stored number, not a description, and 6 is EXIF's value for 90
    // degrees clockwise.
    EXPECT_EQ(T::run({"exiftool", "-s3", "-n", "-Orientation", photo}).out, "6\n");
    ASSERT_EQ(MediaFiles::IncreaseOrientation90CCW(photo), ERROR_OKAY);
    ASSERT_EQ(MediaFiles::GetOrientation(photo, &o), ERROR_OKAY);
    EXPECT_EQ(o, SXMediaPlayerEnums::ORIENTATION_NORMAL);

    // No such PNG or AVI was created, yet the result is ERROR_INVALID_OP, not the ERROR_OP_FAILED
    // of the missing movie below: the kind is refused before a missing file matters.
    EXPECT_EQ(MediaFiles::SetOrientation(dir.file("still.png"), SXMediaPlayerEnums::ORIENTATION_NORMAL),
              ERROR_INVALID_OP);
    EXPECT_EQ(MediaFiles::IncreaseOrientation90CW(dir.file("clip.avi")), ERROR_INVALID_OP);
    EXPECT_EQ(MediaFiles::GetOrientation(dir.file("notes.txt"), &o), ERROR_INVALID_ARG);
    EXPECT_EQ(MediaFiles::GetOrientation(movie, nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(MediaFiles::GetOrientation(dir.file("missing.mov"), &o), ERROR_OP_FAILED);
    EXPECT_EQ(MediaFiles::SetOrientation(dir.file("missing.mov"), SXMediaPlayerEnums::ORIENTATION_NORMAL),
              ERROR_OP_FAILED);
}

}  // namespace
