// The image originator: the stage through which every image a source stage
// makes (importers, solid colours, titles, overlays) enters the routing. Its
// thread takes one queued image per wake-up, asks the renderer for the
// render node that asked for the image (by the image's GUID text, from the
// dispatcher's render list), stamps the image with the node's placement
// (playlist and entry frame, entry GUID, effect properties, time mapper,
// quarter turns, the node's scale times the image's own) and hands it to the
// renderer's router A. An image whose key was cancelled, that has no node or
// that the router refuses goes back to the image pool.
//
// Ownership: a queued image is the stage's; images still queued at stop go
// back to the pool. Effect properties from a lookup end in the image or are
// deleted. Threading: QueueImage, Cancel and Pump from any thread but the
// stage's own. Lock order: the stage lock, the queue's lock, the
// cancelled-key lock; the thread never holds two of them.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImage;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerRenderPipelineImageOriginator : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    // A stopped stage of the renderer (not owned; may be null, and then
    // images are only forgotten).
    explicit SXMediaPlayerRenderPipelineImageOriginator(SXMediaPlayerRendererVisual* renderer);
    ~SXMediaPlayerRenderPipelineImageOriginator() override;

    // Stops the thread (always joined); queued images go back to the pool.
    // Returns: 0; 1 when not valid; 15 when not running.
    Status ShutDownAsync(bool join) override;

    // Queues the image; does not wake the thread. Returns: 0 (the stage owns
    // it); 1 when not valid or without data of this stage; 2 for null or an
    // image that is not a pipeline image; 15 while stopped; 5 when an image
    // with its key is queued. On any code but 0 the caller keeps the image.
    Status QueueImage(SXMediaPlayerImage* image);
    // Gives the queued images of the keys back to the pool and remembers the
    // keys, so that the thread drops such an image it is stamping now.
    // Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& keys);

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
};
