// Writing movie files: tracks built in memory, the movie-atom-first writer,
// a movie merged with a telemetry file and chapters joined into one file.
// Every file written is listed by ffprobe and decoded by ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTime64MovieWriting.h"
#include "kavro/quicktime/QuickTimeFileWriter.h"
#include "kavro/quicktime/QuickTimeReader.h"
#include "kavro/testing/Support.h"

using namespace SorvexQuickTime64Atom;
using kavro::testing::ProbedPacket;
using kavro::testing::probePackets;
using kavro::testing::TempDir;
using Writer = CGIBinWriter<StdOutFileWriter>;
using Reader = QuickTimeReader<SyncFileReader>;

namespace {

// ------------------------------------------------------------- fixtures

TempDir& Folder() {
    // A function-local static is built on the first call, so the tests and fixtures in this file
    // share one folder for the whole run. A new test must pick file names no other test uses, or
    // it overwrites their files.
    static TempDir dir;
    return dir;
}

// H.264 (B-frames, a key frame every 30 frames) at 29.97 fps and AAC at
// 48 kHz (whole packets only, so every packet lasts 1024 samples), with a
// time code; made once.
const std::string& Recording() {
    static std::string path;
    // The path is stored only after ffmpeg succeeds. After a failure it stays empty, so the next
    // caller tries again, and callers check for an empty string before using it.
    if (path.empty()) {
        const std::string out = Folder().file("recording.mp4");
        // 6.144 s at 48 kHz is 294912 samples, which is exactly 288 packets of 1024. A duration
        // that is not a whole number of packets would shorten the last one and break the fixed
        // 1024 step the joined-audio check relies on.
        if (kavro::testing::ffmpeg({"-f",        "lavfi",       "-i",       "testsrc2=size=320x240:rate=30000/1001",
                                    "-f",        "lavfi",       "-i",       "sine=frequency=440:sample_rate=48000",
                                    "-t",        "6.144",       "-c:v",     "libx264",
                                    "-g",        "30",          "-pix_fmt", "yuv420p",
                                    "-c:a",      "aac",         "-b:a",     "96k",
                                    "-timecode", "01:00:00:00", out}))
            path = out;
    }
    return path;
}

// The recording cut at key frames into three 2-second chapters.
const std::vector<std::string>& Chapters() {
    static std::vector<std::string> paths;
    // If the recording or the cut fails, the list stays empty, and the tests that need it stop at
    // their size check. Stream copy can cut only at key frames, so the 2 s mark moves to frame 60
    // at 2.002 s. The track time scale of 30000 makes a frame last 1001 ticks, the step passed to
    // Joined.
    if (paths.empty() && !Recording().empty() &&
        kavro::testing::ffmpeg({"-i", Recording(), "-map", "0:v", "-map", "0:a", "-c", "copy", "-f", "segment",
                                "-segment_time", "2", "-reset_timestamps", "1", "-timecode", "01:00:00:00",
                                "-segment_format_options", "video_track_timescale=30000",
                                Folder().file("chapter%d.mp4")})) {
        // Just the first three segments are listed. The recording runs past the key frame at 180 *
        // 1001 / 30000 = 6.006 s, and what follows that cut is not part of the fixture.
        for (int i = 0; i < 3; ++i)
            paths.push_back(Folder().file("chapter" + std::to_string(i) + ".mp4"));
    }
    return paths;
}

// Allocates, fills and rewinds the buffer, so a writer reads it from its first byte. Returning the
// same buffer lets the call sit inside a write call, but the next call on that buffer replaces its
// contents.
QuickTimeMediaSampleBuffer& Filled(QuickTimeMediaSampleBuffer& buffer, size_t size, uint8_t value) {
    EXPECT_EQ(buffer.Alloc(size, 0, 1), 0u);
    std::vector<uint8_t> bytes(size, value);
    EXPECT_EQ(buffer.WriteBytes(bytes.data(), size), 0u);
    EXPECT_EQ(buffer.Seek(0, 0), 0u);
    return buffer;
}

// Sizes grow by 7 bytes, giving 100, 107, 114 and so on. As no two samples are equal in size, a
// swapped, lost or repeated sample shows up in a size comparison.
size_t TelemetrySampleSize(uint32_t i) {
    return 100 + 7 * i;
}

// A telemetry file as the camera writes one: one-second samples in a
// "Kavro MET" track, user data with Spotmark tags, movie atom first; its
// edit starts `editStart` seconds into the media.
std::string MakeTelemetryFile(const std::string& name, uint32_t count, const std::set<uint32_t>& tags,
                              double editStart = 0) {
    const std::string path = Folder().file(name);
    FILE* stream = fopen(path.c_str(), "wb");
    EXPECT_NE(stream, nullptr);
    {
        // The inner block ends the writer's life before fclose, so the writer cannot touch a
        // closed stream. The stream is opened and closed by this function.
        Writer writer(nullptr, stream);
        EXPECT_EQ(writer.Create(nullptr), 0u);
        EXPECT_EQ(writer.PrepareWriterForKavroMetadataTelemetry(1000, 1000, 0, 1000), 0u);
        UserDataAtom userData;
        userData.spotmarkTagAtom.reset(new KavroSpotmarkTagAtom());
        userData.spotmarkTagAtom->SetTags(tags);
        EXPECT_EQ(writer.movieAtom.SetUserDataAtom(userData), 0u);
        // Sample offsets are absolute file positions and go into the movie atom before anything is
        // written, so the room for the head has to be fixed first. With 4096 bytes the samples
        // start at 4096, 4196, 4303 and so on.
        const uint64_t head = 4096;
        uint64_t at = head;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(writer.SetKavroMetadataTelemetrySampleRetrievalInformation(at, TelemetrySampleSize(i), 0), 0u);
            at += TelemetrySampleSize(i);
        }
        // The order matters here: the sample positions come first, then the movie atom is
        // finalised, then the head is written, then the samples. The head contains the finished
        // movie atom, so a position added later could not reach the file.
        EXPECT_EQ(writer.FinalizeMoovAtom(0, 0, editStart), 0u);
        // The first argument is the payload length, the sum of the sample sizes: two samples give
        // 100 + 107 = 207. The second is the file position where that payload begins.
        EXPECT_EQ(writer.WriteFtypToMdatPrefix(at - head, head, 0, nullptr), 0u);
        QuickTimeMediaSampleBuffer sample;
        // This loop must repeat the order and sizes of the loop above, because the offsets already
        // written in the movie atom point at exactly these places. Filling sample i with the byte
        // i lets a reader test recognise it.
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(writer.WriteKavroMetadataTelemetrySample(Filled(sample, TelemetrySampleSize(i), uint8_t(i)), 0),
                      0u);
        EXPECT_EQ(writer.Close(), 0u);
    }
    fclose(stream);
    return path;
}

// ------------------------------------------------------------- checks

bool Decodes(const std::string& file) {
    // The null output makes ffmpeg decode the streams without writing a file. At the error log
    // level stderr holds nothing but problems, so a single line of text counts as failure even
    // when the exit code is 0.
    const auto r = kavro::testing::run({"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"});
    EXPECT_EQ(r.err, "") << file;
    return r.exitCode == 0 && r.err.empty();
}

// Same sizes, key flags and presentation times (from the first packet) as
// the expected packets; `shift` adds to the expected times from an index on.
void ExpectPackets(const std::vector<ProbedPacket>& got, const std::vector<ProbedPacket>& want, const char* what) {
    // A fatal assertion leaves just this helper, and the calling test carries on. It is still
    // needed here, as the loop indexes both lists with one counter and reads their first elements.
    ASSERT_EQ(got.size(), want.size()) << what;
    ASSERT_FALSE(got.empty()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].size, want[i].size) << what << " packet " << i;
        EXPECT_EQ(got[i].key, want[i].key) << what << " packet " << i;
        // Comparing distances from the first packet accepts a stream moved as a whole, such as by
        // a different start offset, but not a changed gap between packets. With B-frames the
        // packets come in decode order, so these distances need not rise steadily.
        EXPECT_EQ(got[i].pts - got[0].pts, want[i].pts - want[0].pts) << what << " packet " << i;
    }
}

// The chapters' packets one after the other, each chapter's times moved by
// the duration of the chapters before it.
std::vector<ProbedPacket> Joined(const std::vector<std::string>& files, const char* stream, int64_t perPacket,
                                 int64_t perVideoFrame) {
    std::vector<ProbedPacket> all;
    int64_t shift = 0;
    for (const std::string& file : files) {
        std::vector<ProbedPacket> packets = probePackets(file, stream);
        for (ProbedPacket p : packets) {
            // The loop variable is a copy, so packets[0] keeps its original time while the list is
            // built. The very first packet gets time 0. With 60 frames of 1001 ticks in the first
            // chapter, the second one starts at 60060.
            p.pts = p.pts - packets[0].pts + shift + (all.empty() ? 0 : all[0].pts);
            all.push_back(p);
        }
        // The chapter length is taken from the packet count, not from the last packet's time,
        // since with B-frames the last packet in the file need not be the last one shown. A
        // perPacket of 0 selects perVideoFrame; this is right only when the packets of a stream
        // have equal durations.
        shift += int64_t(packets.size()) * (perPacket ? perPacket : perVideoFrame);
    }
    return all;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string s = kavro::testing::readFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    // The casts come before the shifts because a byte of 128 or more, promoted to int and shifted
    // by 24, would overflow a signed value. The caller must make sure that four bytes exist at the
    // position, as there is no range check.
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// The video track's own tables: "stts", "stsz" and "ctts" count the same
// samples, the media duration is the sum of the sample durations, and
// ffprobe counts as many frames.
void ExpectVideoTablesAgree(const std::string& file, uint32_t frames) {
    // Adds the file name to failures reported from here on, which tells apart the calls a test
    // makes for several outputs.
    SCOPED_TRACE(file);
    Reader reader;
    ASSERT_EQ(reader.Open(file.c_str()), 0u);
    MovieAtom& movie = reader.movieAtom;
    uint32_t sized = 0;
    ASSERT_EQ(movie.GetNumberOfFrames(&sized), 0u);
    EXPECT_EQ(sized, frames);
    std::vector<MovieAtom::TimeToSampleTableEntry> stts;
    ASSERT_EQ(movie.GetContentsOfTimeToSampleTable(&stts), 0u);
    uint64_t timed = 0, duration = 0;
    for (const auto& e : stts) {
        timed += e.sampleCount;
        // The product is widened to 64 bits before multiplying, so a long run of samples cannot
        // wrap. As an example, 180 frames of 1001 ticks add up to 180180, which must equal the
        // media header's duration below.
        duration += uint64_t(e.sampleCount) * e.sampleDuration;
    }
    EXPECT_EQ(timed, frames);
    std::vector<MovieAtom::CompositionOffsetsTableEntry> ctts;
    ASSERT_EQ(movie.GetContentsOfCompositionOffsetTable(&ctts), 0u);
    // An empty composition offset list is accepted, since a stream shown in decode order needs no
    // such table. When there are entries, their counts must cover each frame once.
    if (!ctts.empty()) {
        uint64_t offsets = 0;
        for (const auto& e : ctts)
            offsets += e.sampleCount;
        EXPECT_EQ(offsets, frames);
    }
    ASSERT_NE(movie.VideoTrack(), nullptr);
    EXPECT_EQ(movie.VideoTrack()->media.mediaHeader.duration, duration);
    EXPECT_EQ(kavro::testing::probeStream(file, "v:0")["nb_frames"], std::to_string(frames));
}

// The tests assert on this instead of skipping, so a machine without ffmpeg or ffprobe fails them
// rather than passing with nothing checked.
bool HaveTools() {
    return kavro::testing::haveProgram("ffmpeg") && kavro::testing::haveProgram("ffprobe");
}

// ------------------------------------------------------------- tracks

TEST(MovieTrackBuilding, CreatesTracksWithIDsReferencesAndDisplaySize) {
    MovieAtom movie;
    ASSERT_EQ(movie.CreateVideoTrack(1920, 1080, 4, 3, 24, FourCC("avc1"), 0, 0, "enc", "Video"), 0u);
    // The 4:3 pixel shape widens the display size to 1920 * 4 / 3 = 2560 while the height stays as
    // coded. Track header sizes are 16.16 fixed point, hence the shift by 16.
    EXPECT_EQ(movie.tracks[0].trackHeader.width, 2560u << 16);
    EXPECT_EQ(movie.tracks[0].trackHeader.height, 1080u << 16);
    EXPECT_EQ(movie.CreateVideoTrack(1920, 1080, 1, 1, 24, FourCC("avc1"), 0, 0, "enc", nullptr), 1u);
    // The start value of 9 is one the call should not return, so the 0 checked below proves that
    // the index was really written.
    uint32_t audioIndex = 9;
    ASSERT_EQ(movie.CreateAudioTrack(2, 2, 16, 48000, SoundSampleDescription::mp4a,
                                     SoundSampleDescription::LittleEndian, &audioIndex),
              0u);
    EXPECT_EQ(audioIndex, 0u);
    ASSERT_EQ(movie.CreateVideoTimeCodeTrack(30000, 1001, 30, 1920, 16, 1064), 0u);
    // The code for a second time code track is 2, distinct from the 1 returned when there is no
    // video track to refer to.
    EXPECT_EQ(movie.CreateVideoTimeCodeTrack(30000, 1001, 30, 1920, 16, 1064), 2u);
    ASSERT_EQ(movie.CreateKavroMetadataTrack("Kavro MET"), 0u);
    EXPECT_EQ(movie.CreateKavroMetadataTrack("Kavro MET"), 1u);
    ASSERT_EQ(movie.CreateAudioTrack(1, 2, 16, 44100, SoundSampleDescription::mp4a,
                                     SoundSampleDescription::LittleEndian, &audioIndex),
              0u);
    // The audio index counts audio tracks only. This second audio track gets index 1 although it
    // sits at position 4 in the track list.
    EXPECT_EQ(audioIndex, 1u);

    ASSERT_EQ(movie.tracks.size(), 5u);
    // The IDs run from 1 to 5 without a gap although three creations were refused in between, so a
    // refused call must not use up an ID.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(movie.tracks[i].trackHeader.trackID, i + 1);
    uint32_t timeCodeIndex = 0;
    EXPECT_EQ(movie.GetVideoTimeCodeTrackIndex(&timeCodeIndex), 0u);
    EXPECT_EQ(timeCodeIndex, 2u);
    const TrackAtom& timeCode = movie.tracks[2];
    // In a QuickTime track header the lowest flag bit marks a track as enabled, and 14 leaves it
    // clear. The matrix entry below is the vertical shift in 16.16: 1064 puts a strip 16 high at
    // the bottom of a 1080-line picture.
    EXPECT_EQ(timeCode.trackHeader.Flags(), 14u);
    EXPECT_EQ(timeCode.trackHeader.height, 16u << 16);
    EXPECT_EQ(timeCode.trackHeader.matrix[7], 1064 << 16);
    EXPECT_EQ(movie.tracks[1].media.mediaHeader.timeScale, 48000u);
}

TEST(MovieTrackBuilding, RefusesDegenerateVideoAndNoVideoForTimeCode) {
    // The first case gives a display width of 1920 * 1 / 2000, which is less than one pixel. The
    // second would divide by zero, and the third has no height.
    struct Case {
        uint32_t height, numerator, denominator;
    } cases[] = {{1080, 1, 2000}, {1080, 1, 0}, {0, 1, 1}};
    for (const Case& c : cases) {
        MovieAtom movie;
        EXPECT_EQ(
            movie.CreateVideoTrack(1920, c.height, c.numerator, c.denominator, 24, FourCC("avc1"), 0, 0, "e", nullptr),
            1u);
        // A refusal has to leave the movie as it was, with no half-made track and the next ID
        // still at 1.
        EXPECT_TRUE(movie.tracks.empty());
        EXPECT_EQ(movie.movieHeader.nextTrackID, 1u);
    }
    MovieAtom movie;
    EXPECT_EQ(movie.CreateVideoTimeCodeTrack(30000, 1001, 30, 100, 16, 0), 1u);
}

TEST(MovieTrackBuilding, FinalizesVideoAudioAndDropsEmptyAudioTracks) {
    MovieAtom movie;
    ASSERT_EQ(movie.CreateVideoTrack(640, 480, 1, 1, 24, FourCC("avc1"), 0, 0, "e", nullptr), 0u);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(movie.CreateAudioTrack(1, 2, 16, 48000, SoundSampleDescription::mp4a,
                                         SoundSampleDescription::LittleEndian, nullptr),
                  0u);
    // 300 chunks of one frame, each lasting 1001 ticks, give the duration of 300300 checked below.
    for (uint32_t i = 0; i < 300; ++i) {
        uint32_t size = 100;
        ASSERT_EQ(movie.SetVideoChunkRetrievalInformation(i * 100, 1, &size, 1001), 0u);
    }
    // Sound goes to audio index 2 alone, the last of the three tracks, so the two empty ones in
    // front of it are what FinalizeAudio must drop. Each chunk is a single packet of 1024 samples
    // and 10 bytes.
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(movie.SetCompressedAudioChunkRetrievalInformation(2, 40000 + i * 10, 1024, {10}), 0u);

    ASSERT_EQ(movie.FinalizeVideo(1001, 30000, 0), 0u);
    EXPECT_EQ(movie.movieHeader.timeScale, 30000u);
    EXPECT_EQ(movie.movieHeader.duration, 300300u);
    TrackAtom& video = movie.tracks[0];
    EXPECT_EQ(video.media.mediaHeader.duration, 300300u);
    EXPECT_EQ(video.trackHeader.duration, 300300u);
    ASSERT_TRUE(video.edit && video.edit->editList);
    ASSERT_EQ(video.edit->editList->editListTable.size(), 1u);
    EXPECT_EQ(video.edit->editList->editListTable[0].trackDuration, 300300u);
    EXPECT_EQ(video.edit->editList->editListTable[0].mediaTime, 0);
    // The rate is 16.16 fixed point, so 0x10000 is normal speed.
    EXPECT_EQ(video.edit->editList->editListTable[0].mediaRate, 0x10000);

    ASSERT_EQ(movie.FinalizeAudio(0), 0u);
    // Video and the one filled audio track remain, and the audio track has moved from position 3
    // to 1. Indexes taken before FinalizeAudio may therefore point elsewhere afterwards.
    ASSERT_EQ(movie.tracks.size(), 2u);
    EXPECT_EQ(movie.tracks[1].media.mediaHeader.duration, 1024000u);
    // The media duration counts audio samples, 1000 * 1024 = 1024000 at 48000 a second. The track
    // header uses the movie time scale: 1024000 * 30000 / 48000 = 640000.
    EXPECT_EQ(movie.tracks[1].trackHeader.duration, 640000u);

    // NaN start offsets are refused; huge ones saturate.
    MovieAtom other;
    ASSERT_EQ(other.CreateVideoTrack(640, 480, 1, 1, 24, FourCC("avc1"), 0, 0, "e", nullptr), 0u);
    EXPECT_EQ(other.FinalizeVideo(1001, 30000, std::nan("")), 1u);
    MovieAtom saturated;
    ASSERT_EQ(saturated.CreateVideoTrack(640, 480, 1, 1, 24, FourCC("avc1"), 0, 0, "e", nullptr), 0u);
    ASSERT_EQ(saturated.FinalizeVideo(1001, 30000, 1e300), 0u);
    // The edit's media time is a signed 32-bit field, so 1e300 seconds has to be clamped before
    // the conversion; converting an out-of-range double to an integer is undefined in C++.
    EXPECT_EQ(saturated.tracks[0].edit->editList->editListTable[0].mediaTime, INT32_MAX);
}

// ------------------------------------------------------------- writer

// A finalised movie of one video track with two samples.
void PrepareSmallMovie(Writer& writer) {
    ASSERT_EQ(writer.Create(nullptr), 0u);
    ASSERT_EQ(writer.PrepareWriterForVideo(320, 240, 1001, 30000, 1, 1, 24, FourCC("avc1"), 0, 0, "enc", "Video"), 0u);
    // Preparing the video track does not set a sample duration, so this call is refused until
    // fixedVideoSampleDuration has a value. The refusal must leave no sample behind, as the movie
    // is meant to hold just the two added next.
    EXPECT_EQ(writer.SetVideoSampleRetrievalInformation(0, 10, 0), kQuickTimeWriterFailure);
    writer.fixedVideoSampleDuration = 1001;
    ASSERT_EQ(writer.SetVideoSampleRetrievalInformation(4000, 10, 0), 0u);
    ASSERT_EQ(writer.SetVideoSampleRetrievalInformation(4010, 10, 0), 0u);
    // A second video track is refused, yet the writer stays usable: finalising still succeeds a
    // few lines below.
    EXPECT_EQ(writer.PrepareWriterForVideo(320, 240, 1001, 30000, 1, 1, 24, FourCC("avc1"), 0, 0, "e", nullptr),
              kQuickTimeWriterFailure);
    uint64_t total = 0;
    // The size cannot be asked for before the movie atom is finalised, as it may still grow. Code
    // 3 marks a call made in the wrong state, and finalising twice returns it too.
    EXPECT_EQ(writer.GetTotalAtomStructureSize(&total), 3u);
    ASSERT_EQ(writer.FinalizeMoovAtom(0, 0, 0), 0u);
    EXPECT_EQ(writer.FinalizeMoovAtom(0, 0, 0), 3u);
}

TEST(MovieFileWriter, WritesTheHeadWithFreeGapAndMediaDataHeader) {
    const std::string path = Folder().file("head.mov");
    FILE* stream = fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    uint64_t total = 0, movieSize = 0;
    {
        Writer writer(nullptr, stream);
        PrepareSmallMovie(writer);
        ASSERT_EQ(writer.GetTotalAtomStructureSize(&total), 0u);
        movieSize = writer.movieAtom.Size();
        // The 48 bytes are the 32-byte file type atom plus 16 for the longest form of the media
        // data header.
        EXPECT_EQ(total, 48 + movieSize);
        // Three heads are refused. The first leaves 8 bytes between the movie atom and a short
        // media data header. The second has room for 8 bytes plus the movie atom, less than the
        // file type atom needs. The third announces a payload of 8 bytes although the two samples
        // take 20.
        EXPECT_EQ(writer.WriteFtypToMdatPrefix(20, total, 0, nullptr), 0x20001u);
        EXPECT_EQ(writer.WriteFtypToMdatPrefix(20, total - 40, 0, nullptr), 0x20005u);
        EXPECT_EQ(writer.WriteFtypToMdatPrefix(8, total + 8, 0, nullptr), 0x2000Cu);
        // The refused calls must not have written a byte, otherwise the good call below would
        // start in the middle of the file.
        EXPECT_EQ(writer.writer.GetFilePos(), 0);
        ASSERT_EQ(writer.WriteFtypToMdatPrefix(20, total + 8, 0, nullptr), 0u);
        EXPECT_EQ(writer.Close(), 0u);
        EXPECT_EQ(writer.WriteFtypToMdatPrefix(20, total + 8, 0, nullptr), kQuickTimeWriterFailure);
    }
    fclose(stream);
    const std::vector<uint8_t> b = FileBytes(path);
    // No sample is written, so the file is the head alone. The media data atom still announces its
    // payload, and its size field below is 8 + 20 = 28.
    ASSERT_EQ(b.size(), total + 8);
    // A 32-byte atom holding the major brand, the minor version 1, the same brand again as the
    // first compatible one, and three empty brand slots that keep the size fixed.
    const std::vector<uint8_t> ftyp = {0,   0,   0,   32,  'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 0, 1,
                                       'q', 't', ' ', ' ', 0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 32), ftyp);
    EXPECT_EQ(Be32(b, 32), movieSize);
    const size_t free = 32 + movieSize;
    // The free atom takes what is left over. The head is 56 bytes plus the movie atom; minus 32
    // for the file type, the movie atom itself and 8 for the media data header, that leaves 16.
    EXPECT_EQ(Be32(b, free), 16u);
    EXPECT_EQ(std::string(b.begin() + free + 4, b.begin() + free + 8), "free");
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + free + 8, b.begin() + free + 16), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(Be32(b, free + 16), 28u);
    EXPECT_EQ(std::string(b.begin() + free + 20, b.begin() + free + 24), "mdat");
}

TEST(MovieFileWriter, LargePayloadGetsTheSixteenByteMediaDataHeader) {
    const std::string path = Folder().file("large.mov");
    FILE* stream = fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    uint64_t total = 0;
    {
        Writer writer(nullptr, stream);
        PrepareSmallMovie(writer);
        ASSERT_EQ(writer.GetTotalAtomStructureSize(&total), 0u);
        // A payload of 2^32 bytes is merely announced, not written, so the test file stays small.
        // The size no longer fits 32 bits, which forces the long header.
        ASSERT_EQ(writer.WriteFtypToMdatPrefix(0x100000000ull, total + 100, FourCC("avc1"), nullptr), 0u);
    }
    fclose(stream);
    const std::vector<uint8_t> b = FileBytes(path);
    ASSERT_EQ(b.size(), total + 100);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "avc1");
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 20), "avc1");
    // The head ends with the media data header, so the 16-byte form starts 16 bytes before the end
    // of the file. A 32-bit size of 1 says that a 64-bit size follows the code, and this one is
    // 2^32 + 16, counting the header: high word 1, low word 0x10.
    const size_t mdat = b.size() - 16;
    EXPECT_EQ(Be32(b, mdat), 1u);
    EXPECT_EQ(std::string(b.begin() + mdat + 4, b.begin() + mdat + 8), "mdat");
    EXPECT_EQ(Be32(b, mdat + 8), 1u);
    EXPECT_EQ(Be32(b, mdat + 12), 0x10u);
}

TEST(MovieFileWriter, StatesOfAnInactiveOrUnpreparedWriter) {
    Writer writer(nullptr, nullptr);
    QuickTimeMediaSampleBuffer sample;
    Filled(sample, 4, 1);
    QuickTime64TimeCodeRecord record;
    // Before Create the writer refuses both writing and preparing. Create then works once, even
    // without a stream, and a second call is refused.
    EXPECT_EQ(writer.WriteVideoSample(sample, 1), kQuickTimeWriterFailure);
    EXPECT_EQ(writer.PrepareWriterForVideo(320, 240, 1, 30, 1, 1, 24, FourCC("avc1"), 0, 0, "e", nullptr),
              kQuickTimeWriterFailure);
    ASSERT_EQ(writer.Create(nullptr), 0u);
    EXPECT_EQ(writer.Create(nullptr), kQuickTimeWriterFailure);
    // After Create each kind of sample still needs its own track, and a time code track needs the
    // video track first. The same time code call is accepted below once the video is prepared.
    EXPECT_EQ(writer.WriteCompressedAudioFrames(sample), kQuickTimeWriterFailure);
    EXPECT_EQ(writer.PrepareWriterForVideoTimeCode(30000, 1001, 30, 320, 16, 224), kQuickTimeWriterFailure);
    EXPECT_EQ(writer.SetKavroMetadataTelemetrySampleRetrievalInformation(0, 4, 1), kQuickTimeWriterFailure);
    ASSERT_EQ(writer.PrepareWriterForVideo(320, 240, 1001, 30000, 1, 1, 24, FourCC("avc1"), 0, 0, "e", nullptr), 0u);
    ASSERT_EQ(writer.PrepareWriterForVideoTimeCode(30000, 1001, 30, 320, 16, 224), 0u);
    EXPECT_EQ(writer.SetVideoTimeCode(0, nullptr), 4u);
    EXPECT_EQ(writer.WriteVideoTimeCode(nullptr), 4u);
    uint64_t size = 0;
    // The null check comes before the state check: the movie is not finalised in either call, yet
    // the null pointer gives 4 and the valid one 3.
    EXPECT_EQ(writer.GetTotalAtomStructureSize(nullptr), 4u);
    EXPECT_EQ(writer.GetTotalAtomStructureSize(&size), 3u);

    // Sound at 96 kHz does not fit the description's rate: refused, no track.
    EXPECT_EQ(writer.PrepareWriterForAudio(1, 2, 3, 24, 96000, SoundSampleDescription::in24,
                                           SoundSampleDescription::LittleEndian),
              kQuickTimeWriterFailure | 1u);
    uint32_t audioTracks = 0;
    EXPECT_EQ(writer.movieAtom.GetNumAudioTracks(&audioTracks), 0u);
    EXPECT_EQ(audioTracks, 0u);
    EXPECT_EQ(writer.PrepareWriterForAudio(1, 2, 3, 24, 48000, SoundSampleDescription::in24,
                                           SoundSampleDescription::LittleEndian),
              0u);
}

TEST(MovieFileWriter, BlockWriterStagesUntilWholeBlocks) {
    const std::string path = Folder().file("blocks.bin");
    SyncBlockIOFileWriter writer(path.c_str());
    ASSERT_EQ(writer.blockSize, 512u);
    QuickTimeMediaSampleBuffer a, b;
    ASSERT_EQ(writer.Write(Filled(a, 100, 'a'), 100), 0u);
    EXPECT_EQ(kavro::testing::readFile(path).size(), 0u);
    // The reported position counts staged bytes as well, so it says 100 while the file on disk is
    // still empty.
    EXPECT_EQ(writer.GetFilePos(), 100);
    ASSERT_EQ(writer.Write(Filled(b, 1300, 'b'), 1300), 0u);
    // 100 + 1300 = 1400 bytes hold two whole blocks of 512. Those 1024 bytes reach the disk, and
    // the other 376 wait in the stage.
    EXPECT_EQ(kavro::testing::readFile(path).size(), 1024u);
    EXPECT_EQ(writer.stage.position, 376);
    // Asks for one byte more than the buffer was given. The refusal must not disturb the staged
    // bytes, which the comparison after Close would reveal.
    EXPECT_EQ(writer.Write(b, 1301), 4u);
    // Close has to write the last partial block at its true length. The file must end at 1400
    // bytes, not be padded to 1536.
    ASSERT_EQ(writer.Close(), 0u);
    const std::string bytes = kavro::testing::readFile(path);
    EXPECT_EQ(bytes, std::string(100, 'a') + std::string(1300, 'b'));

    StdOutFileWriter stream;
    EXPECT_EQ(stream.Write(a, int64_t(0), 4), 4u);
    EXPECT_EQ(stream.GetFilePos(), 0);
}

// ------------------------------------------------------------- files

TEST(MovieFileWriter, TelemetryFileListsEverySample) {
    ASSERT_TRUE(HaveTools());
    const std::string path = MakeTelemetryFile("telemetry-only.mov", 9, {1500, 4000});
    const std::vector<ProbedPacket> packets = probePackets(path, "d:0");
    ASSERT_EQ(packets.size(), 9u);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(packets[i].size, int64_t(TelemetrySampleSize(i)));
        // Samples last one second in a media time scale of 1000, so sample 3 is due at 3000.
        EXPECT_EQ(packets[i].pts, int64_t(i) * 1000);
    }
    Reader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0u);
    std::set<uint32_t> tags;
    EXPECT_EQ(reader.GetSpotmarkTags(&tags), 0u);
    EXPECT_EQ(tags, (std::set<uint32_t>{1500, 4000}));
    QuickTimeMediaSampleBuffer sample;
    // Sample indexes start at 0, so 8 is the last of the nine. It is 100 + 7 * 8 = 156 bytes long
    // and filled with the byte 8, which shows that the reader found the right place and not just
    // the right length.
    ASSERT_EQ(reader.ReadKavroMetadataSampleAtSampleIndex(0, 8, sample), 0u);
    EXPECT_EQ(sample.remaining, int64_t(TelemetrySampleSize(8)));
    EXPECT_EQ(sample.Begin()[0], 8);
}

// The record lives outside the tests so that a plain function can fill it. A test that passes
// RecordProgress must clear it first, or it sees calls from an earlier test.
std::vector<std::pair<double, double>> progressCalls;
void RecordProgress(const std::string&, double done, double total) {
    progressCalls.push_back({done, total});
}

TEST(MergeFiles, MovieAndTelemetryMergeIntoOneInterleavedFile) {
    ASSERT_TRUE(HaveTools());
    ASSERT_FALSE(Recording().empty());
    const std::string telemetry = MakeTelemetryFile("telemetry.mov", 7, {2500});
    const std::string out = Folder().file("merged.mov");
    progressCalls.clear();
    using namespace QuickTime64FileUtilities;
    ASSERT_EQ(MergeFiles(Recording(), telemetry, out, {MetadataDonationTelemetry, MetadataDonationUserData},
                         MergeFilesFullFileFileOffset, MergeFilesFullFileFileDuration, RecordProgress),
              0u);
    // Equal packet sizes, key flags and times show that the merge copies the coded streams without
    // encoding them again.
    ExpectPackets(probePackets(out, "v:0"), probePackets(Recording(), "v:0"), "video");
    ExpectPackets(probePackets(out, "a:0"), probePackets(Recording(), "a:0"), "audio");
    ExpectPackets(probePackets(out, "d:0"), probePackets(telemetry, "d:0"), "telemetry");
    EXPECT_TRUE(Decodes(out));

    // 15 frames a session at 29.97 fps; progress reaches the total.
    ASSERT_FALSE(progressCalls.empty());
    EXPECT_EQ(progressCalls.back().first, progressCalls.back().second);
    const std::vector<ProbedPacket> video = probePackets(out, "v:0");
    const std::vector<ProbedPacket> audio = probePackets(out, "a:0");
    // The first sound packet must lie behind the 15th video packet and before the 16th in the
    // file, which is what interleaving by sessions of 15 frames means.
    EXPECT_LT(audio[0].pos, video[15].pos);
    EXPECT_GT(audio[0].pos, video[14].pos);

    Reader reader;
    ASSERT_EQ(reader.Open(out.c_str()), 0u);
    std::set<uint32_t> tags;
    EXPECT_EQ(reader.GetSpotmarkTags(&tags), 0u);
    EXPECT_EQ(tags, std::set<uint32_t>{2500});

    // The tables count each frame once, also when the output is merged again.
    const uint32_t frames = uint32_t(probePackets(Recording(), "v:0").size());
    ExpectVideoTablesAgree(out, frames);
    const std::string again = Folder().file("merged-again.mov");
    // The input here already has a telemetry track and was written by the merger itself. Frames
    // counted twice by the writer would show in the tables of this second output, which is
    // compared with the original recording.
    ASSERT_EQ(MergeFiles(out, telemetry, again, {MetadataDonationTelemetry}, MergeFilesFullFileFileOffset,
                         MergeFilesFullFileFileDuration, nullptr),
              0u);
    ExpectVideoTablesAgree(again, frames);
    ExpectPackets(probePackets(again, "v:0"), probePackets(Recording(), "v:0"), "video merged again");
}

// The merged movie's colour atom keeps the source's codes (here BT.601's),
// not the writer's BT.709 defaults; ffprobe reads them as the source's.
TEST(MergeFiles, TheMergedMovieKeepsTheSourcesColourCodes) {
    ASSERT_TRUE(HaveTools());
    const std::string source = Folder().file("sd-colour.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc2=size=160x120:rate=30",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=440:sample_rate=48000",
                                        "-t",
                                        "1.024",
                                        "-c:v",
                                        "libx264",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-colorspace",
                                        "smpte170m",
                                        "-color_primaries",
                                        "smpte170m",
                                        "-color_trc",
                                        "smpte170m",
                                        "-c:a",
                                        "aac",
                                        source}));
    const std::string out = Folder().file("sd-colour-merged.mov");
    using namespace QuickTime64FileUtilities;
    ASSERT_EQ(MergeFiles(source, MakeTelemetryFile("sd-telemetry.mov", 2, {}), out, {MetadataDonationTelemetry},
                         MergeFilesFullFileFileOffset, MergeFilesFullFileFileDuration, nullptr),
              0u);
    // The colour atom: "colr", its parameter type, then primaries, transfer
    // function and matrix as 16-bit codes.
    const std::vector<uint8_t> bytes = FileBytes(out);
    const std::string text(bytes.begin(), bytes.end());
    // Matching seven letters finds the atom whether its parameter type is "nclc" or "nclx". The
    // codes start 8 bytes after the match, past the atom code and the type, so code(1) reads the
    // bytes at 10 and 11.
    const size_t at = text.find("colrncl");
    ASSERT_NE(at, std::string::npos);
    ASSERT_LE(at + 14, bytes.size());
    const auto code = [&](size_t i) { return (bytes[at + 8 + 2 * i] << 8) | bytes[at + 9 + 2 * i]; };
    // Code 6 stands for the SMPTE 170M values that ffmpeg was told to use; BT.709 would give 1 in
    // these three places.
    EXPECT_EQ(code(0), 6) << "primaries";
    EXPECT_EQ(code(1), 6) << "transfer function";
    EXPECT_EQ(code(2), 6) << "matrix";
    auto probed = kavro::testing::probeStream(out, "v:0");
    EXPECT_EQ(probed["color_space"], "smpte170m");
    EXPECT_EQ(probed["color_primaries"], "smpte170m");
}

TEST(MergeFiles, DonatedTimeCodeAndTelemetryOnlyMerges) {
    ASSERT_TRUE(HaveTools());
    ASSERT_FALSE(Recording().empty());
    using namespace QuickTime64FileUtilities;
    const std::string plain = Folder().file("plain.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-i", Recording(), "-map", "0:v", "-map", "0:a", "-c", "copy", "-write_tmcd", "0", plain}));
    // This makes sure that the main input has no data stream, so a time code found in the merged
    // file must come from the donor.
    ASSERT_TRUE(kavro::testing::probeStream(plain, "d:0").empty());
    const std::string out = Folder().file("timecode.mov");
    ASSERT_EQ(
        MergeFiles(plain, Recording(), out, {MetadataDonationTimeCode}, 0.0, MergeFilesFullFileFileDuration, nullptr),
        0u);
    EXPECT_EQ(kavro::testing::probeStream(out, "v:0")["TAG:timecode"], "01:00:00:00");
    ExpectPackets(probePackets(out, "v:0"), probePackets(plain, "v:0"), "video");
    EXPECT_TRUE(Decodes(out));

    const std::string telemetry = MakeTelemetryFile("telemetry3.mov", 3, {});
    const std::string alone = Folder().file("telemetry-merged.mov");
    progressCalls.clear();
    // An empty first input is allowed when the second one donates telemetry. Three samples lead to
    // exactly one progress call, with the done and total values both 3.
    ASSERT_EQ(MergeFiles("", telemetry, alone, {MetadataDonationTelemetry}, 0.0, MergeFilesFullFileFileDuration,
                         RecordProgress),
              0u);
    ExpectPackets(probePackets(alone, "d:0"), probePackets(telemetry, "d:0"), "telemetry");
    EXPECT_EQ(progressCalls, (std::vector<std::pair<double, double>>{{3, 3}}));
}

// A sound that is not whole packets long (ffmpeg's AAC cuts its last
// packet short) merges with telemetry whose edit starts inside its first
// sample: every sound packet is kept, the edit keeps its start, and the
// telemetry track lasts from there to the media's end (ffprobe's durations).
TEST(MergeFiles, ShortLastSoundPacketAndTelemetryEditStartMerge) {
    ASSERT_TRUE(HaveTools());
    const std::string cut = Folder().file("cut.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001", "-f", "lavfi",
                                        "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264",
                                        "-pix_fmt", "yuv420p", "-c:a", "aac", cut}));
    const std::vector<ProbedPacket> sound = probePackets(cut, "a:0");
    ASSERT_FALSE(sound.empty());
    // Two seconds are 96000 samples, or 93.75 packets of 1024, so the last packet should be short.
    // If the encoder ever delivered a whole one, the test would no longer cover its case, and this
    // stops it.
    ASSERT_LT(sound.back().duration, sound.front().duration) << "the last packet is whole";
    const std::string telemetry = MakeTelemetryFile("telemetry-edit.mov", 3, {}, 0.25);
    const std::string out = Folder().file("cut-merged.mov");
    using namespace QuickTime64FileUtilities;
    ASSERT_EQ(MergeFiles(cut, telemetry, out, {MetadataDonationTelemetry}, MergeFilesFullFileFileOffset,
                         MergeFilesFullFileFileDuration, nullptr),
              0u);
    ExpectPackets(probePackets(out, "a:0"), sound, "audio");
    EXPECT_TRUE(Decodes(out));
    Reader reader;
    ASSERT_EQ(reader.Open(out.c_str()), 0u);
    uint32_t start = 0;
    EXPECT_EQ(reader.movieAtom.GetKavroMetadataMediaStart(0, &start), 0u);
    // The edit start of 0.25 s is 250 ticks in the telemetry's time scale of 1000. Three
    // one-second samples then leave 3 - 0.25 = 2.75 s for the track.
    EXPECT_EQ(start, 250u);
    EXPECT_DOUBLE_EQ(std::stod(kavro::testing::probeStream(out, "d:0")["duration"]), 2.75);
}

TEST(MergeFiles, RefusesPartialMergesAndBadArguments) {
    using namespace QuickTime64FileUtilities;
    const std::string out = Folder().file("refused.mov");
    const double whole = MergeFilesFullFileFileDuration;
    // The inputs named here do not exist, yet the result is 7 and not an open error, so the range
    // is checked before the files are opened. The access check below shows that no output was
    // created either.
    EXPECT_EQ(MergeFiles("a", "b", out, {MetadataDonationTelemetry}, 0.5, whole, nullptr), 7u);
    EXPECT_EQ(MergeFiles("a", "b", out, {MetadataDonationTelemetry}, 0.0, 10.0, nullptr), 7u);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    // Missing arguments give 4: no input at all, no output name, and nothing to donate.
    EXPECT_EQ(MergeFiles("", "", out, {MetadataDonationTelemetry}, 0.0, whole, nullptr), 4u);
    EXPECT_EQ(MergeFiles("a", "b", "", {MetadataDonationTelemetry}, 0.0, whole, nullptr), 4u);
    EXPECT_EQ(MergeFiles("a", "b", out, {}, 0.0, whole, nullptr), 4u);
    testing::internal::CaptureStdout();
    // The first input is missing, so the failure must name it on standard output. The capture
    // started above has to be ended by fetching the text, or later tests would print into it.
    EXPECT_EQ(MergeFiles(Folder().file("missing.mov"), "b", out, {MetadataDonationTelemetry}, 0.0, whole, nullptr),
              0x10001u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to open the audio/video input file"),
              std::string::npos);
}

// ------------------------------------------------------------- chapters

TEST(ConcatenateChapteredFiles, ChaptersJoinWithTimeCodeAndShiftedKeyFrames) {
    ASSERT_TRUE(HaveTools());
    ASSERT_EQ(Chapters().size(), 3u);
    const std::string out = Folder().file("joined.mov");
    progressCalls.clear();
    ASSERT_EQ(QuickTime64FileUtilities::ConcatenateChapteredFiles(Chapters(), out, RecordProgress), 0u);
    // The steps are in the units of each track: 1001 ticks of 1/30000 s for a video frame, 1024
    // samples for a sound packet. The 0 tells Joined which of its two values to use.
    ExpectPackets(probePackets(out, "v:0"), Joined(Chapters(), "v:0", 0, 1001), "video");
    ExpectPackets(probePackets(out, "a:0"), Joined(Chapters(), "a:0", 1024, 0), "audio");
    EXPECT_EQ(kavro::testing::probeStream(out, "v:0")["TAG:timecode"], "01:00:00:00");
    EXPECT_TRUE(Decodes(out));
    ASSERT_FALSE(progressCalls.empty());
    EXPECT_EQ(progressCalls.back().first, progressCalls.back().second);

    Reader reader;
    ASSERT_EQ(reader.Open(out.c_str()), 0u);
    std::set<uint32_t> sync;
    reader.movieAtom.GetContentsOfSyncSampleTable(&sync);
    // Sample numbers start at 1. A chapter has 60 frames with key frames at 1 and 31, so the
    // second chapter adds 61 and 91 and the third 121 and 151.
    EXPECT_EQ(sync, (std::set<uint32_t>{1, 31, 61, 91, 121, 151}));
    uint32_t frames = 0;
    for (const std::string& chapter : Chapters())
        frames += uint32_t(probePackets(chapter, "v:0").size());
    ExpectVideoTablesAgree(out, frames);
}

TEST(ConcatenateChapteredFiles, ChapterWithoutSyncSampleTableKeepsItsKeyFrames) {
    ASSERT_TRUE(HaveTools());
    // Two chapters alike but for their key frames: one with a key frame every
    // 30 frames and B-frames, one with key frames only, for which ffmpeg
    // writes neither "stss" nor "ctts". 2.048 s holds whole AAC packets.
    std::vector<std::string> chapters;
    for (const char* gop : {"30", "1"}) {
        chapters.push_back(Folder().file(std::string("gop") + gop + ".mp4"));
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc2=size=320x240:rate=30000/1001",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:sample_rate=48000",
                                            "-t",
                                            "2.048",
                                            "-c:v",
                                            "libx264",
                                            "-g",
                                            gop,
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-c:a",
                                            "aac",
                                            "-timecode",
                                            "01:00:00:00",
                                            "-video_track_timescale",
                                            "30000",
                                            chapters.back()}));
    }
    const std::vector<uint8_t> bytes = FileBytes(chapters[1]);
    const std::string text(bytes.begin(), bytes.end());
    // These two checks confirm the premise. In this file format a missing "stss" means that every
    // sample is a key frame, so the joiner has to list them itself once they share a track with
    // frames that are not.
    ASSERT_EQ(text.find("stss"), std::string::npos);
    ASSERT_EQ(text.find("ctts"), std::string::npos);

    const std::string out = Folder().file("joined-intra.mov");
    ASSERT_EQ(QuickTime64FileUtilities::ConcatenateChapteredFiles(chapters, out, nullptr), 0u);
    const std::vector<ProbedPacket> firstPackets = probePackets(chapters[0], "v:0");
    const uint32_t first = uint32_t(firstPackets.size());
    const uint32_t second = uint32_t(probePackets(chapters[1], "v:0").size());
    ExpectVideoTablesAgree(out, first + second);

    // Exactly the sources' key frames: the first chapter's, then every frame
    // of the second.
    std::set<uint32_t> expected;
    for (uint32_t i = 0; i < first; ++i)
        if (firstPackets[i].key)
            expected.insert(i + 1);
    for (uint32_t i = 0; i < second; ++i)
        expected.insert(first + i + 1);
    Reader reader;
    ASSERT_EQ(reader.Open(out.c_str()), 0u);
    std::set<uint32_t> sync;
    ASSERT_EQ(reader.movieAtom.GetContentsOfSyncSampleTable(&sync), 0u);
    EXPECT_EQ(sync, expected);
    const std::vector<ProbedPacket> packets = probePackets(out, "v:0");
    ASSERT_EQ(packets.size(), size_t(first + second));
    for (uint32_t i = first; i < first + second; ++i)
        EXPECT_TRUE(packets[i].key) << "packet " << i;
}

TEST(ConcatenateChapteredFiles, TelemetryAndSpotmarkTagsFollowTheChapters) {
    ASSERT_TRUE(HaveTools());
    ASSERT_EQ(Chapters().size(), 3u);
    using namespace QuickTime64FileUtilities;
    // Camera chapters: each with its telemetry track and tags.
    std::vector<std::string> chapters, telemetry;
    for (int i = 0; i < 3; ++i) {
        // A tag at 2000 ms falls just inside a chapter of 2002 ms. Repeating the same tag in the
        // three chapters shows whether it is shifted, as unshifted copies would collapse into one
        // entry of the set.
        telemetry.push_back(MakeTelemetryFile("chapter-telemetry" + std::to_string(i) + ".mov", 2, {uint32_t(2000)}));
        chapters.push_back(Folder().file("camera-chapter" + std::to_string(i) + ".mov"));
        ASSERT_EQ(MergeFiles(Chapters()[i], telemetry.back(), chapters.back(),
                             {MetadataDonationTelemetry, MetadataDonationUserData}, 0.0, MergeFilesFullFileFileDuration,
                             nullptr),
                  0u);
    }
    const std::string out = Folder().file("joined-telemetry.mov");
    ASSERT_EQ(ConcatenateChapteredFiles(chapters, out, nullptr), 0u);
    ExpectPackets(probePackets(out, "v:0"), Joined(chapters, "v:0", 0, 1001), "video");
    // Telemetry times move by the telemetry's own length, two samples of 1000 ticks, whereas the
    // tags below move by the length of the video.
    ExpectPackets(probePackets(out, "d:0"), Joined(chapters, "d:0", 1000, 0), "telemetry");
    EXPECT_TRUE(Decodes(out));

    Reader reader;
    ASSERT_EQ(reader.Open(out.c_str()), 0u);
    std::set<uint32_t> tags;
    ASSERT_EQ(reader.GetSpotmarkTags(&tags), 0u);
    // 60 frames of 1001/30000 s per chapter: 2002 ms.
    EXPECT_EQ(tags, (std::set<uint32_t>{2000, 4002, 6004}));
}

TEST(ConcatenateChapteredFiles, RefusesSingleAndUnlikeChapters) {
    using namespace QuickTime64FileUtilities;
    const std::string out = Folder().file("unlike.mov");
    // One chapter leaves nothing to join. Both this call and the one without an output name are
    // refused before ffmpeg is needed, so they come ahead of the tools check.
    EXPECT_EQ(ConcatenateChapteredFiles({"only.mov"}, out, nullptr), 4u);
    EXPECT_EQ(ConcatenateChapteredFiles({"a.mov", "b.mov"}, "", nullptr), 4u);
    ASSERT_TRUE(HaveTools());
    ASSERT_EQ(Chapters().size(), 3u);
    const std::string other = Folder().file("other-codec.mp4");
    // The chapter is encoded again with the same codec and time scale but a different handler
    // name, so it looks close to the first chapter without being its continuation. The join must
    // refuse it and leave no bytes in the output.
    ASSERT_TRUE(kavro::testing::ffmpeg({"-i", Chapters()[1], "-c:v", "libx264", "-g", "30", "-pix_fmt", "yuv420p",
                                        "-c:a", "copy", "-metadata:s:v", "handler_name=Other", "-video_track_timescale",
                                        "30000", other}));
    EXPECT_EQ(ConcatenateChapteredFiles({Chapters()[0], other}, out, nullptr), 4u);
    EXPECT_EQ(kavro::testing::readFile(out), "");
}

}  // namespace
