#include "kavro/titles/SXMediaPlayerTitleGeneratorManager.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "kavro/entries/SXMediaPlayerPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"
#include "kavro/render/SXMediaPlayerSourceStageThreadData.h"
#include "kavro/titles/SXMediaPlayerTextRenderer.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;
namespace E = SXMediaPlayerEnums;
using Manager = SXMediaPlayerTitleGeneratorManager;
using Request = Manager::Request;

namespace {

constexpr unsigned int kParkedWidth = 960, kParkedHeight = 540;

// A title's position: full-size values for drawing, shifted ones for cuts.
struct Placement {
    int64_t W = 0, H = 0, X = 0, Y = 0, S = 0;
    int64_t Ws = 0, Hs = 0, Xs = 0, Ys = 0, Ss = 0;
    E::Resolution resolution = E::RESOLUTION_NONE;
};

bool FitsInt32(double value) {
    return std::isfinite(value) && value > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
           value < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0;
}

bool FitsInt(int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Returns: 0; 2 for a resolution outside 1..4 or an origin or parallax (or a
// window derived from them) that does not fit in 32 bits.
Status Place(unsigned int width, unsigned int height, double originX, double originY, double parallax,
             E::Resolution resolution, Placement* out) {
    if (resolution < E::RESOLUTION_FULL || resolution > E::RESOLUTION_EIGHTH)
        return ERROR_INVALID_ARG;
    if (!FitsInt32(originX) || !FitsInt32(originY) || !FitsInt32(parallax))
        return ERROR_INVALID_ARG;
    const unsigned int shift = resolution - E::RESOLUTION_FULL;
    Placement p;
    p.resolution = resolution;
    p.W = width;
    p.H = height;
    p.X = static_cast<int64_t>(originX);
    p.Y = static_cast<int64_t>(originY);
    p.S = static_cast<int64_t>(parallax);
    p.Ws = p.W >> shift;
    p.Hs = p.H >> shift;
    p.Xs = p.X >> shift;
    p.Ys = p.Y >> shift;
    p.Ss = p.S >> shift;
    // Every window corner and box corner used later must fit the int
    // arguments of the image calls.
    for (int64_t v : {p.X - p.S, p.X + p.S, -p.Ys, p.Hs - 1 - p.Ys, p.Ss - p.Xs, -p.Ss - p.Xs, p.Ws - 1 + p.Ss - p.Xs,
                      p.Ws - 1 - p.Ss - p.Xs})
        if (!FitsInt(v))
            return ERROR_INVALID_ARG;
    *out = p;
    return ERROR_OKAY;
}

unsigned int AlphaChannels(E::ColorSpace colorSpace) {
    return SXMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(colorSpace);
}

// Cuts the eye's frame window (eye -1 left, +1 right) out of the cached
// title. Returns: 0; 24 when the title or its resolution is not cached; the
// cut's failure.
Status CutFromCache(const Manager::Cache& cache, std::mutex& lock, const std::string& identity, const Placement& p,
                    int eye, SXMediaPlayerImage* out) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(identity);
    if (found == cache.end())
        return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
    SXMediaPlayerImage* source = found->second->GetImage(static_cast<E::ImageTypes>(Manager::CacheKey(p.resolution)));
    if (source == nullptr)
        return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
    const int64_t left = -p.Xs - eye * p.Ss;
    return source->GetSubImage(static_cast<int>(-p.Ys), static_cast<int>(left), static_cast<int>(p.Hs - 1 - p.Ys),
                               static_cast<int>(p.Ws - 1 + left), out);
}

// Draws one eye's title at full size and reduces it to the resolution.
// The text is measured once per text renderer use (measured tells).
struct Drawer {
    SXMediaPlayerTextRenderer text;
    bool measured = false;
    int originX = 0, originY = 0;

    Status Measure(const std::string& title) {
        if (measured)
            return ERROR_OKAY;
        const Status result =
            text.ComputeBoundingBox(title, nullptr, nullptr, nullptr, nullptr, &originX, &originY, nullptr, nullptr);
        measured = result == ERROR_OKAY;
        return result;
    }

    Status Draw(const std::string& title, const Placement& p, int eye, E::ColorSpace colorSpace, E::BitDepth bitDepth,
                SXMediaPlayerImage* out, SXMediaPlayerImage* scratch, std::mutex* scratchLock) {
        Status result = Measure(title);
        if (result != ERROR_OKAY)
            return result;
        const double x = static_cast<double>(p.X + eye * p.S) + originX;
        const double y = static_cast<double>(p.Y) + originY;
        const auto paint = [&](SXMediaPlayerImage* image) {
            Status r = image->Alloc(static_cast<unsigned int>(p.W), static_cast<unsigned int>(p.H), colorSpace,
                                    bitDepth, AlphaChannels(colorSpace));
            if (r == ERROR_OKAY)
                r = image->FillWithBlack();
            if (r == ERROR_OKAY)
                r = text.Render(title, image, x, y);
            return r;
        };
        if (p.resolution == E::RESOLUTION_FULL)
            return paint(out);
        if (scratch == nullptr)
            return ERROR_INVALID_OBJECT;
        std::unique_lock<std::mutex> guard;
        if (scratchLock != nullptr)
            guard = std::unique_lock<std::mutex>(*scratchLock);
        result = paint(scratch);
        if (result == ERROR_OKAY)
            result = out->CopyAtResolution(scratch, p.resolution);
        return result;
    }
};

// Resets an image to the parked size in its own format and gives it back.
void Park(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImage* image) {
    if (image == nullptr)
        return;
    E::ColorSpace colorSpace = E::COLORSPACE_BGRA;
    E::BitDepth bitDepth = E::BITDEPTH_8;
    if (image->GetColorSpace(&colorSpace) != ERROR_OKAY || image->GetBitDepth(&bitDepth) != ERROR_OKAY) {
        colorSpace = E::COLORSPACE_BGRA;
        bitDepth = E::BITDEPTH_8;
    }
    image->AllocToDefinitiveProperties(kParkedWidth, kParkedHeight, colorSpace, bitDepth, AlphaChannels(colorSpace));
    renderer->ReleaseImage(image);
}

// Takes an image from the pool. Returns: 0; the pool's failure; 5 for none.
Status Acquire(SXMediaPlayerRendererVisual* renderer, const Placement& p, SXMediaPlayerImage** image) {
    const Status result =
        renderer->AcquireAvailableImage(image, static_cast<unsigned int>(p.Ws), static_cast<unsigned int>(p.Hs));
    if (result != ERROR_OKAY)
        return result;
    return *image == nullptr ? ERROR_OP_FAILED : ERROR_OKAY;
}

// Fills both eyes' images of one title (the right one only for stereo),
// from the cache where it holds the title, else drawn.
Status MakeEyes(SXMediaPlayerRendererVisual* renderer, const Manager::Cache& cache, std::mutex& cacheLock,
                const std::string& identity, const std::string& title, const SXMediaPlayerStringAttribute& style,
                const Placement& p, bool stereo, E::ColorSpace colorSpace, E::BitDepth bitDepth,
                SXMediaPlayerImage* scratch, std::mutex* scratchLock, SXMediaPlayerImage* images[2]) {
    Drawer drawer;
    drawer.text.SetStringAttribute(style.AtRes(E::RESOLUTION_FULL));
    Status result = ERROR_OKAY;
    if (images[0] == nullptr && (result = Acquire(renderer, p, &images[0])) != ERROR_OKAY)
        return result;
    if (CutFromCache(cache, cacheLock, identity, p, -1, images[0]) != ERROR_OKAY) {
        result = drawer.Draw(title, p, -1, colorSpace, bitDepth, images[0], scratch, scratchLock);
        if (result != ERROR_OKAY)
            return result;
    }
    if (!stereo)
        return ERROR_OKAY;
    if (images[1] == nullptr && (result = Acquire(renderer, p, &images[1])) != ERROR_OKAY)
        return result;
    if (p.S == 0)
        return images[1]->Copy(images[0]);
    if (CutFromCache(cache, cacheLock, identity, p, 1, images[1]) == ERROR_OKAY)
        return ERROR_OKAY;
    return drawer.Draw(title, p, 1, colorSpace, bitDepth, images[1], scratch, scratchLock);
}

class TitleThreadData : public SXMediaPlayerSourceStageThreadData<Request> {
public:
    TitleThreadData(SXMediaPlayerRendererVisual* renderer, const Manager::Cache* cache, std::mutex* cacheLock)
        : SXMediaPlayerSourceStageThreadData<Request>(renderer), cache_(cache), cacheLock_(cacheLock) {}

protected:
    void DoUnitOfWork() override {
        Request request;
        if (!TakeFront(&request))
            return;
        Placement p;
        if (Place(request.frameWidth, request.frameHeight, request.originX, request.originY, request.parallax,
                  request.resolution, &p) != ERROR_OKAY)
            return;
        SXMediaPlayerImage* images[2] = {nullptr, nullptr};
        Status result = Acquire(renderer_, p, &images[0]);
        if (result == ERROR_OKAY) {
            images[0]->SetGUID(request.leftEyeGUID);
            if (request.stereo && (result = Acquire(renderer_, p, &images[1])) == ERROR_OKAY)
                images[1]->SetGUID(request.rightEyeGUID);
        }
        if (result == ERROR_OKAY)
            result = MakeEyes(renderer_, *cache_, *cacheLock_, request.entryGUID.Get(), request.titleText,
                              request.attributes, p, request.stereo, E::COLORSPACE_BGRA, E::BITDEPTH_8, &scratch_,
                              nullptr, images);
        Deliver(images, result == ERROR_OKAY);
    }

private:
    const Manager::Cache* const cache_;  // the manager's
    std::mutex* const cacheLock_;        // the manager's cache data lock
    SXMediaPlayerImage scratch_;         // the thread's own, not pooled
};

}  // namespace

SXMediaPlayerTitleGeneratorManager::SXMediaPlayerTitleGeneratorManager(SXMediaPlayerRendererVisual* renderer)
    : SXMediaPlayerRendererVisualMember(renderer) {}

SXMediaPlayerTitleGeneratorManager::~SXMediaPlayerTitleGeneratorManager() {
    SXMediaPlayerTitleGeneratorManager::ShutDownAsync(true);
    ClearTitles();
    std::lock_guard<std::mutex> guard(scratchLock_);
    if (scratch_ != nullptr && renderer_ != nullptr)
        renderer_->ReleaseImage(scratch_);
    scratch_ = nullptr;
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerTitleGeneratorManager::CreateMainThreadData() {
    return std::make_unique<TitleThreadData>(renderer_, &cache_, &cacheDataLock_);
}

Status SXMediaPlayerTitleGeneratorManager::ShutDownAsync(bool) {
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

Status SXMediaPlayerTitleGeneratorManager::QueueGenerationRequests(const Requests& requests) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<TitleThreadData>([&](TitleThreadData& data) { return data.Queue(requests); });
}

Status SXMediaPlayerTitleGeneratorManager::Cancel(const std::set<std::string>& keys) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<TitleThreadData>([&](TitleThreadData& data) {
        data.Cancel(keys);
        return ERROR_OKAY;
    });
}

Status SXMediaPlayerTitleGeneratorManager::GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid() || renderer_ == nullptr)
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> operation(cacheOperationLock_);
    if (!record->initialised)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    Status last = ERROR_OKAY;
    for (SXMediaPlayerPlayListRenderInfoVisualNode* plain : record->nodes) {
        auto* node = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync*>(plain);
        if (node == nullptr)
            continue;
        unsigned int width = 0, height = 0;
        E::ColorSpace colorSpace{};
        E::BitDepth bitDepth{};
        E::Resolution resolution{};
        bool stereo = false;
        if (record->GetFrameDimensions(&width, &height) != ERROR_OKAY ||
            record->GetRenderColorSpace(&colorSpace) != ERROR_OKAY || record->GetBitDepth(&bitDepth) != ERROR_OKAY ||
            record->GetResolution(&resolution) != ERROR_OKAY || record->GetStereo(&stereo) != ERROR_OKAY)
            continue;
        SXMediaPlayerImage* images[2] = {node->leftEyeImage, node->rightEyeImage};
        node->leftEyeImage = node->rightEyeImage = nullptr;
        Placement p;
        last = Place(width, height, node->originX, node->originY, node->parallax, resolution, &p);
        if (last == ERROR_OKAY && resolution != E::RESOLUTION_FULL) {
            std::lock_guard<std::mutex> guard(scratchLock_);
            if (scratch_ == nullptr)
                last = renderer_->AcquireAvailableImage(&scratch_, width, height);
            if (last == ERROR_OKAY && scratch_ == nullptr)
                last = ERROR_OP_FAILED;
        }
        if (last == ERROR_OKAY)
            last = MakeEyes(renderer_, cache_, cacheDataLock_, node->entryGUID.Get(), node->titleText, node->attributes,
                            p, stereo, colorSpace, bitDepth, scratch_, &scratchLock_, images);
        if (last != ERROR_OKAY) {
            for (SXMediaPlayerImage*& image : images)
                if (image != nullptr)
                    renderer_->ReleaseImage(image);
            images[0] = images[1] = nullptr;
        }
        node->leftEyeImage = images[0];
        node->rightEyeImage = stereo ? images[1] : nullptr;
        if (!stereo && images[1] != nullptr)
            renderer_->ReleaseImage(images[1]);
    }
    return last;
}

Status SXMediaPlayerTitleGeneratorManager::PrepareTitles() {
    if (!IsValid() || renderer_ == nullptr)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerPlayListRenderInfoVisual record;
    Status result = renderer_->GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::TypeVisualTitle, &record);
    if (result != ERROR_OKAY)
        return result;
    std::lock_guard<std::mutex> operation(cacheOperationLock_);
    std::lock_guard<std::mutex> data(cacheDataLock_);
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(&record);
    E::ColorSpace colorSpace = E::COLORSPACE_BGRA;
    E::BitDepth bitDepth = E::BITDEPTH_8;
    if (record.GetRenderColorSpace(&colorSpace) != ERROR_OKAY || record.GetBitDepth(&bitDepth) != ERROR_OKAY) {
        colorSpace = E::COLORSPACE_BGRA;
        bitDepth = E::BITDEPTH_8;
    }
    const unsigned int alpha = AlphaChannels(colorSpace);
    for (SXMediaPlayerPlayListRenderInfoVisualNode* plain : record.nodes) {
        if (cache_.size() >= maxPrerendered_.load())
            break;
        auto* node = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeTitle*>(plain);
        if (node == nullptr)
            continue;
        const std::string identity = node->entryGUID.Get();
        if (cache_.count(identity) != 0)
            continue;
        SXMediaPlayerTextRenderer text(node->attributes.AtRes(E::RESOLUTION_FULL));
        unsigned int width = 0, height = 0;
        int originX = 0, originY = 0;
        SXMediaPlayerImage* images[3] = {nullptr, nullptr, nullptr};
        result = text.ComputeBoundingBox(node->titleText, &width, &height, nullptr, nullptr, &originX, &originY,
                                         nullptr, nullptr);
        const auto grown = [](unsigned int size) {
            return static_cast<unsigned int>(static_cast<double>(size) * 1.5 + 0.5);
        };
        const unsigned int fullWidth = grown(width), fullHeight = grown(height);
        for (int i = 0; i < 3 && result == ERROR_OKAY; ++i) {
            result = renderer_->AcquireAvailableImage(&images[i], fullWidth >> i, fullHeight >> i);
            if (result == ERROR_OKAY && images[i] == nullptr)
                result = ERROR_OP_FAILED;
        }
        if (result == ERROR_OKAY)
            result = images[0]->Alloc(fullWidth, fullHeight, colorSpace, bitDepth, alpha);
        if (result == ERROR_OKAY)
            result = images[0]->FillWithBlack();
        if (result == ERROR_OKAY)
            result = text.Render(node->titleText, images[0], originX, originY);
        if (result == ERROR_OKAY)
            result = images[1]->CopyAtResolution(images[0], E::RESOLUTION_HALF);
        if (result == ERROR_OKAY)
            result = images[2]->CopyAtResolution(images[0], E::RESOLUTION_QUARTER);
        auto set = std::make_unique<SXMediaPlayerImageSet>();
        for (int i = 0; i < 3 && result == ERROR_OKAY; ++i)
            result = set->SetImage(static_cast<E::ImageTypes>(CacheKey(E::RESOLUTION_FULL + i)), images[i]);
        if (result != ERROR_OKAY) {
            for (SXMediaPlayerImage* image : images)
                Park(renderer_, image);
            continue;
        }
        cache_.emplace(identity, std::move(set));
    }
    return ERROR_OKAY;
}

void SXMediaPlayerTitleGeneratorManager::ClearCacheEntries(const std::string* only) {
    std::lock_guard<std::mutex> operation(cacheOperationLock_);
    std::lock_guard<std::mutex> data(cacheDataLock_);
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (only != nullptr && it->first != *only) {
            ++it;
            continue;
        }
        for (unsigned int resolution = E::RESOLUTION_FULL; resolution <= E::RESOLUTION_QUARTER; ++resolution) {
            SXMediaPlayerImage* image = it->second->GetImage(static_cast<E::ImageTypes>(CacheKey(resolution)));
            if (renderer_ != nullptr)
                Park(renderer_, image);
        }
        it = cache_.erase(it);
    }
}

Status SXMediaPlayerTitleGeneratorManager::ClearTitles() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    ClearCacheEntries(nullptr);
    return ERROR_OKAY;
}

Status SXMediaPlayerTitleGeneratorManager::ClearTitle(const std::string& titleKey) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    ClearCacheEntries(&titleKey);
    return ERROR_OKAY;
}

Status SXMediaPlayerTitleGeneratorManager::SetMaxPrerenderedTitles(unsigned int count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    maxPrerendered_ = count;
    return ERROR_OKAY;
}

Status SXMediaPlayerTitleGeneratorManager::GetMaxPrerenderedTitles(unsigned int* count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (count == nullptr)
        return ERROR_INVALID_ARG;
    *count = maxPrerendered_;
    return ERROR_OKAY;
}

size_t SXMediaPlayerTitleGeneratorManager::CachedTitleCount() {
    std::lock_guard<std::mutex> data(cacheDataLock_);
    return cache_.size();
}

Status SXMediaPlayerTitleGeneratorManager::GetCachedImageDimensions(const std::string& titleKey, unsigned int imageKey,
                                                                    unsigned int* width, unsigned int* height) {
    if (width == nullptr || height == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> data(cacheDataLock_);
    auto found = cache_.find(titleKey);
    if (found == cache_.end())
        return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
    const SXMediaPlayerImage* image = found->second->GetImage(static_cast<E::ImageTypes>(imageKey));
    if (image == nullptr)
        return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
    return image->GetDimensions(width, height);
}
