// The storyteller's outro chooser, video surface, preview button, loading
// overlay and notices, on a page of the bundle's own modules in the real
// "zevidazaraz.kavro" loaded by the host's window on a private Xvfb server:
// the drawing surface's X window against the placeholders' rectangles, the
// notices clicked with the pointer, the first-time value in the user's
// settings file, banners made by ffmpeg in folders whose names need
// encoding, loaded by the web kit.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "PluginHostSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"
// Last: Xlib's macros (Status, None, Bool) clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

namespace fs = std::filesystem;
namespace kt = kavro::testing;
using pluginhost::Host;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

// The page folder: the test's page in place of the bundle's, the bundle's
// modules, templates, string tables and styles, and the player's playlist
// writer.
void LinkPage(const std::string& folder) {
    for (const char* kind : {"js", "html", "css"}) {
        const fs::path target = fs::path(folder) / "kavro" / kind;
        fs::create_directories(target);
        for (const char* root : {STORY_TEST_PAGE, STORY_UI_DIR, PLAYER_UI_DIR}) {
            const fs::path source = fs::path(root) / "kavro" / kind;
            if (!fs::exists(source)) {
                continue;
            }
            for (const auto& entry : fs::directory_iterator(source)) {
                const fs::path link = target / entry.path().filename();
                if (!fs::exists(link)) {
                    fs::create_symlink(entry.path(), link);
                }
            }
        }
    }
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

class StoryOutroPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!playertest::XEnvironment::up()) {
            GTEST_SKIP() << "no Xvfb";
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        pluginhost::EnsureApplication();
        LinkPage(page.path());
        host =
            std::make_unique<Host>(ZEVIDAZARAZ_PLUGIN_DIR, std::vector<std::string>{"-qrc-storyteller", page.path()});
        ASSERT_TRUE(host->ready());
        ASSERT_TRUE(host->start());
        frame = host->view()->page()->mainFrame();
        ASSERT_TRUE(pluginhost::WaitFor([&] {
            return host->eval("surfaceReady && KavroApp.controller._ready === true").toBool();
        })) << host->json("KavroApp.classes ? Object.keys(KavroApp.classes) : null");
        // The host's show at start reached the page once it was ready: the
        // loading overlay it opened, waiting for media no one adds here, is
        // closed, so that each test begins on the bare page.
        ASSERT_TRUE(pluginhost::WaitFor([&] { return overlayOpen(); }));
        host->eval("document.getElementsByClassName('KavroUIStoryLoadingOverlay')[0].kavroComponent.close()");
        ASSERT_FALSE(overlayOpen());
        pagetest::recordTopics(frame);
    }

    QString eval(const QString& script) { return host->eval(script).toString(); }
    std::string json(const QString& script) { return host->json(script); }
    std::vector<QJsonValue> topic(const QString& name) { return pagetest::topicData(frame, name); }
    void publish(const QString& name, const QString& data) {
        host->eval(QStringLiteral("KavroApp.publish('%1', %2, true)").arg(name, data));
    }
    // A media model that added n media of the n selected (all known).
    void publishMedia(int added, int selected, int all) {
        host->eval(QStringLiteral("KavroApp.publish('modelPublishMedia', {"
                                  "getAddedMedia: function () { return new Array(%1).fill({}); },"
                                  "getSelectedMedia: function () { return new Array(%2).fill({}); },"
                                  "getAllMetadata: function () { return new Array(%3).fill({}); }}, true)")
                       .arg(added)
                       .arg(selected)
                       .arg(all));
    }
    bool isOpen(const QString& modal) {
        return host->eval(QStringLiteral("document.getElementsByClassName('%1')[0].kavroComponent.isOpen()").arg(modal))
            .toBool();
    }
    bool overlayOpen() {
        return host->eval("jQuery('.KavroUIStoryLoadingOverlay .overlay').hasClass('open')").toBool();
    }
    // Shows the plug-in and waits for the loading overlay to close, the
    // model adding media of a library that holds one more.
    void showAndLoad(int media) {
        host->plugin()->showPlugin(QStringLiteral("{}"));
        publishMedia(media, media, media + 1);
        ASSERT_TRUE(pluginhost::WaitFor([&] { return !overlayOpen(); }, 8000));
    }

    // The drawing surface's X window: its place on the screen and whether
    // it is mapped.
    QWidget* surface() {
        for (QWidget* w : host->window().findChildren<QWidget*>()) {
            if (qstrcmp(w->metaObject()->className(), "GLWidget") == 0) {
                return w;
            }
        }
        return nullptr;
    }
    Rect surfaceOnScreen() {
        Display* d = playertest::X();
        XSync(d, False);
        const Window w = Window(surface()->winId());
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
        return {rx, ry, a.width, a.height};
    }
    bool surfaceMapped() {
        Display* d = playertest::X();
        XSync(d, False);
        XWindowAttributes a;
        XGetWindowAttributes(d, Window(surface()->winId()), &a);
        return a.map_state == IsViewable;
    }
    // The element's page rectangle mapped to the screen.
    Rect placeholderOnScreen(const QString& id) {
        const QJsonObject box =
            QJsonDocument::fromJson(
                eval(QStringLiteral("(function () { var r = document.getElementById('%1').getBoundingClientRect();"
                                    " return JSON.stringify({x: Math.round(r.left), y: Math.round(r.top),"
                                    " w: Math.round(r.width), h: Math.round(r.height)}); })()")
                         .arg(id))
                    .toUtf8())
                .object();
        const QPoint origin = host->view()->mapToGlobal(QPoint(box["x"].toInt(), box["y"].toInt()));
        return {origin.x(), origin.y(), box["w"].toInt(), box["h"].toInt()};
    }
    // Waits until the surface lies over the placeholder, mapped.
    void expectOver(const QString& id) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(
            pluginhost::WaitFor([&] { return surfaceMapped() && surfaceOnScreen() == placeholderOnScreen(id); }, 3000));
        EXPECT_EQ(surfaceOnScreen(), placeholderOnScreen(id));
        EXPECT_TRUE(surfaceMapped());
    }
    void expectHidden() {
        EXPECT_TRUE(pluginhost::WaitFor([&] { return !surfaceMapped(); }, 3000));
    }

    kt::TempDir page;
    std::unique_ptr<Host> host;
    QWebFrame* frame = nullptr;
};

// The surface follows the story's, the moment editor's and the chooser's
// frames as the X server reports its window, is unmapped under the loading
// overlay, every notice, the save flow and the no-outro entry, and each
// position goes out once.
TEST_F(StoryOutroPage, SurfaceFollowsTheFrameAndHidesUnderCovers) {
    ASSERT_NE(surface(), nullptr);
    host->plugin()->showPlugin(QStringLiteral("{}"));
    EXPECT_TRUE(overlayOpen());
    expectHidden();
    publishMedia(0, 0, 3);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !overlayOpen(); }, 8000));
    expectOver("KavroOpenGLContainer");

    publish("userOpenBumpers", "{}");
    expectOver("BumpersOpenGLContainer");
    publish("userSelectBumper", "{id: -1, type: 'outro'}");
    expectHidden();
    publish("userSelectBumper", "{id: 2, type: 'outro'}");
    expectOver("BumpersOpenGLContainer");
    publish("userCloseBumpers", "undefined");
    expectOver("KavroOpenGLContainer");
    publish("userOpenMoment", "{moment: 1}");
    expectOver("ManualEditOpenGLContainer");
    publish("manualEditActionSelect", "{action: 'manualEditGauges', has_telemetry: false}");
    expectHidden();
    publish("manualEditActionSelect", "{action: 'manualEditSlip'}");
    expectOver("ManualEditOpenGLContainer");
    publish("userApplyMomentChanges", "{}");
    expectOver("KavroOpenGLContainer");

    // Each notice hides the surface until it is answered.
    publish("noInternet", "{}");
    expectHidden();
    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".KavroUIStoryNoInternetModal .story-notice-ok"));
    expectOver("KavroOpenGLContainer");
    publish("userStartSaveStoryboard", "{}");
    expectHidden();
    publish("userCancelSaveStoryboard", "{}");
    expectOver("KavroOpenGLContainer");

    // A layout change is followed for 2 s: a class that moves the frame.
    host->eval("jQuery('.KavroUIStoryVisualizer').css({left: '20rem'})");
    expectOver("KavroOpenGLContainer");

    // Switching to another plug-in hides it; becoming visible again waits
    // for the loading overlay.
    publish("userSwitchApp", "{target: 'KavroHalvanePlugin'}");
    expectHidden();
    publish("closeModal", "{}");
    pluginhost::Spin(100);
    EXPECT_FALSE(surfaceMapped());
    showAndLoad(0);
    expectOver("KavroOpenGLContainer");

    const QJsonArray positions = QJsonDocument::fromJson(QByteArray::fromStdString(json("positions"))).array();
    ASSERT_GE(positions.size(), 4);
    for (int i = 1; i < positions.size(); ++i) {
        EXPECT_NE(positions[i], positions[i - 1]) << "position " << i << " sent twice";
    }
}

// The overlay stays at least 2 s, counts the added media on its badge one
// by one, and announces its closing with its class name.
TEST_F(StoryOutroPage, LoadingOverlayCountsAndStaysTwoSeconds) {
    host->eval(
        "window.counts = []; window.closedAt = null; new MutationObserver(function () {"
        " var t = jQuery('.loading-count').text(); if (t && counts[counts.length - 1] !== t) counts.push(t);"
        "}).observe(document.querySelector('.KavroUIStoryLoadingOverlay'), {subtree: true, childList: true,"
        " characterData: true});"
        "KavroApp.subscribe('closeModal', function (d) { if (d && d['class']) closedAt = Date.now(); });");
    for (int media : {40, 0}) {
        SCOPED_TRACE(media);
        host->eval("counts = []; closedAt = null");
        host->plugin()->showPlugin(QStringLiteral("{}"));
        ASSERT_TRUE(overlayOpen());
        EXPECT_EQ(eval("jQuery('.loading-message').text()"), QStringLiteral("Adding Media"));
        publishMedia(media, media, media);
        const double began = host->eval("Date.now()").toDouble();
        ASSERT_TRUE(pluginhost::WaitFor([&] { return !overlayOpen(); }, 8000));
        EXPECT_GE(host->eval("closedAt").toDouble() - began, 1990.0);
        QJsonArray expected;
        for (int i = 1; i <= media; ++i) {
            expected.append(QString::number(i));
        }
        EXPECT_EQ(json("counts"), QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(eval("jQuery('.loading-message').text() + jQuery('.loading-count').text()"), QString());
        const auto closes = topic("closeModal");
        ASSERT_FALSE(closes.empty());
        EXPECT_EQ(closes.back().toObject()["class"].toString(), QStringLiteral("KavroUIStoryLoadingOverlay"));
    }
}

// After a full reset no media model comes: the overlay polls while the
// plug-in is shown, stops when it is hidden and starts again on the next
// show, and closes once the model is published again.
TEST_F(StoryOutroPage, LoadingOverlayStopsPollingWhenHidden) {
    showAndLoad(1);
    publish("userResetZevidazaraz", "{confirmed: true}");
    host->plugin()->showPlugin(QStringLiteral("{}"));
    const QString polling =
        QStringLiteral("document.querySelector('.KavroUIStoryLoadingOverlay').kavroComponent.isPolling()");
    pluginhost::Spin(2300);
    EXPECT_TRUE(overlayOpen());
    EXPECT_TRUE(host->eval(polling).toBool());
    host->plugin()->hidePlugin();
    EXPECT_FALSE(host->eval(polling).toBool());
    host->plugin()->showPlugin(QStringLiteral("{}"));
    EXPECT_TRUE(host->eval(polling).toBool());
    publishMedia(2, 2, 2);
    EXPECT_TRUE(pluginhost::WaitFor([&] { return !overlayOpen(); }, 8000));
    EXPECT_FALSE(host->eval(polling).toBool());
}

// Each notice opens on its topic, shows its strings and answers with the
// pointer as its table says.
TEST_F(StoryOutroPage, NoticesOpenAndAnswer) {
    struct Case {
        const char* modal;
        QString opener;  // topic and payload
        QString payload;
        const char* text;           // a text the modal shows
        const char* button;         // clicked
        const char* answer;         // topic published, or "" for none
        const char* payloadWanted;  // its payload as compact JSON
    } cases[] = {
        {"KavroUIStoryNoMomentsModal", "userSelectTrack", "{view: 'YSNoMomentsView'}", "Select Moments",
         ".story-notice-ok", "", ""},
        {"KavroUIStoryMomentLimitModal", "momentLimit", "{}", "Easy Does It", ".story-notice-ok", "", ""},
        {"KavroUIStoryNoInternetModal", "noInternet", "{}", "In order to use this feature", ".story-notice-ok", "", ""},
        {"KavroUIStoryConfirmSongChangeModal", "confirmChangeSong", "{hiddenMomentsCount: 3}",
         "This change will remove (3) moments from the end", ".story-notice-yes", "userConfirmedChangeSong", "null"},
        {"KavroUIStoryConfirmSongChangeModal", "confirmChangeSong", "{hiddenMomentsCount: 1}",
         "This change will remove (1) moment from the end", ".story-notice-cancel", "", ""},
        {"KavroUIStoryConfirmClearModal", "userResetZevidazaraz", "{confirmed: false}", "If you clear all media",
         ".story-notice-clear", "userResetZevidazaraz", R"({"confirmed":true})"},
        {"KavroUIStoryConfirmClearModal", "userResetZevidazaraz", "{}", "If you clear all media", ".story-notice-close",
         "", ""},
        {"KavroUIStoryResetModal", "userResetZevidazarazConfirm", "{confirmed: true, storyboard_only: true}",
         "You are about to clear your storyboard.", ".story-notice-clear", "userResetZevidazaraz",
         R"({"confirmed":true,"storyboard_only":true})"},
        {"KavroUIStoryItemRemoveModal", "userRemoveItem", "{kumi: 'k1', confirmed: false}",
         "Removing this item will delete", ".story-notice-remove", "userRemoveItem",
         R"({"confirmed":true,"kumi":"k1"})"},
        {"KavroUIStoryItemRemoveModal", "userRemoveItem", "{kumi: 'k2', confirmed: false}",
         "Removing this item will delete", ".story-notice-cancel", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modal) + " " + c.button);
        const QString modal = QString::fromLatin1(c.modal);
        const size_t answersBefore = *c.answer ? topic(c.answer).size() : 0;
        publish(c.opener, c.payload);
        ASSERT_TRUE(isOpen(modal));
        EXPECT_TRUE(eval(QStringLiteral("jQuery('.%1').text()").arg(modal)).contains(QString::fromUtf8(c.text)));
        ASSERT_TRUE(pagetest::clickSelector(host->view(), QStringLiteral(".%1 %2").arg(modal, c.button)));
        EXPECT_FALSE(isOpen(modal));
        if (*c.answer) {
            const auto answers = topic(c.answer);
            // The opener's own publication too when it is the same topic.
            ASSERT_EQ(answers.size(), answersBefore + (c.opener == QLatin1String(c.answer) ? 2 : 1));
            const QJsonValue got = answers.back();
            const std::string text =
                got.isObject() ? QJsonDocument(got.toObject()).toJson(QJsonDocument::Compact).toStdString() : "null";
            EXPECT_EQ(text, c.payloadWanted);
        }
    }
    // A reset that is confirmed already opens no confirmation.
    publish("userResetZevidazaraz", "{confirmed: true}");
    EXPECT_FALSE(isOpen("KavroUIStoryConfirmClearModal"));
    // The preview cover lies over the upper half while the preview plays.
    publish("userPreviewStoryboard", "{}");
    EXPECT_TRUE(isOpen("KavroUIStoryPreviewModal"));
    EXPECT_EQ(eval("(function () { var r = document.querySelector('.editor-top-half').getBoundingClientRect();"
                   " return [r.top, r.width, Math.round(r.height * 2)].join(); })()"),
              QStringLiteral("0,%1,%2").arg(host->view()->width()).arg(host->view()->height()));
    publish("userPauseStoryboard", "{}");
    EXPECT_FALSE(isOpen("KavroUIStoryPreviewModal"));
}

// Hiding the plug-in closes every notice but the no-media notice and the
// song-change confirmation.
TEST_F(StoryOutroPage, HidingThePluginClosesNotices) {
    publish("noInternet", "{}");
    publish("momentLimit", "{}");
    publish("userResetZevidazarazConfirm", "{confirmed: true, storyboard_only: true}");
    publish("userRemoveItem", "{kumi: 'k', confirmed: false}");
    publish("confirmChangeSong", "{hiddenMomentsCount: 2}");
    publishMedia(0, 0, 0);
    publish("closeModal", "{'class': 'KavroUIStoryLoadingOverlay'}");
    ASSERT_TRUE(isOpen("KavroUIStoryNoVideosModal"));
    host->plugin()->hidePlugin();
    EXPECT_EQ(json("jQuery('.kavro-modal').filter(function () { return this.kavroComponent.isOpen(); })"
                   ".map(function () { return this.kavroComponent.name; }).get()"),
              R"(["KavroUIStoryNoVideosModal","KavroUIStoryConfirmSongChangeModal"])");
}

// The no-media notice: all selected media filtered out, or no media at all;
// closing it leads back to the media library.
TEST_F(StoryOutroPage, NoMediaNoticeLeadsBackToTheLibrary) {
    struct Case {
        int added, selected, all;
        bool opens;
    } cases[] = {{0, 2, 5, true}, {0, 0, 0, true}, {0, 0, 4, false}, {3, 3, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.added << " " << c.selected << " " << c.all);
        publishMedia(c.added, c.selected, c.all);
        publish("closeModal", "{'class': 'KavroUIStoryLoadingOverlay'}");
        EXPECT_EQ(isOpen("KavroUIStoryNoVideosModal"), c.opens);
        if (c.opens) {
            ASSERT_TRUE(pagetest::clickSelector(host->view(), ".KavroUIStoryNoVideosModal .story-notice-ok"));
            const auto views = topic("userViewMedia");
            ASSERT_FALSE(views.empty());
            EXPECT_EQ(QJsonDocument(views.back().toObject()).toJson(QJsonDocument::Compact).toStdString(),
                      R"({"keep_it":true,"referer":"KavroUIStoryNoVideosModal","target":"KavroHalvanePlugin"})");
        }
    }
    // Another modal's closing, and a full reset's forgotten model, open nothing.
    publish("closeModal", "{modal: 'KavroUIStoryNoInternetModal'}");
    EXPECT_FALSE(isOpen("KavroUIStoryNoVideosModal"));
    publishMedia(0, 0, 0);
    publish("userResetZevidazaraz", "{confirmed: true}");
    publish("closeModal", "{'class': 'KavroUIStoryLoadingOverlay'}");
    EXPECT_FALSE(isOpen("KavroUIStoryNoVideosModal"));
}

// The welcome opens once per user settings file, on a show that brings a
// source; its value is kept in the settings' local storage.
TEST_F(StoryOutroPage, FirstTimeModalOncePerSettingsFile) {
    showAndLoad(0);
    EXPECT_FALSE(isOpen("KavroUIStoryFirstTimeModal"));
    EXPECT_EQ(eval("TKASettings.localStorage_getItem('story_tutorial_first_time')"), QString());
    host->eval("KavroApp.KavroStoryState.addSourceKumi('k1')");
    showAndLoad(1);
    ASSERT_TRUE(isOpen("KavroUIStoryFirstTimeModal"));
    EXPECT_FALSE(surfaceMapped());
    EXPECT_TRUE(eval("jQuery('.KavroUIStoryFirstTimeModal').text()").contains("Create Amazing Videos In Minutes"));
    EXPECT_EQ(eval("TKASettings.localStorage_getItem('story_tutorial_first_time')"), QStringLiteral("NO"));
    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".story-first-time-tutorial"));
    EXPECT_FALSE(isOpen("KavroUIStoryFirstTimeModal"));
    EXPECT_EQ(topic("userViewTutorials").size(), 1u);
    showAndLoad(1);
    EXPECT_FALSE(isOpen("KavroUIStoryFirstTimeModal"));
}

// The preview button is idle while the storyboard is empty, and otherwise
// starts and stops the preview (also when the model pauses it).
TEST_F(StoryOutroPage, PreviewButtonFollowsTheStoryboard) {
    const QString icon = QStringLiteral("jQuery('.preview-button .icon').attr('class')");
    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".preview-button"));
    EXPECT_TRUE(topic("userPreviewStoryboard").empty());
    EXPECT_TRUE(host->eval("jQuery('.preview-button').hasClass('button-disabled')").toBool());
    publish("userUpdateStoryboard", "{moments: [{id: 1}]}");
    EXPECT_FALSE(host->eval("jQuery('.preview-button').hasClass('button-disabled')").toBool());
    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".preview-button"));
    EXPECT_EQ(topic("userPreviewStoryboard").size(), 1u);
    EXPECT_TRUE(eval(icon).contains("icon-pauseglyph"));
    EXPECT_FALSE(host->eval("jQuery('.KavroUIStoryBumpersButton').is(':visible')").toBool());
    publish("modelPauseStoryboard", "{}");
    EXPECT_EQ(topic("userPauseStoryboard").size(), 1u);
    EXPECT_TRUE(eval(icon).contains("icon-playglyph"));
    EXPECT_TRUE(host->eval("jQuery('.KavroUIStoryBumpersButton').is(':visible')").toBool());
    publish("userUpdateStoryboard", "{moments: []}");
    publish("modelPauseStoryboard", "{}");
    EXPECT_EQ(topic("userPreviewStoryboard").size(), 1u);
}

// A banner made by ffmpeg; returns whether it was written.
bool MakeBanner(const std::string& path) {
    const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=red:s=64x32 -frames:v 1 '" + path + "'";
    return std::system(command.c_str()) == 0 && fs::exists(path);
}

// The tiles of a catalog: one per id with its serial, an empty one for an
// item that is not an outro, titles as text in the user's language, and
// banners whose folders hold a space, "#" or "?" (loaded by the web kit)
// or are written with backslashes and a drive letter. Selecting marks one
// tile and fills the video bar; applying and cancelling answer; the outro
// box follows the applied choice.
TEST_F(StoryOutroPage, OutroChooserTilesBarAndBox) {
    kt::TempDir outros;
    const std::string odd = outros.path() + "/my outros #1?";
    fs::create_directories(odd);
    ASSERT_TRUE(MakeBanner(odd + "/banner one.png"));
    const QString folder = QString::fromStdString(odd);
    host->eval(
        QStringLiteral(
            "window.catalog = {"
            " '-1': {id: -1, type: 'outro', display_title: {en: 'None'}, folder_path: '', banner: ''},"
            " '1': {id: 1, type: 'outro', display_title: {en: '<b>Sunset</b>', de: 'Abend'}, description: {},"
            "       folder_path: %1, banner: 'banner one.png', duration: 5},"
            " '2': {id: 2, type: 'music', display_title: {en: 'Song'}},"
            " '3': {id: 3, type: 'outro', display_title: {de: 'Nur deutsch', en: 'Coast'}, folder_path: 'C:\\\\outros',"
            "       banner: 'b.png', duration: 12}};"
            "KavroApp.publish('modelPublishBumpers', {"
            " getCatalogIds: function () { return [-1, 1, 2, 3]; },"
            " getCatalogItem: function (id) { return catalog[String(id)]; },"
            " getFilepath: function () { return ''; }}, true)")
            .arg(
                QString::fromUtf8(QJsonDocument(QJsonArray{folder}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    EXPECT_EQ(json("jQuery('.bumpers-source-bin > div').map(function () { return this.id; }).get()"),
              R"(["KavroUIBumpersSourceBinItem0","KavroUIBumpersSourceBinItem1","KavroUIBumpersSourceBinItem2",)"
              R"("KavroUIBumpersSourceBinItem3"])");
    EXPECT_EQ(eval("jQuery('#KavroUIBumpersSourceBinItem2').html()"), QString());
    EXPECT_EQ(json("[jQuery('#KavroUIBumpersSourceBinItem1 .bumper-tile-title').text(),"
                   " jQuery('#KavroUIBumpersSourceBinItem1 b').length,"
                   " jQuery('#KavroUIBumpersSourceBinItem3 .bumper-tile-title').text(),"
                   " jQuery('#KavroUIBumpersSourceBinItem3 img').attr('src')]"),
              R"(["<b>Sunset</b>",0,"Coast","file:///C:/outros/b.png"])");
    // The address of the odd folder reaches the file.
    const QString src = eval("jQuery('#KavroUIBumpersSourceBinItem1 img').attr('src')");
    EXPECT_EQ(QUrl(src).toLocalFile(), QString::fromStdString(odd + "/banner one.png")) << src.toStdString();
    EXPECT_TRUE(pluginhost::WaitFor(
        [&] { return host->eval("jQuery('#KavroUIBumpersSourceBinItem1 img')[0].naturalWidth").toInt() == 64; }));

    publish("userOpenBumpers", "{}");
    EXPECT_TRUE(host->eval("jQuery('.KavroUIBumpersEditView').is(':visible')").toBool());
    ASSERT_TRUE(pagetest::clickSelector(host->view(), "#KavroUIBumpersSourceBinItem1 .bumper-tile"));
    const auto selected = topic("userSelectBumper");
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].toObject()["id"].toInt(), 1);
    const QString state = QStringLiteral(
        "[jQuery('.bumper-tile.is-selected').parent().map(function () { return this.id; }).get(),"
        " jQuery('.bumper-file-name').text(), jQuery('.bumper-display-desc').text(),"
        " jQuery('.KavroUIBumpersPreviewButton').is(':visible')]");
    EXPECT_EQ(json(state), R"([["KavroUIBumpersSourceBinItem1"],"<b>Sunset</b>",)"
                           R"("This outro will be added to the end of your video.",true])");
    publish("modelSelectBumper", "catalog['-1']");
    EXPECT_EQ(json(state),
              R"([["KavroUIBumpersSourceBinItem0"],"None","Your video will not contain an outro.",false])");
    EXPECT_FALSE(surfaceMapped());

    // The preview button plays and stops; the model's pause returns it.
    publish("modelSelectBumper", "catalog['1']");
    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".bumper-preview-button"));
    EXPECT_EQ(topic("userPreviewBumper").size(), 1u);
    publish("modelPauseBumper", "{}");
    EXPECT_EQ(topic("userPauseBumper").size(), 1u);
    EXPECT_TRUE(eval("jQuery('.bumper-preview-button .icon').attr('class')").contains("icon-playglyph"));

    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".bumpers-done"));
    EXPECT_EQ(topic("userApplyBumpers").size(), 1u);
    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".bumpers-cancel"));
    EXPECT_EQ(topic("userCloseBumpers").size(), 1u);
    EXPECT_FALSE(host->eval("jQuery('.KavroUIBumpersEditView').is(':visible')").toBool());

    // The outro box after each close: the applied outro's length and banner.
    struct Case {
        int id;
        double duration;
        QString banner;
        const char* shown;  // end label and banner address, or "" when hidden
    } cases[] = {
        {1, 5, folder + "/banner one.png", ":05"},
        {3, 12, QStringLiteral("C:\\outros/b.png"), ":12"},
        {-1, 0, QString(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        host->eval(QStringLiteral("var s = KavroApp.KavroStoryState; s.setSelectedOutroId(%1);"
                                  " s.setSelectedOutroDuration(%2); s.setSelectedOutroBanner(%3)")
                       .arg(c.id)
                       .arg(c.duration)
                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{c.banner}).toJson(QJsonDocument::Compact))
                                .mid(1)
                                .chopped(1)));
        publish("userCloseBumpers", "undefined");
        const bool shown = host->eval(
                                   "jQuery('.KavroUIStoryboardOutroBumper').hasClass('has-bumper') &&"
                                   " jQuery('.KavroUIStoryboardOutroBumper').is(':visible')")
                               .toBool();
        EXPECT_EQ(shown, *c.shown != 0);
        if (*c.shown) {
            EXPECT_EQ(eval("jQuery('.outro-bumper-end').text()"), QString::fromLatin1(c.shown));
        }
    }
    host->eval(
        "KavroApp.KavroStoryState.setSelectedOutroId(1);"
        " KavroApp.KavroStoryState.setSelectedOutroBanner('C:\\\\outros/b.png')");
    publish("userCloseBumpers", "undefined");
    EXPECT_EQ(eval("jQuery('.outro-bumper-banner').attr('src')"), QStringLiteral("file:///C:/outros/b.png"));

    // Scrubbing over the box: positions from 0 to 1, none during the story
    // preview.
    host->eval("jQuery(window).trigger('resize')");
    pluginhost::Spin(150);
    const QJsonObject box = QJsonDocument::fromJson(eval("JSON.stringify(document.querySelector('.outro-bumper')"
                                                         ".getBoundingClientRect())")
                                                        .toUtf8())
                                .object();
    const int left = int(box["left"].toDouble()), width = int(box["width"].toDouble());
    const int middle = int(box["top"].toDouble() + box["height"].toDouble() / 2);
    for (int step = 0; step <= 8; ++step) {
        QTest::mouseMove(host->view(), QPoint(left + width * step / 8, middle));
        pluginhost::Spin(40);
    }
    const auto scrubs = topic("userScrubBumper");
    ASSERT_GE(scrubs.size(), 2u);
    for (const QJsonValue& s : scrubs) {
        const double p = s.toObject()["position"].toDouble();
        EXPECT_GE(p, -0.01);
        EXPECT_LE(p, 1.01);
    }
    publish("userPreviewStoryboard", "{}");
    for (int step = 0; step <= 4; ++step) {
        QTest::mouseMove(host->view(), QPoint(left + width * step / 4, middle));
        pluginhost::Spin(40);
    }
    EXPECT_EQ(topic("userScrubBumper").size(), scrubs.size());
}

// The outro model's preview in the chooser's frame: the outro (a clip made
// by ffmpeg, given in the music service's catalog message) is loaded when
// the chooser opens, and the drawing surface's X window over the frame shows
// ffmpeg's first frame of it.
TEST_F(StoryOutroPage, OutroPreviewShowsTheOutroInTheChoosersFrame) {
    kt::TempDir outros;
    const std::string clip = outros.file("outro.mp4");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3", "-pix_fmt", "yuv420p",
                            "-c:v", "libx264", clip}));
    bustest::MqttObserver bus(host->port());
    ASSERT_TRUE(bus.ok());
    const QString catalog =
        QStringLiteral(R"({"videos":[{"id":0,"type":"outro","display_title":{"en":"Bars"},"folder_path":%1,)"
                       R"("sizes":[{"file_name":"outro.mp4"}],"duration":3,"media_type":"video","banner":"b.png"}]})")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(outros.path())})
                                       .toJson(QJsonDocument::Compact)
                                       .mid(1)
                                       .chopped(1)));
    QJsonObject message{{"msgGUID", "Music::PVMusicVideoCatalogResponseMsg"}, {"VideoCatalogKey", catalog}};
    std::string bytes = QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
    bytes.push_back('\0');
    showAndLoad(1);
    ASSERT_TRUE(pluginhost::WaitFor([&] {
        bus.publish("kavro/music/command/videocatalogresponse", bytes);
        pluginhost::Spin(200);
        return host->eval("jQuery('#KavroUIBumpersSourceBinItem0 .bumper-tile').length === 1").toBool();
    }));
    host->eval(
        "jQuery('#BumpersOpenGLContainer').css({position: 'fixed', left: '40px', top: '30px', width: '320px',"
        " height: '180px', right: 'auto', bottom: 'auto'})");
    publish("userOpenBumpers", "{}");
    expectOver("BumpersOpenGLContainer");
    std::vector<uint8_t> reference;
    {
        const std::string raw = outros.file("frame.raw");
        ASSERT_TRUE(kt::ffmpeg({"-i", clip, "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", raw}));
        const std::string text = kt::readFile(raw);
        reference = playertest::Opaque(std::vector<uint8_t>(text.begin(), text.end()));
    }
    double psnr = 0;
    EXPECT_TRUE(pluginhost::WaitFor(
        [&] {
            psnr = playertest::Psnr(playertest::ReadWindow(surface()->winId()), reference);
            return psnr >= 30;
        },
        5000))
        << psnr;
}

}  // namespace
