#include "kavro/playerplugin/AppThumbnailPlaylistThread.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaType>
#include <QtGui/QImage>

#include "kavro/playerplugin/ThumbnailPlayers.h"

AppThumbnailPlaylistThread::AppThumbnailPlaylistThread(QObject* owner, int width, int height)
    : width_(width), height_(height), owner_(owner) {
    qRegisterMetaType<QImage*>("QImage*");
    if (owner_)
        connect(this, SIGNAL(issueThumbnailImageReady(QString, QImage*)), owner_,
                SLOT(acceptThumbnailGenerationReady(QString, QImage*)), Qt::AutoConnection);
}

AppThumbnailPlaylistThread::~AppThumbnailPlaylistThread() {
    if (isRunning())
        stopThumbnailGeneration();
    std::unique_lock<std::mutex> guard(lock_);
    ClearLocked();
    deallocAllThumbnailPlayers();
    std::lock_guard<std::mutex> ready(readyLock_);
    for (auto& [id, image] : ready_)
        delete image;
}

void AppThumbnailPlaylistThread::deliverReady() {
    std::vector<std::pair<QString, QImage*>> images;
    {
        std::lock_guard<std::mutex> ready(readyLock_);
        images.swap(ready_);
    }
    const bool received = receivers(SIGNAL(issueThumbnailImageReady(QString, QImage*))) > 0;
    for (auto& [id, image] : images) {
        emit issueThumbnailImageReady(id, image);
        if (!received)
            delete image;
    }
}

void AppThumbnailPlaylistThread::ClearQueueLocked() {
    qDeleteAll(queue_);
    queue_.clear();
}

void AppThumbnailPlaylistThread::ClearLocked() {
    ClearQueueLocked();
    for (PlayerThumbnailStruct* player : players_)
        deallocThumbnailPlayer(player);
    players_.clear();
    nextHandle_ = 0;
}

void AppThumbnailPlaylistThread::Store(const QString& key, PlayerThumbnailStruct* player) {
    auto found = players_.find(key);
    if (found != players_.end()) {
        deallocThumbnailPlayer(found.value());
        players_.erase(found);
    }
    if (player)
        players_.insert(key, player);
}

void AppThumbnailPlaylistThread::setThumbnailResolution(int width, int height) {
    std::unique_lock<std::mutex> guard(lock_);
    if (width == width_ && height == height_)
        return;
    ClearLocked();
    width_ = width;
    height_ = height;
}

void AppThumbnailPlaylistThread::stopThumbnailGeneration() {
    {
        std::unique_lock<std::mutex> guard(lock_);
        ClearQueueLocked();
        stop_ = true;
        wake_.notify_all();
    }
    wait();
}

void AppThumbnailPlaylistThread::addPlaylistSource(QString filename) {
    std::unique_lock<std::mutex> guard(lock_);
    Store(filename, allocThumbnailPlayer(filename, width_, height_));
}

void AppThumbnailPlaylistThread::addPlaylist(QString playlistJSON, QString playlistKey, int height, int width) {
    std::unique_lock<std::mutex> guard(lock_);
    const bool given = width != 0 && height != 0;
    Store(playlistKey,
          allocThumbnailPlayerWithPlaylist(playlistJSON, given ? width : width_, given ? height : height_));
}

void AppThumbnailPlaylistThread::remove(QString keyOrFilename) {
    std::unique_lock<std::mutex> guard(lock_);
    auto found = players_.find(keyOrFilename);
    if (found == players_.end())
        return;
    deallocThumbnailPlayer(found.value());
    players_.erase(found);
    for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->keyOrFilename == keyOrFilename) {
            delete *it;
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
}

void AppThumbnailPlaylistThread::clear() {
    std::unique_lock<std::mutex> guard(lock_);
    ClearLocked();
}

int AppThumbnailPlaylistThread::queueThumbnailPixmapRequest(QString requestId, QString keyOrFilename, int frameIndex,
                                                            int priorityMode) {
    std::unique_lock<std::mutex> guard(lock_);
    auto* request = new ThumbnailRequest;
    request->keyOrFilename = keyOrFilename;
    request->frameIndex = frameIndex;
    request->handle = nextHandle_++;
    request->requestId = requestId;
    request->priorityMode = priorityMode;
    if (priorityMode == 2) {
        queue_.prepend(request);
    } else if (priorityMode == 1) {
        int at = 0;
        while (at < queue_.size() && queue_[at]->priorityMode == 2)
            ++at;
        queue_.insert(at, request);
    } else {
        queue_.append(request);
    }
    wake_.notify_all();
    return request->handle;
}

void AppThumbnailPlaylistThread::cancelThumbnailRequest(int thumbnailRequestHandle) {
    std::unique_lock<std::mutex> guard(lock_);
    for (int i = 0; i < queue_.size(); ++i) {
        if (queue_[i]->handle == thumbnailRequestHandle) {
            delete queue_.takeAt(i);
            return;
        }
    }
}

void AppThumbnailPlaylistThread::clearThumbnailQueue() {
    std::unique_lock<std::mutex> guard(lock_);
    ClearQueueLocked();
}

void AppThumbnailPlaylistThread::run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
        if (queue_.isEmpty()) {
            wake_.wait(guard);
            continue;
        }
        ThumbnailRequest* request = queue_.takeFirst();
        PlayerThumbnailStruct* player = players_.value(request->keyOrFilename, nullptr);
        if (!player) {
            qDebug() << "error : thumbnail not generated (player/playlist not ready), frame" << request->frameIndex;
        } else {
            auto* image = new QImage;
            if (getImageFrameFromThumbnailPlayer(player, request->frameIndex, image)) {
                qDebug() << "success : thumbnail generated, frame" << request->frameIndex << "ID" << request->requestId;
                {
                    std::lock_guard<std::mutex> ready(readyLock_);
                    ready_.emplace_back(request->requestId, image);
                }
                QMetaObject::invokeMethod(this, "deliverReady", Qt::QueuedConnection);
            } else {
                delete image;
                qDebug() << "error : thumbnail not generated (get image error), frame" << request->frameIndex;
            }
        }
        delete request;
        // Callers waiting for the lock get their turn between frames.
        guard.unlock();
        QThread::yieldCurrentThread();
        guard.lock();
    }
}
