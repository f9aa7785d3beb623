// Extended audio files over real AAC streams made by ffmpeg: a stream read
// whole gives its length in client frames, and a stream whose channel count
// changes part way stops with an error at the change instead of reading
// channels the decoded frame does not have.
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

}  // namespace
