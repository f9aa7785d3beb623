// AppThumbnailPlaylistThread: the page object "KavroThumbnailGenerator". It
// renders single-frame thumbnails on a thread of its own, so that the page
// never waits on a decode. The page registers thumbnail players under a key
// (a file name or a playlist key), queues frame requests against a key and
// receives each finished image through issueThumbnailImageReady, which the
// constructor connects to the owner's slot
// acceptThumbnailGenerationReady(QString, QImage*).
//
// Queue order by priority mode: 2 at the front; 1 after the run of mode-2
// requests at the front; any other mode at the back.
//
// Ownership: the players and the queued requests are the thread's; an image
// sent with the signal belongs to the receiver, which deletes it (an image
// nobody is connected to is deleted here). The owner is lent.
// Threading: slots run on the GUI thread, run() on the thumbnail thread; one
// lock guards the players, the queue and the sizes, and is held while a
// frame renders, so a slot called meanwhile waits for that frame. Finished
// images are handed to this object's own thread under a lock of their own
// and the signal is emitted there, so the receiver reads an image whose
// hand-over it can see.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

class QImage;
struct PlayerThumbnailStruct;

class AppThumbnailPlaylistThread : public QThread {
    Q_OBJECT
public:
    struct ThumbnailRequest {
        QString keyOrFilename;
        int frameIndex = 0;
        int handle = 0;
        QString requestId;
        int priorityMode = 0;
    };

    AppThumbnailPlaylistThread(QObject* owner, int width, int height);
    // Stops the thread when it still runs, frees every player, the shared
    // thumbnail player and the queue.
    ~AppThumbnailPlaylistThread() override;

signals:
    void issueThumbnailImageReady(QString thumbnailRequestHandle, QImage* image);

public slots:
    // A new size clears every player and request; the current size changes
    // nothing.
    void setThumbnailResolution(int width, int height);
    // Clears the queue and ends the thread after the frame it renders.
    void stopThumbnailGeneration();
    void addPlaylistSource(QString filename);
    // At width x height when both are non-zero, else at the thread's size.
    void addPlaylist(QString playlistJSON, QString playlistKey, int height = 0, int width = 0);
    // Frees the key's player and drops its queued requests.
    void remove(QString keyOrFilename);
    // Empties the queue and the players; handles start again at 0.
    void clear();
    // Returns: the request's handle.
    int queueThumbnailPixmapRequest(QString requestId, QString keyOrFilename, int frameIndex, int priorityMode);
    // Drops the first queued request with the handle; a request being
    // rendered is not affected.
    void cancelThumbnailRequest(int thumbnailRequestHandle);
    void clearThumbnailQueue();

protected:
    void run() override;

private slots:
    // Emits the finished images, on this object's thread.
    void deliverReady();

private:
    // Called with lock_ held.
    void Store(const QString& key, PlayerThumbnailStruct* player);
    void ClearLocked();
    void ClearQueueLocked();

    std::mutex lock_;
    std::condition_variable wake_;
    QMap<QString, PlayerThumbnailStruct*> players_;  // owned; guarded by lock_
    QList<ThumbnailRequest*> queue_;                 // owned; guarded by lock_
    int width_;                                      // guarded by lock_
    int height_;                                     // guarded by lock_
    int nextHandle_ = 0;                             // guarded by lock_
    bool stop_ = false;                              // guarded by lock_
    QObject* owner_;
    std::mutex readyLock_;
    std::vector<std::pair<QString, QImage*>> ready_;  // owned; guarded by readyLock_
};
