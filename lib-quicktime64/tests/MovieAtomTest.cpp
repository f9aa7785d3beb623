// The movie, track and media atoms on movie atoms taken from ffmpeg's files
// and edited byte by byte: parsing rules, serialisation, copies, dumps and
// the role-based queries.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "MovieFixtures.h"
#include "kavro/quicktime/MovieAtoms.h"

using namespace SorvexQuickTime64Atom;
using kavro::testing::readFile;
using movie_fixtures::BigEndian32;
using movie_fixtures::FindAll;
using movie_fixtures::PutBigEndian32;

namespace {

std::string MovieAtomBytes(const std::string& name) {
    const std::string bytes = readFile(movie_fixtures::Path(name));
    const size_t at = bytes.find("moov") - 4;
    return bytes.substr(at, BigEndian32(bytes, at));
}

uint32_t Parse(const std::string& bytes, MovieAtom& movie) {
    FileBuffer buffer;
    if (buffer.Alloc(bytes.size(), 0, 1) != 0)
        return 99;
    memcpy(buffer.Begin(), bytes.data(), bytes.size());
    return movie.Read(buffer);
}

std::string Written(MovieAtom& movie) {
    FileBuffer buffer;
    const uint64_t size = movie.Size();
    EXPECT_EQ(0u, buffer.Alloc(size, 0, 1));
    EXPECT_EQ(0u, movie.Write(buffer));
    EXPECT_EQ(static_cast<int64_t>(size), buffer.position);
    return std::string(reinterpret_cast<const char*>(buffer.Begin()), static_cast<size_t>(buffer.position));
}

std::string Dump(const MovieAtom& movie) {
    std::string text;
    movie.Cat(&text, 0);
    return text;
}

// Appends a child to a movie atom and fixes its size.
std::string WithChild(std::string moov, const std::string& child) {
    moov += child;
    PutBigEndian32(moov, 0, static_cast<uint32_t>(moov.size()));
    return moov;
}

std::string Box(const std::string& type, const std::string& payload) {
    std::string box(4, '\0');
    PutBigEndian32(box, 0, static_cast<uint32_t>(payload.size() + 8));
    return box + type + payload;
}

// The child atoms of the atom at `at`, as (offset, size) pairs.
std::vector<std::pair<size_t, size_t>> Children(const std::string& bytes, size_t at) {
    std::vector<std::pair<size_t, size_t>> children;
    const size_t end = at + BigEndian32(bytes, at);
    for (size_t c = at + 8; c + 8 <= end; c += BigEndian32(bytes, c))
        children.emplace_back(c, BigEndian32(bytes, c));
    return children;
}

TEST(MovieAtom, WriteReadCopyAndDump) {
    for (const char* fixture : {"faststart.mp4", "pcm.mov", "timecode.mov", "subtitles.mov"}) {
        SCOPED_TRACE(fixture);
        REQUIRE_FIXTURE(file, fixture);
        MovieAtom movie;
        ASSERT_EQ(0u, Parse(MovieAtomBytes(fixture), movie));
        const std::string dump = Dump(movie);
        EXPECT_EQ(0u, dump.rfind("***** MovieAtom Begin\n", 0));
        EXPECT_NE(std::string::npos, dump.find("\n|\t***** TrackAtom Begin\n"));
        EXPECT_NE(std::string::npos, dump.find("\n|\t|\t***** MediaAtom Begin\n"));
        EXPECT_EQ(dump.size() - strlen("***** MovieAtom End\n"), dump.rfind("***** MovieAtom End\n"));

        // Written out and read back, the tree has the same tracks (handler
        // names gain their length byte on each write); a copy writes the
        // same bytes.
        const std::string written = Written(movie);
        MovieAtom again;
        ASSERT_EQ(0u, Parse(written, again));
        MovieAtom copy(movie);
        EXPECT_EQ(Written(copy), written);
        MovieAtom assigned;
        assigned = movie;
        EXPECT_EQ(Written(assigned), written);
        EXPECT_EQ(movie.tracks.size(), again.tracks.size());
    }
}

TEST(MovieAtom, ParsingRules) {
    REQUIRE_FIXTURE(file, "faststart.mp4");
    const std::string moov = MovieAtomBytes("faststart.mp4");
    MovieAtom movie;
    ASSERT_EQ(0u, Parse(moov, movie));

    // Two children of one unknown code: the first is kept and written back
    // once.
    MovieAtom twice;
    ASSERT_EQ(
        0u,
        Parse(WithChild(WithChild(moov, Box("iods", std::string(12, 'a'))), Box("iods", std::string(12, 'z'))), twice));
    const std::string written = Written(twice);
    EXPECT_EQ(1u, FindAll(written, "iods").size());
    EXPECT_NE(std::string::npos, written.find(std::string(12, 'a')));
    EXPECT_EQ(std::string::npos, written.find(std::string(12, 'z')));

    // A child of size 0 ends the children; the tracks read so far stand.
    MovieAtom zero;
    EXPECT_EQ(0u, Parse(WithChild(moov, std::string(8, '\0') + "trailing"), zero));
    EXPECT_EQ(movie.tracks.size(), zero.tracks.size());

    // Header and user data but no track.
    const size_t mvhd = moov.find("mvhd") - 4;
    const size_t udta = moov.find("udta") - 4;
    MovieAtom none;
    EXPECT_EQ(4u, Parse(WithChild(moov.substr(0, 8) + moov.substr(mvhd, BigEndian32(moov, mvhd)),
                                  moov.substr(udta, BigEndian32(moov, udta))),
                        none));
    EXPECT_EQ(4u, Parse(std::string("\0\0\0\x08moox", 8), none));
}

TEST(MovieAtom, TrackChildrenInAnyOrderAndMissingMedia) {
    REQUIRE_FIXTURE(file, "faststart.mp4");
    const std::string moov = MovieAtomBytes("faststart.mp4");
    const size_t trak = moov.find("trak") - 4;
    auto kids = Children(moov, trak);
    ASSERT_GE(kids.size(), 2u);
    // Reverse the children of the first track.
    std::string reversed = moov.substr(trak, 8);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        reversed += moov.substr(it->first, it->second);
    std::string swapped = moov;
    swapped.replace(trak, reversed.size(), reversed);
    MovieAtom original, movie;
    ASSERT_EQ(0u, Parse(moov, original));
    ASSERT_EQ(0u, Parse(swapped, movie));
    uint32_t width = 0, height = 0;
    ASSERT_EQ(0u, movie.GetFrameDimensions(&width, &height));
    EXPECT_EQ(160u, width);
    EXPECT_EQ(120u, height);
    EXPECT_EQ(Written(original).size(), Written(movie).size());

    // A track without media fails the whole movie.
    std::string noMedia = moov;
    noMedia.replace(moov.find("mdia", trak), 4, "xdia");
    EXPECT_EQ(4u, Parse(noMedia, movie));
}

TEST(MovieAtom, TrackRolesAndTelemetryIndices) {
    // Tracks: video, audio, telemetry "Kavro MET", telemetry "other".
    REQUIRE_FIXTURE(file, "telemetry2.mov");
    std::string moov = MovieAtomBytes("telemetry2.mov");
    for (size_t at : FindAll(moov, "mhlrtext"))
        moov.replace(at + 4, 4, "meta");
    MovieAtom movie;
    ASSERT_EQ(0u, Parse(moov, movie));
    ASSERT_EQ(4u, movie.tracks.size());
    uint32_t count = 0;
    ASSERT_EQ(0u, movie.GetNumKavroMetadataTracks(&count));
    EXPECT_EQ(2u, count);
    std::vector<uint32_t> indices;
    ASSERT_EQ(0u, movie.GetKavroMetadataTrackIndices("Kavro MET", &indices));
    EXPECT_EQ(std::vector<uint32_t>({0}), indices);
    ASSERT_EQ(0u, movie.GetKavroMetadataTrackIndices("", &indices));
    EXPECT_EQ(std::vector<uint32_t>({0, 1}), indices);
    EXPECT_EQ(1u, movie.GetKavroMetadataTrackIndices("", nullptr));
    uint32_t track = 0;
    ASSERT_EQ(0u, movie.MapAudioTrackIndexToGlobalTrackIndex(0, &track));
    EXPECT_EQ(1u, track);
    ASSERT_EQ(0u, movie.MapKavroMetadataTrackIndexToGlobalTrackIndex(1, &track));
    EXPECT_EQ(3u, track);
    EXPECT_EQ(1u, movie.MapKavroMetadataTrackIndexToGlobalTrackIndex(2, &track));
    EXPECT_TRUE(movie.HasKavroMetadata());
    uint32_t rate = 0, scale = 0, start = 7;
    ASSERT_EQ(0u, movie.GetKavroMetadataFrameRate(0, &rate, &scale));
    EXPECT_NE(0u, scale);
    EXPECT_EQ(0u, movie.GetKavroMetadataMediaStart(0, &start));
    EXPECT_EQ(2u, movie.GetKavroMetadataMediaStart(5, &start));

    // A "hint" handler takes the audio track out of every role query.
    std::string hinted = moov;
    hinted.replace(hinted.find("mhlrsoun") + 4, 4, "hint");
    MovieAtom hint;
    ASSERT_EQ(0u, Parse(hinted, hint));
    ASSERT_EQ(0u, hint.GetNumAudioTracks(&count));
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(hint.HasAudio());
    EXPECT_EQ(nullptr, hint.tracks[1].media.mediaInformation.get());
    EXPECT_EQ(FourCC("hint"), hint.tracks[1].media.handler->componentSubtype);
    double sampleRate = 0;
    EXPECT_EQ(1u, hint.GetAudioSampleRate(0, &sampleRate));
}

TEST(MovieAtom, VideoAndAudioQueries) {
    REQUIRE_FIXTURE(file, "bframes.mov");
    MovieAtom movie;
    ASSERT_EQ(0u, Parse(MovieAtomBytes("bframes.mov"), movie));
    EXPECT_TRUE(movie.HasVideo());
    EXPECT_TRUE(movie.HasAudio());
    uint32_t rate = 0, scale = 0;
    ASSERT_EQ(0u, movie.GetVideoFrameRate(&rate, &scale));
    EXPECT_EQ(scale, rate * 30);
    uint32_t codec = 0;
    ASSERT_EQ(0u, movie.GetVideoCodecType(&codec));
    EXPECT_EQ(FourCC("avc1"), codec);
    char name[32];
    ASSERT_EQ(0u, movie.GetVideoCodecName(name));
    EXPECT_EQ(0, strncmp(name, "Lavc", 4));
    int32_t matrix[9];
    ASSERT_EQ(0u, movie.GetVideoTransformationMatrix(matrix));
    EXPECT_EQ(0x10000, matrix[0]);
    EXPECT_EQ(0x40000000, matrix[8]);
    EXPECT_EQ(1u, movie.GetVideoTransformationMatrix(nullptr));
    std::set<uint32_t> sync;
    ASSERT_EQ(0u, movie.GetContentsOfSyncSampleTable(&sync));
    EXPECT_EQ(1u, *sync.begin());
    double sampleRate = 0;
    ASSERT_EQ(0u, movie.GetAudioSampleRate(0, &sampleRate));
    EXPECT_EQ(48000.0, sampleRate);
    EXPECT_EQ(1u, movie.GetAudioSampleRate(0, nullptr));
    EXPECT_EQ(1u, movie.GetAudioSampleRate(1, &sampleRate));
    char handler[8];
    ASSERT_EQ(0u, movie.GetVideoHandlerReferenceComponentName(handler, sizeof handler));
    EXPECT_STREQ("\x0cVideoH", handler);

    // Audio only: the video queries find nothing.
    REQUIRE_FIXTURE(audio, "audio.mov");
    MovieAtom audioOnly;
    ASSERT_EQ(0u, Parse(MovieAtomBytes("audio.mov"), audioOnly));
    EXPECT_FALSE(audioOnly.HasVideo());
    sync.clear();
    EXPECT_EQ(0u, audioOnly.GetContentsOfSyncSampleTable(&sync));
    EXPECT_TRUE(sync.empty());
    EXPECT_EQ(2u, audioOnly.GetVideoFrameRate(&rate, &scale));
    EXPECT_EQ(2u, audioOnly.GetFrameDimensions(&rate, &scale));
    uint64_t offset = 0;
    EXPECT_EQ(2u, audioOnly.GetVideoOffsetToTransformationMatrixFromMoovStart(&offset));
}

// Offset and size of every sample a query places, from sample 0 on, and
// the result of the first query that places none.
using Placed = std::pair<std::vector<std::pair<uint64_t, uint32_t>>, uint32_t>;

template <class Query>
Placed PlaceAll(Query query) {
    Placed placed;
    for (uint64_t i = 0;; ++i) {
        uint64_t offset = 0;
        uint32_t size = 0;
        placed.second = query(i, &offset, &size);
        if (placed.second != 0)
            return placed;
        placed.first.emplace_back(offset, size);
    }
}

// What the video queries and the packet queries of audio tracks 0 to 3
// place.
std::vector<Placed> RoleAnswers(MovieAtom& movie) {
    std::vector<Placed> answers;
    answers.push_back(PlaceAll([&](uint64_t i, uint64_t* offset, uint32_t* size) {
        return movie.GetVideoSampleRetrievalInformationFromSampleIndex(i, offset, size);
    }));
    for (uint32_t audio = 0; audio < 4; ++audio)
        answers.push_back(PlaceAll([&](uint64_t i, uint64_t* offset, uint32_t* size) {
            return movie.GetAudioSampleRetrievalInformationFromSampleIndex(audio, i, offset, size);
        }));
    return answers;
}

// The queries by role find the track the tracks and handlers give now,
// after they were asked: the tracks reordered, removed and added, a handler
// changed. Each time they answer as the movie written and read afresh does.
TEST(MovieAtom, RoleQueriesFollowTheTracks) {
    // Tracks: video, 16-bit and 24-bit PCM (packet queries refuse them),
    // AAC.
    REQUIRE_FIXTURE(file, "pcm.mov");
    MovieAtom movie;
    ASSERT_EQ(0u, Parse(MovieAtomBytes("pcm.mov"), movie));
    ASSERT_EQ(4u, movie.tracks.size());
    auto asRead = [](MovieAtom& changed) {
        MovieAtom fresh;
        EXPECT_EQ(0u, Parse(Written(changed), fresh));
        return RoleAnswers(fresh);
    };
    const std::vector<Placed> first = RoleAnswers(movie);
    EXPECT_FALSE(first[0].first.empty());
    EXPECT_EQ(kQTAtomConflict, first[1].second);
    EXPECT_TRUE(first[1].first.empty());
    EXPECT_FALSE(first[3].first.empty());
    EXPECT_EQ(kQTAtomBadArgument, first[4].second);  // no fourth sound track
    EXPECT_EQ(first, asRead(movie));

    std::swap(movie.tracks[0], movie.tracks[3]);  // AAC, PCM, PCM, video
    const std::vector<Placed> swapped = RoleAnswers(movie);
    EXPECT_EQ(swapped[0], first[0]);
    EXPECT_EQ(swapped[1], first[3]);
    EXPECT_EQ(swapped, asRead(movie));

    movie.tracks.erase(movie.tracks.begin());  // PCM, PCM, video
    EXPECT_EQ(kQTAtomBadArgument, RoleAnswers(movie)[3].second);
    EXPECT_EQ(RoleAnswers(movie), asRead(movie));

    movie.tracks.push_back(TrackAtom(movie.tracks[2]));  // PCM, PCM, video, video
    movie.tracks[3].media.handler->componentSubtype = kSoun;
    movie.tracks[2].media.handler->componentSubtype = FourCC("hint");
    // No video track now; the copy of the video track is the third sound
    // track, and its video media information places no packet.
    const std::vector<Placed> renamed = RoleAnswers(movie);
    EXPECT_EQ(kQTAtomMissing, renamed[0].second);
    EXPECT_TRUE(renamed[3].first.empty());
    EXPECT_NE(kQTAtomBadArgument, renamed[3].second);
    movie.tracks[3].media.handler->componentSubtype = kVide;
    EXPECT_EQ(RoleAnswers(movie)[0], first[0]);
}

TEST(MovieAtom, TimeCodeTrackReference) {
    REQUIRE_FIXTURE(file, "timecode.mov");
    const std::string moov = MovieAtomBytes("timecode.mov");
    MovieAtom movie;
    ASSERT_EQ(0u, Parse(moov, movie));
    uint32_t index = 0;
    ASSERT_EQ(0u, movie.GetVideoTimeCodeTrackIndex(&index));
    EXPECT_EQ(1u, index);
    uint32_t scale = 0, duration = 0;
    ASSERT_EQ(0u, movie.GetTimeCodeTimeScale(&scale));
    ASSERT_EQ(0u, movie.GetTimeCodeFrameDuration(&duration));
    EXPECT_EQ(30u, scale / duration);

    // The reference points at track ID 3 of a two-track movie.
    std::string third = moov;
    const size_t tref = third.find("tref");
    const size_t type = third.find("tmcd", tref);
    PutBigEndian32(third, type + 4, 3);
    ASSERT_EQ(0u, Parse(third, movie));
    index = 0;
    EXPECT_EQ(2u, movie.GetVideoTimeCodeTrackIndex(&index));
    EXPECT_EQ(2u, index);
    EXPECT_EQ(2u, movie.GetTimeCodeTimeScale(&scale));
}

TEST(MovieAtom, OffsetsOfPatchedFields) {
    REQUIRE_FIXTURE(file, "timecode.mov");
    const std::string moov = MovieAtomBytes("timecode.mov");
    MovieAtom movie;
    ASSERT_EQ(0u, Parse(moov, movie));
    for (uint32_t i = 0; i < movie.tracks.size(); ++i) {
        uint64_t offset = 0;
        ASSERT_EQ(0u, movie.GetOffsetToTkhdModificationTimeFromMoovStart(i, &offset));
        EXPECT_EQ(movie.tracks[i].trackHeader.modificationTime, BigEndian32(moov, offset));
        EXPECT_EQ("tkhd", moov.substr(offset - 12, 4));
        ASSERT_EQ(0u, movie.GetOffsetToMdhdModificationTimeFromMoovStart(i, &offset));
        EXPECT_EQ("mdhd", moov.substr(offset - 12, 4));
    }
    uint64_t offset = 0;
    EXPECT_EQ(1u,
              movie.GetOffsetToTkhdModificationTimeFromMoovStart(static_cast<uint32_t>(movie.tracks.size()), &offset));
    EXPECT_EQ(1u, movie.GetOffsetToMdhdModificationTimeFromMoovStart(0, nullptr));
    ASSERT_EQ(0u, movie.GetVideoOffsetToTransformationMatrixFromMoovStart(&offset));
    EXPECT_EQ(0x00010000u, BigEndian32(moov, offset));
    EXPECT_EQ(0x40000000u, BigEndian32(moov, offset + 32));

    // A header not read from a file has no position.
    MovieAtom built;
    built.tracks.emplace_back(1);
    built.tracks[0].media.handler.reset(new HandlerReferenceAtom());
    EXPECT_EQ(2u, built.GetVideoOffsetToTransformationMatrixFromMoovStart(&offset));
    EXPECT_EQ(2u, built.GetOffsetToTkhdModificationTimeFromMoovStart(0, &offset));
    uint32_t rate = 0, scale = 0;
    EXPECT_EQ(2u, built.tracks[0].GetVideoFrameRate(&rate, &scale));
}

}  // namespace
