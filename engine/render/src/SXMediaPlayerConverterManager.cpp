/*
 * Converts images to a destination colour space and bit depth, either on the CPU, with rows split
 * into bands over a pool of threads, or on the GPU through cached pipelines. There are two ways
 * in: QueueImage passes an image to an asynchronous main thread that converts it and hands it on,
 * and ConvertImagesSync replaces the eye images of a render record before it returns. Both meet in
 * ConvertImage, which takes an image from the renderer's pool, allocates it in the destination
 * format and picks the CPU or GPU path. The two ways share no workers or pipelines: the
 * asynchronous run makes its own, while the synchronous one uses the manager's. The destination
 * format is read at each synchronous call but fixed for an asynchronous run when its thread data
 * is created.
 */
#include "kavro/render/SXMediaPlayerConverterManager.h"

#include <condition_variable>
#include <cstdio>
#include <system_error>
#include <thread>

#include "ImageQueueThreadData.h"
#include "ImageRowConversion.h"
#include "StageKilPipelines.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;
using ColorSpace = SXMediaPlayerEnums::ColorSpace;
using BitDepth = SXMediaPlayerEnums::BitDepth;

// One worker of a converter's pool: the band of rows it is to convert, and
// two flag-and-condition pairs, one that hands it work (set by the
// dispatcher, cleared by the worker) and one through which it reports the
// band done (set by the worker, cleared by the waiter).
struct SXMediaPlayerConverterWorkerThreadData {
    std::mutex workMutex;
    std::condition_variable workCondition;
    bool work = false;  // guarded by workMutex
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;  // guarded by doneMutex
    // The band, written before work is set and read after it is seen.
    const SXMediaPlayerImage* source = nullptr;
    SXMediaPlayerImage* destination = nullptr;
    unsigned int firstRow = 0;
    unsigned int endRow = 0;
    Status result = ERROR_OKAY;  // written before done is set
    bool run = true;             // guarded by workMutex
    std::thread thread;
};

// A converter's pool of workers, each on a thread of its own from
// construction to destruction. One conversion at a time.
class SXMediaPlayerConverterWorkers {
public:
    explicit SXMediaPlayerConverterWorkers(unsigned int count) {
        // A count of 0 still gives one worker, so Convert has at least one band to hand out.
        for (unsigned int i = 0; i < (count == 0 ? 1 : count); ++i) {
            // The thread keeps a raw pointer to this object, so it lives on the heap, where its
            // address stays the same while workers_ grows.
            auto worker = std::make_unique<SXMediaPlayerConverterWorkerThreadData>();
            try {
                worker->thread = std::thread(&SXMediaPlayerConverterWorkers::Work, worker.get());
            } catch (const std::system_error&) {
                // The worker whose thread failed to start was not added to workers_ and is freed
                // here. Those already running stay in the vector, and since the constructor
                // returns normally, the destructor stops and joins them.
                valid_ = false;
                return;
            }
            workers_.push_back(std::move(worker));
        }
    }
    SXMediaPlayerConverterWorkers(const SXMediaPlayerConverterWorkers&) = delete;
    SXMediaPlayerConverterWorkers& operator=(const SXMediaPlayerConverterWorkers&) = delete;

    // Stops every worker: the run flag is cleared and the work flag set, so
    // that a worker waiting for work wakes and leaves; then joins it.
    ~SXMediaPlayerConverterWorkers() {
        for (auto& worker : workers_) {
            {
                std::lock_guard<std::mutex> guard(worker->workMutex);
                worker->run = false;
                worker->work = true;
            }
            worker->workCondition.notify_one();
        }
        // Joining is a second loop so that all workers have been told to leave before the first
        // join blocks. A worker in the middle of a band finishes it first.
        for (auto& worker : workers_)
            worker->thread.join();
    }

    bool IsValid() const { return valid_; }
    size_t Count() const { return workers_.size(); }

    // Hands each worker its band of the even row split, then waits for all.
    // Returns: 0; the first worker's failure in worker order; 1 when the
    // pool is not valid.
    Status Convert(const SXMediaPlayerImage* source, SXMediaPlayerImage* destination) {
        unsigned int height = 0;
        if (!valid_ || source->GetHeight(&height) != ERROR_OKAY)
            return ERROR_INVALID_OBJECT;
        // One band per worker, in the same order, so bands[i] belongs to workers_[i]. Some bands
        // are empty when there are more workers than rows; their workers are still woken and still
        // report done.
        const auto bands = SXMediaPlayerConverterManager::SplitRows(height, static_cast<unsigned int>(workers_.size()));
        for (size_t i = 0; i < workers_.size(); ++i) {
            SXMediaPlayerConverterWorkerThreadData& worker = *workers_[i];
            std::lock_guard<std::mutex> guard(worker.workMutex);
            worker.source = source;
            worker.destination = destination;
            worker.firstRow = bands[i].first;
            worker.endRow = bands[i].second;
            worker.result = ERROR_OKAY;
            worker.work = true;
            worker.workCondition.notify_one();
        }
        Status first = ERROR_OKAY;
        // Waits for all workers even after one has failed. Leaving early would let the caller
        // release images that other workers are still using, and would leave done flags set that
        // the next conversion would take for its own.
        for (auto& worker : workers_) {
            std::unique_lock<std::mutex> guard(worker->doneMutex);
            worker->doneCondition.wait(guard, [&] { return worker->done; });
            worker->done = false;
            if (first == ERROR_OKAY)
                first = worker->result;
        }
        return first;
    }

private:
    static void Work(SXMediaPlayerConverterWorkerThreadData* worker) {
        for (;;) {
            const SXMediaPlayerImage* source = nullptr;
            SXMediaPlayerImage* destination = nullptr;
            unsigned int first = 0, end = 0;
            {
                std::unique_lock<std::mutex> guard(worker->workMutex);
                // The flag is the wait's predicate, so a spurious wake-up goes back to sleep, and
                // work set before the worker gets here is not missed.
                worker->workCondition.wait(guard, [&] { return worker->work; });
                worker->work = false;
                if (!worker->run)
                    return;
                // The band is copied out so that the lock is free during the conversion.
                source = worker->source;
                destination = worker->destination;
                first = worker->firstRow;
                end = worker->endRow;
            }
            const Status result = SXMediaPlayerConverterManager::ConvertRows(source, destination, first, end);
            {
                std::lock_guard<std::mutex> guard(worker->doneMutex);
                // Written under the same lock as done, so when Convert sees the flag it also sees
                // this result.
                worker->result = result;
                worker->done = true;
            }
            worker->doneCondition.notify_one();
        }
    }

    // Filled by the constructor and not resized afterwards; its size is the number of bands per
    // conversion.
    std::vector<std::unique_ptr<SXMediaPlayerConverterWorkerThreadData>> workers_;
    bool valid_ = true;
};

namespace {

// Asked anew for each image the asynchronous thread converts and each synchronous call, whereas
// the manager uses it just once, at construction, to choose its worker count.
bool UseTexturePath() {
    return SXGlobalOpenGLContext::instance()->useTexturePath();
}

// A destination format. numAC follows from colorSpace, since SetDstColorSpace sets the two
// together, which is why NeedsConversion need not compare it.
struct Format {
    ColorSpace colorSpace;
    BitDepth bitDepth;
    unsigned int numAC;
};

// Whether the image's format can be read and differs from the destination.
bool NeedsConversion(const SXMediaPlayerImage* image, const Format& to) {
    ColorSpace colorSpace{};
    BitDepth bitDepth{};
    // An unreadable format counts as needing no conversion, so both callers let such an image
    // through unchanged instead of failing.
    if (image->GetColorSpace(&colorSpace) != ERROR_OKAY || image->GetBitDepth(&bitDepth) != ERROR_OKAY)
        return false;
    return colorSpace != to.colorSpace || bitDepth != to.bitDepth;
}

// What one conversion uses: the renderer's pool, the workers and pipelines
// of the path, and whether the GPU does the work.
struct Converter {
    // Everything here is borrowed for the length of one ConvertImage call or one pass over a
    // record; the owners are the thread data or the manager.
    SXMediaPlayerRendererVisual* renderer;
    SXMediaPlayerConverterWorkers& workers;
    SXMediaConverterKilPipeline& pipelines;
    bool texturePath;
    bool gpuFailureCounts;  // the synchronous path reports a failed GPU pass
};

// A pooled image of the destination format with the source's size, factors
// and rotation, holding the source's conversion. Returns: 0 with *out set;
// 2 when the size or factors cannot be read; the pool's or allocation's
// failure; the conversion's failure (5 for a failed GPU pass when it
// counts). On a failure the acquired image is back in the pool and *out is
// null.
Status ConvertImage(const Converter& c, SXMediaPlayerImage* source, const Format& to, SXMediaPlayerImage** out) {
    *out = nullptr;
    unsigned int width = 0, height = 0;
    double horizontal = 1.0, vertical = 1.0;
    if (source->GetWidth(&width) != ERROR_OKAY || source->GetHeight(&height) != ERROR_OKAY ||
        source->GetScalingFactors(&horizontal, &vertical) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    // Rotation exists on pipeline images alone. Any other source leaves it at
    // CARDINALROTATION_NONE, which is then set on the result, overwriting whatever the pooled
    // image held.
    auto* pipelineSource = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(source);
    SXMediaPlayerEnums::CardinalRotation rotation = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    if (pipelineSource != nullptr && pipelineSource->GetCardinalRotation(&rotation) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    if (c.renderer == nullptr)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerImage* result = nullptr;
    Status status = c.renderer->AcquireAvailableImage(&result, width, height);
    // A pool that reports success without an image is turned into a failure here, so that the
    // steps below can use result whenever status is 0.
    if (status == ERROR_OKAY && result == nullptr)
        status = ERROR_OP_FAILED;
    // The pool was asked by size alone; this is where the image gets the destination's colour
    // space, depth and alpha channels.
    if (status == ERROR_OKAY)
        status = result->Alloc(width, height, to.colorSpace, to.bitDepth, to.numAC, horizontal, vertical);
    if (status == ERROR_OKAY) {
        if (auto* pipelineResult = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(result))
            status = pipelineResult->SetCardinalRotation(rotation);
    }
    if (status == ERROR_OKAY) {
        if (c.texturePath) {
            // The detailed code from process is reduced to 5. When gpuFailureCounts is false the
            // status stays 0 and the image goes out as the pass left it.
            if (c.pipelines.process(source, result) != 0 && c.gpuFailureCounts)
                status = ERROR_OP_FAILED;
        } else {
            // The workers read the source's memory buffer, so pixels held in a texture have to be
            // brought there first. It happens once, before the bands are handed out.
            if (source->getTexture() != nullptr)
                status = source->downloadTexture();
            if (status == ERROR_OKAY)
                status = c.workers.Convert(source, result);
        }
    }
    if (status != ERROR_OKAY) {
        if (result != nullptr)
            c.renderer->ReleaseImage(result);
        return status;
    }
    *out = result;
    return ERROR_OKAY;
}

// The asynchronous side: each unit of work takes one queued image, converts it if its format
// differs and hands it to the renderer.
class ConverterThreadData : public ImageQueueThreadData {
public:
    ConverterThreadData(SXMediaPlayerRendererVisual* renderer, const Format& to, unsigned int workerCount)
        : ImageQueueThreadData(renderer), to_(to), workerCount_(workerCount) {}

protected:
    void DoUnitOfWork() override {
        // From here on the source must leave by exactly one route: handed on as it is, or given
        // back after its conversion or a failure.
        SXMediaPlayerImageAsyncPipeline* source = TakeFront();
        if (source == nullptr)
            return;
        SXMediaPlayerImage* image = source;
        if (NeedsConversion(source, to_)) {
            // Workers and pipelines are made and reset together, so testing one pointer covers
            // both. A run whose images already have the right format starts no pool.
            if (!workers_) {
                workers_ = std::make_unique<SXMediaPlayerConverterWorkers>(workerCount_);
                pipelines_ = std::make_unique<SXMediaConverterKilPipeline>();
            }
            const Converter converter{renderer_, *workers_, *pipelines_, UseTexturePath(), false};
            SXMediaPlayerImage* converted = nullptr;
            // The new image takes over the source's identity before the source is given back. If
            // either step fails, the frame is dropped: nothing is handed on and the status goes no
            // further. converted is null when ConvertImage failed and holds the image when just
            // AssumeIdentity did.
            if (ConvertImage(converter, source, to_, &converted) != ERROR_OKAY ||
                converted->AssumeIdentity(source) != ERROR_OKAY) {
                GiveBack(converted);
                GiveBack(source);
                return;
            }
            GiveBack(source);
            image = converted;
        }
        HandOn(image, &SXMediaPlayerRendererVisual::ImageRouterB);
    }

    void RunEnding() override {
        // Resetting the pool joins its threads. Should another conversion follow, DoUnitOfWork
        // finds the pointer empty and builds both again.
        workers_.reset();
        pipelines_.reset();
    }

private:
    // Copied at construction, so a later SetDstColorSpace or SetDstBitDepth does not affect this
    // object.
    const Format to_;
    const unsigned int workerCount_;
    // The run's own workers and pipelines, made on its first conversion and
    // used by the main thread alone.
    std::unique_ptr<SXMediaPlayerConverterWorkers> workers_;
    std::unique_ptr<SXMediaConverterKilPipeline> pipelines_;
};

}  // namespace

// ------------------------------------------------------- pipeline cache

SXMediaConverterKilPipeline::~SXMediaConverterKilPipeline() {
    stagekil::DestroyPipelines(pipelines_);
}

// Converts source into destination by one of two routes: YUV sources on the CPU with an upload,
// the others by a render pass with a cached pipeline. Returns 0 on success.
int SXMediaConverterKilPipeline::process(SXMediaPlayerImage* source, SXMediaPlayerImage* destination) {
    if (source == nullptr || destination == nullptr)
        return ERROR_INVALID_OBJECT;
    // The image-filter library's YUV filters use other coefficients than
    // BT.709 video range (the planar one exchanges the red and blue chroma
    // gains, the packed one is BT.601), so YUV rows are converted here and
    // the result uploaded: both paths give the same colours.
    ColorSpace from{};
    source->GetColorSpace(&from);
    // A range test, so it relies on the YUV values standing together in the enumeration, with
    // these two at its ends. A YUV format added outside them would go to the render pass.
    if (from >= SXMediaPlayerEnums::COLORSPACE_YUV420_PLANAR &&
        from <= SXMediaPlayerEnums::COLORSPACE_YUV422_PACKED_UYVY) {
        unsigned int height = 0;
        source->GetHeight(&height);
        if (source->getTexture() != nullptr && source->downloadTexture() != ERROR_OKAY)
            return ERROR_OP_FAILED;
        // Runs as a single band on the calling thread, without the worker pool.
        const Status converted = SXMediaPlayerConverterManager::ConvertRows(source, destination, 0, height);
        if (converted != ERROR_OKAY)
            return converted;
        if ((destination->getTexture() == nullptr && destination->allocTexture() != ERROR_OKAY) ||
            destination->uploadTexture() != ERROR_OKAY)
            return ERROR_OP_FAILED;
        return ERROR_OKAY;
    }
    kil_image_intrinsics in, out;
    source->setupIntrinsic(&in);
    destination->setupIntrinsic(&out);
    // Nine 32-bit values take at most 11 characters each, so with eight spaces and the terminator
    // the key needs no more than 108 bytes.
    char key[160];
    std::snprintf(key, sizeof key, "%d %d %d %d %d %d %d %d %d", static_cast<int>(in.planar),
                  static_cast<int>(in.colormodel), static_cast<int>(in.subsampling), in.width, in.height, out.width,
                  out.height, static_cast<int>(in.order), static_cast<int>(out.order));
    // A pipeline is built for one pair of layouts and sizes, so the key holds both sizes: a stream
    // that changes from 1280x720 to 1920x1080 gets a second entry, and going back finds the first
    // again.
    auto found = pipelines_.find(key);
    if (found == pipelines_.end()) {
        kil_pipeline* pipeline = stagekil::MakePipeline(in, out, static_cast<kil_filter_type>(0), nullptr);
        // A failure is not cached, so the next image with the same key tries again.
        if (pipeline == nullptr)
            return ERROR_INVALID_OBJECT;
        found = pipelines_.emplace(key, pipeline).first;
        flags_[key] = 0;
    }
    return stagekil::RenderPass(found->second, source, destination, nullptr);
}

// ------------------------------------------------------------- manager

SXMediaPlayerConverterManager::SXMediaPlayerConverterManager(SXMediaPlayerRendererVisual* renderer,
                                                             unsigned int workerCount)
    : renderer_(renderer), workerCount_(UseTexturePath() ? 1 : workerCount) {
    // On the texture path the count is 1, as the pool has no bands to convert there. The pool is
    // made all the same, because IsValid requires it.
    syncWorkers_ = std::make_unique<SXMediaPlayerConverterWorkers>(workerCount_);
}

SXMediaPlayerConverterManager::~SXMediaPlayerConverterManager() {
    // Must come before the reset below: ShutDownAsync checks IsValid, which needs syncWorkers_,
    // and without the pool it would return before stopping the asynchronous thread. The qualified
    // name makes it plain that this class's version runs, as virtual calls in a destructor do not
    // reach derived classes.
    SXMediaPlayerConverterManager::ShutDownAsync(true);
    syncWorkers_.reset();
}

bool SXMediaPlayerConverterManager::IsValid() const {
    return SXMediaPlayerAsyncManager::IsValid() && syncWorkers_ && syncWorkers_->IsValid();
}

// Takes a snapshot of the destination format and worker count for the new thread data.
std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerConverterManager::CreateMainThreadData() {
    return std::make_unique<ConverterThreadData>(renderer_, Format{dstColorSpace_, dstBitDepth_, dstNumAC_},
                                                 workerCount_);
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

// The argument is ignored; the base class is always asked with true.
SXMediaPlayerError::Type SXMediaPlayerConverterManager::ShutDownAsync(bool) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

unsigned int SXMediaPlayerConverterManager::AlphaChannelsFor(ColorSpace colorSpace) {
    return SXMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(colorSpace);
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::SetDstColorSpace(ColorSpace colorSpace) {
    // The alpha channel count is updated along with the colour space, since ConvertImage passes
    // both to Alloc and they have to agree.
    dstColorSpace_ = colorSpace;
    dstNumAC_ = AlphaChannelsFor(colorSpace);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::SetDstBitDepth(BitDepth bitDepth) {
    dstBitDepth_ = bitDepth;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::QueueImage(SXMediaPlayerImage* image) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The cast also yields null for a null image, so both a null and an image of another kind
    // return ERROR_INVALID_ARG.
    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    if (pipeline == nullptr)
        return ERROR_INVALID_ARG;
    return WithMainThreadData<ConverterThreadData>([&](ConverterThreadData& data) { return data.Queue(pipeline); });
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::Cancel(const std::set<std::string>& guids) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Returning 0 says nothing about whether any of the guids matched a queued image.
    return WithMainThreadData<ConverterThreadData>([&](ConverterThreadData& data) {
        data.Cancel(guids);
        return ERROR_OKAY;
    });
}

// Converts the record's eye images in place and on the caller's time. A null record counts as
// nothing to do. The first failure ends the pass: slots already converted keep their new images,
// and the failing slot and those after it keep their old ones.
SXMediaPlayerError::Type SXMediaPlayerConverterManager::ConvertImagesSync(
    SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_OKAY;
    if (!record->initialised)
        return ERROR_INVALID_OBJECT;
    const Format to{dstColorSpace_, dstBitDepth_, dstNumAC_};
    const Converter converter{renderer_, *syncWorkers_, syncPipelines_, UseTexturePath(), true};
    // Held for the whole pass, since the node list is walked and its image pointers are replaced.
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    for (SXMediaPlayerPlayListRenderInfoVisualNode* node : record->nodes) {
        auto* video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync*>(node);
        if (video == nullptr)
            continue;
        for (SXMediaPlayerImage** slot : {&video->leftEyeImage, &video->rightEyeImage}) {
            if (*slot == nullptr || !NeedsConversion(*slot, to))
                continue;
            SXMediaPlayerImage* converted = nullptr;
            const Status status = ConvertImage(converter, *slot, to, &converted);
            if (status != ERROR_OKAY)
                return status;
            // The old image is the conversion's source, so it goes back to the pool only once the
            // new one is complete.
            renderer_->ReleaseImage(*slot);
            *slot = converted;
        }
    }
    return ERROR_OKAY;
}

// Splits height rows into one band per worker, each with its first row included and its end row
// excluded. The bands are contiguous and the last takes the remainder: 1080 rows for 8 workers
// give 135 each, reduced to 134, so seven bands of 134 and a last one from 938 to 1080.
std::vector<SXMediaPlayerConverterManager::RowRange> SXMediaPlayerConverterManager::SplitRows(unsigned int height,
                                                                                              unsigned int workers) {
    if (workers == 0)
        workers = 1;
    unsigned int rows = height / workers;
    // An even band height makes each band start on an even row, so two rows that share a chroma
    // row in 4:2:0 stay in one band. A height of 1 is left alone, since reducing it to 0 would
    // give the last worker everything: 5 rows for 4 workers become 1, 1, 1 and 2.
    if (rows % 2 == 1 && rows > 1)
        --rows;
    std::vector<RowRange> bands;
    // With fewer rows than workers, rows is 0: 3 rows for 8 workers give seven empty bands and a
    // last one from 0 to 3.
    for (unsigned int i = 0; i + 1 < workers; ++i)
        bands.emplace_back(i * rows, (i + 1) * rows);
    bands.emplace_back((workers - 1) * rows, height);
    return bands;
}

// Converts the rows from first up to but not including end. It keeps no state, so workers can run
// it at the same time on separate bands of one image pair.
SXMediaPlayerError::Type SXMediaPlayerConverterManager::ConvertRows(const SXMediaPlayerImage* source,
                                                                    SXMediaPlayerImage* destination, unsigned int first,
                                                                    unsigned int end) {
    if (source == nullptr || destination == nullptr)
        return ERROR_INVALID_ARG;
    unsigned int width = 0, height = 0, dstWidth = 0, dstHeight = 0, pitch = 0;
    ColorSpace from{}, to{};
    BitDepth fromDepth{}, toDepth{};
    if (source->GetDimensions(&width, &height) != ERROR_OKAY ||
        destination->GetDimensions(&dstWidth, &dstHeight) != ERROR_OKAY || source->GetColorSpace(&from) != ERROR_OKAY ||
        destination->GetColorSpace(&to) != ERROR_OKAY || source->GetBitDepth(&fromDepth) != ERROR_OKAY ||
        destination->GetBitDepth(&toDepth) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    // Rows are converted one to one without scaling, so the sizes must match exactly.
    if (width != dstWidth || height != dstHeight)
        return ERROR_INVALID_OP;
    if (fromDepth != SXMediaPlayerEnums::BITDEPTH_8 || toDepth != SXMediaPlayerEnums::BITDEPTH_8)
        return ERROR_UNIMPLEMENTED;
    source->GetPitch(&pitch);
    // The last field is the pitch divided by the width, for example 7680 / 1920 = 4. A width of 0
    // gives 0 instead of dividing by zero.
    const imagerows::Pixels in{from, source->Buffer(), source->BufferSize(), width ? pitch / width : 0};
    return imagerows::ConvertRows(in, to, destination->Buffer(), destination->BufferSize(), width, height, first, end);
}
