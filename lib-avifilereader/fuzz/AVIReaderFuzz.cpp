// Opens arbitrary bytes as an AVI file and reads every video frame and all
// of the audio.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kavro/avireader/AVIReader.h"

namespace {

// The reader opens files by path; an in-memory file keeps the fuzzer off the
// disk.
int MemoryFile() {
    static int fd = memfd_create("avi-fuzz", MFD_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = MemoryFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    AVIFileReader reader;
    if (reader.OpenFile(path) != AVI_S_OK) {
        return 0;
    }
    int w = 0, h = 0, format = 0;
    reader.GetFrameFormat(&w, &h, &format);
    reader.GetAvgTimePerFrame();

    std::vector<unsigned char> buffer;
    for (unsigned frame = 0; frame < 4096; ++frame) {
        unsigned sampleSize = 0, alignedSize = 0;
        int inBlock = 0;
        unsigned long long position = 0, got = 0;
        if (reader.GetVideoSampleParameters(frame, 512, &sampleSize, &inBlock, &position, &alignedSize) != AVI_S_OK) {
            break;
        }
        reader.Video_IsKeyFrame(frame);
        // Frames larger than the input cannot be read in full anyway.
        if (alignedSize <= size + 1024) {
            buffer.resize(alignedSize);
            reader.ReadVideoSample(position, alignedSize, buffer.data(), &got);
        }
    }

    reader.ResetAudioStream();
    int blockBytes = 0;
    reader.GetAudioSampleSize(&blockBytes);
    if (blockBytes > 0 && blockBytes <= 64) {
        const int count = 256;
        buffer.resize(static_cast<size_t>(count) * static_cast<size_t>(blockBytes));
        long long position = 0;
        for (int i = 0; i < 4096; ++i) {
            int n = 0;
            if (reader.ReadAudio(position, buffer.data(), count, &n) != AVI_S_OK || n <= 0) {
                break;
            }
            position += n;
        }
        int n = 0;
        reader.ReadAudio(position / 2 + 1, buffer.data(), count, &n);
    }
    return 0;
}
