// The importer manager's asynchronous stage: its control operations and
// the stage thread that places each import request with its clip's
// importer.
#include <array>

#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerImporterJPEGTurboJPEG.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerImporterSXHDAsync.h"
#include "kavro/render/SXMediaPlayerKeyedQueueStackObjects.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using Kind = SXMediaPlayerImporterManager::ImporterKind;
using Request = SXMediaPlayerImporterManager::ImportProperties;

namespace {

// The registered makers, one per kind; the intermediate codec's, the
// H.264 importer's and the JPEG importer's are built in.
struct MakerTable {
    // Held just while a table entry is read or replaced, not while a maker runs.
    std::mutex lock;
    // The slots are indexed by the numeric value of ImporterKind, so their order here must follow
    // that enum.
    std::array<SXMediaPlayerImporterManager::AsyncImporterMaker, 3> makers{
        &MakeSXMediaPlayerImporterSXHDAsync, &MakeSXMediaPlayerImporterH264MacVTBAsync,
        &SXMediaPlayerImporterJPEGTurboJPEGAsync::Make};  // guarded by lock
};

// One table for the whole process, built on first use; the language makes that first construction
// thread-safe. A maker set through one manager therefore applies to the others too.
MakerTable& Makers() {
    static MakerTable table;
    return table;
}

// Copies the pointer out under the lock, so the caller can run a slow maker without blocking
// registration.
SXMediaPlayerImporterManager::AsyncImporterMaker MakerFor(Kind kind) {
    MakerTable& table = Makers();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.makers[static_cast<size_t>(kind)];
}

// Requests that have gone to other clips before an idle importer is retired,
// per visual track.
constexpr unsigned int kIdleRequestsPerTrack = 50;

}  // namespace

// The stage thread's state: the request queue and the importers by clip.
class SXMediaPlayerImporterManagerMainThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    using Importers = std::map<std::string, std::unique_ptr<SXMediaPlayerImporterAsync>>;

    // Takes a snapshot of the manager's settings. Track count, quality and speed are const here,
    // so a later SetPlaySpeed does not alter a stage that already has its data.
    SXMediaPlayerImporterManagerMainThreadData(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImageManager* images,
                                               SXMediaPlayerSampleBufferManager* samples, unsigned int tracks,
                                               SXMediaPlayerEnums::RenderQuality quality, int speed)
        : renderer_(renderer),
          images_(images),
          samples_(samples),
          visualTrackCount_(tracks),
          renderQuality_(quality),
          playSpeed_(speed) {}

    // Shuts down and destroys every importer.
    ~SXMediaPlayerImporterManagerMainThreadData() override {
        // ShutDownAll does not lock for itself; its caller must hold importersLock_.
        std::lock_guard<std::mutex> guard(importersLock_);
        ShutDownAll();
    }

    // Used without ImportersLock(), which covers only the importer map.
    SXMediaPlayerKeyedQueueStackObjects<std::string, Request>& Queue() { return queue_; }
    std::mutex& ImportersLock() { return importersLock_; }
    // The importers; guarded by ImportersLock().
    Importers& ImportersLocked() { return importers_; }

    // Shuts down each importer before clear() destroys them all. Expects importersLock_ to be
    // held.
    void ShutDownAll() {
        for (auto& entry : importers_) {
            if (entry.second)
                entry.second->ShutDownAsync(true);
        }
        importers_.clear();
    }

protected:
    // One request per post.
    void DoUnitOfWork() override {
        // An empty queue is normal: Cancel can remove a request after the work for it was posted.
        if (queue_.Empty())
            return;
        request_.Clear();
        if (queue_.GetFront(&request_, true, false) != ERROR_OKAY)
            return;
        // Held for the whole placement, including creating and starting an importer, so Cancel and
        // the counting calls wait until the map is settled.
        std::lock_guard<std::mutex> guard(importersLock_);
        Place(request_);
    }

private:
    // Creates the clip's importer for the request; null when it cannot (the
    // request is then dropped).
    std::unique_ptr<SXMediaPlayerImporterAsync> Create(const Request& request) {
        // Builds an importer in three steps: codec to kind, kind to registered maker, then maker
        // plus start-up. The result is handed over only once started, so the map never receives
        // one that failed to start.
        Kind kind;
        // kind is set only when this returns true, so it must not be read after a failure.
        if (!SXMediaPlayerImporterManager::ImporterKindForFourcc(request.codecFourCC, &kind))
            return nullptr;
        SXMediaPlayerImporterManager::AsyncImporterMaker maker = MakerFor(kind);
        // A null maker switches a kind off: its requests are dropped here.
        if (maker == nullptr)
            return nullptr;
        SXMediaPlayerImporterManager::AsyncImporterArguments arguments;
        arguments.entryGUID = request.entryGUID.Get();
        arguments.fileName = request.fileName;
        arguments.renderQuality = renderQuality_;
        // Only H.264 importers are given the play speed; the other kinds get 0.
        arguments.playSpeed = kind == Kind::H264 ? playSpeed_ : 0;
        // Images come either through the renderer or from the two managers. The renderer takes
        // precedence, and the managers are then not passed on.
        if (renderer_ != nullptr) {
            arguments.renderer = renderer_;
        } else {
            // Both managers must be present for every kind, even though a JPEG importer is then
            // given no sample buffers.
            if (images_ == nullptr || samples_ == nullptr)
                return nullptr;
            arguments.images = images_;
            arguments.samples = kind == Kind::JPEG ? nullptr : samples_;
        }
        std::unique_ptr<SXMediaPlayerImporterAsync> importer = maker(arguments);
        if (!importer)
            return nullptr;
        // A start that failed may have got partway, so the importer is shut down before the
        // unique_ptr destroys it.
        if (importer->StartUpAsync() != ERROR_OKAY) {
            importer->ShutDownAsync(true);
            return nullptr;
        }
        return importer;
    }

    // Fixes the decode resolution and the scaling factors the importer is
    // to apply. Returns false when the request is to be dropped.
    static bool SettleResolution(SXMediaPlayerImporterAsync& importer, Request& request) {
        // Stills and movies differ. A still decoded without native multi-resolution support is
        // read at full size with its scaling factors unchanged; with support, the factors are
        // adapted to the requested resolution. Movie requests let the shared derivation choose
        // both resolution and factors.
        if (request.stillSource) {
            if (!importer.SupportsNativeMultiResolutionDecoding()) {
                request.decodeResolution = SXMediaPlayerEnums::RESOLUTION_FULL;
                return true;
            }
            // Takes scaleY before scaleX, the reverse of DeriveRenderResolutions below. Swapping
            // them would distort only requests whose two factors differ, which is easy to
            // overlook.
            return importer.DeriveScalingFactors(request.decodeResolution, request.scaleY, request.scaleX,
                                                 &request.scaleY, &request.scaleX) == ERROR_OKAY;
        }
        // Rewrites the request in place, so this should run once per request; a second pass would
        // start from factors already adjusted.
        return SXMediaPlayerPlayListRenderInfoVisualNode::DeriveRenderResolutions(
                   request.decodeResolution, request.scaleX, request.scaleY,
                   importer.SupportsNativeMultiResolutionDecoding(), &request.decodeResolution, &request.scaleX,
                   &request.scaleY) == ERROR_OKAY;
    }

    // Hands the request to its clip's importer, then retires idle importers.
    // Expects the importer map's lock. Returns without a word when the
    // request is dropped.
    void Place(Request& request) {
        // The entry GUID identifies the clip, so requests with the same entry share one importer,
        // whichever request created it.
        const std::string clip = request.entryGUID.Get();
        auto found = importers_.find(clip);
        if (found == importers_.end()) {
            std::unique_ptr<SXMediaPlayerImporterAsync> created = Create(request);
            if (!created)
                return;
            SXMediaPlayerImporterAsync* importer = created.get();
            try {
                found = importers_.emplace(clip, std::move(created)).first;
            } catch (...) {
                importer->ShutDownAsync(true);
                delete importer;
                return;
            }
            // Done only on creation: the importer keeps the track and position of the request that
            // created it, even if later requests for the clip carry others.
            if (importer->SetVisualTrackIndexAndEntryIndex(static_cast<unsigned int>(request.visualTrackIndex),
                                                           static_cast<unsigned int>(request.trackPosition)) !=
                ERROR_OKAY)
                return;
        }
        SXMediaPlayerImporterAsync* importer = found->second.get();
        if (importer == nullptr || !SettleResolution(*importer, request))
            return;
        // The factors settled above go to the renderer before the import is queued, under the
        // request's own GUID and those of both eyes. Without a renderer they travel only in the
        // request.
        if (renderer_ != nullptr) {
            for (const SXMediaPlayerCrossPlatformGUID* guid :
                 {&request.importGUID, &request.leftEyeGUID, &request.rightEyeGUID})
                renderer_->UpdateScalingFactorsInDispatcher(guid->Get(), request.scaleX, request.scaleY);
        }
        // Queueing comes first so that the pump has this request to work on. If either step fails,
        // the idle counters stay as they were.
        if (importer->QueueImportRequest(request) != ERROR_OKAY)
            return;
        if (importer->Pump(1) != ERROR_OKAY)
            return;
        RetireIdle(importer);
    }

    // Ages every importer by one request and drops those idle too long. The current one starts
    // again from 0 because it has just been used.
    void RetireIdle(SXMediaPlayerImporterAsync* current) {
        // The limit grows with the number of tracks, since each track may be feeding other clips:
        // with 2 tracks it is 50 * 2 = 100 requests.
        const unsigned int limit = kIdleRequestsPerTrack * visualTrackCount_;
        current->SetIdleCounter(0);
        for (auto it = importers_.begin(); it != importers_.end();) {
            SXMediaPlayerImporterAsync* importer = it->second.get();
            // The counter is raised before Busy() is asked, so a busy importer keeps ageing. It
            // stays for now and can go at the first later request that finds it finished.
            if (importer != nullptr && importer->IncrementIdleCounter() > limit && !importer->Busy()) {
                importer->ShutDownAsync(true);
                // erase() returns the next entry, so the iterator advances only in the other
                // branch.
                it = importers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Raw pointers that are not deleted here: whoever supplied the renderer or the managers must
    // keep them alive as long as the stage runs.
    SXMediaPlayerRendererVisual* renderer_;
    SXMediaPlayerImageManager* images_;
    SXMediaPlayerSampleBufferManager* samples_;
    // Keyed by request GUID, which lets Cancel take out a single waiting request.
    SXMediaPlayerKeyedQueueStackObjects<std::string, Request> queue_;
    std::mutex importersLock_;  // guards importers_
    Importers importers_;
    const unsigned int visualTrackCount_;
    const SXMediaPlayerEnums::RenderQuality renderQuality_;
    const int playSpeed_;
    Request request_;  // the stage thread's own record
};

// Affects importers created from now on; those already in a stage's map stay as they are. Passing
// null makes the stage drop requests of that kind.
void SXMediaPlayerImporterManager::SetAsyncImporterMaker(ImporterKind kind, AsyncImporterMaker maker) {
    MakerTable& table = Makers();
    std::lock_guard<std::mutex> guard(table.lock);
    table.makers[static_cast<size_t>(kind)] = maker;
}

// Leaves *kind untouched when it returns false. The stage calls this for each clip it has no
// importer for, so a codec absent from this list has its requests dropped without an importer
// being made.
bool SXMediaPlayerImporterManager::ImporterKindForFourcc(unsigned int code, ImporterKind* kind) {
    if (code == kFourCCSXHD || code == kFourCCSXHDSwapped || code == kFourCCsxhdSwapped)
        *kind = ImporterKind::IntermediateCodec;
    else if (code == kFourCCAVC1)
        *kind = ImporterKind::H264;
    else if (code == kFourCCJPEG)
        *kind = ImporterKind::JPEG;
    else
        return false;
    return true;
}

// Renderer mode: images and sample buffers are obtained through the renderer.
SXMediaPlayerImporterManager::SXMediaPlayerImporterManager(SXMediaPlayerRendererVisual* renderer,
                                                           SXMediaPlayerEnums::RenderQuality quality)
    : SXMediaPlayerRendererVisualMember(renderer), renderQuality_(quality) {}

// Standalone mode: no renderer is given, so the two managers supply images and sample buffers
// directly.
SXMediaPlayerImporterManager::SXMediaPlayerImporterManager(SXMediaPlayerImageManager* images,
                                                           SXMediaPlayerSampleBufferManager* samples,
                                                           SXMediaPlayerEnums::RenderQuality quality)
    : SXMediaPlayerImageManagerDependent(images),
      SXMediaPlayerSampleBufferManagerDependent(samples),
      renderQuality_(quality) {}

// Stops the stage thread first, then closes the synchronous importers, while all members of this
// class still exist.
SXMediaPlayerImporterManager::~SXMediaPlayerImporterManager() {
    ShutDownAsync(true);
    ShutDownSyncImporters();
}

// Passes either the renderer or the two managers, never both. The play speed is the one in force
// at this moment.
std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerImporterManager::CreateMainThreadData() {
    return std::make_unique<SXMediaPlayerImporterManagerMainThreadData>(renderer_, renderer_ ? nullptr : imageManager_,
                                                                        renderer_ ? nullptr : sampleBufferManager_,
                                                                        visualTrackCount_, renderQuality_, playSpeed_);
}

SXMediaPlayerError::Type SXMediaPlayerImporterManager::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

// The argument is ignored: shutdown always waits for the stage thread, because the importers are
// torn down by data that thread uses.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::ShutDownAsync(bool) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The base joins the thread before it destroys the data, whose
    // destructor shuts the importers down.
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

// Common entry for calls that need the stage's data. If it returns an error early, fn has not run,
// so callers must give their results a default beforehand.
template <typename Fn>
SXMediaPlayerError::Type SXMediaPlayerImporterManager::WithStage(Fn&& fn) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<SXMediaPlayerImporterManagerMainThreadData>(std::forward<Fn>(fn));
}

SXMediaPlayerError::Type SXMediaPlayerImporterManager::QueueImportRequests(std::vector<ImportProperties>& requests) {
    return WithStage([&](SXMediaPlayerImporterManagerMainThreadData& data) {
        if (requests.empty())
            return ERROR_OKAY;
        // One call carries requests for a single playlist frame, that of the first request.
        const unsigned int frame = requests.front().playListFrameIndex;
        for (ImportProperties& request : requests) {
            // Checked as the loop goes, so earlier requests are already queued when a mismatch is
            // found: with frames 7, 7, 8 the first two stay queued and the call returns
            // ERROR_INVALID_ARG.
            if (request.playListFrameIndex != frame)
                return ERROR_INVALID_ARG;
            if (SXMediaPlayerError::Type status = data.Queue().PushBack(request, true); status != ERROR_OKAY)
                return status;
        }
        return ERROR_OKAY;
    });
}

// Converts the stills to ordinary import requests and queues them through the overload above, so
// both sorts share one queue and its same-frame rule.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::QueueImportRequests(
    std::vector<StillImportProperties>& requests) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (requests.empty())
        return ERROR_OKAY;
    std::vector<ImportProperties> converted;
    converted.reserve(requests.size());
    for (StillImportProperties& still : requests)
        converted.emplace_back(still);
    return QueueImportRequests(converted);
}

// Handles requests at either stage: still waiting in the queue, or already handed to an importer.
// Unknown GUIDs are not reported.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::Cancel(const std::set<std::string>& requestGUIDs) {
    return WithStage([&](SXMediaPlayerImporterManagerMainThreadData& data) {
        // The queue comes before the importers because requests travel in that direction. In the
        // reverse order, one that moved across between the two steps would be missed.
        for (const std::string& guid : requestGUIDs)
            data.Queue().Pop(guid);
        std::lock_guard<std::mutex> guard(data.ImportersLock());
        // The importers are not told which GUIDs are theirs: each receives the whole set.
        for (auto& entry : data.ImportersLocked()) {
            if (entry.second)
                entry.second->Cancel(requestGUIDs);
        }
        return ERROR_OKAY;
    });
}

// The status is dropped, so a manager that is not valid reports 0, just like a stage with no
// importers.
unsigned int SXMediaPlayerImporterManager::NumberOfAsyncImporters() {
    unsigned int count = 0;
    WithStage([&](SXMediaPlayerImporterManagerMainThreadData& data) {
        std::lock_guard<std::mutex> guard(data.ImportersLock());
        count = static_cast<unsigned int>(data.ImportersLocked().size());
        return ERROR_OKAY;
    });
    return count;
}

// Looks up by clip, not by request. It is false as well when the stage's data cannot be reached.
bool SXMediaPlayerImporterManager::HasAsyncImporter(const std::string& entryGUID) {
    bool found = false;
    WithStage([&](SXMediaPlayerImporterManagerMainThreadData& data) {
        std::lock_guard<std::mutex> guard(data.ImportersLock());
        found = data.ImportersLocked().count(entryGUID) != 0;
        return ERROR_OKAY;
    });
    return found;
}

// Synchronous importers that depend on the speed are discarded rather than updated;
// FindOrCreatePseudoSync builds new ones with the new speed when the clip is next needed.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::SetPlaySpeed(int speed) {
    if (speed == playSpeed_)
        return ERROR_OKAY;
    playSpeed_ = speed;
    std::lock_guard<std::mutex> guard(syncLock_);
    for (auto it = pseudoSyncImporters_.begin(); it != pseudoSyncImporters_.end();) {
        if (it->second && it->second->RequiresPlaySpeedUpdates()) {
            it->second->CloseAllFiles();
            // Forgets an earlier failure so the new importer gets a fresh try. This must precede
            // the erase below, which destroys the key that it->first refers to.
            failedClips_.erase(it->first);
            it = pseudoSyncImporters_.erase(it);
        } else {
            ++it;
        }
    }
    return ERROR_OKAY;
}

// Concerns the synchronous importers only; the asynchronous stage and its importers keep running.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::CloseAllFiles() {
    return ShutDownSyncImporters();
}

// Closes the files, then drops the importers and the failure marks together, so a clip that had
// been showing black is tried again on its next request.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::ShutDownSyncImporters() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(syncLock_);
    for (auto& entry : pseudoSyncImporters_) {
        if (entry.second)
            entry.second->CloseAllFiles();
    }
    pseudoSyncImporters_.clear();
    failedClips_.clear();
    return ERROR_OKAY;
}

// Takes ownership in all cases: on an error the importer is destroyed when the call returns. An
// importer already held for the clip is replaced and destroyed.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::AdoptPseudoSyncImporter(
    std::unique_ptr<SXMediaPlayerImporterPseudoSync> importer) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!importer)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(syncLock_);
    // The GUID is copied out before the move, since importer is null afterwards.
    const std::string clip = importer->GetEntryGUID();
    pseudoSyncImporters_[clip] = std::move(importer);
    return ERROR_OKAY;
}

// A marked clip gets black frames from GetImagesSync and is skipped by PrepareSync. Marking it
// twice has no further effect.
void SXMediaPlayerImporterManager::MarkClipFailed(const std::string& entryGUID) {
    std::lock_guard<std::mutex> guard(syncLock_);
    failedClips_.insert(entryGUID);
}

// A mark lasts until ShutDownSyncImporters clears them all or SetPlaySpeed discards the clip's
// importer.
bool SXMediaPlayerImporterManager::IsClipFailed(const std::string& entryGUID) {
    std::lock_guard<std::mutex> guard(syncLock_);
    return failedClips_.count(entryGUID) != 0;
}

bool SXMediaPlayerImporterManager::HasPseudoSyncImporter(const std::string& entryGUID) {
    std::lock_guard<std::mutex> guard(syncLock_);
    return pseudoSyncImporters_.count(entryGUID) != 0;
}
