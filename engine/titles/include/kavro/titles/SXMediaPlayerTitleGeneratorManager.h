// The title stage: draws the title nodes of each frame into images and hands
// them to the renderer's image originator. In this form it keeps the
// requests queued on it (see SXMediaPlayerHoldingStage) until they are
// cancelled or it stops; prepared titles are only counted against their
// limit, and the synchronous path gives each title node a clear image.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerPlayListRenderInfoVisualSync;

class SXMediaPlayerTitleGeneratorManager : public SXMediaPlayerHoldingStage {
public:
    using Requests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>;

    explicit SXMediaPlayerTitleGeneratorManager(SXMediaPlayerRendererVisual* renderer)
        : SXMediaPlayerHoldingStage(renderer) {}

    // Keeps the requests. Returns: 0; 1; 15 while stopped.
    Status QueueGenerationRequests(const Requests& requests) { return HoldRequests(requests); }
    // Drops the requests of the GUID texts. Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& guids) { return CancelKeys(guids); }

    // Gives every title node of the record a fully transparent image of the
    // frame (two in a stereo record) from the pool, so that the compositor
    // finds an image for each layer; the text is not drawn yet. Returns: 0
    // (also for null); 1 when the stage or the record is not valid; the last
    // failing node's code.
    Status GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record);

    // Prepared titles: none are drawn ahead yet. Returns: 0; 1 when not
    // valid; the getter 2 for null.
    Status PrepareTitles() { return Valid(); }
    Status ClearTitles() { return Valid(); }
    Status ClearTitle(const std::string&) { return Valid(); }
    Status SetMaxPrerenderedTitles(unsigned int count) {
        maxPrerendered_ = count;
        return Valid();
    }
    Status GetMaxPrerenderedTitles(unsigned int* count) {
        if (IsValid() && count == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        if (count != nullptr)
            *count = maxPrerendered_;
        return Valid();
    }

private:
    Status Valid() const {
        return IsValid() ? SXMediaPlayerError::ERROR_OKAY : SXMediaPlayerError::ERROR_INVALID_OBJECT;
    }

    std::atomic<unsigned int> maxPrerendered_{0};
};
