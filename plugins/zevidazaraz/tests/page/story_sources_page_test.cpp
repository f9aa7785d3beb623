// The story model in the real storyteller page: a clip made by ffmpeg and
// added to the media stand-in is opened in the storyteller, and the
// thumbnail the model asks the plug-in's thumbnail thread for, at a frame
// of the clip, is ffmpeg's picture of that frame (Base64 decoded by
// Python, read by djpeg, PSNR at least 30 dB).
#include "StoryPageFixture.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/services/testing/Wire.h"

namespace {

using namespace storypage;
using kavro::services::testing::ReadAs;
using kavro::services::testing::Wire;
using namespace PVMessageBus::MediaService;

TEST_F(StoryPage, SourceThumbnailIsTheClipsFrame) {
    kt::TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "gradients=s=320x240:r=25:d=2:speed=0.05", "-pix_fmt", "yuv420p",
                            "-c:v", "libx264", "-qp", "10", clip}));
    startPage();
    ASSERT_TRUE(obs->subscribe("kavro/media/command/mediainfo"));
    PVMsgAddMediaReq add;
    add.SetPath(clip);
    ASSERT_TRUE(obs->publish(add.Topic(), Wire(add)));
    // The page's own requests are answered on the same topic.
    std::string kumi;
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            for (const auto& r : obs->matching("kavro/media/command/mediainfo")) {
                PVMsgMediaAdded reply;
                if (ReadAs(r.payload, &reply))
                    kumi = reply.Media.Kumi();
            }
            return !kumi.empty();
        },
        20000));

    eval(
        QStringLiteral("window.sourceThumbs = []; window.mediaGetters = null;"
                       "KavroApp.subscribe('modelPublishMedia', function (g) { mediaGetters = g; });"
                       "KavroApp.subscribe('modelPublishThumbnail', function (t) { sourceThumbs.push(t); }); 1"));
    plugin()->showPlugin(QString::fromStdString("{\"media\":[\"" + kumi + "\"]}"));
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            return eval(QStringLiteral("!!mediaGetters && !!mediaGetters.getItemMetadata('%1').guid")
                            .arg(QString::fromStdString(kumi))) == QLatin1String("true");
        },
        20000))
        << consoleText();
    const int frameIndex = 30;
    EXPECT_EQ(eval(QStringLiteral("mediaGetters.requestThumbnailPixmap({kumi: '%1', frame: %2})")
                       .arg(QString::fromStdString(kumi))
                       .arg(frameIndex)),
              QStringLiteral("KavroStoryModel0"));
    // Other parts of the page (the source bin's rows) ask for thumbnails of
    // their own; the model's answer is the one with its request's id.
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            return eval(QStringLiteral("sourceThumbs = sourceThumbs.filter(function (t) {"
                                       " return t.id === 'KavroStoryModel0'; }); sourceThumbs.length"))
                       .toInt() == 1;
        },
        20000))
        << consoleText();

    const std::string text = dir.file("thumb.b64"), jpeg = dir.file("thumb.jpg");
    ASSERT_TRUE(kt::writeFile(text, eval(QStringLiteral("sourceThumbs[0].jpgbytes")).toStdString()));
    ASSERT_EQ(kt::run({"python3", "-c",
                       "import base64,sys;open(sys.argv[2],'wb').write(base64.b64decode(open(sys.argv[1]).read(),"
                       "validate=True))",
                       text, jpeg})
                  .exitCode,
              0);
    kt::DjpegImage image;
    ASSERT_TRUE(kt::djpeg(jpeg, &image));
    ASSERT_EQ(image.components, 3u);
    std::vector<uint8_t> bgra;
    for (size_t i = 0; i + 2 < image.samples.size(); i += 3) {
        bgra.insert(bgra.end(),
                    {uint8_t(image.samples[i + 2]), uint8_t(image.samples[i + 1]), uint8_t(image.samples[i]), 255});
    }
    // ffmpeg's picture of a frame, at the thumbnail's size.
    auto psnrAgainst = [&](int n) {
        const std::string raw = dir.file("frame" + std::to_string(n) + ".raw");
        EXPECT_TRUE(kt::ffmpeg({"-i", clip, "-vf",
                                "select=eq(n\\," + std::to_string(n) + "),scale=" + std::to_string(image.width) + ":" +
                                    std::to_string(image.height) + ":flags=bilinear",
                                "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", raw}));
        const std::string bytes = kt::readFile(raw);
        return playertest::Psnr(bgra, playertest::Opaque(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    };
    const double at = psnrAgainst(frameIndex);
    EXPECT_GE(at, 30.0);
    // The gradient moves: the first frame is a different picture.
    EXPECT_LT(psnrAgainst(0), at);
}

}  // namespace
