// The media player as the render pipeline sees it: the playlist it plays and
// the visualizers it draws into, and the largest size at which those
// visualizers show the playlist's frames (which the visual renderer's
// automatic resolution follows).
//
// Ownership: the playlist and the visualizers are lent, not owned.
// Threading: the playlist lock guards the playlist pointer, the visualizer
// lock the registry; the playlist lock is taken before the visualizer lock.
#pragma once

#include <mutex>
#include <vector>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerPlayList;
class SXMediaPlayerVisualizer;

class SXMediaPlayer {
public:
    using Status = SXMediaPlayerError::Type;

    SXMediaPlayer() = default;
    SXMediaPlayer(const SXMediaPlayer&) = delete;
    SXMediaPlayer& operator=(const SXMediaPlayer&) = delete;
    virtual ~SXMediaPlayer() = default;

    bool IsValid() const { return valid_; }

    // The playlist to play (null for none). Returns: 0; 1 when not valid.
    Status SetPlayList(SXMediaPlayerPlayList* playlist);
    // Registers a visualizer. Returns: 0; 1; 2 for null; 5 when registered.
    Status AddMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer);
    // Forgets a visualizer. Returns: 0 (also when it was not registered); 1;
    // 2 for null.
    Status RemoveMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer);

    // The answer of largest area among the visualizers' sizes for a frame
    // of frameWidth x frameHeight (a later answer replaces the kept one only
    // when strictly larger), with the visualizer lock when lockVisualizers.
    // Returns: 0; 1; 2 for a null output; 4 without visualizers; the last
    // visualizer's failure; 5 when the kept width or height is 0.
    Status GetLargestVisualizerRenderedImageDimensions(unsigned int frameWidth, unsigned int frameHeight,
                                                       unsigned int* width, unsigned int* height, bool lockVisualizers);
    // The same for the frame size of a playlist. Returns: as above; 2 for a
    // null playlist; the playlist's failure.
    Status GetLargestVisualizerRenderedImageDimensions(SXMediaPlayerPlayList* playlist, unsigned int* width,
                                                       unsigned int* height, bool lockVisualizers);
    // The same for the player's own playlist, under the playlist lock when
    // lockPlayList. Returns: as above; 5 without a playlist.
    Status GetLargestVisualizerRenderedImageDimensions(unsigned int* width, unsigned int* height, bool lockPlayList,
                                                       bool lockVisualizers);

private:
    Status LargestLocked(unsigned int frameWidth, unsigned int frameHeight, unsigned int* width, unsigned int* height);

    std::mutex playListLock_;
    SXMediaPlayerPlayList* playList_ = nullptr;  // guarded by playListLock_
    std::mutex visualizerLock_;
    std::vector<SXMediaPlayerVisualizer*> visualizers_;  // guarded by visualizerLock_, registry order
    const bool valid_ = true;
};
