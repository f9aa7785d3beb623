/*
 * Gives each freshly made image its place in the playlist before it enters the renderer's routers.
 * QueueImage files the image with the stage's thread; a unit of work takes one image, stamps it
 * with what the renderer reports for its key, drops it if it was cancelled meanwhile, and
 * otherwise hands it to ImageRouterA. An image that no router took goes back through the queue's
 * GiveBack.
 */
#include "kavro/render/SXMediaPlayerRenderPipelineImageOriginator.h"

#include <mutex>
#include <vector>

#include "SXMediaPlayerCancellableImageQueue.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEffectProperty.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;

namespace {

// Belongs to the stage's thread: the queue, the looked-up values and the effect pointers live as
// long as it does. Its destructor deletes effects that no image has taken.
class OriginatorThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    explicit OriginatorThreadData(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

    ~OriginatorThreadData() override { DeleteEffects(); }

    Status Queue(SXMediaPlayerImageAsyncPipeline* image) { return images_.Queue(image); }
    void Cancel(const std::set<std::string>& keys) { images_.Cancel(keys); }

protected:
    void DoUnitOfWork() override {
        if (images_.Empty())
            return;
        effects_.clear();
        SXMediaPlayerImageAsyncPipeline* image = images_.TakeFront();
        if (image != nullptr) {
            SXMediaPlayerImage* stamped = image;
            if (Stamp(image) == ERROR_OKAY) {
                // The cancel check comes again after stamping, because a Cancel may arrive while
                // the image is out of the queue's front. A dropped image comes back as null and
                // must not be routed.
                stamped = images_.DropIfCancelled(stamped);
                // ERROR_OKAY from ImageRouterA means that a later stage holds the image, so the
                // pointer is cleared and GiveBack gets null. After a failure the image is still
                // ours and goes back.
                if (stamped != nullptr && renderer_ != nullptr && renderer_->ImageRouterA(stamped) == ERROR_OKAY)
                    stamped = nullptr;
            }
            images_.GiveBack(stamped);
        }
        DeleteEffects();
    }

private:
    // Writes the node's placement into the image; the looked-up effect
    // properties move into it. Returns: 0; the lookup's or the first failing
    // setter's code.
    Status Stamp(SXMediaPlayerImageAsyncPipeline* image) {
        if (renderer_ == nullptr)
            return ERROR_INVALID_OBJECT;
        unsigned int frame = 0, entryFrame = 0;
        double nodeX = 1.0, nodeY = 1.0;
        SXMediaPlayerEnums::CardinalRotation rotation = SXMediaPlayerEnums::CARDINALROTATION_NONE;
        Status result = renderer_->GetRenderInfoVisualNodeImageInfo(
            image->GetKey(), &frame, &entryFrame, &effects_, &nodeX, &nodeY, &rotation, &entryGUID_, &timeMapper_);
        if (result == ERROR_OKAY)
            result = image->SetEntryFrameIndex(entryFrame);
        if (result == ERROR_OKAY)
            result = image->SetPlayListIndex(frame);
        if (result == ERROR_OKAY)
            result = image->SetPlayListEntryGUID(entryGUID_);
        if (result == ERROR_OKAY) {
            result = image->SetEffectPropertyVector(effects_);
            // Clears the pointers without deleting the effects; otherwise DeleteEffects would free
            // objects that the image now uses.
            if (result == ERROR_OKAY)
                effects_.clear();  // the image owns them now
        }
        if (result == ERROR_OKAY)
            result = image->SetTimeMapper(timeMapper_);
        if (result == ERROR_OKAY)
            result = image->SetCardinalRotation(rotation);
        double sx = 1.0, sy = 1.0;
        if (result == ERROR_OKAY)
            result = image->GetScalingFactors(&sx, &sy);
        // The node's factors multiply those already on the image: a node factor of 0.5 on an image
        // at 1.5 gives 0.75.
        if (result == ERROR_OKAY)
            result = image->SetScalingFactors(nodeX * sx, nodeY * sy);
        return result;
    }

    void DeleteEffects() {
        for (SXMediaPlayerEffectProperty* effect : effects_)
            delete effect;
        effects_.clear();
    }

    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    // Initialised from renderer_, which must therefore stay declared before it.
    SXMediaPlayerCancellableImageQueue images_{renderer_};
    // The thread's own, kept from one image to the next.
    SXMediaPlayerCrossPlatformGUID entryGUID_;
    SXMediaPlayerPlayListRenderInfoTimeMapper timeMapper_;
    std::vector<SXMediaPlayerEffectProperty*> effects_;  // owned until an image takes them
};

}  // namespace

SXMediaPlayerRenderPipelineImageOriginator::SXMediaPlayerRenderPipelineImageOriginator(
    SXMediaPlayerRendererVisual* renderer)
    : renderer_(renderer) {}

SXMediaPlayerRenderPipelineImageOriginator::~SXMediaPlayerRenderPipelineImageOriginator() {
    // Called by its qualified name, so no virtual dispatch takes place, and the thread ends before
    // this object's members go.
    SXMediaPlayerRenderPipelineImageOriginator::ShutDownAsync(true);
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData>
SXMediaPlayerRenderPipelineImageOriginator::CreateMainThreadData() {
    return std::make_unique<OriginatorThreadData>(renderer_);
}

SXMediaPlayerError::Type SXMediaPlayerRenderPipelineImageOriginator::ShutDownAsync(bool) {
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

SXMediaPlayerError::Type SXMediaPlayerRenderPipelineImageOriginator::QueueImage(SXMediaPlayerImage* image) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The cast gives null both for a null image and for one that is not a pipeline image. Only
    // pipeline images carry the key and placement that the stamping needs.
    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    if (pipeline == nullptr)
        return ERROR_INVALID_ARG;
    return WithMainThreadData<OriginatorThreadData>([&](OriginatorThreadData& data) { return data.Queue(pipeline); });
}

SXMediaPlayerError::Type SXMediaPlayerRenderPipelineImageOriginator::Cancel(const std::set<std::string>& keys) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<OriginatorThreadData>([&](OriginatorThreadData& data) {
        data.Cancel(keys);
        return ERROR_OKAY;
    });
}
