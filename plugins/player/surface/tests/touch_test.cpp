// Input on the video surface's child window: touches made by QTest on a
// registered touch device reach the touch mediator, which the page reads
// through its slots while the signals are handled and which works out
// two-finger pinches; mouse signals, double clicks, key releases and the
// cursor slots. Offscreen: no drawing happens here.
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTouchDevice>
#include <QtGui/QVector2D>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>
#include <memory>
#include <vector>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/playersurface/AppTouchMediator.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace {

// Counts the key releases that reach it.
class Parent : public QWidget {
public:
    int keyReleases = 0;

protected:
    void keyReleaseEvent(QKeyEvent*) override { ++keyReleases; }
};

class Touch : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing is drawn here: the run-mode probe the shared context makes
        // (minutes of filtering under the sanitizers) is skipped.
        kil_force_runmode(KIL_RUNMODE_CPU);
        pagetest::ensureApplication();
        parent_ = std::make_unique<Parent>();
        parent_->setGeometry(0, 0, 400, 300);
        surface_ = std::make_unique<AppOpenGLWidget>(parent_.get(), nullptr);
        surface_->setWindowPos(0, 0, 400, 300);
        parent_->show();
        ASSERT_TRUE(pagetest::waitFor([&] { return surface_->child()->isVisible(); }));
    }
    AppTouchMediator* mediator() { return surface_->touchMediator(); }
    QWidget* glChild() { return surface_->child(); }
    QTest::QTouchEventSequence touch() { return QTest::touchEvent(surface_->child(), device_); }
    // The scales of the pinch signals so far.
    static std::vector<float> scales(const QSignalSpy& spy) {
        std::vector<float> out;
        for (const auto& args : spy)
            out.push_back(args.at(2).toFloat());
        return out;
    }

    static QTouchDevice* device_;
    std::unique_ptr<Parent> parent_;
    std::unique_ptr<AppOpenGLWidget> surface_;
};

QTouchDevice* Touch::device_ = QTest::createTouchDevice();

TEST_F(Touch, OneFingerMakesNoPinchAndThePointIsReadDuringDispatchOnly) {
    QSignalSpy begins(mediator(), &AppTouchMediator::touchBeginEvent);
    QSignalSpy ends(mediator(), &AppTouchMediator::touchEndEvent);
    QSignalSpy pinches(mediator(), &AppTouchMediator::touchPinchZoom);
    std::vector<float> seen;
    QObject::connect(mediator(), &AppTouchMediator::touchBeginEvent, [&](QObject* event) {
        auto* m = qobject_cast<AppTouchMediator*>(event);
        ASSERT_EQ(m, mediator());
        seen = {float(m->getNumTouchEvents()), m->posX(), m->posY(), m->startPosX(), m->lastPosY()};
    });
    touch().press(0, QPoint(30, 40), glChild());
    touch().release(0, QPoint(30, 40), glChild());
    EXPECT_EQ(begins.count(), 1);
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(pinches.count(), 0);
    EXPECT_EQ(seen, (std::vector<float>{1, 30, 40, 30, 40}));
    EXPECT_EQ(mediator()->getNumTouchEvents(), 0);
    EXPECT_EQ(mediator()->setTouchPointIndex(0), 1) << "no points outside dispatch";
    EXPECT_EQ(mediator()->posX(), 30.0f) << "the last current point is kept";
}

TEST_F(Touch, PointIndexDuringATwoFingerUpdate) {
    std::vector<int> results;
    std::vector<float> positions;
    QObject::connect(mediator(), &AppTouchMediator::touchUpdateEvent, [&](QObject*) {
        AppTouchMediator* m = mediator();
        positions.push_back(m->posX());
        results = {m->getNumTouchEvents(), m->setTouchPointIndex(1), m->setTouchPointIndex(2),
                   m->setTouchPointIndex(-1)};
        positions.push_back(m->posX());
    });
    touch().press(0, QPoint(10, 10), glChild()).press(1, QPoint(50, 60), glChild());
    touch().move(0, QPoint(12, 10), glChild()).move(1, QPoint(55, 60), glChild());
    touch().release(0, QPoint(12, 10), glChild()).release(1, QPoint(55, 60), glChild());
    EXPECT_EQ(results, (std::vector<int>{2, 0, 1, 1}));
    EXPECT_EQ(positions, (std::vector<float>{12, 55}));
}

// Two fingers spreading to twice their start distance report 2 times the
// accumulated scale; the release keeps that factor for the next pinch. Two
// fingers that start together scale nothing (and leave no NaN behind).
TEST_F(Touch, PinchScalesAccumulate) {
    QSignalSpy pinches(mediator(), &AppTouchMediator::touchPinchZoom);
    touch().press(0, QPoint(100, 100), glChild()).press(1, QPoint(120, 100), glChild());
    touch().move(0, QPoint(90, 100), glChild()).move(1, QPoint(130, 100), glChild());
    touch().release(0, QPoint(90, 100), glChild()).release(1, QPoint(130, 100), glChild());
    ASSERT_EQ(pinches.count(), 3);
    EXPECT_EQ(pinches.at(0).at(0).toInt(), 110);
    EXPECT_EQ(pinches.at(0).at(1).toInt(), 100);
    EXPECT_EQ(scales(pinches), (std::vector<float>{1, 2, 2}));
    EXPECT_FLOAT_EQ(mediator()->pinchScale(), 2);

    pinches.clear();
    touch().press(0, QPoint(200, 50), glChild()).press(1, QPoint(200, 50), glChild());
    touch().move(0, QPoint(180, 50), glChild()).move(1, QPoint(220, 50), glChild());
    touch().release(0, QPoint(180, 50), glChild()).release(1, QPoint(220, 50), glChild());
    EXPECT_EQ(scales(pinches), (std::vector<float>{2, 2, 2}));

    pinches.clear();
    touch().press(0, QPoint(100, 100), glChild()).press(1, QPoint(100, 140), glChild());
    touch().move(0, QPoint(100, 100), glChild()).move(1, QPoint(100, 160), glChild());
    touch().release(0, QPoint(100, 100), glChild()).release(1, QPoint(100, 160), glChild());
    EXPECT_EQ(scales(pinches), (std::vector<float>{2, 3, 3}));
    EXPECT_EQ(pinches.at(0).at(1).toInt(), 120);
}

// The touch area, pressure, velocity and flags of an event as a driver would
// send it: the area reads as its x, y, width and height.
TEST_F(Touch, PointDetails) {
    QTouchEvent::TouchPoint point(7);
    point.setState(Qt::TouchPointPressed);
    point.setPos(QPointF(10.5, 13.5));
    point.setEllipseDiameters(QSizeF(11, 13));
    point.setPressure(0.75);
    point.setVelocity(QVector2D(3, -4));
    point.setFlags(QTouchEvent::TouchPoint::Pen | QTouchEvent::TouchPoint::Token);
    QTouchEvent event(QEvent::TouchBegin, device_, Qt::NoModifier, Qt::TouchPointPressed, {point});
    std::vector<float> seen;
    QObject::connect(mediator(), &AppTouchMediator::touchBeginEvent, [&](QObject*) {
        AppTouchMediator* m = mediator();
        seen = {m->rectX(),    m->rectY(),     m->rectW(),     m->rectH(),
                m->pressure(), m->velocityX(), m->velocityY(), float(m->flags())};
    });
    EXPECT_TRUE(QApplication::sendEvent(surface_->child(), &event));
    EXPECT_EQ(seen, (std::vector<float>{5, 7, 11, 13, 0.75f, 3, -4,
                                        float(QTouchEvent::TouchPoint::Pen | QTouchEvent::TouchPoint::Token)}));
}

TEST_F(Touch, MouseSignalsKeysAndCursors) {
    QSignalSpy presses(surface_.get(), &AppOpenGLWidget::mousePress);
    QSignalSpy moves(surface_.get(), &AppOpenGLWidget::mouseMove);
    QSignalSpy releases(surface_.get(), &AppOpenGLWidget::mouseRelease);
    QWidget* child = surface_->child();
    QTest::mousePress(child, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 12));
    QMouseEvent move(QEvent::MouseMove, QPointF(14.6, 15.2), Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(child, &move);
    QTest::mouseRelease(child, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 12));
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(child, &twice);
    ASSERT_EQ(presses.count(), 1);
    EXPECT_EQ(presses.at(0), (QList<QVariant>{10, 12, int(Qt::RightButton), int(Qt::ShiftModifier)}));
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.at(0), (QList<QVariant>{15, 15, int(Qt::NoButton), int(Qt::ControlModifier)}));
    ASSERT_EQ(releases.count(), 1);
    EXPECT_EQ(releases.at(0), (QList<QVariant>{10, 12, int(Qt::RightButton), int(Qt::ShiftModifier)}));

    QSignalSpy enters(surface_.get(), &AppOpenGLWidget::mouseEnter);
    QSignalSpy leaves(surface_.get(), &AppOpenGLWidget::mouseLeave);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(child, &enter);
    QApplication::sendEvent(child, &leave);
    EXPECT_EQ(enters.count(), 1);
    EXPECT_EQ(leaves.count(), 1);

    QKeyEvent key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(child, &key);
    EXPECT_EQ(parent_->keyReleases, 0);

    const std::vector<std::pair<void (AppOpenGLWidget::*)(), Qt::CursorShape>> shapes = {
        {&AppOpenGLWidget::changeCursorResizeTopRight, Qt::SizeBDiagCursor},
        {&AppOpenGLWidget::changeCursorResizeTopLeft, Qt::SizeFDiagCursor},
        {&AppOpenGLWidget::changeCursorOpenHandCursor, Qt::OpenHandCursor},
        {&AppOpenGLWidget::changeCursorClosedHandCursor, Qt::ClosedHandCursor},
        {&AppOpenGLWidget::restoreCursor, Qt::ArrowCursor}};
    for (const auto& [slot, shape] : shapes) {
        (surface_.get()->*slot)();
        EXPECT_EQ(child->cursor().shape(), shape);
    }
    kavro::testing::TempDir dir;
    const std::string file = dir.file("cursor.png");
    QImage picture(16, 10, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    surface_->changeCursor(QString::fromStdString(file));
    EXPECT_EQ(child->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(child->cursor().hotSpot(), QPoint(8, 5));
    EXPECT_EQ(child->cursor().pixmap().size(), QSize(16, 10));
    EXPECT_EQ(surface_->getTouchMediator(), mediator());
}

}  // namespace

namespace {

// The child forwards its events to the surface: it goes with the surface,
// and a surface whose window went first no longer reaches for it.
TEST(SurfaceChild, LivesNoLongerThanTheSurface) {
    kil_force_runmode(KIL_RUNMODE_CPU);
    pagetest::ensureApplication();
    auto parent = std::make_unique<QWidget>();
    auto surface = std::make_unique<AppOpenGLWidget>(parent.get(), nullptr);
    QPointer<GLWidget> child = surface->child();
    surface.reset();
    EXPECT_TRUE(child.isNull());

    surface = std::make_unique<AppOpenGLWidget>(parent.get(), nullptr);
    parent.reset();
    EXPECT_EQ(surface->child(), nullptr);
    surface->setWindowPos(1, 2, 3, 4);
    surface->changeCursorOpenHandCursor();
    surface->setVisible(true);
}

}  // namespace
