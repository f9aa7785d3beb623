// QtExportServiceMsgBusProxy: the page object "KavroExportService". It owns
// one ExportServiceMsgBusProxy on the plug-in's bus, forwards the page's
// four calls to it and turns the export events into signals, each with one
// line in the Qt debug log.
//
// Ownership: made by the plug-in's view and deleted by it. The plain proxy
// is made in the constructor with this object as its callback and deleted
// first in the destructor: it cancels a running job and stops its worker
// client there, so no event reaches this object while it goes away. The bus
// is the view's and must outlive the object.
// Threads: the slots run on the GUI thread; the callbacks run on the worker
// client's event thread, and the signals reach the page queued.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "kavro/proxies/ExportServiceMsgBusProxy.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"

class QWebFrame;

class QtExportServiceMsgBusProxy : public KavroJSInteropQt, public ExportServiceCallback {
    Q_OBJECT
public:
    // Added to the frame's window as "KavroExportService" (a null frame is
    // never added); the plain proxy joins the bus at once.
    QtExportServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus);
    ~QtExportServiceMsgBusProxy() override;

    void onExportProgress(double numerator, double denominator) override;
    void onExportStart() override;
    void onExportCancel() override;
    void onExportFinish() override;
    void onExportError() override;

signals:
    void ExportProgress(double numerator, double denominator);
    void ExportStart();
    void ExportCancel();
    void ExportFinish();
    void ExportError();

public slots:
    // The results are the plain proxy's (ExportServiceMsgBusProxy::Result).
    int ExportMedia(QString json);
    int StartExport();
    int CancelExport();
    int PauseExport();

private:
    std::unique_ptr<ExportServiceMsgBusProxy> mProxy;
};
