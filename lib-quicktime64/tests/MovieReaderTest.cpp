// The movie-file reader against files made by ffmpeg: every sample's
// offset, size, time and key-frame flag must equal what ffprobe lists, and
// the reads must return the file's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "MovieFixtures.h"
#include "kavro/quicktime/QuickTimeFile.h"
#include "kavro/quicktime/QuickTimeReader.h"

using namespace SorvexQuickTime64Atom;
using kavro::testing::ProbedPacket;
using kavro::testing::probePackets;
using kavro::testing::readFile;
using kavro::testing::writeFile;
using movie_fixtures::FindAll;

namespace {

typedef QuickTimeReader<SyncFileReader> Reader;

std::string Bytes(const QuickTimeMediaSampleBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Begin()), static_cast<size_t>(buffer.length));
}

// Composition offset of each sample, expanded from the table.
std::vector<int64_t> CompositionOffsets(MovieAtom& movie, size_t count) {
    std::vector<MovieAtom::CompositionOffsetsTableEntry> table;
    EXPECT_EQ(0u, movie.GetContentsOfCompositionOffsetTable(&table));
    std::vector<int64_t> offsets;
    for (const auto& entry : table)
        offsets.insert(offsets.end(), entry.sampleCount, entry.sampleOffset);
    offsets.resize(count, 0);
    return offsets;
}

// Video samples: location, decode and presentation time, key flag, bytes.
void ExpectVideoAgrees(Reader& reader, const std::string& file) {
    const std::string bytes = readFile(file);
    const std::vector<ProbedPacket> packets = probePackets(file, "v:0");
    ASSERT_FALSE(packets.empty());
    MovieAtom& movie = reader.movieAtom;
    uint32_t frames = 0;
    ASSERT_EQ(0u, movie.GetNumberOfFrames(&frames));
    ASSERT_EQ(packets.size(), frames);
    MediaInformationAtom* video = movie.VideoTrack()->Information();
    const std::vector<int64_t> ctts = CompositionOffsets(movie, frames);
    const int64_t base = packets[0].dts;
    for (uint32_t i = 0; i < frames; ++i) {
        SCOPED_TRACE("video sample " + std::to_string(i));
        uint64_t offset = 0;
        uint32_t size = 0;
        ASSERT_EQ(0u, movie.GetVideoSampleRetrievalInformationFromSampleIndex(i, &offset, &size));
        EXPECT_EQ(packets[i].pos, static_cast<int64_t>(offset));
        EXPECT_EQ(packets[i].size, static_cast<int64_t>(size));
        int64_t time = 0;
        ASSERT_EQ(0u, video->SampleTime(i, &time));
        EXPECT_EQ(packets[i].dts, base + time);
        EXPECT_EQ(packets[i].pts, base + time + ctts[i]);
        uint8_t key = 0;
        ASSERT_EQ(0u, video->IsKeyFrame(i, &key));
        EXPECT_EQ(packets[i].key, key != 0);
        QuickTimeMediaSampleBuffer sample;
        ASSERT_EQ(0u, reader.ReadVideoSampleAtSampleIndex(i, sample));
        EXPECT_EQ(bytes.substr(offset, size), Bytes(sample));
    }
}

// Compressed audio track n: one packet per sample.
void ExpectPacketsAgree(Reader& reader, uint32_t audioIndex, const std::string& file) {
    const std::string bytes = readFile(file);
    const std::vector<ProbedPacket> packets = probePackets(file, "a:" + std::to_string(audioIndex));
    ASSERT_FALSE(packets.empty());
    uint32_t track = 0;
    ASSERT_EQ(0u, reader.movieAtom.MapAudioTrackIndexToGlobalTrackIndex(audioIndex, &track));
    MediaInformationAtom* audio = reader.movieAtom.tracks[track].Information();
    const int64_t base = packets[0].dts;
    for (uint32_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE("audio sample " + std::to_string(i));
        uint64_t offset = 0;
        uint32_t size = 0;
        ASSERT_EQ(0u,
                  reader.movieAtom.GetAudioSampleRetrievalInformationFromSampleIndex(audioIndex, i, &offset, &size));
        EXPECT_EQ(packets[i].pos, static_cast<int64_t>(offset));
        EXPECT_EQ(packets[i].size, static_cast<int64_t>(size));
        int64_t time = 0;
        ASSERT_EQ(0u, audio->SampleTime(i, &time));
        EXPECT_EQ(packets[i].dts, base + time);
        QuickTimeMediaSampleBuffer sample;
        ASSERT_EQ(0u, reader.ReadAudioSampleAtSampleIndex(audioIndex, i, sample));
        EXPECT_EQ(bytes.substr(offset, size), Bytes(sample));
    }
}

// Uncompressed audio track n: ffprobe cuts each chunk into packets of at
// most 1024 frames, which is what a read of 1024 frames gives.
void ExpectFramesAgree(Reader& reader, uint32_t audioIndex, const std::string& file) {
    const std::string bytes = readFile(file);
    const std::vector<ProbedPacket> packets = probePackets(file, "a:" + std::to_string(audioIndex));
    ASSERT_FALSE(packets.empty());
    const int64_t base = packets[0].dts;
    int64_t frame = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE("audio packet " + std::to_string(i));
        EXPECT_EQ(packets[i].dts, base + frame);
        uint64_t offset = 0;
        uint32_t frameSize = 0;
        ASSERT_EQ(0u, reader.movieAtom.GetAudioFrameRetrievalInformationFromFrameIndex(audioIndex, frame, &offset,
                                                                                       &frameSize));
        EXPECT_EQ(packets[i].pos, static_cast<int64_t>(offset));
        uint32_t got = 0;
        QuickTimeMediaSampleBuffer sample;
        ASSERT_EQ(0u, reader.ReadAudioFramesAtFrameIndex(audioIndex, frame, 1024, &got, sample));
        EXPECT_EQ(packets[i].size, static_cast<int64_t>(got) * frameSize);
        EXPECT_EQ(bytes.substr(offset, static_cast<size_t>(packets[i].size)), Bytes(sample));
        ASSERT_GT(got, 0u);
        frame += got;
    }
}

struct ProbeCase {
    const char* fixture;
    std::vector<bool> audioCompressed;  // per audio track
};

class ProbeAgreement : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeAgreement, EverySampleMatchesFfprobe) {
    REQUIRE_FIXTURE(file, GetParam().fixture);
    Reader reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    ExpectVideoAgrees(reader, file);
    uint32_t audioTracks = 0;
    ASSERT_EQ(0u, reader.movieAtom.GetNumAudioTracks(&audioTracks));
    ASSERT_EQ(GetParam().audioCompressed.size(), audioTracks);
    for (uint32_t a = 0; a < audioTracks; ++a) {
        SCOPED_TRACE("audio track " + std::to_string(a));
        if (GetParam().audioCompressed[a])
            ExpectPacketsAgree(reader, a, file);
        else
            ExpectFramesAgree(reader, a, file);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProbeAgreement,
                         ::testing::Values(ProbeCase{"bframes.mov", {true}}, ProbeCase{"faststart.mp4", {true}},
                                           ProbeCase{"pcm.mov", {false, false, true}}, ProbeCase{"timecode.mov", {}},
                                           ProbeCase{"timecode_df.mov", {}}, ProbeCase{"rotated.mov", {true}},
                                           ProbeCase{"mdhd64.mov", {}}, ProbeCase{"subtitles.mov", {}}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                             std::string name = info.param.fixture;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

TEST(MovieReader, MovieAtomFirstOrLast) {
    REQUIRE_FIXTURE(last, "bframes.mov");
    REQUIRE_FIXTURE(first, "faststart.mp4");
    for (const std::string& file : {last, first}) {
        const std::string bytes = readFile(file);
        Reader reader;
        ASSERT_EQ(0u, reader.Open(file.c_str()));
        const size_t moov = bytes.find("moov") - 4;
        EXPECT_EQ(static_cast<int64_t>(moov), reader.GetMovieAtomOffset());
        int64_t offset = 0;
        uint64_t size = 0;
        ASSERT_EQ(0u, reader.FindMoovAtom(&offset, &size));
        EXPECT_EQ(movie_fixtures::BigEndian32(bytes, moov), size);
    }
}

TEST(MovieReader, TextTrackSamplesAndChapters) {
    REQUIRE_FIXTURE(subtitles, "subtitles.mov");
    const std::vector<ProbedPacket> cues = probePackets(subtitles, "s:0");
    ASSERT_EQ(2u, cues.size());
    Reader reader;
    ASSERT_EQ(0u, reader.Open(subtitles.c_str()));
    const std::string bytes = readFile(subtitles);
    for (uint32_t i = 0; i < cues.size(); ++i) {
        uint64_t offset = 0;
        uint32_t size = 0;
        ASSERT_EQ(0u, reader.movieAtom.GetTextSampleRetrievalInformationFromSampleIndex(0, i, &offset, &size));
        EXPECT_EQ(cues[i].pos, static_cast<int64_t>(offset));
        EXPECT_EQ(cues[i].size, static_cast<int64_t>(size));
        QuickTimeMediaSampleBuffer sample;
        ASSERT_EQ(0u, reader.ReadTextSampleAtSampleIndex(0, i, sample));
        EXPECT_EQ(bytes.substr(offset, size), Bytes(sample));
    }

    // Chapter titles are text samples: a 16-bit length, then the text.
    REQUIRE_FIXTURE(chapters, "chapters.mov");
    Reader chaptered;
    ASSERT_EQ(0u, chaptered.Open(chapters.c_str()));
    const char* titles[] = {"One", "Second"};
    for (uint32_t i = 0; i < 2; ++i) {
        QuickTimeMediaSampleBuffer sample;
        ASSERT_EQ(0u, chaptered.ReadTextSampleAtSampleIndex(0, i, sample));
        const std::string text = Bytes(sample);
        ASSERT_GE(text.size(), 2u);
        const size_t length = (static_cast<uint8_t>(text[0]) << 8) | static_cast<uint8_t>(text[1]);
        EXPECT_EQ(titles[i], text.substr(2, length));
    }
    QuickTimeMediaSampleBuffer none;
    EXPECT_EQ(0x10001u, chaptered.ReadTextSampleAtSampleIndex(1, 0, none));
}

// A subtitle track named as the camera's telemetry, with its handler
// subtype turned into "meta".
std::string MakeTelemetry(const std::string& fixture, const std::string& copyName) {
    const std::string path = movie_fixtures::Copy(fixture, copyName);
    std::string bytes = readFile(path);
    for (size_t at : FindAll(bytes, "mhlrtext"))
        bytes.replace(at + 4, 4, "meta");
    writeFile(path, bytes);
    return path;
}

TEST(MovieReader, TelemetryTrackSamples) {
    REQUIRE_FIXTURE(source, "subtitles.mov");
    const std::vector<ProbedPacket> packets = probePackets(source, "s:0");
    const std::string file = MakeTelemetry("subtitles.mov", "telemetry.mov");
    Reader reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    MovieAtom& movie = reader.movieAtom;
    EXPECT_TRUE(movie.HasKavroMetadata());
    uint32_t count = 0;
    ASSERT_EQ(0u, movie.GetNumKavroMetadataTracks(&count));
    EXPECT_EQ(1u, count);
    // The muxer ends the track with an empty cue that ffprobe does not list.
    ASSERT_EQ(0u, movie.GetKavroMetadataNumberOfSamples(0, &count));
    ASSERT_EQ(packets.size() + 1, count);
    const std::string bytes = readFile(file);
    for (uint32_t i = 0; i < packets.size(); ++i) {
        uint64_t offset = 0;
        uint32_t size = 0;
        ASSERT_EQ(0u, movie.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(0, i, &offset, &size));
        EXPECT_EQ(packets[i].pos, static_cast<int64_t>(offset));
        EXPECT_EQ(packets[i].size, static_cast<int64_t>(size));
        QuickTimeMediaSampleBuffer sample;
        ASSERT_EQ(0u, reader.ReadKavroMetadataSampleAtSampleIndexAsync(0, i, sample));
        ASSERT_EQ(0u, reader.GetFileReader().Wait(sample));
        EXPECT_EQ(bytes.substr(offset, size), Bytes(sample));
    }
    QuickTimeMediaSampleBuffer sample;
    EXPECT_EQ(0x10001u, reader.ReadKavroMetadataSampleAtSampleIndex(1, 0, sample));
    EXPECT_EQ(0x10001u, reader.ReadKavroMetadataSampleAtSampleIndex(0, count, sample));
}

TEST(MovieReader, VideoTimeCode) {
    REQUIRE_FIXTURE(file, "timecode.mov");
    Reader reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    QuickTime64TimeCodeRecord record;
    ASSERT_EQ(0u, reader.GetVideoTimeCode(&record, true));
    EXPECT_EQ(1, record.hours);
    EXPECT_EQ(0, record.minutes);
    EXPECT_EQ(0, record.seconds);
    EXPECT_EQ(0, record.frames);
    EXPECT_EQ(0u, record.flags);
    EXPECT_EQ(108000, record.frameCount);
    EXPECT_EQ(4u, reader.GetVideoTimeCode(nullptr, true));

    // The time-code sample is the one ffprobe lists for the data stream.
    const std::vector<ProbedPacket> packets = probePackets(file, "d:0");
    ASSERT_EQ(1u, packets.size());
    QuickTimeMediaSampleBuffer sample;
    ASSERT_EQ(0u, reader.ReadVideoTimeCodeSample(sample));
    EXPECT_EQ(readFile(file).substr(static_cast<size_t>(packets[0].pos), static_cast<size_t>(packets[0].size)),
              Bytes(sample));

    // Drop frame: the stored counter is the frame count of 01:00:00;02.
    REQUIRE_FIXTURE(dropFrame, "timecode_df.mov");
    Reader dropReader;
    ASSERT_EQ(0u, dropReader.Open(dropFrame.c_str()));
    ASSERT_EQ(0u, dropReader.GetVideoTimeCode(&record, true));
    uint32_t expected = 0;
    ASSERT_EQ(0u, QuickTimeFile::TicksFromTimeCode(1, 0, 0, 2, kQuickTime64TimeCodeDropFrame, 30, &expected));
    EXPECT_EQ(static_cast<int32_t>(expected), record.frameCount);
    EXPECT_EQ((std::vector<int>{record.hours, record.minutes, record.seconds, record.frames}),
              (std::vector<int>{1, 0, 0, 2}));
    EXPECT_TRUE(record.DropFrame());
    uint8_t fps = 0;
    ASSERT_EQ(0u, dropReader.movieAtom.GetTimeCodeNumberOfRealFramesPerSecond(&fps));
    EXPECT_EQ(30, fps);

    // Without a time-code track.
    REQUIRE_FIXTURE(plain, "bframes.mov");
    Reader plainReader;
    ASSERT_EQ(0u, plainReader.Open(plain.c_str()));
    EXPECT_EQ(0x10002u, plainReader.GetVideoTimeCode(&record, true));
}

TEST(MovieReader, TimeCodeWithoutFramesPerSecondIsRefused) {
    // The frames-per-second byte of the time-code description set to 0.
    const std::string file = movie_fixtures::Copy("timecode.mov", "timecode_zero.mov");
    ASSERT_FALSE(file.empty());
    std::string bytes = readFile(file);
    size_t description = std::string::npos;
    for (size_t at : FindAll(bytes, "stsd"))
        if (bytes.compare(at + 16, 4, "tmcd") == 0)
            description = at + 12;
    ASSERT_NE(std::string::npos, description);
    // size, "tmcd", 6 reserved, data reference index, 4 reserved, flags,
    // time scale, frame duration, frames per second.
    bytes[description + 32] = 0;
    writeFile(file, bytes);
    Reader reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    QuickTime64TimeCodeRecord record;
    EXPECT_EQ(0x10004u, reader.GetVideoTimeCode(&record, true));
}

TEST(MovieReader, BaseMediaInfoWithoutItsReservedWord) {
    // The time-code track's "gmin" cut to 22 bytes, as some muxers write it:
    // the movie still opens and every track is there.
    const std::string file = movie_fixtures::Copy("timecode.mov", "gmin22.mov");
    ASSERT_FALSE(file.empty());
    std::string bytes = readFile(file);
    const std::vector<size_t> gmin = FindAll(bytes, "gmin");
    ASSERT_EQ(1u, gmin.size());
    const size_t atom = gmin[0] - 4;
    ASSERT_EQ(24u, movie_fixtures::BigEndian32(bytes, atom));
    ASSERT_LT(FindAll(bytes, "mdat")[0], atom);
    ASSERT_TRUE(movie_fixtures::CutInsideAtoms(bytes, atom + 22, 2));
    writeFile(file, bytes);

    Reader reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    QuickTime64TimeCodeRecord record;
    ASSERT_EQ(0u, reader.GetVideoTimeCode(&record, true));
    EXPECT_EQ(1, record.hours);
    uint32_t frames = 0;
    ASSERT_EQ(0u, reader.movieAtom.GetNumberOfFrames(&frames));
    EXPECT_EQ(kavro::testing::probePackets(file, "v:0").size(), frames);
}

TEST(MovieReader, AudioFormatsAndFramesNeverCrossAChunk) {
    REQUIRE_FIXTURE(file, "pcm.mov");
    Reader reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    uint32_t format = 0;
    bool bigEndian = true;
    ASSERT_EQ(0u, reader.GetAudioFormat(0, &format, &bigEndian));
    EXPECT_EQ(FourCC("sowt"), format);
    EXPECT_FALSE(bigEndian);
    ASSERT_EQ(0u, reader.GetAudioFormat(2, &format, &bigEndian));
    EXPECT_EQ(FourCC("mp4a"), format);
    EXPECT_TRUE(bigEndian);
    EXPECT_EQ(0x10001u, reader.GetAudioFormat(3, &format, nullptr));
    double rate = 0;
    ASSERT_EQ(0u, reader.movieAtom.GetAudioSampleRate(1, &rate));
    EXPECT_EQ(44100.0, rate);

    // 100 frames before the end of the first chunk.
    uint64_t chunkOffset = 0, offsetInChunk = 0;
    uint32_t chunkSize = 0, frameSize = 0;
    ASSERT_EQ(0u, reader.movieAtom.GetAudioFrameRetrievalInformationFromFrameIndex(0, 0, &chunkOffset, &chunkSize,
                                                                                   &offsetInChunk, &frameSize));
    ASSERT_EQ(2u, frameSize);
    const int64_t frame = chunkSize / frameSize - 100;
    uint32_t got = 0;
    QuickTimeMediaSampleBuffer sample;
    ASSERT_EQ(0u, reader.ReadAudioFramesAtFrameIndex(0, frame, 1024, &got, sample));
    EXPECT_EQ(100u, got);
    EXPECT_EQ(200, sample.length);
    EXPECT_EQ(readFile(file).substr(chunkOffset + chunkSize - 200, 200), Bytes(sample));

    // Frame counts whose byte count does not fit in 32 bits still read up to
    // the end of the chunk.
    for (uint32_t count : {0x80000000u, 0x80000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        QuickTimeMediaSampleBuffer large;
        got = 0;
        ASSERT_EQ(0u, reader.ReadAudioFramesAtFrameIndex(0, frame, count, &got, large));
        EXPECT_EQ(100u, got);
        EXPECT_EQ(200, large.length);
    }
}

// The chunks of uncompressed sound (ffmpeg gives each frame its bytes in the
// size table) hold all the sound bytes ffprobe lists, each chunk starting
// where ffprobe's first packet in it does.
TEST(MovieReader, UncompressedAudioChunksCoverTheSound) {
    REQUIRE_FIXTURE(file, "pcm.mov");
    Reader reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    const std::string bytes = readFile(file);
    for (uint32_t track : {0u, 1u}) {
        SCOPED_TRACE(track);
        const std::vector<ProbedPacket> packets = probePackets(file, "a:" + std::to_string(track));
        ASSERT_FALSE(packets.empty());
        int64_t total = 0;
        std::set<int64_t> starts;
        for (const ProbedPacket& p : packets) {
            total += p.size;
            starts.insert(p.pos);
        }
        uint32_t chunks = 0;
        ASSERT_EQ(0u, reader.movieAtom.GetNumberOfAudioChunks(track, &chunks));
        int64_t covered = 0;
        for (uint32_t c = 0; c < chunks; ++c) {
            uint64_t offset = 0;
            uint32_t size = 0;
            ASSERT_EQ(0u, reader.movieAtom.GetAudioFrameRetrievalInformationFromChunkIndex(track, c, &offset, &size,
                                                                                           nullptr, nullptr));
            EXPECT_EQ(starts.count(static_cast<int64_t>(offset)), 1u) << "chunk " << c;
            QuickTimeMediaSampleBuffer chunk;
            ASSERT_EQ(0u, reader.ReadAudioChunkAtChunkIndex(track, c, chunk));
            EXPECT_EQ(bytes.substr(offset, size), Bytes(chunk));
            covered += size;
        }
        EXPECT_EQ(covered, total);
    }
}

TEST(MovieReader, CompressedAudioChunks) {
    REQUIRE_FIXTURE(file, "bframes.mov");
    Reader reader;
    ASSERT_EQ(0u, reader.Open(file.c_str()));
    uint32_t chunks = 0;
    ASSERT_EQ(0u, reader.movieAtom.GetNumberOfAudioChunks(0, &chunks));
    ASSERT_GT(chunks, 1u);
    const std::string bytes = readFile(file);
    uint64_t sample = 0;
    for (uint32_t c = 0; c < chunks; ++c) {
        uint64_t offset = 0;
        uint32_t chunkBytes = 0, count = 0;
        std::vector<unsigned long> sizes;
        ASSERT_EQ(0u, reader.movieAtom.GetAudioFrameRetrievalInformationFromChunkIndex(0, c, &offset, &chunkBytes,
                                                                                       &count, &sizes));
        QuickTimeMediaSampleBuffer chunk;
        ASSERT_EQ(0u, reader.ReadAudioChunkAtChunkIndex(0, c, chunk));
        EXPECT_EQ(bytes.substr(offset, chunkBytes), Bytes(chunk));
        // The chunk is its packets, back to back.
        std::string packets;
        for (uint32_t i = 0; i < count; ++i, ++sample) {
            QuickTimeMediaSampleBuffer packet;
            ASSERT_EQ(0u, reader.ReadAudioSampleAtSampleIndex(0, static_cast<int64_t>(sample), packet));
            packets += Bytes(packet);
        }
        EXPECT_EQ(Bytes(chunk), packets);
    }
    QuickTimeMediaSampleBuffer past;
    EXPECT_EQ(0x10001u, reader.ReadAudioChunkAtChunkIndex(0, chunks, past));
}

// ------------------------------------------------------------ top-level walk

// A box: 32-bit size, type, payload.
std::string Box(const std::string& type, const std::string& payload) {
    std::string box(4, '\0');
    movie_fixtures::PutBigEndian32(box, 0, static_cast<uint32_t>(payload.size() + 8));
    return box + type + payload;
}

// The movie atom of a fixture with the movie atom first and last.
std::string MovieAtomBytes(const std::string& file) {
    const std::string bytes = readFile(file);
    const size_t at = bytes.find("moov") - 4;
    return bytes.substr(at, movie_fixtures::BigEndian32(bytes, at));
}

uint32_t OpenBytes(const std::string& name, const std::string& bytes) {
    const std::string path = movie_fixtures::Folder().file(name);
    writeFile(path, bytes);
    Reader reader;
    return reader.Open(path.c_str());
}

TEST(MovieReader, TopLevelWalk) {
    REQUIRE_FIXTURE(file, "bframes.mov");
    const std::string moov = MovieAtomBytes(file);
    const std::string ftyp = Box("ftyp", "qt  " + std::string(8, '\0'));
    std::string mdat64 = std::string("\0\0\0\1mdat", 8) + std::string(8, '\0') + std::string(100, 'x');
    mdat64[15] = static_cast<char>(116);
    std::string zero = Box("mdat", "abc");
    zero.replace(0, 4, std::string(4, '\0'));
    std::string pastEnd = Box("mdat", "abcdefgh");
    movie_fixtures::PutBigEndian32(pastEnd, 0, 1000);
    std::string tooShort = Box("free", "");
    movie_fixtures::PutBigEndian32(tooShort, 0, 5);
    std::string moovPastEnd = moov;
    movie_fixtures::PutBigEndian32(moovPastEnd, 0, static_cast<uint32_t>(moov.size()) + 1);
    std::string noTracks = moov.substr(0, 8) + moov.substr(moov.find("mvhd") - 4, 108);
    movie_fixtures::PutBigEndian32(noTracks, 0, static_cast<uint32_t>(noTracks.size()));

    struct Case {
        const char* name;
        std::string bytes;
        uint32_t result;
    } cases[] = {
        {"ftyp, mdat, moov", ftyp + Box("mdat", "payload") + moov, 0},
        {"moov alone", moov, 0},
        {"64-bit mdat", ftyp + mdat64 + moov, 0},
        {"first atom skip", Box("skip", "") + moov, 1},
        {"mdat of size 0", ftyp + zero + moov, 1},
        {"mdat past the end", ftyp + pastEnd + moov, 1},
        {"header shorter than itself", ftyp + tooShort + moov, 1},
        {"movie atom past the end", ftyp + moovPastEnd, 1},
        {"no movie atom", ftyp + Box("mdat", "x"), 1},
        {"empty file", "", 1},
        {"movie atom without tracks", ftyp + noTracks, 0x10004},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, OpenBytes("walk.mov", c.bytes)) << c.name;

    Reader reader;
    EXPECT_EQ(0x10001u, reader.Open("/nonexistent/folder/file.mov"));
    EXPECT_EQ(0x10001u, reader.Open((FileIO*)nullptr));

    // The walk itself reports which header was wrong.
    const std::string path = movie_fixtures::Folder().file("walk.mov");
    writeFile(path, Box("skip", "") + moov);
    ASSERT_EQ(0u, reader.GetFileReader().Open(path.c_str()));
    EXPECT_EQ(0x10002u, reader.FindMoovAtom(nullptr, nullptr));
    writeFile(path, ftyp + zero + moov);
    ASSERT_EQ(0u, reader.GetFileReader().Open(path.c_str()));
    EXPECT_EQ(0x10001u, reader.FindMoovAtom(nullptr, nullptr));
    uint64_t size = 1;
    uint32_t type = 1;
    int64_t next = 1;
    EXPECT_EQ(0x1000Au, reader.ReadAtomSizeAndType(1 << 20, &size, &type, &next));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0u, type);
    EXPECT_EQ(0, next);
}

TEST(MovieReader, OpenOverABorrowedHandle) {
    REQUIRE_FIXTURE(file, "faststart.mp4");
    BlockFileIO handle;
    ASSERT_EQ(0u, handle.openRead(file.c_str()));
    {
        Reader reader;
        ASSERT_EQ(0u, reader.Open(&handle));
        QuickTimeMediaSampleBuffer sample;
        EXPECT_EQ(0u, reader.ReadVideoSampleAtSampleIndex(0, sample));
    }
    // The reader leaves a borrowed handle open.
    EXPECT_TRUE(handle.isOpen());
}

TEST(MovieReader, FileTruncatedInsideMediaData) {
    // Movie atom first: the movie opens, samples past the cut cannot be read.
    const std::string first = movie_fixtures::Copy("faststart.mp4", "cut_first.mp4");
    ASSERT_FALSE(first.empty());
    std::string bytes = readFile(first);
    Reader whole;
    ASSERT_EQ(0u, whole.Open(first.c_str()));
    uint32_t frames = 0;
    ASSERT_EQ(0u, whole.movieAtom.GetNumberOfFrames(&frames));
    uint64_t lastOffset = 0;
    uint32_t lastSize = 0;
    ASSERT_EQ(0u,
              whole.movieAtom.GetVideoSampleRetrievalInformationFromSampleIndex(frames - 1, &lastOffset, &lastSize));
    writeFile(first, bytes.substr(0, static_cast<size_t>(lastOffset) + lastSize / 2));
    Reader cut;
    ASSERT_EQ(0u, cut.Open(first.c_str()));
    QuickTimeMediaSampleBuffer sample;
    EXPECT_EQ(0u, cut.ReadVideoSampleAtSampleIndex(0, sample));
    EXPECT_EQ(0x1000Au, cut.ReadVideoSampleAtSampleIndex(frames - 1, sample));

    // Movie atom last: the cut takes it away, and the media data runs past
    // the end of the file.
    const std::string last = movie_fixtures::Copy("bframes.mov", "cut_last.mov");
    ASSERT_FALSE(last.empty());
    bytes = readFile(last);
    writeFile(last, bytes.substr(0, bytes.find("moov") / 2));
    Reader lost;
    EXPECT_EQ(1u, lost.Open(last.c_str()));
}

// ---------------------------------------------------- claimed sample counts

// ffprobe's count of the packets of a stream, read by demuxing the file.
uint64_t ProbedPacketCount(const std::string& file, const std::string& stream) {
    const kavro::testing::ProcessResult r =
        kavro::testing::run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", stream, "-show_entries",
                             "stream=nb_read_packets", "-of", "csv=p=0", file});
    return r.out.empty() ? 0 : std::stoull(r.out);
}

// The only track's sample sizes replaced by one uniform size and a count;
// the size table and the sync-sample table are cut out of the movie atom,
// which follows the media data, so that no chunk offset moves.
std::string WithUniformSizes(std::string bytes, uint32_t size, uint32_t count) {
    const size_t sync = bytes.find("stss");
    if (sync != std::string::npos) {
        EXPECT_TRUE(movie_fixtures::CutInsideAtoms(bytes, sync - 4, movie_fixtures::BigEndian32(bytes, sync - 4)));
    }
    const size_t at = bytes.find("stsz") - 4;
    const uint32_t length = movie_fixtures::BigEndian32(bytes, at);
    movie_fixtures::PutBigEndian32(bytes, at + 12, size);
    movie_fixtures::PutBigEndian32(bytes, at + 16, count);
    EXPECT_TRUE(movie_fixtures::CutInsideAtoms(bytes, at + 20, length - 20));
    return bytes;
}

// A count of one uniform size is a bare number: its samples must fit in
// the file (a size table's count is bounded by the table itself).
TEST(MovieReader, UniformSampleCountsBeyondTheFileAreRefused) {
    REQUIRE_FIXTURE(file, "qvga.mov");
    const std::string honest = readFile(file);
    const uint64_t packets = ProbedPacketCount(file, "v:0");
    ASSERT_GT(packets, 2u);
    {
        Reader reader;
        ASSERT_EQ(0u, reader.Open(file.c_str()));
        uint32_t frames = 0;
        ASSERT_EQ(0u, reader.movieAtom.GetNumberOfFrames(&frames));
        EXPECT_EQ(packets, frames);
    }
    const uint32_t fileSize = static_cast<uint32_t>(WithUniformSizes(honest, 1, 1).size());
    const uint32_t average = fileSize / static_cast<uint32_t>(packets);
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t result;
        uint32_t frames;
    } cases[] = {
        {"the honest count at the average size", WithUniformSizes(honest, average, static_cast<uint32_t>(packets)), 0,
         static_cast<uint32_t>(packets)},
        {"1-byte samples filling the file", WithUniformSizes(honest, 1, fileSize), 0, fileSize},
        {"one 1-byte sample more than the file", WithUniformSizes(honest, 1, fileSize + 1), 0x10004, 0},
        {"40,000,000 frames", WithUniformSizes(honest, average, 40000000), 0x10004, 0},
        {"0xFFFFFFF0 frames", WithUniformSizes(honest, 1, 0xFFFFFFF0u), 0x10004, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = movie_fixtures::Folder().file("claimed.mov");
        ASSERT_TRUE(writeFile(path, c.bytes));
        Reader reader;
        ASSERT_EQ(c.result, reader.Open(path.c_str()));
        if (c.result != 0)
            continue;
        uint32_t frames = 0;
        ASSERT_EQ(0u, reader.movieAtom.GetNumberOfFrames(&frames));
        EXPECT_EQ(c.frames, frames);
        QuickTimeMediaSampleBuffer sample;
        EXPECT_EQ(0u, reader.ReadVideoSampleAtSampleIndex(0, sample));
    }
    // A refused movie atom leaves nothing behind to be asked about.
    const std::string path = movie_fixtures::Folder().file("claimed.mov");
    Reader reader;
    ASSERT_EQ(0x10004u, reader.Open(path.c_str()));
    uint32_t frames = 1;
    EXPECT_NE(0u, reader.movieAtom.GetNumberOfFrames(&frames));
    EXPECT_TRUE(reader.movieAtom.tracks.empty());
}

// ------------------------------------------------------- camera recognition

TEST(MovieReader, CameraFileRecognition) {
    REQUIRE_FIXTURE(mov, "bframes.mov");
    Reader reader;
    ASSERT_EQ(0u, reader.Open(mov.c_str()));
    std::string name;
    ASSERT_EQ(0u, reader.GetVideoHandlerReferenceComponentName(&name));
    EXPECT_EQ("VideoHandler", name);
    EXPECT_EQ(4u, reader.GetVideoHandlerReferenceComponentName(nullptr));
    bool supported = true;
    ASSERT_EQ(0u, reader.IsSupportedKavroSourceFile(&supported));
    EXPECT_FALSE(supported);
    EXPECT_EQ(0x10001u, reader.IsSupportedKavroSourceFile(nullptr));
    std::set<uint32_t> tags;
    EXPECT_EQ(0x10003u, reader.GetSpotmarkTags(&tags));

    auto recognised = [](const std::string& path) {
        Reader r;
        EXPECT_EQ(0u, r.Open(path.c_str()));
        bool yes = false;
        EXPECT_EQ(0u, r.IsSupportedKavroSourceFile(&yes));
        return yes;
    };

    // A video handler whose name holds "Kavro".
    std::string path = movie_fixtures::Copy("bframes.mov", "kavro_handler.mov");
    std::string bytes = readFile(path);
    bytes.replace(bytes.find("VideoHandler"), 12, "Kavro AVC   ");
    writeFile(path, bytes);
    EXPECT_TRUE(recognised(path));

    // A firmware atom in the user data: the encoder atom renamed.
    path = movie_fixtures::Copy("bframes.mov", "firmware.mov");
    bytes = readFile(path);
    const size_t encoder = bytes.find("\xa9swr");
    ASSERT_NE(std::string::npos, encoder);
    bytes.replace(encoder, 4, "FIRM");
    writeFile(path, bytes);
    EXPECT_TRUE(recognised(path));

    // The encoding-tool item of an MP4 item list: exactly "Kavro".
    REQUIRE_FIXTURE(mp4, "faststart.mp4");
    const std::string original = readFile(mp4);
    const size_t tool = original.find("\xa9too");
    ASSERT_NE(std::string::npos, tool);
    const size_t text = original.find("data", tool) + 12;
    const size_t length = movie_fixtures::BigEndian32(original, text - 16) - 16;
    struct {
        std::string text;
        bool supported;
    } tools[] = {{"Kavro", true}, {"KavroX", false}, {"kavro", false}};
    for (const auto& t : tools) {
        bytes = original;
        std::string replacement = t.text;
        replacement.resize(length, '\0');
        bytes.replace(text, length, replacement);
        path = movie_fixtures::Folder().file("tool.mp4");
        writeFile(path, bytes);
        EXPECT_EQ(t.supported, recognised(path)) << t.text;
    }
    EXPECT_FALSE(recognised(mp4));
}

}  // namespace
