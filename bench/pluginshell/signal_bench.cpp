// A page object's signal, emitted on another thread as the service proxies
// emit theirs, carries 1 KB and 1 MB JSON texts into a page handler that
// parses them with JSON.parse (Qt queues each to the GUI thread, the web kit
// hands the text to the page). Anchor, in the same run: the page parsing the
// same text that it already holds. Prints both rates, in texts per second,
// and their ratio; each figure is the best of five rounds.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWebKitWidgets/QWebFrame>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "kavro/pluginshell/PageTest.h"

namespace {

// A media-list-like JSON text of about `bytes` bytes.
QString jsonText(size_t bytes) {
    std::string text = "{\"requestid\":\"automatic\",\"media\":[";
    for (int i = 0; text.size() + 130 < bytes; ++i) {
        if (i)
            text += ',';
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"ZEPH" + std::to_string(1000 + i) +
                ".MP4\",\"size\":" + std::to_string(123456789 + i) +
                ",\"duration\":12.5,\"kind\":\"video\",\"tags\":[\"a\",\"b\"],\"hilight\":false}";
    }
    text += "],\"n\":1}";
    return QString::fromStdString(text);
}

// Texts per second through the signal: all emitted on a worker thread, timed
// until the page handler has parsed the last.
double signalRate(pagetest::TestView& view, pagetest::EchoObject& carrier, const QString& text, int count) {
    view.eval("window.parsed = 0");
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            emit carrier.echoed(text);
    });
    const QString done = QString::number(count);
    while (view.eval("String(window.parsed)") != done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = clock.nsecsElapsed() / 1e9;
    worker.join();
    return count / seconds;
}

// Texts per second parsed by the page from the text it holds.
double heldRate(pagetest::TestView& view, int count) {
    QElapsedTimer clock;
    clock.start();
    view.eval(QStringLiteral("for (var i = 0; i < %1; ++i) { var o = JSON.parse(window.held); window.sink = o.n; }")
                  .arg(count));
    return count / (clock.nsecsElapsed() / 1e9);
}

}  // namespace

int main() {
    pagetest::ensureApplication();
    pagetest::TestHost host;
    pagetest::TestView view(&host, nullptr, QStringLiteral("/kavro-test/index.html"));
    view.addPageObject([](QWebFrame* frame) { return new pagetest::EchoObject(frame, "KavroBenchObject"); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    auto* carrier = static_cast<pagetest::EchoObject*>(view.pageObject(0));
    view.eval(
        "window.parsed = 0; window.keep = false;"
        "KavroBenchObject.echoed.connect(function (t) {"
        "  if (window.keep) { window.held = t; window.keep = false; return; }"
        "  var o = JSON.parse(t); window.sink = o.n; ++window.parsed; });");

    std::printf("%-8s %14s %14s %7s\n", "text", "signal texts/s", "held texts/s", "ratio");
    struct Size {
        const char* name;
        size_t bytes;
        int count;
    };
    for (const Size& size : {Size{"1 KB", 1024, 20000}, Size{"1 MB", 1024 * 1024, 40}}) {
        const QString text = jsonText(size.bytes);
        view.eval("window.keep = true");
        emit carrier->echoed(text);  // the page keeps this one as its held text
        double signal = 0, held = 0;
        for (int round = 0; round < 5; ++round) {
            signal = std::max(signal, signalRate(view, *carrier, text, size.count));
            held = std::max(held, heldRate(view, size.count));
        }
        std::printf("%-8s %14.1f %14.1f %6.2fx\n", size.name, signal, held, signal / held);
    }
    return 0;
}
