// KavroHost: the interface the host application hands to every plug-in in
// makePluginWidget. The plug-ins call its operations by position in the
// virtual table, so the order of the declarations below is the interface:
//   0 getApplicationObject, 1 getSettingsObject, 2 getSharedOpenGLContext,
//   3 normalizeJsonQuotes, 4 unused, 5 triggerMenuItem, 6 addResourceRoot.
// Nothing may be inserted before a used position; a new operation goes last.
//
// Ownership: the host owns itself and every object it returns; a plug-in
// keeps the pointer and never deletes anything it gets from here, which is
// why the destructor is protected and not virtual (it would take slots).
// Threading: every operation is called on the host's GUI thread.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

struct kil_opengl_context;

class KavroHost {
public:
    // 0: the object the pages see as "qkavroapp". Never null in a running host.
    virtual QObject* getApplicationObject() = 0;
    // 1: the settings facade the pages see as "TKASettings"; plug-ins also
    // call its members directly. May be null in a host without settings.
    virtual QObject* getSettingsObject() = 0;
    // 2: the application's shared image-filter OpenGL context, which the
    // plug-ins' own contexts share textures with. May be null.
    virtual kil_opengl_context* getSharedOpenGLContext() = 0;
    // 3: turns a JSON text written with another quote character (the caller
    // passes the apostrophe, 39) into standard JSON, written into out.
    virtual void normalizeJsonQuotes(const QString& text, QString& out, int quoteChar) = 0;
    // 4: never called by a plug-in; keeps the positions of what follows.
    virtual void unusedOperation() {}
    // 5: triggers the host menu item of that object name, as a click would.
    virtual void triggerMenuItem(const QString& name) = 0;
    // 6: registers a plug-in's resource key (such as "qrc-media") with its
    // root: ":/" for the resources built into the process, else a folder.
    // The host passes every registered root to loadUi, ":/" as "qrc:".
    virtual void addResourceRoot(const QString& key, const QString& root) = 0;

protected:
    KavroHost() = default;
    ~KavroHost() = default;
    KavroHost(const KavroHost&) = default;
    KavroHost& operator=(const KavroHost&) = default;
};
