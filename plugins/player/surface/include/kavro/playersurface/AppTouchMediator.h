// AppTouchMediator: turns the touch events that reach the video surface into
// page signals, lets the page read the touch points through slots while it
// handles them, and works out a two-finger pinch.
//
// Ownership: owns nothing; the event it dispatches is borrowed for the
// dispatch only.
// Threading: GUI thread only. The signals reach the page synchronously during
// dispatch, which is why the points can be read only inside the handlers.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtGui/QTouchEvent>

class AppTouchMediator : public QObject {
    Q_OBJECT
public:
    explicit AppTouchMediator(QObject* parent = nullptr);

    // Dispatch of a touch begin, update and end. Returns: true (consumed).
    bool beginTouchEvent(QTouchEvent* event);
    bool updateTouchEvent(QTouchEvent* event);
    bool endTouchEvent(QTouchEvent* event);

    // The accumulated scale of the finished pinches.
    float pinchScale() const { return pinchScale_; }

signals:
    void touchBeginEvent(QObject* event);
    void touchUpdateEvent(QObject* event);
    void touchEndEvent(QObject* event);
    void touchPinchZoom(int x, int y, float scale);

public slots:
    // The number of points of the event being dispatched; 0 outside dispatch.
    int getNumTouchEvents();
    // Makes point index (0-based) the current point. Returns: 0, or 1 for an
    // index outside 0 to count - 1.
    int setTouchPointIndex(int index);
    float posX();
    float posY();
    float startPosX();
    float startPosY();
    float lastPosX();
    float lastPosY();
    float rectX();
    float rectY();
    float rectW();
    float rectH();
    float pressure();
    float velocityX();
    float velocityY();
    int flags();

private:
    enum class Phase { Begin, Update, End };
    bool dispatch(QTouchEvent* event, Phase phase);
    void pinch(Phase phase);

    QTouchEvent* event_ = nullptr;  // only during dispatch
    QList<QTouchEvent::TouchPoint> points_;
    QTouchEvent::TouchPoint current_{-1};
    float pinchScale_ = 1.0f;
    int pinchCentre_[2] = {0, 0};
};
