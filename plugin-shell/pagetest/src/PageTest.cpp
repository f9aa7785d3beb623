#include "kavro/pluginshell/PageTest.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QTest>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

static void initTestResources() {
    Q_INIT_RESOURCE(pagetest);
}

namespace pagetest {

bool trustCertificateAuthority(const std::string& caFile) {
    const QList<QSslCertificate> added = QSslCertificate::fromPath(QString::fromStdString(caFile));
    if (added.isEmpty())
        return false;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(ssl.caCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(ssl);
    return true;
}

void ensureApplication() {
    if (QApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "pagetest";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the exit handlers, after
    // the web kit's own globals, it would crash in its post routines.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    initTestResources();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool waitForScript(QWebFrame* frame, const QString& condition, int timeoutMs) {
    return waitFor([&] { return frame->evaluateJavaScript(condition).toBool(); }, timeoutMs);
}

bool settleTimers(QWebFrame* frame, int rounds, int timeoutMs) {
    // Timers of one delay run in the order they were set, so a timer set now
    // runs after every one set before it.
    frame->evaluateJavaScript(QStringLiteral("window.__kavroSettled = false; (function next(n) {"
                                             " setTimeout(function () { if (n > 1) next(n - 1);"
                                             " else window.__kavroSettled = true; }, 0); })(%1); 1")
                                  .arg(rounds));
    return waitForScript(frame, QStringLiteral("window.__kavroSettled === true"), timeoutMs);
}

void ConsolePage::javaScriptConsoleMessage(const QString& message, int line, const QString& source) {
    messages << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
}

ConsolePage* recordConsole(QWebView* view) {
    auto* page = new ConsolePage(view);
    view->setPage(page);
    KavroWebView::confinePage(page->settings());
    return page;
}

void recordTopics(QWebFrame* frame) {
    // Before the framework loads, a KavroApp whose subscribe, once the
    // framework sets it, subscribes the recorder first of all.
    static const char* const kScript = R"JS(
(function () {
  var records = window.__kavroTopics = window.__kavroTopics || [];
  var recorder = function (data, topic) {
    var copy;
    try { copy = JSON.parse(JSON.stringify(data === undefined ? null : data)); } catch (e) { copy = String(data); }
    records.push({topic: topic, data: copy});
  };
  if (window.__kavroTopicsInstalled) return;
  window.__kavroTopicsInstalled = true;
  var app = window.KavroApp;
  if (app && typeof app.subscribe === "function") { app.subscribe("*", recorder); return; }
  app = window.KavroApp = app || {};
  var subscribe;
  Object.defineProperty(app, "subscribe", {
    configurable: true, enumerable: true,
    get: function () { return subscribe; },
    set: function (fn) { subscribe = fn; fn("*", recorder); }
  });
})();
)JS";
    frame->evaluateJavaScript(QString::fromUtf8(kScript));
    if (!frame->property("kavroRecordsTopics").toBool()) {
        frame->setProperty("kavroRecordsTopics", true);
        QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, frame,
                         [frame] { frame->evaluateJavaScript(QString::fromUtf8(kScript)); });
    }
}

QJsonArray recordedTopics(QWebFrame* frame) {
    const QString text =
        frame->evaluateJavaScript(QStringLiteral("JSON.stringify(window.__kavroTopics || [])")).toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

std::vector<QJsonValue> topicData(QWebFrame* frame, const QString& topic) {
    std::vector<QJsonValue> out;
    for (const QJsonValue& r : recordedTopics(frame)) {
        if (r.toObject()["topic"].toString() == topic) {
            out.push_back(r.toObject()["data"]);
        }
    }
    return out;
}

void closeModals(QWebFrame* frame) {
    frame->evaluateJavaScript(
        "[].forEach.call(document.querySelectorAll('.kavro-modal'), function (e) { e.kavroComponent.close(); })");
}

namespace {

// The middle of the first visible element of the selector, scrolled into
// view; null when none is visible.
QPoint visibleCentre(QWebView* view, const QString& selector) {
    QWebFrame* frame = view->page()->mainFrame();
    for (QWebElement element : frame->findAllElements(selector)) {
        // Asking the page for the box lays it out first; the element's
        // geometry alone may still be that of an earlier layout.
        if (!element
                 .evaluateJavaScript(QStringLiteral("var r = this.getBoundingClientRect(); "
                                                    "r.width > 0 && r.height > 0"))
                 .toBool()) {
            continue;
        }
        element.evaluateJavaScript(QStringLiteral("this.scrollIntoView(false)"));
        return element.geometry().center() - frame->scrollPosition();
    }
    return QPoint();
}

}  // namespace

bool clickSelector(QWebView* view, const QString& selector) {
    const QPoint centre = visibleCentre(view, selector);
    if (centre.isNull()) {
        return false;
    }
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre);
    QCoreApplication::processEvents();
    return true;
}

bool doubleClickSelector(QWebView* view, const QString& selector) {
    const QPoint centre = visibleCentre(view, selector);
    if (centre.isNull()) {
        return false;
    }
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre);
    QMouseEvent second(QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &second);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre);
    QCoreApplication::processEvents();
    return true;
}

QImage renderPage(QWebView* view) {
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view->page()->setViewportSize(view->size());
    view->page()->mainFrame()->render(&painter);
    painter.end();
    return image;
}

TestHost::TestHost() : app_(nullptr, nullptr), settings_(nullptr, nullptr) {}
TestHost::~TestHost() = default;

QObject* TestHost::getApplicationObject() {
    ++applicationRequests;
    return &app_;
}

QObject* TestHost::getSettingsObject() {
    ++settingsRequests;
    return &settings_;
}

void TestHost::normalizeJsonQuotes(const QString& text, QString& out, int quoteChar) {
    out = text;
    out.replace(QChar(quoteChar), QLatin1Char('"'));
}

void TestHost::addResourceRoot(const QString& key, const QString& root) {
    roots[key] = root == QLatin1String(":/") ? QStringLiteral("qrc:") : root;
}

TestView::TestView(KavroHost* host, QWidget* parent, QString entry)
    : KavroWebView(host, parent, QStringLiteral("KavroTestPlugin")), entry_(std::move(entry)) {}

TestView::~TestView() {
    for (KavroJSInteropQt* object : objects_)
        delete object;
}

void TestView::setApplicationArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (QLatin1String(argv[i]) == QLatin1String("-qrc-test")) {
            if (i + 1 < argc)
                root_ = QString::fromUtf8(argv[i + 1]);
            break;
        }
    }
    if (getKavroHost())
        getKavroHost()->addResourceRoot(getResourceKey(), root_);
}

void TestView::createServices() {
    ++servicesCalls_;
    objects_.resize(factories_.size(), nullptr);
    for (size_t i = 0; i < factories_.size(); ++i)
        if (!objects_[i])
            objects_[i] = factories_[i](page()->mainFrame());
}

QString TestView::eval(const QString& script) {
    return page()->mainFrame()->evaluateJavaScript(script).toString();
}

void recordSignals(QWebFrame* frame, const QStringList& objects) {
    static const char* const kScript = R"JS(
(function (names) {
  var records = window.__kavroSignals = window.__kavroSignals || [];
  names.forEach(function (name) {
    var object = window[name];
    if (!object) return;
    // The bridge lists methods by signature only, signals among them.
    for (var key in object) {
      var open = key.indexOf("(");
      // "destroyed" would run page code while the page or the object goes away.
      if (open < 0 || key.substring(0, open) === "destroyed") continue;
      var member;
      try { member = object[key]; } catch (e) { continue; }
      if (!member || typeof member.connect !== "function") continue;
      (function (signal) {
        try {
          member.connect(function () {
            var args = [];
            for (var i = 0; i < arguments.length; ++i) {
              var value = arguments[i];
              if (typeof value === "string") {
                try { value = JSON.parse(value); } catch (e) {}
              }
              args.push(value);
            }
            records.push({object: name, signal: signal, args: args});
          });
        } catch (e) {}  // a slot: not a signal
      })(key.substring(0, open));
    }
  });
})(%1);
)JS";
    const QString names =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(objects)).toJson(QJsonDocument::Compact));
    frame->evaluateJavaScript(QString::fromUtf8(kScript).arg(names));
}

QJsonArray recordedSignals(QWebFrame* frame) {
    const QString text =
        frame->evaluateJavaScript(QStringLiteral("JSON.stringify(window.__kavroSignals || [])")).toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

std::vector<QJsonValue> firstArguments(QWebFrame* frame, const QString& signal) {
    std::vector<QJsonValue> out;
    for (const QJsonValue& r : recordedSignals(frame)) {
        const QJsonObject o = r.toObject();
        if (o["signal"].toString() == signal) {
            out.push_back(o["args"].toArray().at(0));
        }
    }
    return out;
}

QString tableReadRecorder(const QString& ready) {
    return QStringLiteral(R"JS((function () {
        if (window.__tables) return;
        window.__tables = [];
        var open = XMLHttpRequest.prototype.open;
        XMLHttpRequest.prototype.open = function (method, url) {
            if (/\.i18n\./.test(url)) {
                this.addEventListener("loadend", function () {
                    window.__tables.push(String(url).replace(/^.*\//, "") + ":" + !!(%1));
                });
            }
            return open.apply(this, arguments);
        };
    })();)JS")
        .arg(ready);
}

bool writePageFile(const std::string& folder, const std::string& relative, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(folder) / relative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace pagetest
