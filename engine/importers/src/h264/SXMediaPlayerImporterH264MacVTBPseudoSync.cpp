// The H.264 pseudo-synchronous importer: a master thread that takes one
// prepare or import request at a time and has its worker decode it.
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../SXMediaPlayerImporterPseudoSyncMaster.h"
#include "SXMediaPlayerImporterH264MacVTBWorker.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using Node = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
namespace E = SXMediaPlayerEnums;

namespace {

// Lets a caller post a decode to a master thread and collect the image later, with one request
// under way at a time. A prepare decodes a frame and discards the image, while an import stores
// the image in the caller's node. The posting methods fill shared request fields and wake the
// master, which serves the request, stores the result and signals completion. An import first
// waits for the request before it to complete, and ImportPseudoSyncWait then has to collect it
// before another request is accepted. The render-under-way flag keeps the request fields stable
// while the master reads them without a lock.
uint64_t NowMicroseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

class SXMediaPlayerImporterH264MacVTBPseudoSyncMainThreadData : public SXMediaPlayerImporterPseudoSyncMaster {
public:
    SXMediaPlayerImporterH264MacVTBPseudoSyncMainThreadData(const SXMediaPlayerImporterResources& resources,
                                                            const std::string& path)
        : SXMediaPlayerImporterPseudoSyncMaster(resources, path,
                                                {&SXMediaPlayerImporterH264MacVTB::SupportsFourcc, true}) {}
    // The master runs a method of this class and uses its members, so it is stopped here; by the
    // time the base destructor runs, those members are gone.
    ~SXMediaPlayerImporterH264MacVTBPseudoSyncMainThreadData() override { StopMaster(); }

    // Posts a prepare request. The request-complete flag is left alone when
    // an import is under way, so that its collection is not lost.
    SXMediaPlayerError::Type PostPrepare(unsigned int frame, E::ColorSpace colorSpace, E::ColorSpace colorSpaceGPU,
                                         E::BitDepth bitDepth, E::Resolution resolution, bool stereo, int32_t speed,
                                         E::RenderQuality quality) {
        // Held for the whole method, so that testing the flag, filling the fields and posting form
        // one step against other callers.
        std::lock_guard<std::mutex> call(callLock_);
        if (renderUnderWay_)
            return ERROR_OP_FAILED;
        // Lowered before the request is posted. In the other order a quick master could mark the
        // request complete first, and this call would then erase that, leaving the next import
        // waiting.
        SetComplete(false);
        Fill(nullptr, frame, colorSpace, colorSpaceGPU, bitDepth, resolution, stereo, speed, quality, true);
        renderUnderWay_ = true;
        PostRequest();
        return ERROR_OKAY;
    }

    // Posts an import once the previous request has completed. ERROR_OKAY means posted, not
    // decoded: a null node, or one that already holds an image, is turned down later by Serve, and
    // the error comes out of WaitForImport. The node is kept as a raw pointer and must stay alive
    // until the import has been collected.
    SXMediaPlayerError::Type PostImport(const void* importer, bool* timing, Node* node, E::ColorSpace colorSpace,
                                        E::ColorSpace colorSpaceGPU, E::BitDepth bitDepth, E::Resolution resolution,
                                        bool stereo, int32_t speed, E::RenderQuality quality) {
        std::unique_lock<std::mutex> call(callLock_);
        uint64_t started = 0;
        if (*timing) {
            SXVideoToolboxLog("Importer:%p Starting To Wait on Prepare Event\n", importer);
            started = NowMicroseconds();
        }
        // A prepare request under way finishes (and clears render-under-way)
        // without the call lock; an uncollected import leaves the flag set.
        call.unlock();
        {
            std::unique_lock<std::mutex> lock(completeLock_);
            // The predicate covers both a request that completed before this wait began and a
            // wakeup without cause. With nothing posted yet the flag is 1 and the wait ends at
            // once.
            completeCondition_.wait(lock, [this] { return complete_ == 1; });
        }
        // Taken again after completeLock_ has been released. PostPrepare takes completeLock_ while
        // it holds callLock_, so nesting them the other way round here could deadlock.
        call.lock();
        if (*timing) {
            // Whole milliseconds, rounded down: a wait of 2500 microseconds is logged as 2 and one
            // of 999 as 0. Clearing the flag afterwards limits the log to the first import after a
            // prepare.
            SXVideoToolboxLog("Importer:%p Wait on Prepare Event for %" PRIu64 " milliseconds\n", importer,
                              (NowMicroseconds() - started) / 1000);
            *timing = false;
        }
        // Completed is not the same as collected. With two imports in a row and no WaitForImport
        // between them, the second waits until the first is decoded, finds the flag still set and
        // fails, leaving the first import's fields and result untouched.
        if (renderUnderWay_) {
            SXVideoToolboxLog("RenderUnderWay Failure\n");
            return ERROR_OP_FAILED;
        }
        SetComplete(false);
        // A null node gives frame 0 here, but no frame is decoded for it, since Serve rejects an
        // import without a node.
        Fill(node, node ? node->sourceFrameIndex : 0, colorSpace, colorSpaceGPU, bitDepth, resolution, stereo, speed,
             quality, false);
        renderUnderWay_ = true;
        importPosted_ = true;
        PostRequest();
        return ERROR_OKAY;
    }

    // Waits for the posted import. Returns its result; 1 at once when no
    // import is under way.
    SXMediaPlayerError::Type WaitForImport() {
        {
            std::lock_guard<std::mutex> call(callLock_);
            // Tests importPosted_ and not renderUnderWay_, because a prepare sets the latter too
            // but does not signal imageReady_, and waiting for one here would block. The lock is
            // dropped before the wait so that other callers are not held up by the decode.
            if (!importPosted_)
                return ERROR_INVALID_OBJECT;
        }
        imageReady_.Wait();
        std::lock_guard<std::mutex> call(callLock_);
        // Collecting is what frees the request slot: from here on PostPrepare and PostImport may
        // overwrite the fields. The result is read under the same lock, before a new request can
        // replace it.
        renderUnderWay_ = false;
        importPosted_ = false;
        return result_;
    }

private:
    // The flag changes under the mutex that the waiter's predicate uses, so a notification cannot
    // slip in between its test and its sleep. Lowering the flag notifies too, which is harmless as
    // the predicate is tested again.
    void SetComplete(bool complete) {
        std::lock_guard<std::mutex> lock(completeLock_);
        complete_ = complete ? 1 : 0;
        completeCondition_.notify_all();
    }

    // Call it with callLock_ held and renderUnderWay_ clear. The master reads these fields without
    // a lock and relies on their not changing while its request is under way.
    void Fill(Node* node, unsigned int frame, E::ColorSpace colorSpace, E::ColorSpace colorSpaceGPU,
              E::BitDepth bitDepth, E::Resolution resolution, bool stereo, int32_t speed, E::RenderQuality quality,
              bool prepare) {
        node_ = node;
        sourceFrameIndex_ = frame;
        colorSpace_ = colorSpace;
        colorSpaceGPU_ = colorSpaceGPU;
        bitDepth_ = bitDepth;
        resolution_ = resolution;
        stereo_ = stereo;
        playSpeed_ = speed;
        renderQuality_ = quality;
        prepare_ = prepare;
    }

    // One request: the node checked, the reader opened, an image acquired
    // and handed to the worker.
    SXMediaPlayerError::Type Serve(SXMediaPlayerImporterH264MacVTBWorker& worker, SXMediaPlayerImage** image) {
        // A prepare has no node and so asks for an image of size 0 by 0; an import passes the
        // frame size from its node.
        unsigned int width = 0, height = 0;
        if (node_ != nullptr) {
            // Master stores its image in leftEyeImage, so accepting a node that is already filled
            // would overwrite the pointer to the earlier image.
            if (node_->leftEyeImage != nullptr || node_->rightEyeImage != nullptr)
                return ERROR_INVALID_ARG;
            width = node_->sourceFrameWidth;
            height = node_->sourceFrameHeight;
        } else if (!prepare_) {
            return ERROR_INVALID_ARG;
        }
        {
            // The lock covers opening and querying the reader and is released before the decode,
            // so it is not held for the length of Run.
            std::lock_guard<std::mutex> guard(readerLock_);
            if (OpenReaderLocked() != ERROR_OKAY)
                return ERROR_OP_FAILED;
            // The two values are not used further; the query matters for its status. A file that
            // fails it ends the request before an image has been acquired.
            unsigned int parH = 0, parV = 0;
            if (const SXMediaPlayerError::Type status = reader_->GetVideoPixelAspectRatio(&parH, &parV);
                status != ERROR_OKAY)
                return status;
        }
        SXMediaPlayerError::Type status = resources_.AcquireImage(image, width, height);
        // Turns success without an image into an error, so that the worker is not given a null
        // image.
        if (status == ERROR_OKAY && *image == nullptr)
            status = ERROR_MEM_ALLOC;
        if (status != ERROR_OKAY) {
            *image = nullptr;
            return status;
        }
        SXMediaPlayerImporterH264MacVTBWorkerThreadData& w = worker.data;
        w.image = *image;
        w.fileName = path_;
        w.sourceFrameIndex = sourceFrameIndex_;
        w.colorSpace = colorSpace_;
        w.colorSpaceGPU = colorSpaceGPU_;
        w.bitDepth = bitDepth_;
        w.resolution = resolution_;
        w.masterThreadType = 2;
        w.responsibleFramesValid = false;
        w.prepare = prepare_;
        w.playSpeed = playSpeed_;
        w.renderQuality = renderQuality_;
        w.result = ERROR_OKAY;
        return w.Run();
    }

    // Takes each request through to completion, whether or not it could be served. Skipping that
    // for a failed request would leave its waiter blocked.
    void Master() override {
        SXMediaPlayerImporterH264MacVTBWorker worker;
        worker.Start();
        while (NextRequest()) {
            SXMediaPlayerError::Type result = ERROR_OKAY;
            SXMediaPlayerImage* image = nullptr;
            if (!worker.Usable()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // The request still runs through the completion steps below, so an importer
                // waiting for it gets this error after about 100 milliseconds instead of hanging.
                result = ERROR_THREAD_NOT_RUNNING;
            } else {
                result = Serve(worker, &image);
            }
            // Copied because clearing renderUnderWay_ further down allows a caller to refill
            // prepare_, while the last test in the loop still has to know what this request was.
            const bool prepare = prepare_;
            // A prepare gives its image back even when it succeeds; just a successful import keeps
            // one.
            if (result != ERROR_OKAY || prepare) {
                resources_.ReleaseImage(image);
                image = nullptr;
            }
            // Stored for prepares as well, but WaitForImport returns it for imports alone. A
            // failed prepare is thus not reported, and the import after it goes ahead.
            result_ = result;
            // The node is not null here, as Serve returns an error for an import without one. The
            // image passes to the node before imageReady_ is signalled, so the caller finds it
            // there after the wait.
            if (!prepare && result == ERROR_OKAY)
                node_->leftEyeImage = image;
            // A prepare request is collected here, before it counts as
            // complete, so that the import waiting for it finds it done. An
            // import counts as complete before its image is ready, so that a
            // prepare posted after the collection is not marked complete by
            // this request.
            if (prepare) {
                std::lock_guard<std::mutex> call(callLock_);
                renderUnderWay_ = false;
            }
            SetComplete(true);
            if (!prepare)
                imageReady_.Signal();
        }
        worker.Stop();
        // Together with the next line this releases callers still blocked in WaitForImport or
        // PostImport, as no further request will be served once the loop has ended.
        imageReady_.Signal();
        SetComplete(true);
    }

    // The request; written under the call lock before request_ is posted.
    Node* node_ = nullptr;
    unsigned int sourceFrameIndex_ = 0;
    E::ColorSpace colorSpace_ = E::COLORSPACE_BGRA;
    E::ColorSpace colorSpaceGPU_ = E::COLORSPACE_BGRA;
    E::BitDepth bitDepth_ = E::BITDEPTH_8;
    E::Resolution resolution_ = E::RESOLUTION_FULL;
    bool stereo_ = false;
    int32_t playSpeed_ = 0;
    E::RenderQuality renderQuality_ = E::RENDERQUALITY_PLAYBACK;
    bool prepare_ = false;

    std::mutex callLock_;
    bool renderUnderWay_ = false;  // guarded by callLock_: posted, not collected
    bool importPosted_ = false;    // guarded by callLock_: an import awaits ImportPseudoSyncWait
    SXMediaPlayerThreadEvent imageReady_;
    std::mutex completeLock_;
    std::condition_variable completeCondition_;
    // Starts at 1, meaning nothing is pending, so an import without a prepare before it does not
    // block.
    uint32_t complete_ = 1;                         // guarded by completeLock_
    SXMediaPlayerError::Type result_ = ERROR_OKAY;  // written before imageReady_ is posted
};

SXMediaPlayerImporterH264MacVTBPseudoSync::SXMediaPlayerImporterH264MacVTBPseudoSync(
    SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID, const std::string& fileName,
    E::RenderQuality quality, int32_t playSpeed)
    : SXMediaPlayerImporterPseudoSync(renderer, entryGUID, fileName, quality, playSpeed) {
    Start(nullptr);
}

SXMediaPlayerImporterH264MacVTBPseudoSync::SXMediaPlayerImporterH264MacVTBPseudoSync(
    SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples, const std::string& entryGUID,
    const std::string& fileName, E::RenderQuality quality, int32_t playSpeed)
    : SXMediaPlayerImporterPseudoSync(images, samples, entryGUID, fileName, quality, playSpeed) {
    Start("Launching a Master thread 2");
}

// Both constructors end here. Each early return leaves running_ false and data_ empty, and the
// public methods then answer ERROR_INVALID_OBJECT, which is how a failed set-up shows. running_ is
// set last, once data_ holds a master that has started.
void SXMediaPlayerImporterH264MacVTBPseudoSync::Start(const char* launchLog) {
    if (!SXMediaPlayerImporterPseudoSync::IsValid())
        return;
    auto data = std::make_unique<SXMediaPlayerImporterH264MacVTBPseudoSyncMainThreadData>(
        SXMediaPlayerImporterResources::Of(renderer_, imageManager_, nullptr), fileName_);
    if (!data->IsValid())
        return;
    if (launchLog)
        SXVideoToolboxLog("%s", launchLog);
    if (!data->StartMaster())
        return;
    data_ = std::move(data);
    running_ = true;
}

// Resetting data_ stops the master thread through the data's destructor, while the rest of the
// importer still exists.
SXMediaPlayerImporterH264MacVTBPseudoSync::~SXMediaPlayerImporterH264MacVTBPseudoSync() {
    running_ = false;
    data_.reset();
}

SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBPseudoSync::CloseAllFiles() {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    // May be called between requests: Serve goes through OpenReaderLocked for each request before
    // it uses the reader.
    data_->CloseReader();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBPseudoSync::PreparePseudoSync(
    unsigned int sourceFrameIndex, E::ColorSpace colorSpace, E::ColorSpace colorSpaceGPU, E::BitDepth bitDepth,
    E::Resolution resolution, bool stereo) {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    SXVideoToolboxLog("Importer:%p PreparePseudoSync Called\n", static_cast<const void*>(this));
    // Asks the next import to log how long it waited. It is set even if the prepare is then
    // refused because another request is under way.
    timing_ = true;
    return data_->PostPrepare(sourceFrameIndex, colorSpace, colorSpaceGPU, bitDepth, resolution, stereo, specific_,
                              renderQuality_);
}

SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBPseudoSync::ImportPseudoSync(
    Node* node, E::ColorSpace colorSpace, E::ColorSpace colorSpaceGPU, E::BitDepth bitDepth, E::Resolution resolution,
    bool stereo) {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    return data_->PostImport(this, &timing_, node, colorSpace, colorSpaceGPU, bitDepth, resolution, stereo, specific_,
                             renderQuality_);
}

// Call it once after each ImportPseudoSync that returned ERROR_OKAY. Until then further prepares
// and imports fail with ERROR_OP_FAILED.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTBPseudoSync::ImportPseudoSyncWait() {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    return data_->WaitForImport();
}
