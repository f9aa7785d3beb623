#include "DrawSupport.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>

bool DrawFrame::read(OpenGLPlayer* player, Image* image, bool overUnder) {
    if (!player->getWindowDimensions(&windowWidth, &windowHeight) || !image || !image->getWidth(&width) ||
        !image->getHeight(&height) || !image->getColorSpace(&colorSpace) || !image->getBitDepth(&bitDepth))
        return false;
    if (overUnder &&
        (!image->getPixelsPtr(&pixels, nullptr) || !getNumberOfColorChannelsInColorSpace(colorSpace, &channels) ||
         !image->getNumAC(&numAC) || !Image::getDatumSizeForBitDepth(bitDepth, &datumSize)))
        return false;
    if (!player->getMaxTextureSize(&maxTexture) || !player->getScaleFactors(&horizontalScale, &verticalScale))
        return false;
    fullHeight = height;
    if (overUnder) {
        height /= 2;
        verticalScale *= 2;
    }
    scaledWidth = unsigned(width * horizontalScale + 0.5);
    scaledHeight = unsigned(height * verticalScale + 0.5);
    return scaledWidth > 0 && scaledHeight > 0 && windowWidth > 0 && windowHeight > 0;
}

bool DrawFrame::uploadHalf(OpenGLPlayer* player, Image* half, bool second) const {
    // In 64 bits: the offset of the second half of a large deep image
    // exceeds 32 bits.
    const size_t offset = second ? size_t(fullHeight / 2) * width * (size_t(channels) + numAC) * datumSize : size_t(0);
    return half->setThin(static_cast<uint8_t*>(pixels) + offset, width, fullHeight / 2, colorSpace, bitDepth, numAC) &&
           player->loadImageIntoTexture(half);
}

void DrawFrame::project(bool stretch) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, windowWidth, 0, windowHeight);
    fitX = fitY = float(windowWidth) / float(scaledWidth);
    if (float(windowHeight) / float(scaledHeight) < fitX)
        fitX = fitY = float(windowHeight) / float(scaledHeight);
    if (stretch) {
        fitX = float(windowWidth) / float(scaledWidth);
        fitY = float(windowHeight) / float(scaledHeight);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void DrawFrame::quad(bool inverted) const {
    const float upper = inverted ? 1.0f : 0.0f, lower = 1.0f - upper;
    const float left = (float(windowWidth) - float(scaledWidth) * fitX) / 2;
    const float bottom = (float(windowHeight) - float(scaledHeight) * fitY) / 2;
    const float right = left + float(scaledWidth) * fitX, top = bottom + float(scaledHeight) * fitY;
    glBegin(GL_QUADS);
    glTexCoord2f(0, upper);
    glVertex2f(left, top);
    glTexCoord2f(0, lower);
    glVertex2f(left, bottom);
    glTexCoord2f(1, lower);
    glVertex2f(right, bottom);
    glTexCoord2f(1, upper);
    glVertex2f(right, top);
    glEnd();
}

void beginFixedFunctionDraw(DrawFrame& frame, bool stretch) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDrawBuffer(GL_BACK_LEFT);
    glClear(GL_COLOR_BUFFER_BIT);
    frame.project(stretch);
}

void bindImageTexture(const DrawFrame& frame, unsigned texture) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(float(frame.scaledWidth), float(frame.scaledHeight), 1);
    glMatrixMode(GL_MODELVIEW);
}

void unbindImageTexture() {
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}
