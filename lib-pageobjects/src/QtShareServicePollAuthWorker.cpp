#include "kavro/proxies/qt/QtShareServicePollAuthWorker.h"

#include <QtCore/QThread>

#include "kavro/proxies/qt/QtShareServiceCurlHelper.h"
#include "kavro/proxies/qt/ShareProviderAnswers.h"

namespace {

const int kTriesBelowOneSecond = 12;
const int kPollingSeconds = 60;

}  // namespace

void QtShareServicePollAuthWorker::requestWork() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAbort = false;
        mWorking = true;
    }
    emit workRequested();
}

void QtShareServicePollAuthWorker::abort() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mWorking)
        mAbort = true;
}

void QtShareServicePollAuthWorker::setParams(QString dest, QString url, QString postData, int pollIntervalMs) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDest = dest;
    mUrl = url;
    mPostData = postData;
    mIntervalMs = pollIntervalMs;
}

int QtShareServicePollAuthWorker::TriesFor(int pollIntervalMs) {
    if (pollIntervalMs <= 0)
        pollIntervalMs = kDefaultIntervalMs;
    if (pollIntervalMs < 1000)
        return kTriesBelowOneSecond;
    return kPollingSeconds / (pollIntervalMs / 1000);
}

bool QtShareServicePollAuthWorker::abortRequested() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAbort;
}

void QtShareServicePollAuthWorker::doWork() {
    std::string dest, url, postData;
    int interval = kDefaultIntervalMs;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        dest = mDest.toStdString();
        url = mUrl.toStdString();
        postData = mPostData.toStdString();
        if (mIntervalMs > 0)
            interval = mIntervalMs;
    }
    const int tries = TriesFor(interval);
    for (int count = 0;;) {
        if (abortRequested())
            break;
        std::string response;
        if (QtShareServiceCurlHelper::ExecuteCurlRequest(url, postData, response,
                                                         QtShareServiceCurlHelper::kMethodPost) == 0) {
            std::string answer;
            if (!ShareProviderAnswers::WithDestination(response, dest, answer))
                break;
            const QString text = QString::fromStdString(answer);
            emit authorizationReady(text);
        }
        if (abortRequested())
            break;
        QThread::msleep(static_cast<unsigned long>(interval));
        if (++count >= tries) {
            emit stopPolling();
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWorking = false;
    }
    emit finished();
}
