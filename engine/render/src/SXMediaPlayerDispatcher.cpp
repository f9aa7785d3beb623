/*
 * Prepares render records frame by frame and keeps them in a list until they are pulled, cancelled
 * or removed. Each unit of work asks the renderer for the next record, queues the requests for its
 * images, files the record under its frame number and then pumps the stages that serve those
 * requests. An index from GUID text to frame leads from an image back to its node, for its scale,
 * rotation and effect properties. The list belongs to the worker's thread data and has its own
 * lock; public methods reach it through WithList. Scaling factors set by GUID are kept apart under
 * a second lock.
 */
#include "kavro/render/SXMediaPlayerDispatcher.h"

#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;

namespace {

// The node of the GUID text in a locked record, or null.
SXMediaPlayerPlayListRenderInfoVisualNode* NodeOf(SXMediaPlayerPlayListRenderInfoVisual* record,
                                                  const std::string& guid) {
    if (record->nodes.empty())
        return nullptr;
    return record->FindNodeByGUIDText(guid, false);
}

// Gives a video node of another codec whose importer user data is of the
// intermediate codec that codec's look property. Returns: 0 (also when the
// node needs none); 2 for user data of the wrong class; 5 when the property
// cannot be made.
Status AddCodecLook(SXMediaPlayerPlayListRenderInfoVisualNodeVideo* video) {
    if (SXMediaPlayerFourCC::CarriesImporterUserData(video->codecFourCC) || video->importerUserData == nullptr ||
        video->importerUserData->GetSubtype() != SXMediaPlayerImporterUserDataSXHD::kCode)
        return ERROR_OKAY;
    // The subtype code alone does not prove the class, so the cast is checked before the user data
    // goes to the look maker.
    auto* userData = dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(video->importerUserData);
    if (userData == nullptr)
        return ERROR_INVALID_ARG;
    SXMediaPlayerEffectProperty* look = SXMediaPlayerRenderStages::CallOr<SXMediaPlayerEffectProperty*>(
        nullptr, SXMediaPlayerRenderStages::GetLooks().makeProperty, userData);
    if (look == nullptr)
        return ERROR_OP_FAILED;
    video->effectProperties.push_back(look);
    return ERROR_OKAY;
}

// Worker side of the stage. Its list is the one WithList hands to the public methods, so other
// threads can look records up while the worker files new ones.
class DispatcherThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    explicit DispatcherThreadData(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

    SXMediaPlayerDispatcherAsyncRenderList list;

protected:
    // One frame: fill its record, queue its requests, file it, then pump the
    // source stages.
    void DoUnitOfWork() override {
        if (renderer_ == nullptr)
            return;
        auto record = std::make_unique<SXMediaPlayerPlayListRenderInfoVisual>();
        bool stereo = false;
        if (renderer_->GetStereoImageGenerationRequired(&stereo) != ERROR_OKAY ||
            record->SetStereo(stereo) != ERROR_OKAY)
            return;
        if (renderer_->GetNextAsyncRenderInfoVisual(record.get()) != ERROR_OKAY)
            return;
        // The key and the request vectors are read while the record is still owned here; once it
        // is filed, another thread may pull and delete it.
        const unsigned int frame = record->GetKey();
        SXMediaPlayerPlayListRenderInfoVisual::VideoRequests video;
        SXMediaPlayerPlayListRenderInfoVisual::StillImageSetRequests stills;
        SXMediaPlayerPlayListRenderInfoVisual::SolidColorRequests colours;
        SXMediaPlayerPlayListRenderInfoVisual::TitleRequests titles;
        SXMediaPlayerPlayListRenderInfoVisual::TelemetryOverlayRequests overlays;
        record->GetFrameCreationVectors(&video, &stills, &colours, &titles, &overlays, true);
        if (!video.empty())
            renderer_->QueueImporterManagerImportRequests(video);
        if (!stills.empty())
            renderer_->QueueImporterManagerImportRequests(stills);
        if (!colours.empty())
            renderer_->QueueSolidColorGeneratorManagerGenerationRequests(colours);
        if (!titles.empty())
            renderer_->QueueTitleGeneratorManagerGenerationRequests(titles);
        if (!overlays.empty())
            renderer_->QueueTelemetryRendererManagerGenerationRequests(overlays);
        // SetRenderInfoVisual nulls the pointer when it takes the record and leaves it alone when
        // it refuses, for instance because the frame is already listed. The delete therefore runs
        // only for a record that still belongs to this method.
        SXMediaPlayerPlayListRenderInfoVisual* filed = record.release();
        if (list.SetRenderInfoVisual(frame, &filed) != ERROR_OKAY)
            delete filed;
        // The importer takes one request per pump, stills included.
        const auto count = [](size_t n) { return static_cast<unsigned int>(n); };
        // Pumping comes after filing, so a filed record can be found by GUID before these pumps go
        // out. With 2 videos, 1 still and no titles, the importer is pumped for 3 and the title
        // stage for 0.
        renderer_->PumpImporterManager(count(video.size() + stills.size()));
        renderer_->PumpSolidColorGeneratorManager(count(colours.size()));
        renderer_->PumpTitleGeneratorManager(count(titles.size()));
        renderer_->PumpTelemetryRendererManager(count(overlays.size()));
    }

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
};

}  // namespace

// The render list.

SXMediaPlayerDispatcherAsyncRenderList::~SXMediaPlayerDispatcherAsyncRenderList() {
    RemoveAllRenderInfoVisual();
}

// Unlinks one record and passes its ownership to the caller, who must hold lock_. The iterator is
// dead afterwards, and ignoring the result deletes the record.
std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual> SXMediaPlayerDispatcherAsyncRenderList::TakeLocked(
    Records::iterator at) {
    std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual> record = std::move(at->second);
    std::set<std::string> keys;
    record->GetGUIDMapKeys(&keys, true);
    // A key shared with an earlier record stays with that record.
    for (const std::string& key : keys) {
        // Suppose frames 10 and 11 were filed in that order and both use key A, so A leads to 10.
        // Taking 11 finds 10 in the index and leaves the entry; taking 10 erases it.
        auto indexed = index_.find(key);
        if (indexed != index_.end() && indexed->second == at->first)
            index_.erase(indexed);
    }
    // Erased last because the loop above still reads the frame number through the iterator.
    records_.erase(at);
    return record;
}

// Goes from GUID to frame in the index, then from frame to record. The list keeps ownership, so
// the caller must hold lock_ while it uses the pointer. *frame is written only on success.
SXMediaPlayerPlayListRenderInfoVisual* SXMediaPlayerDispatcherAsyncRenderList::RecordOfLocked(const std::string& guid,
                                                                                              unsigned int* frame) {
    auto indexed = index_.find(guid);
    if (indexed == index_.end())
        return nullptr;
    auto listed = records_.find(indexed->second);
    if (listed == records_.end())
        return nullptr;
    *frame = indexed->second;
    return listed->second.get();
}

// Shared path for work on one node; the result is whatever fn returns. An unknown GUID gives
// ERROR_INVALID_ARG, a record that is not initialised ERROR_INVALID_OBJECT. fn runs with both
// locks held, so it must not call back into the list: one thread cannot take a std::mutex twice.
template <typename Fn>
SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::WithNode(const std::string& guid, Fn&& fn) {
    std::lock_guard<std::mutex> guard(lock_);
    unsigned int frame = 0;
    SXMediaPlayerPlayListRenderInfoVisual* record = RecordOfLocked(guid, &frame);
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    if (!record->initialised)
        return ERROR_INVALID_OBJECT;
    // The list's lock is taken first and the record's second. Code that needs both must keep this
    // order, or two threads can block each other.
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    SXMediaPlayerPlayListRenderInfoVisualNode* node = NodeOf(record, guid);
    if (node == nullptr)
        return ERROR_INVALID_ARG;
    return fn(node, frame);
}

// Takes ownership through the double pointer: on success *record becomes null, on failure it is
// unchanged and the caller still owns it. A frame that is already listed is refused, not replaced.
SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::SetRenderInfoVisual(
    unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record) {
    if (record == nullptr || *record == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(lock_);
    if (records_.count(frame) != 0)
        return ERROR_OP_FAILED;
    std::set<std::string> keys;
    (*record)->GetGUIDMapKeys(&keys, true);
    // emplace does not overwrite, so a key that an earlier record has put in the index keeps
    // leading to that record.
    for (const std::string& key : keys)
        index_.emplace(key, frame);
    records_.emplace(frame, std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual>(*record));
    *record = nullptr;
    return ERROR_OKAY;
}

// Moves the record out of the list, and the caller must delete it. On failure *record is not
// written.
SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::PullRenderInfoVisual(
    unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record) {
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(lock_);
    auto listed = records_.find(frame);
    if (listed == records_.end())
        return ERROR_OP_FAILED;
    *record = TakeLocked(listed).release();
    return ERROR_OKAY;
}

// Unlike a pull, removing a frame that is not listed counts as success. The record is deleted
// while the lock is still held.
SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::RemoveRenderInfoVisual(unsigned int frame) {
    std::lock_guard<std::mutex> guard(lock_);
    auto listed = records_.find(frame);
    if (listed != records_.end())
        TakeLocked(listed);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::RemoveAllRenderInfoVisual() {
    std::lock_guard<std::mutex> guard(lock_);
    // Asks for begin() anew each time because TakeLocked invalidates the iterator it was given.
    while (!records_.empty())
        TakeLocked(records_.begin());
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::GetPartialCopyOfRenderInfoVisualForCompositing(
    unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual* destination) {
    if (destination == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(lock_);
    auto listed = records_.find(frame);
    if (listed == records_.end())
        return ERROR_OP_FAILED;
    // The source record stays listed. The lock is held through the transfer, so no other thread
    // can pull or delete the record halfway.
    return destination->SoftCopyTransferForCompositing(listed->second.get(), true);
}

SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::GetFrontRenderInfoVisualPlayListFrameIndex(
    unsigned int* frame) {
    if (frame == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(lock_);
    if (records_.empty())
        return ERROR_OP_FAILED;
    *frame = records_.begin()->first;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::Size(unsigned int* count) {
    if (count == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(lock_);
    *count = static_cast<unsigned int>(records_.size());
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::UpdateImageScalingFactors(const std::string& guid,
                                                                                           double sx, double sy) {
    // Zero on either axis is refused before the lookup, so a call with 0.5 and 0.0 changes neither
    // factor. Negative values are let through.
    if (sx == 0.0 || sy == 0.0)
        return ERROR_INVALID_ARG;
    return WithNode(guid, [&](SXMediaPlayerPlayListRenderInfoVisualNode* node, unsigned int) {
        node->scaleX = sx;
        node->scaleY = sy;
        return ERROR_OKAY;
    });
}

// Reports what the node of a GUID holds and moves its effect properties to the caller. Outputs are
// written only after the lookup and the codec look have succeeded. *entryFrame is written for
// video nodes only and *timeMapper only when the node has one; otherwise the caller's earlier
// values remain.
SXMediaPlayerError::Type SXMediaPlayerDispatcherAsyncRenderList::GetRenderInfoVisualNodeImageInfo(
    const std::string& guid, unsigned int* frame, unsigned int* entryFrame, EffectProperties* effects, double* sx,
    double* sy, SXMediaPlayerEnums::CardinalRotation* rotation, SXMediaPlayerCrossPlatformGUID* entryGuid,
    SXMediaPlayerPlayListRenderInfoTimeMapper* timeMapper) {
    if (frame == nullptr || entryFrame == nullptr || effects == nullptr || sx == nullptr || sy == nullptr ||
        rotation == nullptr || entryGuid == nullptr || timeMapper == nullptr)
        return ERROR_INVALID_ARG;
    return WithNode(guid, [&](SXMediaPlayerPlayListRenderInfoVisualNode* node, unsigned int listedFrame) {
        if (auto* video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node)) {
            // Done first because the look becomes one more entry in the node's effectProperties,
            // which are handed over further down.
            const Status looked = AddCodecLook(video);
            if (looked != ERROR_OKAY)
                return looked;
            *entryFrame = video->sourceFrameIndex;
        }
        // Every image is stamped with its entry: a node that did not write it
        // would leave the previous image's entry in place.
        *entryGuid = node->entryGUID;
        *frame = listedFrame;
        effects->insert(effects->end(), node->effectProperties.begin(), node->effectProperties.end());
        *sx = node->scaleX;
        *sy = node->scaleY;
        *rotation = node->cardinalRotation;
        if (node->timeMapper != nullptr)
            *timeMapper = *node->timeMapper;
        // Without the clear, a second call would hand out the same pointers again and they would
        // have two owners.
        node->effectProperties.clear();  // the caller owns them now
        return ERROR_OKAY;
    });
}

// The stage.

SXMediaPlayerDispatcher::SXMediaPlayerDispatcher(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

// Stops the run while this class's members still exist; the base destructor starts only after they
// are gone.
SXMediaPlayerDispatcher::~SXMediaPlayerDispatcher() {
    SXMediaPlayerDispatcher::ShutDownAsync(true);
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerDispatcher::CreateMainThreadData() {
    return std::make_unique<DispatcherThreadData>(renderer_);
}

// The argument is ignored: the base gets true in either case.
SXMediaPlayerError::Type SXMediaPlayerDispatcher::ShutDownAsync(bool) {
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

// pumps_ grows by the requested count, and only when the base accepts it: Pump(3) adds 3, a
// refused Pump(3) adds nothing.
SXMediaPlayerError::Type SXMediaPlayerDispatcher::Pump(unsigned int count) {
    const Status result = SXMediaPlayerAsyncManager::Pump(count);
    if (result == ERROR_OKAY)
        pumps_ += count;
    return result;
}

template <typename Fn>
SXMediaPlayerError::Type SXMediaPlayerDispatcher::WithList(Fn&& fn) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<DispatcherThreadData>([&](DispatcherThreadData& data) { return fn(data.list); });
}

// Pulls the given frames out of the list, deletes their records and reports their GUID keys as a
// set of strings, the form in which the effect stage takes keys to cancel.
SXMediaPlayerError::Type SXMediaPlayerDispatcher::InitiateCancel(const std::set<unsigned int>& frames,
                                                                 std::set<std::string>* guids) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (guids == nullptr)
        return ERROR_INVALID_ARG;
    guids->clear();
    return WithList([&](SXMediaPlayerDispatcherAsyncRenderList& list) {
        for (unsigned int frame : frames) {
            SXMediaPlayerPlayListRenderInfoVisual* record = nullptr;
            // A frame that is not listed is skipped without an error: cancelling 4 and 5 when only
            // 5 is filed still succeeds.
            if (list.PullRenderInfoVisual(frame, &record) != ERROR_OKAY)
                continue;
            record->GetGUIDMapKeys(guids, true);
            delete record;
        }
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::PullRenderInfoVisual(unsigned int frame,
                                                                       SXMediaPlayerPlayListRenderInfoVisual** record) {
    // IsValid() in this test fixes the order of errors: an invalid stage falls through to WithList
    // and gets ERROR_INVALID_OBJECT. On a valid one a bad argument is refused before the thread
    // data is asked for. Several methods below follow this pattern.
    if (IsValid() && record == nullptr)
        return ERROR_INVALID_ARG;
    return WithList(
        [&](SXMediaPlayerDispatcherAsyncRenderList& list) { return list.PullRenderInfoVisual(frame, record); });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::GetPartialCopyOfRenderInfoVisualForCompositing(
    unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual* destination) {
    if (IsValid() && destination == nullptr)
        return ERROR_INVALID_ARG;
    return WithList([&](SXMediaPlayerDispatcherAsyncRenderList& list) {
        return list.GetPartialCopyOfRenderInfoVisualForCompositing(frame, destination);
    });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::SetRenderInfoVisual(unsigned int frame,
                                                                      SXMediaPlayerPlayListRenderInfoVisual** record) {
    if (IsValid() && (record == nullptr || *record == nullptr))
        return ERROR_INVALID_ARG;
    return WithList(
        [&](SXMediaPlayerDispatcherAsyncRenderList& list) { return list.SetRenderInfoVisual(frame, record); });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::GetAsyncRenderListCount(unsigned int* count) {
    if (IsValid() && count == nullptr)
        return ERROR_INVALID_ARG;
    return WithList([&](SXMediaPlayerDispatcherAsyncRenderList& list) { return list.Size(count); });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::GetLowestOrderedPlayListFrameIndex(unsigned int* frame) {
    if (IsValid() && frame == nullptr)
        return ERROR_INVALID_ARG;
    return WithList([&](SXMediaPlayerDispatcherAsyncRenderList& list) {
        return list.GetFrontRenderInfoVisualPlayListFrameIndex(frame);
    });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::UpdateImageScalingFactors(const std::string& guid, double sx,
                                                                            double sy) {
    if (IsValid() && (sx == 0.0 || sy == 0.0))
        return ERROR_INVALID_ARG;
    return WithList(
        [&](SXMediaPlayerDispatcherAsyncRenderList& list) { return list.UpdateImageScalingFactors(guid, sx, sy); });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::GetRenderInfoVisualNodeImageInfo(
    const std::string& guid, unsigned int* frame, unsigned int* entryFrame,
    std::vector<SXMediaPlayerEffectProperty*>* effects, double* sx, double* sy,
    SXMediaPlayerEnums::CardinalRotation* rotation, SXMediaPlayerCrossPlatformGUID* entryGuid,
    SXMediaPlayerPlayListRenderInfoTimeMapper* timeMapper) {
    // entryFrame, rotation, entryGuid and timeMapper are not tested here; the list tests them and
    // gives the same code.
    if (IsValid() && (frame == nullptr || effects == nullptr || sx == nullptr || sy == nullptr))
        return ERROR_INVALID_ARG;
    return WithList([&](SXMediaPlayerDispatcherAsyncRenderList& list) {
        return list.GetRenderInfoVisualNodeImageInfo(guid, frame, entryFrame, effects, sx, sy, rotation, entryGuid,
                                                     timeMapper);
    });
}

// Stores a pair per GUID, apart from the scaleX and scaleY of the nodes. It needs no listed
// record, accepts zero and replaces an earlier pair.
SXMediaPlayerError::Type SXMediaPlayerDispatcher::UpdateScalingFactors(const std::string& guid, double horizontal,
                                                                       double vertical) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(factorsLock_);
    factors_[guid] = {horizontal, vertical};
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::GetScalingFactors(const std::string& guid, double* horizontal,
                                                                    double* vertical) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (horizontal == nullptr || vertical == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(factorsLock_);
    // Uses find because operator[] would add an entry for an unknown GUID. Such a GUID leaves both
    // outputs unwritten.
    auto found = factors_.find(guid);
    if (found == factors_.end())
        return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
    *horizontal = found->second.first;
    *vertical = found->second.second;
    return ERROR_OKAY;
}
