// KavroJSInteropQt: the base of every native object a plug-in hands to its
// page. It joins the window of one frame under a fixed name each time that
// frame's script window is cleared (each new document), not at construction.
//
// Ownership: whoever creates the object owns and deletes it; the page never
// owns it (objects are added with ownership kept on the native side), and
// sees only its page surface (PageSurface.h): never addJSObject nor the
// members of QObject, so it cannot delete or re-parent the object. The
// name is not copied: subclasses pass string literals.
// Threading: GUI thread only, like the frame.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWebKitWidgets/QWebFrame>

class KavroJSInteropQt : public QObject {
    Q_OBJECT
public:
    // frame may be null, and name may be null: such an object is never added.
    KavroJSInteropQt(QWebFrame* frame, const char* name);
    ~KavroJSInteropQt() override;

    QWebFrame* frame() const { return frame_; }
    const char* windowObjectName() const { return name_; }

public slots:
    // Adds the object to the frame's window under its name, when both are set.
    void addJSObject();

private:
    QPointer<QWebFrame> frame_;
    const char* name_;
};
