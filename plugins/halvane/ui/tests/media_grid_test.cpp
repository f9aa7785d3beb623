// The media grid of the media-library page, in the real plug-in over the
// media stand-in, on libraries of hundreds of records whose thumbnails are
// ffmpeg-made JPEGs. The order the grid shows while it recycles its window
// is judged by the Python reference of the media model's lists, selections
// are made with QTest's mouse and modifiers on the thumbnails' boxes, and
// texts that the page computes (file sizes, day headings) are compared with
// Python's own computation.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

#include <algorithm>
#include <set>
#include <sstream>

#include "MediaLibraryFixture.h"

namespace {

using namespace mediapage;

// The grid's loaded window: its offset and the kumis of its thumbnails in
// document order, with the rectangles the checks need.
const char kGridHelpers[] = R"JS(
window.__g = function () { return document.querySelector('.KavroUIMediaGrid2').kavroComponent; };
window.__c = function () { return document.querySelector('.thumbnail-grid-container'); };
window.__win = function () {
    var g = __g();
    var kumis = [];
    var els = document.querySelectorAll('.KavroUIMediaGrid2 > .KavroUIMediaThumbnail');
    for (var i = 0; i < els.length; ++i) {
        var t = els[i].kavroComponent;
        if (t.getKumi() !== null && els[i].style.display !== 'none') kumis.push(t.getKumi());
    }
    return JSON.stringify({offset: g._offset, kumis: kumis, thumbs: els.length});
};
// The first loaded thumbnail whose top lies inside the container, and its
// top from the container's top (the container itself moves up when it is
// scrolled away from its top, as the control bar shrinks).
window.__topOf = function (kumi) {
    var t = __g()._kumiMap[kumi];
    return t ? t.getTopPosition() - __c().getBoundingClientRect().top : null;
};
window.__anchor = function () {
    var g = __g();
    for (var i = 0; i < g._thumbs.length; ++i) {
        var kumi = g._thumbs[i].getKumi();
        if (kumi !== null && __topOf(kumi) >= 0) return {kumi: kumi, top: __topOf(kumi)};
    }
    return null;
};
window.__selected = function () {
    var s = KavroApp.__selection || [];
    return s.map(function (m) { return Number(m.kumi.substring(5)); }).join(',');
};
KavroApp.subscribe('userSelectThumbnails', function (d) { KavroApp.__selection = d.media; });
)JS";

class MediaGrid : public MediaLibrary {
protected:
    void installHelpers() { eval(QString::fromUtf8(kGridHelpers)); }
    QJsonObject window() { return QJsonDocument::fromJson(eval("__win()").toUtf8()).object(); }
    // Records the loaded window into the sequence by list index; an index
    // seen before must hold the same kumi.
    void note(std::vector<std::string>& sequence) {
        const QJsonObject w = window();
        const int offset = w["offset"].toInt();
        const QJsonArray kumis = w["kumis"].toArray();
        EXPECT_LE(w["thumbs"].toInt(), 240) << "thumbnail components in the page";
        for (int i = 0; i < kumis.size(); ++i) {
            const std::string kumi = kumis[i].toString().toStdString();
            std::string& slot = sequence.at(static_cast<size_t>(offset + i));
            if (slot.empty()) {
                slot = kumi;
            }
            EXPECT_EQ(slot, kumi) << "index " << offset + i;
        }
    }
    // The page's all-media order as the Python reference judges it from the
    // media signals the page heard: "ok" or the differences.
    std::string judgeAllMedia(const std::vector<std::string>& sequence) {
        QJsonArray received;
        for (const QJsonValue& s : pagetest::recordedSignals(frame)) {
            if (s.toObject()["object"].toString() == "KavroMediaService") {
                received.append(s);
            }
        }
        QJsonArray shown;
        for (const std::string& k : sequence) {
            shown.append(QString::fromStdString(k));
        }
        const std::string signalsFile = media.file("signals.json");
        const std::string shownFile = media.file("shown.json");
        kt::writeFile(signalsFile, QJsonDocument(received).toJson().toStdString());
        kt::writeFile(shownFile, QJsonDocument(shown).toJson().toStdString());
        const kt::ProcessResult r =
            kt::run({"python3", "-c",
                     "import json, sys\n"
                     "sys.path.insert(0, sys.argv[1])\n"
                     "import media_model_reference as ref\n"
                     "library = ref.Library()\n"
                     "library.replay(json.load(open(sys.argv[2])))\n"
                     "members, stamps = library.expected()['all_media']\n"
                     "problems = ref.compare('all_media', json.load(open(sys.argv[3])), members, stamps)\n"
                     "print('\\n'.join(problems) if problems else 'ok')\n",
                     std::filesystem::path(MODEL_REFERENCE).parent_path().string(), signalsFile, shownFile});
        return r.exitCode == 0 ? r.out.substr(0, r.out.size() - 1) : "reference failed: " + r.err;
    }
    // The middle of the thumbnail of item index, scrolled into the
    // container's view first; (-1, -1) when it is not loaded.
    QPoint centreOf(int index) {
        char kumi[16];
        std::snprintf(kumi, sizeof kumi, "grid-%04d", index);
        const QString at = eval(QStringLiteral("(function () { var t = __g()._kumiMap['%1']; if (!t) return '-1,-1';"
                                               " t.figure().scrollIntoView(false); var b = t.figure()"
                                               ".getBoundingClientRect(); return Math.round(b.left + b.width / 2)"
                                               " + ',' + Math.round(b.top + b.height / 2); })()")
                                    .arg(kumi));
        pagetest::waitFor([] { return false; }, 30);
        const QStringList xy = at.split(',');
        return QPoint(xy[0].toInt(), xy[1].toInt());
    }
    // Clicks that thumbnail with QTest's mouse.
    void clickItem(int index, Qt::KeyboardModifiers modifiers) {
        const QPoint centre = centreOf(index);
        ASSERT_GE(centre.x(), 0) << index << " is not loaded";
        QTest::mouseClick(view(), Qt::LeftButton, modifiers, centre);
        QCoreApplication::processEvents();
    }
};

// 500 items: scrolling the container to the bottom step by step loads rows
// at the bottom and drops rows at the top until item 499 is in view, with
// the rows on screen standing still at each step; scrolling back restores
// the first items. Every index holds one kumi throughout, the window never
// holds more than 240 thumbnails, and the sequence of all windows is the
// media model's order as the Python reference judges it.
TEST_F(MediaGrid, ScrollingShowsEveryItemOnceInTheModelsOrder) {
    startLibrary(500, 10);
    installHelpers();
    std::vector<std::string> sequence(500);
    note(sequence);
    auto step = [&](const char* scrollTo) {
        // The scroll event comes on a later turn of the page's loop: the
        // anchor is where the user sees it before the grid grows.
        const QString before = eval(QStringLiteral("window.__o = __g()._offset; __c().scrollTop = %1;"
                                                   " window.__a = __anchor(); JSON.stringify(window.__a)")
                                        .arg(scrollTo));
        const bool grew = pagetest::waitForScript(frame, "__g()._offset !== window.__o", 5000);
        // The anchor row stands where it stood before the step.
        if (grew) {
            EXPECT_NEAR(eval("__topOf(__a.kumi) - __a.top").toDouble(), 0.0, 1.0) << before.toStdString();
        }
        note(sequence);
        return grew;
    };
    // Scrolled away from the top, the control bar shrinks and the container
    // grows: a first small step, so that the steps below keep its size.
    eval("__c().scrollTop = 10");
    ASSERT_TRUE(pagetest::waitForScript(frame, "__c().classList.contains('is-scrolled')"));
    int steps = 0;
    while (window()["offset"].toInt() + window()["kumis"].toArray().size() < 500) {
        ASSERT_TRUE(step("__c().scrollHeight")) << "no growth at step " << steps << " " << consoleText();
        ASSERT_LT(++steps, 40);
    }
    // Item 499 is loaded and, at the bottom, inside the container.
    eval("__c().scrollTop = __c().scrollHeight");
    pagetest::waitFor([] { return false; }, 100);
    EXPECT_EQ(
        eval("(function () { var b = __c().getBoundingClientRect(), t = __g()._kumiMap['grid-0499'];"
             " var r = t.figure().getBoundingClientRect(); return r.top >= b.top && r.bottom <= b.bottom + 1; })()"),
        "true");
    for (const std::string& kumi : sequence) {
        EXPECT_FALSE(kumi.empty());
    }
    EXPECT_EQ(std::set<std::string>(sequence.begin(), sequence.end()).size(), 500u);
    EXPECT_EQ(judgeAllMedia(sequence), "ok");

    steps = 0;
    while (window()["offset"].toInt() > 0) {
        ASSERT_TRUE(step("0")) << "no growth upward at step " << steps;
        ASSERT_LT(++steps, 40);
    }
    EXPECT_EQ(window()["kumis"].toArray().first().toString(), "grid-0000");
    EXPECT_EQ(window()["kumis"].toArray().size(), 240);

    // At the smallest size one step moves up to 120 thumbnails, in whole
    // rows.
    eval("KavroApp.publish('userZoomMedia', {normalized_thumb_size: 0.01}, true)");
    ASSERT_TRUE(pagetest::waitForScript(frame, "__g()._thumbs[0].figure().getBoundingClientRect().width < 130"));
    eval("__c().scrollTop = 10");
    ASSERT_TRUE(pagetest::waitForScript(frame, "__c().classList.contains('is-scrolled')"));
    ASSERT_TRUE(step("__c().scrollHeight"));
    const int moved = window()["offset"].toInt();
    EXPECT_GT(moved, 24);
    EXPECT_LE(moved, 120);
    EXPECT_EQ(window()["kumis"].toArray().size(), 240);
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// Selections made with the mouse: a click selects one item; Shift extends
// to the nearest selected item, skipping unavailable ones; Control toggles
// one; Shift with Control changes nothing; a plain click on one of several
// selected keeps only it. Select all leaves out the unavailable items that
// are loaded.
TEST_F(MediaGrid, ClicksWithModifiersSelectAsTheUserMeans) {
    startLibrary(60, 4, "7,12", true);
    installHelpers();
    struct Case {
        int item;
        Qt::KeyboardModifiers modifiers;
        const char* selected;
    } cases[] = {
        {10, Qt::NoModifier, "10"},
        {5, Qt::ShiftModifier, "5,6,8,9,10"},
        {15, Qt::ShiftModifier, "5,6,8,9,10,11,13,14,15"},
        {9, Qt::ControlModifier, "5,6,8,10,11,13,14,15"},
        {9, Qt::ControlModifier, "5,6,8,9,10,11,13,14,15"},
        {20, Qt::ShiftModifier | Qt::ControlModifier, "5,6,8,9,10,11,13,14,15"},
        {11, Qt::NoModifier, "11"},
        {3, Qt::ControlModifier, "3,11"},
        {11, Qt::ShiftModifier, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        clickItem(c.item, c.modifiers);
        EXPECT_EQ(eval("__selected()"), c.selected);
        // The thumbnails show the grid's selection.
        EXPECT_EQ(eval("__g()._thumbs.filter(function (t) { return t.figure().classList.contains("
                       "'thumbnail-selected'); }).map(function (t) { return Number(t.getKumi().substring(5)); })"
                       ".sort(function (a, b) { return a - b; }).join(',')"),
                  c.selected);
    }
    const size_t published = topic("userSelectThumbnails").size();
    clickItem(7, Qt::NoModifier);
    EXPECT_EQ(eval("__selected()"), "3") << "an unavailable item is not selected";
    EXPECT_EQ(topic("userSelectThumbnails").size(), published);
    EXPECT_EQ(topic("userOpenMedia").back().toObject()["kumi"].toString(), "grid-0007");

    eval("KavroApp.clickMenu('SELECT', false)");
    ASSERT_TRUE(pagetest::waitForScript(frame, "(KavroApp.__selection || []).length === 58"));
    std::string all;
    for (int i = 0; i < 60; ++i) {
        if (i != 7 && i != 12) {
            all += (all.empty() ? "" : ",") + std::to_string(i);
        }
    }
    EXPECT_EQ(eval("__selected()").toStdString(), all);
    // The entry of each selected item, from the cached record.
    const QJsonObject entry = topic("userSelectThumbnails").back().toObject()["media"].toArray()[0].toObject();
    EXPECT_EQ(entry["kumi"].toString(), "grid-0000");
    EXPECT_EQ(entry["type"].toString(), "photo");
    EXPECT_FALSE(entry["path"].toString().isEmpty());
    EXPECT_TRUE(entry["thumb_url"].toString().endsWith("thumb0.jpg")) << entry["thumb_url"].toString().toStdString();

    // A click beside the thumbnails clears it.
    eval("document.querySelector('.KavroUIMediaGrid2').click()");
    EXPECT_EQ(eval("__selected()"), "");
}

// Focus on an item outside the window loads a bounded window of whole rows
// that holds it, selects it alone and scrolls it into view. A saved edit
// that the view or filter hides is not waited for; one that the list holds
// but the window does not is waited for a bounded number of turns; one in
// the window is shown at the top, selected alone.
TEST_F(MediaGrid, FocusAndSavedEditsStayBounded) {
    startLibrary(500, 10);
    installHelpers();
    eval("KavroApp.publish('scrollToMedia', {kumi: 'grid-0450'}, true)");
    EXPECT_EQ(eval("__selected()"), "450");
    QJsonObject w = window();
    const int offset = w["offset"].toInt();
    const int loaded = w["kumis"].toArray().size();
    EXPECT_LE(offset, 450);
    EXPECT_GT(offset + loaded, 450);
    EXPECT_LE(w["thumbs"].toInt(), 240);
    EXPECT_EQ(loaded, 240);
    EXPECT_TRUE(
        pagetest::waitForScript(frame, "__topOf('grid-0450') >= 0 && __topOf('grid-0450') < __c().clientHeight"))
        << eval("__topOf('grid-0450')").toStdString();

    // The scroll-to-top button, shown while the container is scrolled,
    // rebuilds the window from the first item and scrolls back up.
    ASSERT_TRUE(pagetest::waitForScript(frame, "__c().classList.contains('is-scrolled')"));
    ASSERT_TRUE(pagetest::clickSelector(view(), ".media-scroll-top"));
    EXPECT_EQ(topic("userClickScrollToTop").size(), 1u);
    EXPECT_EQ(window()["offset"].toInt(), 0);
    EXPECT_EQ(window()["kumis"].toArray().first().toString(), "grid-0000");
    EXPECT_TRUE(pagetest::waitForScript(frame, "__c().scrollTop === 0", 3000));
    EXPECT_TRUE(pagetest::waitForScript(frame,
                                        "!document.querySelector('.media-scroll-top').classList"
                                        ".contains('is-scrolled')"));
    EXPECT_EQ(eval("__selected()"), "450") << "the selection stays";

    // Counts the grid's retries by its timer calls.
    eval(
        "window.__timers = 0; (function (set) { window.setTimeout = function (f, ms) {"
        " if (ms === 0 && /attempt/.test(String(f))) ++window.__timers; return set.apply(window, arguments); };"
        " })(window.setTimeout)");
    eval("KavroApp.publish('userChangeFilter', {filter: 'video'}, true)");
    eval("KavroApp.publish('zevidazarazEditSaved', {kumi: 'grid-0003'}, true)");
    EXPECT_EQ(eval("String(__g()._editRetry === null) + ',' + __timers"), "true,0") << "hidden by the filter";

    eval("KavroApp.publish('userChangeFilter', {filter: 'all'}, true)");
    eval("KavroApp.publish('zevidazarazEditSaved', {kumi: 'grid-0480'}, true)");
    EXPECT_EQ(eval("__g()._editRetry !== null"), "true");
    EXPECT_TRUE(pagetest::waitForScript(frame, "__g()._editRetry === null", 10000));
    const int retries = eval("__timers").toInt();
    EXPECT_GT(retries, 0);
    EXPECT_LE(retries, 200);
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_EQ(eval("__timers").toInt(), retries) << "the retries went on";

    eval("__c().scrollTop = 500");
    eval("KavroApp.publish('zevidazarazEditSaved', {kumi: 'grid-0002'}, true)");
    EXPECT_EQ(eval("__c().scrollTop"), "0");
    EXPECT_EQ(eval("__selected()"), "2");
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// All media has one heading per creation day of the loaded items, recently
// added one "Added on" heading; the texts agree with Python's calendar.
// At slider 1 the thumbnails are 7.575rem wide without captions, at 100
// 15rem by 8.4375rem. File-size texts agree with Python's computation.
TEST_F(MediaGrid, HeadingsSizesAndFileSizesAgreeWithPython) {
    startLibrary(100, 4, "", false, "0,1536,1023,1024,1048575,5368709120,123456789");
    installHelpers();
    auto headings = [&] {
        return eval(
                   "JSON.stringify(Array.prototype.map.call(document.querySelectorAll('.KavroUIMediaGrid2 > h2'),"
                   " function (h) { return [h.className, h.textContent, h.querySelector('b') ? h.querySelector('b')"
                   ".textContent : '', h.getBoundingClientRect().height > 0]; }))")
            .toStdString();
    };
    const std::string records = eval(
                                    "JSON.stringify(__g().currentList().map(function (k) { var r = __g().record(k);"
                                    " return [r.date, r.import_date, r.file_size, __g()._kumiMap[k].fileSize]; }))")
                                    .toStdString();
    const std::string python = R"PY(
import datetime, json, math, sys
records = json.load(open(sys.argv[1]))
def heading(day, added):
    d = datetime.date(*map(int, day[:10].split("-")))
    text = "%s %s %d, %d" % (d.strftime("%A"), d.strftime("%b"), d.day, d.year)
    return ["KavroUIMediaSectionTitle", ("Added on " if added else "") + text, d.strftime("%A"), True]
days = []
for r in records:
    if r[0] not in days:
        days.append(r[0])
units = ["Bytes", "KB", "MB", "GB", "TB"]
def size(b):
    if b == 0:
        return "0 Byte"
    i = min(int(math.floor(math.log(b) / math.log(1024))), 4)
    return "%d %s" % (int(b / 1024 ** i + 0.5), units[i])
print(json.dumps([heading(d, False) for d in days], separators=(",", ":")))
print(json.dumps([heading(records[0][1], True)], separators=(",", ":")))
print(json.dumps([[r[3], size(int(r[2]))] for r in records if r[3] != size(int(r[2]))]))
print(size(1536))
)PY";
    const std::string file = media.file("records.json");
    kt::writeFile(file, records);
    const kt::ProcessResult py = kt::run({"python3", "-c", python, file});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    std::vector<std::string> lines;
    std::stringstream in(py.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 4u) << py.out;
    EXPECT_EQ(headings(), lines[0]);
    EXPECT_GE(std::count(lines[0].begin(), lines[0].end(), '['), 9) << "100 items two hours apart span nine days";
    EXPECT_EQ(lines[2], "[]") << "file sizes the page shows otherwise";
    EXPECT_EQ(lines[3], "2 KB");

    eval("KavroApp.publish('userChangeView', {view: 'recently_added'}, true)");
    EXPECT_EQ(headings(), lines[1]);
    eval("KavroApp.publish('userChangeView', {view: 'all_media'}, true)");

    // The slider's change, then the size of a thumbnail in rem (the page
    // lays out on a 50 ms period while resizing) and whether its caption
    // shows.
    auto slide = [&](int value, double width, double height, const char* caption) {
        eval(QStringLiteral("(function () { var i = document.querySelector('.KavroUIMediaSizeSlider input');"
                            " i.value = '%1'; var e = document.createEvent('HTMLEvents'); e.initEvent('change', true,"
                            " true); i.dispatchEvent(e); })()")
                 .arg(value));
        // Layout units are 1/64 px of the 16 px rem.
        const QString fits = QStringLiteral(
                                 "(function () { var t = __g()._thumbs[0], r = t.figure().getBoundingClientRect();"
                                 " return Math.abs(r.width / 16 - %1) <= 1 / 512 && Math.abs(r.height / 16 - %2) <= 1 /"
                                 " 512 && getComputedStyle(t.domElement().querySelector('.thumbnail-duration'))"
                                 ".display === '%3'; })()")
                                 .arg(width)
                                 .arg(height)
                                 .arg(caption);
        EXPECT_TRUE(pagetest::waitForScript(frame, fits, 2000))
            << eval(
                   "(function () { var r = __g()._thumbs[0].figure().getBoundingClientRect(); return r.width / 16 +"
                   " ' x ' + r.height / 16; })()")
                   .toStdString();
    };
    EXPECT_EQ(eval("getComputedStyle(document.documentElement).fontSize"), "16px");
    slide(1, 7.575, 7.575 * 9 / 16, "none");
    EXPECT_EQ(Compact(topic("userZoomMedia").back()), R"({"normalized_thumb_size":0.01})");
    slide(100, 15, 8.4375, "inline");
}

// The control bar follows the selection and the view; the empty state of
// an empty view shows, but not when a filter hides every item of a view
// that has some; "CREATE AN EDIT" goes back to all media; the host menu's
// sizes move the slider; switching to the devices page hides the grid's
// view.
TEST_F(MediaGrid, ControlsAndEmptyStatesFollowTheViews) {
    startLibrary(6, 2, "", false, "1536", "1");
    installHelpers();
    auto shown = [&](const char* selector) {
        return eval(QStringLiteral("(function () { var e = document.querySelector('%1');"
                                   " return !!e && e.getBoundingClientRect().height > 0; })()")
                        .arg(selector)) == "true";
    };
    EXPECT_FALSE(shown(".media-loading"));
    EXPECT_TRUE(shown(".thumbnail-controls"));
    EXPECT_EQ(eval("$('.thumbnail-controls-title').text()"), "MEDIA");

    clickItem(0, Qt::NoModifier);
    EXPECT_EQ(eval("$('.thumbnail-controls').hasClass('thumbnail-controls-selected')"), "true");
    EXPECT_EQ(eval("$('.thumbnail-controls-count').text()"), "1 ITEM SELECTED");
    EXPECT_EQ(eval("$('.thumbnail-controls-selected-number').text()"), "1");
    EXPECT_FALSE(shown(".thumbnail-controls-download"));
    clickItem(1, Qt::ControlModifier);
    EXPECT_EQ(eval("$('.thumbnail-controls-count').text()"), "2 ITEMS SELECTED");
    EXPECT_TRUE(shown(".thumbnail-controls-download")) << "a cloud proxy not downloaded is selected";
    ASSERT_TRUE(pagetest::clickSelector(view(), ".thumbnail-controls-clear"));
    EXPECT_EQ(topic("userClearSelectedThumbnails").size(), 1u);
    EXPECT_EQ(eval("__selected()"), "");
    EXPECT_FALSE(shown(".thumbnail-controls-count"));
    clickItem(1, Qt::NoModifier);
    ASSERT_TRUE(pagetest::clickSelector(view(), ".thumbnail-controls-download"));
    ASSERT_EQ(topic("userDownloadMedia").size(), 1u);
    EXPECT_EQ(topic("userDownloadMedia").back().toObject()["media"].toArray().size(), 1);

    ASSERT_TRUE(pagetest::clickSelector(view(), ".media-filter-options [data-filter=video]"));
    EXPECT_EQ(Compact(topic("userChangeFilter").back()), R"({"filter":"video"})");
    EXPECT_EQ(eval("$('.media-filter-choice').text()"), "Videos");
    EXPECT_EQ(window()["kumis"].toArray().size(), 0);
    EXPECT_EQ(Compact(topic("gridHideView").back()), R"({"view":"all_media"})");
    for (const char* state :
         {".KavroUIMediaGridEmptyStateAllMedia .empty-state", ".KavroUIMediaGridEmptyStateRecentlyAdded .empty-state",
          ".KavroUIMediaGridEmptyStateMontaraExports .empty-state"}) {
        EXPECT_FALSE(shown(state)) << state;
    }
    ASSERT_TRUE(pagetest::clickSelector(view(), ".media-filter-options [data-filter=all]"));
    EXPECT_EQ(window()["kumis"].toArray().size(), 6);

    eval("KavroApp.publish('userChangeView', {view: 'montara_exports'}, true)");
    EXPECT_EQ(Compact(topic("gridHideView").back()), R"({"view":"montara_exports"})");
    EXPECT_EQ(eval("$('.thumbnail-controls-title').text()"), "EDITS");
    EXPECT_TRUE(shown(".KavroUIMediaGridEmptyStateMontaraExports .empty-state"));
    EXPECT_FALSE(shown(".KavroUIMediaGridEmptyStateAllMedia .empty-state"));
    EXPECT_FALSE(shown(".thumbnail-controls"));
    ASSERT_TRUE(pagetest::clickSelector(view(), ".open-montara-button"));
    EXPECT_EQ(Compact(topic("userChangeView").back()), R"({"metadata":{},"view":"all_media"})");
    EXPECT_EQ(Compact(topic("gridShowView").back()), R"({"view":"all_media"})");
    EXPECT_FALSE(shown(".KavroUIMediaGridEmptyStateMontaraExports .empty-state"));
    EXPECT_TRUE(shown(".thumbnail-controls"));

    eval("KavroApp.clickMenu('SMALL_THUMB', false)");
    EXPECT_EQ(eval("document.querySelector('.KavroUIMediaSizeSlider input').value"), "15");
    EXPECT_EQ(Compact(topic("userZoomMedia").back()), R"({"normalized_thumb_size":0.15})");

    eval("KavroApp.publish('userSwitchApp', {target: 'KavroDevicesPlugin'}, true)");
    EXPECT_EQ(Compact(topic("gridHideView").back()), R"({"view":false})");
}

// A cloud item that downloads cycles through the thirty spinner frames, one
// every 50 ms, at opacity 0.3, and a click on it does nothing; once it is
// downloaded it is drawn whole again.
TEST_F(MediaGrid, DownloadingThumbnailTurnsTheSpinner) {
    startLibrary(4, 2, "", false, "1536", "1");
    installHelpers();
    eval(
        "window.__frames = []; KavroApp.publish('modelUpdateSync', {kumi: 'grid-0001', download_status: 1}, true);"
        " window.__sampler = setInterval(function () { var m = /spinner_(\\d+)\\.png/.exec(__g()._kumiMap['grid-0001']"
        ".domElement().querySelector('.thumbnail--icon-mediatype').style.backgroundImage); if (m && __frames[__frames"
        ".length - 1] !== Number(m[1])) __frames.push(Number(m[1])); }, 5)");
    ASSERT_TRUE(pagetest::waitForScript(frame, "__frames.length >= 40", 10000));
    eval("clearInterval(__sampler)");
    const std::string frames = eval("__frames.join()").toStdString();
    EXPECT_EQ(eval("(function () { var f = __frames.slice(__frames.indexOf(0)); for (var i = 1; i < f.length; ++i)"
                   " if (f[i] !== (f[i - 1] + 1) % 30) return false; return f.length > 30; })()"),
              "true")
        << frames;
    EXPECT_EQ(eval("__g()._kumiMap['grid-0001'].image().style.opacity"), "0.3");
    EXPECT_EQ(eval("$(__g()._kumiMap['grid-0001'].domElement()).find('.thumbnail-downloading').length"), "1");
    clickItem(1, Qt::NoModifier);
    EXPECT_EQ(eval("__selected()"), "");

    eval(
        "KavroApp.publish('modelUpdateSync', {kumi: 'grid-0001', download_status: 2, path: '/tmp/x.jpg', count: 1},"
        " true)");
    EXPECT_EQ(eval("__g()._kumiMap['grid-0001'].image().style.opacity"), "1");
    EXPECT_EQ(eval("$(__g()._kumiMap['grid-0001'].domElement()).find('.thumbnail-downloading').length"), "0");
    clickItem(1, Qt::NoModifier);
    EXPECT_EQ(eval("__selected()"), "1");
}

// A double click opens the item; a context click on an unselected item
// selects it alone and hands the event and the item to the context menu.
// A record that becomes unavailable leaves the selection; the host menu's
// unavailable-media item rebuilds the grid with the setting's new value.
TEST_F(MediaGrid, OpeningContextClicksAndChangedRecords) {
    startLibrary(8, 2, "5", false);
    installHelpers();
    EXPECT_EQ(window()["kumis"].toArray().size(), 7) << "the unavailable item is hidden";
    const char kumi[] = "grid-0002";
    const QPoint centre = centreOf(2);
    // A click, then the toolkit's double-click press and its release.
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, centre);
    for (QEvent::Type type : {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, centre, view()->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
    }
    QCoreApplication::processEvents();
    ASSERT_FALSE(topic("userOpenMedia").empty());
    const QJsonObject open = topic("userOpenMedia").back().toObject();
    EXPECT_EQ(open["kumi"].toString(), kumi);
    EXPECT_EQ(open["state"].toString(), "available");
    EXPECT_EQ(Compact(open["analyticsInfo"]), R"({"action_origin_id":"thumbnail"})");
    EXPECT_EQ(eval("__selected()"), "2");

    clickItem(0, Qt::ControlModifier);
    EXPECT_EQ(eval("__selected()"), "0,2");
    eval(
        "KavroApp.subscribe('userContextClickThumbnail', function (d) { window.__context = {event:"
        " d.contextMenuEvent && d.contextMenuEvent.type, media: JSON.stringify(d.media)}; })");
    const QPoint point = centreOf(3);
    QContextMenuEvent context(QContextMenuEvent::Mouse, point, view()->mapToGlobal(point));
    QCoreApplication::sendEvent(view(), &context);
    QCoreApplication::processEvents();
    // The event is the page's own object: read in the page.
    ASSERT_EQ(eval("window.__context ? __context.event : ''"), "contextmenu");
    const QJsonObject media = QJsonDocument::fromJson(eval("__context.media").toUtf8()).object();
    EXPECT_EQ(media["kumi"].toString(), "grid-0003");
    EXPECT_EQ(media["guid"].toString(), "grid-0003");
    EXPECT_EQ(media["file_size"].toString(), "2 KB");
    EXPECT_EQ(media["download_status"].toInt(), 2);
    EXPECT_EQ(eval("__selected()"), "3") << "an unselected item is selected alone first";

    clickItem(4, Qt::ControlModifier);
    EXPECT_EQ(eval("__selected()"), "3,4");
    eval(
        "(function () { var r = __g().record('grid-0004'); r.state = 'unavailable'; })();"
        "KavroApp.publish('modelUpdateMetadata', {kumis: ['grid-0004']}, true)");
    EXPECT_EQ(eval("__selected()"), "3");
    EXPECT_EQ(window()["kumis"].toArray().size(), 6) << "hidden when unavailable media are hidden";

    eval("KavroApp.clickMenu('SHOW_UNAVAIL', false)");
    EXPECT_TRUE(pagetest::waitForScript(frame, "JSON.parse(__win()).kumis.length === 8"))
        << eval("__win()").toStdString();
    EXPECT_EQ(eval("__selected()"), "");
    EXPECT_EQ(eval("__g()._kumiMap['grid-0005'].image().style.opacity"), "0.3");
}

}  // namespace
