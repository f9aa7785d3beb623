// Rotation and time patches made in place, checked by reading the file back
// and with ffprobe; the comparison of two recordings for joining.
#include <gtest/gtest.h>

#include <cmath>

#include "MovieFixtures.h"
#include "kavro/quicktime/QuickTime64FileUtilities.h"
#include "kavro/quicktime/QuickTimeReader.h"

using namespace QuickTime64FileUtilities;
using kavro::testing::probeStream;
using kavro::testing::readFile;
using kavro::testing::run;
using kavro::testing::writeFile;
using movie_fixtures::BigEndian32;
using movie_fixtures::Copy;

namespace {

// Seconds from 1904 to 1970.
constexpr uint32_t kUnixEpoch1904 = 2082844800u;

// The video track header's matrix bytes: "tkhd" of the first track.
size_t MatrixOffset(const std::string& bytes) {
    return bytes.find("tkhd") - 4 + 48;
}

std::string ProbeRotation(const std::string& file) {
    auto r = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream_side_data=rotation",
                  "-of", "default=nw=1:nk=1", file});
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string ProbeTag(const std::string& file, const std::string& entries) {
    auto r = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entries, "-of",
                  "default=nw=1:nk=1", file});
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(InPlaceEdit, CardinalRotationsReadAndTurn) {
    const std::string file = Copy("rotated.mov", "turn.mov");
    ASSERT_FALSE(file.empty());
    CardinalRotation rotation = Cardinal0;
    ASSERT_EQ(0u, ReadVideoCardinalRotationCCW(file, &rotation));
    EXPECT_EQ(Cardinal270CCW, rotation);
    ASSERT_EQ(0u, ReadVideoCardinalRotationCW(file, &rotation));
    EXPECT_EQ(Cardinal90CW, rotation);
    const std::string before = ProbeRotation(file);

    ASSERT_EQ(0u, Rotate90CW(file));
    ASSERT_EQ(0u, ReadVideoCardinalRotationCW(file, &rotation));
    EXPECT_EQ(Cardinal180, rotation);
    const std::string turned = ProbeRotation(file);
    EXPECT_TRUE(turned == "180" || turned == "-180") << turned;

    ASSERT_EQ(0u, Rotate90CCW(file));
    ASSERT_EQ(0u, ReadVideoCardinalRotationCCW(file, &rotation));
    EXPECT_EQ(Cardinal270CCW, rotation);
    EXPECT_EQ(before, ProbeRotation(file));

    ASSERT_EQ(0u, UpdateVideoCardinalRotation(file, Cardinal0));
    EXPECT_EQ("", ProbeRotation(file));
    float matrix[9];
    ASSERT_EQ(0u, ReadVideoTransformationMatrix(file, matrix));
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(identity[i], matrix[i]) << i;

    // The samples are where they were.
    EXPECT_EQ(kavro::testing::probePackets(movie_fixtures::Path("rotated.mov"), "v:0").size(),
              kavro::testing::probePackets(file, "v:0").size());
}

TEST(InPlaceEdit, MatrixEncodingAndNonCardinalMatrices) {
    const std::string file = Copy("plain.mov", "matrix.mov");
    ASSERT_FALSE(file.empty());
    const float values[9] = {1.0f, -1.0f, 1.0f, 0.5f, 2.0f, -0.5f, 10.0f, -20.0f, 1.0f};
    ASSERT_EQ(0u, UpdateVideoTransformationMatrix(file, values));
    const std::string bytes = readFile(file);
    const size_t m = MatrixOffset(bytes);
    const uint32_t expected[9] = {0x00010000, 0xFFFF0000, 0x40000000, 0x00008000, 0x00020000,
                                  0xE0000000, 0x000A0000, 0xFFEC0000, 0x40000000};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], BigEndian32(bytes, m + 4 * i)) << i;
    float back[9];
    ASSERT_EQ(0u, ReadVideoTransformationMatrix(file, back));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(values[i], back[i]) << i;

    // a = 2 is no rotation: reads give 6 and 0, turns write nothing.
    CardinalRotation rotation = Cardinal180;
    EXPECT_EQ(6u, ReadVideoCardinalRotationCCW(file, &rotation));
    EXPECT_EQ(Cardinal0, rotation);
    EXPECT_EQ(6u, Rotate90CW(file));
    EXPECT_EQ(6u, Rotate90CCW(file));
    EXPECT_EQ(bytes, readFile(file));

    // A translation alone does not matter.
    const float shifted[9] = {0, 1, 0, -1, 0, 0, 100, 50, 1};
    ASSERT_EQ(0u, UpdateVideoTransformationMatrix(file, shifted));
    ASSERT_EQ(0u, ReadVideoCardinalRotationCW(file, &rotation));
    EXPECT_EQ(Cardinal90CW, rotation);

    // 1 and 5 are the same matrix; values beyond 5 are refused.
    ASSERT_EQ(0u, UpdateVideoCardinalRotation(file, Cardinal270CW));
    const std::string five = readFile(file);
    ASSERT_EQ(0u, UpdateVideoCardinalRotation(file, Cardinal90CCW));
    EXPECT_EQ(five, readFile(file));
    EXPECT_EQ(6u, UpdateVideoCardinalRotation(file, (CardinalRotation)6));

    // Values beyond 32 bits saturate, NaN becomes 0.
    const float extreme[9] = {1e10f, -1e10f, NAN, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(0u, UpdateVideoTransformationMatrix(file, extreme));
    const std::string saturated = readFile(file);
    EXPECT_EQ(0x7FFFFFFFu, BigEndian32(saturated, m));
    EXPECT_EQ(0x80000000u, BigEndian32(saturated, m + 4));
    EXPECT_EQ(0u, BigEndian32(saturated, m + 8));

    EXPECT_EQ(4u, ReadVideoTransformationMatrix(file, nullptr));
    EXPECT_EQ(4u, UpdateVideoTransformationMatrix(file, nullptr));
    EXPECT_EQ(4u, ReadVideoCardinalRotationCCW(file, nullptr));
    EXPECT_EQ(4u, ReadVideoCardinalRotationCW(file, nullptr));
    EXPECT_EQ(0x10001u, ReadVideoCardinalRotationCW(movie_fixtures::Folder().file("missing.mov"), &rotation));
    REQUIRE_FIXTURE(audioOnly, "audio.mov");
    EXPECT_EQ(0x10002u, ReadVideoTransformationMatrix(audioOnly, back));
    EXPECT_EQ(0x10002u, UpdateVideoCardinalRotation(audioOnly, Cardinal180));
}

TEST(InPlaceEdit, CreationAndModificationTimes) {
    const std::string file = Copy("rotated.mov", "times.mov");
    ASSERT_FALSE(file.empty());
    uint32_t creation = 0, modification = 0;
    ASSERT_EQ(0u, ReadMovieAtomCreationAndModificationTime(file, &creation, &modification));
    EXPECT_EQ(1577934245u + kUnixEpoch1904, creation);  // 2020-01-02T03:04:05Z
    EXPECT_EQ(0u, ReadMovieAtomCreationAndModificationTime(file, nullptr, nullptr));

    const uint32_t newCreation = 1620284889u + kUnixEpoch1904;      // 2021-05-06T07:08:09Z
    const uint32_t newModification = 1620284900u + kUnixEpoch1904;  // eleven seconds later
    ASSERT_EQ(0u, UpdateAllCreationAndModificationTimes(file, newCreation, newModification));
    ASSERT_EQ(0u, ReadMovieAtomCreationTime(file, &creation));
    ASSERT_EQ(0u, ReadMovieAtomModificationTime(file, &modification));
    EXPECT_EQ(newCreation, creation);
    EXPECT_EQ(newModification, modification);
    EXPECT_EQ("2021-05-06T07:08:09.000000Z", ProbeTag(file, "format_tags=creation_time"));
    EXPECT_EQ("2021-05-06T07:08:09.000000Z", ProbeTag(file, "stream_tags=creation_time"));

    // Every header carries both times.
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    for (auto& track : reader.movieAtom.tracks) {
        EXPECT_EQ(newCreation, track.trackHeader.creationTime);
        EXPECT_EQ(newModification, track.trackHeader.modificationTime);
        EXPECT_EQ(newCreation, track.media.mediaHeader.creationTime);
        EXPECT_EQ(newModification, track.media.mediaHeader.modificationTime);
    }
    reader.Close();

    ASSERT_EQ(0u, UpdateAllCreationTimes(file, newCreation - 100));
    ASSERT_EQ(0u, UpdateAllModificationTimes(file, newModification + 100));
    ASSERT_EQ(0u, ReadMovieAtomCreationAndModificationTime(file, &creation, &modification));
    EXPECT_EQ(newCreation - 100, creation);
    EXPECT_EQ(newModification + 100, modification);

    EXPECT_EQ(1u, UpdateAllCreationTimes(movie_fixtures::Folder().file("nothing.mov"), 0) & 0xFFFF);
}

TEST(InPlaceEdit, HeadersWithSixtyFourBitTimes) {
    // The media header of this file stores 64-bit times: the patch writes
    // them whole and leaves every other field alone.
    const std::string file = Copy("mdhd64.mov", "times64.mov");
    ASSERT_FALSE(file.empty());
    const std::string before = readFile(file);
    const size_t mdhd = before.find("mdhd") - 4;
    ASSERT_EQ(1, before[mdhd + 8]);
    const uint32_t time = 1620284889u + kUnixEpoch1904;
    ASSERT_EQ(0u, UpdateAllCreationAndModificationTimes(file, time, time + 1));
    const std::string after = readFile(file);
    EXPECT_EQ(0u, BigEndian32(after, mdhd + 12));
    EXPECT_EQ(time, BigEndian32(after, mdhd + 16));
    EXPECT_EQ(0u, BigEndian32(after, mdhd + 20));
    EXPECT_EQ(time + 1, BigEndian32(after, mdhd + 24));
    EXPECT_EQ(before.substr(mdhd + 28, 100), after.substr(mdhd + 28, 100));
    EXPECT_EQ("2021-05-06T07:08:09.000000Z", ProbeTag(file, "stream_tags=creation_time"));
    EXPECT_EQ(kavro::testing::probePackets(movie_fixtures::Path("mdhd64.mov"), "v:0").size(),
              kavro::testing::probePackets(file, "v:0").size());
}

TEST(InPlaceEdit, ExtendedHeaderMovesTheFields) {
    // The video track header rewritten with a 64-bit size: each patched
    // field lies 8 bytes further on. The movie atom is last, so the media
    // data does not move.
    const std::string file = Copy("bframes.mov", "extended.mov");
    ASSERT_FALSE(file.empty());
    std::string bytes = readFile(file);
    const size_t moov = bytes.find("moov") - 4;
    const size_t trak = bytes.find("trak", moov) - 4;
    const size_t tkhd = bytes.find("tkhd", trak) - 4;
    const uint32_t size = BigEndian32(bytes, tkhd);
    std::string header(16, '\0');
    movie_fixtures::PutBigEndian32(header, 0, 1);
    header.replace(4, 4, "tkhd");
    movie_fixtures::PutBigEndian32(header, 12, size + 8);
    bytes.replace(tkhd, 8, header);
    movie_fixtures::PutBigEndian32(bytes, moov, BigEndian32(bytes, moov) + 8);
    movie_fixtures::PutBigEndian32(bytes, trak, BigEndian32(bytes, trak) + 8);
    writeFile(file, bytes);

    const uint32_t time = 3000000000u;
    ASSERT_EQ(0u, UpdateAllModificationTimes(file, time));
    ASSERT_EQ(0u, UpdateVideoCardinalRotation(file, Cardinal180));
    const std::string after = readFile(file);
    EXPECT_EQ(time, BigEndian32(after, tkhd + 16 + 8));
    EXPECT_EQ(0xFFFF0000u, BigEndian32(after, tkhd + 16 + 40));
    EXPECT_EQ(0xFFFF0000u, BigEndian32(after, tkhd + 16 + 56));
    CardinalRotation rotation = Cardinal0;
    ASSERT_EQ(0u, ReadVideoCardinalRotationCW(file, &rotation));
    EXPECT_EQ(Cardinal180, rotation);
}

TEST(InPlaceEdit, FilesAreSimilar) {
    // Joining needs one audio sample duration; ffmpeg's AAC tracks end
    // with a shorter packet, its PCM tracks do not.
    REQUIRE_FIXTURE(one, "pcm.mov");
    const std::string two = Copy("pcm.mov", "similar.mov");
    REQUIRE_FIXTURE(aac, "bframes.mov");
    REQUIRE_FIXTURE(noAudio, "timecode.mov");
    EXPECT_TRUE(FilesAreSimilar(one, two, kFileSimilarityJoinable));
    EXPECT_FALSE(FilesAreSimilar(one, two, 2));
    EXPECT_FALSE(FilesAreSimilar(aac, aac, kFileSimilarityJoinable));
    EXPECT_FALSE(FilesAreSimilar(noAudio, noAudio, kFileSimilarityJoinable));
    EXPECT_FALSE(FilesAreSimilar(one, movie_fixtures::Folder().file("missing.mov"), kFileSimilarityJoinable));

    // A different frame size.
    std::string bytes = readFile(two);
    const size_t avc1 = bytes.find("avc1");
    ASSERT_NE(std::string::npos, avc1);
    bytes[avc1 + 4 + 24] = 1;  // width 160 -> 416
    const std::string wider = movie_fixtures::Folder().file("wider.mov");
    writeFile(wider, bytes);
    EXPECT_FALSE(FilesAreSimilar(one, wider, kFileSimilarityJoinable));
}

TEST(InPlaceEdit, Lock) {
    EXPECT_TRUE(haveFileAccessLock);
    EXPECT_FALSE(InitializeQuickTime64FileUtilitiesLock(nullptr));
    THREAD_POOL_LIB_LOCK lock;
    ASSERT_TRUE(InitializeQuickTime64FileUtilitiesLock(&lock));
    pthread_mutex_destroy(&lock);

    // Without the lock nothing is opened.
    haveFileAccessLock = false;
    uint32_t time = 0;
    EXPECT_EQ(3u, ReadMovieAtomCreationTime(movie_fixtures::Path("plain.mov"), &time));
    EXPECT_EQ(3u, UpdateAllCreationTimes(movie_fixtures::Path("plain.mov"), 0));
    EXPECT_EQ(3u, Rotate90CW(movie_fixtures::Path("plain.mov")));
    haveFileAccessLock = true;
}

}  // namespace
