// The moment editor's thumbnails with one effect, in the real plug-in:
// the thumbnail thread renders the moment's frame of a clip made by
// ffmpeg, the plug-in hands the JPEG back, and each request's callback
// gets its own picture once.
#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include "SmallClip.h"
#include "StoryPageFixture.h"

namespace {

using namespace storypage;

// The mean of a picture's grey values.
double MeanGrey(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return image.isNull() ? -1 : sum / (double(image.width()) * image.height());
}

QImage Decoded(const QString& base64) {
    QImage image;
    image.loadFromData(QByteArray::fromBase64(base64.toLatin1()), "JPEG");
    return image;
}

TEST_F(StoryPage, MomentThumbnailsWithOneEffectEach) {
    kt::TempDir dir;
    const std::string clip = MakeSmallClip(dir);
    ASSERT_FALSE(clip.empty());
    startPage();
    // The editor's copy of a moment at frame 10 of the clip, as opening it
    // leaves it.
    eval(QStringLiteral("var m = KavroApp.storyController._models.manualEdit;"
                        " m._media = {getItemMetadata: function () { return {type: 'video', file_path: %1,"
                        " frame_rate: 1001, frame_scale: 30000}; }};"
                        " m._moment = {kumi: 'clip', duration: 1, frame: 10};"
                        " window.__thumbs = {dark: [], plain: []};"
                        " m.getPixmapWithEffect({fx: 'brightness', enable: 1, amount: 0.3},"
                        "   function (jpeg) { __thumbs.dark.push(jpeg); });"
                        " m.getPixmapWithEffect({fx: 'brightness', enable: 1, amount: 1},"
                        "   function (jpeg) { __thumbs.plain.push(jpeg); }); 1")
             .arg(Literal(clip)));
    ASSERT_TRUE(pagetest::waitForScript(frame, "__thumbs.dark.length > 0 && __thumbs.plain.length > 0", 20000))
        << consoleText();
    pluginhost::Spin(200);
    ASSERT_EQ(eval("__thumbs.dark.length + ',' + __thumbs.plain.length"), "1,1");
    const QImage dark = Decoded(eval("__thumbs.dark[0]")), plain = Decoded(eval("__thumbs.plain[0]"));
    ASSERT_FALSE(dark.isNull());
    ASSERT_FALSE(plain.isNull());
    EXPECT_LT(MeanGrey(dark), MeanGrey(plain));
}

}  // namespace
