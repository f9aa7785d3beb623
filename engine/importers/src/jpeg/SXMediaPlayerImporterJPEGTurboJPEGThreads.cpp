// The JPEG importer's threads: the decoding worker, the asynchronous
// importer's main thread and the pseudo-synchronous importer's master.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "../SXMediaPlayerImporterResources.h"
#include "JPEGImporterWorker.h"
#include "kavro/importers/SXMediaPlayerImporterJPEGTurboJPEG.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerKeyedQueueStackObjects.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;
using ImportProperties = SXMediaPlayerImporter::ImportProperties;

namespace {

constexpr auto kDecodingImpossiblePause = std::chrono::milliseconds(100);

uint32_t WithAlpha(SXMediaPlayerEnums::ColorSpace space) {
    return space == SXMediaPlayerEnums::COLORSPACE_RGBA || space == SXMediaPlayerEnums::COLORSPACE_BGRA ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Worker

JPEGImporterWorker::JPEGImporterWorker() {
    try {
        thread_ = std::thread(&JPEGImporterWorker::Procedure, &data_);
        started_ = true;
    } catch (const std::system_error&) {
        started_ = false;
    }
}

JPEGImporterWorker::~JPEGImporterWorker() {
    if (!started_)
        return;
    data_.run = false;
    data_.request.Signal();
    thread_.join();
}

Status JPEGImporterWorker::Decode(SXMediaPlayerImage* image, const std::string& path, uint32_t frameIndex,
                                  SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth,
                                  SXMediaPlayerEnums::Resolution resolution) {
    data_.image = image;
    data_.close = false;
    data_.filePath = path;
    data_.frameIndex = frameIndex;
    data_.colorSpace = colorSpace;
    data_.withAlpha = WithAlpha(colorSpace);
    data_.bitDepth = bitDepth;
    data_.resolution = resolution;
    data_.request.Signal();
    data_.completion.Wait();
    data_.image = nullptr;
    return data_.result;
}

void JPEGImporterWorker::Close() {
    data_.close = true;
    data_.request.Signal();
    data_.completion.Wait();
}

void JPEGImporterWorker::Procedure(SXMediaPlayerImporterJPEGTurboJPEGWorkerThreadData* data) {
    // The last image decoded and what it was decoded for.
    std::unique_ptr<SXMediaPlayerImage> cached;
    std::string cachedPath;
    SXMediaPlayerEnums::ColorSpace cachedSpace = SXMediaPlayerEnums::COLORSPACE_NONE;
    SXMediaPlayerEnums::BitDepth cachedDepth = SXMediaPlayerEnums::BITDEPTH_NONE;
    SXMediaPlayerEnums::Resolution cachedResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    bool haveCache = false;
    for (;;) {
        data->request.Wait();
        if (!data->run)
            break;
        if (data->close) {
            data->close = false;
            data->completion.Signal();
            continue;
        }
        data->result = ERROR_OKAY;
        if (data->image == nullptr) {
            data->result = ERROR_INVALID_ARG;
        } else if (haveCache && data->filePath == cachedPath && data->colorSpace == cachedSpace &&
                   data->bitDepth == cachedDepth && data->resolution == cachedResolution &&
                   data->image->Copy(cached.get()) == ERROR_OKAY) {
            // A still repeated over many frames is decoded once.
        } else {
            data->result = SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(data->filePath, data->colorSpace,
                                                                         data->bitDepth, data->resolution, data->image);
            if (data->result == ERROR_OKAY) {
                if (!cached)
                    cached = std::make_unique<SXMediaPlayerImage>();
                haveCache = cached->Copy(data->image) == ERROR_OKAY;
                cachedPath = data->filePath;
                cachedSpace = data->colorSpace;
                cachedDepth = data->bitDepth;
                cachedResolution = data->resolution;
            }
        }
        data->completion.Signal();
    }
}

// ---------------------------------------------------------------------------
// Images

namespace {

// A pipeline image from the renderer's pool or the image pool. Returns: 0;
// 4 without either; 5 for an image of another kind (given back); the
// pool's failure.
Status AcquirePipelineImage(const SXMediaPlayerImporterResources& resources, unsigned int width, unsigned int height,
                            SXMediaPlayerImageAsyncPipeline** out) {
    SXMediaPlayerImage* image = nullptr;
    const Status status = resources.AcquireImage(&image, width, height);
    if (status != ERROR_OKAY)
        return status;
    *out = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    if (*out == nullptr) {
        resources.ReleaseImage(image);
        return ERROR_OP_FAILED;
    }
    return ERROR_OKAY;
}

}  // namespace

// ---------------------------------------------------------------------------
// Asynchronous importer

class SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    explicit SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData(const SXMediaPlayerImporterResources& resources)
        : resources_(resources) {}
    ~SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData() override = default;

    SXMediaPlayerKeyedQueueStackObjects<std::string, ImportProperties>& Queue() { return queue_; }
    // Marks keys as cancelled for the request being decoded.
    void MarkCancelled(const std::set<std::string>& keys) { cancelled_.Add(keys); }
    bool InFlight() const { return inFlight_.load(); }

protected:
    // One request per post.
    void DoUnitOfWork() override {
        ImportProperties request;
        {
            // Taking the request and marking it in flight is one step for
            // Busy, which reads both under the queue's lock.
            std::lock_guard<std::mutex> guard(busyMutex_);
            if (queue_.GetFront(&request, true, false) != ERROR_OKAY)
                return;
            inFlight_ = true;
        }
        Import(request);
        inFlight_ = false;
    }
    void RunEnding() override { worker_.reset(); }

public:
    std::mutex& BusyMutex() { return busyMutex_; }

private:
    void Import(ImportProperties& request) {
        if (!worker_)
            worker_ = std::make_unique<JPEGImporterWorker>();
        if (!worker_->CanDecode()) {
            std::this_thread::sleep_for(kDecodingImpossiblePause);
            return;
        }
        SXMediaPlayerImageAsyncPipeline* first = nullptr;
        if (AcquirePipelineImage(resources_, 0, 0, &first) != ERROR_OKAY || first == nullptr)
            return;
        first->SetGUID(request.leftEyeGUID);
        const unsigned int frameIndex = static_cast<unsigned int>(request.sourceFrameIndex);
        if (worker_->Decode(first, request.fileName, frameIndex, request.colorSpace, request.bitDepth,
                            request.decodeResolution) != ERROR_OKAY) {
            resources_.ReleaseImage(first);
            return;
        }
        if (cancelled_.Take().Drops(first, request.GetKey())) {
            resources_.ReleaseImage(first);
            return;
        }
        if (request.stereo) {
            SXMediaPlayerImageAsyncPipeline* second = nullptr;
            const bool made = AcquirePipelineImage(resources_, 0, 0, &second) == ERROR_OKAY && second != nullptr &&
                              second->Copy(first) == ERROR_OKAY &&
                              second->SetGUID(request.rightEyeGUID) == ERROR_OKAY &&
                              second->SetPlayListIndex(frameIndex) == ERROR_OKAY;
            // The originator takes one image per wake-up: the right eye gets
            // its own.
            if (!made || resources_.HandOverImage(second) != ERROR_OKAY) {
                resources_.ReleaseImage(second);
                resources_.ReleaseImage(first);
                return;
            }
        }
        if (resources_.HandOverImage(first) != ERROR_OKAY)
            resources_.ReleaseImage(first);
    }

    const SXMediaPlayerImporterResources resources_;
    SXMediaPlayerKeyedQueueStackObjects<std::string, ImportProperties> queue_;
    SXMediaPlayerImporterCancelledKeys cancelled_;
    std::mutex busyMutex_;  // taking a request and marking it in flight
    std::atomic<bool> inFlight_{false};
    std::unique_ptr<JPEGImporterWorker> worker_;  // the main thread's own
};

SXMediaPlayerImporterJPEGTurboJPEGAsync::SXMediaPlayerImporterJPEGTurboJPEGAsync(SXMediaPlayerRendererVisual* renderer,
                                                                                 const std::string& entryGUID,
                                                                                 const std::string& fileName)
    : SXMediaPlayerImporterAsync(renderer, entryGUID, fileName, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 0) {
    jpegValid_ = SXMediaPlayerImporterJPEGTurboJPEG::GetFileInfoEx(fileName, &info_) == ERROR_OKAY;
}

SXMediaPlayerImporterJPEGTurboJPEGAsync::SXMediaPlayerImporterJPEGTurboJPEGAsync(SXMediaPlayerImageManager* images,
                                                                                 const std::string& entryGUID,
                                                                                 const std::string& fileName)
    : SXMediaPlayerImporterAsync(images, nullptr, entryGUID, fileName, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 0) {
    jpegValid_ = SXMediaPlayerImporterJPEGTurboJPEG::GetFileInfoEx(fileName, &info_) == ERROR_OKAY;
}

std::unique_ptr<SXMediaPlayerImporterAsync> SXMediaPlayerImporterJPEGTurboJPEGAsync::Make(
    const SXMediaPlayerImporterManager::AsyncImporterArguments& arguments) {
    std::unique_ptr<SXMediaPlayerImporterJPEGTurboJPEGAsync> importer;
    if (arguments.renderer != nullptr)
        importer = std::make_unique<SXMediaPlayerImporterJPEGTurboJPEGAsync>(arguments.renderer, arguments.entryGUID,
                                                                             arguments.fileName);
    else
        importer = std::make_unique<SXMediaPlayerImporterJPEGTurboJPEGAsync>(arguments.images, arguments.entryGUID,
                                                                             arguments.fileName);
    if (!importer->IsValid())
        return nullptr;
    return importer;
}

SXMediaPlayerImporterJPEGTurboJPEGAsync::~SXMediaPlayerImporterJPEGTurboJPEGAsync() {
    SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

bool SXMediaPlayerImporterJPEGTurboJPEGAsync::SupportsNativeMultiResolutionDecoding() {
    return info_.screennailWidth != 0 && info_.screennailHeight != 0;
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData>
SXMediaPlayerImporterJPEGTurboJPEGAsync::CreateMainThreadData() {
    return std::make_unique<SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData>(
        SXMediaPlayerImporterResources::Of(renderer_, imageManager_, nullptr));
}

Status SXMediaPlayerImporterJPEGTurboJPEGAsync::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

Status SXMediaPlayerImporterJPEGTurboJPEGAsync::ShutDownAsync(bool join) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::ShutDownAsync(join);
}

Status SXMediaPlayerImporterJPEGTurboJPEGAsync::QueueImportRequest(ImportProperties request) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData>(
        [&](SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData& data) {
            return data.Queue().PushBack(request, true);
        });
}

Status SXMediaPlayerImporterJPEGTurboJPEGAsync::Pump(unsigned int count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::Pump(count);
}

Status SXMediaPlayerImporterJPEGTurboJPEGAsync::Cancel(const std::set<std::string>& requestGUIDs) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData>(
        [&](SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData& data) {
            for (const std::string& key : requestGUIDs)
                data.Queue().Pop(key);
            data.MarkCancelled(requestGUIDs);
            return ERROR_OKAY;
        });
}

Status SXMediaPlayerImporterJPEGTurboJPEGAsync::DeriveScalingFactors(SXMediaPlayerEnums::Resolution resolution,
                                                                     double verticalScale, double horizontalScale,
                                                                     double* verticalOut, double* horizontalOut) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerImporterJPEGTurboJPEG::ScreennailScalingFactors(info_, resolution, verticalScale, horizontalScale,
                                                                 verticalOut, horizontalOut);
    return ERROR_OKAY;
}

bool SXMediaPlayerImporterJPEGTurboJPEGAsync::Busy() {
    if (!IsValid())
        return false;
    return WithMainThreadData<SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData>(
               [&](SXMediaPlayerImporterAsyncJPEGTurboJPEGMainThreadData& data) {
                   std::lock_guard<std::mutex> guard(data.BusyMutex());
                   return !data.Queue().Empty() || data.InFlight() ? ERROR_OKAY : ERROR_OP_FAILED;
               }) == ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Pseudo-synchronous importer

class SXMediaPlayerImporterJPEGTurboJPEGPseudoSyncMainThreadData {
public:
    SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node = nullptr;
    SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
    SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
    SXMediaPlayerEnums::Resolution resolution = SXMediaPlayerEnums::RESOLUTION_FULL;
    SXMediaPlayerFileInfoVideoEx info;  // the file's and the screennail's sizes
    bool stereo = false;
    bool closeRequest = false;
    std::atomic<bool> run{true};
    std::string filePath;
    std::mutex callMutex;
    bool busy = false;    // guarded by callMutex: a job or close is posted and not yet waited for
    bool posted = false;  // guarded by callMutex: a decode job is posted
    SXMediaPlayerThreadEvent request;
    SXMediaPlayerThreadEvent completion;
    Status result = ERROR_OKAY;
    SXMediaPlayerImporterResources resources;
    bool valid = false;

    // The master thread.
    void Master() {
        JPEGImporterWorker worker;
        for (;;) {
            request.Wait();
            if (!run)
                break;
            if (closeRequest) {
                closeRequest = false;
                worker.Close();
            } else {
                result = Job(worker);
            }
            completion.Signal();
        }
    }

private:
    Status Job(JPEGImporterWorker& worker) {
        if (!worker.CanDecode()) {
            std::this_thread::sleep_for(kDecodingImpossiblePause);
            return ERROR_THREAD_NOT_RUNNING;
        }
        if (node == nullptr || node->leftEyeImage != nullptr)
            return ERROR_INVALID_ARG;
        SXMediaPlayerImageAsyncPipeline* first = nullptr;
        SXMediaPlayerImageAsyncPipeline* second = nullptr;
        Status status = AcquirePipelineImage(resources, node->sourceFrameWidth, node->sourceFrameHeight, &first);
        if (status == ERROR_OKAY)
            status = worker.Decode(first, node->fileName, node->sourceFrameIndex, colorSpace, bitDepth, resolution);
        if (status == ERROR_OKAY && stereo) {
            status = AcquirePipelineImage(resources, node->sourceFrameWidth, node->sourceFrameHeight, &second);
            if (status == ERROR_OKAY)
                status = second->Copy(first) == ERROR_OKAY && second->SetGUID(node->rightEyeGUID) == ERROR_OKAY &&
                                 second->SetPlayListIndex(node->sourceFrameIndex) == ERROR_OKAY
                             ? ERROR_OKAY
                             : ERROR_OP_FAILED;
        }
        if (status != ERROR_OKAY) {
            resources.ReleaseImage(second);
            resources.ReleaseImage(first);
            return status;
        }
        node->leftEyeImage = first;
        node->rightEyeImage = second;
        return ERROR_OKAY;
    }
};

SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::SXMediaPlayerImporterJPEGTurboJPEGPseudoSync(
    SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID, const std::string& fileName)
    : SXMediaPlayerImporterPseudoSync(renderer, entryGUID, fileName, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 0) {
    Start(renderer, nullptr);
}

SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::SXMediaPlayerImporterJPEGTurboJPEGPseudoSync(
    SXMediaPlayerImageManager* images, const std::string& entryGUID, const std::string& fileName)
    : SXMediaPlayerImporterPseudoSync(images, nullptr, entryGUID, fileName, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK,
                                      0) {
    Start(nullptr, images);
}

void SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::Start(SXMediaPlayerRendererVisual* renderer,
                                                         SXMediaPlayerImageManager* images) {
    if (!valid_)
        return;
    auto data = std::make_unique<SXMediaPlayerImporterJPEGTurboJPEGPseudoSyncMainThreadData>();
    data->filePath = fileName_;
    data->resources = SXMediaPlayerImporterResources::Of(renderer, images, nullptr);
    data->valid = SXMediaPlayerImporterJPEGTurboJPEG::GetFileInfoEx(fileName_, &data->info) == ERROR_OKAY;
    if (!data->valid)
        return;
    try {
        master_ = std::thread(&SXMediaPlayerImporterJPEGTurboJPEGPseudoSyncMainThreadData::Master, data.get());
    } catch (const std::system_error&) {
        return;
    }
    data_ = std::move(data);
    running_ = true;
}

SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::~SXMediaPlayerImporterJPEGTurboJPEGPseudoSync() {
    if (!running_)
        return;
    data_->run = false;
    data_->request.Signal();
    master_.join();
}

bool SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::SupportsNativeMultiResolutionDecoding() {
    return running_ && data_->info.screennailWidth != 0 && data_->info.screennailHeight != 0;
}

Status SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::ImportPseudoSync(
    SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node, SXMediaPlayerEnums::ColorSpace colorSpace,
    SXMediaPlayerEnums::ColorSpace, SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution,
    bool stereo) {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(data_->callMutex);
    if (data_->busy)
        return ERROR_OP_FAILED;
    data_->node = node;
    data_->colorSpace = colorSpace;
    data_->bitDepth = bitDepth;
    data_->resolution = resolution;
    data_->stereo = stereo;
    data_->busy = true;
    data_->posted = true;
    data_->request.Signal();
    return ERROR_OKAY;
}

Status SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::ImportPseudoSyncWait() {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    {
        // Without a posted job there is nothing to wait for.
        std::lock_guard<std::mutex> guard(data_->callMutex);
        if (!data_->posted)
            return ERROR_INVALID_OBJECT;
    }
    data_->completion.Wait();
    std::lock_guard<std::mutex> guard(data_->callMutex);
    data_->busy = false;
    data_->posted = false;
    return data_->result;
}

Status SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::CloseAllFiles() {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(data_->callMutex);
    if (data_->busy)
        return ERROR_OKAY;
    data_->busy = true;
    data_->closeRequest = true;
    data_->request.Signal();
    data_->completion.Wait();
    data_->busy = false;
    return ERROR_OKAY;
}

Status SXMediaPlayerImporterJPEGTurboJPEGPseudoSync::DeriveScalingFactors(SXMediaPlayerEnums::Resolution resolution,
                                                                          double verticalScale, double horizontalScale,
                                                                          double* verticalOut, double* horizontalOut) {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerImporterJPEGTurboJPEG::ScreennailScalingFactors(data_->info, resolution, verticalScale,
                                                                 horizontalScale, verticalOut, horizontalOut);
    return ERROR_OKAY;
}
