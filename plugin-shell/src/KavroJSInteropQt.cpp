#include "kavro/pluginshell/KavroJSInteropQt.h"

#include <QtWebKitWidgets/QWebFrame>

#include "kavro/pluginshell/PageSurface.h"

KavroJSInteropQt::KavroJSInteropQt(QWebFrame* frame, const char* name) : frame_(frame), name_(name) {
    if (frame)
        connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &KavroJSInteropQt::addJSObject);
}

KavroJSInteropQt::~KavroJSInteropQt() {
    frame_ = nullptr;
}

void KavroJSInteropQt::addJSObject() {
    if (frame_ && name_)
        pluginshell::AddWindowObject(frame_, QString::fromUtf8(name_), this);
}
