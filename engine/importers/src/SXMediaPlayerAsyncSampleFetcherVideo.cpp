// The sample fetcher's control operations and its thread: one request per
// wake, read from the clip's open file into a pooled pipeline buffer.
#include "kavro/importers/SXMediaPlayerAsyncSampleFetcherVideo.h"

#include <map>
#include <mutex>

#include "SXMediaPlayerImporterResources.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/render/SXMediaPlayerAsyncManagerMainThreadDataExtensions.h"
#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"
#include "kavro/render/SXMediaPlayerKeyedQueueStackObjects.h"

using namespace SXMediaPlayerError;
using Request = SXMediaPlayerAsyncSampleFetcherVideo::ImportProperties;

// The state that the control operations share with the fetcher's thread. A request waits in
// requests_ until DoUnitOfWork takes it; Fetch reads its sample into a pool buffer and queues that
// in finished_, where GetFrontSampleBuffer collects it. A pool buffer taken here must either be
// handed out that way or go back through ReleaseSampleBuffer.
class SXMediaPlayerAsyncSampleFetcherVideoMainThreadData
    : public SXMediaPlayerAsyncManagerMainThreadData,
      public SXMediaPlayerAsyncManagerMainThreadDataRendererVisualExtension,
      public SXMediaPlayerAsyncManagerMainThreadDataImageAndSampleBufferManagerExtension {
public:
    SXMediaPlayerAsyncSampleFetcherVideoMainThreadData(const SXMediaPlayerImporterResources& resources,
                                                       SXMediaPlayerImporterAsync* importer, uint32_t idleLimit)
        : SXMediaPlayerAsyncManagerMainThreadDataRendererVisualExtension(resources.renderer),
          SXMediaPlayerAsyncManagerMainThreadDataImageAndSampleBufferManagerExtension(resources.images,
                                                                                      resources.samples),
          readerIdleLimit_(idleLimit == 0 ? 1 : idleLimit),
          importer_(importer),
          resources_(resources) {}

    // Gives back every finished buffer still queued.
    ~SXMediaPlayerAsyncSampleFetcherVideoMainThreadData() override { ReturnFinished(); }

    SXMediaPlayerKeyedQueueStackObjects<std::string, Request>& Requests() { return requests_; }
    SXMediaPlayerKeyedQueueHeapObjects<std::string, SXMediaPlayerSampleBufferAsyncPipeline>& Finished() {
        return finished_;
    }
    const SXMediaPlayerImporterResources& Resources() const { return resources_; }

protected:
    // Handles at most one request. The record is reused between units, so it is cleared first and
    // the previous request's user data is dropped. When no request can be taken, the unit ends
    // without touching the readers.
    void DoUnitOfWork() override {
        request_.Clear();
        request_.importerUserData.reset(nullptr);
        if (requests_.GetFront(&request_, true, false) != ERROR_OKAY)
            return;
        // Held for the whole fetch, because Fetch works through a pointer into readers_ that
        // RunEnding would otherwise be able to invalidate.
        std::lock_guard<std::mutex> readers(readersLock_);
        Fetch(request_);
    }

    // Closes every reader, then gives back the finished buffers.
    void RunEnding() override {
        {
            // The inner scope releases the lock before the buffers go back to the pool.
            std::lock_guard<std::mutex> readers(readersLock_);
            for (auto& open : readers_)
                open.second.reader->Close();
            readers_.clear();
        }
        ReturnFinished();
    }

private:
    // Both pointers refer to the same object: reader owns it, counter is a second view of it for
    // the idle count. Moving the struct leaves the object where it is, so counter stays valid
    // until reader lets go.
    struct OpenReader {
        std::unique_ptr<SXMediaPlayerFileReader> reader;
        SXMediaPlayerFileReaderCounterExtender* counter = nullptr;
    };

    // The clip's open reader, opening it on its first request; null when
    // the file has no movie or AVI type or does not open.
    OpenReader* ReaderFor(const Request& request) {
        // The key is the play list entry, not the file name. Two entries of one file therefore
        // have separate readers, and an entry whose reader is open keeps it without fileName being
        // looked at again.
        const std::string clip = request.entryGUID.Get();
        auto found = readers_.find(clip);
        if (found != readers_.end())
            return &found->second;
        SXMediaPlayerEnums::FileType type = SXMediaPlayerEnums::FILETYPE_NONE;
        if (SXMediaPlayerImporterManager::GetFileType(request.fileName, &type) != ERROR_OKAY)
            return nullptr;
        OpenReader open;
        if (type == SXMediaPlayerEnums::FILETYPE_MOV || type == SXMediaPlayerEnums::FILETYPE_MP4) {
            auto reader = std::make_unique<SXMediaPlayerMOVFileReaderWithCounter>();
            // Taken before the move, which leaves the local pointer null.
            open.counter = reader.get();
            open.reader = std::move(reader);
        } else if (type == SXMediaPlayerEnums::FILETYPE_AVI) {
            auto reader = std::make_unique<SXMediaPlayerAVIFileReaderWithCounter>();
            open.counter = reader.get();
            open.reader = std::move(reader);
        } else {
            return nullptr;
        }
        // A reader that fails to open is not stored, so the entry's next request tries the file
        // again.
        if (open.reader->Open(request.fileName) != ERROR_OKAY)
            return nullptr;
        try {
            // Elements of a std::map stay in place when others are added or erased, so the
            // returned pointer holds until this entry itself is erased. An exception while
            // inserting becomes null, which Fetch treats as a dropped request.
            return &readers_.emplace(clip, std::move(open)).first->second;
        } catch (...) {
            return nullptr;
        }
    }

    // Reads the sample at the index, stepping back over samples missing
    // from the file's index. Returns: 0; 27 when none is present at or
    // before the index; the reader's failure.
    static SXMediaPlayerError::Type ReadPresentSample(SXMediaPlayerFileReader& reader, uint64_t index,
                                                      SXMediaPlayerSampleBuffer& buffer) {
        // With index 7 asked for and samples 7 and 6 missing, the calls go to 7, 6 and 5, and the
        // result for 5 is returned. The test for index 0 comes before the decrement, since the
        // unsigned index would wrap around to a huge value.
        for (;;) {
            const SXMediaPlayerError::Type status = reader.ReadVideoSampleAtSampleIndex(index, buffer);
            if (status != ERROR_MISSING_SAMPLE || index == 0)
                return status;
            --index;
        }
    }

    // Steps 3 to 10 of one request; a failure drops it.
    void Fetch(Request& request) {
        OpenReader* open = ReaderFor(request);
        if (open == nullptr)
            return;
        // Each request that finds its reader restarts that reader's idle count, even if the read
        // then fails.
        open->counter->SetUseCounter(0);

        SXMediaPlayerSampleBuffer* taken = nullptr;
        if (resources_.AcquireSampleBuffer(&taken) != ERROR_OKAY || taken == nullptr)
            return;
        // The pool hands out the base type. If the buffer is not a pipeline buffer the cast gives
        // null, the test below stops before using it, and it is released through taken, which
        // still points to it.
        auto* buffer = dynamic_cast<SXMediaPlayerSampleBufferAsyncPipeline*>(taken);
        uint32_t parH = 0, parV = 0;
        if (buffer == nullptr || ReadPresentSample(*open->reader, request.sourceFrameIndex, *buffer) != ERROR_OKAY ||
            open->reader->GetVideoPixelAspectRatio(&parH, &parV) != ERROR_OKAY) {
            resources_.ReleaseSampleBuffer(taken);
            return;
        }
        buffer->SetPixelAspectRatio(parH, parV);
        // This stays the position that was asked for, even when ReadPresentSample stepped back to
        // an earlier sample of the source.
        buffer->SetPlayListFrameIndex(request.playListFrameIndex);
        // The pointer is wrapped in a unique_ptr at once, so it has an owner from here on.
        buffer->SetImporterUserData(std::unique_ptr<SXMediaPlayerImporterUserData>(request.GetImporterUserData()));
        buffer->SetGUID(request.importGUID);
        buffer->SetMapEntry(SXMediaPlayerEnums::IMAGETYPE_FIRST, request.leftEyeGUID);
        if (request.stereo)
            buffer->SetMapEntry(SXMediaPlayerEnums::IMAGETYPE_SECOND, request.rightEyeGUID);
        buffer->SetPlayListEntryGUID(request.entryGUID.Get());
        buffer->SetResolution(request.decodeResolution);
        buffer->SetColorSpace(request.colorSpace);
        buffer->SetBitDepth(request.bitDepth);
        buffer->SetSwapChannels(request.swapEyes);
        // The buffer must carry all its properties by now: once it is queued, another thread may
        // collect or cancel it. After a successful push this function no longer touches it; after
        // a failed one it is still ours to give back.
        if (finished_.PushBack(buffer, true) != ERROR_OKAY) {
            resources_.ReleaseSampleBuffer(taken);
            return;
        }
        // The importer is pumped only after the push, so that the finished buffer is already
        // queued by then.
        if (importer_ == nullptr || importer_->PumpDecoder(1) != ERROR_OKAY)
            return;
        AgeReaders();
    }

    // Every reader's counter goes up by one; those at the idle limit close.
    void AgeReaders() {
        // With a limit of 3, the reader used by this request goes from 0 to 1. Two more requests
        // for other clips that get this far bring it to 2 and then 3, and it closes. With a limit
        // of 1 a reader closes at the end of its own request.
        for (auto it = readers_.begin(); it != readers_.end();) {
            if (it->second.counter->IncrementUseCounter() >= readerIdleLimit_) {
                it->second.reader->Close();
                // erase returns the following element, so the loop advances in the other branch
                // only.
                it = readers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Empties the queue until GetFront reports a failure. RunEnding and the destructor both call
    // it; a repeated call finds nothing left and does no harm.
    void ReturnFinished() {
        SXMediaPlayerSampleBufferAsyncPipeline* buffer = nullptr;
        while (finished_.GetFront(&buffer, true, false) == ERROR_OKAY) {
            resources_.ReleaseSampleBuffer(buffer);
            buffer = nullptr;
        }
    }

    SXMediaPlayerKeyedQueueStackObjects<std::string, Request> requests_;
    // Filled buffers that still belong to the pool and wait to be collected.
    SXMediaPlayerKeyedQueueHeapObjects<std::string, SXMediaPlayerSampleBufferAsyncPipeline> finished_;
    std::mutex readersLock_;                     // the fetcher thread's, for a whole request
    std::map<std::string, OpenReader> readers_;  // by entry GUID text; guarded by readersLock_
    // At least 1, as the constructor raises 0.
    const uint32_t readerIdleLimit_;
    // Not owned; may be null, which Fetch checks before pumping.
    SXMediaPlayerImporterAsync* const importer_;
    const SXMediaPlayerImporterResources resources_;
    // Used without a lock, so only DoUnitOfWork and the Fetch it calls may touch it.
    Request request_;  // the thread's own record
};

using Data = SXMediaPlayerAsyncSampleFetcherVideoMainThreadData;

SXMediaPlayerAsyncSampleFetcherVideo::SXMediaPlayerAsyncSampleFetcherVideo(SXMediaPlayerRendererVisual* renderer,
                                                                           SXMediaPlayerImporterAsync* importer)
    : SXMediaPlayerRendererVisualMember(renderer), importer_(importer) {}

SXMediaPlayerAsyncSampleFetcherVideo::SXMediaPlayerAsyncSampleFetcherVideo(SXMediaPlayerImageManager* images,
                                                                           SXMediaPlayerSampleBufferManager* samples,
                                                                           SXMediaPlayerImporterAsync* importer)
    : SXMediaPlayerImageManagerDependent(images),
      SXMediaPlayerSampleBufferManagerDependent(samples),
      importer_(importer) {}

SXMediaPlayerAsyncSampleFetcherVideo::~SXMediaPlayerAsyncSampleFetcherVideo() {
    // Joins the thread, so that it has ended before the members of this object are destroyed. The
    // qualified name makes plain that this class's version runs, not an override of a derived
    // class.
    SXMediaPlayerAsyncSampleFetcherVideo::ShutDownAsync(true);
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerAsyncSampleFetcherVideo::CreateMainThreadData() {
    // The idle limit is copied here, so a later change does not reach data that already exists.
    return std::make_unique<Data>(SXMediaPlayerImporterResources::Of(renderer_, imageManager_, sampleBufferManager_),
                                  importer_, readerIdleLimit_);
}

SXMediaPlayerError::Type SXMediaPlayerAsyncSampleFetcherVideo::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Buffers can come from a renderer or from the two managers together; one manager alone is not
    // enough. Without a source, a thread that is already running is reported ahead of the missing
    // source.
    if (renderer_ == nullptr && (imageManager_ == nullptr || sampleBufferManager_ == nullptr))
        return MainThreadIsRunning() ? ERROR_ALREADY_ASYNC : ERROR_MEM_ALLOC;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

SXMediaPlayerError::Type SXMediaPlayerAsyncSampleFetcherVideo::ShutDownAsync(bool join) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::ShutDownAsync(join);
}

SXMediaPlayerError::Type SXMediaPlayerAsyncSampleFetcherVideo::QueueReadRequest(ImportProperties& request) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<Data>([&](Data& data) { return data.Requests().PushBack(request, true); });
}

// Hands over the front finished buffer. From then on the fetcher no longer tracks it, and the
// shutdown clean-up does not give it back. On failure the caller's pointer is left as it was.
SXMediaPlayerError::Type SXMediaPlayerAsyncSampleFetcherVideo::GetFrontSampleBuffer(
    SXMediaPlayerSampleBuffer** buffer) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (buffer == nullptr)
        return ERROR_INVALID_ARG;
    return WithMainThreadData<Data>([&](Data& data) {
        // A pointer of the queue's own element type is needed, as the address of a base pointer
        // does not convert to it.
        SXMediaPlayerSampleBufferAsyncPipeline* front = nullptr;
        const SXMediaPlayerError::Type status = data.Finished().GetFront(&front, true, false);
        if (status == ERROR_OKAY)
            *buffer = front;
        return status;
    });
}

SXMediaPlayerError::Type SXMediaPlayerAsyncSampleFetcherVideo::Cancel(const std::set<std::string>& requestGUIDs) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<Data>([&](Data& data) {
        // A key may still be waiting or may already be finished, so both queues are tried. A
        // finished buffer taken out here goes back to the pool. Keys found in neither queue are
        // passed over, and the result is still ERROR_OKAY.
        for (const std::string& key : requestGUIDs) {
            data.Requests().Pop(key);
            SXMediaPlayerSampleBufferAsyncPipeline* finished = nullptr;
            if (data.Finished().Get(key, &finished, true, false) == ERROR_OKAY)
                data.Resources().ReleaseSampleBuffer(finished);
        }
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerAsyncSampleFetcherVideo::GetInFlightCount(unsigned int* count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (count == nullptr)
        return ERROR_INVALID_ARG;
    // Finished buffers count until they are collected: two waiting requests and one uncollected
    // buffer give 3.
    return WithMainThreadData<Data>([&](Data& data) {
        *count = data.Requests().Size() + data.Finished().Size();
        return ERROR_OKAY;
    });
}
