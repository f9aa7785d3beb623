// Arbitrary bytes pushed through the video stream (H.264 or MPEG-2) and the
// audio stream (MPEG audio, AC-3, LPCM) the way the notification handlers
// push them: the first byte picks the stream, the rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kavro/Decobridge/DecobridgeLog.h"
#include "kavro/Decobridge/MCAudioStream.h"
#include "kavro/Decobridge/MCVideoStream.h"

extern "C" {
#include <libavutil/log.h>
}

namespace db = kavro::decobridge;

namespace {

template <typename Stream, typename Step>
void Feed(Stream& s, const uint8_t* data, size_t size, Step&& step) {
    bufstream_tt* writer = s.settings()->bs;
    for (size_t at = 0; at < size;) {
        const uint32_t n = static_cast<uint32_t>(size - at < 4096 ? size - at : 4096);
        const uint32_t put = writer->copybytes(writer, const_cast<uint8_t*>(data + at), n);
        if (put == 0) {
            break;
        }
        at += put;
        s.addFifoCount(static_cast<int32_t>(put));
        step();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        db::SetLogHook([](const std::string&) {});
        av_log_set_level(AV_LOG_QUIET);
        setenv("KAVRO_MC_THREADS", "1", 1);
        return true;
    }();
    (void)quiet;
    if (size < 1) {
        return 0;
    }
    const uint8_t pick = data[0] % 5;
    ++data;
    --size;
    if (pick < 2) {
        db::MCVideoStream s;
        s.initWithStream(0, 1, new_fifo_buf(0x100000, 0x10000), pick == 0 ? 27 : 2);
        s.setOverridePixelFormat(MC_FOURCC_UYVY);
        Feed(s, data, size, [&] {
            if (s.status() == 1) {
                s.openVideoDecode();
            }
            if (s.status() == 2) {
                if (uint8_t* w = s.requestData(0x10000)) {
                    s.readVideoHeader(w, 0x10000);
                }
            }
            if (s.status() == 3) {
                s.readVideo(0x10000);
                while (s.frameComplete()) {
                    s.getVideoData();
                    s.readVideo(0x10000);
                }
            }
        });
        s.drainVideo();
        while (s.nextDrainedPicture()) {
            if (s.frameComplete()) {
                s.getVideoData();
            }
        }
    } else {
        static const int kFormats[3] = {2, 3, 9};
        db::MCAudioStream s;
        s.initWithStream(1, 1, new_fifo_buf(0x80000, 0x20000), kFormats[pick - 2]);
        Feed(s, data, size, [&] {
            if (s.status() == 1) {
                s.openAudioDecode();
            }
            if (s.status() == 2) {
                if (uint8_t* w = s.requestData(0x20000)) {
                    s.readAudioHeader(w, 0x20000);
                }
            }
            if (s.status() == 3) {
                s.readAudio(0x20000);
                s.getAudioData();
            }
        });
    }
    return 0;
}
