// The media grid over a library of 5,000 records whose thumbnails cycle
// through 50 ffmpeg-made JPEGs, in the real plug-in under the host's window
// (offscreen) with the media stand-in on a private broker:
//  - from the media object's ServiceReady to the grid showing its first 240
//    thumbnails laid out (the model's requests over the bus, the 5,000-record
//    answer, the model's cache and sorting and the grid's window included);
//  - a batch of 100 added records, handed to the model as the media
//    object's 2-second batches come, until the grid shows them at its top
//    and has laid them out (the best and the median of five batches).
// Anchor, in the same run and web kit: a bare page that parses the same
// media text and inserts 240 plain figures with the same pictures, laid
// out once (the best of five). Prints each figure, the ratio, and the
// machine's load.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "MediaLibraryFixture.h"

namespace {

using namespace mediapage;

// Notes when the media object is ready and when the grid first has 240
// thumbnails laid out, and keeps the first media text.
const char kInstrument[] = R"JS(
window.__t = {};
KavroMediaService.ServiceReady.connect(function () { if (!__t.ready) __t.ready = performance.now(); });
// The first answer of the media object, whichever of the model's three
// requests it answers.
['MediaInfo', 'RecentMedia', 'ExportMedia'].forEach(function (signal) {
    KavroMediaService[signal].connect(function (text) {
        if (!window.__mediaText && JSON.parse(text).media.length >= 240) {
            window.__mediaText = text;
            __t.info = performance.now();
        }
    });
});
// When the model's getters reach the page's components: the model publishes
// them for the next turn of the page's loop; that turn is noted as it
// begins.
(function (publish) {
    KavroApp.publish = function (topic, data, synchronous) {
        if (topic !== 'modelPushMedia' || synchronous) return publish.apply(KavroApp, arguments);
        window.setTimeout(function () {
            var now = performance.now();
            if (!__t.push && data && data.all_media().length >= 240) __t.push = now;
            __t.lastPush = now;
            publish.call(KavroApp, topic, data, true);
        }, 0);
    };
})(KavroApp.publish);
(function () {
    var g = document.querySelector('.KavroUIMediaGrid2').kavroComponent;
    var layout = g.layout;
    g.layout = function () {
        layout.apply(this, arguments);
        var now = performance.now();
        if (!__t.shown && this.loadedCount() === 240) __t.shown = now;
        if (window.__batch && !__t.batch && this._thumbs[0].getKumi() === window.__batch) __t.batch = now;
    };
})();
)JS";

// A batch of 100 records made from the first ones of the media text, newer
// than everything before (round r), handed to the model; the clock starts
// as the model gets the text.
const char kBatch[] = R"JS(
(function (round) {
    var media = JSON.parse(window.__mediaText).media.slice(0, 100).map(function (r, j) {
        var c = JSON.parse(JSON.stringify(r));
        c.guid = 'batch-' + round + '-' + j;
        var hour = 23 - Math.floor(j / 60), minute = 59 - j % 60;
        c.date = '2026-12-0' + (1 + round) + 'T' + hour + ':' + (minute < 10 ? '0' : '') + minute + ':00';
        return c;
    });
    var text = JSON.stringify({request_id: 'automatic', total_items: 100, item_index: 0, media: media});
    window.__batch = 'batch-' + round + '-0';
    __t.batch = 0;
    __t.batchStart = performance.now();
    KavroApp.mediaController._models.media.onAddMedia(text);
})(%1)
)JS";

// The bare page's work: parse the text, insert 240 figures with the first
// records' pictures at the grid's full size, lay them out once. Returns ms.
const char kBare[] = R"JS(
(function () {
    var holder = document.getElementById('g');
    holder.innerHTML = '';
    var t0 = performance.now();
    var media = JSON.parse(window.__text).media;
    var fragment = document.createDocumentFragment();
    for (var i = 0; i < 240 && i < media.length; ++i) {
        var figure = document.createElement('figure');
        figure.style.cssText = 'display:inline-block;margin:0 0.625rem 0.625rem 0;width:15rem;height:8.4375rem';
        var image = document.createElement('img');
        image.src = media[i].thumb_url;
        image.style.cssText = 'width:15rem;height:8.4375rem';
        figure.appendChild(image);
        fragment.appendChild(figure);
    }
    holder.appendChild(fragment);
    var height = holder.offsetHeight;
    return (performance.now() - t0) + (height < 0 ? 1 : 0);
})()
)JS";

class GridBench : public MediaLibrary {
protected:
    // The best of five runs of the bare page over text, in ms.
    double bare(const QString& text) {
        QWebView page;
        page.resize(565, 600);
        page.setHtml(QStringLiteral("<html><body style='margin:0;padding:0 1.875rem'><div id='g'></div></body></html>"),
                     QUrl(QStringLiteral("file:///")));
        pagetest::waitFor([&] { return !page.page()->mainFrame()->findFirstElement("#g").isNull(); });
        QWebFrame* f = page.page()->mainFrame();
        const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        f->evaluateJavaScript("window.__text = " + literal + "[0]");
        double best = 1e300;
        for (int i = 0; i < 5; ++i) {
            best = std::min(best, f->evaluateJavaScript(QString::fromUtf8(kBare)).toDouble());
        }
        return best;
    }
};

TEST_F(GridBench, LibraryOf5000Records) {
    startLibrary(5000, 50, "", false, "1536", "", QString::fromUtf8(kInstrument));
    ASSERT_TRUE(pagetest::waitForScript(frame, "__t.shown > 0 && __t.ready > 0", 60000)) << consoleText();
    const double first = eval("__t.shown - __t.ready").toDouble();
    // The page components' part: from the getters' arrival to laid out.
    const double grid = eval("__t.shown - __t.push").toDouble();

    std::vector<double> batches;
    std::vector<double> batchGrid;  // from the model's push to shown
    for (int round = 0; round < 5; ++round) {
        eval(QString::fromUtf8(kBatch).arg(round));
        ASSERT_TRUE(pagetest::waitForScript(frame, "__t.batch > 0", 30000)) << consoleText();
        batches.push_back(eval("__t.batch - __t.batchStart").toDouble());
        batchGrid.push_back(eval("__t.batch - __t.lastPush").toDouble());
        pagetest::waitFor([] { return false; }, 300);
    }
    std::sort(batches.begin(), batches.end());
    std::sort(batchGrid.begin(), batchGrid.end());

    const QString text = eval("window.__mediaText");
    ASSERT_GT(text.size(), 0);
    const double bareLibrary = bare(text);
    const QString batchText =
        eval("JSON.stringify({request_id: 'automatic', media: JSON.parse(window.__mediaText).media.slice(0, 100)})");
    const double bareBatch = bare(batchText);

    char load[256] = "";
    if (FILE* p = popen("uptime", "r")) {
        if (!std::fgets(load, sizeof load, p)) {
            load[0] = '\0';
        }
        pclose(p);
    }
    std::printf("media text: %d records, %.1f MB\n", eval("JSON.parse(window.__mediaText).media.length").toInt(),
                text.toUtf8().size() / 1e6);
    std::printf("%-52s %10s %10s %7s\n", "case", "page ms", "bare ms", "ratio");
    auto row = [&](const char* name, double ms, double anchor) {
        std::printf("%-52s %10.1f %10.1f %7.2f\n", name, ms, anchor, ms / anchor);
    };
    row("ServiceReady to 240 thumbnails laid out", first, bareLibrary);
    row("  of which the grid (getters to laid out)", grid, bareLibrary);
    row("100-record batch to shown again (best)", batches.front(), bareBatch);
    row("100-record batch to shown again (median)", batches[2], bareBatch);
    row("  of which the grid (getters to laid out, median)", batchGrid[2], bareBatch);
    std::printf("load: %s", load);
}

}  // namespace
