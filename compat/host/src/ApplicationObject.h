// The host's application object, which every page sees as "qkavroapp": the
// least of the system object the pages call (links, folders, cursors).
//
// Ownership: the host window owns it. Threads: GUI thread only.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class QWidget;

namespace kavro::host {

class ApplicationObject : public QObject {
    Q_OBJECT
public:
    // window: the widget whose cursor the cursor slots change (not owned).
    explicit ApplicationObject(QWidget* window, QObject* parent = nullptr);

public slots:
    // Opens an http, https, mailto or file URL with the desktop's handler.
    // Returns: whether it was handed over (false for other schemes).
    bool openUrl(const QString& url);
    // Opens the folder holding path (the folder itself for a folder).
    // Returns: whether the folder exists and was handed over.
    bool showInFolder(const QString& path);
    // Sets the window's cursor by name ("OpenHand", "ClosedHand", "Arrow",
    // "PointingHand", "Wait", "IBeam", "SizeAll", "SizeHor", "SizeVer");
    // an unknown name restores the cursor.
    void SetCursor(const QString& name);
    void RestoreCursor();

signals:
    // Emitted for every URL or folder handed to the desktop.
    void opened(QString url);

private:
    QWidget* mWindow;
};

}  // namespace kavro::host
