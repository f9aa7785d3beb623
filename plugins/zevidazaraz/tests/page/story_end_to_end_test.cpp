// A story made as the user makes it, on the real storyteller page in the
// host: three clips of different brightness, made by ffmpeg, are added to
// the media stand-in and opened in the storyteller as the media library
// opens them (the show request with the media list); the loading cover and
// the first visit's welcome leave, a moment is added by a click on each of
// the source bin's rows, and a song of the music stand-in's catalog is
// auditioned and added to the story in the music view.
#include <QtTest/QTest>

#include "StoryPageFixture.h"

namespace {

using namespace storypage;

// Grey levels of the three clips: far enough apart that each cut is a
// scene change, and each clip flat enough that nothing inside it is one.
const int kGrey[] = {40, 128, 215};

using StoryEndToEnd = StoryPage;

TEST_F(StoryEndToEnd, StoryIsMadeByClicks) {
    std::vector<std::string> clips;
    for (int i = 0; i < 3; ++i) {
        char colour[64];
        std::snprintf(colour, sizeof colour, "color=c=0x%02x%02x%02x:s=320x240:r=30:d=6", kGrey[i], kGrey[i], kGrey[i]);
        clips.push_back(media.file("clip" + std::to_string(i) + ".mp4"));
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", colour, "-f", "lavfi", "-i", "sine=f=440:d=6", "-pix_fmt",
                                "yuv420p", "-c:v", "libx264", "-c:a", "aac", "-shortest", clips.back()}));
    }
    ASSERT_TRUE(WriteStorySongData(material));
    startPage();
    services.push_back(std::make_unique<ServiceProcess>(EXPORTER_SERVICE, host->port()));
    ASSERT_TRUE(services.back()->started());
    QStringList kumis;
    for (const std::string& clip : clips) {
        const std::string kumi = addMedia(clip);
        ASSERT_FALSE(kumi.empty());
        kumis << QStringLiteral("\"%1\"").arg(QString::fromStdString(kumi));
    }
    // The media library opens the storyteller with the chosen media.
    plugin()->showPlugin(QStringLiteral("{\"media\":[%1]}").arg(kumis.join(QLatin1Char(','))));
    ASSERT_TRUE(waitTrue(QStringLiteral("document.querySelectorAll('[data-kumi] .source-bin--marks').length === 3")))
        << consoleText();

    // The loading cover leaves once the media are counted in.
    ASSERT_TRUE(waitTrue(QStringLiteral("!$('.KavroUIStoryLoadingOverlay .overlay').hasClass('open')")))
        << consoleText();
    // The first visit's welcome, skipped.
    ASSERT_TRUE(click(QStringLiteral(".story-first-time-skip")));
    ASSERT_TRUE(waitTrue(QStringLiteral("!$('.KavroUIStoryFirstTimeModal').is(':visible')"))) << consoleText();
    // One moment from each row, at a different point of each.
    const double at[] = {0.3, 0.5, 0.7};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(click(QStringLiteral("[data-kumi=%1] .source-bin--marks").arg(kumis[i]), at[i]));
        ASSERT_TRUE(pagetest::waitFor([&] { return storyboard().size() == i + 1; }, 10000)) << consoleText();
    }

    // The music view: the second click track of the catalog, auditioned
    // and added to the story.
    ASSERT_TRUE(click(QStringLiteral(".story-music-button")));
    ASSERT_TRUE(waitTrue(QStringLiteral("document.body.classList.contains('YSMusicViewWrapper')"))) << consoleText();
    ASSERT_TRUE(click(QStringLiteral(".tracklist-all [data-id='9'] .track-play")));
    ASSERT_TRUE(waitTrue(QStringLiteral("!$('.KavroUIStoryMusicViewAdd button').hasClass('button-disabled')")))
        << consoleText();
    ASSERT_TRUE(click(QStringLiteral(".KavroUIStoryMusicViewAdd button")));
    ASSERT_TRUE(waitTrue(QStringLiteral("document.body.classList.contains('YSEditViewWrapper')"))) << consoleText();
}

}  // namespace
