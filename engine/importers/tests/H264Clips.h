// H.264 clips made by ffmpeg and libx264 at test time, with what ffprobe and
// ffmpeg say of them: packets in decode order, the display index of every
// sample, and ffmpeg's decoded frames in raw pixel formats.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "H264SharedContext.h"
#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/quicktime/QuickTimeReader.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"

namespace h264test {

struct Clip {
    std::string path;
    std::vector<kavro::testing::ProbedPacket> packets;  // decode order
    std::vector<int64_t> displayIndex;                  // per sample
    std::vector<int64_t> idrs;                          // key packets
    std::vector<uint8_t> avcC;
    int width = 0;
    int height = 0;

    int64_t frames() const { return static_cast<int64_t>(packets.size()); }
    // The group [first, end) holding the sample.
    std::pair<int64_t, int64_t> groupOf(size_t group) const {
        return {idrs[group], group + 1 < idrs.size() ? idrs[group + 1] : frames()};
    }
};

// ffmpeg's decoded frames of a clip in a raw pixel format, by display index.
inline std::vector<std::string> DecodeWithFfmpeg(const std::string& path, const std::string& pixFmt,
                                                 size_t bytesPerFrame) {
    const std::string file = path + "." + pixFmt + ".raw";
    std::vector<std::string> frames;
    if (kavro::testing::ffmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", pixFmt, file})) {
        const std::string bytes = kavro::testing::readFile(file);
        for (size_t at = 0; at + bytesPerFrame <= bytes.size(); at += bytesPerFrame)
            frames.push_back(bytes.substr(at, bytesPerFrame));
    }
    return frames;
}

// Fills a clip of that size at clip.path with what ffprobe says of its
// packets and with its avcC record.
inline bool ProbeClip(Clip& clip, int width, int height) {
    clip.packets = kavro::testing::probePackets(clip.path, "v:0");
    if (clip.packets.empty())
        return false;
    std::vector<int64_t> pts;
    for (size_t i = 0; i < clip.packets.size(); ++i) {
        pts.push_back(clip.packets[i].pts);
        if (clip.packets[i].key)
            clip.idrs.push_back(static_cast<int64_t>(i));
    }
    std::vector<int64_t> sorted = pts;
    std::sort(sorted.begin(), sorted.end());
    for (int64_t p : pts)
        clip.displayIndex.push_back(std::lower_bound(sorted.begin(), sorted.end(), p) - sorted.begin());
    clip.width = width;
    clip.height = height;
    QuickTimeReader<SyncFileReader> reader;
    if (reader.Open(clip.path.c_str()) != 0)
        return false;
    uint64_t length = 0;
    constexpr uint32_t kAvcC = 0x61766343;
    reader.movieAtom.GetImageDescriptionExtension(kAvcC, nullptr, 0, &length);
    clip.avcC.resize(length);
    const bool read =
        length > 0 && reader.movieAtom.GetImageDescriptionExtension(kAvcC, clip.avcC.data(), length, &length) == 0;
    reader.Close();
    return read;
}

// The clips the tests use, by name: "bframes" (-bf 3 -g 15), "plain"
// (-bf 0), "intra" (-g 1, no sync-sample table), "negcts" (B-frames with
// negative composition offsets, a version 1 table), "opengop" (open groups
// every 11 frames, each key frame after the first followed in decode order
// by two leading pictures shown before it).
class Clips {
public:
    // Makes the clips and ffmpeg's BGRA frames of each, one thread per clip.
    Clips() {
        const std::vector<std::string> source = {"-f",      "lavfi",     "-i",       "testsrc2=size=96x64:rate=25",
                                                 "-t",      "1.2",       "-c:v",     "libx264",
                                                 "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        const std::map<std::string, std::vector<std::string>> extra = {
            {"bframes", {"-preset", "medium", "-bf", "3", "-g", "15"}},
            {"plain", {"-bf", "0", "-g", "12"}},
            {"intra", {"-g", "1"}},
            {"negcts", {"-preset", "medium", "-bf", "3", "-g", "15", "-movflags", "+negative_cts_offsets"}},
            {"opengop",
             {"-preset", "medium", "-bf", "3", "-x264-params",
              "open-gop=1:keyint=11:min-keyint=11:scenecut=0:b-adapt=0"}}};
        for (const auto& entry : extra) {
            clips_[entry.first].path = dir_.path() + "/" + entry.first + ".mp4";
            raw_[entry.first + ".bgra"];
        }
        std::vector<std::thread> makers;
        std::vector<char> made(extra.size());
        size_t n = 0;
        for (const auto& [name, args] : extra) {
            makers.emplace_back([this, &source, name = name, args = args, ok = &made[n++]] {
                Clip& clip = clips_[name];
                std::vector<std::string> all = source;
                all.insert(all.end(), args.begin(), args.end());
                all.push_back(clip.path);
                *ok = kavro::testing::ffmpeg(all) && Probe(clip);
                raw_[name + ".bgra"] = DecodeWithFfmpeg(clip.path, "bgra", size_t(kWidth) * kHeight * 4);
            });
        }
        for (auto& t : makers)
            t.join();
        ok_ = std::all_of(made.begin(), made.end(), [](char c) { return c != 0; });
    }
    bool ok() const { return ok_; }
    const Clip& operator[](const std::string& name) const { return clips_.at(name); }
    std::string folder() const { return dir_.path(); }

    // ffmpeg's decoded frames of a clip in a raw pixel format, by display index.
    std::vector<std::string> frames(const std::string& name, const std::string& pixFmt, size_t bytesPerFrame) {
        const std::string key = name + "." + pixFmt;
        auto found = raw_.find(key);
        if (found != raw_.end())
            return found->second;
        return raw_[key] = DecodeWithFfmpeg(clips_.at(name).path, pixFmt, bytesPerFrame);
    }

    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;

private:
    static bool Probe(Clip& clip) { return ProbeClip(clip, kWidth, kHeight); }

    kavro::testing::TempDir dir_;
    bool ok_ = true;
    std::map<std::string, Clip> clips_;
    std::map<std::string, std::vector<std::string>> raw_;
};

// A reader holding a clip's tables and parameter sets.
inline std::unique_ptr<SXVideoToolboxMediaAssetReader> ReaderFor(const Clip& clip) {
    auto reader = std::make_unique<SXVideoToolboxMediaAssetReader>();
    reader->setValuesLite(clip.width, clip.height, static_cast<uint32_t>(clip.frames()), 1, 25);
    reader->readSampleTablesOnce(clip.path);
    reader->parseAvcCBufferValues(clip.avcC.data(), clip.avcC.size());
    return reader;
}

// One answer of the reader: the frame's BGRA rows, or an error frame.
struct Answer {
    bool answered = false;
    bool error = false;
    std::string pixels;
    const uint8_t* handedOut = nullptr;  // the CPU pixels' address as handed out
    bool copied = false;                 // those were the caller's to free
};

// Reads back a rectangle texture of the shared context as BGRA rows.
inline std::string ReadTexture(const kvt::Texture& texture, int width, int height) {
    std::string back(static_cast<size_t>(width) * height * 4, '\0');
    H264SharedContextLock lock;
    kgl_set_current_context(H264SharedContext());
    glBindTexture(texture.Target(), texture.Name());
    glGetTexImage(texture.Target(), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, back.data());
    glBindTexture(texture.Target(), 0);
    kgl_set_current_context(nullptr);
    return back;
}

inline Answer Fetch(SXVideoToolboxMediaAssetReader& reader, int32_t frame, int masterType = 1, int32_t last = -1) {
    Answer answer;
    const int32_t id = reader.FindRingBufferToReadFrameFrom(frame, masterType);
    // A request without a frame yet is asked again, as the importer does.
    for (int attempt = 0; attempt < 50 && !answer.answered; ++attempt) {
        uint8_t* pixels = nullptr;
        int32_t bytesPerRow = 0, width = 0, height = 0, total = 0, position = 0;
        bool planar = false, error = false, deleteCPU = false, prep = false, exitThread = false;
        uint8_t hasTime = 0, isTexture = 0;
        double decodeTime = 0, allocTime = 0;
        uint32_t texture = 0;
        std::shared_ptr<kvt::Texture> textureRef;
        answer.answered = reader.getFrameForIndexFromTheRingBuffers(
            &pixels, id, frame, &bytesPerRow, &width, &height, &total, &planar, masterType, &hasTime, &decodeTime,
            &allocTime, &position, last, &isTexture, &texture, &textureRef, &error, 25.0, 1, attempt > 0, &deleteCPU, 0,
            &prep, &exitThread);
        answer.error = error || exitThread;
        answer.handedOut = pixels;
        answer.copied = deleteCPU;
        if (!answer.answered || answer.error)
            continue;
        if (isTexture == 1 && textureRef) {
            answer.pixels = ReadTexture(*textureRef, width, height);
        } else if (pixels) {
            for (int y = 0; y < height; ++y)
                answer.pixels.append(reinterpret_cast<const char*>(pixels) + static_cast<size_t>(y) * bytesPerRow,
                                     static_cast<size_t>(width) * 4);
        }
        if (deleteCPU)
            delete[] pixels;
    }
    return answer;
}

// An engine image's rows without padding.
inline std::string ImageRows(const SXMediaPlayerImage& image, unsigned int bytesPerPixel = 4) {
    unsigned int w = 0, h = 0, pitch = 0;
    image.GetDimensions(&w, &h);
    image.GetPitch(&pitch);
    std::string rows;
    for (unsigned int y = 0; y < h; ++y)
        rows.append(reinterpret_cast<const char*>(image.Buffer()) + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(w) * bytesPerPixel);
    return rows;
}

// An EGL context standing in for the engine's shared context while it
// lives; ok() is false where EGL has no display.
class SharedContextForTest {
public:
    SharedContextForTest() {
        kgl_pixel_format* pf = nullptr;
        const int attributes[] = {KGL_PFA_COLOR_SIZE, 24, KGL_PFA_ALPHA_SIZE, 8, KGL_PFA_END};
        if (kgl_choose_pixel_format(attributes, &pf) != KGL_OK)
            return;
        if (kgl_context_create(pf, nullptr, &context_) != KGL_OK)
            context_ = nullptr;
        kgl_pixel_format_destroy(pf);
        H264SetSharedContext(context_);
    }
    ~SharedContextForTest() {
        H264SetSharedContext(nullptr);
        if (context_)
            kgl_context_release(context_);
    }
    SharedContextForTest(const SharedContextForTest&) = delete;
    SharedContextForTest& operator=(const SharedContextForTest&) = delete;
    bool ok() const { return context_ != nullptr; }
    kgl_context* context() const { return context_; }

private:
    kgl_context* context_ = nullptr;
};

// A test suite sharing one set of clips.
class ClipsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The engine on the CPU: no shared context, no run-mode probe.
        kil_force_runmode(1);
        clips_ = new Clips();
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(clips_->ok()); }

    static inline Clips* clips_ = nullptr;
};

}  // namespace h264test
