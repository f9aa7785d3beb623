// The pages' application object: what it refuses to hand to the desktop
// (no desktop handler is started here), the cursors it sets by name and the
// storyteller menu's flags it keeps, the kinds of media files it offers and
// takes, which library menu items it offers, and how the player's playing,
// full screen and trimming name and offer its items.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtWidgets/QWidget>

#include <functional>

#include "ApplicationObject.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace {

TEST(ApplicationObject, RefusesOtherSchemesAndMissingFolders) {
    pagetest::ensureApplication();
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    int opened = 0;
    QObject::connect(&app, &kavro::host::ApplicationObject::opened, [&] { ++opened; });
    for (const char* url : {"javascript:alert(1)", "ftp://127.0.0.1/x", "qrc:/kavro/x.html", "", "no scheme"}) {
        EXPECT_FALSE(app.openUrl(QString::fromUtf8(url))) << url;
    }
    EXPECT_FALSE(app.showInFolder(QStringLiteral("/nonexistent/kavro/file.mp4")));
    EXPECT_FALSE(app.showInFolder(QStringLiteral("file:///nonexistent/kavro/file.mp4")));
    EXPECT_EQ(opened, 0);
}

TEST(ApplicationObject, SetsCursorsByNameAndRestoresOtherwise) {
    pagetest::ensureApplication();
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    const struct {
        const char* name;
        Qt::CursorShape shape;
    } cases[] = {
        {"OpenHand", Qt::OpenHandCursor}, {"ClosedHand", Qt::ClosedHandCursor}, {"SizeHor", Qt::SizeHorCursor}};
    for (const auto& c : cases) {
        app.SetCursor(QString::fromLatin1(c.name));
        EXPECT_TRUE(window.testAttribute(Qt::WA_SetCursor)) << c.name;
        EXPECT_EQ(window.cursor().shape(), c.shape) << c.name;
        app.RestoreCursor();  // a window's own cursor is the arrow again
        EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor) << c.name;
    }
    app.SetCursor(QStringLiteral("OpenHand"));
    app.SetCursor(QStringLiteral("NoSuchCursor"));
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

// The file dialog offers the kinds the engine opens, in both cases of their
// endings; a chosen file whose content the engine cannot open (Matroska
// under an MP4 name) is refused with a message and not announced.
TEST(ApplicationObject, OffersAndTakesOnlyTheKindsTheEngineOpens) {
    pagetest::ensureApplication();
    EXPECT_EQ(kavro::host::ApplicationObject::mediaFileFilter().toStdString(),
              "Media (*.mov *.MOV *.mp4 *.MP4 *.m4v *.M4V *.avi *.AVI *.jpg *.JPG *.jpeg *.JPEG *.png *.PNG)");
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    kavro::testing::TempDir dir;
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    QString chosen;
    app.setChooser([&](const QString&, bool) { return chosen; });
    QStringList notices, announced;
    app.setNotice([&](const QString& text) { notices << text; });
    QObject::connect(&app, &kavro::host::ApplicationObject::SetSourceFile, [&](QString path) { announced << path; });
    const struct {
        const char* name;
        const char* format;
        bool taken;
    } cases[] = {{"clip.mp4", "mp4", true}, {"clip.m4v", "mp4", true}, {"matroska.mp4", "matroska", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "2", "-f", c.format, path}));
        chosen = QString::fromStdString(path);
        notices.clear();
        announced.clear();
        EXPECT_EQ(app.getSourceFile(), c.taken ? chosen : QString());
        EXPECT_EQ(announced, c.taken ? QStringList{chosen} : QStringList{});
        ASSERT_EQ(notices.size(), c.taken ? 0 : 1);
        if (!c.taken) {
            EXPECT_TRUE(notices[0].startsWith(QString::fromLatin1(c.name) + " cannot be played"))
                << notices[0].toStdString();
        }
    }
}

// The four flags as booleans; anything else of the text counts as false,
// and a text that is no object clears them.
TEST(ApplicationObject, KeepsTheStorytellerMenuFlags) {
    pagetest::ensureApplication();
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    int changes = 0;
    QObject::connect(&app, &kavro::host::ApplicationObject::storyMenuChanged, [&] { ++changes; });
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        {R"({"storyboard_view":true,"has_moments":false,"undo":true,"moment_is_selected":false,"other":true})",
         R"({"has_moments":false,"moment_is_selected":false,"storyboard_view":true,"undo":true})"},
        {R"({"storyboard_view":"true","has_moments":1,"undo":null,"moment_is_selected":true})",
         R"({"has_moments":false,"moment_is_selected":true,"storyboard_view":false,"undo":false})"},
        {"[true, true]", R"({"has_moments":false,"moment_is_selected":false,"storyboard_view":false,"undo":false})"},
        {"{not json", R"({"has_moments":false,"moment_is_selected":false,"storyboard_view":false,"undo":false})"},
    };
    for (const auto& c : cases) {
        app.setZevidazarazMenuOptions(QString::fromUtf8(c.given));
        EXPECT_EQ(QJsonDocument(app.storyMenu()).toJson(QJsonDocument::Compact).toStdString(), c.kept) << c.given;
    }
    EXPECT_EQ(changes, 4);
}

// The library's select-all follows the items it shows, its items on a
// selection the selection; another page's menu has them all offered, and
// without settings no item shows a check mark.
TEST(ApplicationObject, OffersTheLibrarysItemsOnItsItemsAndSelection) {
    pagetest::ensureApplication();
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    const auto on = [&](const char* name) { return app.menuItemEnabled(QString::fromLatin1(name)); };
    app.setHalvaneMenuOptions(QStringLiteral(R"({"thumb_count":0})"));
    for (const char* name : {"IMPORT", "DELETE", "SELECT", "SHOW_CLOUD", "GOTO_EDITOR"}) {
        EXPECT_TRUE(app.menuOptions().contains(QString::fromLatin1(name))) << name;
    }
    EXPECT_FALSE(on("SELECT"));
    EXPECT_FALSE(on("DELETE"));
    EXPECT_FALSE(on("PLAY"));
    EXPECT_TRUE(on("IMPORT"));
    app.enableSelectAll(true);
    EXPECT_TRUE(on("SELECT"));
    app.selectThumbnails(QStringLiteral(R"([{"kumi":"K1"}])"));
    EXPECT_TRUE(on("DELETE"));
    EXPECT_TRUE(on("PLAY"));
    app.selectThumbnails(QStringLiteral("[]"));
    EXPECT_FALSE(on("DELETE"));
    app.setHalvaneMenuOptions(QVariantMap{{QStringLiteral("thumb_count"), 3}});
    EXPECT_TRUE(on("SELECT"));

    // The player's menu: its DELETE whatever the library's selection was.
    app.setPlayerMenuOptions(QStringLiteral(R"({"current_source":{"type":"video"}})"));
    EXPECT_TRUE(app.menuOptions().contains(QStringLiteral("LOOP")));
    EXPECT_TRUE(on("DELETE"));
    EXPECT_FALSE(app.menuItemChecked(QStringLiteral("LOOP")).has_value());
    app.setPlayerMenuOptions(QStringLiteral(R"({"current_source":{"type":"photo"}})"));
    EXPECT_FALSE(app.menuOptions().contains(QStringLiteral("LOOP")));
}

// The player's states as the menu shows them: PLAY reads "Pause" while it
// plays and FULLSCREEN "Exit Full Screen" in full screen; trimming adds the
// two items that end it and offers only them and the transport, once however
// often it is announced, and its end gives the player's menu back as it
// was; a new item is shown paused, and a new page in front drops every state.
TEST(ApplicationObject, ThePlayersStatesNameAndOfferItsItems) {
    pagetest::ensureApplication();
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    app.setFrontPlugin(QStringLiteral("KavroPlayerPlugin"));
    app.setPlayerMenuOptions(QStringLiteral(R"({"current_source":{"type":"video"}})"));
    const QStringList player = app.menuOptions();
    ASSERT_TRUE(player.contains(QStringLiteral("PLAY")) && player.contains(QStringLiteral("FULLSCREEN")));
    int menus = 0;
    QObject::connect(&app, &kavro::host::ApplicationObject::menuOptionsChanged, [&] { ++menus; });

    const auto trim = [&](bool on) { return [&app, on] { app.setTrimModeMenuOptions(on); }; };
    const auto play = [&](bool on) { return [&app, on] { app.updatePlayMenuItemLabel(on); }; };
    const struct {
        const char* step;
        std::function<void()> act;
        const char* playLabel;
        const char* fullScreenLabel;
        bool trimming;
        int menus;  // menus announced so far
    } steps[] = {
        {"shown", [] {}, "Play", "Enter Full Screen", false, 0},
        {"plays", play(true), "Pause", "Enter Full Screen", false, 0},
        {"full screen", [&] { app.updateFullscreenMenuItemLabel(true); }, "Pause", "Exit Full Screen", false, 0},
        {"trims", trim(true), "Pause", "Exit Full Screen", true, 1},
        {"trims again", trim(true), "Pause", "Exit Full Screen", true, 1},
        {"paused", play(false), "Play", "Exit Full Screen", true, 1},
        {"trimmed", trim(false), "Play", "Exit Full Screen", false, 2},
        {"window", [&] { app.updateFullscreenMenuItemLabel(false); }, "Play", "Enter Full Screen", false, 2},
        {"next item",
         [&] {
             app.updatePlayMenuItemLabel(true);
             app.setPlayerMenuOptions(QStringLiteral(R"({"current_source":{"type":"video"}})"));
         },
         "Play", "Enter Full Screen", false, 3},
        {"trims while playing in full screen",
         [&] {
             app.updatePlayMenuItemLabel(true);
             app.updateFullscreenMenuItemLabel(true);
             app.setTrimModeMenuOptions(true);
         },
         "Pause", "Exit Full Screen", true, 4},
        {"another page in front", [&] { app.setFrontPlugin(QStringLiteral("KavroHalvanePlugin")); }, "Play",
         "Enter Full Screen", false, 5},
    };
    const QStringList trimming = player + QStringList{QStringLiteral("CLIP_SAVE"), QStringLiteral("CLIP_CANCEL")};
    const QStringList offeredWhileTrimming{QStringLiteral("PLAY"), QStringLiteral("RESTART"),
                                           QStringLiteral("CLIP_SAVE"), QStringLiteral("CLIP_CANCEL")};
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(app.menuItemLabel(QStringLiteral("PLAY")).toStdString(), s.playLabel) << s.step;
        EXPECT_EQ(app.menuItemLabel(QStringLiteral("FULLSCREEN")).toStdString(), s.fullScreenLabel) << s.step;
        EXPECT_EQ(app.trimMode(), s.trimming) << s.step;
        EXPECT_EQ(menus, s.menus) << s.step;
        EXPECT_EQ(app.menuOptions(), s.trimming ? trimming : player) << s.step;
        for (const QString& name : app.menuOptions()) {
            EXPECT_EQ(app.menuItemEnabled(name), !s.trimming || offeredWhileTrimming.contains(name))
                << s.step << " " << name.toStdString();
        }
    }
    // Every item reads as a user would; one of no known name reads its name.
    EXPECT_EQ(app.menuItemLabel(QStringLiteral("CLIP_SAVE")).toStdString(), "Save Clip");
    EXPECT_EQ(app.menuItemLabel(QStringLiteral("GOTO_MEDIA")).toStdString(), "Go to Media");
    EXPECT_EQ(app.menuItemLabel(QStringLiteral("SOME_NEW_ITEM")).toStdString(), "SOME_NEW_ITEM");
}

}  // namespace
