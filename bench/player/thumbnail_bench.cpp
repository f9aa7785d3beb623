// Thumbnails of 10 ffmpeg-made 1920x1080 x264 clips of 10 s, 10 frames each
// (every second), at a thumbnail size of 300x150, made in two ways:
//   - by the thumbnail thread: from the first addPlaylistSource until the
//     last image has been turned into a JPEG by its owner on the GUI thread
//     (as the player's view does, in memory);
//   - by the ffmpeg program, one fast-seek run per thumbnail
//     (-ss t -i clip -frames:v 1 -vf scale=300:150 out.jpg).
// The engine renders on its CPU path. The two alternate over three rounds; each prints its thumbnails per second
// per round, and the median ratio thread / ffmpeg (target: at least 1.5).
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtGui/QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/playerplugin/AppThumbnailPlaylistThread.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"

namespace {

namespace T = kavro::testing;
using Clock = std::chrono::steady_clock;

constexpr int kClips = 10, kSeconds = 10, kPerClip = 10, kRounds = 3;

class JpegOwner : public QObject {
    Q_OBJECT
public:
    int done = 0;
    size_t bytes = 0;
public slots:
    void acceptThumbnailGenerationReady(QString, QImage* image) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image->save(&buffer, "JPG");
        bytes += jpeg.toBase64().size();
        delete image;
        ++done;
    }
};

double ThreadRate(const std::vector<std::string>& clips) {
    JpegOwner owner;
    AppThumbnailPlaylistThread thread(&owner, 300, 150);
    thread.start();
    const auto start = Clock::now();
    for (const std::string& clip : clips) {
        const QString key = QString::fromStdString(clip);
        thread.addPlaylistSource(key);
        for (int i = 0; i < kPerClip; ++i)
            thread.queueThumbnailPixmapRequest(QString::number(i), key, i * 30, 0);
    }
    const int want = int(clips.size()) * kPerClip;
    while (owner.done < want && Clock::now() - start < std::chrono::minutes(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    thread.stopThumbnailGeneration();
    return owner.done == want ? want / seconds : 0;
}

double FfmpegRate(const std::vector<std::string>& clips, const T::TempDir& dir) {
    const auto start = Clock::now();
    int made = 0;
    for (const std::string& clip : clips)
        for (int i = 0; i < kPerClip; ++i)
            made += T::ffmpeg({"-ss", std::to_string(i), "-i", clip, "-frames:v", "1", "-vf", "scale=300:150",
                               dir.file("thumb" + std::to_string(made) + ".jpg")});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return made == int(clips.size()) * kPerClip ? made / seconds : 0;
}

std::string Load() {
    return T::readFile("/proc/loadavg").substr(0, 14);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    // This machine draws OpenGL in software: the engine renders on the CPU
    // path, as with a machine without a graphics processor.
    kil_force_runmode(1);
    SXMediaPlayerRendererVisual::SetPipelineAffinity(SXMediaPlayerEnums::PIPELINEAFFINITY_CPU);
    T::TempDir dir;
    std::vector<std::string> clips;
    for (int i = 0; i < kClips; ++i) {
        const std::string clip = dir.file("clip" + std::to_string(i) + ".mp4");
        // Ten different pictures: testsrc2 from a different start.
        if (!T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30,trim=start=" + std::to_string(i), "-t",
                        std::to_string(kSeconds), "-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-pix_fmt",
                        "yuv420p", clip})) {
            std::fprintf(stderr, "could not make the clips\n");
            return 1;
        }
        clips.push_back(clip);
    }
    std::printf("%d clips of 1920x1080 x264, %d s at 30 fps; %d thumbnails each at 300x150\n", kClips, kSeconds,
                kPerClip);
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const std::string before = Load();
        const double thread = ThreadRate(clips);
        const double ffmpeg = FfmpegRate(clips, dir);
        ratios.push_back(ffmpeg > 0 ? thread / ffmpeg : 0);
        std::printf(
            "round %d: thread %.2f thumbnails/s, ffmpeg %.2f thumbnails/s, ratio %.2f (load before %s, "
            "after %s)\n",
            round + 1, thread, ffmpeg, ratios.back(), before.c_str(), Load().c_str());
        std::fflush(stdout);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio thread / ffmpeg: %.2f (target: at least 1.5)\n", ratios[ratios.size() / 2]);
    return 0;
}

#include "thumbnail_bench.moc"
