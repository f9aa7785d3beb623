#include "kavro/playersurface/AppTouchMediator.h"

#include <QtCore/QLineF>
#include <QtCore/QRectF>

namespace {

// The area a point touches: its ellipse's bounding box around its position.
QRectF touchArea(const QTouchEvent::TouchPoint& point) {
    QRectF area(QPointF(), point.ellipseDiameters());
    area.moveCenter(point.pos());
    return area;
}

}  // namespace

AppTouchMediator::AppTouchMediator(QObject* parent) : QObject(parent) {}

bool AppTouchMediator::beginTouchEvent(QTouchEvent* event) {
    return dispatch(event, Phase::Begin);
}

bool AppTouchMediator::updateTouchEvent(QTouchEvent* event) {
    return dispatch(event, Phase::Update);
}

bool AppTouchMediator::endTouchEvent(QTouchEvent* event) {
    return dispatch(event, Phase::End);
}

bool AppTouchMediator::dispatch(QTouchEvent* event, Phase phase) {
    event_ = event;
    points_ = event->touchPoints();
    if (!points_.isEmpty())
        current_ = points_.first();
    switch (phase) {
        case Phase::Begin:
            emit touchBeginEvent(this);
            break;
        case Phase::Update:
            emit touchUpdateEvent(this);
            break;
        case Phase::End:
            emit touchEndEvent(this);
            break;
    }
    if (points_.size() == 2)
        pinch(phase);
    event_ = nullptr;
    points_.clear();
    return true;
}

void AppTouchMediator::pinch(Phase phase) {
    const QTouchEvent::TouchPoint& a = points_.at(0);
    const QTouchEvent::TouchPoint& b = points_.at(1);
    if (phase == Phase::Begin) {
        pinchCentre_[0] = int((a.pos().x() + b.pos().x()) / 2);
        pinchCentre_[1] = int((a.pos().y() + b.pos().y()) / 2);
    }
    // Two fingers that start together have no start distance to compare
    // with: such a pinch scales nothing.
    const qreal start = QLineF(a.startPos(), b.startPos()).length();
    float ratio = start > 0 ? float(QLineF(a.pos(), b.pos()).length() / start) : 1.0f;
    const bool released = (event_->touchPointStates() & Qt::TouchPointReleased) != 0;
    if (released) {
        pinchScale_ *= ratio;
        ratio = 1.0f;
    }
    emit touchPinchZoom(pinchCentre_[0], pinchCentre_[1], pinchScale_ * ratio);
}

int AppTouchMediator::getNumTouchEvents() {
    return event_ ? points_.size() : 0;
}

int AppTouchMediator::setTouchPointIndex(int index) {
    if (index < 0 || index >= points_.size())
        return 1;
    current_ = points_.at(index);
    return 0;
}

float AppTouchMediator::posX() {
    return float(current_.pos().x());
}

float AppTouchMediator::posY() {
    return float(current_.pos().y());
}

float AppTouchMediator::startPosX() {
    return posX();
}

float AppTouchMediator::startPosY() {
    return posY();
}

float AppTouchMediator::lastPosX() {
    return posX();
}

float AppTouchMediator::lastPosY() {
    return posY();
}

float AppTouchMediator::rectX() {
    return float(touchArea(current_).x());
}

float AppTouchMediator::rectY() {
    return float(touchArea(current_).y());
}

float AppTouchMediator::rectW() {
    return float(touchArea(current_).width());
}

float AppTouchMediator::rectH() {
    return float(touchArea(current_).height());
}

float AppTouchMediator::pressure() {
    return float(current_.pressure());
}

float AppTouchMediator::velocityX() {
    return current_.velocity().x();
}

float AppTouchMediator::velocityY() {
    return current_.velocity().y();
}

int AppTouchMediator::flags() {
    return int(current_.flags());
}
