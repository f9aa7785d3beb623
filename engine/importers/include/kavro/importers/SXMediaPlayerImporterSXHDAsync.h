// The intermediate codec's asynchronous importer: one per clip on the
// importer manager's stage. Its sample fetcher reads the requested samples
// ahead; its main thread takes each finished sample, decodes the eye images
// the sample names (type 8, and type 16 for a stereo frame) on two workers
// at once, and hands the images to the render pipeline's image originator.
//
// A frame whose decode fails is cancelled downstream by its playlist frame
// index. Cancel drops the fetcher's queued and finished work of the request
// GUIDs and remembers the keys: a frame decoding meanwhile whose image GUID
// (or request GUID) is among them is handed back to the pool, not queued.
// Without a renderer there is no image originator: every decoded image goes
// back to its pool and the hand-over answers 4.
//
// Ownership: the importer owns its fetcher and its main thread's data while
// started; images and sample buffers belong to the pools. Threading: the
// public operations come from the import stage's thread; the main thread,
// the two workers and the fetcher's thread run while started. A class that
// overrides the hand-over operations stops the importer (ShutDownAsync) in
// its own destructor.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "kavro/importers/SXMediaPlayerAsyncSampleFetcherVideo.h"
#include "kavro/importers/SXMediaPlayerImporter.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImage;

class SXMediaPlayerImporterSXHDAsync : public SXMediaPlayerImporterAsync, public SXMediaPlayerAsyncManager {
public:
    // An importer of the clip's file drawing on the renderer's pools.
    SXMediaPlayerImporterSXHDAsync(SXMediaPlayerRendererVisual* renderer, const std::string& clipGUID,
                                   const std::string& filePath);
    // An importer drawing on the image pool and the sample-buffer pool.
    SXMediaPlayerImporterSXHDAsync(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                                   const std::string& clipGUID, const std::string& filePath);
    // Stops the threads (joining them) and closes the files.
    ~SXMediaPlayerImporterSXHDAsync() override;

    // Returns: 0 when valid (the files belong to the fetcher); 1.
    SXMediaPlayerError::Type CloseAllFiles() override;
    bool IsValid() override { return valid_ && SXMediaPlayerAsyncManager::IsValid(); }
    bool IsValid() const override { return valid_ && SXMediaPlayerAsyncManager::IsValid(); }
    // True: the decoder reduces to half, quarter and eighth size itself.
    bool SupportsNativeMultiResolutionDecoding() override { return true; }

    // Starts the fetcher, then the main thread. Returns: 0; 1 when not
    // valid; 18 when started; 6 without a renderer and with either pool
    // missing; 5 when the fetcher cannot be made or started; the main
    // thread's failure (the fetcher is stopped again).
    SXMediaPlayerError::Type StartUpAsync() override;
    // Stops and joins the main thread (whatever wait says), then stops and
    // deletes the fetcher, then deletes the main thread's data. Returns: 0;
    // 1 when not valid; 15 when not started.
    SXMediaPlayerError::Type ShutDownAsync(bool wait) override;
    // Hands the request to the fetcher; pump it afterwards. Returns: 0; 1
    // when not valid; 15 when not started; the fetcher's refusal (5 for a
    // request GUID already queued).
    SXMediaPlayerError::Type QueueImportRequest(ImportProperties request) override;
    // Wakes the fetcher count times. Returns: 0; 1; 15.
    SXMediaPlayerError::Type Pump(unsigned int count) override;
    // Passes the keys to the fetcher, then remembers them for the frame
    // decoding now. Returns: 0; 1; 15.
    SXMediaPlayerError::Type Cancel(const std::set<std::string>& keys) override;
    // Returns: 0 (nothing to record).
    SXMediaPlayerError::Type SetVisualTrackIndexAndEntryIndex(unsigned int, unsigned int) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    // True while the fetcher holds queued requests or finished samples.
    bool Busy() override;
    // Wakes the main thread count times (the fetcher calls it once per
    // finished sample). Returns: 0; 1; 15.
    SXMediaPlayerError::Type PumpDecoder(unsigned int count) override;

protected:
    // Hands a decoded image on: queues it on the renderer's image
    // originator and pumps that once. Returns: 0 when the originator took
    // it; 4 without a renderer; the renderer's failure. On failure the
    // image stays the caller's.
    virtual SXMediaPlayerError::Type HandOverImage(SXMediaPlayerImage* image);
    // Cancels a frame whose decode failed on the renderer's cancel stage.
    // Returns: 0; 4 without a renderer; the renderer's failure.
    virtual SXMediaPlayerError::Type CancelFailedFrame(unsigned int playListFrameIndex);

    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;
    ThreadProcedure MainThreadProcedure() const override;

private:
    friend class SXMediaPlayerImporterAsyncSXHDMainThreadData;

    std::mutex controlLock_;  // start and stop; guards fetcher_
    std::unique_ptr<SXMediaPlayerAsyncSampleFetcherVideo> fetcher_;
    const bool valid_;
};

// What the importer manager's stage makes for a clip of the intermediate
// codec: an asynchronous importer over the arguments' renderer, else their
// pools. Returns the importer (never null).
std::unique_ptr<SXMediaPlayerImporterAsync> MakeSXMediaPlayerImporterSXHDAsync(
    const SXMediaPlayerImporterManager::AsyncImporterArguments& arguments);
