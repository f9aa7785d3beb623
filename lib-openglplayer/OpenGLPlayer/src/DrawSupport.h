// What the 2D and 3D draws share: reading an image's format and the window
// size for one draw, the fixed-function projection and fit, letterboxed
// quads, and uploads of one half of an over/under image.
#pragma once

#include <cstddef>

#include "kavro/openglplayer/OpenGLPlayer.h"

struct DrawFrame {
    int windowWidth = 0, windowHeight = 0;
    unsigned width = 0, height = 0;  // height: of one half for over/under images
    unsigned fullHeight = 0;
    ColorSpace colorSpace = 0;
    BitDepth bitDepth = 0;
    unsigned channels = 0, numAC = 0, datumSize = 0;
    void* pixels = nullptr;
    unsigned maxTexture = 0;
    double horizontalScale = 1, verticalScale = 1;  // vertical doubled for over/under images
    unsigned scaledWidth = 0, scaledHeight = 0;
    float fitX = 1, fitY = 1;

    // Reads the window size, the image's format (and for over/under images
    // its pixels, channels and datum size), the maximum texture size and the
    // scale factors. Returns: false for a null image or any failed read.
    bool read(OpenGLPlayer* player, Image* image, bool overUnder);
    // Points half at the first (or the second) half of an over/under image
    // and uploads it. Returns: false when either fails.
    bool uploadHalf(OpenGLPlayer* player, Image* half, bool second) const;
    // Orthographic projection over the window, identity model-view and
    // texture matrices, and the fit: one factor (letterboxed) or one per axis.
    void project(bool stretch);
    // The centred quad of the scaled size times the fit, texture coordinates
    // 0 to 1 (rows upside down unless inverted).
    void quad(bool inverted) const;
};

// GL_TEXTURE_2D with GL_REPLACE, the back-left buffer cleared, then project.
void beginFixedFunctionDraw(DrawFrame& frame, bool stretch);
// An image's own rectangle texture, addressed 0 to 1 through the texture
// matrix; and its undoing.
void bindImageTexture(const DrawFrame& frame, unsigned texture);
void unbindImageTexture();
