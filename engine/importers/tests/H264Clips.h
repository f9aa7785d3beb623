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

#include <gtest/gtest.h>

#include "H264SharedContext.h"
#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/quicktime/QuickTimeReader.h"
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

// The clips the tests use, by name: "bframes" (-bf 3 -g 15), "plain"
// (-bf 0), "intra" (-g 1, no sync-sample table), "negcts" (B-frames with
// negative composition offsets, a version 1 table).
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
            {"negcts", {"-preset", "medium", "-bf", "3", "-g", "15", "-movflags", "+negative_cts_offsets"}}};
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
                raw_[name + ".bgra"] = Decode(clip.path, "bgra", size_t(kWidth) * kHeight * 4);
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
        return raw_[key] = Decode(clips_.at(name).path, pixFmt, bytesPerFrame);
    }

    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;

private:
    std::vector<std::string> Decode(const std::string& path, const std::string& pixFmt, size_t bytesPerFrame) {
        const std::string file = path + "." + pixFmt + ".raw";
        std::vector<std::string> frames;
        if (kavro::testing::ffmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", pixFmt, file})) {
            const std::string bytes = kavro::testing::readFile(file);
            for (size_t at = 0; at + bytesPerFrame <= bytes.size(); at += bytesPerFrame)
                frames.push_back(bytes.substr(at, bytesPerFrame));
        }
        return frames;
    }

    static bool Probe(Clip& clip) {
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
        clip.width = kWidth;
        clip.height = kHeight;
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
