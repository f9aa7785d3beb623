// The shell's page loading and window objects, on real pages in the web kit
// (offscreen): an entry page in a temporary folder loads scripts through a
// folder root ("qrc-test:") and the built-in resources ("qrc-desktop:"), and
// the test reads back which ran; signals reach the page's own handlers.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QtGlobal>

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "kavro/pluginshell/PageSurface.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

// The host keeps plug-ins and hosts by interface pointer and never deletes
// through one: neither interface has a virtual destructor, so each virtual
// table holds the operations alone, in declaration order.
static_assert(std::is_polymorphic_v<KavroPlugin> && !std::has_virtual_destructor_v<KavroPlugin>);
static_assert(std::is_polymorphic_v<KavroHost> && !std::has_virtual_destructor_v<KavroHost>);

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
    ASSERT_TRUE(
        pagetest::writePageFile(folder, "js/page.js", "window.ran = window.ran || []; window.ran.push(\"folder\");\n"));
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

// The scripts that ran, once the document is complete.
QString ranScripts(TestView& view) {
    pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }, 3000);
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
    const std::vector<std::string> names = {"plain",
                                            "a#b",
                                            "50%25",
                                            "50%",
                                            "q?x",
                                            "with space",
                                            "\xC3\xBC"
                                            "ber"};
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

// The debug lines of the process, while one is alive.
class CapturedDebug {
public:
    CapturedDebug() { previous_ = qInstallMessageHandler(&CapturedDebug::handle); }
    ~CapturedDebug() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList all;
        return all;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); }
    QtMessageHandler previous_;
};

// A second loadUi, even with another map, changes nothing and logs nothing.
// The first writes its heading and one mapping line per key, in key order,
// and rewrites only the entry page's text (a folder reference in "qrc-media").
TEST_F(PageLoad, LoadsOnceAndRewritesEveryKeyInOrder) {
    const std::string folder = dir_.file("page");
    writeTestPage(folder);
    TestHost host;
    TestView view(&host);
    std::map<QString, QString> roots = registerRoots(host, view, folder);
    roots[QStringLiteral("qrc-media")] = QStringLiteral("/tmp/ui");
    CapturedDebug debug;
    CapturedDebug::lines().clear();
    view.loadUi(roots);
    EXPECT_EQ(ranScripts(view), "[\"desktop\",\"folder\"]");
    const QStringList expected = {
        "******* loading UI for KavroTestPlugin",
        "    mapping qrc-desktop: to qrc:",
        "    mapping qrc-media: to file:///tmp/ui",
        "    mapping qrc-test: to " + KavroWebView::folderRootUrl(QString::fromStdString(folder)),
    };
    EXPECT_EQ(CapturedDebug::lines().mid(0, 4), expected);
    EXPECT_EQ(view.eval("document.getElementById('desk').getAttribute('href')"), "qrc:/a");
    EXPECT_EQ(view.eval("document.getElementById('media').getAttribute('href')"), "file:///tmp/ui/b");
    EXPECT_EQ(view.eval("document.baseURI"), "qrc:/index.html");

    CapturedDebug::lines().clear();
    view.eval("document.title = 'changed by the page'");
    std::map<QString, QString> other = {{QStringLiteral("qrc-test"), QStringLiteral("qrc:")}};
    view.loadUi(other);
    EXPECT_TRUE(CapturedDebug::lines().isEmpty()) << CapturedDebug::lines().join('\n').toStdString();
    EXPECT_EQ(view.eval("document.title"), "changed by the page");
    EXPECT_EQ(host.applicationRequests, 1);
}

// Where the entry page is read from: the built-in resources for "qrc:" or a
// missing own key (still rewriting the keys the map holds); any other value,
// "QRC:" included, is a folder (here one without the page: an empty page).
TEST_F(PageLoad, EntryRootFollowsTheOwnKey) {
    struct Case {
        const char* name;
        std::map<QString, QString> roots;
        const char* body;
        const char* ran;
    };
    const std::vector<Case> cases = {
        {"built-in", {{"qrc-desktop", "qrc:"}, {"qrc-test", "qrc:"}}, "built-in entry", "[\"desktop\"]"},
        {"own key missing", {{"qrc-desktop", "qrc:"}}, "built-in entry", "[\"desktop\"]"},
        {"other letter case", {{"qrc-desktop", "qrc:"}, {"qrc-test", "QRC:"}}, "", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        TestView view(&host, nullptr, QStringLiteral("/kavro-test/index.html"));
        std::map<QString, QString> roots = c.roots;
        view.loadUi(roots);
        EXPECT_TRUE(view.getUiLoaded());
        EXPECT_EQ(ranScripts(view), c.ran);
        EXPECT_EQ(view.eval("document.body ? document.body.textContent.trim() : ''"), c.body);
    }
}

// The view, "qkavroapp", "TKASettings" and the page objects are on every new
// document's window, each added once per clearing: the clearing signal is
// connected once however often the page navigates, and each page object is
// made once. Objects without a frame or a name never join.
TEST_F(PageLoad, WindowObjectsJoinEveryDocumentOnce) {
    const std::string folder = dir_.file("page");
    writeTestPage(folder);
    TestHost host;
    TestView view(&host);
    int made = 0;
    view.addPageObject([&](QWebFrame* frame) {
        ++made;
        return new pagetest::EchoObject(frame, "KavroTestObject");
    });
    view.addPageObject([](QWebFrame*) { return new pagetest::EchoObject(nullptr, "KavroNoFrame"); });
    view.addPageObject([](QWebFrame* frame) { return new pagetest::EchoObject(frame, nullptr); });
    std::map<QString, QString> roots = registerRoots(host, view, folder);
    view.loadUi(roots);

    const char* const kTypes =
        "[typeof KavroTestPlugin, typeof qkavroapp, typeof TKASettings, typeof KavroTestObject, "
        "typeof KavroNoFrame].join()";
    for (int document = 1; document <= 4; ++document) {
        SCOPED_TRACE(document);
        if (document > 1)
            view.page()->mainFrame()->setHtml(QStringLiteral("<p>document %1</p>").arg(document),
                                              QUrl("qrc:/next.html"));
        EXPECT_EQ(view.eval(kTypes), "object,object,object,object,undefined");
        EXPECT_EQ(host.applicationRequests, document);
        EXPECT_EQ(host.settingsRequests, document);
        EXPECT_EQ(view.servicesCalls(), document);
    }
    EXPECT_EQ(made, 1);

    // The page reaches each object's slots and hears its signals.
    pagetest::recordSignals(view.page()->mainFrame(), {"KavroTestObject", "qkavroapp"});
    view.eval("KavroTestObject.echo('{\"a\":[1,2]}'); qkavroapp.echo('not json')");
    const QJsonArray records = pagetest::recordedSignals(view.page()->mainFrame());
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        {"object": "KavroTestObject", "signal": "echoed", "args": [{"a": [1, 2]}]},
        {"object": "qkavroapp", "signal": "echoed", "args": ["not json"]}])")
                                    .array();
    EXPECT_EQ(records, expected) << QJsonDocument(records).toJson().toStdString();
}

// showPlugin and hidePlugin reach the page as onPluginShow and onPluginHide.
TEST_F(PageLoad, ShowAndHideReachThePage) {
    const std::string folder = dir_.file("page");
    writeTestPage(folder);
    TestHost host;
    TestView view(&host);
    std::map<QString, QString> roots = registerRoots(host, view, folder);
    view.loadUi(roots);
    pagetest::recordSignals(view.page()->mainFrame(), {"KavroTestPlugin"});
    KavroPlugin& plugin = view;
    plugin.showPlugin(QStringLiteral("{\"playlist\":\"x.json\",\"n\":[1,2.5]}"));
    plugin.hidePlugin();
    const QJsonArray records = pagetest::recordedSignals(view.page()->mainFrame());
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        {"object": "KavroTestPlugin", "signal": "onPluginShow", "args": [{"playlist": "x.json", "n": [1, 2.5]}]},
        {"object": "KavroTestPlugin", "signal": "onPluginHide", "args": []}])")
                                    .array();
    EXPECT_EQ(records, expected) << QJsonDocument(records).toJson().toStdString();
    EXPECT_EQ(plugin.getWidget(), &view);
    EXPECT_EQ(view.getKavroHost(), &host);
}

// A page object's signal emitted on another thread, as the service proxies
// emit theirs from their bus threads, reaches the page on the GUI thread, every
// text in the order emitted.
TEST_F(PageLoad, SignalsFromAnotherThreadReachThePageInOrder) {
    TestHost host;
    TestView view(&host, nullptr, QStringLiteral("/kavro-test/index.html"));
    view.addPageObject([](QWebFrame* frame) { return new pagetest::EchoObject(frame, "KavroTestObject"); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    pagetest::recordSignals(view.page()->mainFrame(), {"KavroTestObject"});
    auto* object = static_cast<pagetest::EchoObject*>(view.pageObject(0));
    const int count = 200;
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            emit object->echoed(QStringLiteral("{\"i\":%1}").arg(i));
    });
    EXPECT_TRUE(
        pagetest::waitFor([&] { return view.eval("String(window.__kavroSignals.length)") == QString::number(count); }));
    worker.join();
    const QJsonArray records = pagetest::recordedSignals(view.page()->mainFrame());
    ASSERT_EQ(records.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(records[i].toObject()["args"].toArray()[0].toObject()["i"].toInt(), i) << "record " << i;
}

// A page object that hands the page native objects from its slots and has
// a property.
class HandingObject : public KavroJSInteropQt {
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount)
public:
    using KavroJSInteropQt::KavroJSInteropQt;
    int count() const { return count_; }
    void setCount(int count) { count_ = count; }
public slots:
    QObject* self() { return this; }
    QObject* none() { return nullptr; }
    QString text() { return QStringLiteral("t"); }

private:
    int count_ = 0;
};

// The view's page surface is its own members: its ready, the window slots,
// the overlay bars' slots, the plug-in signals and its visibility to read, never
// QWidget's, QWebView's or QObject's; a page object's is its class's,
// without addJSObject.
TEST_F(PageLoad, PageSurfaceIsTheSystemsOwnMembers) {
    const pluginshell::PageSurface view = pluginshell::PageSurfaceOf(&TestView::staticMetaObject);
    EXPECT_EQ(view.methods, QStringList({"pageReady()", "moveWindowBegin()", "resizeWindowBegin(bool,bool)",
                                         "enableAutoVerticalScrollbar()", "disableAutoVerticalScrollbar()",
                                         "enableAutoHorizontalScrollbar()", "disableAutoHorizontalScrollbar()",
                                         "hideAutoScrollbars()", "setAutoVerticalScrollbarMax(int)",
                                         "setAutoHorizontalScrollbarMax(int)", "setAutoVerticalScrollbarStep(int)",
                                         "setAutoHorizontalScrollbarStep(int)", "animateShowVerticalScroll()",
                                         "animateShowHorizontalScroll()"}));
    EXPECT_EQ(view.signalList,
              QStringList({"onPluginShow(QString)", "onPluginHide()", "onPluginDrop(int,int,QString)"}));
    EXPECT_EQ(view.properties, QStringList({"visible"}));
    const pluginshell::PageSurface handing = pluginshell::PageSurfaceOf(&HandingObject::staticMetaObject);
    EXPECT_EQ(handing.methods, QStringList({"self()", "none()", "text()"}));
    EXPECT_TRUE(handing.signalList.isEmpty());
    EXPECT_EQ(handing.properties, QStringList({"count"}));
}

// What a slot returns reaches the page behind its page surface as well;
// properties read and write through the window object.
TEST_F(PageLoad, ObjectsHandedToThePageShowOnlyTheirSurface) {
    TestHost host;
    TestView view(&host, nullptr, QStringLiteral("/kavro-test/index.html"));
    view.addPageObject([](QWebFrame* frame) { return new HandingObject(frame, "KavroHanding"); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    EXPECT_EQ(view.eval("var s = KavroHanding.self(); [typeof s.deleteLater, typeof s.destroyed, typeof s.objectName,"
                        " typeof s.addJSObject, s.text(), KavroHanding.none() === null].join()"),
              "undefined,undefined,undefined,undefined,t,true");
    EXPECT_EQ(view.eval("s.count = 7; KavroHanding.count"), "7");
    EXPECT_EQ(static_cast<HandingObject*>(view.pageObject(0))->count(), 7);
    view.eval("try { s.deleteLater(); } catch (e) {}");
    QPointer<KavroJSInteropQt> object = view.pageObject(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(object);
}

// A page object whose signal hands the page a native object, as the touch
// signals hand it their mediator.
class SignallingObject : public KavroJSInteropQt {
    Q_OBJECT
public:
    using KavroJSInteropQt::KavroJSInteropQt;
public slots:
    QString text() { return QStringLiteral("t"); }
    QObject* self() { return this; }
signals:
    void handed(QObject* object);
};

// A signal's native arguments reach the page's handlers behind their page
// surface, as slot results do: a handler can neither delete one nor reach
// QObject's members, and the object stays; the error its attempt throws
// reaches the console (from a timer: an error leaving a handler during the
// bridge's delivery would crash the process). Handlers connect and disconnect
// in the bridge's forms (a function; an object with a function or the name
// of one), a function never connected is the bridge's error, and the page
// still emits the signal, its surface objects arriving as the native ones.
TEST_F(PageLoad, SignalArgumentsReachThePageBehindTheirSurface) {
    TestHost host;
    TestView view(&host, nullptr, QStringLiteral("/kavro-test/index.html"));
    pagetest::ConsolePage* console = pagetest::recordConsole(&view);
    view.addPageObject([](QWebFrame* frame) { return new SignallingObject(frame, "KavroSignalling"); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    auto* object = static_cast<SignallingObject*>(view.pageObject(0));
    QPointer<KavroJSInteropQt> alive = object;
    view.eval(
        "var seen = [];"
        "function first(o) {"
        "  seen.push([typeof o.deleteLater, typeof o.destroyed, typeof o.objectName, o.text(),"
        "             o === KavroSignalling].join());"
        "  o.deleteLater();"
        "}"
        "var receiver = {name: 'r', on: function (o) { seen.push(this.name + ' ' + o.text()); }};"
        "KavroSignalling.handed.connect(first);"
        "KavroSignalling['handed(QObject*)'].connect(receiver, 'on');"
        "KavroSignalling.handed.connect(receiver, function (o) { seen.push(this.name + ' fn ' + o.text()); });");
    for (int i = 0; i < 2; ++i) {
        emit object->handed(object);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(alive);
    }
    EXPECT_EQ(view.eval("seen.join('|')"),
              "undefined,undefined,undefined,t,true|r t|r fn t|"
              "undefined,undefined,undefined,t,true|r t|r fn t");
    EXPECT_TRUE(pagetest::waitFor([&] { return console->messages.size() == 2; }));
    for (const QString& message : console->messages) {
        EXPECT_TRUE(message.contains(QStringLiteral("TypeError"))) << message.toStdString();
    }
    EXPECT_TRUE(alive);

    EXPECT_EQ(view.eval("KavroSignalling.handed.disconnect(first);"
                        "KavroSignalling['handed(QObject*)'].disconnect(receiver, 'on'); seen = []; 'done'"),
              "done");
    emit object->handed(object);
    EXPECT_EQ(view.eval("seen.join('|')"), "r fn t");
    EXPECT_EQ(view.eval("[(function () { try { KavroSignalling.handed.connect(5); return 'connected'; }"
                        " catch (e) { return e.name; } })(), (function () { try {"
                        " KavroSignalling.handed.disconnect(function () {}); return 'disconnected'; }"
                        " catch (e) { return 'refused'; } })(), Object.isFrozen(KavroSignalling.handed)].join()"),
              "TypeError,refused,true");

    QObject* arrived = nullptr;
    QObject::connect(object, &SignallingObject::handed, [&](QObject* o) { arrived = o; });
    view.eval("KavroSignalling.handed(KavroSignalling.self()); 1");
    EXPECT_EQ(arrived, object);
}

// A name added to a document's window a second time keeps its first object
// and costs the page no script error.
TEST_F(PageLoad, ANameJoinsADocumentOnce) {
    TestHost host;
    TestView view(&host, nullptr, QStringLiteral("/kavro-test/index.html"));
    pagetest::ConsolePage* console = pagetest::recordConsole(&view);
    view.addPageObject([](QWebFrame* frame) { return new pagetest::EchoObject(frame, "KavroTestObject"); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    pagetest::EchoObject other(nullptr, "KavroOther");
    QWebFrame* frame = view.page()->mainFrame();
    pluginshell::AddWindowObject(frame, QStringLiteral("KavroTestObject"), view.pageObject(0));
    pluginshell::AddWindowObject(frame, QStringLiteral("KavroTestObject"), &other);
    int echoes = 0;
    QObject::connect(&other, &pagetest::EchoObject::echoed, [&] { ++echoes; });
    pagetest::recordSignals(frame, {"KavroTestObject"});
    view.eval("KavroTestObject.echo('x')");
    EXPECT_EQ(pagetest::recordedSignals(frame).size(), 1);
    EXPECT_EQ(echoes, 0);
    EXPECT_TRUE(console->messages.isEmpty()) << console->messages.join('\n').toStdString();
}

}  // namespace

#include "page_load_test.moc"
