// The passive 3D players: eye parity from the window's place on its
// display, the stipple pattern into the stencil, both eyes through it.
#include "kavro/openglplayer/OpenGLPlayerPassiveInterlaced3D.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "DrawSupport.h"
#include "PlayerFactory.h"

// Bit x of row y covers the pixels whose x mod 32 and y mod 32 match, y from
// the drawable's bottom row, the most significant bit of a row's first byte
// leftmost.
// even rows (0, 2, 4, ... from the bottom)
const uint8_t polyStipplePatternTopFields[128] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
    0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
    0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
};

// odd rows
const uint8_t polyStipplePatternBottomFields[128] = {
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
    0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
    0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
};

// odd columns (1, 3, 5, ... from the left)
const uint8_t polyStipplePatternLeftFields[128] = {
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
};

// even columns
const uint8_t polyStipplePatternRightFields[128] = {
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
};

namespace {

constexpr unsigned kBgraCode = 0x62677261;  // 'bgra'

// The remainder of v / 2 as 0 or 1, also for a negative v (a window left of
// or above its reference display's origin).
int Parity(int v) {
    return ((v % 2) + 2) % 2;
}

bool Intersects(const OpenGLWindowRect& a, const OpenGLWindowRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// An eye's texture: its own rectangle texture, or an upload into the
// player's 2D texture. Either kind leaves the other switched off, so that
// eyes of mixed kinds each draw from their own; the platform is asked for
// its program once (programOn).
bool BindEye(OpenGLPlayer* player, const DrawFrame& frame, Image* image, bool* programOn) {
    if (image->getTexture()) {
        bindImageTexture(frame, image->getTexture());
        if (!*programOn)
            player->useProgram(true, kBgraCode);
        *programOn = true;
        return true;
    }
    glDisable(GL_TEXTURE_RECTANGLE);
    glEnable(GL_TEXTURE_2D);
    return player->loadImageIntoTexture(image);
}

}  // namespace

OpenGLPlayerOSInitArgsProtected* OpenGLPlayerPassiveInterlaced3D::getProtectedOSInitArgs() {
    return OpenGLWindow::buildProtectedOSInitArgs(OpenGLWindowPlacementWindowed, true);
}

OpenGLPlayerOSInitArgsProtected* OpenGLPlayerPassiveInterlaced3D::getProtectedOSInitArgs(
    OpenGLWindowPlacementOptions placement) {
    return OpenGLWindow::buildProtectedOSInitArgs(placement, true);
}

OpenGLPlayerPassiveInterlaced3D::OpenGLPlayerPassiveInterlaced3D(OpenGLPlayerOSInitArgs_SpecificLocation* os,
                                                                 OpenGLPlayerOSInitArgsProtected* prot, int y0, int x0,
                                                                 int y1, int x1, int orientation)
    : OpenGLPlayer(os, prot, y0, x0, y1, x1), orientation_(orientation) {}

OpenGLPlayerPassiveInterlaced3D::OpenGLPlayerPassiveInterlaced3D(OpenGLPlayerOSInitArgs_Prepackaged* os,
                                                                 OpenGLPlayerOSInitArgsProtected* prot,
                                                                 OpenGLWindowPlacementOptions placement,
                                                                 int orientation)
    : OpenGLPlayer(os, prot, placement), orientation_(orientation) {}

OpenGLPlayerPassiveInterlaced3D::OpenGLPlayerPassiveInterlaced3D(OpenGLPlayerOSInitArgs_InSuppliedWindow* os,
                                                                 OpenGLPlayerOSInitArgsProtected* prot, int orientation)
    : OpenGLPlayer(os, prot), orientation_(orientation) {}

bool OpenGLPlayerPassiveInterlaced3D::eyeParity(const OpenGLWindowRect& rect, int orientation, bool swapEyes,
                                                int* parity) {
    if (orientation != OpenGLPlayerPassiveInterlaced3DRows && orientation != OpenGLPlayerPassiveInterlaced3DColumns)
        return false;
    int x = int(rect.x), y = int(rect.y);
    OpenGLWindowRect main, second;
    if (!(OpenGLWindow::getPrimaryMonitorRect(&main) && Intersects(rect, main)) &&
        OpenGLWindow::getSecondaryMonitorRect(&second)) {
        x = int(rect.x - second.x);
        y = int(rect.y - second.y);
    }
    // Outside the main display with no second one, the main display's origin
    // stays the reference.
    int v = orientation == OpenGLPlayerPassiveInterlaced3DColumns ? x : y + int(rect.height);
    *parity = int(swapEyes) ^ Parity(v);
    return true;
}

const uint8_t* OpenGLPlayerPassiveInterlaced3D::stipplePattern(int orientation, int parity) {
    if (orientation == OpenGLPlayerPassiveInterlaced3DColumns)
        return parity ? polyStipplePatternRightFields : polyStipplePatternLeftFields;
    if (orientation == OpenGLPlayerPassiveInterlaced3DRows)
        return parity ? polyStipplePatternBottomFields : polyStipplePatternTopFields;
    return nullptr;
}

bool OpenGLPlayerPassiveInterlaced3D::writeStencilMask(int windowWidth, int windowHeight) {
    OpenGLWindowRect rect;
    int parity = 0;
    if (!window.getWindowRect(&rect) || !eyeParity(rect, orientation_, swapEyes, &parity))
        return false;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, windowWidth, 0, windowHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_STENCIL_BUFFER_BIT);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glEnable(GL_STENCIL_TEST);
    glPolygonStipple(stipplePattern(orientation_, parity));
    glEnable(GL_POLYGON_STIPPLE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glRecti(0, 0, windowWidth, windowHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_POLYGON_STIPPLE);
    return true;
}

bool OpenGLPlayerPassiveInterlaced3D::drawUtility(Image* left, Image* right) {
    if (!beginDrawCycle())
        return false;
    DrawFrame l, r;
    if (!l.read(this, left, false))
        return abandonDrawCycle();
    if (right && (!r.read(this, right, false) || r.width != l.width || r.height != l.height ||
                  r.colorSpace != l.colorSpace || r.bitDepth != l.bitDepth))
        return abandonDrawCycle();
    if (right)
        warnOversize(l.maxTexture, {l.width, l.height, r.width, r.height});
    else
        warnOversize(l.maxTexture, {l.width, l.height});
    if (!writeStencilMask(l.windowWidth, l.windowHeight))
        return abandonDrawCycle();

    // The left eye on the lines where the stencil is 0.
    beginFixedFunctionDraw(l, false);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, 0, ~0u);
    bool programOn = false;
    bool ok = BindEye(this, l, left, &programOn);
    if (ok)
        l.quad(left->isInverted());
    // The right eye on the pattern's lines, unless the left one failed.
    if (ok && right && glGetError() == GL_NO_ERROR) {
        glStencilFunc(GL_NOTEQUAL, 0, ~0u);
        r.project(false);
        ok = BindEye(this, r, right, &programOn);
        if (ok)
            r.quad(right->isInverted());
    }
    glDisable(GL_STENCIL_TEST);
    if (programOn) {
        unbindImageTexture();
        useProgram(false, kBgraCode);
    }
    glDisable(GL_TEXTURE_2D);
    return ok ? endDrawCycle() : abandonDrawCycle();
}

bool OpenGLPlayerPassiveInterlaced3D::drawOverUnderUtility(Image* image) {
    if (!beginDrawCycle())
        return false;
    DrawFrame frame;
    if (!frame.read(this, image, true))
        return abandonDrawCycle();
    warnOversize(frame.maxTexture, {frame.width, frame.height});
    if (!writeStencilMask(frame.windowWidth, frame.windowHeight))
        return abandonDrawCycle();
    beginFixedFunctionDraw(frame, false);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, 0, ~0u);
    Image half;
    // The half after the first takes the left image's place, the first the
    // right one's.
    bool ok = frame.uploadHalf(this, &half, true);
    if (ok)
        frame.quad(image->isInverted());
    if (ok && glGetError() == GL_NO_ERROR) {
        glStencilFunc(GL_NOTEQUAL, 0, ~0u);
        frame.project(false);
        ok = frame.uploadHalf(this, &half, false);
        if (ok)
            frame.quad(image->isInverted());
    }
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_2D);
    return ok ? endDrawCycle() : abandonDrawCycle();
}

template <class Player, class Os, class... Rest>
static Player* Create3D(Os* os, OpenGLWindowPlacementOptions placement, Rest... rest) {
    return createPlayer<Player>(OpenGLPlayerPassiveInterlaced3D::getProtectedOSInitArgs(placement), os, rest...);
}

OpenGLPlayerPassiveInterlacedHorizontal3D* OpenGLPlayerPassiveInterlacedHorizontal3D::Create(
    OpenGLPlayerOSInitArgs_SpecificLocation* os, int y0, int x0, int y1, int x1) {
    return Create3D<OpenGLPlayerPassiveInterlacedHorizontal3D>(os, OpenGLWindowPlacementWindowed, y0, x0, y1, x1);
}

OpenGLPlayerPassiveInterlacedHorizontal3D* OpenGLPlayerPassiveInterlacedHorizontal3D::Create(
    OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLWindowPlacementOptions placement) {
    return Create3D<OpenGLPlayerPassiveInterlacedHorizontal3D>(os, placement, placement);
}

OpenGLPlayerPassiveInterlacedHorizontal3D* OpenGLPlayerPassiveInterlacedHorizontal3D::Create(
    OpenGLPlayerOSInitArgs_InSuppliedWindow* os) {
    return Create3D<OpenGLPlayerPassiveInterlacedHorizontal3D>(os, OpenGLWindowPlacementWindowed);
}

OpenGLPlayerPassiveInterlacedVertical3D* OpenGLPlayerPassiveInterlacedVertical3D::Create(
    OpenGLPlayerOSInitArgs_SpecificLocation* os, int y0, int x0, int y1, int x1) {
    return Create3D<OpenGLPlayerPassiveInterlacedVertical3D>(os, OpenGLWindowPlacementWindowed, y0, x0, y1, x1);
}

OpenGLPlayerPassiveInterlacedVertical3D* OpenGLPlayerPassiveInterlacedVertical3D::Create(
    OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLWindowPlacementOptions placement) {
    return Create3D<OpenGLPlayerPassiveInterlacedVertical3D>(os, placement, placement);
}

OpenGLPlayerPassiveInterlacedVertical3D* OpenGLPlayerPassiveInterlacedVertical3D::Create(
    OpenGLPlayerOSInitArgs_InSuppliedWindow* os) {
    return Create3D<OpenGLPlayerPassiveInterlacedVertical3D>(os, OpenGLWindowPlacementWindowed);
}
