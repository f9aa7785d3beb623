// QtShareServicePollAuthWorker: polls a device-login authorisation address
// on its own thread. Each try POSTs the request body; every JSON object that
// comes back reaches authorizationReady with "dest" added (compact), and
// polling goes on; a body that is not a JSON object ends it; a failed
// transfer is retried at the next try. The tries last about one minute:
// 60 divided by the whole seconds of the interval for intervals of a second
// or more, else 12; stopPolling() when they are used up. An interval of 0 or
// below counts as 1000 ms.
//
// Threads: requestWork, abort and setParams run on the owner's thread,
// doWork on the poll thread; the flags and parameters are shared under the
// mutex. An abort is seen between steps only: the current request and the
// current sleep run to their end.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <mutex>

class QtShareServicePollAuthWorker : public QObject {
    Q_OBJECT
public:
    // The interval used in place of one of 0 ms or below.
    static const int kDefaultIntervalMs = 1000;

    QtShareServicePollAuthWorker() = default;

    // Clears the abort request and marks the worker working, then emits
    // workRequested() (which starts the poll thread).
    void requestWork();
    // Asks a working worker to stop; does nothing while idle.
    void abort();
    // Stores the parameters of the next polling.
    void setParams(QString dest, QString url, QString postData, int pollIntervalMs);
    // The number of tries for an interval.
    static int TriesFor(int pollIntervalMs);

signals:
    void workRequested();
    void valueChanged(QString value);
    void finished();
    void authorizationReady(QString jsonResult);
    void stopPolling();

public slots:
    // The polling loop; ends with working cleared and finished().
    void doWork();

private:
    bool abortRequested();

    std::mutex mMutex;
    bool mAbort = false;    // guarded by mMutex
    bool mWorking = false;  // guarded by mMutex
    // Set by setParams on the owner's thread, copied by doWork.
    QString mDest;                         // guarded by mMutex
    QString mUrl;                          // guarded by mMutex
    QString mPostData;                     // guarded by mMutex
    int mIntervalMs = kDefaultIntervalMs;  // guarded by mMutex
};
