/*
 * Composites lists of image layers onto a left and an optional right destination through OpenGL
 * pipelines. The add methods upload an image's texture and record a layer; process() then picks a
 * pipeline by the left destination's size, renders both lists in one call and empties them. A list
 * that is full is rendered early, so the left destination has to be set before that can happen.
 * Pipelines are cached for the object's life.
 */
#include <cstdio>
#include <mutex>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerCompositorManager.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;

namespace {

// Both channel orders of a compositing pipeline: red, green, blue, alpha.
constexpr uint32_t kPipelineOrder = 0x72676261u;

}  // namespace

SXMediaCompositorKilPipeline::SXMediaCompositorKilPipeline(bool workerOwned) : workerOwned_(workerOwned) {}

SXMediaCompositorKilPipeline::~SXMediaCompositorKilPipeline() {
    if (pipelines_.empty())
        return;
    // Destroying a pipeline is an OpenGL step too, so it needs the shared lock; with no pipelines
    // the shared context is left alone.
    WithSharedOpenGLContext([&] {
        for (auto& entry : pipelines_)
            kil_pipeline_destroy(entry.second);
        return 0;
    });
    pipelines_.clear();
}

SXMediaPlayerError::Type SXMediaCompositorKilPipeline::Upload(SXMediaPlayerImage* image) {
    if (image->getTexture() == nullptr && image->allocTexture() != ERROR_OKAY)
        return ERROR_OP_FAILED;
    return image->uploadTexture() == ERROR_OKAY ? ERROR_OKAY : ERROR_OP_FAILED;
}

SXMediaPlayerError::Type SXMediaCompositorKilPipeline::AddSource(kil_pipeline_composite_layer* list, int* count,
                                                                 const SXMediaPlayerPlayListRenderInfoVisualNode* node,
                                                                 SXMediaPlayerImage* image) {
    if (node == nullptr || image == nullptr)
        return ERROR_INVALID_ARG;
    if (*count >= kMaxSources) {
        // The list holds what one render takes: those layers go into the
        // destinations first, in order, so the new one lands over them.
        if (leftDestinationImage_ == nullptr)
            return ERROR_OP_FAILED;
        // Because process() empties both lists, a full left list also sends out the right one's
        // layers, and *count is 0 again below. The counts drop even if the render fails.
        if (process(leftDestinationImage_, rightDestinationImage_) != 0)
            return ERROR_OP_FAILED;
    }
    if (Upload(image) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    // Reached only after a successful upload, so a failed image leaves the list as it was. The
    // layer points at the image's texture, which must last until process().
    kil_pipeline_composite_layer& layer = list[*count];
    layer.image = image->getTexture();
    layer.opacity = node->opacity;
    layer.origin_x = node->ignoreOrigin ? 0.0 : node->originX;
    layer.origin_y = node->ignoreOrigin ? 0.0 : node->originY;
    layer.premultiplied = node->premultipliedAlpha ? 1 : 0;
    ++*count;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaCompositorKilPipeline::addSrcLeftImg(
    const SXMediaPlayerPlayListRenderInfoVisualNode* node, SXMediaPlayerImage* image) {
    return AddSource(left_, &leftCount_, node, image);
}

SXMediaPlayerError::Type SXMediaCompositorKilPipeline::addSrcRightImg(
    const SXMediaPlayerPlayListRenderInfoVisualNode* node, SXMediaPlayerImage* image) {
    return AddSource(right_, &rightCount_, node, image);
}

// Makes the image a layer at full opacity and origin 0, 0. The slot is set last, so a failed
// upload leaves the former destination in place and process() can tell by pointer which image is
// already uploaded.
SXMediaPlayerError::Type SXMediaCompositorKilPipeline::SetDestination(kil_pipeline_composite_layer* layer,
                                                                      SXMediaPlayerImage** slot,
                                                                      SXMediaPlayerImage* image) {
    if (image == nullptr)
        return ERROR_INVALID_ARG;
    if (Upload(image) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    *layer = {image->getTexture(), 1.0, 0.0, 0.0, 0};
    *slot = image;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaCompositorKilPipeline::addDstLeftImg(SXMediaPlayerImage* image) {
    return SetDestination(&leftDestination_, &leftDestinationImage_, image);
}

SXMediaPlayerError::Type SXMediaCompositorKilPipeline::addDstRightImg(SXMediaPlayerImage* image) {
    return SetDestination(&rightDestination_, &rightDestinationImage_, image);
}

// process() leaves the destinations set, so this has to run before their images go away; otherwise
// a later full list would be rendered into the old ones. The pipelines stay.
void SXMediaCompositorKilPipeline::resetSourceCounts() {
    leftCount_ = 0;
    rightCount_ = 0;
    leftDestinationImage_ = nullptr;
    rightDestinationImage_ = nullptr;
    leftDestination_ = {};
    rightDestination_ = {};
}

int SXMediaCompositorKilPipeline::process(SXMediaPlayerImage* leftDestination, SXMediaPlayerImage* rightDestination) {
    int status = KIL_FAILURE;
    // The left destination is required, the right one optional. One that is already set is not
    // uploaded again, and any failure here leaves status at KIL_FAILURE.
    if (leftDestination != nullptr &&
        (leftDestination == leftDestinationImage_ || addDstLeftImg(leftDestination) == 0) &&
        (rightDestination == nullptr || rightDestination == rightDestinationImage_ ||
         addDstRightImg(rightDestination) == 0)) {
        kil_pipeline* pipeline = getPipeline(leftDestination);
        // With 3 left and 0 right layers the right destination is passed as null and is not marked
        // valid, even if one was given.
        const bool right = rightCount_ != 0 && rightDestination != nullptr;
        if (pipeline != nullptr) {
            status = WithSharedOpenGLContext([&] {
                return kil_pipeline_composite_render(pipeline, left_, leftCount_, right_, rightCount_,
                                                     &leftDestination_, right ? &rightDestination_ : nullptr);
            });
        }
        if (status == KIL_SUCCESS) {
            leftDestination->textureValid();
            if (right)
                rightDestination->textureValid();
        }
    }
    // The destinations stay set, so that a full list can be composited into
    // them again.
    leftCount_ = 0;
    rightCount_ = 0;
    return status;
}

kil_pipeline* SXMediaCompositorKilPipeline::getPipeline(SXMediaPlayerImage* image) {
    if (image == nullptr)
        return nullptr;
    kil_image_intrinsics input;
    kil_image_intrinsics output;
    image->setupIntrinsic(&input);
    image->setupIntrinsic(&output);
    // Overriding both orders leaves the size as the only part of the key that varies: a 1920 x
    // 1080 image gives "1920 1080 1920 1080" and then the same order number twice.
    input.order = kPipelineOrder;
    output.order = kPipelineOrder;
    char key[96];
    // Six ints of up to 11 characters, five spaces and the NUL take at most 72 bytes.
    std::snprintf(key, sizeof key, "%d %d %d %d %d %d", input.width, input.height, output.width, output.height,
                  static_cast<int>(input.order), static_cast<int>(output.order));
    auto found = pipelines_.find(key);
    if (found != pipelines_.end())
        return found->second;
    kil_opengl_context* context = SXGlobalOpenGLContext::instance()->openGLContext();
    if (context == nullptr)
        return nullptr;
    // A pipeline's own context shares the engine's, and an EGL context
    // current on one thread cannot be made current on another: every OpenGL
    // step of a pipeline runs under the shared context's lock.
    kil_pipeline* pipeline = WithSharedOpenGLContext([&]() -> kil_pipeline* {
        kil_pipeline* made = kil_pipeline_create(KIL_RUNMODE_OPENGL, &input, &output);
        if (made == nullptr)
            return nullptr;
        // A half-made pipeline is destroyed while the lock is still held. Only finished ones enter
        // the cache, so a failure is tried again at the next call.
        if (kil_pipeline_initialize(made, context) != 0 || kil_pipeline_filter_compile(made) != 0) {
            kil_pipeline_destroy(made);
            return nullptr;
        }
        return made;
    });
    if (pipeline != nullptr)
        pipelines_.emplace(key, pipeline);
    return pipeline;
}
