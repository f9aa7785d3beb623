#include "kavro/render/SXMediaPlayerDispatcher.h"

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;

namespace {

class DispatcherThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    explicit DispatcherThreadData(SXMediaPlayerDispatcher* dispatcher) : dispatcher_(dispatcher) {}

protected:
    void DoUnitOfWork() override { dispatcher_->PrepareNextFrame(); }

private:
    SXMediaPlayerDispatcher* const dispatcher_;
};

}  // namespace

SXMediaPlayerDispatcher::SXMediaPlayerDispatcher(SXMediaPlayerRendererVisual* renderer)
    : SXMediaPlayerHoldingStage(renderer) {}

SXMediaPlayerDispatcher::~SXMediaPlayerDispatcher() {
    SXMediaPlayerDispatcher::ShutDownAsync(true);
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerDispatcher::CreateMainThreadData() {
    return std::make_unique<DispatcherThreadData>(this);
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::ShutDownAsync(bool join) {
    const Status result = SXMediaPlayerHoldingStage::ShutDownAsync(join);
    RenderList gone;
    {
        std::lock_guard<std::mutex> guard(listLock_);
        gone.swap(list_);
    }
    return result;
}

template <typename Fn>
SXMediaPlayerError::Type SXMediaPlayerDispatcher::WithList(Fn&& fn) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> stage(StageLock());
    if (!MainThreadIsRunning())
        return ERROR_THREAD_NOT_RUNNING;
    std::lock_guard<std::mutex> guard(listLock_);
    return fn(list_);
}

void SXMediaPlayerDispatcher::PrepareNextFrame() {
    if (renderer_ == nullptr)
        return;
    auto record = std::make_unique<SXMediaPlayerPlayListRenderInfoVisual>();
    bool stereo = false;
    if (renderer_->GetStereoImageGenerationRequired(&stereo) != ERROR_OKAY || record->SetStereo(stereo) != ERROR_OKAY)
        return;
    if (renderer_->GetNextAsyncRenderInfoVisual(record.get()) != ERROR_OKAY)
        return;
    std::lock_guard<std::mutex> guard(listLock_);
    list_.emplace(record->GetKey(), std::move(record));
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::InitiateCancel(const std::set<unsigned int>& frames,
                                                                 std::set<std::string>* guids) {
    if (IsValid() && guids == nullptr)
        return ERROR_INVALID_ARG;
    if (guids != nullptr)
        guids->clear();
    return WithList([&](RenderList& list) {
        for (unsigned int frame : frames) {
            auto found = list.find(frame);
            if (found == list.end())
                continue;
            found->second->GetGUIDMapKeys(guids, true);
            list.erase(found);
        }
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::PullRenderInfoVisual(unsigned int frame,
                                                                       SXMediaPlayerPlayListRenderInfoVisual** record) {
    if (IsValid() && record == nullptr)
        return ERROR_INVALID_ARG;
    return WithList([&](RenderList& list) {
        auto found = list.find(frame);
        if (found == list.end())
            return ERROR_OP_FAILED;
        *record = found->second.release();
        list.erase(found);
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::GetPartialCopyOfRenderInfoVisualForCompositing(
    unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual* destination) {
    if (IsValid() && destination == nullptr)
        return ERROR_INVALID_ARG;
    return WithList([&](RenderList& list) {
        auto found = list.find(frame);
        if (found == list.end())
            return ERROR_OP_FAILED;
        return destination->SoftCopyTransferForCompositing(found->second.get(), true);
    });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::SetRenderInfoVisual(unsigned int frame,
                                                                      SXMediaPlayerPlayListRenderInfoVisual** record) {
    if (IsValid() && (record == nullptr || *record == nullptr))
        return ERROR_INVALID_ARG;
    return WithList([&](RenderList& list) {
        if (list.count(frame) != 0)
            return ERROR_OP_FAILED;
        list.emplace(frame, std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual>(*record));
        *record = nullptr;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::GetAsyncRenderListCount(unsigned int* count) {
    if (IsValid() && count == nullptr)
        return ERROR_INVALID_ARG;
    return WithList([&](RenderList& list) {
        *count = static_cast<unsigned int>(list.size());
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerDispatcher::GetLowestOrderedPlayListFrameIndex(unsigned int* frame) {
    if (IsValid() && frame == nullptr)
        return ERROR_INVALID_ARG;
    return WithList([&](RenderList& list) {
        if (list.empty())
            return ERROR_OP_FAILED;
        *frame = list.begin()->first;
        return ERROR_OKAY;
    });
}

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
    auto found = factors_.find(guid);
    if (found == factors_.end())
        return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
    *horizontal = found->second.first;
    *vertical = found->second.second;
    return ERROR_OKAY;
}
