// The MTS source of the conversion pipeline: reads the MTS files of an
// AVCHD or Blu-ray recording (one file, or the files of one spanned
// recording in order), demultiplexes them, decodes them through the decoder
// bridge and sends 2vuy video frames and 'lpcm' audio blocks down its output
// pipes; it also makes thumbnails from the second picture of a clip and
// recognises AVCHD and BDMV folders.
//
// Decoding is pushed by the demultiplexer: while it writes a stream's bytes
// into that stream's fifo it calls the stream's notification handler
// (StreamAuxInfo_v, _m, _a), which makes the stream object decode.
//
// Ownership: the source owns its demultiplexer and stream objects; a
// stream object owns its fifo pairs; frames sent are shared with the
// pipeline. Threading: Run, the thumbnail operations and the handlers run
// on the one thread that drives the source; only the pipes are shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavro/Decobridge/MCAudioStream.h"
#include "kavro/Decobridge/MCVideoStream.h"
#include "kavro/compat/mcsdk/mcdemux.h"
#include "kavro/compat/sxmediasource/SXMediaSource.h"

extern "C" {
// Notification handlers for the reader sides of the video, second-view and
// audio fifos. Act on MC_NOTIFY_WRITE with a 78-byte record only. Return: 0.
uint32_t StreamAuxInfo_v(bufstream_tt* bs, uint32_t offset, uint32_t code, void* data, uint32_t size);
uint32_t StreamAuxInfo_m(bufstream_tt* bs, uint32_t offset, uint32_t code, void* data, uint32_t size);
uint32_t StreamAuxInfo_a(bufstream_tt* bs, uint32_t offset, uint32_t code, void* data, uint32_t size);
}

namespace kavro::clipfeed {

namespace sx = kavro::sxmediasource;
namespace db = kavro::decobridge;

// Pipe message tags.
enum MessageTag : int32_t {
    kTagParameters = 0,
    kTagFrame = 1,  // in: start
    kTagStart = 1,
    kTagStop = 2,  // in: stop; out: the source has ended
    kTagEnded = 2,
    kTagNoMoreVideo = 3,
    kTagNoMoreAudio = 4,
};

constexpr uint32_t kFourCC2vuy = 0x32767579;
constexpr uint32_t kFourCCYV12 = 0x59563132;
constexpr uint32_t kFourCCBGRA = 0x42475241;
constexpr uint32_t kFormatLPCM = 0x6C70636D;

// Deepest folder level checkDirectory descends to below the folder given.
constexpr int kMaxSearchDepth = 16;

class Clipfeed : public sx::SXMediaSource {
public:
    Clipfeed();
    ~Clipfeed() override;
    Clipfeed(const Clipfeed&) = delete;
    Clipfeed& operator=(const Clipfeed&) = delete;

    // Reads "SourceFilePath", "AudioGain", "convertWithAudio",
    // "audioTrackBase"; starts a new, zeroed frame information record.
    void initParameters(const sx::ParamMap& parameters);
    void setSourceNames(const std::vector<std::string>& names);
    const sx::ParamMap& sourceDescription() const { return sourceDescription_; }
    // Stores a copy; without a file list yet, takes its "SourceFilePath".
    void setSourceDescription(const sx::ParamMap& description);
    // Returns: a new source with the same description, file list and isMVC.
    std::unique_ptr<Clipfeed> copy() const;
    void overrideMVC(bool mvc) { isMVC_ = mvc; }
    bool isMVC() const { return isMVC_; }
    // Returns: the file path at an index, or none beyond the list.
    std::optional<std::string> pathToSection(int32_t index) const;

    // Opens a file through the demultiplexer and wires its streams to the
    // stream objects. Returns: the demultiplexer (owned by the source: it
    // takes the place of the previous one), or null.
    mpgdmux_tt* OpenMovieStream(const std::string& path);
    // The run loop; returns when the source has ended.
    void Run();
    // Returns: the second picture of the first listed file in the decoder
    // pixel format (UYVY, YV12 or BGRA), or null.
    std::shared_ptr<sx::videoFrame> firstFrameOf(const std::string& path, uint32_t pixelFormat, int32_t frameNumber);
    // Returns: the thumbnail of the second picture, or null.
    std::shared_ptr<sx::Thumbnail> thumbnailForFrame(int32_t frameNumber);

    // Returns: true for a complete BDMV folder.
    static bool validBDMVFolder(const std::string& path);
    // Returns: the INDEX.BDM of the recording below `path`, or none.
    static std::optional<std::string> checkDirectory(const std::string& path);
    // Returns: the frames of a file, 0 when it cannot be read.
    static uint32_t frameCount(const std::string& path);

    // State, for tests.
    bool hasVideo() const { return hasVideo_; }
    bool hasAudio() const { return hasAudio_; }
    db::MCVideoStream* videoStream() const { return videoStream_.get(); }
    db::MCAudioStream* audioStream() const { return audioStream_.get(); }
    int32_t demuxParser() const { return demuxParser_; }
    fifo_buf_struct* secondVideoFifo() const { return secondVideoFifo_; }

private:
    struct DemuxCloser {
        void operator()(mpgdmux_tt* d) const;
    };
    using Demux = std::unique_ptr<mpgdmux_tt, DemuxCloser>;

    void processFiles();
    void readTimecode(const std::string& path);
    void sendVideoFrame();
    void sendAudioBlock();
    void setUpAudioFrame();
    // Polls the input pipe; a stop message clears the running flag.
    void poll();
    // Reads and drops messages until a stop message.
    void waitForStop();
    // Takes the decoders' last pictures and blocks at the end of the data.
    void drainStreams();
    void fillFrameInfo(bool interlace, bool withMetadata);
    void releaseStreams();
    uint64_t totalFileSize() const;

    sx::ParamMap sourceDescription_;
    std::vector<std::string> sourceName_;
    int32_t currentSource_ = 0;
    Demux movieDemux_;
    std::unique_ptr<db::MCAudioStream> audioStream_;
    fifo_buf_struct* audioFifo_ = nullptr;  // owned by audioStream_
    std::unique_ptr<db::MCVideoStream> videoStream_;
    fifo_buf_struct* videoFifo_ = nullptr;        // owned by videoStream_
    fifo_buf_struct* secondVideoFifo_ = nullptr;  // owned by videoStream_
    int32_t demuxParser_ = 0;
    uint32_t videoFourCC_ = 0;
    uint64_t totalSize_ = 0;
    uint64_t fileSize_ = 0;  // of all listed files, taken before the first push
    uint32_t totalFrameCount_ = 0;
    bool hasAudio_ = false;
    bool processAudio_ = false;
    uint32_t audioBitDepth_ = 0;
    uint32_t audioChannels_ = 0;
    double audioRate_ = 0;
    uint32_t audioFlags_ = 0;
    uint32_t audioFormat_ = 0;
    uint32_t audioTrackNumber_ = 0;
    double audioGain_ = 1.0;
    bool hasVideo_ = false;
    bool interlaceSource_ = false;
    bool isMVC_ = false;
    bool sentPrimary_ = false;
    int32_t frameNumber_ = 0;
    std::shared_ptr<sx::videoFrame> currentFrame_;
    std::shared_ptr<sx::audioFrame> currentAudio_;
    std::unique_ptr<sx::tVFInfo> frameTemplate_;
    int pushCount_ = 0;
};

}  // namespace kavro::clipfeed
