/*
 * Composites the layers of a frame into one output image per eye, on background threads or on the
 * caller's. In the background a master thread files arriving images by GUID and makes a frame's
 * record and output set on its first image; a sweep thread walks the records, draws the images
 * that are there, bottom layer first, and hands a finished set to the finisher. GetImageSetSync
 * does the same work for one record at once. Both split CPU blends into row bands over a worker
 * pool. Images come from the renderer's pool, so whoever takes one must give it back or pass it
 * on.
 */
#include "kavro/render/SXMediaPlayerCompositorManager.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerCompositorUtilities.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Status = SXMediaPlayerError::Type;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using Record = SXMediaPlayerPlayListRenderInfoVisual;

// One band worker: the job it is handed and the two flag pairs of the
// handshake (a job posted, the job done).
struct SXMediaPlayerCompositorWorkerThreadData {
    // The flag is no counter: two posts before the worker wakes would count as one. Blend
    // therefore awaits a worker's job before it writes and posts the next.
    std::mutex startLock;
    std::condition_variable startCondition;
    bool start = false;  // guarded by startLock: a job is posted
    std::mutex doneLock;
    std::condition_variable doneCondition;
    bool done = false;  // guarded by doneLock: the job is finished
    // The job, written before the post and read after the wait.
    const Node* node = nullptr;
    // Source, target and matte are borrowed for one job; the caller of Blend must keep them alive
    // until Blend returns.
    SXMediaPlayerImage* source = nullptr;
    SXMediaPlayerImage* target = nullptr;
    const SXMediaPlayerImage* matte = nullptr;
    // Rows of the target; RunJob subtracts the node's origin to find the matching source row.
    int firstRow = 0;
    int endRow = 0;  // exclusive
    double parallax = 0.0;
    Status status = ERROR_OKAY;
    // Atomic because the worker tests it in its loop without holding either lock.
    std::atomic<bool> keepRunning{false};
    // Set before the thread is created and left alone afterwards, so the worker reads it without a
    // lock.
    bool useTexturePath = false;
};

namespace {

using Worker = SXMediaPlayerCompositorWorkerThreadData;

constexpr size_t kZeroRowBytes = 0x20000;  // a row's first 128 KiB at most are looked at

// The tolerance absorbs rounding left by scaling origins up and down. A NaN fails this test and
// the two below, so such a node falls through to the general blend instead of a shortcut.
bool NearZero(double value) {
    return std::fabs(value) < 1e-9;
}

bool NearOne(double value) {
    return value > 0.999999999 && value < 1.000000001;
}

bool NearInteger(double value) {
    return std::fabs(value - std::round(value)) < 1e-9;
}

// A pixel offset from an origin: clamped to the int range, then rounded half
// away from zero (a value within 1e-9 of an integer is that integer).
int RoundedOffset(double value) {
    // std::max and std::min hand a NaN first argument straight through, and casting a NaN to int
    // is undefined, so it is sorted out before the clamp.
    if (std::isnan(value))
        return 0;
    // The clamp comes before the cast because a double outside the int range has no defined
    // conversion. For example 2.5 gives 3, -2.5 gives -3 and 1e12 gives INT_MAX.
    const double clamped = std::min(std::max(value, static_cast<double>(INT_MIN)), static_cast<double>(INT_MAX));
    return static_cast<int>(std::round(clamped));
}

// The whole-row offset of an origin y: clamped to the int range, truncated
// toward zero.
int TruncatedOffset(double value) {
    if (std::isnan(value))
        return 0;
    // The cast drops the fraction: -7.9 gives -7, where RoundedOffset would give -8.
    const double clamped = std::min(std::max(value, static_cast<double>(INT_MIN)), static_cast<double>(INT_MAX));
    return static_cast<int>(clamped);
}

// ------------------------------------------------------------------ workers

// One band of one node, on a worker. Returns: the job's status.
Status RunJob(Worker& job, SXMediaCompositorKilPipeline& kil, const uint8_t* zeros) {
    // Checks that both images are BGRA of one bit depth, then either draws the whole image through
    // the kil pipeline or blends the rows that the worker's band shares with the shifted source.
    // Workers of one Blend run this at the same time on the same target; their bands do not
    // overlap, so the rows they write need no lock.
    SXMediaPlayerImage* source = job.source;
    SXMediaPlayerImage* target = job.target;
    const Node* node = job.node;
    if (source == nullptr || target == nullptr || node == nullptr)
        return ERROR_INVALID_ARG;
    E::BitDepth sourceDepth{}, targetDepth{};
    E::ColorSpace sourceSpace{}, targetSpace{};
    if (source->GetBitDepth(&sourceDepth) != ERROR_OKAY || target->GetBitDepth(&targetDepth) != ERROR_OKAY ||
        sourceDepth != targetDepth || source->GetColorSpace(&sourceSpace) != ERROR_OKAY ||
        target->GetColorSpace(&targetSpace) != ERROR_OKAY || sourceSpace != E::COLORSPACE_BGRA ||
        targetSpace != E::COLORSPACE_BGRA)
        return ERROR_INVALID_ARG;
    if (job.matte != nullptr) {
        E::ColorSpace matteSpace{};
        if (!job.matte->IsSimilar(source) || job.matte->GetColorSpace(&matteSpace) != ERROR_OKAY || matteSpace != 16)
            return ERROR_INVALID_ARG;
    }
    // The y offset is used here to pair source rows with target rows; the x offset is passed on to
    // the row blend.
    const int originX = node->ignoreOrigin ? 0 : RoundedOffset(node->originX);
    const int originY = node->ignoreOrigin ? 0 : RoundedOffset(node->originY);
    const double parallax = node->ignoreParallax ? 0.0 : job.parallax;

    unsigned int sourceWidth = 0, sourceHeight = 0, sourcePitch = 0, targetWidth = 0, targetHeight = 0, targetPitch = 0;
    const uint8_t* sourcePixels = nullptr;
    const uint8_t* targetPixels = nullptr;
    if (source->GetDimensions(&sourceWidth, &sourceHeight) != ERROR_OKAY ||
        source->GetPitch(&sourcePitch) != ERROR_OKAY ||
        source->GetPixelsPtrImmutable(&sourcePixels, nullptr) != ERROR_OKAY ||
        target->GetDimensions(&targetWidth, &targetHeight) != ERROR_OKAY ||
        target->GetPitch(&targetPitch) != ERROR_OKAY ||
        target->GetPixelsPtrImmutable(&targetPixels, nullptr) != ERROR_OKAY || sourcePixels == nullptr ||
        targetPixels == nullptr)
        return ERROR_INVALID_ARG;
    if (job.matte != nullptr) {
        const uint8_t* mattePixels = nullptr;
        unsigned int mattePitch = 0;
        if (job.matte->GetPitch(&mattePitch) != ERROR_OKAY ||
            job.matte->GetPixelsPtrImmutable(&mattePixels, nullptr) != ERROR_OKAY || mattePixels == nullptr)
            return ERROR_INVALID_ARG;
    }

    if (job.useTexturePath) {
        // The whole image at once: the texture path runs one worker.
        if (kil.addSrcLeftImg(node, source) != ERROR_OKAY || kil.addDstLeftImg(target) != ERROR_OKAY) {
            // Clears a source that was accepted before the target was refused, so that it does not
            // turn up in this worker's next render.
            kil.resetSourceCounts();
            return ERROR_OP_FAILED;
        }
        return kil.process(target, nullptr) == 0 ? ERROR_OKAY : ERROR_OP_FAILED;
    }

    // The CPU path blends the pixels: textures hand theirs back first.
    if ((source->getTexture() != nullptr && source->downloadTexture() != ERROR_OKAY) ||
        (target->getTexture() != nullptr && target->downloadTexture() != ERROR_OKAY))
        return ERROR_INVALID_ARG;
    uint8_t* targetRows = nullptr;
    if (source->GetPixelsPtrImmutable(&sourcePixels, nullptr) != ERROR_OKAY ||
        target->GetPixelsPtrMutable(&targetRows, nullptr) != ERROR_OKAY || sourcePixels == nullptr ||
        targetRows == nullptr)
        return ERROR_INVALID_ARG;
    // The row comparison and the row blends below count on four bytes per pixel, so other depths
    // are refused.
    if (sourceDepth != E::BITDEPTH_8)
        return ERROR_INVALID_ARG;
    // Signed 64-bit values keep the sums and differences below from overflowing when the origin
    // was clamped to an end of the int range.
    const long long first = job.firstRow, end = job.endRow, top = originY, height = sourceHeight;
    // The band lies wholly above or wholly below the shifted source. That is a normal case, not an
    // error: the worker has nothing to draw.
    if (end < top || first - top >= height)
        return ERROR_OKAY;
    // The first target row that both the band and the source have. With a band from row 270 to 540
    // and a source of 200 rows at y 300, start is 300 and sourceStart is 0; with the source at y
    // -10 and a band from row 0, start is 0 and sourceStart is 10.
    const long long start = std::max(first, top);
    const long long sourceStart = start - top;
    // The shorter of what is left of the band and what is left of the source. In the case of the
    // 200 rows at y 300 that is min(540 - 300, 300 + 200 - 300), so 200 rows.
    const long long count = std::min(end - start, top + height - start);
    if (!NearZero(parallax) || job.matte != nullptr)
        return ERROR_UNIMPLEMENTED;
    // Reached by an empty band, or by one that ends exactly where the source begins.
    if (count < 1)
        return ERROR_OKAY;
    // The limit is the size of the caller's zero buffer, so memcmp cannot read past its end. A row
    // 1920 pixels wide compares 7680 bytes.
    const size_t compared = std::min<size_t>(4ull * sourceWidth, kZeroRowBytes);
    for (long long row = 0; row < count; ++row) {
        const uint8_t* from = sourcePixels + static_cast<size_t>(sourceStart + row) * sourcePitch;
        uint8_t* to = targetRows + static_cast<size_t>(start + row) * targetPitch;
        // Fully transparent black rows add nothing.
        if (std::memcmp(from, zeros, compared) == 0)
            continue;
        const Status status =
            node->useImplicitAlpha && node->premultipliedAlpha
                ? SXMediaPlayerCompositorUtilities::CompositePremultipliedRGBA_SSE_8(
                      from, to, sourceWidth, targetWidth, node->opacity, originX, 2, 1, 0, 3)
                : SXMediaPlayerCompositorUtilities::CompositeRGBA_SSE_8(from, to, sourceWidth, targetWidth,
                                                                        node->opacity, originX, 2, 1, 0, 3,
                                                                        node->useImplicitAlpha);
        // The first failing row ends the band; rows blended before it stay in the target.
        if (status != ERROR_OKAY)
            return status;
    }
    return ERROR_OKAY;
}

void* WorkerThreadProc(void* argument) {
    auto* worker = static_cast<Worker*>(argument);
    // The zero buffer and the kil pipeline belong to this thread and are reused for its jobs, so
    // workers share neither.
    std::vector<uint8_t> zeros(kZeroRowBytes, 0);
    SXMediaCompositorKilPipeline kil(true);
    while (worker->keepRunning.load()) {
        {
            // The predicate covers a post that came before the wait began as well as a spurious
            // wake-up. Clearing the flag under the lock uses up exactly this post.
            std::unique_lock<std::mutex> held(worker->startLock);
            worker->startCondition.wait(held, [&] { return worker->start; });
            worker->start = false;
        }
        // Stop wakes the thread through the same flag as a job does. Without this second look the
        // worker would run its previous job again, on images that may long be back in the pool.
        if (!worker->keepRunning.load())
            break;
        // The job runs with no lock held. The poster leaves the fields alone until Await has
        // returned, and that wait also makes the status visible to it.
        worker->status = RunJob(*worker, kil, zeros.data());
        std::lock_guard<std::mutex> held(worker->doneLock);
        worker->done = true;
        worker->doneCondition.notify_one();
    }
    return nullptr;
}

// Posts the job already written into the worker.
void Post(Worker& worker) {
    // The job's fields must be complete before this call: taking the lock is what publishes them
    // to the worker.
    std::lock_guard<std::mutex> held(worker.startLock);
    worker.start = true;
    worker.startCondition.notify_one();
}

// Waits for the worker's job. Returns: the job's status.
Status Await(Worker& worker) {
    std::unique_lock<std::mutex> held(worker.doneLock);
    worker.doneCondition.wait(held, [&] { return worker.done; });
    // Cleared for the next job; a flag left standing would let the next Await return before its
    // job had run.
    worker.done = false;
    return worker.status;
}

}  // namespace

// A pool of band workers, each on its own thread.
class SXMediaPlayerCompositorWorkerPool {
public:
    SXMediaPlayerCompositorWorkerPool() = default;
    SXMediaPlayerCompositorWorkerPool(const SXMediaPlayerCompositorWorkerPool&) = delete;
    SXMediaPlayerCompositorWorkerPool& operator=(const SXMediaPlayerCompositorWorkerPool&) = delete;
    ~SXMediaPlayerCompositorWorkerPool() { Stop(); }

    // Starts count workers. Returns: whether every thread started (those
    // that did run until Stop).
    bool Start(unsigned int count, bool texturePath) {
        for (unsigned int i = 0; i < count; ++i) {
            // Each worker is allocated on its own, so the address its thread holds stays good when
            // the vector grows.
            auto worker = std::make_unique<Worker>();
            worker->useTexturePath = texturePath;
            worker->keepRunning = true;
            pthread_t thread;
            if (pthread_create(&thread, nullptr, WorkerThreadProc, worker.get()) != 0)
                return false;
            // Worker and thread are appended together and share an index, which Stop relies on.
            // When no thread could be created the worker is freed instead, and neither list sees
            // it.
            workers_.push_back(std::move(worker));
            threads_.push_back(thread);
        }
        return true;
    }

    // Stops and joins every worker.
    void Stop() {
        for (size_t i = 0; i < workers_.size(); ++i) {
            // The flag has to fall before the post: a worker woken while it still reads true would
            // go on to run a job. After the loop both lists are empty, so a second Stop, as from
            // the destructor after RunSweep, finds nothing to do.
            workers_[i]->keepRunning = false;
            Post(*workers_[i]);
            pthread_join(threads_[i], nullptr);
        }
        workers_.clear();
        threads_.clear();
    }

    // Blends the source over the target in horizontal bands, one per
    // worker, the last band taking the rows left over. Returns: 0; the
    // first non-zero worker status in worker order.
    Status Blend(const Node* node, SXMediaPlayerImage* source, SXMediaPlayerImage* target,
                 const SXMediaPlayerImage* matte, double parallax) {
        // One Blend at a time may use a pool, because the job slots and flags of the workers are
        // reused by each call. A pool in which no thread started is refused here.
        unsigned int height = 0;
        if (workers_.empty() || target->GetHeight(&height) != ERROR_OKAY)
            return ERROR_INVALID_ARG;
        const unsigned int count = static_cast<unsigned int>(workers_.size());
        // With 1082 rows and 4 workers the bands hold 270, 270, 270 and 272 rows. With fewer rows
        // than workers the band height is 0 and the last worker takes the whole image.
        const unsigned int band = height / count;
        for (unsigned int j = 0; j < count; ++j) {
            Worker& worker = *workers_[j];
            worker.node = node;
            worker.source = source;
            worker.target = target;
            worker.matte = matte;
            worker.firstRow = static_cast<int>(j * band);
            worker.endRow = static_cast<int>(j + 1 == count ? height : (j + 1) * band);
            worker.parallax = parallax;
            worker.status = ERROR_OKAY;
            Post(worker);
        }
        Status result = ERROR_OKAY;
        // Every worker is awaited even after one has failed. Otherwise a worker could still be
        // reading a source that the caller gives back, and its done flag would be left standing
        // for the next Blend.
        for (auto& worker : workers_) {
            const Status status = Await(*worker);
            if (result == ERROR_OKAY)
                result = status;
        }
        return result;
    }

    // The number of threads that really started, which can be below the number asked for.
    size_t Size() const { return workers_.size(); }

private:
    // Kept in step with threads_: the same index names a worker and its thread.
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<pthread_t> threads_;
};

namespace {

using WorkerPool = SXMediaPlayerCompositorWorkerPool;

// ------------------------------------------------------------ shared steps

bool BottomCoversOutput(Record* record, SXMediaPlayerImage* bottom, const SXMediaPlayerImage* target);

// The output set of a record: the image types wanted, pool images of the
// frame size at the render resolution, the first filled with the
// background and the others copies of it. `bottom` is the left-eye image of
// the record's first node when it is at hand (else null): when it will
// replace a mono frame's only image, the background under it is never seen
// and is not filled in. Returns: 0; the failing step's code (the caller
// gives back what the set holds).
Status BuildOutputSet(SXMediaPlayerRendererVisual* renderer, Record* record, SXMediaPlayerImageSet* set,
                      SXMediaPlayerImage* bottom) {
    E::ColorSpace colorSpace{};
    E::BitDepth bitDepth{};
    double red = 0, green = 0, blue = 0, alpha = 0;
    unsigned int width = 0, height = 0;
    bool stereo = false;
    Status result = record->GetRenderColorSpace(&colorSpace);
    if (result == ERROR_OKAY)
        result = record->GetBitDepth(&bitDepth);
    if (result == ERROR_OKAY)
        result = record->GetBackgroundColor(&red, &green, &blue, &alpha);
    if (result == ERROR_OKAY)
        result = record->GetFrameDimensionsAtResolution(&width, &height);
    if (result == ERROR_OKAY)
        result = record->GetStereo(&stereo);
    if (result != ERROR_OKAY)
        return result;
    // A mono frame asks for the first image type alone. A stereo frame adds the second and
    // whatever types the renderer requires.
    std::set<E::ImageTypes> types;
    if (stereo) {
        result = renderer->GetImageTypesRequired(&types, nullptr);
        if (result != ERROR_OKAY)
            return result;
        types.insert(E::IMAGETYPE_SECOND);
    }
    types.insert(E::IMAGETYPE_FIRST);
    result = renderer->AcquireAvailableImages(types, set, width, height);
    if (result != ERROR_OKAY)
        return result;
    set->SetPrimaryImageType(E::IMAGETYPE_FIRST);
    // An acquire that succeeds without delivering an image is caught here, before the first entry
    // is dereferenced.
    if (set->images.empty())
        return ERROR_OP_FAILED;
    SXMediaPlayerImage* first = set->images.begin()->second;
    result = first->Alloc(width, height, colorSpace, bitDepth,
                          SXMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(colorSpace));
    // The fill is skipped only for a set of one image. With more, the others are copied from this
    // one below and need its background, even when the bottom layer will replace the first.
    if (result == ERROR_OKAY && !(set->images.size() == 1 && BottomCoversOutput(record, bottom, first)))
        result = first->FillWithNormalizedRGB(red, green, blue, alpha);
    for (auto it = std::next(set->images.begin()); result == ERROR_OKAY && it != set->images.end(); ++it)
        result = it->second->Copy(first);
    return result;
}

// Null images are allowed, so callers can pass an empty slot without asking. Without a renderer
// the image is just let go.
void GiveBack(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImage* image) {
    if (image != nullptr && renderer != nullptr)
        renderer->ReleaseImage(image);
}

void GiveBack(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImageSet* set) {
    if (set == nullptr)
        return;
    if (renderer != nullptr)
        renderer->ReleaseImages(set);
    // The pointers are dropped so that the set cannot hand out images that are back in the pool.
    // The set object itself stays the caller's to delete.
    set->images.clear();
}

// What became of one eye of a node.
enum class EyeResult { Composited, Failed };

// How one eye's source is composited: the rules shared by the sweep and the
// synchronous path.
struct EyeJob {
    const Node* node;
    // CompositeEye and SyncCompositor::Eye take this image over: on success and on failure alike
    // they give it back, lend it to the pending render or put it into the set.
    SXMediaPlayerImage* source;
    SXMediaPlayerImageSet* set;
    E::ImageTypes type;
    const SXMediaPlayerImage* matte;
    double parallax;  // the eye's: negated for the left eye
};

// The shape of rule 1: the source covers the target exactly, unshifted.
bool CoversExactly(const EyeJob& job, const SXMediaPlayerImage* target, bool alphaAllowed) {
    // Opacity is left out on purpose, so that the synchronous path can use the same test for a
    // source that is fully invisible. A disabled origin or parallax counts as zero.
    const Node* node = job.node;
    return target->IsSimilar(job.source) &&
           (node->ignoreOrigin || (NearZero(node->originX) && NearZero(node->originY))) &&
           (node->ignoreParallax || NearZero(node->parallax)) && job.matte == nullptr && alphaAllowed;
}

// Rule 1: the source covers the target exactly and opaquely.
bool Replaces(const EyeJob& job, const SXMediaPlayerImage* target, bool alphaAllowed) {
    // At full opacity nothing of the target would show through, so the source can take its place
    // without a pixel being copied.
    return CoversExactly(job, target, alphaAllowed) && NearOne(job.node->opacity);
}

// Rule 2: an opaque (or invisible) source of the target's width, shifted by
// whole rows only.
bool CopiesRows(const EyeJob& job, const SXMediaPlayerImage* target, bool alphaAllowed) {
    // The heights may differ because CopyRows cuts the copy to the rows both images have. A
    // fractional y, such as 10.5, fails the test and goes to the blend.
    const Node* node = job.node;
    return target->IsSimilarIgnoringHeight(job.source) && (node->ignoreOrigin || NearZero(node->originX)) &&
           (node->ignoreOrigin || NearInteger(node->originY)) && (node->ignoreParallax || NearZero(node->parallax)) &&
           (NearZero(node->opacity) || NearOne(node->opacity)) && job.matte == nullptr && alphaAllowed;
}

// The use-implicit-alpha condition of rules 1 and 2.
bool AlphaAllowed(const Node* node, const SXMediaPlayerImage* target) {
    // A node that uses its implicit alpha needs a blend per pixel, unless the target has no alpha
    // channel at all. If the channel count cannot be read the answer is no, which leads to the
    // slower but general blend.
    unsigned int alphaChannels = 0;
    return !node->useImplicitAlpha || (target->GetNumAC(&alphaChannels) == ERROR_OKAY && alphaChannels == 0);
}

// Whether the record's first node, with `bottom` as its left-eye image,
// replaces the target unrotated and opaquely: rule 1 of the sweep and of
// the synchronous path alike.
bool BottomCoversOutput(Record* record, SXMediaPlayerImage* bottom, const SXMediaPlayerImage* target) {
    if (bottom == nullptr)
        return false;
    const Node* node = nullptr;
    {
        SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
        if (!record->nodes.empty())
            node = record->nodes.front();
    }
    // Answering no is the cautious side: it costs a background fill that may turn out unneeded,
    // while a wrong yes would leave the frame without its background.
    if (node == nullptr || node->cardinalRotation != E::CARDINALROTATION_NONE)
        return false;
    // The set is null here because Replaces looks at the node, the source and the matte alone.
    const EyeJob job{node, bottom, nullptr, E::IMAGETYPE_FIRST, node->alphaMaskLeft, -node->parallax};
    return Replaces(job, target, AlphaAllowed(node, target));
}

// Copies the source's rows over the target's, shifted by the node's whole
// row offset. Returns: 0; 2 when the pixels cannot be had.
Status CopyRows(const Node* node, SXMediaPlayerImage* source, SXMediaPlayerImage* target) {
    // The target's current pixels must be in memory before rows are laid over part of them. The
    // source is expected there already: the sweep sends textures to the blend instead, and the
    // synchronous path downloads them first.
    if (target->getTexture() != nullptr && target->downloadTexture() != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    unsigned int sourceHeight = 0, targetHeight = 0, alphaChannels = 0, colorChannels = 0, width = 0;
    E::ColorSpace colorSpace{};
    E::BitDepth bitDepth{};
    const uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    if (source->GetHeight(&sourceHeight) != ERROR_OKAY || target->GetHeight(&targetHeight) != ERROR_OKAY ||
        target->GetWidth(&width) != ERROR_OKAY || target->GetNumAC(&alphaChannels) != ERROR_OKAY ||
        target->GetColorSpace(&colorSpace) != ERROR_OKAY || target->GetBitDepth(&bitDepth) != ERROR_OKAY ||
        SXMediaPlayerImage::GetNumberOfColorChannelsInColorSpace(colorSpace, &colorChannels) != ERROR_OKAY ||
        source->GetPixelsPtrImmutable(&from, nullptr) != ERROR_OKAY ||
        target->GetPixelsPtrMutable(&to, nullptr) != ERROR_OKAY || from == nullptr || to == nullptr)
        return ERROR_INVALID_ARG;
    const size_t rowBytes =
        static_cast<size_t>(alphaChannels + colorChannels) * width * SXMediaPlayerImage::SampleSize(bitDepth);
    // A disabled origin places the source at the top, as the blend does.
    const long long offset = node->ignoreOrigin ? 0 : TruncatedOffset(node->originY);
    // One of the two starts is zero. An offset of 100 skips 100 target rows, and with two images
    // of 1080 rows copies 980; an offset of -100 skips the first 100 source rows and copies 980 as
    // well.
    const long long sourceStart = std::max(0ll, -offset), targetStart = std::max(0ll, offset);
    const long long rows = std::min(static_cast<long long>(sourceHeight) - sourceStart,
                                    static_cast<long long>(targetHeight) - targetStart);
    // A source shifted wholly out of the target gives zero or fewer rows, for example 1080 - 1200,
    // and must not reach the cast to size_t. Target rows outside the copy keep what was drawn
    // before.
    if (rows > 0 && rowBytes > 0)
        std::memmove(to + targetStart * rowBytes, from + sourceStart * rowBytes, static_cast<size_t>(rows) * rowBytes);
    return ERROR_OKAY;
}

}  // namespace

// ------------------------------------------------------------ the run's data

namespace {

// The state of one asynchronous run and the code of its threads: the master files images, the
// sweep composites, and the safety thread wakes the sweep at intervals. Where locks nest,
// framesLock_ comes first, then the record queue's lock, then filedLock_ or a record's own lock;
// Step also takes cancelledLock_ under framesLock_. Taking them in another order can deadlock the
// master against the sweep.
class CompositorThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    CompositorThreadData(SXMediaPlayerRendererVisual* renderer, unsigned int workers, bool texturePath)
        : renderer_(renderer), workerCount_(workers), texturePath_(texturePath) {}

    // Valid with both semaphores.
    bool Usable() const { return IsValid() && sweepSemaphore_.IsValid(); }

    ~CompositorThreadData() override {
        // Images that never reached the master, and everything the run still
        // held when its threads stopped, go back.
        SXMediaPlayerImageAsyncPipeline* image = nullptr;
        while (imageQueue_.GetFront(&image, true, false) == ERROR_OKAY)
            GiveBack(renderer_, image);
        // No lock is taken here or below, since the threads that shared the maps have ended by
        // now.
        for (auto& entry : filed_)
            GiveBack(renderer_, entry.second);
        filed_.clear();
        // The images go back to the pool, but the set objects were allocated by MakeSet and are
        // deleted here.
        for (auto& entry : framesInProgress_) {
            GiveBack(renderer_, entry.second);
            delete entry.second;
        }
        framesInProgress_.clear();
        Record* record = nullptr;
        while (recordQueue_.GetFront(&record, true, false) == ERROR_OKAY)
            delete record;
    }

    static void* MasterThreadProc(void* argument) {
        // A run stopped before its thread got going does nothing, and then no sweep is started
        // either.
        auto* data = static_cast<CompositorThreadData*>(argument);
        if (data != nullptr && data->Running())
            data->RunMaster();
        return nullptr;
    }

    // On success the queue owns the image; on failure it stays with the caller.
    Status Queue(SXMediaPlayerImageAsyncPipeline* image) { return imageQueue_.PushBack(image, true); }

    void Cancel(const std::set<unsigned int>& frames, const std::set<std::string>& guids) {
        // An image of a queued record may be waiting in the queue, be filed, or be in the master's
        // hands between the two. The first two are given back here. The third is turned away by
        // File once the record is flagged, or collected by Drop if it was filed just before that.
        for (const std::string& guid : guids) {
            SXMediaPlayerImageAsyncPipeline* image = nullptr;
            if (imageQueue_.Get(guid, &image, true, false) == ERROR_OKAY)
                GiveBack(renderer_, image);
        }
        {
            std::lock_guard<std::mutex> held(cancelledLock_);
            // Noted besides the flag on the record, for a frame the sweep is just finishing: Step
            // looks here before it hands the set to the finisher.
            cancelledFrames_.insert(frames.begin(), frames.end());
        }
        GiveBackFiled(guids);
        for (unsigned int frame : frames) {
            Record* record = nullptr;
            std::lock_guard<std::mutex> held(recordQueue_.Mutex());
            // The record is only flagged, not deleted, because the sweep may hold its pointer from
            // a snapshot. The sweep takes it out itself in Drop.
            if (recordQueue_.GetUnsynced(frame, &record, false) == ERROR_OKAY)
                record->SetCancelled(true);
        }
        // The sweep drops the records now rather than at its next wake.
        sweepSemaphore_.Post();
    }

    size_t NumRecords() { return recordQueue_.Size(); }
    // Counts images that have arrived but have not been drawn yet.
    size_t NumFiled() {
        std::lock_guard<std::mutex> held(filedLock_);
        return filed_.size();
    }
    // Step holds this lock while it composites a record, so the call can wait for a whole blend.
    size_t NumInProgress() {
        std::lock_guard<std::mutex> held(framesLock_);
        return framesInProgress_.size();
    }

private:
    // ----------------------------------------------------------- master

    void RunMaster() {
        // Set before the sweep thread exists, because RunSweep leaves its loop as soon as it reads
        // false.
        masterRunning_ = true;
        pthread_t sweep;
        const bool sweeping = pthread_create(&sweep, nullptr, SweepThreadProc, this) == 0;
        while (Running()) {
            if (!Wait() || !Running())
                break;
            SXMediaPlayerImageAsyncPipeline* image = nullptr;
            // One image is taken per wake-up. A wake-up can find the queue empty, for instance
            // when Cancel has taken the image out in the meantime.
            if (imageQueue_.GetFront(&image, true, false) != ERROR_OKAY)
                continue;
            // Without a sweep nothing would ever draw the image, so it goes straight back. The
            // pause keeps the loop from spinning on a stream of arrivals.
            if (!sweeping) {
                GiveBack(renderer_, image);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            TakeImage(image);
        }
        // The flag falls before the post, so that the sweep, woken by it, sees the stop instead of
        // waiting again.
        masterRunning_ = false;
        sweepSemaphore_.Post();
        if (sweeping)
            pthread_join(sweep, nullptr);
        // Records may be deleted only after the join, since the sweep works with bare pointers to
        // them. Filed images and unfinished sets are left to the destructor.
        Record* record = nullptr;
        while (recordQueue_.GetFront(&record, true, false) == ERROR_OKAY)
            delete record;
    }

    // Files an arrived image, making its frame's record and set first when
    // it is the frame's first.
    void TakeImage(SXMediaPlayerImageAsyncPipeline* image) {
        // The caller gives up the image: it ends in the filed map or goes back to the pool. An
        // image that names no frame cannot be matched to a record and goes back at once.
        unsigned int frame = 0;
        if (image->GetPlayListIndex(&frame) != ERROR_OKAY || renderer_ == nullptr) {
            GiveBack(renderer_, image);
            return;
        }
        bool fresh = false;
        {
            // Looking up and making the record happen under one hold of the lock, so a Cancel
            // comes wholly before or wholly after.
            std::lock_guard<std::mutex> queue(recordQueue_.Mutex());
            Record* record = nullptr;
            if (recordQueue_.GetUnsynced(frame, &record, false) == ERROR_OKAY) {
                if (record->GetCancelled()) {
                    GiveBack(renderer_, image);
                    return;
                }
            } else {
                if (!MakeRecord(frame)) {
                    GiveBack(renderer_, image);
                    return;
                }
                fresh = true;
            }
        }
        // Called after the lock is released, because MakeSet takes the same non-recursive mutex.
        // The sweep may already see the new record meanwhile; Step leaves it alone until its set
        // is in progress.
        if (fresh && !MakeSet(frame, image)) {
            GiveBack(renderer_, image);
            return;
        }
        File(frame, image);
    }

    // The stage's copy of the frame's record, queued. Expects the record
    // queue's lock. Returns: whether it was queued.
    bool MakeRecord(unsigned int frame) {
        auto record = std::make_unique<Record>();
        E::ColorSpace colorSpace{};
        E::BitDepth bitDepth{};
        double red = 0, green = 0, blue = 0, alpha = 0;
        unsigned int width = 0, height = 0;
        bool stereo = false;
        // The values read here are not used. The calls make sure that a record with unreadable
        // properties is refused now, before it is queued and a set is built from it.
        if (renderer_->GetPartialCopyOfRenderInfoVisualForCompositing(frame, record.get()) != ERROR_OKAY ||
            record->GetRenderColorSpace(&colorSpace) != ERROR_OKAY || record->GetBitDepth(&bitDepth) != ERROR_OKAY ||
            record->GetBackgroundColor(&red, &green, &blue, &alpha) != ERROR_OKAY ||
            record->GetFrameDimensionsAtResolution(&width, &height) != ERROR_OKAY ||
            record->GetStereo(&stereo) != ERROR_OKAY || !record->initialised)
            return false;
        // Done before the record is queued: from then on the sweep may read the origins, which
        // must be in render-resolution pixels.
        SXMediaPlayerCompositorManager::RescaleNodeOrigins(record.get());
        Record* queued = record.get();
        // The queue owns the record from a successful push on, so the unique pointer lets go only
        // afterwards. After a failed push it still deletes the record.
        if (recordQueue_.PushBack(queued, false) != ERROR_OKAY)
            return false;
        record.release();
        return true;
    }

    // The frame's output set, put in progress. A frame whose set cannot be
    // made is cancelled at once, so that its record and images do not wait
    // for a catch-up. Returns: whether the set is in progress.
    bool MakeSet(unsigned int frame, SXMediaPlayerImageAsyncPipeline* arrived) {
        auto set = std::make_unique<SXMediaPlayerImageSetAsyncPipeline>();
        Status result = ERROR_OP_FAILED;
        {
            // The record is looked up again because the lock was free since TakeImage queued it,
            // and the sweep may have dropped it as cancelled.
            std::lock_guard<std::mutex> queue(recordQueue_.Mutex());
            Record* record = nullptr;
            if (recordQueue_.GetUnsynced(frame, &record, false) == ERROR_OKAY) {
                result = BuildOutputSet(renderer_, record, set.get(), FirstNodesLeftImage(record, arrived));
                if (result == ERROR_OKAY) {
                    const SXMediaPlayerOSUtilities::Time time = record->GetCreationTime();
                    set->SetPlayListFrameIndex(frame);
                    set->SetTime(&time);
                    set->SetPrimaryImageType(E::IMAGETYPE_FIRST);
                }
            }
        }
        if (result == ERROR_OKAY) {
            // Taken only after the queue's lock is released. Step holds framesLock_ while Remove
            // takes the queue's lock, so nesting them the other way round here could deadlock.
            std::lock_guard<std::mutex> held(framesLock_);
            // A frame that already has a set in progress refuses the new one. The unique pointer
            // then still owns the set and frees it on return.
            if (framesInProgress_.emplace(frame, set.get()).second) {
                set.release();
                return true;
            }
        }
        // Gives back the images the set gathered before the failure. The arrived image is not
        // among them; TakeImage returns that one.
        GiveBack(renderer_, set.get());
        CancelThroughPipeline(frame);
        return false;
    }

    // The arrived image when it is the left-eye image of the record's first
    // node, else null.
    static SXMediaPlayerImage* FirstNodesLeftImage(Record* record, SXMediaPlayerImageAsyncPipeline* arrived) {
        SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
        if (record->nodes.empty() || record->nodes.front() == nullptr)
            return nullptr;
        // Images can arrive in any order. If another layer comes first, the null returned here
        // makes BuildOutputSet fill in the background.
        return record->nodes.front()->leftEyeGUID.Get() == arrived->GetKey() ? arrived : nullptr;
    }

    void File(unsigned int frame, SXMediaPlayerImageAsyncPipeline* image) {
        bool filed = false;
        {
            // The queue's lock is held across the check and the filing, so that a record cannot be
            // flagged or taken out between the two.
            std::lock_guard<std::mutex> queue(recordQueue_.Mutex());
            Record* record = nullptr;
            if (recordQueue_.GetUnsynced(frame, &record, false) == ERROR_OKAY && !record->GetCancelled() &&
                image->IsAllocated()) {
                std::lock_guard<std::mutex> held(filedLock_);
                // A second image with a GUID that is already filed is refused by emplace and goes
                // back to the pool below; the first one stays.
                filed = filed_.emplace(image->GetKey(), image).second;
            }
        }
        // Posting and giving back wait until both locks are released, so the woken sweep does not
        // run straight into them.
        if (filed)
            sweepSemaphore_.Post();
        else
            GiveBack(renderer_, image);
    }

    // Asks the renderer to cancel the frame and leaves its record and set untouched here. They
    // stay where they are until a cancel has flagged the record.
    void CancelThroughPipeline(unsigned int frame) {
        if (renderer_ == nullptr)
            return;
        if (renderer_->QueueCancelSetOnRenderPipelineCancelManager({frame}) == ERROR_OKAY)
            renderer_->PumpRenderPipelineCancelManager(1);
    }

    // ------------------------------------------------------------ sweep

    static void* SweepThreadProc(void* argument) {
        static_cast<CompositorThreadData*>(argument)->RunSweep();
        return nullptr;
    }

    static void* SafetyThreadProc(void* argument) {
        static_cast<CompositorThreadData*>(argument)->RunSafety();
        return nullptr;
    }

    void RunSweep() {
        // The sweep has a pool of its own, apart from the manager's, so a synchronous frame can
        // blend at the same time.
        WorkerPool pool;
        // The result is not needed: if some threads fail to start, Blend divides the rows among
        // those that did.
        pool.Start(workerCount_, texturePath_);
        // Set before the safety thread exists, which would otherwise find false and end at once.
        safetyRunning_ = true;
        pthread_t safety;
        const bool safe = safetyEnabled_ && pthread_create(&safety, nullptr, SafetyThreadProc, this) == 0;
        while (masterRunning_) {
            if (!sweepSemaphore_.Wait())
                break;
            // The master's last post is a request to stop, not to walk.
            if (!masterRunning_)
                break;
            // With no worker at all a blend would fail and its frame be cancelled, so the records
            // are left waiting instead.
            if (pool.Size() != 0)
                Walk(pool);
        }
        pool.Stop();
        {
            // The flag changes under the lock so that the notification cannot fall between the
            // safety thread's test and its sleep; if it did, the join below would wait out the
            // period.
            std::lock_guard<std::mutex> held(safetyLock_);
            safetyRunning_ = false;
            safetyWake_.notify_all();
        }
        if (safe)
            pthread_join(safety, nullptr);
    }

    void RunSafety() {
        std::unique_lock<std::mutex> held(safetyLock_);
        // Wakes the sweep once per period even when no image or cancel arrives. The wait returns
        // true only for a stop, while running out of time leads to the post.
        while (safetyRunning_) {
            // A stop ends the wait at once rather than after the period.
            if (safetyWake_.wait_for(held, std::chrono::milliseconds(safetyPeriodMs_), [&] { return !safetyRunning_; }))
                break;
            sweepSemaphore_.Post();
        }
    }

    // The queued records in arrival order. Only the sweep takes records out
    // while the master runs, so the pointers stay good for a walk.
    std::vector<Record*> Snapshot() {
        // The pointers are copied out under the lock so that the compositing that follows runs
        // without it, and the master can go on queueing records meanwhile.
        std::vector<Record*> records;
        std::lock_guard<std::mutex> held(recordQueue_.Mutex());
        Record* record = nullptr;
        for (Status s = recordQueue_.GetFrontUnsynced(&record, false); s == ERROR_OKAY;
             s = recordQueue_.GetNextUnsynced(&record))
            records.push_back(record);
        return records;
    }

    // Goes over the records until a full pass takes none out. A frame that still waits for images
    // does not hold up later ones: Step returns false and the walk moves on. The running flag is
    // tested between passes, so a stop does not wait for the whole backlog.
    void Walk(WorkerPool& pool) {
        bool restart = true;
        while (restart && masterRunning_) {
            restart = false;
            for (Record* record : Snapshot()) {
                // Asked before Step, so that no blending is spent on a frame nobody wants any
                // more.
                if (Cancelled(record)) {
                    Drop(record);
                    // The snapshot now holds a deleted pointer, so the pass ends here and a fresh
                    // snapshot is taken.
                    restart = true;
                    break;
                }
                if (Step(record, pool)) {
                    restart = true;
                    break;
                }
            }
        }
    }

    // Whether the record was cancelled; Cancel sets the flag under the
    // record queue's lock.
    bool Cancelled(Record* record) {
        std::lock_guard<std::mutex> queue(recordQueue_.Mutex());
        return record->GetCancelled();
    }

    // Takes a cancelled record out with its set and filed images.
    void Drop(Record* record) {
        // Read first, because the key is needed after other steps and the record is deleted at the
        // end.
        const unsigned int frame = record->GetKey();
        {
            std::lock_guard<std::mutex> held(framesLock_);
            auto found = framesInProgress_.find(frame);
            if (found != framesInProgress_.end()) {
                GiveBack(renderer_, found->second);
                delete found->second;
                framesInProgress_.erase(found);
            }
        }
        std::set<std::string> keys;
        record->GetGUIDMapKeys(&keys, true);
        GiveBackFiled(keys);
        // The record leaves the queue before it is deleted, so a Cancel on another thread cannot
        // find a dead pointer under its frame.
        Remove(frame);
        delete record;
    }

    void Remove(unsigned int frame) {
        // Takes the record out without deleting it; both callers still hold the pointer and delete
        // it next.
        Record* taken = nullptr;
        std::lock_guard<std::mutex> queue(recordQueue_.Mutex());
        recordQueue_.GetUnsynced(frame, &taken, true);
    }

    // Gives back the filed images of the keys.
    void GiveBackFiled(const std::set<std::string>& keys) {
        std::lock_guard<std::mutex> held(filedLock_);
        for (const std::string& key : keys) {
            auto found = filed_.find(key);
            if (found == filed_.end())
                continue;
            // A key with no filed image is skipped above: it may not have arrived or may have been
            // drawn already.
            GiveBack(renderer_, found->second);
            filed_.erase(found);
        }
    }

    // The image filed under a GUID, taken out; null when it has not arrived.
    SXMediaPlayerImage* TakeFiled(const SXMediaPlayerCrossPlatformGUID& guid) {
        std::lock_guard<std::mutex> held(filedLock_);
        auto found = filed_.find(guid.Get());
        if (found == filed_.end())
            return nullptr;
        // From here on the image belongs to the caller, and the destructor or a cancel will not
        // find it in the map any more.
        SXMediaPlayerImage* image = found->second;
        filed_.erase(found);
        return image;
    }

    // Composites the record's nodes whose images are there, front to back.
    // Returns: whether the record left the queue (complete), so the walk
    // starts again.
    bool Step(Record* record, WorkerPool& pool) {
        const unsigned int frame = record->GetKey();
        // Held until Step returns, so the iterator and the set stay good through the blends. The
        // master waits here when it wants to add a set for another frame.
        std::unique_lock<std::mutex> frames(framesLock_);
        auto found = framesInProgress_.find(frame);
        // The master queues a record before its set, so a record without one is either just being
        // made or waiting to be cancelled.
        if (found == framesInProgress_.end())
            return false;
        SXMediaPlayerImageSetAsyncPipeline* set = found->second;
        bool stereo = false;
        record->GetStereo(&stereo);
        for (;;) {
            Node* node = nullptr;
            {
                // The record's lock covers only the look at the list. The node can be used after
                // it because this thread is the one that pops nodes while the run lasts.
                SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
                if (!record->nodes.empty())
                    node = record->nodes.front();
            }
            if (node == nullptr)
                break;
            // The two flags outlast the call: a node whose left eye is drawn but whose right image
            // is missing is picked up at the right eye on a later walk.
            if (!node->leftEyeComposited) {
                SXMediaPlayerImage* image = TakeFiled(node->leftEyeGUID);
                if (image != nullptr) {
                    // The eyes get opposite shifts: a node parallax of 3 is -3 for the left eye
                    // and 3 for the right.
                    if (CompositeEye({node, image, set, E::IMAGETYPE_FIRST, node->alphaMaskLeft, -node->parallax},
                                     pool) != EyeResult::Composited) {
                        // The record stays queued until the cancel reaches it. The eye's flag is
                        // still unset and its image is gone from the map, so further walks find
                        // nothing to draw and do not repeat the failure.
                        CancelThroughPipeline(frame);
                        return false;
                    }
                    node->leftEyeComposited = true;
                }
            }
            // A mono record does not look for a right image, and the test below does not wait for
            // one.
            if (stereo && !node->rightEyeComposited) {
                SXMediaPlayerImage* image = TakeFiled(node->rightEyeGUID);
                if (image != nullptr) {
                    if (CompositeEye({node, image, set, E::IMAGETYPE_SECOND, node->alphaMaskRight, node->parallax},
                                     pool) != EyeResult::Composited) {
                        CancelThroughPipeline(frame);
                        return false;
                    }
                    node->rightEyeComposited = true;
                }
            }
            // A later node must not be drawn before this one is finished, even if its images are
            // there: it lies above and has to be blended over it.
            if (!node->leftEyeComposited || (stereo && !node->rightEyeComposited))
                return false;  // waiting for an image
            record->PopFrontRenderInfoVisualNode(true);
        }
        // Complete.
        Record* listed = nullptr;
        // The renderer's own entry for the frame is pulled from its list and deleted; the stage's
        // copy is a separate object, deleted further down.
        if (renderer_->PullRenderInfoVisual(frame, &listed) == ERROR_OKAY)
            delete listed;
        // The map gives up the set here, so each path below has to hand it on or delete it.
        framesInProgress_.erase(found);
        {
            std::lock_guard<std::mutex> held(cancelledLock_);
            // Catches a cancel that came in after Walk had checked the record's flag, while the
            // layers were being drawn.
            if (cancelledFrames_.count(frame) != 0) {
                GiveBack(renderer_, set);
                delete set;
                set = nullptr;
            }
            cancelledFrames_.clear();
        }
        if (set != nullptr) {
            // Once it is queued, the set belongs to the finisher. If it is refused, its images and
            // the set object are still this method's to clean up.
            if (renderer_->QueueImageSetOnFinisherManager(frame, set) == ERROR_OKAY) {
                renderer_->PumpFinisherManager(1);
            } else {
                GiveBack(renderer_, set);
                delete set;
            }
        }
        // The queue is cleared of the record before the delete, in the same order as in Drop. The
        // caller must not touch the record after a true return.
        Remove(frame);
        delete record;
        return true;
    }

    // Tries the cheapest way first: swap the source in for the target, then copy whole rows, then
    // blend. On each way out the source has been placed in the set or given back.
    EyeResult CompositeEye(const EyeJob& job, WorkerPool& pool) {
        SXMediaPlayerImage* target = job.set->GetImage(job.type);
        if (target == nullptr) {
            GiveBack(renderer_, job.source);
            return EyeResult::Failed;
        }
        const bool alphaAllowed = AlphaAllowed(job.node, target);
        if (Replaces(job, target, alphaAllowed)) {
            if (job.set->SetImage(job.type, job.source) != ERROR_OKAY) {
                GiveBack(renderer_, job.source);
                return EyeResult::Failed;
            }
            // The source now sits in the set in place of the old target, which nobody else holds,
            // so the target goes back to the pool.
            GiveBack(renderer_, target);
            return EyeResult::Composited;
        }
        Status result = ERROR_OKAY;
        // A source held in a texture takes the blend route even if its rows could be copied,
        // because CopyRows reads pixels from memory.
        if (job.source->getTexture() == nullptr && CopiesRows(job, target, alphaAllowed)) {
            // CopiesRows also accepts an opacity of zero. Such a source leaves the target as it is
            // and still counts as composited, so the node can be popped.
            if (NearOne(job.node->opacity))
                result = CopyRows(job.node, job.source, target);
        } else {
            result = pool.Blend(job.node, job.source, target, job.matte, job.node->ignoreParallax ? 0.0 : job.parallax);
        }
        GiveBack(renderer_, job.source);
        return result == ERROR_OKAY ? EyeResult::Composited : EyeResult::Failed;
    }

    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    // The number of band workers the sweep asks for; CreateMainThreadData makes it 1 on the
    // texture path.
    const unsigned int workerCount_;
    const bool texturePath_;
    // Keyed by image GUID, so that Cancel can pull out a single image.
    SXMediaPlayerKeyedQueueHeapObjects<std::string, SXMediaPlayerImageAsyncPipeline> imageQueue_;  // owned images
    // Keyed by frame and walked in arrival order; its mutex also guards the cancelled flag of the
    // records.
    SXMediaPlayerKeyedQueueHeapObjects<unsigned int, Record> recordQueue_;                         // owned records
    std::mutex framesLock_;
    // One output set per frame being composited, added by MakeSet and taken out by Step, Drop or
    // the destructor.
    std::map<unsigned int, SXMediaPlayerImageSetAsyncPipeline*> framesInProgress_;  // guarded; owned
    std::mutex filedLock_;
    // Images waiting for the sweep by GUID, filed by the master and taken out one by one as their
    // node comes up.
    std::map<std::string, SXMediaPlayerImage*> filed_;  // guarded; owned
    std::mutex cancelledLock_;
    std::set<unsigned int> cancelledFrames_;  // guarded
    // The sweep's wake-ups: a second named semaphore of its own.
    SXMediaPlayerAsyncManagerMainThreadData sweepSemaphore_;
    // Ends the loops of the sweep; atomic because the master writes it while the sweep reads it
    // without a lock.
    std::atomic<bool> masterRunning_{false};
    const bool safetyEnabled_ = true;
    const unsigned int safetyPeriodMs_ = SXMediaPlayerCompositorManager::kSafetyPeriodMilliseconds;
    std::mutex safetyLock_;
    std::condition_variable safetyWake_;
    bool safetyRunning_ = false;  // guarded by safetyLock_
};

}  // namespace

// ------------------------------------------------------------------ manager

SXMediaPlayerCompositorManager::SXMediaPlayerCompositorManager(SXMediaPlayerRendererVisual* renderer,
                                                               unsigned int workers)
    : renderer_(renderer), workers_(std::max(1u, workers)) {
    // The run mode is asked for when the stage first composites (start, or
    // a synchronous frame), not here: the question may time a probe, and a
    // renderer that is only made need not pay for it. The pool serves the
    // CPU path alone, so its size does not depend on the answer.
    pool_ = std::make_unique<SXMediaPlayerCompositorWorkerPool>();
    // A pool that starts only in part leaves valid_ false, so StartUpAsync, QueueImage and
    // GetImageSetSync refuse to work. The threads that did start end when the pool is destroyed.
    if (!pool_->Start(workers_, false))
        return;
    kilPipeline_ = std::make_unique<SXMediaCompositorKilPipeline>(false);
    valid_ = true;
}

SXMediaPlayerCompositorManager::~SXMediaPlayerCompositorManager() {
    // The run has to end while the members of this object still exist. A manager that did not
    // become valid returns from the call at once.
    SXMediaPlayerCompositorManager::ShutDownAsync(true);
    pool_.reset();
    kilPipeline_.reset();
}

bool SXMediaPlayerCompositorManager::IsValid() const {
    return valid_ && SXMediaPlayerAsyncManager::IsValid();
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerCompositorManager::CreateMainThreadData() {
    const bool texturePath = SXGlobalOpenGLContext::instance()->useTexturePath();
    // On the texture path a job covers the whole image whatever its band says, so a second worker
    // would draw the same layer twice.
    auto data = std::make_unique<CompositorThreadData>(renderer_, texturePath ? 1u : workers_, texturePath);
    // Without either semaphore the master or the sweep could not be woken, so no data is handed
    // out.
    if (!data->Usable())
        return nullptr;
    return data;
}

SXMediaPlayerAsyncManager::ThreadProcedure SXMediaPlayerCompositorManager::MainThreadProcedure() const {
    return &CompositorThreadData::MasterThreadProc;
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::ShutDownAsync(bool) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The argument is ignored: the base class is passed true whatever the caller asked for.
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::QueueImage(SXMediaPlayerImage* image) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The stage needs the playlist index and key that the pipeline type carries. The cast also
    // turns a null image into ERROR_INVALID_ARG.
    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    if (pipeline == nullptr)
        return ERROR_INVALID_ARG;
    // The queue takes the image over only when this returns ERROR_OKAY; otherwise the caller still
    // has to release it.
    return WithMainThreadData<CompositorThreadData>([&](CompositorThreadData& data) { return data.Queue(pipeline); });
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::Cancel(const std::set<unsigned int>& frames,
                                                                const std::set<std::string>& guids) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<CompositorThreadData>([&](CompositorThreadData& data) {
        data.Cancel(frames, guids);
        return ERROR_OKAY;
    });
}

size_t SXMediaPlayerCompositorManager::NumRecords() {
    // The count stays 0 if the function is not run. It is a momentary value, since the threads go
    // on working; the same holds for the two counts below.
    size_t count = 0;
    WithMainThreadData<CompositorThreadData>([&](CompositorThreadData& data) {
        count = data.NumRecords();
        return ERROR_OKAY;
    });
    return count;
}

size_t SXMediaPlayerCompositorManager::NumFiledImages() {
    size_t count = 0;
    WithMainThreadData<CompositorThreadData>([&](CompositorThreadData& data) {
        count = data.NumFiled();
        return ERROR_OKAY;
    });
    return count;
}

size_t SXMediaPlayerCompositorManager::NumFramesInProgress() {
    size_t count = 0;
    WithMainThreadData<CompositorThreadData>([&](CompositorThreadData& data) {
        count = data.NumInProgress();
        return ERROR_OKAY;
    });
    return count;
}

void SXMediaPlayerCompositorManager::RescaleNodeOrigins(SXMediaPlayerPlayListRenderInfoVisual* record) {
    // Brings each node's origin to the scale of the render resolution. Both paths call it before
    // they look at an origin, since the shortcut tests and the row offsets work in pixels of the
    // output image.
    if (record == nullptr || !record->initialised)
        return;
    E::Resolution resolution = E::RESOLUTION_NONE;
    record->GetResolution(&resolution);
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    for (Node* node : record->nodes) {
        // A node already at the wanted resolution is skipped, so running this twice over a record
        // does not scale it twice.
        if (node == nullptr || node->originResolution == resolution || node->originResolution > E::RESOLUTION_EIGHTH)
            continue;
        // To full resolution first, then down to the render resolution.
        const double up = node->originResolution == E::RESOLUTION_HALF      ? 2.0
                          : node->originResolution == E::RESOLUTION_QUARTER ? 4.0
                          : node->originResolution == E::RESOLUTION_EIGHTH  ? 8.0
                                                                            : 1.0;
        node->originX *= up;
        node->originY *= up;
        // Stays in place when the record's resolution is none of those handled below; the origin
        // then remains in full-resolution pixels.
        node->originResolution = E::RESOLUTION_NONE;
        if (resolution == E::RESOLUTION_FULL) {
            node->originResolution = E::RESOLUTION_FULL;
        } else if (resolution >= E::RESOLUTION_HALF && resolution <= E::RESOLUTION_EIGHTH) {
            // Each step past full halves the value: a shift by n gives a factor of 1 / 2^n.
            const double down = 1.0 / static_cast<double>(1u << (resolution - E::RESOLUTION_FULL));
            node->originX *= down;
            node->originY *= down;
            node->originResolution = resolution;
        }
    }
}

// ------------------------------------------------------- synchronous path

namespace {

// The synchronous compositing of one record: the node rules on the caller's
// thread, the manager's workers for bands, and on the texture path one
// composite render (in batches of what the kil pipeline holds) at the end.
class SyncCompositor {
public:
    // Holds references and bare pointers only, so the pool, the pipeline and the set must outlive
    // this object.
    SyncCompositor(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerCompositorWorkerPool& pool,
                   SXMediaCompositorKilPipeline& kil, SXMediaPlayerImageSet* set, bool texturePath)
        : renderer_(renderer), pool_(pool), kil_(kil), set_(set), texturePath_(texturePath) {}

    ~SyncCompositor() {
        // Whatever still waits for a render is not drawn.
        kil_.resetSourceCounts();
        ReleasePending();
    }

    // One eye of a node. Returns: 0; the failing step's code.
    Status Eye(const EyeJob& job, bool right) {
        // Takes over job.source whatever the result. The order of the tests matters: replacing
        // needs no pixel work, copying rows needs no blend, and what fits neither is blended or
        // gathered for the kil render.
        SXMediaPlayerImage* target = set_->GetImage(job.type);
        const Node* node = job.node;
        if (target == nullptr) {
            GiveBack(renderer_, job.source);
            return ERROR_OP_FAILED;
        }
        const bool alphaAllowed = AlphaAllowed(node, target);
        const bool opaque = NearOne(node->opacity);
        const bool invisible = !right && NearZero(node->opacity);
        // A rotated source may match the target's size and still not its content, so it cannot
        // simply be swapped in.
        if (CoversExactly(job, target, alphaAllowed) && (opaque || invisible) &&
            node->cardinalRotation == E::CARDINALROTATION_NONE) {
            if (invisible) {
                GiveBack(renderer_, job.source);
                return ERROR_OKAY;
            }
            return Replace(job, target);
        }
        if (CopiesRows(job, target, alphaAllowed) && (opaque || invisible)) {
            if (invisible) {
                GiveBack(renderer_, job.source);
                return ERROR_OKAY;
            }
            // Layers must reach the target in node order, so on this path a plain copy is gathered
            // with the rest rather than done ahead of layers still pending.
            if (texturePath_)
                return Pend(job, right);
            Status result = Download(job.source);
            if (result == ERROR_OKAY)
                result = CopyRows(node, job.source, target);
            GiveBack(renderer_, job.source);
            return result;
        }
        if (texturePath_)
            return Pend(job, right);
        Status result = Download(job.source);
        // The blend has finished when this returns, so the source can go back to the pool right
        // after it.
        if (result == ERROR_OKAY)
            result = pool_.Blend(node, job.source, target, job.matte, node->ignoreParallax ? 0.0 : job.parallax);
        GiveBack(renderer_, job.source);
        return result;
    }

    // The texture path's render of what is gathered. Returns: 0; 5.
    Status Render() {
        // Happens when the layers so far were all replaced, invisible or drawn by an earlier
        // render.
        if (kil_.leftSourceCount() == 0 && kil_.rightSourceCount() == 0) {
            ReleasePending();
            return ERROR_OKAY;
        }
        SXMediaPlayerImage* left = set_->GetImage(E::IMAGETYPE_FIRST);
        SXMediaPlayerImage* right = set_->GetImage(E::IMAGETYPE_SECOND);
        Status result = kil_.addDstLeftImg(left);
        // A mono set has no second image, and the pipeline then gets no right target.
        if (result == ERROR_OKAY && right != nullptr)
            result = kil_.addDstRightImg(right);
        if (result == ERROR_OKAY && kil_.process(left, right) != 0)
            result = ERROR_OP_FAILED;
        // The counts are reset before the images are released, so that the pipeline does not keep
        // sources that are already back in the pool. This happens after a failed render too.
        kil_.resetSourceCounts();
        ReleasePending();
        return result == ERROR_OKAY ? ERROR_OKAY : ERROR_OP_FAILED;
    }

private:
    static Status Download(SXMediaPlayerImage* image) {
        // An image without a texture has its pixels in memory already.
        if (image->getTexture() == nullptr)
            return ERROR_OKAY;
        return image->downloadTexture() == ERROR_OKAY ? ERROR_OKAY : ERROR_INVALID_ARG;
    }

    Status Replace(const EyeJob& job, SXMediaPlayerImage* target) {
        // Layers gathered for the render go under this one: they are drawn
        // into the target it replaces first, which keeps their order.
        if (texturePath_) {
            // The render covers both eyes, so layers gathered for the other eye are drawn now as
            // well; that does no harm to their order.
            const Status rendered = Render();
            if (rendered != ERROR_OKAY) {
                GiveBack(renderer_, job.source);
                return rendered;
            }
        }
        if (set_->SetImage(job.type, job.source) != ERROR_OKAY) {
            GiveBack(renderer_, job.source);
            return ERROR_OP_FAILED;
        }
        GiveBack(renderer_, target);
        return ERROR_OKAY;
    }

    // Hands the source to the kil pipeline, rendering a full batch first.
    Status Pend(const EyeJob& job, bool right) {
        // Rendering a full batch early keeps the layer order, because its result stays in the
        // set's images and the next batch is drawn over it.
        if (kil_.isFull()) {
            const Status rendered = Render();
            if (rendered != ERROR_OKAY) {
                GiveBack(renderer_, job.source);
                return rendered;
            }
        }
        // Listed before it is added, so that ReleasePending also returns a source the pipeline
        // refuses. It cannot go back at once, because the pipeline reads it only when it renders.
        pending_.push_back(job.source);
        const Status added =
            right ? kil_.addSrcRightImg(job.node, job.source) : kil_.addSrcLeftImg(job.node, job.source);
        return added == ERROR_OKAY ? ERROR_OKAY : ERROR_OP_FAILED;
    }

    void ReleasePending() {
        for (SXMediaPlayerImage* image : pending_)
            GiveBack(renderer_, image);
        pending_.clear();
    }

    SXMediaPlayerRendererVisual* const renderer_;
    SXMediaPlayerCompositorWorkerPool& pool_;
    SXMediaCompositorKilPipeline& kil_;
    SXMediaPlayerImageSet* const set_;
    const bool texturePath_;
    std::list<SXMediaPlayerImage*> pending_;  // sources lent to the kil pipeline until its render
};

// Pops the record's front node; images it still holds go back to the pool
// (the node only lends them).
void PopFront(SXMediaPlayerRendererVisual* renderer, Record* record) {
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    if (record->nodes.empty())
        return;
    // Nodes of another type hold no images, so for them there is just the pop.
    if (auto* sync = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(record->nodes.front())) {
        GiveBack(renderer, sync->leftEyeImage);
        GiveBack(renderer, sync->rightEyeImage);
        // The slots are cleared so that nothing that still sees the node can use or return the
        // images a second time.
        sync->leftEyeImage = nullptr;
        sync->rightEyeImage = nullptr;
    }
    record->PopFrontRenderInfoVisualNode(false);
}

// Takes an image out of a node's slot.
SXMediaPlayerImage* Take(SXMediaPlayerImage*& slot) {
    SXMediaPlayerImage* image = slot;
    // Emptying the slot hands the image over to the caller; PopFront would otherwise give back an
    // image that the compositor has already returned or put into the set.
    slot = nullptr;
    return image;
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::GetImageSetSync(
    SXMediaPlayerPlayListRenderInfoVisualSync* record, SXMediaPlayerImageSet* set) {
    if (!IsValid() || renderer_ == nullptr)
        return ERROR_INVALID_OBJECT;
    if (record == nullptr || set == nullptr)
        return ERROR_INVALID_ARG;
    if (!record->initialised)
        return ERROR_INVALID_OBJECT;
    const bool texturePath = SXGlobalOpenGLContext::instance()->useTexturePath();
    // Sources left from an earlier frame must not be drawn into this one.
    kilPipeline_->resetSourceCounts();
    // The set may come in with the images of its last use; they go back before new ones are
    // acquired.
    Status status = renderer_->ReleaseImages(set);
    if (status != ERROR_OKAY)
        return status;
    RescaleNodeOrigins(record);
    SXMediaPlayerImage* bottom = nullptr;
    {
        // The image is only looked at to decide on the background fill. It stays in its slot until
        // the node is composited.
        SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
        if (!record->nodes.empty())
            if (auto* sync =
                    dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(record->nodes.front()))
                bottom = sync->leftEyeImage;
    }
    status = BuildOutputSet(renderer_, record, set, bottom);
    if (status == ERROR_OKAY && set->GetImage(E::IMAGETYPE_FIRST) == nullptr)
        status = ERROR_OP_FAILED;
    // Taken from the set that was really built, so right images are used only if there is an image
    // to draw them into.
    const bool hasRight = set->GetImage(E::IMAGETYPE_SECOND) != nullptr;
    {
        // The block ends the compositor's life before the set is released below: its destructor
        // empties the pipeline and returns the pending sources first.
        SyncCompositor compositor(renderer_, *pool_, *kilPipeline_, set, texturePath);
        while (status == ERROR_OKAY) {
            Node* node = nullptr;
            {
                SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
                if (record->nodes.empty())
                    break;
                node = record->nodes.front();
            }
            if (node == nullptr)
                break;
            auto* sync = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(node);
            // The left image is required for each node, while a missing right one is passed over
            // below.
            if (sync == nullptr || sync->leftEyeImage == nullptr) {
                status = ERROR_OP_FAILED;
                break;
            }
            status = compositor.Eye(
                {node, Take(sync->leftEyeImage), set, E::IMAGETYPE_FIRST, node->alphaMaskLeft, -node->parallax}, false);
            if (status == ERROR_OKAY && hasRight && sync->rightEyeImage != nullptr)
                status = compositor.Eye(
                    {node, Take(sync->rightEyeImage), set, E::IMAGETYPE_SECOND, node->alphaMaskRight, node->parallax},
                    true);
            // Popped even when the eye failed, so that a right image not yet taken goes back with
            // its node.
            PopFront(renderer_, record);
        }
        // On the texture path the layers gathered since the last render are still undrawn at this
        // point; leaving this out would lose them.
        if (status == ERROR_OKAY && texturePath)
            status = compositor.Render();
    }
    if (status == ERROR_OKAY)
        return ERROR_OKAY;
    // After a failure the remaining nodes are emptied as well, so the images they carry return to
    // the pool and the record comes back without layers.
    for (;;) {
        {
            SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
            if (record->nodes.empty())
                break;
        }
        PopFront(renderer_, record);
    }
    // The caller gets either a complete set or one whose images have been released, not a
    // half-drawn frame.
    renderer_->ReleaseImages(set);
    return status;
}
