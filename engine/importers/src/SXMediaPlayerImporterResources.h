// Where an importer's stage takes its images and compressed-sample buffers
// from and gives them back to: the visual renderer's pools when there is a
// renderer, otherwise the image pool and the sample-buffer pool it was
// given, and where decoded images leave for. Shared by the sample fetcher
// and the intermediate codec's, the H.264 and the JPEG importers.
//
// Ownership: nothing is owned. Threading: the pools lock themselves; any
// thread.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

struct SXMediaPlayerImporterResources {
    SXMediaPlayerRendererVisual* renderer = nullptr;
    SXMediaPlayerImageManager* images = nullptr;
    SXMediaPlayerSampleBufferManager* samples = nullptr;

    // The renderer when there is one, else the two pools.
    static SXMediaPlayerImporterResources Of(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImageManager* images,
                                             SXMediaPlayerSampleBufferManager* samples) {
        SXMediaPlayerImporterResources resources;
        if (renderer != nullptr) {
            resources.renderer = renderer;
        } else {
            resources.images = images;
            resources.samples = samples;
        }
        return resources;
    }

    // Whether images and sample buffers can be had at all.
    bool Usable() const { return renderer != nullptr || (images != nullptr && samples != nullptr); }

    // A sample buffer from the renderer, else from the sample-buffer pool.
    // Returns: 0 with *buffer set; 4 (ERROR_INVALID_OP) with neither; the
    // pool's failure.
    SXMediaPlayerError::Type AcquireSampleBuffer(SXMediaPlayerSampleBuffer** buffer) const {
        if (renderer != nullptr)
            return renderer->AcquireAvailableSampleBuffer(buffer);
        if (samples != nullptr)
            return samples->AcquireAvailableSampleBuffer(buffer);
        return SXMediaPlayerError::ERROR_INVALID_OP;
    }
    // Gives a buffer back where it came from; nothing for null.
    void ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer) const {
        if (buffer == nullptr)
            return;
        if (renderer != nullptr)
            renderer->ReleaseSampleBuffer(buffer);
        else if (samples != nullptr)
            samples->ReleaseSampleBuffer(buffer);
    }

    // An image of any size from the renderer, else from the image pool.
    // Returns: 0 with *image set; 4 (ERROR_INVALID_OP) with neither; the
    // pool's failure.
    SXMediaPlayerError::Type AcquireImage(SXMediaPlayerImage** image) const { return AcquireImage(image, 0, 0); }
    // The same for the size hint width x height (0 x 0: any size).
    SXMediaPlayerError::Type AcquireImage(SXMediaPlayerImage** image, unsigned int width, unsigned int height) const {
        if (renderer != nullptr)
            return renderer->AcquireAvailableImage(image, width, height);
        if (images != nullptr)
            return images->AcquireAvailableImage(image, width, height);
        return SXMediaPlayerError::ERROR_INVALID_OP;
    }
    // Gives an image back where it came from; nothing for null.
    void ReleaseImage(SXMediaPlayerImage* image) const {
        if (image == nullptr)
            return;
        if (renderer != nullptr)
            renderer->ReleaseImage(image);
        else if (images != nullptr)
            images->ReleaseImage(image);
    }

    // Queues a decoded image on the renderer's image originator and wakes
    // it once: the originator takes one image per wake-up. Returns: 0; 4
    // (ERROR_INVALID_OP) without a renderer; the originator's failure. On
    // failure the image stays the caller's.
    SXMediaPlayerError::Type HandOverImage(SXMediaPlayerImage* image) const {
        if (renderer == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_OP;
        const SXMediaPlayerError::Type status = renderer->QueueImageOnRenderPipelineImageOriginator(image);
        if (status == SXMediaPlayerError::ERROR_OKAY)
            renderer->PumpRenderPipelineImageOriginator(1);
        return status;
    }
};

// The keys (request and image GUID texts) an asynchronous importer's Cancel
// gives while its thread decodes a frame. After each frame the thread takes
// them all and drops the frame's images that they name.
//
// Threading: Add from the control thread, Take from the decoding thread.
class SXMediaPlayerImporterCancelledKeys {
public:
    // The keys taken after a frame.
    struct Taken {
        std::set<std::string> keys;
        // Whether the image (by its GUID text) or its request was cancelled;
        // false for null.
        bool Drops(const SXMediaPlayerImage* image, const std::string& requestKey) const {
            return image != nullptr && !keys.empty() &&
                   (keys.count(requestKey) != 0 || keys.count(image->GetGUID().Get()) != 0);
        }
    };

    void Add(const std::set<std::string>& keys) {
        std::lock_guard<std::mutex> guard(lock_);
        keys_.insert(keys.begin(), keys.end());
    }
    // The keys cancelled since the last call; they are forgotten.
    Taken Take() {
        Taken taken;
        std::lock_guard<std::mutex> guard(lock_);
        taken.keys.swap(keys_);
        return taken;
    }

private:
    std::mutex lock_;
    std::set<std::string> keys_;  // guarded by lock_
};
