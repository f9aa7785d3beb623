// Story assembly for N = 8 and 30 moments cut from four 10 s 1920x1080 x264
// clips: on the story page, the storyboard model's timing of the moments to
// the marks of a track, the preview model's playlist writing and the
// facade's SetPlayList until the story's first frame has been drawn (an
// output of the engine's that keeps the last image); in the same run, the
// ffmpeg program over the same cuts with its concat demuxer ("inpoint",
// "outpoint") until it has decoded the first frame. Prints the median of
// five runs of each and the ratio, and how close the story's first frame
// is to ffmpeg's frame of the first cut (PSNR).
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "StoryPreviewPage.h"
#include "kavro/player/SXMediaPlayer.h"
// Last: Xlib's macros clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

namespace kt = kavro::testing;
using facadetest::CapturingOutput;
using facadetest::Number;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Cut {
    int clip;
    double in, duration;
};

std::vector<Cut> Cuts(int n) {
    std::vector<Cut> cuts;
    for (int i = 0; i < n; ++i)
        cuts.push_back({i % 4, ((15 + 11 * i) % 200) * 1001 / 30000.0, 30.0 / n});
    return cuts;
}

}  // namespace

int main() {
    kt::TempDir dir;
    std::vector<std::string> clips;
    for (int i = 0; i < 4; ++i) {
        const std::string path = dir.file("clip" + std::to_string(i) + ".mp4");
        if (!kt::ffmpeg({"-f",        "lavfi",   "-i",      "testsrc2=size=1920x1080:rate=30000/1001",
                         "-f",        "lavfi",   "-i",      "sine=frequency=440:sample_rate=48000",
                         "-t",        "10",      "-vf",     "lutyuv=y=val*" + Number(0.4 + 0.2 * i),
                         "-c:v",      "libx264", "-preset", "veryfast",
                         "-pix_fmt",  "yuv420p", "-c:a",    "aac",
                         "-shortest", path})) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
        clips.push_back(path);
    }
    storypreview::StoryPreviewPage page;
    if (!page.load()) {
        std::fprintf(stderr, "the story page did not load\n");
        return 1;
    }
    for (int i = 0; i < 4; ++i)
        page.view->eval(QString::fromStdString(
            "fixture.media['c" + std::to_string(i) + "'] = {file_path: " + storypreview::Literal(clips[i]) +
            ", type: 'video', width: 1920, height: 1080, duration: 10, frame_rate: 1001, frame_scale: 30000, "
            "item_count: 1, rotation: 'none'}; 1"));
    page.view->eval("KavroApp.KavroStoryState.setSelectedOutroId(-1); 1");
    SXMediaPlayer* engine = page.player->enginePlayer();
    for (int n : {8, 30}) {
        std::vector<Cut> cuts = Cuts(n);
        // The page's storyboard model times the moments to marks of a 30 s
        // track with a beat every half second.
        std::string marks,
            setup =
                "window.sb = new KavroApp.KavroStoryboardModel(); publishMediaAndMusic(); fixture.beats = [];"
                " for (var b = 0; b <= 60; ++b) fixture.beats.push(b / 2);";
        for (int i = 0; i < n; ++i)
            marks += std::string(i ? "," : "") + "{music_seconds: " + Number(30.0 * (i + 0.5) / n) + "}";
        setup += " fixture.track = {duration_seconds: 30, marks: [[" + marks + "]]};";
        for (int i = 0; i < n; ++i) {
            const Cut& c = cuts[i];
            setup += " sb.addMoment({id: " + std::to_string(i) + ", kumi: 'c" + std::to_string(c.clip) +
                     "', frame: 0, total_frames: 300, position: " + Number(c.in / 10) + "});";
        }
        page.view->eval(QString::fromStdString(setup + " 1"));
        // The preview model takes the storyboard model's getters; the cuts
        // are where the calculation put them.
        pagetest::waitFor([] { return false; }, 50);
        const QJsonArray timed = QJsonDocument::fromJson(page.view
                                                             ->eval("sb.calculateStoryboard(); JSON.stringify("
                                                                    "sb._order.map(function (id) { var t = "
                                                                    "sb._moments[id].timing; return [t.clip_in_time, "
                                                                    "t.clip_duration]; }))")
                                                             .toUtf8())
                                     .array();
        if (timed.size() != n) {
            std::fprintf(stderr, "the storyboard timed %d of %d moments\n%s\n", int(timed.size()), n,
                         page.console->messages.join('\n').toUtf8().constData());
            return 1;
        }
        for (int i = 0; i < n; ++i) {
            cuts[i].in = timed[i].toArray()[0].toDouble();
            cuts[i].duration = timed[i].toArray()[1].toDouble();
        }
        std::string list;
        for (const Cut& c : cuts)
            list += "file '" + clips[c.clip] + "'\ninpoint " + Number(c.in) + "\noutpoint " +
                    Number(c.in + c.duration) + "\n";
        const std::string listFile = dir.file("cuts" + std::to_string(n) + ".txt");
        pagetest::writePageFile(dir.path(), "cuts" + std::to_string(n) + ".txt", list);

        std::vector<double> story, ffmpeg;
        std::vector<uint8_t> first;
        for (int run = 0; run < 5; ++run) {
            page.player->SetPlayList(QString());
            page.player->FreePlayListCache();
            CapturingOutput output(1920, 1080);
            engine->AddMediaPlayerVisualizer(&output);
            QElapsedTimer timer;
            timer.start();
            page.view->eval("sb.calculateStoryboard(); preview.playStory(true); 1");
            const bool shown = kt::eventually([&] { return !output.Shown().empty(); }, 20000);
            story.push_back(shown ? timer.nsecsElapsed() / 1e6 : -1);
            engine->RemoveMediaPlayerVisualizer(&output);
            first = output.Shown();

            timer.restart();
            const bool decoded =
                kt::ffmpeg({"-f", "concat", "-safe", "0", "-i", listFile, "-frames:v", "1", "-f", "null", "-"});
            ffmpeg.push_back(decoded ? timer.nsecsElapsed() / 1e6 : -1);
        }
        const double s = Median(story), f = Median(ffmpeg);
        // ffmpeg's frames at and after the first cut's in point (the engine
        // takes the frame whose span holds it).
        const int at = int(std::floor(cuts[0].in * 30000 / 1001 + 1e-6));
        const std::string raw = dir.file("first.raw");
        const bool grabbed =
            kt::ffmpeg({"-i", clips[cuts[0].clip], "-vf",
                        "select=between(n\\," + std::to_string(at) + "\\," + std::to_string(at + 1) + ")", "-vsync",
                        "0", "-frames:v", "2", "-f", "rawvideo", "-pix_fmt", "bgra", raw});
        const std::string bytes = grabbed ? kt::readFile(raw) : std::string();
        const size_t size = size_t(1920) * 1080 * 4;
        for (int k = 0; k < 2 && bytes.size() >= (k + 1) * size; ++k)
            std::printf("N=%d first story frame against ffmpeg's frame %d of the first cut's clip: PSNR %.1f dB\n", n,
                        at + k,
                        playertest::Psnr(
                            first, std::vector<uint8_t>(bytes.begin() + k * size, bytes.begin() + (k + 1) * size)));
        std::printf("N=%d story assembly to first frame: %.1f ms; ffmpeg concat to first frame: %.1f ms; ratio %.2f\n",
                    n, s, f, f > 0 ? s / f : -1.0);
    }
    return 0;
}
