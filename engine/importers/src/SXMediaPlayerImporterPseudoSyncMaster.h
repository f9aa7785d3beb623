// What the pseudo-synchronous importers' master threads share: the clip's
// file reader, opened on demand and kept open between requests, and the
// master thread itself, started once, woken once per request and joined on
// stop. Each importer's own request handshake and decoding live in its
// subclass, whose Master loops on NextRequest.
//
// Ownership: the master owns the reader and its thread; the importer owns
// the master. Threading: StartMaster, StopMaster, CloseReader and the
// subclass's posting calls come from the importer's one caller; Master runs
// on the thread. A subclass calls StopMaster in its own destructor, so that
// the thread never runs on a half-destroyed object.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "SXMediaPlayerImporterResources.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerThreadEvent.h"

class SXMediaPlayerImporterPseudoSyncMaster {
public:
    // The files and codec an importer reads.
    struct Clips {
        bool (*supportsFourcc)(unsigned int code);
        bool readsMP4;  // MP4 files are read like MOV files
    };

    // Opens the clip's reader; IsValid says whether it opened.
    SXMediaPlayerImporterPseudoSyncMaster(const SXMediaPlayerImporterResources& resources, const std::string& path,
                                          Clips clips);
    virtual ~SXMediaPlayerImporterPseudoSyncMaster();
    SXMediaPlayerImporterPseudoSyncMaster(const SXMediaPlayerImporterPseudoSyncMaster&) = delete;
    SXMediaPlayerImporterPseudoSyncMaster& operator=(const SXMediaPlayerImporterPseudoSyncMaster&) = delete;

    bool IsValid() const { return valid_; }
    // Starts the thread. Returns whether it runs (false for an invalid
    // master).
    bool StartMaster();
    // Clears the run flag, wakes the thread and joins it; nothing when it
    // does not run.
    void StopMaster();
    // Closes the reader; the next request opens it again.
    void CloseReader();

protected:
    // The thread's body: loops on NextRequest.
    virtual void Master() = 0;
    // Waits for the next posted request. Returns: false when the thread is
    // to end.
    bool NextRequest();
    // Wakes the thread for a request the subclass has filled in.
    void PostRequest() { request_.Signal(); }
    // Opens the clip's reader when none is open. Expects readerLock_.
    // Returns: 0 (also when open); 1 for an empty path; 2 for another file
    // type or codec; the reader's failure.
    SXMediaPlayerError::Type OpenReaderLocked();

    const std::string path_;
    const SXMediaPlayerImporterResources resources_;
    std::mutex readerLock_;
    std::unique_ptr<SXMediaPlayerFileReader> reader_;  // guarded by readerLock_

private:
    static void* Procedure(void* argument);

    const Clips clips_;
    bool valid_ = false;
    std::atomic<bool> run_{false};
    SXMediaPlayerThreadEvent request_;
    pthread_t thread_{};
    bool started_ = false;  // the caller's thread only
};
