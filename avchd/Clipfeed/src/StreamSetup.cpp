// Opening an MTS file through the demultiplexer and the notification
// handlers that make the stream objects decode.
#include <cstring>

#include "kavro/Clipfeed/Clipfeed.h"
#include "kavro/Decobridge/DecobridgeLog.h"

namespace kavro::clipfeed {

using db::Log;

namespace {

// Each fifo is four chunks long: 4 MiB over 1 MiB for video, 512 KiB over 128 KiB for audio. The
// windows below equal one chunk.
constexpr uint32_t kVideoFifo = 0x400000;
constexpr uint32_t kVideoChunk = 0x100000;
constexpr uint32_t kAudioFifo = 0x80000;
constexpr uint32_t kAudioChunk = 0x20000;
constexpr int32_t kVideoWindow = 0x100000;
constexpr int32_t kAudioWindow = 0x20000;

// The byte count of a write notification, or -1 for anything else.
int32_t WrittenBytes(uint32_t code, const void* data, uint32_t size) {
    if (code != MC_NOTIFY_WRITE || size != MC_NOTIFY_WRITE_SIZE || !data) {
        return -1;
    }
    mpgdmux_write_notice notice;
    std::memcpy(&notice, data, sizeof notice);
    // The cap keeps a huge count positive. Without it 0x80000000 would turn negative and callers
    // would take the notice for something else.
    return notice.bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(notice.bytes);
}

// 00 00 00 01 followed by an access-unit delimiter (9) or a dependent-view
// delimiter (24).
bool StartsWithDelimiter(const uint8_t* p) {
    // Reads five bytes, so the caller must have that many available from p.
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1 && (p[4] == 0x09 || p[4] == 0x18);
}

fifo_buf_struct* NewPair(uint32_t size, uint32_t chunk,
                         uint32_t (*handler)(bufstream_tt*, uint32_t, uint32_t, void*, uint32_t)) {
    fifo_buf_struct* pair = new_fifo_buf(size, chunk);
    if (pair) {
        pair->reader.auxinfo = handler;
    }
    return pair;
}

}  // namespace

// Close needs a live handle, so it comes before the free.
void Clipfeed::DemuxCloser::operator()(mpgdmux_tt* d) const {
    mpegDemuxClose(d);
    mpegDemuxFree(d);
}

// Opens the file, picks its streams, then attaches them to one parser. The returned pointer is
// borrowed: movieDemux_ keeps ownership. Null means that the open failed or a stream format was
// not handled, and the local demux then closes itself. If the file information cannot be read, the
// open demultiplexer is still returned, with no streams chosen.
mpgdmux_tt* Clipfeed::OpenMovieStream(const std::string& path) {
    const mpgdmux_settings settings{};
    Demux demux(mpegDemuxNew(nullptr, nullptr, &settings));
    if (!demux || mpegDemuxOpen(demux.get(), nullptr, path.c_str()) != 0) {
        return nullptr;
    }
    mpgdmux_file_info file{};
    if (mpegDemuxGetFileInfo(demux.get(), &file) != 0) {
        movieDemux_ = std::move(demux);
        return movieDemux_.get();
    }
    for (uint32_t i = 0; i < file.program_count; ++i) {
        mpgdmux_program_info program{};
        if (mpegDemuxGetProgramInfo(demux.get(), &program, int32_t(i)) != 0) {
            continue;
        }
        for (uint32_t j = 0; j < program.stream_count; ++j) {
            mpgdmux_stream_info stream{};
            if (mpegDemuxGetStreamInfo(demux.get(), &stream, int32_t(i), int32_t(j)) != 0) {
                continue;
            }
            const uint32_t format = stream.format;
            if (format == MC_FORMAT_OTHER) {
                if (stream.stream_type != 0x20) {
                    continue;
                }
                if (!videoStream_) {
                    continue;  // a second view needs its base view first
                }
                isMVC_ = true;
                fifo_buf_struct* pair = NewPair(kVideoFifo, kVideoChunk, StreamAuxInfo_m);
                if (!pair) {
                    continue;
                }
                secondVideoFifo_ = pair;
                videoStream_->setMVCStream(int32_t(j), int32_t(i), pair);
                videoStream_->setIsMVC(true);
            } else if (format == MC_FORMAT_VIDEO) {
                // The first usable video stream wins across all programs. If its fifo cannot be
                // made, videoStream_ stays empty and a later stream can take the place.
                if (videoStream_) {
                    continue;
                }
                fifo_buf_struct* pair = NewPair(kVideoFifo, kVideoChunk, StreamAuxInfo_v);
                if (!pair) {
                    continue;
                }
                videoFifo_ = pair;
                hasVideo_ = true;
                videoStream_ = std::make_unique<db::MCVideoStream>();
                videoStream_->initWithStream(int32_t(j), int32_t(i), pair, int32_t(stream.stream_type));
                videoStream_->setOverridePixelFormat(MC_FOURCC_UYVY);
            } else if (format == MC_FORMAT_MPEG_AUDIO || format == MC_FORMAT_AC3 || format == MC_FORMAT_LPCM) {
                if (audioStream_) {
                    continue;
                }
                fifo_buf_struct* pair = NewPair(kAudioFifo, kAudioChunk, StreamAuxInfo_a);
                if (!pair) {
                    continue;
                }
                audioFifo_ = pair;
                hasAudio_ = true;
                audioStream_ = std::make_unique<db::MCAudioStream>();
                audioStream_->initWithStream(int32_t(j), int32_t(i), pair, int32_t(format));
            } else if (format >= 10 && format <= 12) {
                // Formats 10 to 12 are passed over, whereas a format that no branch accepts makes
                // the whole open fail.
                continue;
            } else {
                return nullptr;  // a stream kind that is not handled
            }
        }
    }
    if (!hasAudio_ && !hasVideo_) {
        movieDemux_ = std::move(demux);
        return movieDemux_.get();
    }
    mpgdmux_parser_settings parserSettings{};
    parserSettings.flags = 0x20000;
    demuxParser_ = mpegDemuxNewParser(demux.get(), &parserSettings);
    if (audioStream_ && audioStream_->settings()) {
        mpegDemuxAddStream(demux.get(), demuxParser_, audioStream_->settings());
    }
    if (videoStream_ && videoStream_->settings()) {
        mpegDemuxAddStream(demux.get(), demuxParser_, videoStream_->settings());
    }
    if (isMVC_ && videoStream_ && videoStream_->MVCSettings()) {
        mpegDemuxAddStream(demux.get(), demuxParser_, videoStream_->MVCSettings());
    }
    // The seek follows the adds so that the chosen streams are already attached to the parser. It
    // must also precede the move below, after which demux.get() is null.
    mpegDemuxSeek(demux.get(), demuxParser_, 0);
    movieDemux_ = std::move(demux);
    return movieDemux_.get();
}

namespace {

// Steps shared by the video and second-view handlers; `mvc` picks the
// second-view fifo and counter.
void VideoNotification(db::MCVideoStream& s, int32_t written, bool mvc) {
    // Taken before the new bytes are counted, so it marks the offset where this write begins.
    const int32_t before = mvc ? s.bytesInMVCFifo() : s.bytes_in_fifo();
    if (mvc) {
        s.addMVCFifoCount(written);
    } else {
        s.addFifoCount(written);
    }
    auto request = [&](int32_t n) { return mvc ? s.requestMVCData(n) : s.requestData(n); };
    // The status is read afresh at each step, so one notification can open the decoder, read the
    // header and go on to a packet.
    if (s.status() == 1) {
        if (mvc) {
            Log("Should not need to open decoder on second stream!");
        }
        if (!s.openVideoDecode()) {
            return;
        }
    }
    if (s.status() == 2) {
        uint8_t* window = request(kVideoWindow);
        if (!window) {
            return;
        }
        s.readVideoHeader(window, kVideoWindow);
    }
    if (s.status() != 3) {
        return;
    }
    // A delimiter at the start of the new write shows that the bytes before it form a finished
    // unit. With 1000 bytes held and 5000 written, 6000 are announced and bytes 1000 to 1004 are
    // tested; on a match the first 1000 are decoded. Fewer than five new bytes cannot be tested,
    // so nothing is decoded.
    const int32_t announced = mvc ? s.bytesInMVCFifo() : s.bytes_in_fifo();
    if (announced < before + 5) {
        return;
    }
    const uint8_t* lookahead = mvc ? request(announced) : request(before + 5);
    if (!lookahead || !StartsWithDelimiter(lookahead + before)) {
        return;
    }
    if (!mvc && !request(before)) {
        return;
    }
    // With nothing held earlier, the delimiter opens the first unit and there is nothing to decode
    // yet.
    if (before <= 0) {
        return;
    }
    // At most one window is decoded per notification: 0x180000 held bytes give n = 0x100000.
    const int32_t n = before < kVideoWindow ? before : kVideoWindow;
    const uint8_t* window = request(n);
    if (!window) {
        Log(mvc ? "No MVC data found" : "No main data found");
        return;
    }
    // Only the bytes the decoder reports as taken are confirmed, which may differ from n.
    const int32_t took = s.readVideoPacket(window, n);
    if (mvc) {
        s.confirmMVCData(took);
    } else {
        s.confirmData(took);
    }
    s.setDidMainFrame(!mvc);
    s.setDidMVCFrame(mvc);
}

}  // namespace

}  // namespace kavro::clipfeed

using kavro::clipfeed::VideoNotification;
using kavro::clipfeed::WrittenBytes;

// Notices other than writes are ignored, but a write of 0 bytes passes. The cast from drive_struct
// is unchecked, so this handler may only be set on a fifo whose drive_struct points to an
// MCVideoStream.
extern "C" uint32_t StreamAuxInfo_v(bufstream_tt* bs, uint32_t, uint32_t code, void* data, uint32_t size) {
    const int32_t written = WrittenBytes(code, data, size);
    if (written < 0 || !bs || !bs->drive_struct) {
        return 0;
    }
    VideoNotification(*static_cast<kavro::decobridge::MCVideoStream*>(bs->drive_struct), written, false);
    return 0;
}

// Expects the same object type as the main video handler; only the true flag sends the bytes to
// the second-view counter.
extern "C" uint32_t StreamAuxInfo_m(bufstream_tt* bs, uint32_t, uint32_t code, void* data, uint32_t size) {
    const int32_t written = WrittenBytes(code, data, size);
    if (written < 0 || !bs || !bs->drive_struct) {
        return 0;
    }
    VideoNotification(*static_cast<kavro::decobridge::MCVideoStream*>(bs->drive_struct), written, true);
    return 0;
}

// Needs an MCAudioStream in drive_struct. It climbs through the same status values as video, but
// looks for no delimiter: once the status is 3 it reads up to the audio window directly.
extern "C" uint32_t StreamAuxInfo_a(bufstream_tt* bs, uint32_t, uint32_t code, void* data, uint32_t size) {
    const int32_t written = WrittenBytes(code, data, size);
    if (written < 0 || !bs || !bs->drive_struct) {
        return 0;
    }
    auto& s = *static_cast<kavro::decobridge::MCAudioStream*>(bs->drive_struct);
    s.addFifoCount(written);
    if (s.status() == 1 && !s.openAudioDecode()) {
        return 0;
    }
    if (s.status() == 2) {
        uint8_t* window = s.requestData(kavro::clipfeed::kAudioWindow);
        if (!window) {
            return 0;
        }
        s.readAudioHeader(window, kavro::clipfeed::kAudioWindow);
    }
    // A completed frame stops further reading here, while the bytes written are still counted
    // above.
    if (s.status() == 3 && !s.frameComplete()) {
        s.readAudio(kavro::clipfeed::kAudioWindow);
    }
    return 0;
}
