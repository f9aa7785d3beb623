// What the visual renderer asks of the player it renders for: the largest
// image size the player's output windows show, from which an automatic render
// resolution is chosen. SXMediaPlayer implements it; the renderer holds it
// lent and never owns it.
#pragma once

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerRendererVisualHost {
public:
    // The largest width and height the outputs show for the host's own
    // playlist, under the playlist lock when lockPlayList and the outputs'
    // lock when lockVisualizers. Returns: 0; 2 for a null output; 4 without
    // outputs; 5 without a playlist or when the kept size is 0.
    virtual SXMediaPlayerError::Type GetLargestVisualizerRenderedImageDimensions(unsigned int* width,
                                                                                 unsigned int* height,
                                                                                 bool lockPlayList,
                                                                                 bool lockVisualizers) = 0;
    virtual ~SXMediaPlayerRendererVisualHost() = default;
};
