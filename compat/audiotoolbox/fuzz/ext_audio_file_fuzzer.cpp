// Reads arbitrary bytes as an audio file through the extended audio files:
// opens it, reads its length and format, sets a 16-bit stereo client format
// at another rate, reads a little, seeks, reads again. Nothing may crash,
// hang or read out of bounds; a file that is not audio is refused at open.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kavro/compat/audiotoolbox/ExtAudioFile.h"

namespace {

namespace at = kavro::audiotoolbox;

const std::string& FilePath() {
    static const std::string path = [] {
        const char* dir = getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/kavro-audio-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

void Read(at::ExtAudioFileRef file, uint32_t frames) {
    std::vector<int16_t> samples(2 * 4096);
    for (int i = 0; i < 4 && frames > 0; ++i) {
        uint32_t n = std::min<uint32_t>(frames, 4096);
        at::AudioBufferList list{1, {{2, n * 4, samples.data()}}};
        if (at::ExtAudioFileRead(file, &n, &list) != at::kNoErr || n == 0)
            return;
        frames -= n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = FilePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    at::ExtAudioFileRef file = nullptr;
    if (at::ExtAudioFileOpenURL(path.c_str(), &file) != at::kNoErr)
        return 0;
    int64_t length = 0;
    uint32_t lengthSize = sizeof(length);
    at::AudioStreamBasicDescription format{};
    uint32_t formatSize = sizeof(format);
    at::ExtAudioFileGetProperty(file, at::kExtAudioFileProperty_FileLengthFrames, &lengthSize, &length);
    at::ExtAudioFileGetProperty(file, at::kExtAudioFileProperty_FileDataFormat, &formatSize, &format);
    const at::AudioStreamBasicDescription client{44100, at::kAudioFormatLinearPCM, 12, 4, 1, 4, 2, 16, 0};
    if (at::ExtAudioFileSetProperty(file, at::kExtAudioFileProperty_ClientDataFormat, sizeof(client), &client) ==
        at::kNoErr) {
        Read(file, 10000);
        at::ExtAudioFileSeekClientFrame(file, 3000);
        Read(file, 5000);
        at::ExtAudioFileSeek(file, 0);
        Read(file, 2000);
    }
    at::ExtAudioFileDispose(file);
    return 0;
}
