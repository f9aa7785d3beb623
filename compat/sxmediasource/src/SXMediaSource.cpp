/*
 * Moves messages between threads through mutex-guarded queues and gathers the picture and sound
 * data of frames. A writer queues a message and wakes the blocked readers, while ALT polls several
 * pipes and leaves the message for the caller to read. Video frames need their info set before
 * fields are added with fixPitch or a thumbnail is made, because row sizes come from its width and
 * height.
 */
#include "kavro/compat/sxmediasource/SXMediaSource.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kavro::sxmediasource {

// The type must match exactly: a float, an unsigned or a text gives the fallback. The pointer form
// of any_cast returns null on a mismatch instead of throwing.
double NumberOf(const std::any& value, double fallback) {
    if (const double* d = std::any_cast<double>(&value)) {
        return *d;
    }
    if (const int* i = std::any_cast<int>(&value)) {
        return *i;
    }
    if (const bool* b = std::any_cast<bool>(&value)) {
        return *b ? 1 : 0;
    }
    return fallback;
}

Message Ductora::read(const void*) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested under the lock before and after each wait, so a message queued
    // earlier is not missed and a reader woken after another took the message waits again.
    ready_.wait(lock, [&] { return !messages_.empty(); });
    Message m = messages_.front();
    messages_.pop_front();
    return m;
}

Message Ductora::read(const void*, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With a timeout of 0 a message already queued is still returned.
    if (!ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !messages_.empty(); })) {
        return nullptr;
    }
    Message m = messages_.front();
    messages_.pop_front();
    return m;
}

void Ductora::write(Message message, const void*) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
    }
    // Notified after the lock is released, so that a woken reader need not wait for this thread to
    // let go of it.
    ready_.notify_all();
}

// The answer holds only for the moment of the call: another reader may take the message before the
// caller reads.
bool Ductora::hasMessage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !messages_.empty();
}

void videoFrame::addFieldNoCopy(std::unique_ptr<ByteBuffer> field, uint32_t fourCC) {
    fourCC_ = fourCC;
    fields_.push_back(std::move(field));
}

void videoFrame::addField(const ByteBuffer& field, uint32_t fourCC, bool fixPitch) {
    fourCC_ = fourCC;
    const size_t bpp = fourCC == 0x42475241 ? 4 : fourCC == 0x59563132 ? 1 : 2;
    const size_t row = size_t(info_.width) * bpp;
    // Without usable dimensions, or with fewer bytes than tight rows need, the field is copied
    // unchanged; 0x59563132 is never cut, whatever fixPitch says.
    if (!fixPitch || info_.height == 0 || field.size() < row * info_.height || fourCC == 0x59563132) {
        fields_.push_back(std::make_unique<ByteBuffer>(field));
        return;
    }
    // The pitch is inferred from the buffer size: a BGRA field 100 wide and 50 high in 25600 bytes
    // has a pitch of 512, so 112 bytes are dropped after each 400.
    const size_t pitch = field.size() / info_.height;
    auto out = std::make_unique<ByteBuffer>();
    out->reserve(row * info_.height);
    for (uint32_t y = 0; y < info_.height; ++y) {
        out->insert(out->end(), field.begin() + y * pitch, field.begin() + y * pitch + row);
    }
    fields_.push_back(std::move(out));
}

std::shared_ptr<Thumbnail> videoFrame::newThumbnail() const {
    if (fields_.empty() || fourCC_ != 0x42475241 || info_.width == 0 || info_.height == 0) {
        return nullptr;
    }
    const ByteBuffer& src = *fields_.front();
    const size_t pitch = src.size() / info_.height;
    // A pitch of at least a full row keeps the reads below inside the buffer.
    if (pitch < size_t(info_.width) * 4) {
        return nullptr;
    }
    auto t = std::make_shared<Thumbnail>();
    t->width = std::min<uint32_t>(160, info_.width);
    // Keeps the aspect ratio, rounding down but to no less than one row: 1920 x 1080 gives 160 x
    // 90, and 4000 x 10 gives 160 x 1.
    t->height = std::max<uint32_t>(1, uint32_t(uint64_t(info_.height) * t->width / info_.width));
    t->bgra.resize(size_t(t->width) * t->height * 4);
    for (uint32_t y = 0; y < t->height; ++y) {
        // Takes the nearest source pixel at or before the scaled position, without blending: at
        // 1080 to 90 rows, row 1 reads source row 12.
        const size_t sy = size_t(y) * info_.height / t->height;
        for (uint32_t x = 0; x < t->width; ++x) {
            const size_t sx = size_t(x) * info_.width / t->width;
            std::copy_n(src.begin() + sy * pitch + sx * 4, 4, t->bgra.begin() + (size_t(y) * t->width + x) * 4);
        }
    }
    return t;
}

void audioFrame::setNumberOfChannels(uint32_t channels, uint32_t format, uint32_t flags) {
    channels_ = channels;
    format_ = format;
    flags_ = flags;
}

void audioFrame::addSampleBuffer(const ByteBuffer& samples, int32_t, int32_t) {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
}

uint64_t audioFrame::numberOfSamples() const {
    // Depth is in bits: 2 channels of 16 bits make 4 bytes, so 4800 bytes are 1200 sample frames.
    // Until channels and depth are set this is 0, which must not be divided by.
    const uint64_t frame = uint64_t(channels_) * depth_ / 8;
    return frame == 0 ? 0 : samples_.size() / frame;
}

SXMediaSource::SXMediaSource()
    : inputPipe(std::make_shared<Ductora>()),
      videoOutputPipe(std::make_shared<Ductora>()),
      audioOutputPipe(std::make_shared<Ductora>()) {}

int SXMediaSource::ALT(const std::vector<std::shared_ptr<Ductora>>& pipes, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The pipes are looked at before the clock, so a timeout of 0 still makes one pass. The
        // lowest index wins when several hold messages, and null entries are skipped but keep
        // their index.
        for (size_t i = 0; i < pipes.size(); ++i) {
            if (pipes[i] && pipes[i]->hasMessage()) {
                return static_cast<int>(i);
            }
        }
        if (std::chrono::steady_clock::now() >= until) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace kavro::sxmediasource
