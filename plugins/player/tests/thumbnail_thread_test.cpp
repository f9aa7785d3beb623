// The thumbnail thread over the real engine: a test owner receives every
// image, and its pixels are compared with ffmpeg's decode of the same frame
// scaled to the image's size (an x264 clip with B-frames and a JPEG still).
// The queue's order, handles, cancel, remove, clear and stop are seen
// through the order in which images arrive, with the thread started only
// once the requests are queued; the GUI thread also works the slots while
// frames render (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtGui/QImage>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "kavro/playerplugin/AppThumbnailPlaylistThread.h"
#include "kavro/playerplugin/ThumbnailPlayers.h"

namespace {

using namespace facadetest;

constexpr int kClipFrames = 301;

// Receives the images as the view does, on the GUI thread.
class Owner : public QObject {
    Q_OBJECT
public:
    struct Received {
        QString id;
        QImage image;
    };
    std::vector<Received> received;

public slots:
    void acceptThumbnailGenerationReady(QString id, QImage* image) {
        received.push_back({id, *image});
        delete image;
    }
};

// 640 x 360, 301 frames with B-frames; and a JPEG still of that size.
const std::string& ThumbnailClip() {
    static const std::string path =
        MakeClip("thumbs.mp4", "640x360", "30000/1001", kClipFrames, false, {"-bf", "3", "-g", "60"});
    return path;
}
const std::string& Still() {
    static const std::string path = [] {
        const std::string file = ClipFolder().file("still.jpg");
        return T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360", "-frames:v", "1", file}) ? file : std::string();
    }();
    return path;
}

// ffmpeg's frame (accurate seek by frame number) scaled to width x height,
// BGRA.
std::string FfmpegFrame(const std::string& file, int frame, int width, int height) {
    T::TempDir dir;
    const std::string out = dir.file("frame.bgra");
    if (!T::ffmpeg({"-i", file, "-vf",
                    "select=eq(n\\," + std::to_string(frame) + "),scale=" + std::to_string(width) + ":" +
                        std::to_string(height),
                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", out}))
        return {};
    return T::readFile(out);
}

// A playlist document showing the still for one second.
QString StillDocument() {
    return QString::fromStdString(
        R"({"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,)"
        R"("playhead_location_normalized":0.0,"background_color_normalized":[0,0,0,1],"video_tracks":{"0":{)"
        R"("version":1,"has_attached_audio_track":"true","entries":[{"version":1,"type":"still_image_set",)"
        R"("file_path_sequence_explicit":[")" +
        Still() +
        R"("],"frame_duration_seconds":1,"point_in_seconds":0,"playback_duration_seconds":1,)"
        R"("terminal_point_edge_behavior":"clip"}]}}}})");
}

double Psnr(const QImage& image, const std::string& reference) {
    const size_t row = size_t(image.width()) * 4;
    if (reference.size() != row * image.height())
        return 0;
    double squared = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* got = image.constScanLine(y);
        for (size_t x = 0; x < row; ++x) {
            if (x % 4 == 3)
                continue;
            const double d = double(got[x]) - uint8_t(reference[y * row + x]);
            squared += d * d;
        }
    }
    const double mse = squared / (double(image.width()) * image.height() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class ThumbnailThread : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::ensureApplication();
        if (ThumbnailClip().empty() || Still().empty())
            GTEST_SKIP() << "ffmpeg could not make the clip";
    }
    void TearDown() override {
        if (thread.isRunning())
            thread.stopThumbnailGeneration();
    }
    // Waits until `count` images arrived.
    bool Receive(size_t count) {
        return T::eventually(
            [&] {
                QCoreApplication::processEvents();
                return owner.received.size() >= count;
            },
            30000);
    }
    std::vector<QString> Ids() const {
        std::vector<QString> ids;
        for (const auto& r : owner.received)
            ids.push_back(r.id);
        return ids;
    }

    Owner owner;
    AppThumbnailPlaylistThread thread{&owner, 300, 150};
};

TEST_F(ThumbnailThread, ImagesAreFfmpegsFramesAtTheThumbnailSize) {
    const QString clip = QString::fromStdString(ThumbnailClip());
    const QString still = QString::fromStdString(Still());
    thread.addPlaylistSource(clip);
    thread.addPlaylist(StillDocument(), still);
    std::vector<int> frames;
    for (int frame = 0; frame < kClipFrames - 1; frame += 30) {
        frames.push_back(frame);
        thread.queueThumbnailPixmapRequest(QString::number(frame), clip, frame, 0);
    }
    thread.queueThumbnailPixmapRequest(QStringLiteral("still"), still, 0, 0);
    thread.start();
    ASSERT_TRUE(Receive(frames.size() + 1));
    for (size_t i = 0; i < frames.size(); ++i) {
        const QImage& image = owner.received[i].image;
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        EXPECT_EQ(owner.received[i].id, QString::number(frames[i]));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_GE(Psnr(image, FfmpegFrame(ThumbnailClip(), frames[i], image.width(), image.height())), 30.0);
    }
    const QImage& image = owner.received.back().image;
    EXPECT_EQ(owner.received.back().id, QStringLiteral("still"));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(Psnr(image, FfmpegFrame(Still(), 0, image.width(), image.height())), 30.0);
}

TEST_F(ThumbnailThread, QueueOrderFollowsThePriorityModes) {
    const QString clip = QString::fromStdString(ThumbnailClip());
    thread.addPlaylistSource(clip);
    const char* names[] = {"A", "B", "C", "D", "E"};
    const int modes[] = {0, 2, 1, 2, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(thread.queueThumbnailPixmapRequest(names[i], clip, i, modes[i]), i);
    // A cancelled request, and one for a key without a player, give nothing.
    const int cancelled = thread.queueThumbnailPixmapRequest(QStringLiteral("X"), clip, 5, 2);
    thread.cancelThumbnailRequest(cancelled);
    thread.cancelThumbnailRequest(99);
    thread.queueThumbnailPixmapRequest(QStringLiteral("Y"), QStringLiteral("/no/player"), 0, 0);
    // The current size keeps players and requests.
    thread.setThumbnailResolution(300, 150);
    thread.queueThumbnailPixmapRequest(QStringLiteral("Z"), clip, 1, 0);
    thread.start();
    ASSERT_TRUE(Receive(6));
    QCoreApplication::processEvents();
    const std::vector<QString> want = {"D", "B", "C", "A", "E", "Z"};
    EXPECT_EQ(Ids(), want);
}

TEST_F(ThumbnailThread, RemoveClearAndNewSizeDropRequestsAndPlayers) {
    const QString clip = QString::fromStdString(ThumbnailClip());
    const QString still = QString::fromStdString(Still());
    thread.addPlaylistSource(clip);
    thread.addPlaylist(StillDocument(), still);
    thread.queueThumbnailPixmapRequest(QStringLiteral("clip-1"), clip, 0, 0);
    thread.queueThumbnailPixmapRequest(QStringLiteral("still-1"), still, 0, 0);
    thread.queueThumbnailPixmapRequest(QStringLiteral("clip-2"), clip, 3, 0);
    thread.remove(clip);
    thread.remove(QStringLiteral("absent"));
    thread.queueThumbnailPixmapRequest(QStringLiteral("clip-3"), clip, 0, 0);
    thread.queueThumbnailPixmapRequest(QStringLiteral("still-2"), still, 0, 0);
    thread.start();
    ASSERT_TRUE(Receive(2));
    // clip-3 found no player: its key was removed.
    EXPECT_EQ(Ids(), (std::vector<QString>{"still-1", "still-2"}));

    // After clear the handles start again, and nothing is left to render.
    thread.clear();
    EXPECT_EQ(thread.queueThumbnailPixmapRequest(QStringLiteral("still-3"), still, 0, 0), 0);
    // A new size clears too; players made after it are of the new size.
    thread.setThumbnailResolution(160, 90);
    thread.addPlaylistSource(clip);
    thread.queueThumbnailPixmapRequest(QStringLiteral("small"), clip, 0, 0);
    ASSERT_TRUE(Receive(3));
    EXPECT_EQ(owner.received.back().id, QStringLiteral("small"));
}

TEST_F(ThumbnailThread, StoringAgainReplacesAndAFailedCreationStoresNothing) {
    const QString clip = QString::fromStdString(ThumbnailClip());
    const QString still = QString::fromStdString(Still());
    testing::internal::CaptureStdout();
    thread.addPlaylistSource(clip);
    thread.addPlaylistSource(clip);
    // A refused document under a key that held a player leaves no player.
    thread.addPlaylist(QStringLiteral("{\"version\":1}"), clip);
    thread.queueThumbnailPixmapRequest(QStringLiteral("refused"), clip, 0, 0);
    thread.addPlaylist(StillDocument(), still);
    thread.addPlaylist(StillDocument(), still);
    thread.queueThumbnailPixmapRequest(QStringLiteral("still"), still, 0, 0);
    thread.start();
    const bool received = Receive(1);
    thread.stopThumbnailGeneration();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(received);
    EXPECT_EQ(Ids(), std::vector<QString>{"still"});
    EXPECT_NE(printed.find("Error finding top level JSON object - key:playlist_interpretation_method"),
              std::string::npos);
}

TEST_F(ThumbnailThread, FileNamesWithQuotesAndBackslashesAreUsedAsTheyStand) {
    // The name would break a document pasted together as text, or change
    // the file when "\" turned into "/".
    const std::string named = ClipFolder().file("a \"quoted\\name\", \"type\": \"x.mp4");
    ASSERT_TRUE(T::writeFile(named, T::readFile(ThumbnailClip())));
    const QString file = QString::fromStdString(named);
    thread.addPlaylistSource(file);
    thread.queueThumbnailPixmapRequest(QStringLiteral("named"), file, 30, 0);
    thread.start();
    ASSERT_TRUE(Receive(1));
    const QImage& image = owner.received[0].image;
    EXPECT_GE(Psnr(image, FfmpegFrame(ThumbnailClip(), 30, image.width(), image.height())), 30.0);
}

TEST_F(ThumbnailThread, SlotsRunWhileFramesRenderAndStopEndsTheQueue) {
    const QString clip = QString::fromStdString(ThumbnailClip());
    const QString still = QString::fromStdString(Still());
    thread.addPlaylistSource(clip);
    thread.start();
    int queued = 0;
    for (int round = 0; round < 20; ++round) {
        const int handle = thread.queueThumbnailPixmapRequest(QString::number(round), clip, round * 7, round % 3);
        ++queued;
        if (round % 4 == 1)
            thread.cancelThumbnailRequest(handle);
        if (round == 10) {
            thread.addPlaylist(StillDocument(), still);
            thread.queueThumbnailPixmapRequest(QStringLiteral("still"), still, 0, 2);
            thread.remove(still);
        }
        if (round == 15)
            thread.clearThumbnailQueue();
        QCoreApplication::processEvents();
    }
    for (int i = 0; i < 200; ++i)
        thread.queueThumbnailPixmapRequest(QStringLiteral("late"), clip, i, 0);
    thread.stopThumbnailGeneration();
    EXPECT_TRUE(thread.isFinished());
    QCoreApplication::processEvents();
    // Stopped with late requests still queued: those are dropped, not
    // rendered, and nothing arrives after the stop. How many the thread
    // rendered before the stop depends on the machine's load, so only a
    // queue drained to its end counts as a fault.
    size_t late = 0;
    for (const auto& r : owner.received)
        late += r.id == QStringLiteral("late");
    EXPECT_LT(late, 200u);
    const size_t received = owner.received.size();
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.received.size(), received);
    EXPECT_LE(received, size_t(queued) + 200);
}

TEST(ThumbnailPlayers, EachGrabLoadsItsOwnPlayListIntoTheSharedPlayer) {
    pagetest::ensureApplication();
    if (ThumbnailClip().empty() || Still().empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    testing::internal::CaptureStdout();
    PlayerThumbnailStruct* clip = allocThumbnailPlayer(QString::fromStdString(ThumbnailClip()), 300, 150);
    PlayerThumbnailStruct* still = allocThumbnailPlayerWithPlaylist(StillDocument(), 300, 150);
    // A square request for material that is not a video is suggested at 4:3.
    PlayerThumbnailStruct* square = allocThumbnailPlayerWithPlaylist(StillDocument(), 150, 150);
    EXPECT_EQ(allocThumbnailPlayerWithPlaylist(QStringLiteral("not json"), 300, 150), nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(still, nullptr);
    ASSERT_NE(square, nullptr);
    QImage image;
    // The still's playlist is loaded last; the clip's frame sets its own.
    ASSERT_TRUE(getImageFrameFromThumbnailPlayer(clip, 60, &image));
    EXPECT_GE(Psnr(image, FfmpegFrame(ThumbnailClip(), 60, image.width(), image.height())), 30.0);
    ASSERT_TRUE(getImageFrameFromThumbnailPlayer(square, 0, &image));
    EXPECT_EQ(image.width() * 3, image.height() * 4) << image.width() << "x" << image.height();
    // After one source is freed, another's grab sets its playlist again.
    deallocThumbnailPlayer(clip);
    deallocThumbnailPlayer(nullptr);
    ASSERT_TRUE(getImageFrameFromThumbnailPlayer(still, 0, &image));
    EXPECT_GE(Psnr(image, FfmpegFrame(Still(), 0, image.width(), image.height())), 30.0);
    EXPECT_FALSE(getImageFrameFromThumbnailPlayer(nullptr, 0, &image));
    deallocThumbnailPlayer(still);
    deallocThumbnailPlayer(square);
    deallocAllThumbnailPlayers();
}

}  // namespace

#include "thumbnail_thread_test.moc"
