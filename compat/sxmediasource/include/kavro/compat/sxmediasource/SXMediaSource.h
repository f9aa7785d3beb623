// The conversion pipeline's pieces that an input plug-in is written
// against: pipes of messages (Ductora), the message record (PipeMessage),
// the media-source base class (SXMediaSource), and the video and audio
// frame records (SXQtzCommon's videoFrame and audioFrame). Tests drive a
// source through its pipes.
//
// Values in parameter maps are std::any: numbers are double, texts
// std::string, file lists std::vector<std::string>, maps ParamMap.
//
// Ownership: messages and frames are shared pointers; a frame owns the
// fields handed to it. Threading: pipes are safe between threads; a source
// and its frames belong to the thread that runs it.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavro::sxmediasource {

using ParamMap = std::map<std::string, std::any>;
using ByteBuffer = std::vector<uint8_t>;

// Returns: the number a value holds (double, int or bool), or `fallback`.
double NumberOf(const std::any& value, double fallback);

class PipeMessage {
public:
    PipeMessage(std::any object, int32_t tag) : payload_(std::move(object)), tag_(tag) {}
    int32_t messageTag() const { return tag_; }
    const std::any& payload() const { return payload_; }

private:
    std::any payload_;
    int32_t tag_;
};

using Message = std::shared_ptr<PipeMessage>;

// A pipe of messages, first in first out.
class Ductora {
public:
    // Blocks until a message is there. Returns: the next message.
    Message read(const void* reader);
    // Returns: the next message within `timeoutMs`, or null.
    Message read(const void* reader, int timeoutMs);
    void write(Message message, const void* sender);
    bool hasMessage() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> messages_;  // guarded by mutex_
};

// Frame information of every video frame of a source.
struct tVFInfo {
    uint32_t frameCount = 0;
    uint32_t reserved = 0;
    uint32_t timeScale = 0;
    uint32_t timeUnits = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t interlace = 0;
    uint8_t reserved2 = 0;
    uint32_t hSpacing = 0;
    uint32_t vSpacing = 0;
    uint32_t rowWidth = 0;
    uint32_t reserved3 = 0;
    std::shared_ptr<ParamMap> metadata;  // "ClipMetadata" → map, or none
};

// A thumbnail: a BGRA picture no wider than 160 pixels.
struct Thumbnail {
    uint32_t width = 0;
    uint32_t height = 0;
    ByteBuffer bgra;
};

class videoFrame {
public:
    void initWithInfo(const tVFInfo& info) { info_ = info; }
    // Takes the buffer over.
    void addFieldNoCopy(std::unique_ptr<ByteBuffer> field, uint32_t fourCC);
    // Copies the picture; with fixPitch the rows are cut to the width.
    void addField(const ByteBuffer& field, uint32_t fourCC, bool fixPitch);
    void setMVCSecondStream(bool second) { mvcSecond_ = second; }
    void setCompletion(int64_t completion) { completion_ = completion; }
    void setTimeScale(double scale) { timeScale_ = scale; }
    // Returns: a thumbnail of a BGRA field, or null.
    std::shared_ptr<Thumbnail> newThumbnail() const;

    const tVFInfo& info() const { return info_; }
    const std::vector<std::unique_ptr<ByteBuffer>>& fields() const { return fields_; }
    uint32_t fourCC() const { return fourCC_; }
    bool mvcSecondStream() const { return mvcSecond_; }
    int64_t completion() const { return completion_; }
    double timeScale() const { return timeScale_; }

private:
    tVFInfo info_;
    std::vector<std::unique_ptr<ByteBuffer>> fields_;
    uint32_t fourCC_ = 0;
    bool mvcSecond_ = false;
    int64_t completion_ = 0;
    double timeScale_ = 0;
};

class audioFrame {
public:
    void setDepth(uint32_t depth) { depth_ = depth; }
    void setNumberOfChannels(uint32_t channels, uint32_t format, uint32_t flags);
    void setSampleRate(double rate) { rate_ = rate; }
    void setTrackNumber(uint32_t track) { track_ = track; }
    void setFrameNumber(int32_t frame) { frameNumber_ = frame; }
    // Appends a block of interleaved samples (frame and channel -1: all).
    void addSampleBuffer(const ByteBuffer& samples, int32_t frame, int32_t channel);
    // Returns: sample frames held (bytes / (channels × depth / 8)).
    uint64_t numberOfSamples() const;

    uint32_t depth() const { return depth_; }
    uint32_t channels() const { return channels_; }
    uint32_t format() const { return format_; }
    uint32_t flags() const { return flags_; }
    double sampleRate() const { return rate_; }
    uint32_t trackNumber() const { return track_; }
    int32_t frameNumber() const { return frameNumber_; }
    const ByteBuffer& samples() const { return samples_; }

private:
    uint32_t depth_ = 0, channels_ = 0, format_ = 0, flags_ = 0, track_ = 0;
    double rate_ = 0;
    int32_t frameNumber_ = 0;
    ByteBuffer samples_;
};

// The media-source base: an input pipe, a video and an audio output pipe,
// the running and end flags and the parameter map.
class SXMediaSource {
public:
    SXMediaSource();
    virtual ~SXMediaSource() = default;

    // Returns: the index of the first pipe holding a message within
    // `timeoutMs` (0: only look), or -1.
    int ALT(const std::vector<std::shared_ptr<Ductora>>& pipes, int timeoutMs);

    std::shared_ptr<Ductora> inputPipe;
    std::shared_ptr<Ductora> videoOutputPipe;
    std::shared_ptr<Ductora> audioOutputPipe;
    std::atomic<bool> running{false};
    bool endFlag = false;
    ParamMap parameters;
};

}  // namespace kavro::sxmediasource
