#include "kavro/player/SXMediaPlayer.h"

#include <algorithm>

#include "kavro/player/SXMediaPlayerVisualizer.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

using namespace SXMediaPlayerError;

SXMediaPlayerError::Type SXMediaPlayer::SetPlayList(SXMediaPlayerPlayList* playlist) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(playListLock_);
    playList_ = playlist;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayer::AddMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (visualizer == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(visualizerLock_);
    if (std::find(visualizers_.begin(), visualizers_.end(), visualizer) != visualizers_.end())
        return ERROR_OP_FAILED;
    visualizers_.push_back(visualizer);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayer::RemoveMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (visualizer == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(visualizerLock_);
    visualizers_.erase(std::remove(visualizers_.begin(), visualizers_.end(), visualizer), visualizers_.end());
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayer::LargestLocked(unsigned int frameWidth, unsigned int frameHeight,
                                                      unsigned int* width, unsigned int* height) {
    if (visualizers_.empty())
        return ERROR_INVALID_OP;
    unsigned int keptWidth = 0, keptHeight = 0;
    Status last = ERROR_OKAY;
    for (SXMediaPlayerVisualizer* visualizer : visualizers_) {
        unsigned int w = 0, h = 0;
        last = visualizer->GetImageVisualizationDimensions(frameWidth, frameHeight, &w, &h);
        if (last != ERROR_OKAY)
            continue;
        if (static_cast<uint64_t>(w) * h > static_cast<uint64_t>(keptWidth) * keptHeight) {
            keptWidth = w;
            keptHeight = h;
        }
    }
    if (last != ERROR_OKAY)
        return last;
    if (keptWidth == 0 || keptHeight == 0)
        return ERROR_OP_FAILED;
    *width = keptWidth;
    *height = keptHeight;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayer::GetLargestVisualizerRenderedImageDimensions(unsigned int frameWidth,
                                                                                    unsigned int frameHeight,
                                                                                    unsigned int* width,
                                                                                    unsigned int* height,
                                                                                    bool lockVisualizers) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (width == nullptr || height == nullptr)
        return ERROR_INVALID_ARG;
    std::unique_lock<std::mutex> guard(visualizerLock_, std::defer_lock);
    if (lockVisualizers)
        guard.lock();
    return LargestLocked(frameWidth, frameHeight, width, height);
}

SXMediaPlayerError::Type SXMediaPlayer::GetLargestVisualizerRenderedImageDimensions(SXMediaPlayerPlayList* playlist,
                                                                                    unsigned int* width,
                                                                                    unsigned int* height,
                                                                                    bool lockVisualizers) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (playlist == nullptr || width == nullptr || height == nullptr)
        return ERROR_INVALID_ARG;
    unsigned int frameWidth = 0, frameHeight = 0;
    const Status result = playlist->GetFrameDimensions(&frameWidth, &frameHeight);
    if (result != ERROR_OKAY)
        return result;
    return GetLargestVisualizerRenderedImageDimensions(frameWidth, frameHeight, width, height, lockVisualizers);
}

SXMediaPlayerError::Type SXMediaPlayer::GetLargestVisualizerRenderedImageDimensions(unsigned int* width,
                                                                                    unsigned int* height,
                                                                                    bool lockPlayList,
                                                                                    bool lockVisualizers) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (width == nullptr || height == nullptr)
        return ERROR_INVALID_ARG;
    std::unique_lock<std::mutex> guard(playListLock_, std::defer_lock);
    if (lockPlayList)
        guard.lock();
    if (playList_ == nullptr)
        return ERROR_OP_FAILED;
    return GetLargestVisualizerRenderedImageDimensions(playList_, width, height, lockVisualizers);
}
