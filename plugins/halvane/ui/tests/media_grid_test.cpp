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

#include <set>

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
    // Clicks the middle of the thumbnail of item index with QTest's mouse,
    // scrolled into the container's view first.
    void clickItem(int index, Qt::KeyboardModifiers modifiers) {
        char kumi[16];
        std::snprintf(kumi, sizeof kumi, "grid-%04d", index);
        const QString at = eval(QStringLiteral("(function () { var t = __g()._kumiMap['%1']; if (!t) return '';"
                                               " t.figure().scrollIntoView(false); var b = t.figure()"
                                               ".getBoundingClientRect(); return Math.round(b.left + b.width / 2)"
                                               " + ',' + Math.round(b.top + b.height / 2); })()")
                                    .arg(kumi));
        ASSERT_FALSE(at.isEmpty()) << kumi << " is not loaded";
        pagetest::waitFor([] { return false; }, 30);
        const QStringList xy = at.split(',');
        QTest::mouseClick(view(), Qt::LeftButton, modifiers, QPoint(xy[0].toInt(), xy[1].toInt()));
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

}  // namespace
