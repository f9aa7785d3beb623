// The H.264 asynchronous importer: control operations and the master thread
// that has one queued request decoded per pump.
#include <chrono>
#include <mutex>
#include <thread>

#include "../SXMediaPlayerImporterResources.h"
#include "SXMediaPlayerImporterH264MacVTBWorker.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/render/SXMediaPlayerAsyncManagerMainThreadDataExtensions.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerKeyedQueueStackObjects.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Request = SXMediaPlayerImporter::ImportProperties;

// Decodes H.264 frames in the background: callers queue requests, and a master thread takes at
// most one from the queue each time its wait returns. The importer's public methods check validity
// and reach the thread's data through WithMainThreadData, while the master owns the worker and
// runs the decode. A request goes from the queue into the worker's data, is decoded into an
// acquired image, and that image is then handed to the renderer or released. Cancelling works on
// both sides of the queue, by removing waiting requests and by leaving keys that the master checks
// after a decode. The data holds a raw pointer to the importer, so the thread has to end before
// the importer does.
class SXMediaPlayerImporterAsyncH264MacVTBMainThreadData
    : public SXMediaPlayerAsyncManagerMainThreadData,
      public SXMediaPlayerAsyncManagerMainThreadDataRendererVisualExtension,
      public SXMediaPlayerAsyncManagerMainThreadDataImageAndSampleBufferManagerExtension {
public:
    // Play speed and render quality are copied once here into const members, so a later change on
    // the importer does not reach a master that is already set up.
    SXMediaPlayerImporterAsyncH264MacVTBMainThreadData(const SXMediaPlayerImporterResources& resources,
                                                       SXMediaPlayerImporterH264MacVTBAsync* importer)
        : SXMediaPlayerAsyncManagerMainThreadDataRendererVisualExtension(resources.renderer),
          SXMediaPlayerAsyncManagerMainThreadDataImageAndSampleBufferManagerExtension(resources.images,
                                                                                      resources.samples),
          importer_(importer),
          resources_(resources),
          playSpeed_(importer->GetImporterSpecificValue()),
          renderQuality_(importer->GetRenderQuality()) {}

    SXMediaPlayerKeyedQueueStackObjects<std::string, Request>& Queue() { return queue_; }

    // Runs on the caller's thread. Both indexes are written under one lock so that they change as
    // a pair; until the first call both are -1.
    void SetIndexes(unsigned int track, unsigned int entry) {
        std::lock_guard<std::mutex> guard(indexLock_);
        trackIndex_ = static_cast<int32_t>(track);
        entryIndex_ = static_cast<int32_t>(entry);
    }

    void AddCancelled(const std::set<std::string>& keys) { cancelled_.Add(keys); }

    // Requests queued or in the worker.
    bool Busy() { return inWorker_.load(std::memory_order_acquire) || !queue_.Empty(); }

    // Static, so that it can serve as a plain thread procedure. A null argument ends the thread at
    // once without entering Master.
    static void* Procedure(void* argument) {
        auto* data = static_cast<SXMediaPlayerImporterAsyncH264MacVTBMainThreadData*>(argument);
        if (data != nullptr)
            data->Master();
        return nullptr;
    }

private:
    // The entry's responsible frames and frame size. The renderer offers no
    // playlist here, so playback goes on without the set and images are
    // sized by the worker.
    void LookUpEntry(SXMediaPlayerImporterH264MacVTBWorkerThreadData& worker) {
        {
            std::lock_guard<std::mutex> guard(indexLock_);
            entryLookedUp_ = true;
        }
        worker.responsibleFramesValid = false;
        SXVideoToolboxLog("ERROR: Source frame index set is invalid.");
        frameWidth_ = 0;
        frameHeight_ = 0;
    }

    void Master() {
        SXMediaPlayerImporterH264MacVTBWorker worker;
        worker.Start();
        while (Running()) {
            // Running is tested again after Wait because a stop may arrive during the wait, and no
            // further request should then be started.
            if (!Wait() || !Running())
                break;
            Request request;
            {
                // inWorker_ is raised while the queue is locked, so that Busy
                // never sees the request in neither place.
                std::lock_guard<std::mutex> held(queue_.Mutex());
                // The queue's mutex is already held here, hence the unsynced call. An empty queue
                // is normal: with two requests queued, a third pass finds nothing and goes back to
                // waiting.
                if (queue_.GetFrontUnsynced(&request, true) != ERROR_OKAY)
                    continue;
                inWorker_.store(true, std::memory_order_release);
            }
            DecodeOne(worker, request);
            // Cleared after DecodeOne has returned, so the request still counts as in the worker
            // while its image is being handed over or released.
            inWorker_.store(false, std::memory_order_release);
        }
        worker.Stop();
    }

    // Decodes one request on the master thread. Failures are not reported to a caller; the request
    // simply yields no image. Once acquired, the image belongs to this method until HandOverImage
    // accepts it, and each path that does not hand it over has to release it.
    void DecodeOne(SXMediaPlayerImporterH264MacVTBWorker& worker, Request& request) {
        if (!worker.Usable()) {
            // The pause is 100000 microseconds, a tenth of a second, and slows the master down
            // while the worker cannot be used. The request is not put back in the queue.
            std::this_thread::sleep_for(std::chrono::microseconds(100000));
            return;
        }
        SXMediaPlayerImporterH264MacVTBWorkerThreadData& w = worker.data;
        // Done for the first request that finds a usable worker. The results stay in the worker's
        // data and in the frame size members for the requests after it.
        if (!entryLookedUp_)
            LookUpEntry(w);
        SXMediaPlayerImage* image = nullptr;
        // The status and the pointer are both tested, as a null image reported with ERROR_OKAY
        // would be dereferenced just below.
        if (resources_.AcquireImage(&image, frameWidth_, frameHeight_) != ERROR_OKAY || image == nullptr)
            return;
        image->SetGUID(request.leftEyeGUID);
        // The worker's data outlives a single request, so the fields that vary are written again
        // before each Run; one left out would keep the previous request's value.
        w.fileName = request.fileName;
        w.sourceFrameIndex = static_cast<uint32_t>(request.sourceFrameIndex);
        w.colorSpace = request.colorSpace;
        w.colorSpaceGPU = request.colorSpaceGPU;
        w.bitDepth = request.bitDepth;
        w.resolution = request.decodeResolution;
        w.masterThreadType = 1;
        w.prepare = false;
        w.playSpeed = playSpeed_;
        w.renderQuality = renderQuality_;
        w.result = ERROR_OKAY;
        w.image = image;
        if (w.Run() != ERROR_OKAY) {
            resources_.ReleaseImage(image);
            return;
        }
        // Tested after the decode because Cancel cannot remove a request from the queue once the
        // master has taken it. A cancel that arrives during Run therefore still drops the finished
        // image.
        if (cancelled_.Take().Drops(image, request.GetKey())) {
            resources_.ReleaseImage(image);
            // Cleared so that the hand-over below is skipped and the image is not released a
            // second time.
            image = nullptr;
        }
        if (image != nullptr && importer_->HandOverImage(image) != ERROR_OKAY)
            resources_.ReleaseImage(image);
    }

    SXMediaPlayerImporterH264MacVTBAsync* const importer_;
    const SXMediaPlayerImporterResources resources_;
    SXMediaPlayerKeyedQueueStackObjects<std::string, Request> queue_;
    const int32_t playSpeed_;
    const E::RenderQuality renderQuality_;
    SXMediaPlayerImporterCancelledKeys cancelled_;
    std::mutex indexLock_;
    int32_t trackIndex_ = -1;       // guarded by indexLock_
    int32_t entryIndex_ = -1;       // guarded by indexLock_
    bool entryLookedUp_ = false;    // master thread only (written under indexLock_)
    unsigned int frameWidth_ = 0;   // master thread only
    unsigned int frameHeight_ = 0;  // master thread only
    std::atomic<bool> inWorker_{false};
};

using Data = SXMediaPlayerImporterAsyncH264MacVTBMainThreadData;

SXMediaPlayerImporterH264MacVTBAsync::SXMediaPlayerImporterH264MacVTBAsync(SXMediaPlayerRendererVisual* renderer,
                                                                           const std::string& entryGUID,
                                                                           const std::string& fileName,
                                                                           E::RenderQuality quality, int32_t playSpeed)
    : SXMediaPlayerImporterAsync(renderer, entryGUID, fileName, quality, playSpeed),
      valid_(SXMediaPlayerImporterAsync::IsValid()) {}

SXMediaPlayerImporterH264MacVTBAsync::SXMediaPlayerImporterH264MacVTBAsync(SXMediaPlayerImageManager* images,
                                                                           SXMediaPlayerSampleBufferManager* samples,
                                                                           const std::string& entryGUID,
                                                                           const std::string& fileName,
                                                                           E::RenderQuality quality, int32_t playSpeed)
    : SXMediaPlayerImporterAsync(images, samples, entryGUID, fileName, quality, playSpeed),
      valid_(SXMediaPlayerImporterAsync::IsValid()) {}

// The master calls back into this object through HandOverImage, so it is stopped before any member
// is destroyed.
SXMediaPlayerImporterH264MacVTBAsync::~SXMediaPlayerImporterH264MacVTBAsync() {
    ShutDownAsync(true);
    CloseAllFiles();
}

// Holds no file of its own to close here; the call just reports whether the importer is valid.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBAsync::CloseAllFiles() {
    return IsValid() ? ERROR_OKAY : ERROR_INVALID_OBJECT;
}

// Returns null when the resources are not usable. The object made here must be of the type that
// Procedure casts its argument to, so this method and MainThreadProcedure have to change together.
std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerImporterH264MacVTBAsync::CreateMainThreadData() {
    const auto resources = SXMediaPlayerImporterResources::Of(renderer_, imageManager_, sampleBufferManager_);
    if (!resources.Usable())
        return nullptr;
    return std::make_unique<Data>(resources, this);
}

SXMediaPlayerAsyncManager::ThreadProcedure SXMediaPlayerImporterH264MacVTBAsync::MainThreadProcedure() const {
    return &Data::Procedure;
}

SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBAsync::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Tested before the thread is started, so that missing resources come back as ERROR_MEM_ALLOC;
    // CreateMainThreadData makes the same test and could answer just with null.
    if (!SXMediaPlayerImporterResources::Of(renderer_, imageManager_, sampleBufferManager_).Usable())
        return ERROR_MEM_ALLOC;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

// The parameter is unnamed and ignored, so passing false waits for the thread as well. It must not
// be called from the master thread, which cannot join itself.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBAsync::ShutDownAsync(bool) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The master's data goes with the stop: the thread is always joined
    // first.
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

// Just queues the request and returns the queue's status. Decoding waits for a Pump.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBAsync::QueueImportRequest(ImportProperties request) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<Data>([&](Data& data) { return data.Queue().PushBack(request, true); });
}

SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBAsync::Pump(unsigned int count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::Pump(count);
}

SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBAsync::Cancel(const std::set<std::string>& keys) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The queue is searched before the keys are recorded. A key that Pop misses because the master
    // has just taken its request can then still be found by the check after the decode. For the
    // same reason the result of Pop is ignored: a key that is not queued is an ordinary case.
    return WithMainThreadData<Data>([&](Data& data) {
        for (const std::string& key : keys)
            data.Queue().Pop(key);
        data.AddCancelled(keys);
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBAsync::SetVisualTrackIndexAndEntryIndex(unsigned int track,
                                                                                                unsigned int entry) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<Data>([&](Data& data) {
        data.SetIndexes(track, entry);
        return ERROR_OKAY;
    });
}

bool SXMediaPlayerImporterH264MacVTBAsync::Busy() {
    if (!IsValid())
        return false;
    bool busy = false;
    // The status is dropped on purpose: if the callback does not run, busy keeps its initial
    // false.
    WithMainThreadData<Data>([&](Data& data) {
        busy = data.Busy();
        return ERROR_OKAY;
    });
    return busy;
}

// Called by the master thread after a decode. Any status but ERROR_OKAY leaves the image with the
// caller, which then releases it. Handing over needs just the renderer, so the two managers are
// passed as null.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBAsync::HandOverImage(SXMediaPlayerImage* image) {
    return SXMediaPlayerImporterResources::Of(renderer_, nullptr, nullptr).HandOverImage(image);
}

// A renderer takes precedence: when one is given, the image and sample buffer managers in the
// arguments are ignored. The importer is returned without a validity check, so callers learn of a
// failed set-up from its methods, which return ERROR_INVALID_OBJECT.
std::unique_ptr<SXMediaPlayerImporterAsync> MakeSXMediaPlayerImporterH264MacVTBAsync(
    const SXMediaPlayerImporterManager::AsyncImporterArguments& arguments) {
    if (arguments.renderer != nullptr)
        return std::make_unique<SXMediaPlayerImporterH264MacVTBAsync>(
            arguments.renderer, arguments.entryGUID, arguments.fileName, arguments.renderQuality, arguments.playSpeed);
    return std::make_unique<SXMediaPlayerImporterH264MacVTBAsync>(arguments.images, arguments.samples,
                                                                  arguments.entryGUID, arguments.fileName,
                                                                  arguments.renderQuality, arguments.playSpeed);
}
