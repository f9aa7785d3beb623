// The dispatcher: the first asynchronous stage. For every pump its main
// thread has the renderer build the next frame's render record, queues the
// record's import and generation requests on the source stages, files the
// record in the render list under the frame index and only then pumps the
// source stages, so that no source stage meets a request whose record is
// not listed yet.
//
// The render list is the pipeline's memory of what each frame is made of:
// the image originator looks nodes up in it by the GUID text of the image it
// carries, the compositor copies and pulls records, and the cancel path
// pulls records to learn which GUIDs belong to cancelled frames.
//
// The dispatcher also keeps the final scaling factors that the import stage
// settles for each image or request (by GUID text), whether or not it runs.
//
// Ownership: the render list owns its records; a pulled record is the
// caller's. The list exists while the stage runs and goes, with every record
// still in it, at stop. Threading: any thread but the stage's own; the stage
// lock is taken before the list's lock, and a record's own lock inside that.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerCrossPlatformGUID;
class SXMediaPlayerEffectProperty;
class SXMediaPlayerPlayListRenderInfoTimeMapper;
class SXMediaPlayerPlayListRenderInfoVisual;
class SXMediaPlayerRendererVisual;

// The records of the frames being rendered, by frame index, with an index
// from each node's GUID text to the frame of the record that holds it. A key
// that two listed records share keeps the frame of the record listed first.
// Every operation holds the list's lock while it works.
class SXMediaPlayerDispatcherAsyncRenderList {
public:
    using Status = SXMediaPlayerError::Type;
    using EffectProperties = std::vector<SXMediaPlayerEffectProperty*>;

    SXMediaPlayerDispatcherAsyncRenderList() = default;
    SXMediaPlayerDispatcherAsyncRenderList(const SXMediaPlayerDispatcherAsyncRenderList&) = delete;
    SXMediaPlayerDispatcherAsyncRenderList& operator=(const SXMediaPlayerDispatcherAsyncRenderList&) = delete;
    // Destroys every listed record.
    ~SXMediaPlayerDispatcherAsyncRenderList();

    // Lists the record and indexes its GUID keys (a key already indexed
    // keeps its frame). Returns: 0 (the list owns it, *record becomes null);
    // 2 for a null pointer or record; 5 when the frame is listed.
    Status SetRenderInfoVisual(unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record);
    // Hands the frame's record to the caller, forgetting the keys that lead
    // to it. Returns: 0; 2 for null; 5 when the frame is not listed.
    Status PullRenderInfoVisual(unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record);
    // Destroys the frame's record, if listed. Returns: 0.
    Status RemoveRenderInfoVisual(unsigned int frame);
    // Destroys every record, lowest frame first. Returns: 0.
    Status RemoveAllRenderInfoVisual();
    // Makes *destination the compositor's copy of the frame's record.
    // Returns: the copy's code; 2 for null; 5 when not listed.
    Status GetPartialCopyOfRenderInfoVisualForCompositing(unsigned int frame,
                                                          SXMediaPlayerPlayListRenderInfoVisual* destination);
    // The lowest listed frame. Returns: 0; 2 for null; 5 when empty.
    Status GetFrontRenderInfoVisualPlayListFrameIndex(unsigned int* frame);
    // The number of listed records. Returns: 0; 2 for null.
    Status Size(unsigned int* count);
    // Overwrites the scaling factors of the node of the GUID text. Returns:
    // 0; 2 for a factor of 0 or a GUID or node not listed; 1 when the record
    // holds no node list.
    Status UpdateImageScalingFactors(const std::string& guid, double sx, double sy);
    // What the node of the GUID text says about its image: the frame, the
    // effect properties (which move to the caller: the node's list is
    // emptied), the node's scaling factors and quarter turns, a copy of its
    // time mapper when it has one, and its entry GUID and entry frame (video
    // nodes: the source frame). A video node of another codec whose importer
    // user data is of the intermediate codec first gets that codec's look
    // property. Returns: 0; 2 for a null pointer, a GUID or node not listed,
    // or user data of the wrong class; 1 when the record holds no node list;
    // 5 when the look property cannot be made.
    Status GetRenderInfoVisualNodeImageInfo(const std::string& guid, unsigned int* frame, unsigned int* entryFrame,
                                            EffectProperties* effects, double* sx, double* sy,
                                            SXMediaPlayerEnums::CardinalRotation* rotation,
                                            SXMediaPlayerCrossPlatformGUID* entryGuid,
                                            SXMediaPlayerPlayListRenderInfoTimeMapper* timeMapper);

private:
    using Records = std::map<unsigned int, std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual>>;

    // Takes the listed record out and forgets the index entries that lead
    // to its frame; expects the lock. Returns the record.
    std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual> TakeLocked(Records::iterator at);
    // The listed record that holds the GUID text's node, or null; expects
    // the lock.
    SXMediaPlayerPlayListRenderInfoVisual* RecordOfLocked(const std::string& guid, unsigned int* frame);
    // Runs fn(node, frame) on the listed node of the GUID text under the
    // list's and the record's locks. Returns: fn's code; 2 when the GUID or
    // node is not listed; 1 when the record holds no node list.
    template <typename Fn>
    Status WithNode(const std::string& guid, Fn&& fn);

    std::mutex lock_;
    Records records_;                            // guarded by lock_
    std::map<std::string, unsigned int> index_;  // guarded by lock_
};

class SXMediaPlayerDispatcher : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    explicit SXMediaPlayerDispatcher(SXMediaPlayerRendererVisual* renderer);
    ~SXMediaPlayerDispatcher() override;

    // The base stop (always joined); the render list goes with every record
    // still in it. Returns: 0; 1 when not valid; 15 when not running.
    Status ShutDownAsync(bool join) override;
    // The base pump; an accepted pump adds its count to PumpCount().
    Status Pump(unsigned int count) override;

    // Each of the following returns 1 when not valid or without data and 15
    // while stopped, otherwise the render list's answer.
    // Takes the records of the frames out of the list, adds their GUID keys
    // to *guids (emptied first) and destroys them; unlisted frames are
    // skipped. Returns: 0; 2 for null.
    Status InitiateCancel(const std::set<unsigned int>& frames, std::set<std::string>* guids);
    Status PullRenderInfoVisual(unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record);
    Status GetPartialCopyOfRenderInfoVisualForCompositing(unsigned int frame,
                                                          SXMediaPlayerPlayListRenderInfoVisual* destination);
    // Lists a record under its frame (the thread's filing, open for callers
    // that file records themselves).
    Status SetRenderInfoVisual(unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record);
    Status GetAsyncRenderListCount(unsigned int* count);
    Status GetLowestOrderedPlayListFrameIndex(unsigned int* frame);
    // 2 when either factor is 0.
    Status UpdateImageScalingFactors(const std::string& guid, double sx, double sy);
    // 2 for a null frame, effects or factor pointer, before any lock.
    Status GetRenderInfoVisualNodeImageInfo(const std::string& guid, unsigned int* frame, unsigned int* entryFrame,
                                            std::vector<SXMediaPlayerEffectProperty*>* effects, double* sx, double* sy,
                                            SXMediaPlayerEnums::CardinalRotation* rotation,
                                            SXMediaPlayerCrossPlatformGUID* entryGuid,
                                            SXMediaPlayerPlayListRenderInfoTimeMapper* timeMapper);

    // Records the factors of a GUID text. Returns: 0; 1 when not valid.
    Status UpdateScalingFactors(const std::string& guid, double horizontal, double vertical);
    // The factors last recorded. Returns: 0; 1; 2 for null; 24 when none.
    Status GetScalingFactors(const std::string& guid, double* horizontal, double* vertical);

    // Posts accepted since construction.
    uint64_t PumpCount() const { return pumps_.load(); }

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    template <typename Fn>
    Status WithList(Fn&& fn);

    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    std::atomic<uint64_t> pumps_{0};
    std::mutex factorsLock_;
    std::map<std::string, std::pair<double, double>> factors_;  // guarded by factorsLock_
};
