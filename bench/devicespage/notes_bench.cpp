// Release notes on one line, full of style rules, as the devices page gets
// them from the cloud: the page module's stripping of style rules and its
// rebuilding of the notes from kept markup (pvFirmwareSupport.js, loaded
// into a blank page of the web kit), against the backtracking pattern the
// stripping replaces ("(.*|\n){...}?"), which is run on shorter notes only.
// Prints milliseconds per note, the best of three runs, for each size.
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <algorithm>
#include <cstdio>

#include "kavro/pluginshell/PageTest.h"

namespace {

// One-line notes of about `bytes` bytes: makeNote with a style rule in
// every paragraph; makeHardNote with a style element first and then braces
// around quoted text, which no rule matches, where the old pattern
// backtracks from every position to the end of the line.
const char kMakeNote[] = R"JS(
function makeNote(bytes) {
    var out = "<style>.a { color: #fff; }</style>";
    for (var i = 0; out.length < bytes; ++i)
        out += "<p>Item " + i + ": steadier video .x { color: #333; font-size: 12px; } at night <b>bold</b></p>";
    return out;
}
function makeHardNote(bytes) {
    var out = "<style>.a { color: #fff; }</style>";
    for (var i = 0; out.length < bytes; ++i)
        out += "<p>Item " + i + ": the mode {\"night\"} is steadier <b>bold</b></p>";
    return out;
}
)JS";

// The page module's table, with the framework calls it makes stood in.
const char kStubs[] = R"JS(
window.KavroApp = {
    createClass: function (kind, name, definer) { window.support = definer(window.KavroApp); },
    markup: function (html) { return {html: html}; },
    escapeHtml: function (t) { return String(t); }
};
)JS";

double bestMs(QWebFrame* frame, const QString& script) {
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        frame->evaluateJavaScript(script);
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main() {
    pagetest::ensureApplication();
    QWebView view;
    view.setHtml(QStringLiteral("<html><body></body></html>"));
    QWebFrame* frame = view.page()->mainFrame();
    QFile module(QStringLiteral(FIRMWARE_SUPPORT_JS));
    if (!module.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", FIRMWARE_SUPPORT_JS);
        return 1;
    }
    frame->evaluateJavaScript(QString::fromUtf8(kStubs) + QString::fromUtf8(kMakeNote));
    frame->evaluateJavaScript(QString::fromUtf8(module.readAll()));
    if (frame->evaluateJavaScript(QStringLiteral("typeof support.stripStyleRules")).toString() != "function") {
        std::fprintf(stderr, "the module did not load\n");
        return 1;
    }
    std::printf("%-28s %10s %12s\n", "case", "note KB", "ms per note");
    for (int kb : {100, 1000}) {
        frame->evaluateJavaScript(QStringLiteral("window.note = makeNote(%1)").arg(kb * 1024));
        std::printf("%-28s %10d %12.2f\n", "strip (one pass)", kb,
                    bestMs(frame, QStringLiteral("window.sink = support.stripStyleRules(note).length")));
        std::printf("%-28s %10d %12.2f\n", "strip and rebuild", kb,
                    bestMs(frame, QStringLiteral("window.sink = support.cloudMarkup(note).html.length")));
    }
    for (int kb : {100, 1000}) {
        frame->evaluateJavaScript(QStringLiteral("window.note = makeHardNote(%1)").arg(kb * 1024));
        std::printf("%-28s %10d %12.2f\n", "strip, unmatched braces", kb,
                    bestMs(frame, QStringLiteral("window.sink = support.stripStyleRules(note).length")));
    }
    for (int kb : {5, 10, 20, 40}) {
        frame->evaluateJavaScript(QStringLiteral("window.note = makeHardNote(%1)").arg(kb * 1024));
        std::printf("%-28s %10d %12.2f\n", "old pattern, unmatched", kb,
                    bestMs(frame, QStringLiteral("window.sink = note.replace("
                                                 "/(.*|\\n){[-a-zA-Z0-9 \\;:#\\n\\r\\t]+}?/gi, '').length")));
    }
    return 0;
}
