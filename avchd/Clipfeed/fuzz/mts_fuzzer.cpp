// Arbitrary bytes as an MTS file: the first byte picks 188- or 192-byte
// packets (sync bytes are set so that the packets are found), then the file
// is opened with OpenMovieStream and pushed to its end with the stream
// objects attached, taking every picture and audio block on the way.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kavro/Clipfeed/Clipfeed.h"
#include "kavro/Decobridge/DecobridgeLog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace cf = kavro::clipfeed;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        av_log_set_level(AV_LOG_QUIET);
        setenv("KAVRO_MC_THREADS", "1", 1);  // one decoder thread: more runs per second
        kavro::decobridge::SetLogHook([](const std::string&) {});
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/clipfeed_fuzz_" + std::to_string(getpid()) + ".MTS";
    }();
    if (size < 1) {
        return 0;
    }
    const size_t packet = (data[0] & 1) ? 192 : 188;
    const size_t sync = packet - 188;
    std::vector<uint8_t> file(data + 1, data + size);
    for (size_t at = sync; at < file.size(); at += packet) {
        file[at] = 0x47;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    {
        cf::Clipfeed source;
        mpgdmux_tt* demux = source.OpenMovieStream(path);
        for (int pushes = 0; demux && pushes < 100000; ++pushes) {
            const int32_t got = mpegDemuxPush(demux, source.demuxParser());
            auto* video = source.videoStream();
            if (video && (video->frameComplete() || (source.isMVC() && video->MVCFrameComplete()))) {
                video->frameComplete() ? video->getVideoData() : video->getMVCVideoData();
            }
            if (source.audioStream() && source.audioStream()->frameComplete()) {
                source.audioStream()->getAudioData();
            }
            if (got == 0) {
                break;
            }
        }
        if (auto* video = source.videoStream()) {
            video->drainVideo();
            while (video->nextDrainedPicture()) {
                if (video->frameComplete()) {
                    video->getVideoData();
                }
                if (video->MVCFrameComplete()) {
                    video->getMVCVideoData();
                }
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
