// Helpers for tests that run a plug-in page in the real web kit: the
// application (offscreen unless the caller chose a platform), a test host,
// a test view over a page folder, and a recorder of the signals that named
// window objects deliver to the page.
//
// Built-in resources for the tests (the "qrc-desktop" root as a host serves
// it): ":/kavro-test/desktop.js" pushes "desktop" onto window.ran, and
// ":/kavro-test/index.html" is an entry page that loads it.
//
// Threading: GUI thread only, like the web kit.
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtWebKitWidgets/QWebPage>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kavro/host/KavroHost.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"
#include "kavro/pluginshell/KavroWebView.h"

class QWebFrame;
class QWebView;

// GoogleTest prints QString values as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pagetest {

// The process's QApplication, made on first use. QT_QPA_PLATFORM, when not
// set, becomes "offscreen"; set it (and DISPLAY) before the first call to
// run under an X server.
void ensureApplication();

// Makes the process's web views (and every Qt TLS connection made from now
// on) trust the certificate authority in caFile besides the system's, as a
// system trusts the real servers that a test server stands in for.
// Returns: whether the file held a certificate.
bool trustCertificateAuthority(const std::string& caFile);

// Runs the event loop until the condition holds or the time is up.
// Returns: whether the condition held.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
// The same for a page condition: a script whose value is true.
bool waitForScript(QWebFrame* frame, const QString& condition, int timeoutMs = 5000);
// Runs the event loop until the page's zero-delay timers queued so far have
// run, and those they queue in turn, rounds deep: a topic published on a
// timer (a click's topic, a subscriber's own topic) has been delivered when
// this returns, however slow the machine.
// Returns: whether they ran within the time.
bool settleTimers(QWebFrame* frame, int rounds = 2, int timeoutMs = 10000);
// A bus observer's messages of filter once it has n of them (or the time is
// up), waited for with the event loop running: what a page sends from its
// timers (a click's answer) goes out meanwhile, which a wait on the observer
// alone would hold back.
template <typename Observer>
auto waitForMessages(Observer& observer, const std::string& filter, size_t n, int timeoutMs = 5000) {
    waitFor([&] { return observer.matching(filter).size() >= n; }, timeoutMs);
    return observer.matching(filter);
}

// A web page that keeps every console message and script error, as
// "source:line: message".
class ConsolePage : public QWebPage {
public:
    using QWebPage::QWebPage;
    QStringList messages;

protected:
    void javaScriptConsoleMessage(const QString& message, int line, const QString& source) override;
};

// Gives the view a ConsolePage (before it loads) and returns it (owned by
// the view).
ConsolePage* recordConsole(QWebView* view);

// Records every page-wide topic of the page's KavroApp (publish and
// subscribe) from now on as {"topic", "data"} (data as JSON). Install after
// the framework has loaded; again after a new document.
void recordTopics(QWebFrame* frame);
// The records so far, in order of delivery.
QJsonArray recordedTopics(QWebFrame* frame);
// The data of each recorded topic of that name, in order.
std::vector<QJsonValue> topicData(QWebFrame* frame, const QString& topic);

// Clicks the middle of the first visible element of the selector with
// QTest's mouse, as the user would (the element scrolled into view first).
// Returns: false when no visible element matches.
bool clickSelector(QWebView* view, const QString& selector);
// The same with a double click as the window system delivers it: press,
// release, a second press as a double click, release.
bool doubleClickSelector(QWebView* view, const QString& selector);

// Closes every modal component the page shows (elements of class
// "kavro-modal"), as their own close does.
void closeModals(QWebFrame* frame);

// The page as the view shows it, drawn into an image of the view's size.
QImage renderPage(QWebView* view);

// A page object with one slot and one signal, for window-object tests.
class EchoObject : public KavroJSInteropQt {
    Q_OBJECT
public:
    EchoObject(QWebFrame* frame, const char* name) : KavroJSInteropQt(frame, name) {}
public slots:
    // Emits echoed(text) back to the page.
    void echo(const QString& text) { emit echoed(text); }
signals:
    void echoed(QString text);
};

// The host side: an application and a settings object with an echo slot
// each, the registered roots (":/" becomes "qrc:", as loadUi expects), the
// menu items triggered, and how often each object was asked for.
class TestHost final : public KavroHost {
public:
    TestHost();
    ~TestHost();
    QObject* getApplicationObject() override;
    QObject* getSettingsObject() override;
    kil_opengl_context* getSharedOpenGLContext() override { return nullptr; }
    // Replaces every quoteChar with a double quote.
    void normalizeJsonQuotes(const QString& text, QString& out, int quoteChar) override;
    void triggerMenuItem(const QString& name) override { menuItems.push_back(name); }
    void addResourceRoot(const QString& key, const QString& root) override;

    std::map<QString, QString> roots;
    QStringList menuItems;
    int applicationRequests = 0;
    int settingsRequests = 0;

private:
    EchoObject app_;
    EchoObject settings_;
};

// A plug-in view on "qrc-test": its entry page is `entry` under the root
// that setApplicationArguments registers ("-qrc-test" FOLDER, else ":/").
// createServices makes each page object of the factories once, in order.
class TestView : public KavroWebView {
    Q_OBJECT
public:
    using Factory = std::function<KavroJSInteropQt*(QWebFrame*)>;
    explicit TestView(KavroHost* host, QWidget* parent = nullptr, QString entry = QStringLiteral("/index.html"));
    ~TestView() override;

    void setApplicationArguments(int argc, char** argv) override;
    const char* getPluginName() override { return "KavroTestPlugin"; }
    void showPlugin(const QString& json) override { emit onPluginShow(json); }
    void getConfigurationJSONSchema(QString& out) override { out = QStringLiteral("{}"); }
    void getPreferences(QString& out) override { out = QStringLiteral("{}"); }
    int setPreferences(const QString&) override { return 0; }
    void uiReady() override {}
    QString getHtmlIndex() override { return entry_; }
    QString getResourceKey() override { return QStringLiteral("qrc-test"); }
    void createServices() override;

    void addPageObject(Factory factory) { factories_.push_back(std::move(factory)); }
    // The page object of factory i, null until createServices made it.
    KavroJSInteropQt* pageObject(size_t i) const { return i < objects_.size() ? objects_[i] : nullptr; }
    int servicesCalls() const { return servicesCalls_; }

    // Evaluates a script in the main frame. Returns: its value as text.
    QString eval(const QString& script);

    using KavroWebView::fadeRunning;
    using KavroWebView::horizontalOverlayBar;
    using KavroWebView::verticalOverlayBar;

signals:
    void onPluginShow(const QString& json) override;
    void onPluginHide() override;

private:
    QString entry_;
    QString root_ = QStringLiteral(":/");
    std::vector<Factory> factories_;
    std::vector<KavroJSInteropQt*> objects_;  // owned
    int servicesCalls_ = 0;
};

// Records, in the page, every signal of the named window objects as
// {"object", "signal", "args"}; a text argument that the page's own
// JSON.parse reads is recorded parsed, any other as it came.
// Install again after the window is cleared (a new document).
void recordSignals(QWebFrame* frame, const QStringList& objects);
// The records so far, in order of arrival.
QJsonArray recordedSignals(QWebFrame* frame);
// The first argument of each recorded signal of that name, in order.
std::vector<QJsonValue> firstArguments(QWebFrame* frame, const QString& signal);

// A script to run first in each new document: from then on the page keeps
// in window.__tables, for each string table read, its file name, a colon
// and whether the page expression `ready` was true when the table arrived.
QString tableReadRecorder(const QString& ready);

// Writes a file below a folder, making its sub-folders. Returns: success.
bool writePageFile(const std::string& folder, const std::string& relative, const std::string& text);

}  // namespace pagetest
