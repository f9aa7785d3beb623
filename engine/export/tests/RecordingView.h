// An output window for the export tests: it draws nothing and records
// what it was asked to draw and how often it was cleared.
#pragma once

#include <utility>
#include <vector>

#include "kavro/render/SXMediaPlayerVisualizer.h"

// A view that records what it was asked to draw.
class RecordingView : public SXMediaPlayerVisualizer {
public:
    using Type = SXMediaPlayerError::Type;

    explicit RecordingView(unsigned int requirements) : requirements_(requirements) {}
    Type Draw(SXMediaPlayerImage* left, SXMediaPlayerImage* right) override {
        drawn.emplace_back(left, right);
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Type Clear() override {
        ++clears;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    unsigned GetDecodeRequirements() override { return requirements_; }
    Type Flush() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*, double*) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Type GetWindowSize(unsigned*, unsigned*) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type GetImageVisualizationDimensions(unsigned, unsigned, unsigned*, unsigned*) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    bool ExplicitFlushRequired() override { return false; }
    Type CallerWantsExplicitFlushWorkflow(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type SwapEyes(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type SetLetterboxSuggestion(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type ShowWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type HideWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type MaximizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type MinimizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type PrepareForThreadedDrawing() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type ReleaseFromThreadedDrawing() override { return SXMediaPlayerError::ERROR_OKAY; }

    std::vector<std::pair<SXMediaPlayerImage*, SXMediaPlayerImage*>> drawn;
    int clears = 0;

private:
    unsigned int requirements_;
};
