// Story assembly for N = 8 and 30 moments cut from four 10 s 1920x1080 x264
// clips: on the story page, the preview model's playlist writing and the
// facade's SetPlayList until the story's first frame has been drawn (an
// output of the engine's that keeps the last image); in the same run, the
// ffmpeg program over the same cuts with its concat demuxer ("inpoint",
// "outpoint") until it has decoded the first frame. Prints the median of
// five runs of each and the ratio.
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "StoryPreviewPage.h"
#include "kavro/player/SXMediaPlayer.h"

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
        cuts.push_back({i % 4, 0.5 + (i * 0.37) - 8.0 * int((i * 0.37) / 8.0), 30.0 / n});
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
        const std::vector<Cut> cuts = Cuts(n);
        std::string setup = "fixture.moments = {}; fixture.order = [];";
        double at = 0;
        for (int i = 0; i < n; ++i) {
            const Cut& c = cuts[i];
            setup += "fixture.moments[" + std::to_string(i) + "] = {id: " + std::to_string(i) + ", kumi: 'c" +
                     std::to_string(c.clip) +
                     "', frame: 0, total_frames: 300, position: 0.5, duration: 10, timing: "
                     "{in_time: " +
                     Number(at) + ", mark_time: " + Number(at) + ", clip_duration: " + Number(c.duration) +
                     ", clip_in_time: " + Number(c.in) + "}}; fixture.order.push(" + std::to_string(i) + ");";
            at += c.duration;
        }
        page.view->eval(QString::fromStdString(setup + " 1"));
        std::string list;
        for (const Cut& c : cuts)
            list += "file '" + clips[c.clip] + "'\ninpoint " + Number(c.in) + "\noutpoint " +
                    Number(c.in + c.duration) + "\n";
        const std::string listFile = dir.file("cuts" + std::to_string(n) + ".txt");
        pagetest::writePageFile(dir.path(), "cuts" + std::to_string(n) + ".txt", list);

        std::vector<double> story, ffmpeg;
        for (int run = 0; run < 5; ++run) {
            page.player->SetPlayList(QString());
            page.player->FreePlayListCache();
            CapturingOutput output(1920, 1080);
            engine->AddMediaPlayerVisualizer(&output);
            QElapsedTimer timer;
            timer.start();
            page.view->eval("preview.playStory(true); 1");
            const bool shown = kt::eventually([&] { return !output.Shown().empty(); }, 20000);
            story.push_back(shown ? timer.nsecsElapsed() / 1e6 : -1);
            engine->RemoveMediaPlayerVisualizer(&output);

            timer.restart();
            const bool decoded =
                kt::ffmpeg({"-f", "concat", "-safe", "0", "-i", listFile, "-frames:v", "1", "-f", "null", "-"});
            ffmpeg.push_back(decoded ? timer.nsecsElapsed() / 1e6 : -1);
        }
        const double s = Median(story), f = Median(ffmpeg);
        std::printf("N=%d story assembly to first frame: %.1f ms; ffmpeg concat to first frame: %.1f ms; ratio %.2f\n",
                    n, s, f, f > 0 ? s / f : -1.0);
    }
    return 0;
}
