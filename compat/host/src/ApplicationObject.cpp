#include "ApplicationObject.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QWidget>

namespace kavro::host {

ApplicationObject::ApplicationObject(QWidget* window, QObject* parent) : QObject(parent), mWindow(window) {}

bool ApplicationObject::openUrl(const QString& url) {
    const QUrl parsed(url);
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("file")};
    if (!parsed.isValid() || !schemes.contains(parsed.scheme().toLower())) {
        return false;
    }
    emit opened(parsed.toString());
    return QDesktopServices::openUrl(parsed);
}

bool ApplicationObject::showInFolder(const QString& path) {
    const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
    const QFileInfo info(local);
    if (!info.exists()) {
        return false;
    }
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    const QUrl url = QUrl::fromLocalFile(folder);
    emit opened(url.toString());
    return QDesktopServices::openUrl(url);
}

void ApplicationObject::SetCursor(const QString& name) {
    static const struct {
        const char* name;
        Qt::CursorShape shape;
    } shapes[] = {{"OpenHand", Qt::OpenHandCursor},   {"ClosedHand", Qt::ClosedHandCursor},
                  {"Arrow", Qt::ArrowCursor},         {"PointingHand", Qt::PointingHandCursor},
                  {"Wait", Qt::WaitCursor},           {"IBeam", Qt::IBeamCursor},
                  {"SizeAll", Qt::SizeAllCursor},     {"SizeHor", Qt::SizeHorCursor},
                  {"SizeVer", Qt::SizeVerCursor}};
    for (const auto& s : shapes) {
        if (name == QLatin1String(s.name)) {
            if (mWindow) {
                mWindow->setCursor(s.shape);
            }
            return;
        }
    }
    RestoreCursor();
}

void ApplicationObject::RestoreCursor() {
    if (mWindow) {
        mWindow->unsetCursor();
    }
}

}  // namespace kavro::host
