// What the in-process host tests share about the player's native surface.
#pragma once

#include <QtCore/QMetaObject>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

// The native video surface the player placed: the largest shown one (the
// storyteller's page has a surface of its own), null while none is shown.
inline QWidget* PlayerSurface() {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (qstrcmp(w->metaObject()->className(), "GLWidget") == 0 && w->isVisible() &&
            (!found || w->width() * w->height() > found->width() * found->height())) {
            found = w;
        }
    }
    return found;
}
