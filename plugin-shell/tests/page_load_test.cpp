// The shell's page loading and window objects, on real pages in the web kit
// (offscreen): an entry page in a temporary folder loads scripts through a
// folder root ("qrc-test:") and the built-in resources ("qrc-desktop:"), and
// the test reads back which ran; signals reach the page's own handlers.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>

#include <string>
#include <vector>

#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;
using pagetest::TestHost;
using pagetest::TestView;

const char* const kEntryPage = R"(<!DOCTYPE html>
<html><head><title>test entry</title>
<script>window.ran = window.ran || [];</script>
<script src="qrc-desktop:/kavro-test/desktop.js"></script>
<script src="qrc-test:/js/page.js"></script>
</head><body><a id="desk" href="qrc-desktop:/a">a</a><a id="media" href="qrc-media:/b">b</a></body></html>
)";

// Writes the entry page and its folder script under folder.
void writeTestPage(const std::string& folder) {
    ASSERT_TRUE(pagetest::writePageFile(folder, "index.html", kEntryPage));
    ASSERT_TRUE(pagetest::writePageFile(folder, "js/page.js", "window.ran = window.ran || []; window.ran.push(\"folder\");\n"));
}

// Registers the view's root through its arguments, as a plug-in does, and
// adds the host's own "qrc-desktop".
std::map<QString, QString> registerRoots(TestHost& host, TestView& view, const std::string& folder) {
    std::string arg0 = "host", option = "-qrc-test", value = folder;
    char* argv[] = {arg0.data(), option.data(), value.data()};
    view.setApplicationArguments(3, argv);
    std::map<QString, QString> roots = host.roots;
    roots[QStringLiteral("qrc-desktop")] = QStringLiteral("qrc:");
    return roots;
}

QString ranScripts(TestView& view) {
    pagetest::waitFor([&] { return view.eval("String(window.ran && window.ran.length)") == "2"; }, 3000);
    return view.eval("JSON.stringify(window.ran || [])");
}

class PageLoad : public ::testing::Test {
protected:
    void SetUp() override { pagetest::ensureApplication(); }
    TempDir dir_;
};

// Folder roots whose names hold characters that end or escape a URL: each
// must still load its scripts (an unencoded "file://" root broke all of them).
TEST_F(PageLoad, FolderAndBuiltInRootsLoadTheirScripts) {
    const std::vector<std::string> names = {"plain", "a#b", "50%25", "50%", "q?x", "with space", "\xC3\xBC" "ber"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string folder = dir_.file(name);
        writeTestPage(folder);
        TestHost host;
        TestView view(&host);
        std::map<QString, QString> roots = registerRoots(host, view, folder);
        view.loadUi(roots);
        EXPECT_TRUE(view.getUiLoaded());
        EXPECT_EQ(ranScripts(view), "[\"desktop\",\"folder\"]");
        EXPECT_EQ(view.eval("document.title"), "test entry");
    }
}
}  // namespace
