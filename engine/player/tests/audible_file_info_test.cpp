// The audible importer manager's description of audio files that ffmpeg
// writes at test time, compared with what ffprobe reports of the same files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavro/importers/SXMediaPlayerFileHeaderParserAudible.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Manager = SXMediaPlayerImporterAudibleManager;
using kavro::testing::TempDir;

// The highest byte becomes the first character, so 0x736F7774 gives "sowt", which is how ffprobe
// prints a codec_tag_string.
std::string FourCCText(unsigned int code) {
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16 & 0xFF), static_cast<char>(code >> 8 & 0xFF),
            static_cast<char>(code & 0xFF)};
}

// A sine source of `seconds` at `rate` Hz as ffmpeg input arguments.
std::vector<std::string> Sine(int rate, int seconds) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds)};
}

// 300 frames of H.264 at 30000/1001 with one audio track per (rate, seconds)
// pair, each encoded with `codec`.
std::string MakeMovie(const TempDir& dir, const std::string& name, const std::string& codec,
                      const std::vector<std::pair<int, int>>& audio) {
    // testsrc never ends by itself, so the trim is what lets ffmpeg finish: 300 frames × 1001 /
    // 30000 is 10.01 s of picture.
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=64x36:rate=30000/1001,trim=end_frame=300"};
    for (auto [rate, seconds] : audio) {
        auto sine = Sine(rate, seconds);
        args.insert(args.end(), sine.begin(), sine.end());
    }
    args.insert(args.end(), {"-map", "0:v"});
    // Input 0 is the picture, so audio pair i is input i + 1. The explicit maps are needed because
    // ffmpeg by default keeps just one audio stream.
    for (size_t i = 0; i < audio.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i + 1) + ":a"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // Without audio the codec is not passed on, so a silent movie may give an empty one.
    if (!audio.empty())
        args.insert(args.end(), {"-c:a", codec});
    const std::string path = dir.file(name);
    args.push_back(path);
    // An empty path stands for a failed ffmpeg run, and the tests assert on it before they use the
    // file.
    return kavro::testing::ffmpeg(args) ? path : "";
}

// `codec` holds output options. They go between the source and the path because ffmpeg applies
// options to the next file named.
std::string MakeAudio(const TempDir& dir, const std::string& name, int rate, int seconds,
                      const std::vector<std::string>& codec) {
    std::vector<std::string> args = Sine(rate, seconds);
    args.insert(args.end(), codec.begin(), codec.end());
    const std::string path = dir.file(name);
    args.push_back(path);
    return kavro::testing::ffmpeg(args) ? path : "";
}

class AudibleFileInfo : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running. Both programs are needed, ffmpeg to
    // write the files and ffprobe to supply the expected values.
    void SetUp() override {
        if (!kavro::testing::haveProgram("ffmpeg") || !kavro::testing::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    // gtest builds a new fixture for each test, so no two tests share this object.
    TempDir dir_;
};

TEST_F(AudibleFileInfo, MovieTracksAt48kHzComeFromTheMovieReader) {
    for (const char* codec : {"pcm_s16le", "aac"}) {
        SCOPED_TRACE(codec);
        // The two tracks differ in length, so swapped or repeated tracks would show in the
        // durations.
        const std::string path = MakeMovie(dir_, std::string(codec) + ".mov", codec, {{48000, 10}, {48000, 8}});
        ASSERT_FALSE(path.empty());
        SXMediaPlayerFileInfoAudio info;
        ASSERT_EQ(Manager::GetFileInfo(path, &info), ERROR_OKAY);
        ASSERT_EQ(info.tracks.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            auto probe = kavro::testing::probeStream(path, "a:" + std::to_string(i));
            EXPECT_EQ(std::to_string(info.tracks[i].sampleRate), probe["sample_rate"]);
            // For these tracks the time base is one sample, so duration_ts is a count of samples
            // and not of seconds.
            EXPECT_EQ(std::to_string(info.tracks[i].duration), probe["duration_ts"]);
            EXPECT_EQ(FourCCText(info.tracks[i].dataFormat), probe["codec_tag_string"]);
        }
        // PCM lengths are exact: 10 × 48000 = 480000 and 8 × 48000 = 384000. AAC is coded in
        // frames of 1024 samples, so its length is compared with ffprobe alone.
        if (std::string(codec) == "pcm_s16le") {
            EXPECT_EQ(info.tracks[0].duration, 480000u);
            EXPECT_EQ(info.tracks[1].duration, 384000u);
        }
    }
}

TEST_F(AudibleFileInfo, OtherFilesAreOneDefaultTrackFromTheHeaderParser) {
    struct Case {
        std::string path;
        int rate;
    } cases[] = {
        {MakeAudio(dir_, "tone.wav", 48000, 3, {"-c:a", "pcm_s16le"}), 48000},
        {MakeAudio(dir_, "tone.m4a", 44100, 3, {"-c:a", "aac"}), 44100},
        // A movie track at another rate sends the whole file to the parser,
        // which describes its first audio stream.
        {MakeMovie(dir_, "mixed.mov", "pcm_s16le", {{44100, 4}, {48000, 2}}), 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        SXMediaPlayerFileInfoAudio info;
        // Three stale entries go in and one must come out, so the call has to replace the list and
        // not append to it.
        info.tracks.resize(3);
        ASSERT_EQ(Manager::GetFileInfo(c.path, &info), ERROR_OKAY);
        ASSERT_EQ(info.tracks.size(), 1u);
        // Stream a:0 is also right for the mixed movie, whose 44100 Hz track comes first.
        auto probe = kavro::testing::probeStream(c.path, "a:0");
        EXPECT_EQ(info.tracks[0].sampleRate, static_cast<unsigned int>(c.rate));
        EXPECT_EQ(std::to_string(info.tracks[0].duration), probe["duration_ts"]);
        // Tracks from the parser carry the default format, where the movie reader gives the
        // codec's own tag.
        EXPECT_EQ(info.tracks[0].dataFormat, Manager::kDataFormatDefault);
    }
}

TEST_F(AudibleFileInfo, SilentMoviesMissingFilesAndNullRecords) {
    const std::string silent = MakeMovie(dir_, "silent.mp4", "", {});
    ASSERT_FALSE(silent.empty());
    SXMediaPlayerFileInfoAudio info;
    info.tracks.resize(2);
    // A movie without audio is a success with no tracks, not an error.
    EXPECT_EQ(Manager::GetFileInfo(silent, &info), ERROR_OKAY);
    EXPECT_TRUE(info.tracks.empty());

    // The list is filled again so that its being empty afterwards proves that a failing call
    // clears it too.
    info.tracks.resize(2);
    EXPECT_EQ(Manager::GetFileInfo(dir_.file("absent.mov"), &info), ERROR_OP_FAILED);
    EXPECT_TRUE(info.tracks.empty());
    // 200 equal bytes hold no RIFF header, so the name alone does not make this a WAV file.
    ASSERT_TRUE(kavro::testing::writeFile(dir_.file("noise.wav"), std::string(200, '\x5a')));
    EXPECT_EQ(Manager::GetFileInfo(dir_.file("noise.wav"), &info), ERROR_OP_FAILED);
    EXPECT_EQ(Manager::GetFileInfo(silent, nullptr), ERROR_INVALID_ARG);
    EXPECT_TRUE(Manager::SupportsDataFormat(0));
    EXPECT_TRUE(Manager::SupportsDataFormat(Manager::kDataFormatDefault));
}

TEST_F(AudibleFileInfo, HeaderParserStates) {
    const std::string wav = MakeAudio(dir_, "mono.wav", 22050, 1, {"-c:a", "pcm_s24le"});
    ASSERT_FALSE(wav.empty());
    SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport parser;
    unsigned int value = 0;
    EXPECT_FALSE(parser.HasAudio());
    // The pointer is valid here, so the refusal comes from the parser not being open.
    EXPECT_EQ(parser.GetAudioSampleRate(0, &value), ERROR_INVALID_OP);
    ASSERT_EQ(parser.Open(wav), ERROR_OKAY);
    // A second Open is refused even for the same file, and the queries below show that the first
    // one stays in force.
    EXPECT_EQ(parser.Open(wav), ERROR_FILE_IO);
    EXPECT_TRUE(parser.IsOpenedFile(wav));
    EXPECT_TRUE(parser.HasAudio());
    EXPECT_EQ(parser.GetAudioSampleRate(0, nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(parser.GetAudioSampleRate(0, &value), ERROR_OKAY);
    EXPECT_EQ(value, 22050u);
    ASSERT_EQ(parser.GetAudioDuration(0, &value), ERROR_OKAY);
    // One second at 22050 Hz is 22050 samples, so the duration equals the rate.
    EXPECT_EQ(value, 22050u);
    ASSERT_EQ(parser.GetAudioNumberOfChannels(0, &value), ERROR_OKAY);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(parser.GetAudioFrameSize(0, &value), ERROR_OKAY);
    // The size is in bytes: 24 bits are 3 bytes, times one channel.
    EXPECT_EQ(value, 3u);
    ASSERT_EQ(parser.GetAudioNumberOfTracks(&value), ERROR_OKAY);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(parser.Close(), ERROR_OKAY);
    // Close takes the parser back to its first state, with no audio and an empty file name.
    EXPECT_FALSE(parser.HasAudio());
    EXPECT_EQ(parser.OpenedFile(), "");
}

}  // namespace
