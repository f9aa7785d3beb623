// The host's page framework in the real web kit (offscreen), with the host
// window as the plug-ins' host: a test page built only from the framework,
// every host file that the pages load, the synchronous channel against the
// settings file as Python's json reads it, the page menu, and the actions
// of "qkavroapp". The framework's string table is checked with Python's
// json; clicks are QTest mouse clicks on the elements' boxes.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QAction>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "AnalyticsTestSupport.h"
#include "ApplicationObject.h"
#include "FacadeTestSupport.h"
#include "GaugeTestSupport.h"
#include "HostWindow.h"
#include "SettingsTestSupport.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"
#include "kavro/testing/Support.h"

// The test page's resources, linked from a static library.
static void initTestPages() {
    // Q_INIT_RESOURCE declares the resource's init function where it expands, so it has to be used
    // outside any namespace; that is why this helper stands above the unnamed one. A resource in a
    // static library is not registered without this call, and the page's paths would then not be
    // found.
    Q_INIT_RESOURCE(hostpages);
}

namespace {

namespace kt = kavro::testing;
using kavro::host::ApplicationObject;
using kavro::host::HostWindow;

// The host files that the page bundles load, by group, in a working order.
const std::vector<std::string> kLibraries = {
    "qrc:/external/jquery/jquery-2.1.1.min.js", "qrc:/external/qt/qwebchannel.js",
    "qrc:/external/jquery-ui/jquery-ui.min.js", "qrc:/external/jquery.alphanum/jquery.alphanum.js",
    "qrc:/external/lodash/lodash.min.js",       "qrc:/external/moment/moment-with-locales.min.js",
    "qrc:/external/sortable/Sortable.min.js",   "qrc:/external/notify/notify.js",
    "qrc-desktop:/external/uuid/uuid.js",       "qrc:/external/interact/interact.min.js"};
// The framework's own scripts: every script of its folder, which the
// manifest pvFramework.js loads.
std::vector<std::string> frameworkFiles() {
    // The names come from the resources compiled into the test, so a new script joins the checks
    // without an edit here. The manifest is left out because its own list,
    // KavroApp.frameworkFiles, is compared with this result.
    std::vector<std::string> files;
    for (const QString& name : QDir(QStringLiteral(":/kavro/js")).entryList({QStringLiteral("*.js")}, QDir::Files)) {
        if (name != QLatin1String("pvFramework.js")) {
            files.push_back(name.toStdString());
        }
    }
    return files;
}

// The class a module declares: "pvUIAbout" -> "KavroUIAbout".
std::string className(const std::string& module) {
    // Drops the first two characters whatever they are, so the caller has to sort out names that
    // do not follow the pattern: "tags.library" would give "Kavrogs.library". A name shorter than
    // two characters makes substr throw.
    return "Kavro" + module.substr(2);
}

// Reads the text as UTF-8. It lets a script be put together from std::string pieces, such as paths
// of the temporary folder, before it goes to eval.
QString js(const std::string& text) {
    return QString::fromStdString(text);
}

// Each test gets its own home folder, broker, bus and host window, so settings and messages do not
// carry over from one test to the next. A test first does what the page must find at its start
// (settings, chosen files, page objects through addView), then calls startPage, then talks to the
// page with eval.
class HostPages : public ::testing::Test {
protected:
    void SetUp() override {
        initTestPages();
        // Answers in place of a file dialog, which would block the test. The members are read when
        // the page asks, not here, so a test can set chosenFile or chosenFolder at any time before
        // the request.
        app()->setChooser([this](const QString&, bool folder) { return folder ? chosenFolder : chosenFile; });
    }

    // The page plug-in: entry under the test root (the built-in resources,
    // or the folder `root`).
    void addView(const QString& entry = QStringLiteral("/hostpages/index.html")) {
        // Has to run before the host starts, because host.start is what the page's loading
        // follows. Tests that add page objects or use another entry call this themselves;
        // startPage calls it for the rest.
        view = new pagetest::TestView(&host, nullptr, entry);
        // Recording begins before the start, so a script error during the first load is among the
        // messages too.
        console = pagetest::recordConsole(view);
        // Clicks go to the boxes of the elements, and the rendering test compares pixels, so the
        // page needs a real size to be laid out in.
        view->resize(900, 600);
        host.addPlugin(view, QStringLiteral("hostpages"));
    }

    // The host hands out these objects under a more general type. The casts are unchecked, so they
    // have to follow the types that the host window really creates.
    ApplicationObject* app() { return static_cast<ApplicationObject*>(host.getApplicationObject()); }
    SettingsProxyQt* settings() { return static_cast<SettingsProxyQt*>(host.getSettingsObject()); }
    QWebFrame* frame() { return view->page()->mainFrame(); }

    // Starts the host with the test page and waits for PLUGIN_READY.
    void startPage() {
        // Keeps a view that the test has already added, with its entry and page objects, instead
        // of adding a second plug-in.
        if (!view) {
            addView();
        }
        // Has to come before host.start: PLUGIN_READY is published once during the start, and a
        // recorder set up later could miss it, so that the wait below would run into its timeout.
        pagetest::recordTopics(frame());
        // A modifiable array, because argv takes char* and not string literals; the list ends with
        // a null pointer that argc does not count.
        char name[] = "kavro-host";
        char* argv[] = {name, nullptr};
        host.start(1, argv, broker.port());
        host.show();
        // Polls for up to ten seconds and prints the page's console on failure, as a script error
        // is the likely cause. The ASSERT form needs a function returning void, and it leaves this
        // helper only, not the test that called it.
        ASSERT_TRUE(pagetest::waitFor([&] { return !pagetest::topicData(frame(), "pluginReady").empty(); }, 10000))
            << console->messages.join(QLatin1Char('\n')).toStdString();
        // Signals are recorded from readiness on, so what qkavroapp emits during the start is not
        // in the lists that tests compare.
        pagetest::recordSignals(frame(), {QStringLiteral("qkavroapp")});
    }

    // The comma expression runs ensureApplication and keeps true. Members are built in the order
    // of declaration, so this one has to stay first: Qt needs the application object before any
    // widget, and the host window and the view are widgets.
    bool application = (pagetest::ensureApplication(), true);
    // Stands before the host so that the settings are already read and written in the temporary
    // home when the host is built.
    kt::TempHome home;
    kt::TempDir files;
    // The order of these three matters: the bus takes the broker's port and the host takes the
    // bus. They are destroyed in reverse, so the host goes first and never outlives the bus it
    // points to.
    kt::MosquittoBroker broker;
    PVMsgBus bus{"kavrohost", "127.0.0.1", broker.port()};
    HostWindow host{&bus};
    pagetest::TestView* view = nullptr;  // owned by the host window's stack
    pagetest::ConsolePage* console = nullptr;
    QString chosenFile;
    QString chosenFolder;
};

TEST_F(HostPages, TestPageStartsUnderTheHostAndItsModalOpensAndClosesOnClicks) {
    startPage();
    EXPECT_TRUE(console->messages.isEmpty()) << console->messages.join(QLatin1Char('\n')).toStdString();
    const std::vector<QJsonValue> ready = pagetest::topicData(frame(), "pluginReady");
    // Exactly one is expected: a second one would mean that the plug-in started twice.
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].toObject()["plugin"].toString(), "KavroTestPlugin");

    // The string table's entities are markup; the card shows them decoded.
    EXPECT_EQ(view->eval("$('.KavroUITestCard .card-title').text()"), "Trail & Summit");
    // The sign is two bytes in the literal; fromUtf8 turns them back into the one character that
    // the page shows.
    EXPECT_EQ(view->eval("$('.KavroUITestCard .card-unit').text()"), QString::fromUtf8("12\u00b0"));
    EXPECT_EQ(view->eval("$('.KavroUITestModal').css('display')"), "none");

    ASSERT_TRUE(pagetest::clickSelector(view, QStringLiteral(".KavroUITestCard .open-modal")));
    // Opening is polled, while the close below is checked right after its click, so closing has to
    // take effect within the click itself.
    ASSERT_TRUE(pagetest::waitForScript(frame(), "$('.KavroUITestModal').css('display') !== 'none'"));
    EXPECT_EQ(view->eval("$('.KavroUITestModal .modal-text').text()"), "Details of the clip");
    ASSERT_TRUE(pagetest::clickSelector(view, QStringLiteral(".KavroUITestModal .modal-close")));
    EXPECT_EQ(view->eval("$('.KavroUITestModal').css('display')"), "none");
    // Boils the record down to the two modal topics, each as "topic:modal", for example
    // "openModal:KavroUITestModal". One comparison then covers the number, the order and the
    // target of the messages.
    std::vector<std::string> modalTopics;
    for (const QJsonValue& r : pagetest::recordedTopics(frame())) {
        const QString topic = r.toObject()["topic"].toString();
        if (topic == "openModal" || topic == "closeModal") {
            modalTopics.push_back(topic.toStdString() + ":" +
                                  r.toObject()["data"].toObject()["modal"].toString().toStdString());
        }
    }
    EXPECT_EQ(modalTopics, (std::vector<std::string>{"openModal:KavroUITestModal", "closeModal:KavroUITestModal"}));

    // A synchronous publish runs every subscriber in order, also after one
    // throws; a removed handle gets nothing.
    EXPECT_EQ(view->eval(R"(
        var ran = [];
        KavroApp.subscribe('t', function (d) { ran.push('a' + d.n); });
        KavroApp.subscribe('t', function () { throw new Error('boom'); });
        var gone = KavroApp.subscribe('t', function () { ran.push('gone'); });
        KavroApp.subscribe('t', function (d) { ran.push('c' + d.n); });
        gone.remove();
        KavroApp.publish('t', {n: 1}, true);
        var direct = ran.join(',');
        KavroApp.publish('t', {n: 2});
        direct + '|' + ran.join(',')
    )"),
              "a1,c1|a1,c1");
    // The publish without the third argument has not reached its subscribers when the script ends,
    // which is why both halves of the result above are the same "a1,c1". It arrives later, from
    // the event loop. The variable ran is a global of the page, so this later script can still
    // read it.
    EXPECT_TRUE(pagetest::waitForScript(frame(), "ran.join(',') === 'a1,c1,a2,c2'"));
    // The throwing subscriber runs once for each of the two publishes, hence two messages. The one
    // after it has already added c2 when the wait above ends, so the second message has been
    // written by now.
    EXPECT_TRUE(console->messages.filter(QStringLiteral("subscriber of t failed")).size() == 2)
        << console->messages.join(QLatin1Char('\n')).toStdString();

    // The drop-down: open the list, pick the second option.
    ASSERT_TRUE(pagetest::clickSelector(view, QStringLiteral(".KavroUITestDropDown .dropdown-selected")));
    // The index counts from 0, so 1 is the second option.
    ASSERT_TRUE(pagetest::clickSelector(view, QStringLiteral(".KavroUITestDropDown .dropdown-option[data-index='1']")));
    const std::vector<QJsonValue> picked = pagetest::topicData(frame(), "userPickResolution");
    ASSERT_EQ(picked.size(), 1u);
    // The value has to be the text "720": toString gives an empty string for a JSON number.
    EXPECT_EQ(picked[0].toObject()["value"].toString(), "720");

    // The rendered page draws the card's text: hiding the text changes the
    // pixels inside the card's box.
    const QRect box = frame()->findFirstElement(QStringLiteral(".KavroUITestCard .card-title")).geometry();
    // An empty box would leave nothing meaningful to compare, so it ends the test here.
    ASSERT_FALSE(box.isEmpty());
    const QImage shown = pagetest::renderPage(view).copy(box);
    // With visibility the element keeps its place, unlike with display, so the same box can be cut
    // from both pictures and only the text differs. The trailing 1 makes the script's result a
    // plain number instead of a jQuery object.
    view->eval("$('.KavroUITestCard .card-title').css('visibility', 'hidden'); 1");
    const QImage hidden = pagetest::renderPage(view).copy(box);
    EXPECT_NE(shown, hidden);
}

// Follows a chosen file's name from the host's chooser to the card, then passes marked-up text to
// the flash message and the drop-down directly.
TEST_F(HostPages, FileNamesWithMarkupAreShownAsText) {
    // A legal file name that is also markup. If it were inserted as markup, the image would fail
    // to load, its handler would set window.__ran, and the bold part would become an element; the
    // checks below look for each of these.
    const std::string name = "<img src=x onerror=\"window.__ran=1\">clip & <b>bold.mp4";
    ASSERT_TRUE(kt::writeFile(files.file(name), "x"));
    chosenFile = QString::fromStdString(files.file(name));
    startPage();
    view->eval("KavroApp.publish('userChooseFile', {}, true); 1");
    // The name comes back after the publish has returned, so the card's text is polled until it is
    // no longer empty.
    ASSERT_TRUE(pagetest::waitForScript(frame(), "$('.KavroUITestCard .card-file').text() !== ''"));
    EXPECT_EQ(view->eval("$('.KavroUITestCard .card-file').text()"), QString::fromStdString(name));
    EXPECT_EQ(view->eval("$('.KavroUITestCard .card-file').attr('title')"), QString::fromStdString(name));
    // Counts of elements are turned into text by String, since eval's result is compared as a
    // string.
    EXPECT_EQ(view->eval("String($('.KavroUITestCard img, .KavroUITestCard b').length)"), "0");
    // The condition is never true, so this is a fixed pause of 200 ms and its false result is
    // ignored.
    pagetest::waitFor([] { return false; }, 200);  // an image's error handler would have run by now
    EXPECT_EQ(view->eval("String(window.__ran)"), "undefined");
    // The same through the flash message and the drop-down's labels.
    EXPECT_EQ(view->eval(js(R"(
        KavroApp.populateNamespace();
        var el = document.createElement('div'); document.body.appendChild(el);
        var f = new KavroApp.KavroUIBaseFlashMessage(el); f.flash(')" +
                            std::string("<i>x</i>") + R"(');
        var d = document.createElement('div'); document.body.appendChild(d);
        var dd = new KavroApp.KavroUIBaseDropDown(d); dd.setOptions([{value: 1, label: '<u>u</u>'}]);
        [el.querySelectorAll('i').length, d.querySelectorAll('u').length, $(el).find('.flash-text').text()].join(',')
    )")),
              "0,0,<i>x</i>");
}

// The value helpers the page modules share, on the test page (which loads
// the framework through its manifest): each case gives the result as JSON
// and what onError was told.
TEST_F(HostPages, ValueHelpersReadRepliesAsThePagesExpect) {
    startPage();
    // Puts a helper on the window that calls one framework function and returns "value|reasons",
    // the reasons joined by semicolons. An empty part after the bar therefore means that onError
    // was not called.
    view->eval(R"(
        window.run = function (f, text) {
            var told = [];
            var value = KavroApp[f](text, function (reason) { told.push(reason); });
            return JSON.stringify(value) + '|' + told.join(';');
        }; 1)");
    // Each row holds the function, the argument as script source and the expected answer. The
    // quotes inside the source count: "'null'" passes the four-letter text, while "undefined"
    // passes the value itself.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"parseJson", "'{\"a\": [1, 2]}'", "{\"a\":[1,2]}|"},
        {"parseJson", "'[1]'", "[1]|"},
        {"parseJson", "'5'", "5|"},
        {"parseJson", "'null'", "null|"},
        {"parseJson", "({b: 2})", "{\"b\":2}|"},
        {"parseJson", "'{\"a\": '", "null|does not parse: SyntaxError"},
        {"parseJson", "undefined", "null|does not parse: SyntaxError"},
        {"parseJsonObject", "'{\"a\": 1}'", "{\"a\":1}|"},
        {"parseJsonObject", "'[]'", "[]|"},
        {"parseJsonObject", "'5'", "null|is not an object"},
        {"parseJsonObject", "'null'", "null|is not an object"},
        {"parseJsonObject", "'\"text\"'", "null|is not an object"},
        {"parseJsonObject", "'nope'", "null|does not parse: SyntaxError"},
    };
    for (const auto& [f, text, expected] : cases) {
        // The error's own words after its kind are the web kit's.
        std::string got = view->eval(js("run('" + f + "', " + text + ")")).toStdString();
        // The 11 is the length of "SyntaxError". For "null|does not parse: SyntaxError", 32
        // characters long, the last 11 match, so the answer is cut to 32 and whatever follows the
        // error's kind is ignored. The size test comes first because a short row such as "5|"
        // would make the subtraction wrap around and compare throw.
        if (expected.size() > 11 && expected.compare(expected.size() - 11, 11, "SyntaxError") == 0) {
            got = got.substr(0, expected.size());
        }
        EXPECT_EQ(got, expected) << f << "(" << text << ")";
    }
    // An object passes as the very same object; no onError is needed.
    EXPECT_EQ(view->eval("var o = {}; String(KavroApp.parseJson(o) === o && KavroApp.parseJsonObject('x') === null)"),
              "true");
    // Presence counts, not truth: a key holding undefined or 0 is there, an inherited one such as
    // toString is not. The object made with a null prototype has no hasOwnProperty of its own to
    // call, and null or undefined must answer false instead of throwing.
    EXPECT_EQ(view->eval(R"(
        var bare = Object.create(null); bare.k = 0;
        [KavroApp.has({a: undefined}, 'a'), KavroApp.has({}, 'toString'), KavroApp.has(null, 'a'),
         KavroApp.has(undefined, 'a'), KavroApp.has(bare, 'k'), KavroApp.has(bare, 'j')].join(','))"),
              "true,false,false,false,true,false");
    // The failed parses above, including the one without an onError, have to stay off the console.
    EXPECT_TRUE(console->messages.isEmpty()) << console->messages.join(QLatin1Char('\n')).toStdString();
}

// Loads the libraries and the framework from a page written into the temporary folder, then checks
// the manifest's list, the declared classes, each library's basic work and the pictures.
TEST_F(HostPages, EveryHostFileThePagesLoadLoadsWithoutAScriptError) {
    // The inline script wraps XMLHttpRequest.open ahead of all other scripts, so each address
    // requested that way is noted in asked from the beginning; a check further down searches that
    // list for template files.
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<link rel=\"stylesheet\" href=\"qrc-desktop:/kavro/css/main.css\">"
        "<script>window.asked = []; (function (open) { XMLHttpRequest.prototype.open = function (m, u) {"
        " asked.push(String(u)); return open.apply(this, arguments); }; })(XMLHttpRequest.prototype.open);</script>";
    // Script elements run in the order of the page, so the order of kLibraries is kept: jQuery UI,
    // for one, needs jQuery to be there already.
    for (const std::string& src : kLibraries) {
        html += "<script src=\"" + src + "\"></script>";
    }
    html += "<script src=\"qrc-desktop:/kavro/js/pvFramework.js\"></script>";
    // Each element's class names the component that createComponents builds in it; the list at the
    // end is for the jQuery UI check.
    html +=
        "</head><body><div class=\"KavroUIHeader\"></div><div class=\"KavroUIAbout\"></div>"
        "<div class=\"KavroUIAlertCard\"></div><div class=\"KavroUIAlertCtaModal\"></div>"
        "<div class=\"KavroUISoftwareUpdateModal\"></div><div class=\"KavroUINotificationList\"></div>"
        "<ul id=\"list\"><li>a</li><li>b</li></ul></body></html>";
    ASSERT_TRUE(pagetest::writePageFile(files.path(), "all.html", html));
    addView(QStringLiteral("/all.html"));
    const std::string root = files.path();
    char name[] = "kavro-host";
    char flag[] = "-qrc-test";
    // argv needs modifiable, null-terminated text, so the path is copied into a vector and the
    // zero is added by hand. The vector stays alive through the call to start.
    std::vector<char> folder(root.begin(), root.end());
    folder.push_back('\0');
    char* argv[] = {name, flag, folder.data(), nullptr};
    // Started here and not by startPage because of the two extra arguments, the flag and the
    // folder, which make that folder the test root. Topics and signals are therefore not recorded
    // in this test.
    host.start(3, argv, broker.port());
    // No readiness topic is awaited for this page, so the wait is for the finished document and
    // for the framework's global object.
    ASSERT_TRUE(pagetest::waitForScript(frame(), "document.readyState === 'complete' && !!window.KavroApp"));
    view->eval("KavroApp.populateNamespace(); KavroApp.createComponents(document.body); 1");
    EXPECT_TRUE(console->messages.isEmpty()) << console->messages.join(QLatin1Char('\n')).toStdString();
    // The manifest loads every script of the framework's folder, each once.
    std::vector<std::string> files = frameworkFiles();
    // From here on files means this list and hides the fixture's folder of the same name. The
    // lower bound keeps the comparison below from passing with two empty lists.
    ASSERT_GT(files.size(), 30u);
    std::vector<std::string> listed;
    for (const QString& f : view->eval("KavroApp.frameworkFiles.join(',')").split(QLatin1Char(','))) {
        listed.push_back(f.toStdString());
    }
    // The order in the manifest does not count here, so its list is sorted first. Duplicates are
    // kept, so a script listed twice makes the lists differ.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, files);
    // The suffix match finds the element whatever the scheme in front of the path; a count of 1
    // shows that the module was added to the page once.
    EXPECT_EQ(view->eval("String(document.querySelectorAll('script[src$=\"/kavro/js/pvUIAlert.js\"]').length)"), "1");
    for (const std::string& file : files) {
        // Cuts off the three characters of ".js".
        const std::string m = file.substr(0, file.size() - 3);
        // These four are not looked up by a class name built from their file name.
        if (m == "tags.library" || m == "pvMoleculeFramework" || m == "pvDesktopAppPlugin" || m == "pvMenu") {
            continue;
        }
        // Six modules have to be plain objects and the remaining ones constructors: pvTime has to
        // give "object" for KavroTime, pvUIAbout "function" for KavroUIAbout. A class that was not
        // registered gives "undefined" and fails either way.
        EXPECT_EQ(view->eval(js("typeof KavroApp.classes['" + className(m) + "']")),
                  m == "pvAnalyticsConstants" || m == "pvTime" || m == "pvUrl" || m == "pvValid" || m == "pvDate" ||
                          m == "pvAlertLookup"
                      ? "object"
                      : "function")
            << m;
    }
    // The libraries are there and work together: jQuery 2.1.1 with the
    // jQuery UI widgets, lodash, moment, Sortable, the web channel, uuid.
    EXPECT_EQ(view->eval("jQuery.fn.jquery"), "2.1.1");
    // The class ui-sortable is set by the jQuery UI widget, so finding it shows that the widgets
    // attached themselves to this very jQuery.
    EXPECT_EQ(view->eval("$('#list').sortable().draggable(); String($('#list').hasClass('ui-sortable'))"), "true");
    EXPECT_EQ(view->eval("String(_.sum([1, 2, 3]))"), "6");
    EXPECT_EQ(view->eval("moment.utc('2026-03-04').format('YYYY/MM/DD')"), "2026/03/04");
    EXPECT_EQ(view->eval("typeof Sortable.create + typeof QWebChannel + typeof interact + typeof $.fn.alphanum"),
              "functionfunctionfunctionfunction");
    // The pattern is that of a random UUID: the third group starts with the version digit 4 and
    // the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegExp(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))
                    .exactMatch(view->eval("uuid.v4()")));
    EXPECT_EQ(view->eval("$('.KavroUIHeader .header-bar').length + ',' + $('.KavroUIAbout').css('display')"), "1,none");
    // The library's components carry their markup: none asks for a
    // template file, of which the bundle has none.
    EXPECT_EQ(view->eval("asked.filter(function (u) { return /\\/kavro\\/html\\//.test(u); }).join(' ')"), "");

    // The spinner pictures the pages preload and show.
    view->eval(R"(
        window.sizes = [];
        var names = ['loading-animation-150-white.gif'];
        for (var i = 0; i < 30; ++i) names.push('16x16_spinner_' + i + '.png');
        names.forEach(function (n) {
            var img = new Image();
            img.onload = function () { sizes.push(img.naturalWidth); };
            img.onerror = function () { sizes.push('missing ' + n); };
            img.src = 'qrc:/external/images/' + n;
        }); 1)");
    // A picture that fails adds an entry as well, so the list reaches 31 (one animation and 30
    // spinner steps) in either case, and a missing file shows up by name below instead of as a
    // timeout.
    ASSERT_TRUE(pagetest::waitForScript(frame(), "sizes.length === 31"));
    // Loads finish in any order, so the widths are counted and not compared as a list.
    EXPECT_EQ(view->eval("sizes.filter(function (s) { return s === 16; }).length + ',' + sizes.filter(function (s) { "
                         "return s === 150; }).length"),
              "30,1")
        << view->eval("JSON.stringify(sizes)").toStdString();
}

TEST_F(HostPages, SynchronousKeysAnswerWhatTheSettingsFileHolds) {
    // The settings are made before the start, with values of different kinds (booleans, text,
    // numbers), so the page has something definite to answer.
    settings()->SetAutoPlayVideos(true);
    settings()->SetLoopMediaPlayback(true);
    settings()->SetTelemetryUnits(QStringLiteral("metric"));
    settings()->SetShowCloudMedia(false);
    settings()->SetShowUnavailableMedia(true);
    // The two numbers differ, so an answer given under the other's key would show.
    settings()->SetValueForKey("FrameExtractionFrameRate", 1001);
    settings()->SetValueForKey("FrameExtractionFrameScale", 30000);
    startPage();
    const QJsonObject stored =
        QJsonDocument::fromJson(QByteArray::fromStdString(settingstest::storedSettings(home.home()))).object();
    // Text that does not parse also gives an empty object, so this catches an unreadable file
    // before the comparisons.
    ASSERT_FALSE(stored.isEmpty());
    // The page collects all the answers in one JSON object, which keeps their types: a setting
    // returned as the text "true" would not equal the stored true.
    const QJsonObject answered = QJsonDocument::fromJson(view->eval(R"(
        var c = KavroApp.SynchronousChannel();
        JSON.stringify({AUTO_PLAY: c.getValue('AUTO_PLAY'), LOOP_PLAYBACK: c.getValue('LOOP_PLAYBACK'),
                        TELEMETRY_UNITS: c.getValue('TELEMETRY_UNITS'), SHOW_CLOUD: c.getValue('SHOW_CLOUD'),
                        SHOW_UNAVAILABLE: c.getValue('SHOW_UNAVAILABLE'),
                        FRAME_EXTRACTION_FRAME_RATE: c.getValue('FRAME_EXTRACTION_FRAME_RATE'),
                        FRAME_EXTRACTION_FRAME_SCALE: c.getValue('FRAME_EXTRACTION_FRAME_SCALE')}))")
                                                             .toUtf8())
                                     .object();
    // Each answer is the value stored under the setting's key in the file.
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"AUTO_PLAY", kSettings_AutoPlayVideos},
        {"LOOP_PLAYBACK", kSettings_LoopMediaPlayback},
        {"TELEMETRY_UNITS", kSettings_TelemetryUnits},
        {"SHOW_CLOUD", kSettings_ShowCloudMedia},
        {"SHOW_UNAVAILABLE", kSettings_ShowUnavailableMedia},
        {"FRAME_EXTRACTION_FRAME_RATE", "FrameExtractionFrameRate"},
        {"FRAME_EXTRACTION_FRAME_SCALE", "FrameExtractionFrameScale"}};
    for (const auto& [key, stored_as] : keys) {
        // Has to come first: a key missing on both sides would give two undefined values, which
        // compare as equal.
        ASSERT_TRUE(stored.contains(QLatin1String(stored_as))) << stored_as;
        EXPECT_EQ(answered[QLatin1String(key)], stored[QLatin1String(stored_as)]) << key;
    }
    // The loop shows only that page and file agree; these fixed values show that they agree on
    // what was set above.
    EXPECT_EQ(answered["AUTO_PLAY"], QJsonValue(true));
    EXPECT_EQ(answered["TELEMETRY_UNITS"], QJsonValue("metric"));
    EXPECT_EQ(answered["SHOW_CLOUD"], QJsonValue(false));
    EXPECT_EQ(answered["FRAME_EXTRACTION_FRAME_SCALE"], QJsonValue(30000));

    // FILE_AVAILABLE: a readable file, not a folder or a missing name.
    ASSERT_TRUE(kt::writeFile(files.file("clip one.mp4"), "x"));
    // Asks about four things in one script: an existing file with a space in its name, the folder,
    // a missing file, and an empty argument list, which has to answer false instead of failing.
    const std::string check = "[c.getValue('FILE_AVAILABLE', ['" + files.file("clip one.mp4") +
                              "']), c.getValue('FILE_AVAILABLE', ['" + files.path() +
                              "']), c.getValue('FILE_AVAILABLE', ['" + files.file("gone.mp4") +
                              "']), c.getValue('FILE_AVAILABLE', [])].join(',')";
    EXPECT_EQ(view->eval(js("var c = KavroApp.SynchronousChannel(); " + check)), "true,false,false,false");
}

// A first start keeps the import folder that imports use, "Kavro" in the
// user's Pictures, as the setting: the pages read it (the storyteller saves
// there) and the settings file holds it.
TEST_F(HostPages, AFirstStartStoresTheDefaultImportFolder) {
    // Comes before the start so that the setting is already there when the page asks for it. The
    // Pictures folder is the one in the fixture's temporary home.
    host.storeDefaultImportFolder();
    startPage();
    const QString expected = QString::fromStdString(home.home() + "/Pictures/Kavro");
    EXPECT_EQ(view->eval(QStringLiteral("KavroApp.SynchronousChannel().getValue('OFFLOAD_URI')")), expected);
    EXPECT_EQ(settings()->GetOffloadDirectory(), expected);
    const QJsonObject stored =
        QJsonDocument::fromJson(QByteArray::fromStdString(settingstest::storedSettings(home.home()))).object();
    EXPECT_TRUE(stored.contains(QLatin1String(kSettings_OffloadDirURI)));
}

// Every key a plug-in page asks the synchronous channel for by name is one
// the host answers (the keys read from the pages' sources by Python); the
// moment editor is on, with every tool.
TEST_F(HostPages, EveryKeyThePagesAskForIsAnswered) {
    // The script knows three spellings: getValue on SynchronousChannel(), _sync or channel, then
    // SYNC.NAME, then syncValue. It finds names in double quotes made of capitals, digits and
    // underscores; a key put together at run time, or written in single quotes, is not found and
    // so not checked.
    const kt::ProcessResult found = kt::run(
        {"python3", "-c",
         "import glob,re,sys\n"
         "keys=set()\n"
         "for f in glob.glob(sys.argv[1]+'/*/ui/kavro/js/*.js'):\n"
         "    t=open(f,encoding='utf-8').read()\n"
         "    keys|=set(re.findall(r'(?:SynchronousChannel\\(\\)|_sync|channel)\\.getValue\\(\\s*\"([A-Z0-9_]+)\"',t))\n"
         "    keys|=set(re.findall(r'\\bSYNC\\.([A-Z0-9_]+)',t))\n"
         "    keys|=set(re.findall(r'syncValue\\(\\s*\"([A-Z0-9_]+)\"',t))\n"
         "print(','.join(sorted(keys)))\n",
         PLUGINS_SOURCE_DIR});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    // Drops the line break that Python's print adds, which would otherwise end up inside the
    // script's string literal.
    const std::string keys = found.out.substr(0, found.out.find('\n'));
    // The storyteller's open and the moment editor's tools are among them.
    ASSERT_NE(keys.find("MANUAL_EDIT_ENABLED"), std::string::npos) << keys;
    // The comma tells this key from MANUAL_EDIT_ENABLED. The keys are sorted, so the shorter name
    // stands before the longer one and a comma has to follow it.
    ASSERT_NE(keys.find("MANUAL_EDIT,"), std::string::npos) << keys;
    startPage();
    // (A file's frame counts, FILE_METADATA, are read through the media
    // metadata object when the channel has none.)
    EXPECT_EQ(view->eval(js("var known = KavroApp.KavroSynchronousChannel.keys();"
                            "JSON.stringify('" +
                            keys +
                            "'.split(',').filter(function (k) {"
                            " return known.indexOf(k) < 0 && k !== 'FILE_METADATA'; }))")),
              "[]");
    // The answer is compared as text, so the order of the tools counts as well as their values.
    EXPECT_EQ(view->eval("var c = KavroApp.SynchronousChannel(); JSON.stringify([c.getValue('MANUAL_EDIT_ENABLED'),"
                         " c.getValue('MANUAL_EDIT')])"),
              R"([true,{"slip":true,"framing":true,"trim":true,"enhance":true,"crop":true,"audio":true,)"
              R"("title":true,"gauges":true,"bumpers":true}])");
}

TEST_F(HostPages, PlayerKeysAnswerWhatThePlayerFacadeHolds) {
    KavroEditQtPlayer* player = nullptr;
    addView();
    // The function is given the page's frame and builds the object on it; it is registered before
    // startPage so that the object belongs to the page from its start. The assignment keeps a
    // pointer for the test, and the check for null below shows that the function has run.
    view->addPageObject([&](QWebFrame* f) { return player = new KavroEditQtPlayer(f); });
    startPage();
    ASSERT_NE(player, nullptr);
    // Reads the facade anew at each call, so the same comparison works before and after a playlist
    // is loaded. String and QString::number bring both sides to the same decimal text.
    const auto compare = [&](const char* when) {
        const std::vector<std::pair<const char*, unsigned>> held = {
            {"EXPORT_FRAME_WIDTH", player->ExportPropertyFrameWidth()},
            {"EXPORT_FRAME_HEIGHT", player->ExportPropertyFrameHeight()},
            {"EXPORT_FRAME_RATE", player->ExportPropertyFrameRate()},
            {"EXPORT_FRAME_SCALE", player->ExportPropertyFrameScale()},
            {"HIGHEST_RES_WIDTH", player->HighestResVisualPropertyFrameWidth()},
            {"HIGHEST_RES_HEIGHT", player->HighestResVisualPropertyFrameHeight()},
            {"HIGHEST_FRAME_RATE", player->HighestResVisualPropertyFrameRate()},
            {"HIGHEST_FRAME_SCALE", player->HighestResVisualPropertyFrameScale()}};
        for (const auto& [key, value] : held) {
            EXPECT_EQ(view->eval(js("String(KavroApp.SynchronousChannel().getValue('" + std::string(key) + "'))")),
                      QString::number(value))
                << key << " " << when;
        }
    };
    compare("without a playlist");
    // The clip needs ffmpeg. Without it the test is skipped here, after the comparison for the
    // empty player has already run.
    if (facadetest::HdClip().empty()) {
        GTEST_SKIP() << "ffmpeg could not make the clip";
    }
    const std::string doc = facadetest::Document(
        {facadetest::VideoEntry(facadetest::HdClip(), facadetest::ClipSeconds(facadetest::HdClip()))});
    ASSERT_EQ(player->SetPlayList(QString::fromStdString(doc)), 0);
    // Pins one real number, so that the second comparison cannot pass with both sides still at the
    // values of an empty player.
    ASSERT_EQ(player->HighestResVisualPropertyFrameWidth(), 1280u);
    compare("with a 1280x720 clip");
}

TEST_F(HostPages, GaugeKeysAnswerWhatThePlayerFacadeAndItsEntryHold) {
    KavroEditQtPlayer* player = nullptr;
    addView();
    view->addPageObject([&](QWebFrame* f) { return player = new KavroEditQtPlayer(f); });
    startPage();
    ASSERT_NE(player, nullptr);
    // Takes the arguments as the source of a script array. JSON.stringify keeps text and numbers
    // apart: an empty string comes back as two quotes, the number -1 without any.
    const auto value = [&](const std::string& key, const std::string& args) {
        return view->eval(js("JSON.stringify(KavroApp.SynchronousChannel().getValue('" + key + "', " + args + "))"));
    };
    // Nothing loaded: no gauge, full opacity, no entry.
    EXPECT_EQ(value("SELECTED_GAUGE_INDEX", "[150, 130, 1920, 1080]"), "-1");
    EXPECT_EQ(value("GAUGE_ALPHA", "[0]"), "1");
    EXPECT_EQ(value("TELEMETRY_JSON", "[]"), "\"\"");
    ASSERT_TRUE(overlaytest::StartedOverlayEngine().ok) << "gpsbabel cannot make the overlay data";
    if (gaugetest::Clip().path.empty()) {
        GTEST_SKIP() << "ffmpeg could not make the telemetry clip";
    }
    // Holds back what loading the playlist prints. The result is asserted only after the capture
    // has ended, so a failed load does not leave stdout captured.
    testing::internal::CaptureStdout();
    const int loaded = player->SetPlayList(QString::fromStdString(gaugetest::Document()));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, 0);
    gaugetest::FrameSizedOutput output;
    ASSERT_EQ(player->enginePlayer()->AddMediaPlayerVisualizer(&output), 0u);
    // Changes the second gauge only; the first one has to stay at 1, which the rows below check.
    player->SetGaugeAlpha(1, 0.5);
    float x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(player->GetGaugeDimensions(0, &x, &y, &width, &height));
    // Two points measured from the first gauge's top left corner after cutting the fractions: 20
    // pixels in, to hit the gauge itself, and 5 pixels in, to hit its resize handle.
    const std::string inside = std::to_string(int(x) + 20) + ", " + std::to_string(int(y) + 20);
    const std::string corner = std::to_string(int(x) + 5) + ", " + std::to_string(int(y) + 5);
    // Most of the expected values are asked from the facade with the same point and frame size.
    // The fixed ones are a frame of 0 by 0, where no gauge can be hit, and the untouched first
    // gauge's opacity.
    const std::vector<std::tuple<std::string, std::string, QString>> cases = {
        {"SELECTED_GAUGE_INDEX", "[" + inside + ", 1920, 1080]",
         QString::number(player->GetSelectedGaugeIndex(int(x) + 20, int(y) + 20, 1920, 1080))},
        {"SELECTED_GAUGE_INDEX", "[" + inside + ", 0, 0]", QStringLiteral("-1")},
        {"RESIZE_HANDLE_INDEX", "[0, " + corner + ", 1920, 1080]",
         QString::number(player->GetSelectedResizeHandleIndex(0, int(x) + 5, int(y) + 5, 1920, 1080))},
        {"GAUGE_ALPHA", "[1]", QString::number(player->GetGaugeAlpha(1))},
        {"GAUGE_ALPHA", "[0]", QStringLiteral("1")}};
    for (const auto& [key, args, want] : cases)
        EXPECT_EQ(value(key, args), want) << key << " " << args;
    // Fixed answers on top of the facade's, because page and facade would also agree if both
    // missed the gauge and said -1.
    EXPECT_EQ(value("SELECTED_GAUGE_INDEX", "[" + inside + ", 1920, 1080]"), "0");
    EXPECT_EQ(value("RESIZE_HANDLE_INDEX", "[0, " + corner + ", 1920, 1080]"), "0");
    EXPECT_EQ(value("GAUGE_ALPHA", "[1]"), "0.5");

    // The entry's text as the page gets it, read by Python's json, is the
    // facade's.
    const QString text = view->eval("KavroApp.SynchronousChannel().getValue('TELEMETRY_JSON', [])");
    const std::string held = files.file("held.json"), answered = files.file("answered.json");
    // Both texts go through files to Python, which compares the parsed values, so spacing and the
    // order of keys do not matter.
    ASSERT_TRUE(kt::writeFile(held, player->GetTelemetryEntryJSON().toStdString()));
    ASSERT_TRUE(kt::writeFile(answered, text.toStdString()));
    const kt::ProcessResult r =
        kt::run({"python3", "-c",
                 "import json,sys\n"
                 "a, b = (json.load(open(f)) for f in sys.argv[1:])\n"
                 "assert a == b, (a, b)\n"
                 "print(len(a['telemetry_entry']['gauges']), a['telemetry_entry']['template_name'])\n",
                 held, answered});
    // If the texts differ, the assertion stops the script before it prints, so the output is empty
    // and the error text shows both sides. Otherwise it names three gauges and the template Ride.
    EXPECT_EQ(r.out, "3 Ride\n") << r.err;
    // The output is a local of this test, while the player lives on with the page, so it is taken
    // off before it is destroyed.
    player->enginePlayer()->RemoveMediaPlayerVisualizer(&output);
}

// The share object is built on the page's frame with the fixture's bus, and the channel's answer
// has to follow what that object holds.
TEST_F(HostPages, HasAccessTokenAsksTheShareObject) {
    QtShareServiceMsgBusProxy* share = nullptr;
    addView();
    view->addPageObject([&](QWebFrame* f) { return share = new QtShareServiceMsgBusProxy(f, &bus); });
    startPage();
    ASSERT_NE(share, nullptr);
    // Credentials are set for one service, after the page has started. The other service then has
    // to answer false, which shows that the service's name in the arguments is used.
    share->SetCredentials(QStringLiteral("facebook"), QStringLiteral("token"), QStringLiteral("refresh"));
    EXPECT_EQ(view->eval("var c = KavroApp.SynchronousChannel(); [c.getValue('HAS_ACCESS_TOKEN', ['facebook']), "
                         "c.getValue('HAS_ACCESS_TOKEN', ['youtube'])].join(',')"),
              "true,false");
}

TEST_F(HostPages, MenuItemsReachThePageAsClickMenuAlsoThroughHostOperationFive) {
    startPage();
    EXPECT_EQ(app()->menuOptions(), (QStringList{QStringLiteral("PLAY"), QStringLiteral("CLIP")}));
    // Through the plug-in interface's operation 5, as a plug-in calls it.
    KavroHost* asPlugin = &host;
    // Called through the interface's type and not through the window's own, as a plug-in has no
    // other.
    asPlugin->triggerMenuItem(QStringLiteral("CLIP"));
    // Waits for the first click before the second is made, so that the order of the two records is
    // certain.
    ASSERT_TRUE(pagetest::waitFor([&] { return !pagetest::topicData(frame(), "userClickMenu").empty(); }));
    // And as a click on the host's menu item.
    host.findChild<QAction*>(QStringLiteral("PLAY"))->trigger();
    ASSERT_TRUE(pagetest::waitFor([&] { return pagetest::topicData(frame(), "userClickMenu").size() == 2; }));
    const std::vector<QJsonValue> clicks = pagetest::topicData(frame(), "userClickMenu");
    EXPECT_EQ(clicks[0].toObject()["action"].toObject()["objectName"].toString(), "CLIP");
    EXPECT_EQ(clicks[1].toObject()["action"].toObject()["objectName"].toString(), "PLAY");
    // Compared as a JSON value because a missing field would be undefined and fail, where toBool
    // would turn it into false and pass.
    EXPECT_EQ(clicks[1].toObject()["action"].toObject()["checked"], QJsonValue(false));
}

TEST_F(HostPages, ApplicationActionsAreRecordedAndSignalTheirResults) {
    // Names the address that openMontara uses; it appears again in the recorded actions below. It
    // is set before the page starts and holds for this test's scope.
    kt::ScopedEnv env{{{"KAVRO_MONTARA_URL", "kavro-montara:open"}}};
    chosenFolder = QString::fromStdString(files.path());
    chosenFile = QString::fromStdString(files.file("a.mp4"));
    std::vector<std::string> actions;
    // Listens on the host's side, independently of the page's own record of the signals. Each
    // entry is the name, a space and the detail, so an action without a detail ends in a space, as
    // "closePopup " does.
    QObject::connect(app(), &ApplicationObject::actionTaken, [&](const QString& n, const QString& d) {
        actions.push_back(n.toStdString() + " " + d.toStdString());
    });
    startPage();
    EXPECT_EQ(view->eval("qkavroapp.getWatchFolder(true); qkavroapp.getSourceFile()"), chosenFile);
    // The pop-up is a real web-kit window; a page it cannot reach still opens.
    EXPECT_EQ(view->eval("String(qkavroapp.openPopup('file:///etc/passwd', 400, 300))"), "false");
    // The answer says that the window was opened, not that the page in it has loaded. The file
    // address above is refused, so no action for it may appear in the list below.
    EXPECT_EQ(view->eval("String(qkavroapp.openPopup('http://127.0.0.1:9/signin', 400, 300))"), "true");
    ASSERT_NE(app()->popup(), nullptr);
    EXPECT_TRUE(app()->popup()->isVisible());
    EXPECT_EQ(app()->popup()->size(), QSize(400, 300));
    view->eval("qkavroapp.closePopup(); 1");
    // Closing may finish after the call has returned, so the pointer is polled until it is null.
    ASSERT_TRUE(pagetest::waitFor([&] { return app()->popup() == nullptr; }));
    // The attempt is recorded as an action although the answer is false.
    EXPECT_EQ(view->eval("String(qkavroapp.openMontara())"), "false");
    // The page's Interop() reaches the same object.
    EXPECT_EQ(view->eval("String(KavroApp.Interop().openUrl('ftp://127.0.0.1/x'))"), "false");
    // Flips whatever state the host found, so there is a change to signal on a machine with or
    // without a network.
    app()->setNetworkAvailable(!app()->isNetworkAvailable());
    pagetest::waitFor([] { return false; }, 100);

    // The exact list also shows what is absent: the refused file and ftp addresses left no action.
    EXPECT_EQ(actions, (std::vector<std::string>{
                           "getWatchFolder " + files.path(), "getSourceFile " + files.file("a.mp4"),
                           "openPopup http://127.0.0.1:9/signin", "closePopup ", "openMontara kavro-montara:open"}));
    std::vector<std::string> names;
    for (const QJsonValue& r : pagetest::recordedSignals(frame())) {
        // Whether the pop-up's address changed before it closed depends on
        // its loading.
        if (r.toObject()["signal"].toString() != "popupUrlChanged") {
            names.push_back(r.toObject()["signal"].toString().toStdString());
        }
    }
    // Five actions give five actionTaken signals, each ahead of the signal that carries its
    // result; openMontara has no such result signal. The change of the network comes last, without
    // an action.
    EXPECT_EQ(names, (std::vector<std::string>{"actionTaken", "SetWatchFolder", "actionTaken", "SetSourceFile",
                                               "actionTaken", "popupOpened", "actionTaken", "popupClosed",
                                               "actionTaken", "NetworkAvailable"}))
        << ::testing::PrintToString(names);
}

TEST_F(HostPages, AnalyticsEventsGoOutThroughTheHostsAnalyticsClient) {
    // This test connects the bus itself, because the events travel over it to the broker, where
    // the capture listens.
    ASSERT_EQ(bus.connect(), 0);
    analyticstest::EventCapture events{broker.port()};
    // The capture has to be listening before the page sends, as the broker does not hand earlier
    // events to a late subscriber.
    ASSERT_TRUE(events.ready(bus));
    startPage();
    EXPECT_EQ(
        view->eval("String(new KavroApp.KavroAnalytics().send('user_preferences_telemetry', "
                   "{event_category: 'user_preferences', measurement_unit: 'metric', allow_flag: true, count: 3}))"),
        "true");
    // Whole numbers beyond int (a library's size in bytes) keep their value;
    // a fraction and a negative one beyond int go as they are.
    EXPECT_EQ(view->eval("String(new KavroApp.KavroAnalytics().send('library_size', "
                         "{event_category: 'media', bytes: 76905100000, ratio: 0.5, low: -3000000000}))"),
              "true");
    const auto got = events.take(2);
    ASSERT_EQ(got.size(), 2u);
    // The category and type come first, then the time and the session, then the page's own fields
    // sorted by name: allow_flag precedes measurement_unit although it was sent after it. The
    // boolean and the number keep their JSON types.
    EXPECT_EQ(got[0].event,
              R"([["event",[["event_category","user_preferences"],["event_type","user_preferences_telemetry"],)"
              R"(["event_action_ts","TS"],["session_id","SESSION"],)"
              R"(["allow_flag",true],["count",3],["measurement_unit","metric"]]]])");
    // 76905100000 is above the largest 32-bit int, 2147483647, and -3000000000 is below the
    // smallest, -2147483648, so either would change if it passed through an int on its way.
    EXPECT_EQ(got[1].event, R"([["event",[["event_category","media"],["event_type","library_size"],)"
                            R"(["event_action_ts","TS"],["session_id","SESSION"],)"
                            R"(["bytes",76905100000],["low",-3000000000],["ratio",0.5]]]])");
    bus.disconnect();
}

// Needs neither the page nor the host: it reads the table from the source folder. The script
// descends through nested objects and counts the texts; any other value, a list or a number
// included, stops it with an error.
TEST(HostStringTable, IsValidJsonWithStringValuesOnly) {
    const std::string path = std::string(HOST_UI_DIR) + "/kavro/js/KavroApp.i18n.en_XX.json";
    const kt::ProcessResult r = kt::run({"python3", "-c",
                                         "import json, sys\n"
                                         "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                         "def walk(v):\n"
                                         "    if isinstance(v, dict):\n"
                                         "        return sum(walk(x) for x in v.values())\n"
                                         "    assert isinstance(v, str), v\n"
                                         "    return 1\n"
                                         "print(walk(d))",
                                         path});
    // Comes before stoi, which throws on the empty output of a failed script.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A lower bound, so that an almost empty table does not pass just because it parses.
    EXPECT_GT(std::stoi(r.out), 10);
}

}  // namespace
