// What the worker-job tests share: a recording job callback, the retained
// messages of a topic filter as `mosquitto_sub --retained-only -W 1` lists
// them, and texts of the worker's messages written by hand.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <locale>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/proxies/PVMsgBusClientWorkerManager.h"
#include "kavro/testing/Support.h"

namespace workertest {

// One callback call, in arrival order.
struct JobEvent {
    std::string jobId;
    bool progress = false;
    double numerator = 0, denominator = 0;
    int status = -1;
};

class RecordingCallback : public WorkerCallbackInterface {
public:
    void onJobProgress(std::string jobId, double numerator, double denominator) override {
        add({std::move(jobId), true, numerator, denominator, -1});
    }
    void onJobStatus(std::string jobId, int status) override { add({std::move(jobId), false, 0, 0, status}); }

    std::vector<JobEvent> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Waits until n events have come.
    bool waitFor(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return events_.size() >= n; });
    }

private:
    void add(JobEvent e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        cond_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<JobEvent> events_;
};

// The topics under `filter` that hold a retained message, with their texts
// (the final NUL dropped), as mosquitto_sub sees them: -v prints the topic,
// a space and the payload on one line (the texts here are printed without
// line breaks by the caller's choice of -F).
inline std::map<std::string, std::string> retainedMessages(int port, const std::string& filter) {
    const auto r = kavro::testing::run(
        kavro::testing::busTool("mosquitto_sub", port, {"-t", filter, "--retained-only", "-W", "1", "-F", "%t %x"}));
    std::map<std::string, std::string> found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.rfind(' ');
        if (space == std::string::npos) {
            continue;
        }
        std::string payload;
        const std::string hex = line.substr(space + 1);
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            payload.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        if (!payload.empty() && payload.back() == '\0') {
            payload.pop_back();
        }
        found[line.substr(0, space)] = payload;
    }
    return found;
}

inline std::string jobTopic(const std::string& jobId, const std::string& rest) {
    return "kavro/exporter_worker/" + jobId + "/" + rest;
}

// The ids of the jobs whose work the observer received, in order; the empty
// texts that clear a retained work do not count.
inline std::vector<std::string> workIds(bustest::MqttObserver& peer) {
    std::vector<std::string> ids;
    for (const auto& r : peer.matching("kavro/exporter_worker/+/command/doWork")) {
        if (!r.payload.empty()) {
            ids.push_back(PVMsgBusClient::getJobIdFromTopic(r.topic));
        }
    }
    return ids;
}

// Waits until the observer (subscribed to the worker's topics) has seen the
// stand-in worker's presence record say true.
inline bool workerPresent(bustest::MqttObserver& peer) {
    return kavro::testing::eventually([&] {
        const auto p = peer.matching("kavro/exporter_worker/status/presence");
        return !p.empty() && p.back().payload.find("true") != std::string::npos;
    });
}

// A status text as a worker writes it.
inline std::string statusText(int status) {
    return R"({"msgGUID":"Worker::PVMsgJobStatus","sender":"exporter_worker","jobStatus":)" + std::to_string(status) +
           "}";
}

// The parts of an export description that the exporter worker reads, as
// the page's playlist writer lays them out.
struct ExportRequest {
    std::string source;
    std::string output;
    double start = 0;
    double duration = 1;
    std::string format = "mp4";
    int width = 640, height = 360;
    int frameRate = 1001, frameScale = 30000;  // time units per frame, per second
    long long videoBitRate = 2000000;
    double pointNormalized = 0;  // "single_jpeg"
    // "single_jpeg" by the frame's number (-1: by pointNormalized alone),
    // counted in the source's frames (time units per frame, per second;
    // 0: not sent).
    long long pointFrame = -1;
    int sourceFrameRate = 0, sourceFrameScale = 0;
};

// `text` as a JSON string (quotes and backslashes escaped).
inline std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

inline std::string number(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    s << v;
    return s.str();
}

inline std::string exportDescription(const ExportRequest& r) {
    std::string preset = R"({"version":1,"height":)" + std::to_string(r.height) + R"(,"width":)" +
                         std::to_string(r.width) + R"(,"frame_rate":)" + std::to_string(r.frameRate) +
                         R"(,"frame_scale":)" + std::to_string(r.frameScale) +
                         R"(,"audio_sample_rate":48000,"export_format":")" + r.format + R"(","quality":"export")";
    if (r.format == "single_jpeg") {
        preset += R"(,"point_in_normalized":)" + number(r.pointNormalized);
        if (r.pointFrame >= 0) {
            preset += R"(,"point_in_frame_index":)" + std::to_string(r.pointFrame);
        }
        if (r.sourceFrameRate > 0) {
            preset += R"(,"source_frame_rate":)" + std::to_string(r.sourceFrameRate) + R"(,"source_frame_scale":)" +
                      std::to_string(r.sourceFrameScale);
        }
    } else {
        preset += R"(,"export_format_properties":{"version":1,"video_bit_rate":)" + std::to_string(r.videoBitRate) +
                  R"(,"gop_size":30,"encoding_pixel_format":"yuv_420p","encoding_preset_video":"very_fast",)"
                  R"("audio_bit_rate":128000})";
    }
    preset += R"(,"enable_telemetry_rendering":"true","kil_runmode":"cpu"})";
    return R"({"version":1,"playlist_interpretation_method":"template_edl_user","playlist":{"version":1,)"
           R"("template_lock_state":"off","playhead_location_normalized":0.0,)"
           R"("background_color_normalized":[0,0,0,1],"video_tracks":{"0":{"version":1,)"
           R"("has_attached_audio_track":"true","entries":[{"version":1,"type":"video","file_path":")" +
           r.source + R"(","point_in_seconds":)" + number(r.start) + R"(,"playback_duration_seconds":)" +
           number(r.duration) +
           R"(,"terminal_point_edge_behavior":"clip"}]}},"audio_tracks":{}},)"
           R"("export_preset":)" +
           preset + R"(,"export_file_path":")" + r.output + R"("})";
}

// A clip made by ffmpeg: a test pattern with a tone, H.264 and AAC.
inline bool makeClip(const std::string& path, int width, int height, int seconds) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return kavro::testing::ffmpeg({"-f",        "lavfi",
                                   "-i",        "testsrc2=size=" + size + ":rate=30000/1001",
                                   "-f",        "lavfi",
                                   "-i",        "sine=frequency=440:sample_rate=48000",
                                   "-t",        std::to_string(seconds),
                                   "-c:v",      "libx264",
                                   "-preset",   "ultrafast",
                                   "-pix_fmt",  "yuv420p",
                                   "-c:a",      "aac",
                                   "-shortest", path});
}

}  // namespace workertest
