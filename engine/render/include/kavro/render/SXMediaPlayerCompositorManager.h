// The compositor: layers the finished source images of each output frame
// into that frame's image set, over the frame's background colour, in the
// order of the frame's render record.
//
// Asynchronous path: every image that leaves conversion, scaling and effects
// is queued here (QueueImage) and the stage pumped. The stage's master thread
// files each image under its GUID; the first image of a frame makes the
// stage's own copy of the frame's render record and the frame's output set
// (one image per eye plus the extra types the presentation needs), filled
// with the background. The sweep thread composites the record's nodes front
// to back, one node at a time, as soon as a node's images have arrived and
// every earlier node is done: the target replaced by the source when it
// covers the frame exactly and opaquely, whole rows copied for an opaque
// vertically shifted source, otherwise a banded blend on the sweep's worker
// threads. A complete set goes to the finisher; a frame whose blend fails or
// whose set cannot be made goes to the cancel stage. A safety thread wakes
// the sweep every 500 ms, so cancelled frames are dropped even when no image
// arrives.
//
// Synchronous path: GetImageSetSync composites the nodes of a synchronous
// record, whose images the earlier synchronous stages have put in the nodes,
// on the caller's thread with the manager's own workers.
//
// On the texture path (the shared OpenGL context reports it) the stage uses
// one worker and composites through SXMediaCompositorKilPipeline on the
// graphics processor.
//
// Ownership: a queued image is the stage's; it goes to an output set, back
// to the renderer's pool, or into the frame's record when it replaces a set
// image. The stage owns its record copies and the sets being built until
// they reach the finisher. Threading: QueueImage, Cancel, start and stop may
// be called from any thread but the stage's own; GetImageSetSync from one
// thread at a time. Lock order: the frames-in-progress lock before a record
// queue's lock before the filed-image lock.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/kil/kil_image.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImage;
class SXMediaPlayerImageSet;
class SXMediaPlayerPlayListRenderInfoVisual;
class SXMediaPlayerPlayListRenderInfoVisualNode;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;
class SXMediaPlayerCompositorWorkerPool;

// Composites layers on the graphics processor: up to kMaxSources source
// images per eye are gathered with their node's opacity and origin, then one
// composite render draws them over the destination images. Kil pipelines are
// kept per input and output description, each compiled once.
//
// Ownership: the object owns its pipelines; the images stay the caller's and
// must live until process has run. Threading: one thread at a time; every
// OpenGL step (uploads, pipeline creation, the render, destruction) runs
// under the shared OpenGL context's lock.
class SXMediaCompositorKilPipeline {
public:
    using Status = SXMediaPlayerError::Type;
    static constexpr int kMaxSources = 10;

    // workerOwned marks the objects of worker threads (1) against the
    // manager's own (0).
    explicit SXMediaCompositorKilPipeline(bool workerOwned = false);
    SXMediaCompositorKilPipeline(const SXMediaCompositorKilPipeline&) = delete;
    SXMediaCompositorKilPipeline& operator=(const SXMediaCompositorKilPipeline&) = delete;
    // Destroys every cached pipeline.
    ~SXMediaCompositorKilPipeline();

    // Gives the image a texture when it has none, uploads its pixels and
    // appends it as a source of that eye with the node's opacity and origin
    // (offsets 0 when the node's origin is disabled). An eye that holds
    // kMaxSources already first composites them into the destinations set
    // with addDst*Img. Returns: 0; 2 for a null node or image; 5 when the
    // texture cannot be made or filled, or the eye is full without a
    // destination to composite into; process's failure.
    Status addSrcLeftImg(const SXMediaPlayerPlayListRenderInfoVisualNode* node, SXMediaPlayerImage* image);
    Status addSrcRightImg(const SXMediaPlayerPlayListRenderInfoVisualNode* node, SXMediaPlayerImage* image);
    // Gives the image a texture as above and makes it that eye's destination
    // (opacity 1, offsets 0). Returns: 0; 2 for null; 5.
    Status addDstLeftImg(SXMediaPlayerImage* image);
    Status addDstRightImg(SXMediaPlayerImage* image);
    // Draws the gathered sources of each eye over its destination (the right
    // eye only when it holds sources and a right destination is given),
    // marks the destinations' textures as their valid copies and empties
    // both source lists; the destinations stay set. Returns: the kil status (0, or 1 when no pipeline
    // can be had or the render fails).
    int process(SXMediaPlayerImage* leftDestination, SXMediaPlayerImage* rightDestination);
    // The cached pipeline for an image's size and layout, made, initialised
    // on the shared context and compiled on first use. Returns: the
    // pipeline, or null.
    kil_pipeline* getPipeline(SXMediaPlayerImage* image);

    // Empties both source lists without compositing and forgets the
    // destinations.
    void resetSourceCounts();
    int leftSourceCount() const { return leftCount_; }
    int rightSourceCount() const { return rightCount_; }
    // Whether either eye holds kMaxSources sources.
    bool isFull() const { return leftCount_ >= kMaxSources || rightCount_ >= kMaxSources; }
    size_t cachedPipelineCount() const { return pipelines_.size(); }
    bool isWorkerOwned() const { return workerOwned_; }

private:
    // Texture made when missing, then the pixels uploaded. Returns: 0; 5.
    static Status Upload(SXMediaPlayerImage* image);
    Status SetDestination(kil_pipeline_composite_layer* layer, SXMediaPlayerImage** slot, SXMediaPlayerImage* image);
    Status AddSource(kil_pipeline_composite_layer* list, int* count,
                     const SXMediaPlayerPlayListRenderInfoVisualNode* node, SXMediaPlayerImage* image);

    std::map<std::string, kil_pipeline*> pipelines_;  // owned
    const bool workerOwned_;
    int leftCount_ = 0;
    int rightCount_ = 0;
    kil_pipeline_composite_layer left_[kMaxSources] = {};
    kil_pipeline_composite_layer right_[kMaxSources] = {};
    kil_pipeline_composite_layer leftDestination_ = {};
    kil_pipeline_composite_layer rightDestination_ = {};
    SXMediaPlayerImage* leftDestinationImage_ = nullptr;   // not owned
    SXMediaPlayerImage* rightDestinationImage_ = nullptr;  // not owned
};

class SXMediaPlayerCompositorManager : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;
    // Wake period of the safety thread.
    static constexpr unsigned int kSafetyPeriodMilliseconds = 500;

    // A stopped stage of the renderer (not owned; may be null, and then
    // images are only dropped) with its own pool of `workers` threads for
    // the synchronous path's blends on the CPU (a run's sweep has `workers`
    // of its own, one on the texture path). The stage is not valid when a
    // worker thread cannot be started.
    SXMediaPlayerCompositorManager(SXMediaPlayerRendererVisual* renderer, unsigned int workers);
    // Stops the stage, then the manager's own workers.
    ~SXMediaPlayerCompositorManager() override;

    bool IsValid() const override;
    // Starts the master thread (which starts the sweep, its workers and the
    // safety thread). Returns: 0; 1 when not valid; 18 when started; 5 when
    // the run's data cannot be made.
    Status StartUpAsync() override;
    // Stops every thread of the run (always joined) and gives back what the
    // run holds. Returns: 0; 1 when not valid; 15 when not running.
    Status ShutDownAsync(bool wait) override;

    unsigned int GetNumWorkers() const { return workers_; }

    // Takes a pipeline image for compositing; the caller pumps once after.
    // Returns: 0 (the stage owns it); 1 when not valid; 2 for null or a
    // non-pipeline image; 15 while stopped; 5 when its GUID is queued.
    Status QueueImage(SXMediaPlayerImage* image);
    // Drops the queued and filed images of the GUID texts and marks the
    // frames cancelled; the sweep drops their records and sets. Returns: 0;
    // 1 when not valid; 15 while stopped.
    Status Cancel(const std::set<unsigned int>& frames, const std::set<std::string>& guids);

    // Composites the synchronous record's nodes into the set (type 8, type 16
    // for stereo, and the other types the renderer requires), consuming the
    // nodes. Returns: 0; 1 when not valid; 2 for a null record or set, or a
    // refused band; 5 without a type-8 image, for a node without a left
    // image or not synchronous, or a failed composite on the graphics
    // processor; 21 for a parallax on the CPU; the pool's and the images'
    // failures. On failure the set is empty and every node consumed.
    Status GetImageSetSync(SXMediaPlayerPlayListRenderInfoVisualSync* record, SXMediaPlayerImageSet* set);

    // Brings every node's origin to the record's render resolution (from the
    // resolution it is expressed at), under the record's lock.
    static void RescaleNodeOrigins(SXMediaPlayerPlayListRenderInfoVisual* record);

    // What the running stage holds now (0 while stopped).
    size_t NumRecords();
    size_t NumFiledImages();
    size_t NumFramesInProgress();

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;
    ThreadProcedure MainThreadProcedure() const override;

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    unsigned int workers_;
    // The synchronous path's band workers (owned).
    std::unique_ptr<SXMediaPlayerCompositorWorkerPool> pool_;
    bool valid_ = false;
    std::unique_ptr<SXMediaCompositorKilPipeline> kilPipeline_;
};
