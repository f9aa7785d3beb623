// The engine's output window on an OpenGL player of lib-openglplayer: it
// wraps engine images in the player library's Image without copying pixels
// and forwards window operations. The type is the OpenGL player made:
//   1 standard 2D (one image),
//   2 standard 2D in an explicit codec setting (one image type),
//   3 passive 3D, alternate rows (stereo pair),
//   4 passive 3D, alternate columns (stereo pair).
//
// Codec settings of the player library use one bit per setting in
// 0x10000..0x20000000 and 0x40000000 for swapped eyes; image types use
// 8..0x10000 and 0x100000. The two Translate functions map between them.
//
// Results: 1 without an OpenGL player; 5 where the player library answers
// false; 2 for bad arguments where noted.
//
// Ownership: the visualizer owns its OpenGL player (and so its window);
// supplied windows and surfaces stay the caller's. Threading: see
// SXMediaPlayerVisualizer.
#pragma once

#include <memory>

#include "kavro/openglplayer/OpenGLWindow.h"
#include "kavro/render/SXMediaPlayerVisualizer.h"

class OpenGLPlayer;

class SXMediaPlayerVisualizerOpenGL : public SXMediaPlayerVisualizer {
public:
    enum Type : int {
        TYPE_STANDARD_2D = 1,
        TYPE_STANDARD_2D_EXPLICIT_CODEC_SETTING = 2,
        TYPE_PASSIVE_INTERLACED_HORIZONTAL_3D = 3,
        TYPE_PASSIVE_INTERLACED_VERTICAL_3D = 4,
    };
    // A decode requirement word (image-type bits and 0x100000).
    using RenderRequirements = unsigned;

    // Types 1, 3 and 4. Returns: the visualizer, or null for another type
    // or when the OpenGL player cannot be made.
    static SXMediaPlayerVisualizerOpenGL* Create(Type type, OpenGLPlayerOSInitArgs_SpecificLocation* args, int x, int y,
                                                 int width, int height);
    static SXMediaPlayerVisualizerOpenGL* Create(Type type, OpenGLPlayerOSInitArgs_Prepackaged* args,
                                                 OpenGLWindowPlacementOptions placement);
    static SXMediaPlayerVisualizerOpenGL* Create(Type type, OpenGLPlayerOSInitArgs_InSuppliedWindow* args);
    // Type 2 for one image type: the word without 0x100000 must be one of
    // 8, 16, 32, ..., 0x20000 (a single bit). Returns: null otherwise.
    static SXMediaPlayerVisualizerOpenGL* Create(Type type, OpenGLPlayerOSInitArgs_SpecificLocation* args, int x, int y,
                                                 int width, int height, RenderRequirements requirement);
    static SXMediaPlayerVisualizerOpenGL* Create(Type type, OpenGLPlayerOSInitArgs_Prepackaged* args,
                                                 OpenGLWindowPlacementOptions placement,
                                                 RenderRequirements requirement);
    static SXMediaPlayerVisualizerOpenGL* Create(Type type, OpenGLPlayerOSInitArgs_InSuppliedWindow* args,
                                                 RenderRequirements requirement);
    ~SXMediaPlayerVisualizerOpenGL() override;
    SXMediaPlayerVisualizerOpenGL(const SXMediaPlayerVisualizerOpenGL&) = delete;
    SXMediaPlayerVisualizerOpenGL& operator=(const SXMediaPlayerVisualizerOpenGL&) = delete;

    // Draws left (types 1 and 2) or the pair (3 and 4; a null right shows
    // left to both eyes) with the left image's scaling factors. Returns: 0
    // also when the player library refuses the image or the draw; 2 for a
    // null left.
    SXMediaPlayerError::Type Draw(SXMediaPlayerImage* left, SXMediaPlayerImage* right) override;
    SXMediaPlayerError::Type Flush() override;
    SXMediaPlayerError::Type Clear() override;
    SXMediaPlayerError::Type WindowPointToNormalizedImagePoint(double x, double y, unsigned frameWidth,
                                                               unsigned frameHeight, double aspect, double* nx,
                                                               double* ny) override;
    // Returns 2 for a null output; 5 also for a negative size.
    SXMediaPlayerError::Type GetWindowSize(unsigned* width, unsigned* height) override;
    // Returns 2 for a size above 2^31 - 1 or a null output.
    SXMediaPlayerError::Type GetImageVisualizationDimensions(unsigned width, unsigned height, unsigned* outWidth,
                                                             unsigned* outHeight) override;
    // Type 2: the image type of the codec setting; 3 to 6: 2; otherwise 1.
    unsigned GetDecodeRequirements() override;
    bool ExplicitFlushRequired() override;
    SXMediaPlayerError::Type CallerWantsExplicitFlushWorkflow(bool explicitFlush) override;
    SXMediaPlayerError::Type SwapEyes(bool swap) override;
    // Returns 4 for a type other than 2.
    SXMediaPlayerError::Type SetLetterboxSuggestion(bool letterbox) override;
    SXMediaPlayerError::Type ShowWindow() override;
    SXMediaPlayerError::Type HideWindow() override;
    SXMediaPlayerError::Type MaximizeWindow() override;
    SXMediaPlayerError::Type MinimizeWindow() override;
    SXMediaPlayerError::Type PrepareForThreadedDrawing() override;
    SXMediaPlayerError::Type ReleaseFromThreadedDrawing() override;
    // Follows a change of the supplied surface.
    SXMediaPlayerError::Type UpdateContext();

    // The OpenGL player (for owners and tests); null when none.
    OpenGLPlayer* GetOpenGLPlayer() const { return player_.get(); }

    // Image type (with 0x100000 for swapped eyes) of a codec-settings word.
    static RenderRequirements TranslateFromOpenGLPlayerExplicitCodecSettings(int settings);
    // Codec-settings word of an image type (0x10000 for one without a
    // setting), with 0x40000000 for swapped eyes.
    static int TranslateToOpenGLPlayerExplicitCodecSettings(RenderRequirements requirement);

private:
    explicit SXMediaPlayerVisualizerOpenGL(OpenGLPlayer* player);
    // Wraps a new player, or null for a null one.
    static SXMediaPlayerVisualizerOpenGL* Wrap(OpenGLPlayer* player);

    std::unique_ptr<OpenGLPlayer> player_;
};
