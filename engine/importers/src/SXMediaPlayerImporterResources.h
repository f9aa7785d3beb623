// Where an importer's stage takes its images and compressed-sample buffers
// from and gives them back to: the visual renderer's pools when there is a
// renderer, otherwise the image pool and the sample-buffer pool it was
// given. Shared by the sample fetcher, the intermediate codec's importers
// and the JPEG importers.
//
// Ownership: nothing is owned. Threading: the pools lock themselves; any
// thread.
#pragma once

#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/playlist/SXMediaPlayerError.h"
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
};
