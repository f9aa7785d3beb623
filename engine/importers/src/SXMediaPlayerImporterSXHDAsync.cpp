// The intermediate codec's asynchronous importer: control operations and
// the main thread that decodes the fetcher's samples on the two workers.
#include "kavro/importers/SXMediaPlayerImporterSXHDAsync.h"

#include <chrono>
#include <thread>

#include "SXMediaPlayerImporterResources.h"
#include "SXMediaPlayerImporterSXHDWorker.h"
#include "kavro/render/SXMediaPlayerAsyncManagerMainThreadDataExtensions.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;

// The main thread's state: the fetcher it takes samples from (the
// importer's), the keys cancelled while a frame decodes, and the importer
// through which images leave.
class SXMediaPlayerImporterAsyncSXHDMainThreadData
    : public SXMediaPlayerAsyncManagerMainThreadData,
      public SXMediaPlayerAsyncManagerMainThreadDataRendererVisualExtension,
      public SXMediaPlayerAsyncManagerMainThreadDataImageAndSampleBufferManagerExtension {
public:
    // The fetcher and importer are borrowed, while the resources are copied. The fetcher stays
    // owned by the importer, which must therefore end the thread that uses this data before it
    // resets fetcher_.
    SXMediaPlayerImporterAsyncSXHDMainThreadData(const SXMediaPlayerImporterResources& resources,
                                                 SXMediaPlayerAsyncSampleFetcherVideo* fetcher,
                                                 SXMediaPlayerImporterSXHDAsync* importer)
        : SXMediaPlayerAsyncManagerMainThreadDataRendererVisualExtension(resources.renderer),
          SXMediaPlayerAsyncManagerMainThreadDataImageAndSampleBufferManagerExtension(resources.images,
                                                                                      resources.samples),
          fetcher_(fetcher),
          importer_(importer),
          resources_(resources) {}

    // The importer's queue, pump, cancel and in-flight calls reach the fetcher through here, from
    // inside WithMainThreadData.
    SXMediaPlayerAsyncSampleFetcherVideo* Fetcher() const { return fetcher_; }

    // Runs on the thread that calls Cancel; the keys wait here until DropCancelled takes them
    // after a decode.
    void AddCancelled(const std::set<std::string>& keys) { cancelled_.Add(keys); }

    // The main thread: the two workers live as long as it does.
    static void* Procedure(void* argument) {
        // The thread procedure has a plain void* signature, so the data arrives untyped; it must
        // be the Data object that CreateMainThreadData made.
        auto* data = static_cast<SXMediaPlayerImporterAsyncSXHDMainThreadData*>(argument);
        if (data == nullptr)
            return nullptr;
        SXMediaPlayerImporterSXHDWorkers workers;
        // A failed start does not end the thread. The loop goes on with canDecode false, so
        // finished samples are still taken from the fetcher and released instead of piling up
        // there.
        const bool canDecode = workers.Start();
        while (data->Running()) {
            // Running is asked again after the wait because a shutdown may be what ended it;
            // without the second check one more frame could be decoded while the importer is
            // stopping.
            if (!data->Wait() || !data->Running())
                break;
            // One wake handles at most one sample, so whoever pumps this thread has to count one
            // per finished sample.
            data->DecodeOne(workers, canDecode);
        }
        workers.Stop();
        return nullptr;
    }

private:
    // Takes the oldest finished sample and turns it into its images.
    void DecodeOne(SXMediaPlayerImporterSXHDWorkers& workers, bool canDecode) {
        SXMediaPlayerSampleBuffer* buffer = nullptr;
        // A wake with no sample ready is harmless: nothing has been acquired yet, so there is
        // nothing to release.
        if (fetcher_->GetFrontSampleBuffer(&buffer) != ERROR_OKAY || buffer == nullptr)
            return;
        if (!canDecode) {
            // The pause slows the draining of samples when no worker can decode them. The sample
            // is then released without any image being made.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            resources_.ReleaseSampleBuffer(buffer);
            return;
        }
        // The map, which gives the GUID wanted for each image type, exists only on the pipeline
        // kind of sample. Another kind, or an empty map, means there is no image to make, and the
        // buffer goes straight back.
        auto* sample = dynamic_cast<SXMediaPlayerSampleBufferAsyncPipeline*>(buffer);
        SXMediaPlayerSampleBufferAsyncPipeline::ImageMap map;
        if (sample == nullptr || sample->GetMap(&map) != ERROR_OKAY || map.empty()) {
            resources_.ReleaseSampleBuffer(buffer);
            return;
        }
        // Slot 0 is the first image type and slot 1 the second. A null slot means that type was
        // not asked for: a map holding only IMAGETYPE_SECOND leaves {nullptr, image}.
        SXMediaPlayerImage* images[2] = {nullptr, nullptr};
        const SXMediaPlayerEnums::ImageTypes types[2] = {SXMediaPlayerEnums::IMAGETYPE_FIRST,
                                                         SXMediaPlayerEnums::IMAGETYPE_SECOND};
        for (int i = 0; i < 2; ++i) {
            auto named = map.find(types[i]);
            if (named == map.end())
                continue;
            if (resources_.AcquireImage(&images[i]) != ERROR_OKAY || images[i] == nullptr) {
                // Cleared so that ReleaseAll does not hand back whatever a failed acquire left in
                // the slot. If slot 1 fails, the image already held in slot 0 is still released.
                images[i] = nullptr;
                ReleaseAll(images, buffer);
                return;
            }
            images[i]->SetGUID(named->second);
        }

        // Both start as okay, so a result that the workers leave untouched for an empty slot does
        // not count as a failure.
        SXMediaPlayerError::Type results[2] = {ERROR_OKAY, ERROR_OKAY};
        workers.Decode(sample, images[0], images[1], &results[0], &results[1]);
        if (results[0] != ERROR_OKAY || results[1] != ERROR_OKAY) {
            // One failed image drops the whole frame, even if the other one decoded. The frame
            // index is read before ReleaseAll because sample and buffer are the same object.
            importer_->CancelFailedFrame(sample->GetPlayListFrameIndex());
            ReleaseAll(images, buffer);
            return;
        }
        // Checked only after decoding, so that keys cancelled while the workers were busy still
        // stop their images from leaving.
        DropCancelled(images, sample->GetKey());
        for (int i = 0; i < 2; ++i) {
            if (images[i] == nullptr)
                continue;
            // On success the image is no longer this thread's and its slot is cleared. On failure
            // this image and the later one are released: a failure at 0 covers both slots, a
            // failure at 1 only the second, since the first has already left.
            if (importer_->HandOverImage(images[i]) != ERROR_OKAY) {
                for (int j = i; j < 2; ++j)
                    resources_.ReleaseImage(images[j]);
                break;
            }
            images[i] = nullptr;
        }
        // Released last, because the request key used above is read from this buffer.
        resources_.ReleaseSampleBuffer(buffer);
    }

    // Hands back the images whose GUID text, or whose request's, was
    // cancelled meanwhile, and forgets every cancelled key.
    void DropCancelled(SXMediaPlayerImage* (&images)[2], const std::string& requestKey) {
        // Taken once for both images, so the two are judged against the same set of keys.
        const SXMediaPlayerImporterCancelledKeys::Taken cancelled = cancelled_.Take();
        for (SXMediaPlayerImage*& image : images) {
            if (cancelled.Drops(image, requestKey)) {
                resources_.ReleaseImage(image);
                // An empty slot makes the hand-over loop skip this image and keeps it from being
                // released twice.
                image = nullptr;
            }
        }
    }

    // Failure path once images may be held. The array is passed by reference, so the caller's
    // slots are cleared too.
    void ReleaseAll(SXMediaPlayerImage* (&images)[2], SXMediaPlayerSampleBuffer* buffer) {
        for (SXMediaPlayerImage*& image : images) {
            resources_.ReleaseImage(image);
            image = nullptr;
        }
        resources_.ReleaseSampleBuffer(buffer);
    }

    SXMediaPlayerAsyncSampleFetcherVideo* const fetcher_;  // the importer's
    // Borrowed. The importer's destructor shuts the main thread down before the object goes away,
    // so the pointer holds for as long as the thread runs.
    SXMediaPlayerImporterSXHDAsync* const importer_;
    const SXMediaPlayerImporterResources resources_;
    // Written by the thread that calls Cancel and emptied by the main thread.
    SXMediaPlayerImporterCancelledKeys cancelled_;
};

using Data = SXMediaPlayerImporterAsyncSXHDMainThreadData;

// Images leave through the renderer in this form. The validity test names the base class
// explicitly because this class's own valid_ is only now being set.
SXMediaPlayerImporterSXHDAsync::SXMediaPlayerImporterSXHDAsync(SXMediaPlayerRendererVisual* renderer,
                                                               const std::string& clipGUID, const std::string& filePath)
    : SXMediaPlayerImporterAsync(renderer, clipGUID, filePath, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 0),
      valid_(SXMediaPlayerImporterAsync::IsValid()) {}

// This form takes an image manager and a sample buffer manager in place of a renderer;
// StartUpAsync then builds the fetcher from the same two.
SXMediaPlayerImporterSXHDAsync::SXMediaPlayerImporterSXHDAsync(SXMediaPlayerImageManager* images,
                                                               SXMediaPlayerSampleBufferManager* samples,
                                                               const std::string& clipGUID, const std::string& filePath)
    : SXMediaPlayerImporterAsync(images, samples, clipGUID, filePath, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 0),
      valid_(SXMediaPlayerImporterAsync::IsValid()) {}

SXMediaPlayerImporterSXHDAsync::~SXMediaPlayerImporterSXHDAsync() {
    // Has to happen here, while the fetcher and the other members still exist, because the main
    // thread's data points back at this object.
    ShutDownAsync(true);
    CloseAllFiles();
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::CloseAllFiles() {
    // No file is held at this level, so the call only reports whether the importer is valid.
    return IsValid() ? ERROR_OKAY : ERROR_INVALID_OBJECT;
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerImporterSXHDAsync::CreateMainThreadData() {
    const auto resources = SXMediaPlayerImporterResources::Of(renderer_, imageManager_, sampleBufferManager_);
    // Needs fetcher_ to be set already, which is why StartUpAsync stores the fetcher before it
    // starts the main thread. Null means there is nothing to run with.
    if (fetcher_ == nullptr || !resources.Usable())
        return nullptr;
    return std::make_unique<Data>(resources, fetcher_.get(), this);
}

SXMediaPlayerAsyncManager::ThreadProcedure SXMediaPlayerImporterSXHDAsync::MainThreadProcedure() const {
    return &Data::Procedure;
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Start and shutdown share this lock, so neither can see the other half done. A second start
    // without a shutdown between is refused.
    std::lock_guard<std::mutex> control(controlLock_);
    if (fetcher_ != nullptr || MainThreadIsRunning())
        return ERROR_ALREADY_ASYNC;
    // Kept in a local until it runs. Each early return below destroys it and leaves fetcher_ null,
    // so a later start can try again.
    std::unique_ptr<SXMediaPlayerAsyncSampleFetcherVideo> fetcher;
    if (renderer_ != nullptr)
        fetcher = std::make_unique<SXMediaPlayerAsyncSampleFetcherVideo>(renderer_, this);
    else if (imageManager_ != nullptr && sampleBufferManager_ != nullptr)
        fetcher = std::make_unique<SXMediaPlayerAsyncSampleFetcherVideo>(imageManager_, sampleBufferManager_, this);
    else
        return ERROR_MEM_ALLOC;
    if (!fetcher->IsValid())
        return ERROR_OP_FAILED;
    // Set before the fetcher starts.
    fetcher->SetReaderIdleLimit(SXMediaPlayerAsyncSampleFetcherVideo::kDefaultReaderIdleLimit);
    if (fetcher->StartUpAsync() != ERROR_OKAY)
        return ERROR_OP_FAILED;
    // Must come before the base class starts, since CreateMainThreadData gives up when fetcher_ is
    // null.
    fetcher_ = std::move(fetcher);
    const SXMediaPlayerError::Type result = SXMediaPlayerAsyncManager::StartUpAsync();
    if (result != ERROR_OKAY) {
        // Undoes the half start. With fetcher_ left in place the next attempt would get
        // ERROR_ALREADY_ASYNC.
        fetcher_->ShutDownAsync(true);
        fetcher_.reset();
    }
    return result;
}

// The argument is ignored: both the main thread and the fetcher are shut down with true, whatever
// the caller passes. A repeated call finds fetcher_ null and skips that part.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::ShutDownAsync(bool) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> control(controlLock_);
    // The main thread takes samples from the fetcher: it goes first, joined
    // before its data; then the fetcher, whose thread may still pump it.
    const SXMediaPlayerError::Type result = SXMediaPlayerAsyncManager::ShutDownAsync(true);
    if (fetcher_ != nullptr) {
        fetcher_->ShutDownAsync(true);
        fetcher_.reset();
    }
    return result;
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::QueueImportRequest(ImportProperties request) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<Data>([&](Data& data) { return data.Fetcher()->QueueReadRequest(request); });
}

// Pumps the fetcher, not the decoding thread; PumpDecoder is the one that wakes the latter.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::Pump(unsigned int count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<Data>([&](Data& data) { return data.Fetcher()->Pump(count); });
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::Cancel(const std::set<std::string>& keys) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Both places are needed. The fetcher drops what it still holds, and the remembered keys catch
    // a sample that the main thread has already taken. The fetcher's own result is not passed on.
    return WithMainThreadData<Data>([&](Data& data) {
        data.Fetcher()->Cancel(keys);
        data.AddCancelled(keys);
        return ERROR_OKAY;
    });
}

bool SXMediaPlayerImporterSXHDAsync::Busy() {
    if (!IsValid())
        return false;
    // Starts at 0, so an importer that is not running, or a failed query, reads as not busy.
    unsigned int inFlight = 0;
    const SXMediaPlayerError::Type status =
        WithMainThreadData<Data>([&](Data& data) { return data.Fetcher()->GetInFlightCount(&inFlight); });
    return status == ERROR_OKAY && inFlight != 0;
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::PumpDecoder(unsigned int count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Goes to the base class by name, because this class's own Pump feeds the fetcher instead.
    return SXMediaPlayerAsyncManager::Pump(count);
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::HandOverImage(SXMediaPlayerImage* image) {
    // Only the renderer is needed to pass an image on, so the two managers are left null.
    return SXMediaPlayerImporterResources::Of(renderer_, nullptr, nullptr).HandOverImage(image);
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHDAsync::CancelFailedFrame(unsigned int playListFrameIndex) {
    // The render pipeline's cancel manager belongs to the renderer; an importer built on managers
    // alone has none to tell.
    if (renderer_ == nullptr)
        return ERROR_INVALID_OP;
    const std::set<unsigned int> frames = {playListFrameIndex};
    const SXMediaPlayerError::Type status = renderer_->QueueCancelSetOnRenderPipelineCancelManager(frames);
    // The pump count equals the number of frames queued, here 1. The caller gets the status of the
    // queueing, not of the pump.
    if (status == ERROR_OKAY)
        renderer_->PumpRenderPipelineCancelManager(static_cast<unsigned int>(frames.size()));
    return status;
}

std::unique_ptr<SXMediaPlayerImporterAsync> MakeSXMediaPlayerImporterSXHDAsync(
    const SXMediaPlayerImporterManager::AsyncImporterArguments& arguments) {
    // A renderer takes precedence: the managers are used only when it is null.
    if (arguments.renderer != nullptr)
        return std::make_unique<SXMediaPlayerImporterSXHDAsync>(arguments.renderer, arguments.entryGUID,
                                                                arguments.fileName);
    return std::make_unique<SXMediaPlayerImporterSXHDAsync>(arguments.images, arguments.samples, arguments.entryGUID,
                                                            arguments.fileName);
}
