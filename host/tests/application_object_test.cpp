// The pages' application object: what it refuses to hand to the desktop
// (no desktop handler is started here), the cursors it sets by name and the
// storyteller menu's flags it keeps, and which library menu items it offers.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtWidgets/QWidget>

#include "ApplicationObject.h"
#include "kavro/pluginshell/PageTest.h"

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

}  // namespace
