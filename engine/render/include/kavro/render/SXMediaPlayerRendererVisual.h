// The visual renderer as the import stage sees it: the owner of the render
// pipeline, to which the stages report what they settled for an image.
//
// This is the renderer's import-facing part only. It keeps the final
// scaling factors of each image (by the text of the image's or request's
// GUID) where the dispatcher looks them up when the image comes back, and
// answers the importers' calls on its pools and on the image originator and
// cancel stages: it owns neither pools nor stages yet, so those answer 1,
// as for a renderer that is not initialised.
//
// Threading: the factor table has its own lock; any thread.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;
class SXMediaPlayerSampleBuffer;

class SXMediaPlayerRendererVisual {
public:
    SXMediaPlayerRendererVisual() = default;
    SXMediaPlayerRendererVisual(const SXMediaPlayerRendererVisual&) = delete;
    SXMediaPlayerRendererVisual& operator=(const SXMediaPlayerRendererVisual&) = delete;
    virtual ~SXMediaPlayerRendererVisual() = default;

    bool IsValid() const { return valid_; }

    // Records the final horizontal and vertical scaling factors of the
    // image or request with the GUID text. Returns 0; 1 when the renderer
    // is not valid.
    virtual SXMediaPlayerError::Type UpdateScalingFactorsInDispatcher(const std::string& guid, double horizontal,
                                                                      double vertical);
    // The factors last recorded for the GUID text. Returns 0; 1 when not
    // valid; 2 for a null output; 24 when none were recorded.
    SXMediaPlayerError::Type GetScalingFactorsInDispatcher(const std::string& guid, double* horizontal,
                                                           double* vertical);
    // Forgets the factors of the GUID text (the image has been composited).
    void ForgetScalingFactorsInDispatcher(const std::string& guid);

    // The image pool and the sample-buffer pool, and the image originator
    // and cancel stages with their pumps. Each returns the pool's or stage's
    // result; 1 when the renderer has none (not initialised).
    virtual SXMediaPlayerError::Type AcquireAvailableImage(SXMediaPlayerImage** image, unsigned int width,
                                                           unsigned int height);
    virtual SXMediaPlayerError::Type ReleaseImage(SXMediaPlayerImage* image);
    virtual SXMediaPlayerError::Type AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer** buffer);
    virtual SXMediaPlayerError::Type ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer);
    virtual SXMediaPlayerError::Type QueueImageOnRenderPipelineImageOriginator(SXMediaPlayerImage* image);
    virtual SXMediaPlayerError::Type PumpRenderPipelineImageOriginator(unsigned int count);
    virtual SXMediaPlayerError::Type QueueCancelSetOnRenderPipelineCancelManager(const std::set<unsigned int>& frames);
    virtual SXMediaPlayerError::Type PumpRenderPipelineCancelManager(unsigned int count);

private:
    std::mutex factorsLock_;
    std::map<std::string, std::pair<double, double>> factors_;  // guarded by factorsLock_
    const bool valid_ = true;
};
