// The passive 3D players: a stereo pair on a line- or column-interleaved
// (polarised) display. A 32 x 32 polygon-stipple pattern writes a stencil mask
// of alternate rows (Horizontal kind, player type 3) or columns (Vertical
// kind, type 4); the left image is drawn where the stencil is 0 and the right
// one where it is 1, each as a letterboxed quad. Which physical lines get
// which eye depends on where the window lies on its display, so the pattern
// is chosen from the window's rectangle on every draw (a platform context,
// which has no rectangle, cannot be drawn into).
//
// Ownership: Create returns a new player (null on failure) that the caller
// deletes. Threading: as OpenGLPlayer.
#pragma once

#include <cstdint>

#include "kavro/openglplayer/OpenGLPlayer.h"

enum OpenGLPlayerPassiveInterlaced3DOrientation : int32_t {
    OpenGLPlayerPassiveInterlaced3DRows = 0,
    OpenGLPlayerPassiveInterlaced3DColumns = 1
};

// Polygon-stipple patterns, 32 rows of 4 bytes.
extern const uint8_t polyStipplePatternTopFields[128];     // even rows from the bottom
extern const uint8_t polyStipplePatternBottomFields[128];  // odd rows
extern const uint8_t polyStipplePatternLeftFields[128];    // odd columns from the left
extern const uint8_t polyStipplePatternRightFields[128];   // even columns

class OpenGLPlayerPassiveInterlaced3D : public OpenGLPlayer {
public:
    // The protected records, with an 8-bit stencil buffer.
    static OpenGLPlayerOSInitArgsProtected* getProtectedOSInitArgs();
    static OpenGLPlayerOSInitArgsProtected* getProtectedOSInitArgs(OpenGLWindowPlacementOptions placement);

    // The eye parity (0 or 1) of a window rectangle in display points for an
    // orientation: from the main display when the rectangle meets it, else
    // from the second display (or the main one when there is none).
    // Returns: false for an orientation other than 0 or 1.
    static bool eyeParity(const OpenGLWindowRect& rect, int orientation, bool swapEyes, int* parity);
    // The pattern a parity selects for an orientation (null for another one).
    static const uint8_t* stipplePattern(int orientation, int parity);

protected:
    template <class Player, class Os, class... Rest>
    friend Player* createPlayer(OpenGLPlayerOSInitArgsProtected* prot, Os* os, Rest... rest);
    OpenGLPlayerPassiveInterlaced3D(OpenGLPlayerOSInitArgs_SpecificLocation* os, OpenGLPlayerOSInitArgsProtected* prot,
                                    int y0, int x0, int y1, int x1, int orientation);
    OpenGLPlayerPassiveInterlaced3D(OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLPlayerOSInitArgsProtected* prot,
                                    OpenGLWindowPlacementOptions placement, int orientation);
    OpenGLPlayerPassiveInterlaced3D(OpenGLPlayerOSInitArgs_InSuppliedWindow* os, OpenGLPlayerOSInitArgsProtected* prot,
                                    int orientation);

    // Left on the stencil-0 lines, right (may be null) on the pattern's.
    bool drawUtility(Image* left, Image* right);
    // One image holding both eyes, one above the other in memory.
    bool drawOverUnderUtility(Image* image);

    int orientation_ = OpenGLPlayerPassiveInterlaced3DRows;

private:
    // The eye parity and the stencil mask of this draw; false when the
    // window rectangle cannot be read or the orientation is unknown.
    bool writeStencilMask(int windowWidth, int windowHeight);
};

class OpenGLPlayerPassiveInterlacedHorizontal3D : public OpenGLPlayerPassiveInterlaced3D {
public:
    static OpenGLPlayerPassiveInterlacedHorizontal3D* Create(OpenGLPlayerOSInitArgs_SpecificLocation* os, int y0,
                                                             int x0, int y1, int x1);
    static OpenGLPlayerPassiveInterlacedHorizontal3D* Create(OpenGLPlayerOSInitArgs_Prepackaged* os,
                                                             OpenGLWindowPlacementOptions placement);
    static OpenGLPlayerPassiveInterlacedHorizontal3D* Create(OpenGLPlayerOSInitArgs_InSuppliedWindow* os);

    bool draw(Image* left, Image* right) override { return drawUtility(left, right); }
    bool drawOverUnder(Image* image) override { return drawOverUnderUtility(image); }
    int getPlayerType() override { return 3; }

protected:
    template <class Player, class Os, class... Rest>
    friend Player* createPlayer(OpenGLPlayerOSInitArgsProtected* prot, Os* os, Rest... rest);
    template <class Os, class... Rest>
    OpenGLPlayerPassiveInterlacedHorizontal3D(Os* os, OpenGLPlayerOSInitArgsProtected* prot, Rest... rest)
        : OpenGLPlayerPassiveInterlaced3D(os, prot, rest..., OpenGLPlayerPassiveInterlaced3DRows) {}
};

class OpenGLPlayerPassiveInterlacedVertical3D : public OpenGLPlayerPassiveInterlaced3D {
public:
    static OpenGLPlayerPassiveInterlacedVertical3D* Create(OpenGLPlayerOSInitArgs_SpecificLocation* os, int y0, int x0,
                                                           int y1, int x1);
    static OpenGLPlayerPassiveInterlacedVertical3D* Create(OpenGLPlayerOSInitArgs_Prepackaged* os,
                                                           OpenGLWindowPlacementOptions placement);
    static OpenGLPlayerPassiveInterlacedVertical3D* Create(OpenGLPlayerOSInitArgs_InSuppliedWindow* os);

    bool draw(Image* left, Image* right) override { return drawUtility(left, right); }
    bool drawOverUnder(Image* image) override { return drawOverUnderUtility(image); }
    int getPlayerType() override { return 4; }

protected:
    template <class Player, class Os, class... Rest>
    friend Player* createPlayer(OpenGLPlayerOSInitArgsProtected* prot, Os* os, Rest... rest);
    template <class Os, class... Rest>
    OpenGLPlayerPassiveInterlacedVertical3D(Os* os, OpenGLPlayerOSInitArgsProtected* prot, Rest... rest)
        : OpenGLPlayerPassiveInterlaced3D(os, prot, rest..., OpenGLPlayerPassiveInterlaced3DColumns) {}
};
