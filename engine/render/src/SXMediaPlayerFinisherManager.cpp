// The finisher stage: the master thread that swaps eyes, derives the stereo
// display images in row bands on its workers and files each set with the
// renderer; the same work on the caller's thread for the synchronous path;
// and the texture-path pipelines of the stereo filter.
#include "kavro/render/SXMediaPlayerFinisherManager.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;
using Utilities = SXMediaPlayer3DDisplayTypeUtilities;
namespace E = SXMediaPlayerEnums;

namespace {

constexpr unsigned kFirst = E::IMAGETYPE_FIRST, kSecond = E::IMAGETYPE_SECOND;

bool UseTexturePath() {
    return SXGlobalOpenGLContext::instance()->useTexturePath();
}

// One band of one display image: rows [firstRow, endRow) of output made from
// the two eyes. The texture path does the whole image in one band.
struct Job {
    SXMediaPlayerImage* left = nullptr;
    SXMediaPlayerImage* right = nullptr;
    SXMediaPlayerImage* output = nullptr;
    int firstRow = 0;
    int endRow = 0;
    unsigned displayType = 0;
};

// The CPU form of a band. Returns: 0; 2 when the images or the type do not
// allow it; a row function's failure.
Status ConvertRows(const Job& job) {
    SXMediaPlayerImage* left = job.left;
    SXMediaPlayerImage* right = job.right;
    SXMediaPlayerImage* output = job.output;
    E::BitDepth depth{};
    unsigned width = 0, height = 0, pitch = 0;
    if (left->GetBitDepth(&depth) != ERROR_OKAY || depth != E::BITDEPTH_8 ||
        left->GetDimensions(&width, &height) != ERROR_OKAY || left->GetPitch(&pitch) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    const uint8_t *l = nullptr, *r = nullptr;
    uint8_t* o = nullptr;
    uint64_t capacity = 0;
    if (left->GetPixelsPtrImmutable(&l, &capacity) != ERROR_OKAY ||
        right->GetPixelsPtrImmutable(&r, &capacity) != ERROR_OKAY ||
        output->GetPixelsPtrMutable(&o, &capacity) != ERROR_OKAY || !l || !r || !o)
        return ERROR_INVALID_ARG;
    const int h = static_cast<int>(height);
    auto row = [pitch](auto* base, int y) { return base + static_cast<size_t>(pitch) * static_cast<size_t>(y); };
    const int first = std::max(0, job.firstRow), end = std::min(h, job.endRow);

    switch (job.displayType) {
        case Utilities::kInterlacedRows:
            for (int y = first; y < end; ++y)
                std::memcpy(row(o, y), y % 2 == 0 ? row(l, y) : row(r, y), pitch);
            return ERROR_OKAY;
        case Utilities::kAverageRows: {
            // The upper half halves the left eye, the lower half the right;
            // a pair that would reach past an odd image's last row repeats it.
            const int half = h / 2;
            for (int y = first; y < end; ++y) {
                const uint8_t* eye = y < half ? l : r;
                const int top = y < half ? 2 * y : 2 * (y - half);
                const int status = Utilities::AverageRows_RGBA_SSE_8To8(
                    row(eye, top), row(eye, std::min(top + 1, h - 1)), row(o, y), width, 2, 1, 0, 3);
                if (status != ERROR_OKAY)
                    return static_cast<Status>(status);
            }
            return ERROR_OKAY;
        }
        case Utilities::kFreeView: {
            // Both eyes reduced by two, side by side, in the middle half of
            // the height; the rows above and below are black.
            for (int y = first; y < end; ++y)
                std::memset(row(o, y), 0, pitch);
            const int top = h / 4, bottom = h / 4 + h / 2;
            for (int y = std::max(first, top); y < std::min(end, bottom); ++y) {
                const int k = y - top;
                const int status = Utilities::FreeView_RGBA_SSE_8To8(row(l, 2 * k), row(l, 2 * k + 1), row(r, 2 * k),
                                                                     row(r, 2 * k + 1), row(o, y), width, 2, 1, 0, 3);
                if (status != ERROR_OKAY)
                    return static_cast<Status>(status);
            }
            return ERROR_OKAY;
        }
        default: {
            const Utilities::RowFunction fn = Utilities::RowFunctionFor(job.displayType);
            if (fn == nullptr)
                return ERROR_INVALID_ARG;
            // The right eye is the kernels' first source.
            for (int y = first; y < end; ++y) {
                const int status = fn(row(r, y), row(l, y), row(o, y), width, 2, 1, 0, 3);
                if (status != ERROR_OKAY)
                    return static_cast<Status>(status);
            }
            return ERROR_OKAY;
        }
    }
}

// Whether the three images allow a display image at all.
bool Convertible(const Job& job) {
    if (!job.left || !job.right || !job.output || !job.left->IsSimilar(job.right) || !job.left->IsSimilar(job.output))
        return false;
    E::ColorSpace space{};
    return job.left->GetColorSpace(&space) == ERROR_OKAY && space == E::COLORSPACE_BGRA;
}

// A band on a worker's own kil pipeline (texture path) or the kernels.
Status RunJob(const Job& job, SXMediaFinisherKilPipeline* pipeline, bool texturePath) {
    if (!Convertible(job))
        return ERROR_INVALID_ARG;
    if (texturePath)
        return pipeline->process(static_cast<int>(job.displayType), job.left, job.right, job.output) == 0
                   ? ERROR_OKAY
                   : ERROR_OP_FAILED;
    return ConvertRows(job);
}

}  // namespace

// One worker: waits for a job, runs it, reports it done. The start and done
// flags each have their mutex and condition.
class SXMediaPlayerFinisherManagerWorkerThreadData {
public:
    explicit SXMediaPlayerFinisherManagerWorkerThreadData(bool texturePath) : texturePath_(texturePath) {}
    ~SXMediaPlayerFinisherManagerWorkerThreadData() { Stop(); }

    // Starts the thread. Returns whether it runs.
    bool Start() {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    void Post(const Job& job) {
        std::lock_guard<std::mutex> guard(startMutex_);
        job_ = job;
        status_ = ERROR_OKAY;
        start_ = true;
        startCondition_.notify_one();
    }

    // Waits for the posted job. Returns its status.
    Status Await() {
        std::unique_lock<std::mutex> guard(doneMutex_);
        doneCondition_.wait(guard, [this] { return done_; });
        done_ = false;
        return status_;
    }

    // Ends the thread and joins it; nothing when it never started.
    void Stop() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> guard(startMutex_);
            keepRunning_ = false;
            start_ = true;
            startCondition_.notify_one();
        }
        thread_.join();
    }

private:
    void Run() {
        // The worker's own pipelines, made and destroyed on its thread.
        SXMediaFinisherKilPipeline pipeline(true);
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> guard(startMutex_);
                startCondition_.wait(guard, [this] { return start_; });
                start_ = false;
                if (!keepRunning_)
                    return;
                job = job_;
            }
            const Status status = RunJob(job, &pipeline, texturePath_);
            std::lock_guard<std::mutex> guard(doneMutex_);
            status_ = status;
            done_ = true;
            doneCondition_.notify_one();
        }
    }

    const bool texturePath_;
    std::thread thread_;
    std::mutex startMutex_;  // guards start_, keepRunning_ and job_
    std::condition_variable startCondition_;
    bool start_ = false;
    bool keepRunning_ = true;
    Job job_;
    std::mutex doneMutex_;  // guards done_ and status_
    std::condition_variable doneCondition_;
    bool done_ = false;
    Status status_ = ERROR_OKAY;
};

namespace {

using WorkerPool = std::vector<std::unique_ptr<SXMediaPlayerFinisherManagerWorkerThreadData>>;

// A pool of count started workers. Returns: whether every one started (the
// pool holds those that did).
bool StartPool(WorkerPool* pool, unsigned count, bool texturePath) {
    for (unsigned i = 0; i < count; ++i) {
        auto worker = std::make_unique<SXMediaPlayerFinisherManagerWorkerThreadData>(texturePath);
        if (!worker->Start())
            return false;
        pool->push_back(std::move(worker));
    }
    return !pool->empty();
}

// The display image of one type, its rows dealt in bands to the workers
// (height / count rows each, the last up to the height). One that cannot be
// made is filled with black, so that it never shows pixels of the pool
// image's earlier use. On the CPU path the eyes' textures are read back
// first, once, and the output's pixels are its current copy after. Returns:
// 0; the first failing band's status.
Status MakeDisplayImage(WorkerPool& pool, SXMediaPlayerImage* left, SXMediaPlayerImage* right,
                        SXMediaPlayerImage* output, unsigned type, bool texturePath) {
    unsigned height = 0;
    bool usable = output != nullptr && output->GetHeight(&height) == ERROR_OKAY && !pool.empty();
    if (usable && !texturePath)
        for (SXMediaPlayerImage* eye : {left, right})
            usable = usable && (eye == nullptr || !eye->getTexture() || eye->downloadTexture() == ERROR_OKAY);
    if (!usable) {
        if (output != nullptr)
            output->FillWithBlack();
        return ERROR_INVALID_ARG;
    }
    const int count = static_cast<int>(pool.size());
    const int band = static_cast<int>(height) / count;
    for (int j = 0; j < count; ++j)
        pool[j]->Post(
            Job{left, right, output, j * band, j == count - 1 ? static_cast<int>(height) : (j + 1) * band, type});
    Status result = ERROR_OKAY;
    for (auto& worker : pool) {
        const Status status = worker->Await();
        if (result == ERROR_OKAY)
            result = status;
    }
    if (result != ERROR_OKAY)
        output->FillWithBlack();
    else if (!texturePath && output->getTexture())
        output->textureInvalid();
    return result;
}

// The eyes change places in the set.
void SwapEyes(SXMediaPlayerImageSet* set) {
    auto first = set->images.find(static_cast<E::ImageTypes>(kFirst));
    auto second = set->images.find(static_cast<E::ImageTypes>(kSecond));
    if (first != set->images.end() && second != set->images.end())
        std::swap(first->second, second->second);
}

// Whether the set has display images to make: both eyes and more.
bool HasDisplayImages(const SXMediaPlayerImageSet* set) {
    return set->GetImage(static_cast<E::ImageTypes>(kFirst)) != nullptr &&
           set->GetImage(static_cast<E::ImageTypes>(kSecond)) != nullptr && set->images.size() > 2;
}

bool IsDisplayType(unsigned type) {
    return type != 0 && type != kFirst && type != kSecond;
}

void Discard(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImageSetAsyncPipeline* set) {
    if (renderer != nullptr)
        renderer->ReleaseImages(set);
    delete set;
}

class FinisherThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    FinisherThreadData(SXMediaPlayerRendererVisual* renderer, unsigned workers, bool swap)
        : renderer_(renderer), workers_(workers), swap_(swap) {}

    // Every set still queued goes back.
    ~FinisherThreadData() override {
        SXMediaPlayerImageSetAsyncPipeline* set = nullptr;
        while (queue_.GetFront(&set, true, false) == ERROR_OKAY)
            Discard(renderer_, set);
    }

    Status Queue(SXMediaPlayerImageSetAsyncPipeline* set) { return queue_.PushBack(set, true); }

    // Takes every queued set of the frames out and records every frame.
    void Cancel(const std::set<unsigned int>& frames) {
        {
            std::lock_guard<std::mutex> held(queue_.Mutex());
            for (unsigned int frame : frames) {
                SXMediaPlayerImageSetAsyncPipeline* set = nullptr;
                if (queue_.GetUnsynced(frame, &set, true) == ERROR_OKAY)
                    Discard(renderer_, set);
            }
        }
        std::lock_guard<std::mutex> guard(cancelledLock_);
        cancelled_.insert(frames.begin(), frames.end());
    }

    void SetSwap(bool swap) { swap_ = swap; }

protected:
    void DoUnitOfWork() override {
        SXMediaPlayerImageSetAsyncPipeline* set = nullptr;
        if (queue_.GetFront(&set, true, false) != ERROR_OKAY)
            return;
        // The workers start with the first set: the texture-path decision
        // (a timed probe on first use) is made only by a stage with work.
        if (!poolTried_) {
            poolTried_ = true;
            texturePath_ = UseTexturePath();
            poolStarted_ = StartPool(&pool_, texturePath_ ? 1 : workers_, texturePath_);
        }
        if (!poolStarted_) {
            Discard(renderer_, set);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        if (swap_)
            SwapEyes(set);
        if (HasDisplayImages(set)) {
            SXMediaPlayerImage* left = set->GetImage(static_cast<E::ImageTypes>(kFirst));
            SXMediaPlayerImage* right = set->GetImage(static_cast<E::ImageTypes>(kSecond));
            for (const auto& [type, image] : set->images) {
                if (!IsDisplayType(type))
                    continue;
                if (image == nullptr) {
                    Discard(renderer_, set);
                    return;
                }
                MakeDisplayImage(pool_, left, right, image, type, texturePath_);
            }
        }
        unsigned int frame = set->GetKey();
        {
            std::lock_guard<std::mutex> guard(cancelledLock_);
            const bool cancelled = cancelled_.count(frame) != 0;
            cancelled_.clear();
            if (cancelled) {
                Discard(renderer_, set);
                return;
            }
        }
        if (renderer_ == nullptr || renderer_->InsertCompletedImage(frame, set) != ERROR_OKAY)
            Discard(renderer_, set);
    }

    void RunEnding() override { pool_.clear(); }

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    const unsigned workers_;
    std::atomic<bool> swap_;
    SXMediaPlayerKeyedQueueHeapObjects<unsigned int, SXMediaPlayerImageSetAsyncPipeline> queue_;  // owns its sets
    std::mutex cancelledLock_;
    std::set<unsigned int> cancelled_;  // guarded by cancelledLock_
    // The master's workers, used on the main thread only.
    WorkerPool pool_;
    bool texturePath_ = false;
    bool poolTried_ = false;
    bool poolStarted_ = false;
};

}  // namespace

// ------------------------------------------------------------ kil pipeline

SXMediaFinisherKilPipeline::SXMediaFinisherKilPipeline(bool workerOwned) : workerOwned_(workerOwned) {}

SXMediaFinisherKilPipeline::~SXMediaFinisherKilPipeline() {
    if (pipelines_.empty())
        return;
    WithSharedOpenGLContext([this] {
        for (auto& entry : pipelines_)
            kil_pipeline_destroy(entry.second);
        return 0;
    });
}

KilPipelineInterface* SXMediaFinisherKilPipeline::getPipeline(int displayType, SXMediaPlayerImage* left,
                                                              SXMediaPlayerImage*, SXMediaPlayerImage* output,
                                                              int* index) {
    kil_image_intrinsics input{}, out{};
    left->setupIntrinsic(&input);
    output->setupIntrinsic(&out);
    char key[128];
    std::snprintf(key, sizeof key, "%d %d %d %d %d %d %d", input.width, input.height, out.width, out.height,
                  static_cast<int>(input.order), static_cast<int>(out.order), displayType);
    auto cached = pipelines_.find(key);
    if (cached != pipelines_.end()) {
        *index = filterIndexes_[key];
        return cached->second;
    }
    const int filter = Utilities::FilterTypeFor(static_cast<unsigned>(displayType));
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    if (filter == 0 || shared->openGLContext() == nullptr)
        return nullptr;
    kil_pipeline* pipeline = kil_pipeline_create(KIL_RUNMODE_OPENGL, &input, &out);
    if (pipeline == nullptr)
        return nullptr;
    int32_t filterIndex = -1;
    kil_pipeline_initialize(pipeline, shared->openGLContext());
    kil_pipeline_context_set(pipeline);
    kil_pipeline_filter_push_back(pipeline, static_cast<kil_filter_type>(filter), &filterIndex);
    kil_pipeline_filter_compile(pipeline);
    kil_pipeline_context_clear(pipeline);
    pipelines_[key] = pipeline;
    filterIndexes_[key] = filterIndex;
    *index = filterIndex;
    return pipeline;
}

int SXMediaFinisherKilPipeline::process(int displayType, SXMediaPlayerImage* left, SXMediaPlayerImage* right,
                                        SXMediaPlayerImage* output) {
    if (left == nullptr || right == nullptr || output == nullptr)
        return ERROR_INVALID_ARG;
    // The image operations take the shared context's lock themselves.
    if (!output->getTexture() && output->allocTexture() != ERROR_OKAY)
        return ERROR_INVALID_OBJECT;
    for (SXMediaPlayerImage* eye : {left, right}) {
        if (!eye->getTexture() && eye->allocTexture() != ERROR_OKAY)
            return ERROR_INVALID_OBJECT;
        if (eye->uploadTexture() != ERROR_OKAY)
            return ERROR_INVALID_OBJECT;
    }
    // Pipelines are made and rendered under the shared context's lock.
    const int status = WithSharedOpenGLContext([&] {
        int index = -1;
        kil_pipeline* pipeline = getPipeline(displayType, left, right, output, &index);
        return kil_pipeline_filter_configure(pipeline, index, "bg", right->getTexture()) |
               kil_pipeline_render(pipeline, left->getTexture(), output->getTexture());
    });
    if (status == 0)
        output->textureValid();
    return status;
}

// ----------------------------------------------------------------- manager

SXMediaPlayerFinisherManager::SXMediaPlayerFinisherManager(SXMediaPlayerRendererVisual* renderer, unsigned int workers)
    : renderer_(renderer),
      workers_(workers == 0 ? 1 : workers),
      kilPipeline_(std::make_unique<SXMediaFinisherKilPipeline>(false)) {}

SXMediaPlayerFinisherManager::~SXMediaPlayerFinisherManager() {
    SXMediaPlayerFinisherManager::ShutDownAsync(true);
    pool_.clear();
}

bool SXMediaPlayerFinisherManager::IsValid() const {
    return kilPipeline_ != nullptr && SXMediaPlayerAsyncManager::IsValid();
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerFinisherManager::CreateMainThreadData() {
    return std::make_unique<FinisherThreadData>(renderer_, workers_, swapChannels_.load());
}

SXMediaPlayerAsyncManager::ThreadProcedure SXMediaPlayerFinisherManager::MainThreadProcedure() const {
    return SXMediaPlayerAsyncManager::MainThreadProcedure();
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::StartUpAsync() {
    return IsValid() ? SXMediaPlayerAsyncManager::StartUpAsync() : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::ShutDownAsync(bool) {
    return IsValid() ? SXMediaPlayerAsyncManager::ShutDownAsync(true) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::QueueImageSet(unsigned int,
                                                                     SXMediaPlayerImageSetAsyncPipeline* set) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (set == nullptr)
        return ERROR_INVALID_ARG;
    return WithMainThreadData<FinisherThreadData>([&](FinisherThreadData& data) { return data.Queue(set); });
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::Cancel(const std::set<unsigned int>& frames) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<FinisherThreadData>([&](FinisherThreadData& data) {
        data.Cancel(frames);
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::SetSwapChannels(bool swap) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    swapChannels_ = swap;
    const Status result = WithMainThreadData<FinisherThreadData>([&](FinisherThreadData& data) {
        data.SetSwap(swap);
        return ERROR_OKAY;
    });
    return result == ERROR_THREAD_NOT_RUNNING ? ERROR_OKAY : result;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::GetSwapChannels(bool* swap) const {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (swap == nullptr)
        return ERROR_INVALID_ARG;
    *swap = swapChannels_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::FinishImageSetSync(SXMediaPlayerPlayListRenderInfoVisualSync*,
                                                                          SXMediaPlayerImageSet* set) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (set == nullptr)
        return ERROR_INVALID_ARG;
    if (swapChannels_)
        SwapEyes(set);
    if (!HasDisplayImages(set))
        return ERROR_OKAY;
    SXMediaPlayerImage* left = set->GetImage(static_cast<E::ImageTypes>(kFirst));
    SXMediaPlayerImage* right = set->GetImage(static_cast<E::ImageTypes>(kSecond));
    std::lock_guard<std::mutex> guard(syncLock_);
    // The manager's workers start with the first set that needs them (see
    // the master's).
    if (!poolTried_) {
        poolTried_ = true;
        texturePath_ = UseTexturePath();
        poolStarted_ = StartPool(&pool_, texturePath_ ? 1 : workers_, texturePath_);
    }
    const bool texturePath = texturePath_;
    Status result = poolStarted_ ? ERROR_OKAY : ERROR_OP_FAILED;
    for (const auto& [type, image] : set->images) {
        if (!IsDisplayType(type) || image == nullptr)
            continue;
        if (texturePath) {
            if (!Convertible(Job{left, right, image, 0, 0, type}) ||
                kilPipeline_->process(static_cast<int>(type), left, right, image) != 0) {
                image->FillWithBlack();
                result = ERROR_OP_FAILED;
            }
            continue;
        }
        MakeDisplayImage(pool_, left, right, image, type, false);
    }
    return result;
}
