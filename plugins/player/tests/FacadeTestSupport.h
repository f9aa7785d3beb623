// Shared by the page objects' tests: clips made by ffmpeg once per program,
// ffprobe's view of them, page documents written by hand, and a facade on a
// page frame in the real web kit (offscreen).
#pragma once

#include <gtest/gtest.h>

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "PlayerObjectTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace facadetest {

namespace T = kavro::testing;

inline T::TempDir& ClipFolder() {
    static T::TempDir dir;
    return dir;
}

// A clip of `frames` frames of testsrc2 at size and rate, x264 with AAC
// (a 440 Hz sine) unless silent; empty when ffmpeg fails.
inline std::string MakeClip(const std::string& name, const std::string& size, const std::string& rate, int frames,
                            bool sound = true, const std::vector<std::string>& extra = {}) {
    const std::string path = ClipFolder().file(name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + rate};
    if (sound)
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30"});
    args.insert(args.end(), {"-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p", "-g", "12"});
    if (sound)
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-ac", "2", "-shortest"});
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    return T::ffmpeg(args) ? path : std::string();
}

// 1280 x 720 at 30000/1001 with sound, 45 frames.
inline const std::string& HdClip() {
    static const std::string path = MakeClip("hd.mp4", "1280x720", "30000/1001", 45);
    return path;
}
// 640 x 480 (4:3) at 30000/1001 with sound, 30 frames.
inline const std::string& FourThreeClip() {
    static const std::string path = MakeClip("fourthree.mp4", "640x480", "30000/1001", 30);
    return path;
}
// 2704 x 1520 at 60000/1001 with sound, 12 frames.
inline const std::string& BigClip() {
    static const std::string path = MakeClip("big.mp4", "2704x1520", "60000/1001", 12);
    return path;
}
// 320 x 240 at 30000/1001 without sound, 20 frames.
inline const std::string& SilentClip() {
    static const std::string path = MakeClip("silent.mp4", "320x240", "30000/1001", 20, false);
    return path;
}

// A number as JSON text, locale-free, exact.
inline std::string Number(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << value;
    return out.str();
}

inline bool HaveClips() {
    return !HdClip().empty() && !FourThreeClip().empty() && !BigClip().empty() && !SilentClip().empty();
}

// ffprobe's value of a stream key as a number.
inline unsigned long Probed(const std::string& file, const std::string& stream, const std::string& key) {
    const auto values = T::probeStream(file, stream);
    auto found = values.find(key);
    return found == values.end() ? 0 : std::stoul(found->second);
}
// ffprobe's r_frame_rate "N/D" as the engine's rate (D) and scale (N).
inline std::pair<unsigned, unsigned> ProbedRateAndScale(const std::string& file) {
    const std::string text = T::probeStream(file, "v:0").at("r_frame_rate");
    const size_t slash = text.find('/');
    return {unsigned(std::stoul(text.substr(slash + 1))), unsigned(std::stoul(text.substr(0, slash)))};
}

// The clip's length: its frames at its rate, as exact decimal text.
inline double ClipSeconds(const std::string& clip) {
    const auto [rate, scale] = ProbedRateAndScale(clip);
    return double(Probed(clip, "v:0", "nb_frames")) * rate / scale;
}

// A video entry of a whole clip, with `extra` keys.
inline std::string VideoEntry(const std::string& clip, double seconds, const std::string& extra = "") {
    return R"({"version":1,"type":"video","file_path":")" + clip +
           R"(","point_in_seconds":0,"playback_duration_seconds":)" + Number(seconds) +
           R"(,"terminal_point_edge_behavior":"clip","mute_audio":"false","inject_silence":"false",)"
           R"("cardinal_rotation":"none","effects":[])" +
           extra + "}";
}

// A page document of entries on one video track with attached audio, with
// optional top-level members (a "playback_preset").
inline std::string Document(const std::vector<std::string>& entries, const std::string& topLevel = "") {
    std::string list;
    for (const std::string& e : entries)
        list += (list.empty() ? "" : ",") + e;
    return R"({"version":1,"playlist_interpretation_method":"template_edl_user",)" + topLevel +
           R"("playlist":{"version":1,"template_lock_state":"off","playhead_location_normalized":0.0,)"
           R"("background_color_normalized":[0,0,0,1],"video_tracks":{"0":{"version":1,)"
           R"("has_attached_audio_track":"true","entries":[)" +
           list + R"(]}},"audio_tracks":{}},"export_preset":{},"export_file_path":"./output.mp4"})";
}

inline std::string Preset(unsigned width, unsigned height, unsigned rate = 1001, unsigned scale = 30000) {
    return R"("playback_preset":{"version":1,"width":)" + std::to_string(width) + R"(,"height":)" +
           std::to_string(height) + R"(,"frame_rate":)" + std::to_string(rate) + R"(,"frame_scale":)" +
           std::to_string(scale) + R"(,"audio_sample_rate":48000},)";
}

// An output of a fixed size keeping the pixels of the last image drawn.
class CapturingOutput : public playerobjecttest::CountingOutput {
public:
    CapturingOutput(unsigned width, unsigned height)
        : CountingOutput(SXMediaPlayerVisualizer::kRequirePrimaryImage, width, height) {}
    Type Draw(SXMediaPlayerImage* left, SXMediaPlayerImage* right) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            shown_ = playerobjecttest::Pixels(left);
        }
        return CountingOutput::Draw(left, right);
    }
    std::vector<uint8_t> Shown() {
        std::lock_guard<std::mutex> guard(lock_);
        return shown_;
    }

private:
    std::mutex lock_;
    std::vector<uint8_t> shown_;  // guarded by lock_
};

// A page whose main frame the page objects are made on.
struct Page {
    QWebFrame* frame() { return page->mainFrame(); }
    std::unique_ptr<QWebPage> page = (pagetest::ensureApplication(), std::make_unique<QWebPage>());
};

}  // namespace facadetest
