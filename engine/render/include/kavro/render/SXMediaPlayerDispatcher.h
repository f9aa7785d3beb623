// The dispatcher: the first asynchronous stage. For every pump its main
// thread has the renderer build the next frame's render record and files it
// in the render list under the frame index, where the later stages and the
// cancel path find it. In this form it queues no requests on the source
// stages yet.
//
// It also keeps the final scaling factors that the import stage settles for
// each image or request (by GUID text), whether or not it runs.
//
// Ownership: the render list owns its records; a pulled record is the
// caller's. The list exists while the stage runs and goes, with every record
// still in it, at stop. Threading: any thread but the stage's own; the stage
// lock is taken before the list's lock, and a record's own lock inside that.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerPlayListRenderInfoVisual;

class SXMediaPlayerDispatcher : public SXMediaPlayerHoldingStage {
public:
    explicit SXMediaPlayerDispatcher(SXMediaPlayerRendererVisual* renderer);
    ~SXMediaPlayerDispatcher() override;

    // The stage stop, then every listed record is destroyed. Returns: as
    // the holding stage.
    Status ShutDownAsync(bool join) override;

    // Takes the records of the frames out of the list, adds their nodes'
    // GUID texts to *guids (emptied first) and destroys them; unlisted
    // frames are skipped. Returns: 0; 2 for null; 1; 15 while stopped.
    Status InitiateCancel(const std::set<unsigned int>& frames, std::set<std::string>* guids);
    // Hands the frame's record to the caller. Returns: 0; 2 for null; 5
    // when the frame is not listed; 1; 15 while stopped.
    Status PullRenderInfoVisual(unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record);
    // Makes *destination the compositor's copy of the frame's record.
    // Returns: the copy's code; 2 for null; 5 when not listed; 1; 15.
    Status GetPartialCopyOfRenderInfoVisualForCompositing(unsigned int frame,
                                                          SXMediaPlayerPlayListRenderInfoVisual* destination);
    // Lists a record under its frame (the stage thread's filing, open for
    // the renderer's callers). Returns: 0 (the list owns it, *record
    // becomes null); 2 for null; 5 when the frame is listed; 1; 15.
    Status SetRenderInfoVisual(unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record);
    // The number of listed records, and the lowest listed frame. Returns:
    // 0; 2 for null; 5 (lowest) when nothing is listed; 1; 15.
    Status GetAsyncRenderListCount(unsigned int* count);
    Status GetLowestOrderedPlayListFrameIndex(unsigned int* frame);

    // Records the factors of a GUID text. Returns: 0; 1 when not valid.
    Status UpdateScalingFactors(const std::string& guid, double horizontal, double vertical);
    // The factors last recorded. Returns: 0; 1; 2 for null; 24 when none.
    Status GetScalingFactors(const std::string& guid, double* horizontal, double* vertical);

    // One unit of the main thread: a new record for the next frame, filed
    // when the renderer filled it.
    void PrepareNextFrame();

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    using RenderList = std::map<unsigned int, std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual>>;

    template <typename Fn>
    Status WithList(Fn&& fn);

    std::mutex listLock_;
    RenderList list_;  // guarded by listLock_
    std::mutex factorsLock_;
    std::map<std::string, std::pair<double, double>> factors_;  // guarded by factorsLock_
};
