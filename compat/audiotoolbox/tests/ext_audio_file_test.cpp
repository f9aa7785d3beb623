// Extended audio files over real AAC streams made by ffmpeg: a stream read
// whole gives its length in client frames, and a stream whose channel count
// changes part way stops with an error at the change instead of reading
// channels the decoded frame does not have; a file of an implausible sample
// rate does not open.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/compat/audiotoolbox/ExtAudioFile.h"
#include "kavro/testing/Support.h"

namespace {

namespace at = kavro::audiotoolbox;
namespace T = kavro::testing;

std::string MakeAdts(const T::TempDir& dir, const std::string& name, int channels) {
    const std::string path = dir.file(name);
    const auto r = T::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=1:r=48000", "-ac",
                           std::to_string(channels), "-c:a", "aac", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
}

struct ReadResult {
    int64_t frames = 0;
    at::OSStatus status = at::kNoErr;  // of the last read
};

// Opens `path` with a 48 kHz 16-bit stereo client format and reads it to
// the end or the first error.
ReadResult ReadAll(const std::string& path) {
    ReadResult result;
    at::ExtAudioFileRef file = nullptr;
    EXPECT_EQ(at::ExtAudioFileOpenURL(path.c_str(), &file), at::kNoErr);
    if (!file)
        return result;
    const at::AudioStreamBasicDescription client{48000, at::kAudioFormatLinearPCM, 12, 4, 1, 4, 2, 16, 0};
    EXPECT_EQ(at::ExtAudioFileSetProperty(file, at::kExtAudioFileProperty_ClientDataFormat, sizeof(client), &client),
              at::kNoErr);
    std::vector<int16_t> samples(2 * 4096);
    for (;;) {
        uint32_t n = 4096;
        at::AudioBufferList list{1, {{2, n * 4, samples.data()}}};
        result.status = at::ExtAudioFileRead(file, &n, &list);
        if (result.status != at::kNoErr || n == 0)
            break;
        result.frames += n;
    }
    at::ExtAudioFileDispose(file);
    return result;
}

TEST(ExtAudioFile, ChannelCountChangingPartWayStopsWithAnError) {
    if (!T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    T::TempDir dir;
    const std::string stereo = MakeAdts(dir, "stereo.aac", 2);
    const std::string mono = MakeAdts(dir, "mono.aac", 1);

    const ReadResult whole = ReadAll(stereo);
    EXPECT_EQ(whole.status, at::kNoErr);
    // ADTS carries no priming or trailing padding: the decoder's whole frames.
    EXPECT_GE(whole.frames, 48000);
    EXPECT_LE(whole.frames, 48000 + 2048);

    // ADTS frames carry their own channel configuration, so the two streams
    // back to back decode as one stream that drops to mono after a second.
    const std::string changing = dir.file("changing.aac");
    ASSERT_TRUE(T::writeFile(changing, T::readFile(stereo) + T::readFile(mono)));
    const ReadResult cut = ReadAll(changing);
    EXPECT_NE(cut.status, at::kNoErr);
    EXPECT_LE(cut.frames, whole.frames);
}

// A file whose header gives a sample rate no audio has (a damaged or
// crafted header, as ffprobe reads it) is refused at the open, before any
// resampler is built from that rate; the highest rate taken still opens.
TEST(ExtAudioFile, ImplausibleSampleRatesAreRefusedAtOpen) {
    if (!T::haveProgram("ffmpeg") || !T::haveProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    T::TempDir dir;
    // 32 bytes: a "CRYO_APC" header of 875,836,468 Hz and a few samples.
    const unsigned char cryo[] = {0x43, 0x52, 0x59, 0x4f, 0x5f, 0x41, 0x50, 0x43, 0x4c, 0x02, 0x00,
                                  0x61, 0xff, 0xff, 0xff, 0xff, 0x34, 0x34, 0x34, 0x34, 0x34, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x6c, 0xf9, 0x7c, 0xb8, 0x80, 0x70};
    ASSERT_TRUE(T::writeFile(dir.file("crafted.apc"), std::string(reinterpret_cast<const char*>(cryo), sizeof cryo)));
    struct Case {
        std::string path;
        const char* rate;  // as ffprobe reads it
        bool opens;
    };
    std::vector<Case> cases = {{dir.file("crafted.apc"), "875836468", false},
                               {dir.file("r768001.wav"), "768001", false},
                               {dir.file("r768000.wav"), "768000", true},
                               {dir.file("r8000.wav"), "8000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path.size() > 4 && c.path.compare(c.path.size() - 4, 4, ".wav") == 0) {
            const auto made = T::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      std::string("sine=f=440:d=0.05:r=") + c.rate, "-c:a", "pcm_s16le", c.path});
            ASSERT_EQ(made.exitCode, 0) << made.err;
        }
        const auto probe = T::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "stream=sample_rate", "-of", "csv=p=0", c.path});
        ASSERT_EQ(probe.out, std::string(c.rate) + "\n");

        at::ExtAudioFileRef file = nullptr;
        const at::OSStatus status = at::ExtAudioFileOpenURL(c.path.c_str(), &file);
        if (!c.opens) {
            EXPECT_EQ(status, at::kAudioFileInvalidFileError);
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_EQ(status, at::kNoErr);
        const at::AudioStreamBasicDescription client{44100, at::kAudioFormatLinearPCM, 12, 2, 1, 2, 1, 16, 0};
        EXPECT_EQ(
            at::ExtAudioFileSetProperty(file, at::kExtAudioFileProperty_ClientDataFormat, sizeof(client), &client),
            at::kNoErr);
        at::ExtAudioFileDispose(file);
    }
}

}  // namespace
