// The export names as the page gets them: "KavroClipnShare" on a real page in
// the web kit, called from the page's script, its signals read by the page's
// own JSON.parse.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/player/clipshare/QtClipnShare.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace {

TEST(ClipSharePage, NamesReachThePageAsItsJsonReadsThem) {
    pagetest::ensureApplication();
    kavro::testing::TempDir dir;
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    view.addPageObject([&](QWebFrame* frame) { return new QtClipnShare(frame, nullptr); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    QWebFrame* frame = view.page()->mainFrame();
    pagetest::recordSignals(frame, {"KavroClipnShare"});
    const QString folder = QString::fromStdString(dir.path());

    // A name with quotes, a backslash and a control character.
    view.eval("KavroClipnShare.GetUnusedFileName('" + folder + "/say \\\"hi\\\" \\\\ \\u0001 x.mp4')");
    const auto names = pagetest::firstArguments(frame, "UnusedFileNameReady");
    ASSERT_EQ(names.size(), 1u);
    ASSERT_TRUE(names[0].isObject()) << "the page's JSON.parse read it";
    EXPECT_EQ(names[0].toObject().value("unusedFileName").toString(), QString("say \"hi\" \\ \x01 x.mp4"));

    // The trailing parameters default; the request id comes back.
    EXPECT_EQ(view.eval("KavroClipnShare.GetExportFilePathFromURL('" + folder +
                        "/m/clip.MP4', '../../x', '.jpg', "
                        "'req-7')"),
              folder + "/m/x.jpg");
    EXPECT_EQ(view.eval("KavroClipnShare.GetExportFilePathFromURL('" + folder + "/m/clip.MP4')"),
              folder + "/m/clip.mp4");
    const auto paths = pagetest::firstArguments(frame, "ExportPathReady");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].toString(), folder + "/m/x.jpg");
    const QJsonArray all = pagetest::recordedSignals(frame);
    EXPECT_EQ(all.at(1).toObject().value("args").toArray().at(1).toString(), "req-7");
    EXPECT_TRUE(
        view.eval("KavroClipnShare.GetExportFilePath('" + folder + "/e/')").endsWith("/clips/PVExport0001.mp4"));
}

}  // namespace
