// The engine's output window, as the player sees it: it draws one image or
// a stereo pair, is flushed (presented) and cleared, answers window queries,
// and tells the render pipeline which images it needs through its decode
// requirement word:
//   1   the set's primary image;
//   2   the stereo pair of image types 8 (left) and 16 (right);
//   one image-type bit of 8..0x10000, optionally with 0x100000 (eyes
//       swapped): that image type.
// The only kind is SXMediaPlayerVisualizerOpenGL.
//
// Results: SXMediaPlayerError::Type, except GetDecodeRequirements and
// ExplicitFlushRequired.
//
// Threading: after PrepareForThreadedDrawing only the output's drawing
// thread (SXMediaPlayerVisualizationThread) draws, flushes and clears; the
// window queries are answered on the caller's thread.
#pragma once

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;

class SXMediaPlayerVisualizer {
public:
    // Decode requirement words.
    static constexpr unsigned kRequirePrimaryImage = 1;
    static constexpr unsigned kRequireStereoPair = 2;
    static constexpr unsigned kRequirementImageTypeBits = 0x7fff8;
    static constexpr unsigned kRequirementSwapEyes = 0x100000;

    virtual ~SXMediaPlayerVisualizer() = default;

    virtual SXMediaPlayerError::Type Draw(SXMediaPlayerImage* left, SXMediaPlayerImage* right) = 0;
    virtual SXMediaPlayerError::Type Flush() = 0;
    virtual SXMediaPlayerError::Type Clear() = 0;
    virtual SXMediaPlayerError::Type WindowPointToNormalizedImagePoint(double x, double y, unsigned frameWidth,
                                                                       unsigned frameHeight, double aspect, double* nx,
                                                                       double* ny) = 0;
    virtual SXMediaPlayerError::Type GetWindowSize(unsigned* width, unsigned* height) = 0;
    virtual SXMediaPlayerError::Type GetImageVisualizationDimensions(unsigned width, unsigned height,
                                                                     unsigned* outWidth, unsigned* outHeight) = 0;
    virtual unsigned GetDecodeRequirements() = 0;
    virtual bool ExplicitFlushRequired() = 0;
    virtual SXMediaPlayerError::Type CallerWantsExplicitFlushWorkflow(bool explicitFlush) = 0;
    virtual SXMediaPlayerError::Type SwapEyes(bool swap) = 0;
    virtual SXMediaPlayerError::Type SetLetterboxSuggestion(bool letterbox) = 0;
    virtual SXMediaPlayerError::Type ShowWindow() = 0;
    virtual SXMediaPlayerError::Type HideWindow() = 0;
    virtual SXMediaPlayerError::Type MaximizeWindow() = 0;
    virtual SXMediaPlayerError::Type MinimizeWindow() = 0;
    // Makes the drawing context the calling thread's.
    virtual SXMediaPlayerError::Type PrepareForThreadedDrawing() = 0;
    // Lets the drawing context go from the calling thread.
    virtual SXMediaPlayerError::Type ReleaseFromThreadedDrawing() = 0;
};
