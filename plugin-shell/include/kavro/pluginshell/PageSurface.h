// What a page may reach of a native object: its page surface, and the
// window-object form that carries only that surface.
//
// The web kit's bridge would show a page every public slot, signal,
// invokable method and property of an object's whole class chain, Qt's own
// classes included: QObject::deleteLater, QWidget's show, close and
// geometry, QThread's terminate. A page could then delete, move or stop
// objects it never owns. The page surface of a class is instead what this
// system's classes declare: the public slots, signals, invokable methods and
// properties of the object's class and its bases, up to the first class of
// Qt's own libraries or KavroJSInteropQt (whose addJSObject is plumbing).
//
// AddWindowObject puts a frozen script object under the name on the
// frame's window. Each of its members calls, reads or writes the native
// member of the same name (by plain name and by signature, as the bridge
// knows them); a signal member emits the signal when called and connects
// and disconnects handlers in the bridge's forms (a function; an object and
// a function or a function's name). The native object itself is never
// reachable from the page: an object that a member returns or that a
// signal hands the page's handlers (a QObject*) reaches the page in the
// same form, while such an object that the page passes to a slot, property
// or signal arrives there as the native object. The window property cannot
// be replaced or deleted by the page, and each name is put on a document's
// window once: adding the name again to the same document leaves the first
// object there.
//
// Ownership: objects stay owned by their native owners (added with the
// bridge's Qt ownership); the page never deletes one.
// Threading: GUI thread only, like the frame.
#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

class QObject;
class QWebFrame;

namespace pluginshell {

struct PageSurface {
    QStringList methods;     // slots and invokable methods, by signature
    QStringList signalList;  // by signature
    QStringList properties;  // by name
};

// The page surface of objects of that class.
PageSurface PageSurfaceOf(const QMetaObject* meta);
// The same as {"methods", "signals", "properties"}, each a list of texts:
// methods and signals under their signatures and their plain names.
QVariantMap PageSurfaceMap(const QMetaObject* meta);

// Puts object on the frame's script window under name, showing only its
// page surface. A null frame or object adds nothing.
void AddWindowObject(QWebFrame* frame, const QString& name, QObject* object);

}  // namespace pluginshell
