// The solid-colour stage: a source stage that makes the images of the
// timeline's solid-colour layers. On the asynchronous path the dispatcher
// queues a frame's colour requests here and pumps once per request; the
// stage's thread fills one image per request (two for a stereo frame, each
// under its own GUID) and hands them to the image originator. On the
// synchronous path GetImagesSync fills the images straight into the colour
// nodes of a synchronous render record.
//
// Image sizes follow the request's resolution code: 1 full, 2 half, 3
// quarter, 4 eighth (each side shifted right); any other code makes no
// image. Colour spaces 3, 4, 6, 7 and 16 get one alpha channel.
//
// Ownership: queued requests are the stage's copies, dropped at stop; every
// image the stage fills goes to the originator or back to the image pool.
// Threading: the dispatcher queues and pumps, the renderer's cancel cancels,
// from any thread but the stage's own. Lock order: the stage lock, the
// request queue's lock, the cancelled-key lock.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerSolidColorGeneratorManager : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;
    using Request = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties;
    using Requests = std::vector<Request>;

    // A stopped stage of the renderer (not owned; may be null, and then the
    // thread drops every request).
    explicit SXMediaPlayerSolidColorGeneratorManager(SXMediaPlayerRendererVisual* renderer);
    ~SXMediaPlayerSolidColorGeneratorManager() override;

    // Stops the thread (always joined) and drops the queued requests.
    // Returns: 0; 1 when not valid; 15 when not running.
    Status ShutDownAsync(bool join) override;

    // Queues copies of the requests in order; does not wake the thread.
    // Returns: 0 (also for none); 1 when not valid or without data of this
    // stage; 15 while stopped; 5 at the first request whose key is queued
    // already (the requests after it are not queued).
    Status QueueGenerationRequests(const Requests& requests);
    // Drops the queued requests of the keys and remembers the keys, so that
    // the thread drops an image of one of them that it is filling now.
    // Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& keys);
    // Fills the images of every solid-colour node of the record (a second,
    // equal one in a stereo record) from the image pool; a node that fails
    // gets none. Returns: the last handled node's code (0 when none was
    // handled); 0 for null; 1 when the stage or the record is not valid.
    Status GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record);

    // The image slots of a synchronous node that pick chose, and the
    // normalised colour (red, green, blue, alpha) it is filled with.
    using SyncNodePicker = std::function<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*(
        SXMediaPlayerPlayListRenderInfoVisualNode* node, double colour[4])>;
    // The synchronous fill shared by the source stages that make flat
    // images: every node of the record that pick accepts gets an image of
    // the record's frame size at its resolution, in its render format,
    // filled with the colour pick gives (and an equal second one in a
    // stereo record); an image a slot still holds goes back to the pool
    // first, and a node that fails gets none. Returns: the last handled
    // node's code (0 when none was handled); 0 for null; 1 for an
    // uninitialised record or without a renderer.
    static Status FillSyncNodes(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerPlayListRenderInfoVisualSync* record,
                                const SyncNodePicker& pick);
    // FillSyncNodes with fully transparent images for the nodes of one sync
    // node class. Returns: as FillSyncNodes.
    template <typename SyncNode>
    static Status FillSyncNodesClear(SXMediaPlayerRendererVisual* renderer,
                                     SXMediaPlayerPlayListRenderInfoVisualSync* record) {
        return FillSyncNodes(renderer, record,
                             [](SXMediaPlayerPlayListRenderInfoVisualNode* node,
                                double*) -> SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension* {
                                 return dynamic_cast<SyncNode*>(node);
                             });
    }

    // The image size of a frame at a resolution code. Returns: true with
    // the size written for codes 1 to 4; false otherwise.
    static bool DimensionsAtResolution(unsigned int width, unsigned int height, unsigned int resolution,
                                       unsigned int* outWidth, unsigned int* outHeight);
    // The alpha-channel count an image of the colour space is allocated
    // with: 1 for 3, 4, 6, 7 and 16, else 0.
    static unsigned int AlphaChannelsFor(unsigned int colorSpace);

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
};
