// The story preview page of the tests and the benchmark: the host
// framework, the player's gauge model and playlist writer and the story
// bundle's constants, story state and preview, moment-editor, outro and
// storyboard models, all read from the
// source tree, with the test surroundings of story_fixture.js, on a test
// view with the real player facade as "KavroEditPlayer".
//
// Threading: GUI thread only, like the web kit.
#pragma once

#include <QtWebKitWidgets/QWebFrame>

#include <map>
#include <memory>
#include <string>

#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace storypreview {

inline const char* PageHtml() {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
           "<script src=\"qrc-desktop:/kavro/js/pvMoleculeFramework.js\"></script>"
           "<script src=\"qrc-desktop:/kavro/js/pvDesktopAppPlugin.js\"></script>"
           "<script src=\"qrc-desktop:/kavro/js/pvMenu.js\"></script>"
           "<script src=\"qrc-desktop:/kavro/js/pvModel.js\"></script>"
           "<script src=\"qrc-desktop:/kavro/js/pvSynchronousChannel.js\"></script>"
           "<script src=\"qrc-desktop:/external/uuid/uuid.js\"></script>"
           "<script src=\"qrc-player:/kavro/js/pvLibG2.js\"></script>"
           "<script src=\"qrc-player:/kavro/js/pvPlayerPlaylist.js\"></script>"
           "<script src=\"qrc-storyteller:/kavro/js/pvStoryConstants.js\"></script>"
           "<script src=\"qrc-storyteller:/kavro/js/pvStoryState.js\"></script>"
           "<script src=\"qrc-storyteller:/kavro/js/pvManualEditModel.js\"></script>"
           "<script src=\"qrc-storyteller:/kavro/js/pvStoryboardModel.js\"></script>"
           "<script src=\"qrc-storyteller:/kavro/js/pvStoryPreviewModel.js\"></script>"
           "<script src=\"qrc-storyteller:/kavro/js/pvBumpersModel.js\"></script>"
           "<script src=\"qrc-fixture:/story_fixture.js\"></script>"
           "</head><body><div id=\"ManualEditOpenGLContainer\"></div></body></html>";
}

// The page loaded and its models started. Owns the view (and through it
// the facade).
struct StoryPreviewPage {
    bool application = (pagetest::ensureApplication(), true);
    kavro::testing::TempDir pages;
    pagetest::TestHost host;
    std::unique_ptr<pagetest::TestView> view;
    pagetest::ConsolePage* console = nullptr;
    KavroEditQtPlayer* player = nullptr;  // owned by the view

    // Returns: whether the page loaded and its models exist.
    bool load() {
        if (!pagetest::writePageFile(pages.path(), "story.html", PageHtml()))
            return false;
        view = std::make_unique<pagetest::TestView>(&host, nullptr, QStringLiteral("/story.html"));
        console = pagetest::recordConsole(view.get());
        view->addPageObject([this](QWebFrame* frame) { return player = new KavroEditQtPlayer(frame); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-test"), QString::fromStdString(pages.path())},
                                            {QStringLiteral("qrc-desktop"), QStringLiteral(HOST_UI_DIR)},
                                            {QStringLiteral("qrc-player"), QStringLiteral(PLAYER_UI_DIR)},
                                            {QStringLiteral("qrc-storyteller"), QStringLiteral(STORY_UI_DIR)},
                                            {QStringLiteral("qrc-fixture"), QStringLiteral(FIXTURE_DIR)}};
        view->loadUi(roots);
        QWebFrame* frame = view->page()->mainFrame();
        if (!pagetest::waitForScript(frame, "document.readyState === 'complete' && !!window.startModels"))
            return false;
        pagetest::recordTopics(frame);
        view->eval("startModels(); 1");
        return player && view->eval(
                             "typeof preview.createVideoPlaylist + typeof manual.getTimeToFrame + typeof "
                             "bumpers.getFilepath") == "functionfunctionfunction";
    }
};

// A text as a JavaScript string literal.
inline std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace storypreview
