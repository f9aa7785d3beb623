#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"

#include <mutex>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/render/SXMediaPlayerSourceStageThreadData.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;
namespace E = SXMediaPlayerEnums;

namespace {

using Request = SXMediaPlayerSolidColorGeneratorManager::Request;

// An image of the size from the pool, named by guid when given, allocated in
// the format and filled with the colour. On failure *image is whatever was
// acquired (null or an image the caller gives back). Returns: 0; the
// failing step's code.
Status MakeFilled(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImage** image, unsigned int width,
                  unsigned int height, E::ColorSpace colorSpace, E::BitDepth bitDepth, double red, double green,
                  double blue, double alpha, const SXMediaPlayerCrossPlatformGUID* guid) {
    Status result = renderer->AcquireAvailableImage(image, width, height);
    if (result != ERROR_OKAY)
        return result;
    if (*image == nullptr)
        return ERROR_OP_FAILED;
    if (guid != nullptr)
        (*image)->SetGUID(*guid);
    result = (*image)->Alloc(width, height, colorSpace, bitDepth,
                             SXMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(colorSpace));
    if (result != ERROR_OKAY)
        return result;
    return (*image)->FillWithNormalizedRGB(red, green, blue, alpha);
}

// A second image of the first's size holding a copy of it. Returns: 0; the
// failing step's code.
Status MakeCopy(SXMediaPlayerRendererVisual* renderer, const SXMediaPlayerImage* first, unsigned int width,
                unsigned int height, SXMediaPlayerImage** second) {
    Status result = renderer->AcquireAvailableImage(second, width, height);
    if (result != ERROR_OKAY)
        return result;
    if (*second == nullptr)
        return ERROR_OP_FAILED;
    return (*second)->Copy(first);
}

// Gives the node's images back to the pool and clears its slots.
void ReleaseSlots(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension* node) {
    for (SXMediaPlayerImage** slot : {&node->leftEyeImage, &node->rightEyeImage}) {
        if (*slot != nullptr)
            renderer->ReleaseImage(*slot);
        *slot = nullptr;
    }
}

class SolidColorThreadData : public SXMediaPlayerSourceStageThreadData<Request> {
public:
    using SXMediaPlayerSourceStageThreadData<Request>::SXMediaPlayerSourceStageThreadData;

protected:
    void DoUnitOfWork() override {
        Request request;
        if (!TakeFront(&request))
            return;
        unsigned int width = 0, height = 0;
        if (!SXMediaPlayerSolidColorGeneratorManager::DimensionsAtResolution(request.frameWidth, request.frameHeight,
                                                                             request.resolution, &width, &height))
            return;
        SXMediaPlayerImage* images[2] = {nullptr, nullptr};
        Deliver(images, Fill(request, width, height, images) == ERROR_OKAY);
    }

private:
    // Fills the first image and, for stereo, its copy. Returns: 0; the
    // failing step's code (what was acquired stays in images).
    Status Fill(const Request& request, unsigned int width, unsigned int height, SXMediaPlayerImage* images[2]) {
        Status result = MakeFilled(renderer_, &images[0], width, height, request.colorSpace, request.bitDepth,
                                   request.red, request.green, request.blue, request.alpha, &request.leftEyeGUID);
        if (result != ERROR_OKAY || !request.stereo)
            return result;
        result = MakeCopy(renderer_, images[0], width, height, &images[1]);
        if (images[1] != nullptr)
            images[1]->SetGUID(request.rightEyeGUID);
        return result;
    }
};

}  // namespace

SXMediaPlayerSolidColorGeneratorManager::SXMediaPlayerSolidColorGeneratorManager(SXMediaPlayerRendererVisual* renderer)
    : renderer_(renderer) {}

SXMediaPlayerSolidColorGeneratorManager::~SXMediaPlayerSolidColorGeneratorManager() {
    SXMediaPlayerSolidColorGeneratorManager::ShutDownAsync(true);
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData>
SXMediaPlayerSolidColorGeneratorManager::CreateMainThreadData() {
    return std::make_unique<SolidColorThreadData>(renderer_);
}

SXMediaPlayerError::Type SXMediaPlayerSolidColorGeneratorManager::ShutDownAsync(bool) {
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

bool SXMediaPlayerSolidColorGeneratorManager::DimensionsAtResolution(unsigned int width, unsigned int height,
                                                                     unsigned int resolution, unsigned int* outWidth,
                                                                     unsigned int* outHeight) {
    if (resolution < E::RESOLUTION_FULL || resolution > E::RESOLUTION_EIGHTH)
        return false;
    const unsigned int shift = resolution - E::RESOLUTION_FULL;
    *outWidth = width >> shift;
    *outHeight = height >> shift;
    return true;
}

unsigned int SXMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(unsigned int colorSpace) {
    switch (colorSpace) {
        case 3:
        case 4:
        case 6:
        case 7:
        case 16:
            return 1;
        default:
            return 0;
    }
}

SXMediaPlayerError::Type SXMediaPlayerSolidColorGeneratorManager::QueueGenerationRequests(const Requests& requests) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<SolidColorThreadData>([&](SolidColorThreadData& data) { return data.Queue(requests); });
}

SXMediaPlayerError::Type SXMediaPlayerSolidColorGeneratorManager::Cancel(const std::set<std::string>& keys) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<SolidColorThreadData>([&](SolidColorThreadData& data) {
        data.Cancel(keys);
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerSolidColorGeneratorManager::GetImagesSync(
    SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return FillSyncNodes(renderer_, record,
                         [](SXMediaPlayerPlayListRenderInfoVisualNode* plain,
                            double colour[4]) -> SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension* {
                             auto* node = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync*>(plain);
                             if (node == nullptr)
                                 return nullptr;
                             colour[0] = node->red;
                             colour[1] = node->green;
                             colour[2] = node->blue;
                             colour[3] = node->alpha;
                             return node;
                         });
}

SXMediaPlayerError::Type SXMediaPlayerSolidColorGeneratorManager::FillSyncNodes(
    SXMediaPlayerRendererVisual* renderer, SXMediaPlayerPlayListRenderInfoVisualSync* record,
    const SyncNodePicker& pick) {
    if (record == nullptr)
        return ERROR_OKAY;
    if (!record->initialised || renderer == nullptr)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    Status last = ERROR_OKAY;
    for (size_t index = 0; index < record->nodes.size(); ++index) {
        double colour[4] = {0.0, 0.0, 0.0, 0.0};
        SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension* node = pick(record->nodes[index], colour);
        if (node == nullptr)
            continue;
        unsigned int frameWidth = 0, frameHeight = 0, width = 0, height = 0;
        E::ColorSpace colorSpace{};
        E::BitDepth bitDepth{};
        E::Resolution resolution{};
        bool stereo = false;
        if (record->GetFrameDimensions(&frameWidth, &frameHeight) != ERROR_OKAY ||
            record->GetRenderColorSpace(&colorSpace) != ERROR_OKAY || record->GetBitDepth(&bitDepth) != ERROR_OKAY ||
            record->GetResolution(&resolution) != ERROR_OKAY || record->GetStereo(&stereo) != ERROR_OKAY ||
            !DimensionsAtResolution(frameWidth, frameHeight, resolution, &width, &height))
            continue;
        // A slot that still holds an image from an earlier pass gives it back
        // rather than losing it.
        ReleaseSlots(renderer, node);
        last = MakeFilled(renderer, &node->leftEyeImage, width, height, colorSpace, bitDepth, colour[0], colour[1],
                          colour[2], colour[3], nullptr);
        if (last == ERROR_OKAY && stereo)
            last = MakeCopy(renderer, node->leftEyeImage, width, height, &node->rightEyeImage);
        if (last != ERROR_OKAY)
            ReleaseSlots(renderer, node);
    }
    return last;
}
