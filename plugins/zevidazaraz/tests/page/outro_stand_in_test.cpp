// The outro chooser on the storyteller page with the outro catalog of the
// real music stand-in (a clip and banners made by ffmpeg in its material):
// the tiles are the catalog's outros, the user opens the chooser, picks
// one and applies it with real mouse clicks, and the story document in the
// user's settings file (read by Python) holds the outro's id, length (as
// ffprobe measures the clip), file and banner.
#include <QtTest/QTest>

#include "StoryPageFixture.h"

namespace storypage {
namespace {

class OutroStandIn : public StoryPage {
protected:
    // The centre of the first element the selector finds, in the view.
    QPoint centreOf(const std::string& selector) {
        const std::string box =
            json(QStringLiteral("(function () { var r = document.querySelector(%1).getBoundingClientRect();"
                                " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()")
                     .arg(Literal(selector)));
        int x = 0, y = 0;
        std::sscanf(box.c_str(), "[%d,%d]", &x, &y);
        return QPoint(x, y);
    }
    // A real click on the element, once nothing covers it.
    bool click(const std::string& selector) {
        const std::string hit =
            "(function () { var e = document.querySelector(" + Literal(selector).toStdString() +
            "); if (!e) return false; var r = e.getBoundingClientRect();"
            " var top = document.elementFromPoint(Math.round(r.left + r.width / 2),"
            " Math.round(r.top + r.height / 2)); return !!top && (top === e || e.contains(top)); })()";
        if (!pagetest::waitForScript(frame, QString::fromStdString(hit), 15000)) {
            return false;
        }
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, centreOf(selector));
        pluginhost::Spin(50);
        return true;
    }
};

TEST_F(OutroStandIn, PickingAnOutroOfTheStandInsCatalogKeepsItInTheStory) {
    startPage();
    ASSERT_FALSE(obs->waitFor("kavro/music/command/ready", 1, 10000).empty());
    plugin()->showPlugin(QStringLiteral("{}"));
    view()->resize(1280, 800);

    // Outro 1 (the clip) and outro 3 (a picture), in id order.
    ASSERT_TRUE(pagetest::waitForScript(frame, "jQuery('.bumper-tile').length === 2", 15000)) << consoleText();
    EXPECT_EQ(json("jQuery('.bumper-tile-title').map(function () { return jQuery(this).text(); }).get()"),
              R"(["Red","Still"])");
    // The clip's banner is loaded from the material; the picture's banner
    // named a file outside it and was dropped.
    EXPECT_TRUE(pagetest::waitForScript(frame, "jQuery('.bumper-tile-image')[0].naturalWidth === 200"))
        << eval("jQuery('.bumper-tile-image').attr('src')").toStdString();

    // With no media the page asks for some first; the user closes that.
    ASSERT_TRUE(click(".KavroUIStoryNoVideosModal .story-notice-close"));
    ASSERT_TRUE(click(".story-bumpers-button")) << json(
        "(function () { var e = document.querySelector('.story-bumpers-button'); var r = "
        "e.getBoundingClientRect(); var t = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / "
        "2); return [r.left, r.top, r.width, r.height, t ? t.outerHTML.slice(0, 300) : null, "
        "document.body.className]; })()");
    ASSERT_TRUE(pagetest::waitForScript(frame, "jQuery('.KavroUIBumpersEditView').is(':visible')"));
    // The first tile is the clip's.
    ASSERT_TRUE(click(".bumper-tile"));
    EXPECT_TRUE(pagetest::waitForScript(frame, "jQuery('.bumper-tile').first().hasClass('is-selected')"))
        << json("jQuery('.bumper-tile').first()[0].outerHTML");
    EXPECT_EQ(json("jQuery('.bumper-file-name').text()"), R"("Red")");
    ASSERT_TRUE(click(".bumpers-done"));
    EXPECT_TRUE(pagetest::waitForScript(frame, "!jQuery('.KavroUIBumpersEditView').is(':visible')"));

    const double seconds = std::stod(kt::probeStream(material.file("outro1.mp4"), "v:0")["duration"]);
    EXPECT_EQ(storedStory("[d['selected_outro_id'], d['selected_outro_filepath'], d['selected_outro_banner']]"),
              "[1," + Literal(material.file("outro1.mp4")).toStdString() + "," +
                  Literal(material.file("outro1.png")).toStdString() + "]");
    EXPECT_NEAR(std::stod(storedStory("d['selected_outro_duration']")), seconds, 0.001);
}

}  // namespace
}  // namespace storypage
