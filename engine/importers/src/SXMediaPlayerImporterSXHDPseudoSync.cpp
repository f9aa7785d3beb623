// The intermediate codec's pseudo-synchronous importer: one job at a time
// from the synchronous render path, decoded by a master thread on the two
// eye workers.
#include "kavro/importers/SXMediaPlayerImporterSXHDPseudoSync.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "SXMediaPlayerImporterPseudoSyncMaster.h"
#include "SXMediaPlayerImporterResources.h"
#include "SXMediaPlayerImporterSXHDWorker.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;
using Node = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;

// Runs each import on a master thread that owns two decoding workers and one sample buffer for its
// whole life. Post stores a job and wakes the master, Master hands it to Decode, and WaitForJob
// collects the result and frees the slot for the next job. Only one job is open at a time, so an
// accepted Post must be paired with a WaitForJob before the next Post can succeed. The job fields
// are written before the request is posted, and the result is written before the completion event,
// so neither side reads a half-written job.
class SXMediaPlayerImporterSXHDPseudoSyncMainThreadData : public SXMediaPlayerImporterPseudoSyncMaster {
public:
    SXMediaPlayerImporterSXHDPseudoSyncMainThreadData(const SXMediaPlayerImporterResources& resources,
                                                      const std::string& path)
        : SXMediaPlayerImporterPseudoSyncMaster(resources, path, {&SXMediaPlayerImporterSXHD::SupportsFourcc, false}) {}
    // The master thread runs this class's Master override and uses the members declared below, so
    // it has to be stopped here, before those members are destroyed and the base destructor
    // begins.
    ~SXMediaPlayerImporterSXHDPseudoSyncMainThreadData() override { StopMaster(); }

    SXMediaPlayerError::Type Post(Node* node, SXMediaPlayerEnums::ColorSpace colorSpace,
                                  SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution,
                                  bool stereo) {
        std::lock_guard<std::mutex> call(callLock_);
        // The slot stays busy until WaitForJob has run, not merely until decoding ends. A second
        // Post before that is refused at once instead of overwriting fields the master may still
        // be reading.
        if (busy_)
            return ERROR_OP_FAILED;
        node_ = node;
        colorSpace_ = colorSpace;
        bitDepth_ = bitDepth;
        resolution_ = resolution;
        stereo_ = stereo;
        // Set before the request goes out, so a WaitForJob that follows an accepted Post finds the
        // job.
        busy_ = true;
        PostRequest();
        return ERROR_OKAY;
    }

    SXMediaPlayerError::Type WaitForJob() {
        {
            // The lock covers only the check and is released before the wait below. A Post
            // arriving during a long decode is then refused promptly instead of blocking until the
            // job completes.
            std::lock_guard<std::mutex> call(callLock_);
            if (!busy_)
                return ERROR_INVALID_OBJECT;
        }
        completion_.Wait();
        std::lock_guard<std::mutex> call(callLock_);
        busy_ = false;
        return result_;
    }

private:
    void Master() override {
        // The workers live on the master's stack, so their threads exist only while this function
        // runs.
        SXMediaPlayerImporterSXHDWorkers workers;
        const bool workersRun = workers.Start();
        SXMediaPlayerSampleBuffer* buffer = nullptr;
        if (resources_.AcquireSampleBuffer(&buffer) != ERROR_OKAY)
            buffer = nullptr;
        // One buffer serves all the jobs. The cast yields null both when no buffer was acquired
        // and when it is of another kind; either way canDecode is false.
        auto* sample = dynamic_cast<SXMediaPlayerSampleBufferAsyncPipeline*>(buffer);
        const bool canDecode = workersRun && sample != nullptr;
        while (NextRequest()) {
            SXMediaPlayerError::Type result = ERROR_THREAD_NOT_RUNNING;
            // Without workers or a buffer the loop still answers each request, after a 100 ms
            // pause, with ERROR_THREAD_NOT_RUNNING. Leaving the loop instead would strand a caller
            // in WaitForJob.
            if (canDecode)
                result = Decode(workers, *sample);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            result_ = result;
            completion_.Signal();
        }
        // The workers read the sample buffer, so they are joined before it is handed back.
        workers.Stop();
        resources_.ReleaseSampleBuffer(buffer);
    }

    // One job into the node's image slots.
    SXMediaPlayerError::Type Decode(SXMediaPlayerImporterSXHDWorkers& workers,
                                    SXMediaPlayerSampleBufferAsyncPipeline& sample) {
        Node* node = node_;
        // Both image slots must be empty on entry; filling an occupied one would overwrite the
        // only pointer the node holds to that image.
        if (node == nullptr || node->leftEyeImage != nullptr || node->rightEyeImage != nullptr)
            return ERROR_INVALID_ARG;
        {
            // The reader is used under this lock, which ends with the block, so the slower
            // decoding below does not hold it.
            std::lock_guard<std::mutex> reader(readerLock_);
            if (OpenReaderLocked() != ERROR_OKAY)
                return ERROR_OP_FAILED;
            uint64_t index = node->sourceFrameIndex;
            SXMediaPlayerError::Type status;
            // A missing sample falls back to the nearest earlier one. If the node asks for 7 and
            // samples 7 and 6 are missing, 5 is read. Any other failure ends the search, and if
            // even sample 0 is missing, ERROR_MISSING_SAMPLE is returned.
            while ((status = reader_->ReadVideoSampleAtSampleIndex(index, sample)) == ERROR_MISSING_SAMPLE && index > 0)
                --index;
            uint32_t parH = 0, parV = 0;
            if (status == ERROR_OKAY)
                status = reader_->GetVideoPixelAspectRatio(&parH, &parV);
            if (status != ERROR_OKAY)
                return status;
            sample.Clear();
            sample.SetPixelAspectRatio(parH, parV);
            // Ownership of the user data moves from the node to the sample. The node's pointer is
            // nulled next so that the data is not freed twice, and it stays null even if a later
            // step fails.
            sample.SetImporterUserData(std::unique_ptr<SXMediaPlayerImporterUserData>(node->importerUserData));
            node->importerUserData = nullptr;
        }
        // The workers receive no parameters of their own: DecodeJob reads these four values back
        // from the sample to pick a decoder, so they must be set before workers.Decode.
        sample.SetResolution(resolution_);
        sample.SetColorSpace(colorSpace_);
        sample.SetBitDepth(bitDepth_);
        sample.SetSwapChannels(node->swapEyes);

        SXMediaPlayerImage* images[2] = {nullptr, nullptr};
        // A mono job acquires only images[0]. The null images[1] then keeps the second worker
        // idle.
        for (int i = 0; i < (stereo_ ? 2 : 1); ++i) {
            SXMediaPlayerError::Type status = resources_.AcquireImage(&images[i]);
            if (status == ERROR_OKAY && images[i] == nullptr)
                status = ERROR_MEM_ALLOC;
            if (status != ERROR_OKAY) {
                images[i] = nullptr;
                // When the second image of a stereo job cannot be had, the first one is returned
                // here, so a failed job keeps no image.
                resources_.ReleaseImage(images[0]);
                return status;
            }
        }
        SXMediaPlayerError::Type results[2] = {ERROR_OKAY, ERROR_OKAY};
        workers.Decode(&sample, images[0], images[1], &results[0], &results[1]);
        // The first eye's error takes precedence. In a mono job the second result is ERROR_OKAY,
        // so the first alone decides.
        const SXMediaPlayerError::Type result = results[0] != ERROR_OKAY ? results[0] : results[1];
        if (result != ERROR_OKAY) {
            resources_.ReleaseImage(images[0]);
            resources_.ReleaseImage(images[1]);
            return result;
        }
        // The node gets its images only after the whole job has succeeded, so it never shows one
        // eye of a failed stereo pair. After a mono job the right slot remains null.
        node->leftEyeImage = images[0];
        node->rightEyeImage = images[1];
        return ERROR_OKAY;
    }

    // The job; written under the call lock before the request is posted,
    // read by the master after it woke.
    Node* node_ = nullptr;
    SXMediaPlayerEnums::ColorSpace colorSpace_ = SXMediaPlayerEnums::COLORSPACE_BGRA;
    SXMediaPlayerEnums::BitDepth bitDepth_ = SXMediaPlayerEnums::BITDEPTH_8;
    SXMediaPlayerEnums::Resolution resolution_ = SXMediaPlayerEnums::RESOLUTION_FULL;
    bool stereo_ = false;
    bool busy_ = false;  // guarded by callLock_: a job is posted and not yet waited for
    std::mutex callLock_;
    SXMediaPlayerThreadEvent completion_;
    SXMediaPlayerError::Type result_ = ERROR_OKAY;  // written before completion_ is posted
};

SXMediaPlayerImporterSXHDPseudoSync::SXMediaPlayerImporterSXHDPseudoSync(SXMediaPlayerRendererVisual* renderer,
                                                                         const std::string& clipGUID,
                                                                         const std::string& filePath)
    : SXMediaPlayerImporterPseudoSync(renderer, clipGUID, filePath, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 0) {
    Start();
}

SXMediaPlayerImporterSXHDPseudoSync::SXMediaPlayerImporterSXHDPseudoSync(SXMediaPlayerImageManager* images,
                                                                         SXMediaPlayerSampleBufferManager* samples,
                                                                         const std::string& clipGUID,
                                                                         const std::string& filePath)
    : SXMediaPlayerImporterPseudoSync(images, samples, clipGUID, filePath, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK,
                                      0) {
    Start();
}

// Shared by both constructors, which cannot return an error. On any failure running_ is not set,
// and the public calls then answer ERROR_INVALID_OBJECT.
void SXMediaPlayerImporterSXHDPseudoSync::Start() {
    if (!SXMediaPlayerImporterPseudoSync::IsValid())
        return;
    const auto resources = SXMediaPlayerImporterResources::Of(renderer_, imageManager_, sampleBufferManager_);
    auto data = std::make_unique<SXMediaPlayerImporterSXHDPseudoSyncMainThreadData>(resources, fileName_);
    // If the thread does not start, the local pointer destroys the data on return and data_ is
    // left untouched.
    if (!data->StartMaster())
        return;
    data_ = std::move(data);
    running_ = true;
}

SXMediaPlayerImporterSXHDPseudoSync::~SXMediaPlayerImporterSXHDPseudoSync() {
    running_ = false;
    // Destroying the data stops the master thread, which in turn stops its workers.
    data_.reset();
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHDPseudoSync::CloseAllFiles() {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    data_->CloseReader();
    return ERROR_OKAY;
}

// Only queues the job; the images appear in the node once ImportPseudoSyncWait has returned
// ERROR_OKAY, so the node must stay alive until then. The second colour space is ignored.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHDPseudoSync::ImportPseudoSync(
    Node* node, SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::ColorSpace,
    SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution, bool stereo) {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    return data_->Post(node, colorSpace, bitDepth, resolution, stereo);
}

// Blocks until the posted job is done and returns its decoding result. With no job posted it
// returns ERROR_INVALID_OBJECT.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHDPseudoSync::ImportPseudoSyncWait() {
    if (!running_)
        return ERROR_INVALID_OBJECT;
    return data_->WaitForJob();
}
