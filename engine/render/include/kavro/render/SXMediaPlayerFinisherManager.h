// The finisher: the last asynchronous render stage. It takes each composited
// image set from the compositor, swaps the two eyes when asked, derives the
// stereo display images the presentation needs (the set's entries above the
// two eyes) from the left and right images, and files the finished set with
// the renderer under its playlist frame index (InsertCompletedImage).
//
// On the CPU path the display images are made by the row kernels of
// SXMediaPlayer3DDisplayTypeUtilities, in row bands over a pool of workers;
// on the texture path (SXGlobalOpenGLContext) by a cached image-filter
// pipeline of the stereo filter per size, format and display type
// (SXMediaFinisherKilPipeline), under the shared context's lock.
//
// Ownership: a set queued with QueueImageSet is the stage's; it is filed
// with the renderer (which then owns it) or its images go back to the pool
// and it is deleted. Threading: every public operation may be called from any
// thread but the stage's own; the stage lock is taken before the set queue's
// lock, which is never held with the cancelled-frame lock. The manager keeps
// a second worker pool of its own for FinishImageSetSync; calls of
// FinishImageSetSync are serialized on it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerAsyncManager.h"

class KilPipelineInterface;
class SXMediaPlayerImage;
class SXMediaPlayerImageSet;
class SXMediaPlayerImageSetAsyncPipeline;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;

// The texture-path form of the stereo display conversions: one image-filter
// pipeline holding the stereo filter per key of sizes, channel orders and
// display type. Owned by one thread at a time (the manager's for the
// synchronous path, one per worker thread).
class SXMediaFinisherKilPipeline {
public:
    explicit SXMediaFinisherKilPipeline(bool workerOwned);
    SXMediaFinisherKilPipeline(const SXMediaFinisherKilPipeline&) = delete;
    SXMediaFinisherKilPipeline& operator=(const SXMediaFinisherKilPipeline&) = delete;
    // Destroys every cached pipeline (under the shared context's lock).
    ~SXMediaFinisherKilPipeline();

    // Renders the display type's conversion of left (input) and right
    // (background) into output's texture, under the shared OpenGL context's
    // lock: textures are made where missing, the eyes' pixels uploaded, and
    // the output's texture marked as its valid copy. Returns: 0; 1 when the
    // type has no filter, there is no shared context or a kil call failed
    // (the OR of the configure and render statuses); 2 for a null image.
    int process(int displayType, SXMediaPlayerImage* left, SXMediaPlayerImage* right, SXMediaPlayerImage* output);
    bool IsWorkerOwned() const { return workerOwned_; }

private:
    // The cached pipeline for the images and type, made on first use.
    // Expects the shared context's lock. Returns: the pipeline (index
    // receives its stereo filter's index), or null when the type has no
    // filter or the pipeline cannot be made.
    KilPipelineInterface* getPipeline(int displayType, SXMediaPlayerImage* left, SXMediaPlayerImage* right,
                                      SXMediaPlayerImage* output, int* index);

    std::map<std::string, KilPipelineInterface*> pipelines_;  // owned
    std::map<std::string, int> filterIndexes_;
    const bool workerOwned_;
};

class SXMediaPlayerFinisherManagerWorkerThreadData;

class SXMediaPlayerFinisherManager : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    // A stopped stage of the renderer (not owned) with its own pool of
    // workers for FinishImageSetSync (one on the texture path), started with
    // the first set that needs them: the texture-path decision is a timed
    // probe on first use, left to a stage that has work. A count of 0 is 1.
    SXMediaPlayerFinisherManager(SXMediaPlayerRendererVisual* renderer, unsigned int workers);
    // Stops the stage, then stops and joins the manager's workers.
    ~SXMediaPlayerFinisherManager() override;

    // Starts the master thread with fresh data holding the worker count and
    // the swap flag. Returns: 0; 1 when not valid; 18 when started; 5 when
    // the data could not be made; 14 or 2 from the base.
    Status StartUpAsync() override;
    // Stops and joins the master (which stops its workers); the sets still
    // queued go back to the pool. Returns: 0; 1 when not valid; 15 when not
    // running.
    Status ShutDownAsync(bool wait) override;
    bool IsValid() const override;

    unsigned int GetNumWorkers() const { return workers_; }

    // Takes a frame's set; its own frame index keys it (frame is not used).
    // The caller pumps the stage once after 0. Returns: 0 (the stage owns
    // it); 1 when not valid or without data; 2 for null; 15 while stopped;
    // 5 when a set of that frame is queued.
    Status QueueImageSet(unsigned int frame, SXMediaPlayerImageSetAsyncPipeline* set);
    // Takes every queued set of the frames out (their images back to the
    // pool) and records every frame as cancelled, so that a set arriving
    // later for one of them is dropped. Returns: 0; 1; 15.
    Status Cancel(const std::set<unsigned int>& frames);
    // Whether the two eyes change places; a running master sees the change
    // at its next set. Returns: 0; 1 when not valid (or running without
    // data); the getter 2 for null.
    Status SetSwapChannels(bool swap);
    Status GetSwapChannels(bool* swap) const;

    // Finishes a set on the caller's thread: the swap, then every display
    // image of the set made from its two eyes on the manager's workers (a
    // display image that cannot be made is black). The record is not used.
    // Returns: 0; 1 when not valid; 2 for a null set; 5 when the swap or a
    // texture-path conversion failed.
    Status FinishImageSetSync(SXMediaPlayerPlayListRenderInfoVisualSync* record, SXMediaPlayerImageSet* set);

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;
    ThreadProcedure MainThreadProcedure() const override;

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    const unsigned int workers_;
    std::atomic<bool> swapChannels_{false};
    std::mutex syncLock_;  // serializes FinishImageSetSync on the members below
    std::vector<std::unique_ptr<SXMediaPlayerFinisherManagerWorkerThreadData>> pool_;
    bool texturePath_ = false;
    bool poolTried_ = false;
    bool poolStarted_ = false;
    const std::unique_ptr<SXMediaFinisherKilPipeline> kilPipeline_;
};
