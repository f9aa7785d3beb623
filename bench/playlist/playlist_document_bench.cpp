// Reads a playlist document of about 1 MB (1,000 videos over 10 clips through
// a warm file cache, each with a speed ramp, fades and a dissolve, and 1,000
// solid colours) and, in the same run, parses the same text with RapidJSON.
// Prints the reader's time against RapidJSON's, the time per entry, and the
// time of the whole document against half of it (placement must not grow
// faster than the entries). The clips are made by ffmpeg at run time.
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

namespace {

using Clock = std::chrono::steady_clock;
using Serialization = SXMediaPlayerPlayListJSONSerialization;

// Entry i starts at i % 2 whole seconds and (i * 7) % 100 hundredths: i = 15 gives "1.05", i = 16
// gives "0.12". With ten clips, both the clip and the start point repeat after 100 entries, so the
// half and the full document ask for the same 100 combinations. The path goes in without JSON
// escaping, so it must hold no quotes or backslashes.
std::string Video(const std::string& clip, int i) {
    // snprintf cuts its output to this size instead of overrunning it, so a path too long for the
    // space left would end the entry early and break the JSON.
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "    {\n      \"version\": 1,\n      \"type\": \"video\",\n      \"file_path\": \"%s\",\n"
                  "      \"point_in_seconds\": %d.%02d,\n      \"playback_duration_seconds\": 1.25,\n"
                  "      \"speed_ramp\": [\n        {\"version\": 1, \"node_position_seconds\": 0, "
                  "\"node_speed_factor\": 1.5}\n      ],\n"
                  "      \"terminal_point_edge_behavior\": \"shift\",\n"
                  "      \"fade_in_duration_seconds\": 0.25,\n      \"fade_out_duration_seconds\": 0.25,\n"
                  "      \"auto_fit\": \"fill_and_center_crop\",\n      \"cardinal_rotation\": \"none\",\n"
                  "      \"origin\": {\"x_normalized\": 0.5, \"y_normalized\": 0.5},\n"
                  "      \"scaling_factors\": {\"h\": 1.0, \"v\": 1.0},\n      \"opacity\": 1.0,\n"
                  "      \"use_implicit_alpha_for_compositing\": \"false\",\n"
                  "      \"template_restriction\": \"none\",\n"
                  "      \"transition\": {\"version\": 1, \"type\": \"dissolve\", \"duration_seconds\": 0.2}\n    }",
                  clip.c_str(), i % 2, (i * 7) % 100);
    return buf;
}

std::string Colour(int i) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "    {\n      \"version\": 1,\n      \"type\": \"solid_color\",\n"
                  "      \"playback_duration_seconds\": 0.5,\n"
                  "      \"color_normalized\": [%d.5, 0.25, 0.125, 1.0],\n"
                  "      \"template_restriction\": \"replacement_optional\",\n"
                  "      \"is_system_owned_placeholder\": \"false\"\n    }",
                  i % 1);
    return buf;
}

// Videos go on track "0" and colours on track "1". `clips` must not be empty when `videos` is
// above zero, because the clip is chosen modulo its size. A count of zero still gives valid JSON
// with an empty array.
std::string Document(const std::vector<std::string>& clips, int videos, int colours) {
    std::string s = "{\n  \"version\": 1,\n  \"video_tracks\": {\n    \"0\": {\n    \"version\": 1,\n"
                    "    \"has_attached_audio_track\": \"true\",\n    \"entries\": [\n";
    // The comma is written before each entry except the first, since JSON allows none after the
    // last.
    for (int i = 0; i < videos; ++i)
        s += (i ? ",\n" : "") + Video(clips[static_cast<size_t>(i) % clips.size()], i);
    s += "\n    ]},\n    \"1\": {\n    \"version\": 1,\n    \"has_attached_audio_track\": \"false\",\n"
         "    \"entries\": [\n";
    for (int i = 0; i < colours; ++i)
        s += (i ? ",\n" : "") + Colour(i);
    return s + "\n    ]}\n  }\n}\n";
}

// Seconds of the fastest of `runs` calls of `f`.
template <class F>
double Fastest(int runs, F f) {
    // Larger than a real timing, so the first run replaces it; with `runs` at 0 it comes back
    // unchanged. The minimum is kept because interruptions can only add time.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/kavro-docbench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    std::vector<std::string> clips;
    for (int i = 0; i < 10; ++i) {
        const std::string clip = std::string(folder) + "/clip" + std::to_string(i) + ".mov";
        // Ninety frames at 30000/1001 last 90 * 1001 / 30000 = 3.003 s; -shortest ends the 4 s
        // tone with the picture.
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=30000/1001 -f lavfi -i "
            "sine=sample_rate=48000:duration=4 -frames:v 90 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
            "-c:a pcm_s16le -shortest " +
            clip;
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        clips.push_back(clip);
    }
    const std::string full = Document(clips, 1000, 1000), half = Document(clips, 500, 500);

    Serialization::FileCache cache;
    // One timed read covers the cJSON parse, the building of the list, the freeing of the tree
    // and, at the closing brace, the destruction of the list.
    const auto read = [&](const std::string& text) {
        cJSON* root = cJSON_Parse(text.c_str());
        std::unique_ptr<SXMediaPlayerPlayList> list(Serialization::CreatePlayList_CJSON(
            root, &cache, "reinterpret", 1920, 1080, 1001, 30000, 48000, 1.0, false));
        // Freed before the result is tested, so both outcomes release it. The list is destroyed
        // later, so it must not need the tree by then.
        cJSON_Delete(root);
        if (!list) {
            std::fprintf(stderr, "the document was not read\n");
            std::exit(1);
        }
    };
    read(full);  // warms the cache
    const int runs = 5;
    const double fullSeconds = Fastest(runs, [&] { read(full); });
    const double halfSeconds = Fastest(runs, [&] { read(half); });
    // A new Document for each run charges RapidJSON for its own allocation and release, as the
    // reader is charged for its tree and list.
    const double rapidSeconds = Fastest(runs, [&] {
        rapidjson::Document d;
        d.Parse(full.c_str());
        if (d.HasParseError())
            std::exit(1);
    });
    std::printf("document: %zu bytes, 2000 entries\n", full.size());
    std::printf("reader:    %.1f ms (%.2f us per entry)\n", fullSeconds * 1e3, fullSeconds * 1e6 / 2000);
    std::printf("half:      %.1f ms (%.2f us per entry)\n", halfSeconds * 1e3, halfSeconds * 1e6 / 1000);
    std::printf("RapidJSON: %.3f ms\n", rapidSeconds * 1e3);
    std::printf("reader / RapidJSON: %.1fx (target within 20x)\n", fullSeconds / rapidSeconds);
    // Time that grows in step with the entries gives about 2, and quadratic placement would move
    // towards 4; 2.2 leaves a tenth for noise.
    std::printf("whole / half: %.2fx (target at most 2.2x)\n", fullSeconds / halfSeconds);
    // Comes last because the documents name these clips by path.
    std::system((std::string("rm -rf ") + folder).c_str());
    return 0;
}
