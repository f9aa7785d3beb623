// The pages' application object: what it hands to the desktop and what it
// refuses (the desktop's handlers are replaced by a recorder here, so no
// program is started), the cursors it sets by name and the storyteller
// menu's flags it keeps, the kinds of media files it offers and takes, which
// library menu items it offers, and how the player's playing, full screen and
// trimming name and offer its items.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace {

// Stands in for the desktop's handlers of the schemes a page may hand over
// (and of file:, which it may not): records every address the desktop
// would open, for as long as it exists.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    DesktopRecorder() {
        for (const char* scheme : kSchemes) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~DesktopRecorder() override {
        for (const char* scheme : kSchemes) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }

private:
    static constexpr const char* kSchemes[] = {"http", "https", "mailto", "file", "ftp"};
};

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

// Web pages and mail addresses reach the desktop; a file: address, in any
// spelling, reaches nothing.
TEST(ApplicationObject, HandsTheDesktopOnlyWebAndMailAddresses) {
    pagetest::ensureApplication();
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    DesktopRecorder desktop;
    // A browser named, as on a desktop, so that the desktop services are asked.
    kavro::testing::ScopedEnv env;
    env.set("BROWSER", "true");
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://kavro.example/support?a=1", true},
        {"http://127.0.0.1:9/signin", true},
        {"mailto:support@kavro.example", true},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"file://localhost/etc/passwd", false},
        {"file:/etc/passwd", false},
        {"http:///etc/passwd", false},
        {"mailto:", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        desktop.opened.clear();
        EXPECT_EQ(app.openUrl(QString::fromUtf8(c.url)), c.opens) << c.url;
        EXPECT_EQ(desktop.opened, c.opens ? QStringList{QUrl(QString::fromUtf8(c.url)).toString()} : QStringList())
            << c.url;
    }
}

// The folder shown is the one that really holds the file: ".." and links
// are resolved first; a path that does not exist, even through "..", shows
// nothing.
TEST(ApplicationObject, ShowsTheCanonicalFolderOfAFile) {
    pagetest::ensureApplication();
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    DesktopRecorder desktop;
    // A browser named, as on a desktop, so that the desktop services are asked.
    kavro::testing::ScopedEnv env;
    env.set("BROWSER", "true");
    kavro::testing::TempDir dir;
    const QString root = QFileInfo(QString::fromStdString(dir.path())).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("media/day")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("other")));
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("media/day/clip.mp4"), "x"));
    ASSERT_EQ(symlink(dir.file("media/day/clip.mp4").c_str(), dir.file("other/link.mp4").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("media").c_str(), dir.file("other/folder").c_str()), 0);
    const QString given = QString::fromStdString(dir.path());
    const QString day = QUrl::fromLocalFile(root + QStringLiteral("/media/day")).toString();
    const struct {
        QString path;
        QString shown;  // empty: nothing
    } cases[] = {
        {given + "/media/day/clip.mp4", day},
        {QUrl::fromLocalFile(given + "/media/day/clip.mp4").toString(), day},
        {given + "/other/../media/./day/clip.mp4", day},
        {given + "/other/link.mp4", day},
        {given + "/other/folder/day", day},
        {given + "/other/folder/day/", day},
        {given + "/media/day/../../../" + QFileInfo(given).fileName() + "/other/../media/day/clip.mp4", day},
        {given + "/media/missing/../day/clip.mp4", QString()},
        {given + "/media/day/missing.mp4", QString()},
        {given + "/other/link.mp4/..", QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        desktop.opened.clear();
        EXPECT_EQ(app.showInFolder(c.path), !c.shown.isEmpty()) << c.path.toStdString();
        EXPECT_EQ(desktop.opened, c.shown.isEmpty() ? QStringList() : QStringList{c.shown}) << c.path.toStdString();
    }
}

// Where no program opens folders or addresses (no xdg-open, no browser on
// the path or in the environment), a folder or an address is not handed to
// the desktop services, which would only print that they found none: the
// object names what could not be opened, for the window to tell the user.
TEST(ApplicationObject, SaysWhatItCannotOpenWhereNoDesktopProgramOpensIt) {
    pagetest::ensureApplication();
    kavro::testing::TempDir dir;
    kavro::testing::ScopedEnv env;
    env.set("PATH", dir.path());
    env.unset("BROWSER");
    env.unset("DEFAULT_BROWSER");
    QWidget window;
    kavro::host::ApplicationObject app(&window);
    std::vector<std::string> missing;
    QObject::connect(&app, &kavro::host::ApplicationObject::noOpener,
                     [&](const QString& what) { missing.push_back(what.toStdString()); });
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app.showInFolder(QString::fromStdString(dir.path())));
    EXPECT_FALSE(app.openUrl(QStringLiteral("https://kavro.example/help")));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing, (std::vector<std::string>{dir.path(), "https://kavro.example/help"}));
    EXPECT_EQ(printed, "");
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

#include "application_object_test.moc"
