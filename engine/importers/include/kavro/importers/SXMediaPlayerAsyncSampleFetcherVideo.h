// The read-ahead stage of an asynchronous video importer: its own thread
// takes read requests (import requests, by value) in arrival order, reads
// each one's compressed sample from the clip's file into a pooled pipeline
// sample buffer, labels the buffer with what the frame is to become (the
// request's GUID as its key, the eye image GUIDs, the decode format, the
// importer's user data), queues it on its output queue and pumps the owning
// importer's decoder once.
//
// Files stay open per clip between requests: a reader is closed when it has
// gone unused while the idle limit (5) of fetches went to other clips, or
// when the thread ends. A sample missing from an AVI index (length 0) is
// replaced by the nearest earlier one present. A request that cannot be
// served (unknown file type, a file that does not open, no sample at or
// before the frame, no buffer) is dropped without a word: the importer sees
// only that its buffer never comes.
//
// Ownership: the fetcher owns its thread's data (queues, open readers, the
// finished buffers until they are taken); a buffer taken with
// GetFrontSampleBuffer belongs to the caller, who gives it back to the pool.
// The owning importer, the renderer and the pools are lent.
//
// Threading: the public operations are for the owning importer's threads;
// each runs under the stage lock, so none overlaps a start or a stop. The
// fetcher thread holds the readers' lock for a whole request.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "kavro/importers/SXMediaPlayerImporter.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerAsyncSampleFetcherVideoMainThreadData;

class SXMediaPlayerAsyncSampleFetcherVideo : public SXMediaPlayerAsyncManager,
                                             public SXMediaPlayerRendererVisualMember,
                                             public SXMediaPlayerImageManagerDependent,
                                             public SXMediaPlayerSampleBufferManagerDependent {
public:
    using ImportProperties = SXMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties;

    static constexpr uint32_t kDefaultReaderIdleLimit = 5;

    // A fetcher drawing sample buffers from the renderer's pool, pumping
    // the importer (may be null: nothing is pumped then).
    SXMediaPlayerAsyncSampleFetcherVideo(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImporterAsync* importer);
    // A fetcher drawing from the sample-buffer pool (the image pool is only
    // carried).
    SXMediaPlayerAsyncSampleFetcherVideo(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                                         SXMediaPlayerImporterAsync* importer);
    // Stops the thread and gives back every buffer not yet taken.
    ~SXMediaPlayerAsyncSampleFetcherVideo() override;

    // Starts the thread with empty queues. Returns: 0; 1 when not valid; 18
    // (ERROR_ALREADY_ASYNC) when started; 6 without a renderer and with
    // either pool missing; 5 when the thread's data or the thread cannot be
    // made.
    SXMediaPlayerError::Type StartUpAsync() override;
    // Stops and joins the thread (whatever join says), closes the open
    // files and gives back the finished buffers. Returns: 0; 1 when not
    // valid; 15 when no thread ran.
    SXMediaPlayerError::Type ShutDownAsync(bool join) override;
    bool IsValid() const override { return SXMediaPlayerAsyncManager::IsValid() && valid_; }

    // Queues a copy of the request (its importer user data moves with it);
    // wake the thread with Pump(1) afterwards. Returns: 0; 1 when not valid
    // or without thread data; 15 when stopped; 5 when a request with the
    // same import GUID is queued.
    virtual SXMediaPlayerError::Type QueueReadRequest(ImportProperties& request);
    // Takes the oldest finished buffer out. Returns: 0 with *buffer set; 1
    // when not valid; 2 for null; 15 when stopped; 24 when none is finished.
    virtual SXMediaPlayerError::Type GetFrontSampleBuffer(SXMediaPlayerSampleBuffer** buffer);
    // Drops the queued requests and gives back the finished buffers of the
    // import GUID texts; texts that match nothing are ignored. Returns: 0;
    // 1 when not valid; 15 when stopped.
    virtual SXMediaPlayerError::Type Cancel(const std::set<std::string>& requestGUIDs);
    // Queued requests plus finished buffers. Returns: 0; 1 when not valid;
    // 2 for null; 15 when stopped.
    virtual SXMediaPlayerError::Type GetInFlightCount(unsigned int* count);

    // How many fetches for other clips a reader may sit out; 5 unless set
    // (read when the thread starts). A limit of 0 behaves as 1.
    void SetReaderIdleLimit(uint32_t limit) { readerIdleLimit_ = limit; }
    uint32_t GetReaderIdleLimit() const { return readerIdleLimit_; }

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    SXMediaPlayerImporterAsync* const importer_;
    uint32_t readerIdleLimit_ = kDefaultReaderIdleLimit;
    const bool valid_ = true;
};
