// The view inside a real host window on a private Xvfb server: moving and
// resizing the window from the page, the overlay scroll bars with the wheel
// and the resting pointer, and drops. The cursor is the X server's pointer
// (moved with QCursor::setPos); mouse, wheel and tool-tip events are
// delivered to the shown view as Qt delivers them, drops to its event().
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QDropEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"
#include "kavro/testing/Xvfb.h"

namespace {

using pagetest::TestHost;
using pagetest::TestView;

// A page far larger than the view, counting the wheel and drop events it sees.
const char* const kBigPage = R"(<!DOCTYPE html>
<html><head><script>
window.wheels = 0; window.drops = 0;
addEventListener("mousewheel", function () { ++window.wheels; });
addEventListener("drop", function () { ++window.drops; });
</script></head>
<body style="margin:0"><div style="width:3000px;height:3000px"></div></body></html>
)";

// One Xvfb server and one application (on it) for the whole program.
bool startDisplay() {
    static kavro::testing::XvfbServer server;
    static const bool started = [] {
        if (!server.start("1024x768x24"))
            return false;
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        pagetest::ensureApplication();
        return true;
    }();
    return started;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!startDisplay())
            GTEST_SKIP() << "Xvfb could not be started";
        ASSERT_TRUE(pagetest::writePageFile(dir_.path(), "index.html", kBigPage));
        host_ = std::make_unique<TestHost>();
        window_ = std::make_unique<QWidget>();
        window_->setWindowFlags(Qt::FramelessWindowHint);
        window_->setGeometry(100, 80, 400, 300);
        view_ = new TestView(host_.get(), window_.get());
        view_->setGeometry(0, 0, 400, 300);
        std::string arg0 = "host", option = "-qrc-test", folder = dir_.path();
        char* argv[] = {arg0.data(), option.data(), folder.data()};
        view_->setApplicationArguments(3, argv);
        view_->loadUi(host_->roots);
        window_->show();
        ASSERT_TRUE(pagetest::waitFor([&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
        ASSERT_TRUE(pagetest::waitFor([&] { return view_->eval("document.readyState") == "complete"; }));
    }
    void TearDown() override {
        window_.reset();  // the view with it
        host_.reset();
    }

    // Moves the X pointer and waits until the server reports it there.
    static void pointerTo(QPoint at) {
        QCursor::setPos(at);
        ASSERT_TRUE(pagetest::waitFor([&] { return QCursor::pos() == at; })) << "pointer did not move";
    }
    void mouse(QEvent::Type type) {
        const QPoint local = view_->mapFromGlobal(QCursor::pos());
        QMouseEvent e(type, local, QCursor::pos(), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view_, &e);
    }
    bool wheel(QPoint pixel, QPoint angle) {
        const QPointF at(200, 150);
        QWheelEvent e(at, view_->mapToGlobal(at.toPoint()), pixel, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_, &e);
        return e.isAccepted();
    }
    bool toolTipAt(QPoint local) {
        QHelpEvent e(QEvent::ToolTip, local, view_->mapToGlobal(local));
        return QApplication::sendEvent(view_, &e);
    }
    int pageScroll(const char* axis) { return view_->eval(QStringLiteral("String(window.%1)").arg(axis)).toInt(); }

    kavro::testing::TempDir dir_;
    std::unique_ptr<TestHost> host_;
    std::unique_ptr<QWidget> window_;
    TestView* view_ = nullptr;  // owned by the window
};

// The page moves the window with the pointer until the button is released.
TEST_F(Window, MoveFollowsThePointerUntilRelease) {
    pointerTo({300, 200});
    view_->moveWindowBegin();
    pointerTo({330, 215});
    mouse(QEvent::MouseMove);
    EXPECT_EQ(window_->pos(), QPoint(130, 95));
    pointerTo({290, 190});
    mouse(QEvent::MouseButtonRelease);
    EXPECT_EQ(window_->pos(), QPoint(90, 70));
    pointerTo({350, 250});
    mouse(QEvent::MouseMove);
    EXPECT_EQ(window_->pos(), QPoint(90, 70)) << "moves after the release";
}

// Resizing by 10 right and 5 down: the factors come from north and west; the
// position stays.
TEST_F(Window, ResizeUsesTheEdgeFactors) {
    struct Case {
        bool north, west;
        QSize size;
    };
    const std::vector<Case> cases = {
        {true, true, {410, 305}}, {false, false, {390, 295}}, {true, false, {390, 305}}, {false, true, {410, 295}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "north " << c.north << " west " << c.west);
        window_->resize(400, 300);
        pointerTo({300, 200});
        view_->resizeWindowBegin(c.north, c.west);
        pointerTo({310, 205});
        mouse(QEvent::MouseMove);
        mouse(QEvent::MouseButtonRelease);
        EXPECT_EQ(window_->size(), c.size);
        EXPECT_EQ(window_->pos(), QPoint(100, 80));
    }
}

// A full-screen host window is neither moved nor resized.
TEST_F(Window, FullScreenWindowIgnoresMoveAndResize) {
    window_->showFullScreen();
    ASSERT_TRUE(pagetest::waitFor([&] { return window_->isFullScreen(); }));
    const QRect before = window_->geometry();
    pointerTo({300, 200});
    view_->moveWindowBegin();
    view_->resizeWindowBegin(true, true);
    pointerTo({340, 230});
    mouse(QEvent::MouseMove);
    mouse(QEvent::MouseButtonRelease);
    EXPECT_EQ(window_->geometry(), before);
}

// With the vertical overlay bar on, the wheel scrolls by steps within 0 to
// the maximum and the page never sees it. The direction is the pixel delta's,
// or the angle delta's when the pixel delta is null (as on X11); with
// neither, forward.
TEST_F(Window, WheelStepsTheOverlayBarWithinItsRange) {
    view_->enableAutoVerticalScrollbar();
    view_->setAutoVerticalScrollbarMax(25);
    view_->setAutoVerticalScrollbarStep(10);
    struct Step {
        const char* what;
        QPoint pixel, angle;
        int value;
    };
    const std::vector<Step> steps = {
        {"back at 0", {0, 0}, {0, 120}, 0},
        {"no delta", {0, 0}, {0, 0}, 10},
        {"angle down", {0, 0}, {0, -120}, 20},
        {"forward at the end", {0, -3}, {0, -120}, 25},
        {"forward past the end", {0, 0}, {0, -120}, 25},
        {"pixel up wins", {0, 4}, {0, -120}, 15},
        {"angle up", {0, 0}, {0, 120}, 5},
        {"back to 0", {0, 0}, {0, 120}, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_TRUE(wheel(s.pixel, s.angle));
        ASSERT_NE(view_->verticalOverlayBar(), nullptr);
        EXPECT_EQ(view_->verticalOverlayBar()->value(), s.value);
        EXPECT_EQ(pageScroll("scrollY"), s.value);
        EXPECT_TRUE(view_->verticalOverlayBar()->isVisible());
    }
    EXPECT_EQ(view_->eval("String(window.wheels)"), "0");

    // Dragging the bar scrolls the page with it.
    view_->verticalOverlayBar()->setValue(20);
    EXPECT_EQ(pageScroll("scrollY"), 20);
    view_->verticalOverlayBar()->setValue(0);
    EXPECT_EQ(pageScroll("scrollY"), 0);

    // A visible horizontal bar takes the wheel instead.
    view_->enableAutoHorizontalScrollbar();
    view_->animateShowHorizontalScroll();
    wheel({0, 0}, {0, -120});
    EXPECT_EQ(view_->horizontalOverlayBar()->value(), 10);
    EXPECT_EQ(pageScroll("scrollX"), 10);
    EXPECT_EQ(pageScroll("scrollY"), 0);

    // Off again: the page has the wheel, even with the horizontal bar on.
    view_->disableAutoVerticalScrollbar();
    EXPECT_FALSE(view_->verticalOverlayBar()->isVisible());
    wheel({0, 0}, {0, -120});
    EXPECT_TRUE(pagetest::waitFor([&] { return view_->eval("String(window.wheels)") == "1"; }));
}

// A pointer resting in the right edge strip shows the vertical bar over the
// view's edge; the bar fades in and out on one timer and then hides, and a
// new rest shows it again. Elsewhere, or with the bar off, nothing shows.
TEST_F(Window, RestingPointerShowsAFadingBar) {
    EXPECT_FALSE(toolTipAt({399, 10}) && view_->verticalOverlayBar()) << "bars are off";
    view_->enableAutoVerticalScrollbar();
    toolTipAt({383, 10});
    EXPECT_EQ(view_->verticalOverlayBar(), nullptr) << "17 pixels from the edge";
    EXPECT_TRUE(toolTipAt({384, 10}));
    QScrollBar* bar = view_->verticalOverlayBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(view_->fadeRunning());
    EXPECT_EQ(bar->geometry(), QRect(view_->mapToGlobal(QPoint(384, 0)), QSize(16, 300)));
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_TRUE(bar->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    float highest = 0;
    EXPECT_TRUE(pagetest::waitFor(
        [&] {
            highest = std::max(highest, static_cast<float>(bar->windowOpacity()));
            return !view_->fadeRunning();
        },
        10000));
    EXPECT_NEAR(highest, 0.5, 0.01);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(toolTipAt({399, 299}));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(view_->fadeRunning());

    // The bottom strip shows the horizontal bar when only it is on.
    view_->disableAutoVerticalScrollbar();
    view_->enableAutoHorizontalScrollbar();
    EXPECT_TRUE(toolTipAt({10, 284}));
    ASSERT_NE(view_->horizontalOverlayBar(), nullptr);
    EXPECT_EQ(view_->horizontalOverlayBar()->geometry(), QRect(view_->mapToGlobal(QPoint(0, 284)), QSize(400, 16)));
    EXPECT_EQ(view_->horizontalOverlayBar()->orientation(), Qt::Horizontal);
}

// Drops reach the page as onPluginDrop with the position rounded half up and
// the MIME text; the page's own drop handling never sees them.
TEST_F(Window, DropsReachThePageRounded) {
    pagetest::recordSignals(view_->page()->mainFrame(), {"KavroTestPlugin"});
    struct Case {
        QPointF at;
        int x, y;
    };
    const std::vector<Case> cases = {{{10.5, -2.5}, 11, -2}, {{-0.5, 3.49}, 0, 3}, {{2.51, -2.51}, 3, -3}};
    QJsonArray expected;
    for (const Case& c : cases) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile("/tmp/a b.mp4"), QUrl::fromLocalFile("/tmp/c.jpg")});
        QDropEvent e(c.at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the view: the application passes a drop on only while
        // a drag of its own is running.
        static_cast<QObject*>(view_)->event(&e);
        expected.append(QJsonObject{
            {"object", "KavroTestPlugin"}, {"signal", "onPluginDrop"}, {"args", QJsonArray{c.x, c.y, mime.text()}}});
    }
    EXPECT_EQ(pagetest::recordedSignals(view_->page()->mainFrame()), expected);
    EXPECT_EQ(view_->eval("String(window.drops)"), "0");
}

}  // namespace
