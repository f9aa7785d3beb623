#include "kavro/pluginshell/WindowDrag.h"

#include <QtGui/QCursor>
#include <QtWidgets/QWidget>

#include <cmath>

void WindowDrag::beginMove(QWidget* window) {
    if (!window || window->isFullScreen())
        return;
    mMoving = true;
    mMoveStartWindowPos = window->pos();
    mStartCursorPos = QCursor::pos();
}

void WindowDrag::beginResize(QWidget* window, bool north, bool west) {
    if (!window || window->isFullScreen())
        return;
    mResizing = true;
    mResizeStartSize = window->geometry().size();
    mStartCursorPos = QCursor::pos();
    mWidthFactor = west ? 1 : -1;
    mHeightFactor = north ? 1 : -1;
}

void WindowDrag::follow(QWidget* window) {
    if (!window)
        return;
    const QPoint d = QCursor::pos() - mStartCursorPos;
    if (mMoving)
        window->move(mMoveStartWindowPos + d);
    else if (mResizing)
        window->resize(mResizeStartSize.width() + d.x() * mWidthFactor,
                       mResizeStartSize.height() + d.y() * mHeightFactor);
}

void WindowDrag::finish(QWidget* window) {
    follow(window);
    mMoving = false;
    mResizing = false;
}

QPoint DropPoint(const QPointF& at) {
    return QPoint(static_cast<int>(std::floor(at.x() + 0.5)), static_cast<int>(std::floor(at.y() + 0.5)));
}
