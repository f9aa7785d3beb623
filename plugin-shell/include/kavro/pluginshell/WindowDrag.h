// WindowDrag: the move or resize of a frameless window that its page starts
// (on a press) and the pointer carries on until the button is released,
// shared by the web-kit and the web-engine views. A resize grows the window
// by the pointer's travel along each axis whose factor is +1 and shrinks it
// along an axis whose factor is -1; it never moves the window.
// DropPoint: a drop position rounded to whole pixels, halves upwards.
//
// Threading: GUI thread only.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QSize>

class QWidget;

class WindowDrag {
public:
    // Nothing starts without a window or while it is full screen.
    void beginMove(QWidget* window);
    // north, west: the edge the page grabbed; the factors follow from them.
    void beginResize(QWidget* window, bool north, bool west);
    // Applies the pointer's travel since the start to the window.
    void follow(QWidget* window);
    // follow() once more, then the move or resize ends.
    void finish(QWidget* window);
    bool running() const { return mMoving || mResizing; }

private:
    QPoint mMoveStartWindowPos;
    QSize mResizeStartSize{-1, -1};
    bool mMoving = false;
    bool mResizing = false;
    QPoint mStartCursorPos;
    int mWidthFactor = 1;
    int mHeightFactor = 1;
};

// 10.5 -> 11, -2.5 -> -2.
QPoint DropPoint(const QPointF& at);
