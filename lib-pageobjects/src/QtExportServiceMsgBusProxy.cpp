#include "kavro/proxies/qt/QtExportServiceMsgBusProxy.h"

#include <QtCore/QDebug>

QtExportServiceMsgBusProxy::QtExportServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroExportService"), mProxy(std::make_unique<ExportServiceMsgBusProxy>(bus, this)) {}

QtExportServiceMsgBusProxy::~QtExportServiceMsgBusProxy() {
    // Cancels the job and stops the worker client while this object is
    // whole: a status arriving meanwhile still finds it.
    mProxy.reset();
}

void QtExportServiceMsgBusProxy::onExportProgress(double numerator, double denominator) {
    // The plain ratio before the sign, not a percentage.
    qDebug().nospace().noquote() << "Export Worker Progress " << numerator / denominator << "%";
    emit ExportProgress(numerator, denominator);
}

void QtExportServiceMsgBusProxy::onExportStart() {
    qDebug().noquote() << "Export Worker returned Job Status of 'In Progress'";
    emit ExportStart();
}

void QtExportServiceMsgBusProxy::onExportCancel() {
    qDebug().noquote() << "Export Worker returned Job Status of 'Cancelled'";
    emit ExportCancel();
}

void QtExportServiceMsgBusProxy::onExportFinish() {
    qDebug().noquote() << "Export Worker returned Job Status of 'Success'";
    emit ExportFinish();
}

void QtExportServiceMsgBusProxy::onExportError() {
    qDebug().noquote() << "Export Worker returned Job Status of 'Error'";
    emit ExportError();
}

int QtExportServiceMsgBusProxy::ExportMedia(QString json) {
    return mProxy->ExportMedia(json.toUtf8().toStdString());
}

int QtExportServiceMsgBusProxy::StartExport() {
    return mProxy->StartExport();
}

int QtExportServiceMsgBusProxy::CancelExport() {
    return mProxy->CancelExport();
}

int QtExportServiceMsgBusProxy::PauseExport() {
    return mProxy->PauseExport();
}
