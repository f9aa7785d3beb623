// The players' common base: initialisation, the draw cycle, texture uploads
// through a pixel-unpack buffer, fitting, the timer event and frame deltas.
#include "kavro/openglplayer/OpenGLPlayer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

unsigned OpenGLPlayer::numObjects = 0;
bool OpenGLPlayer::staticMembersInitialized = false;
bool OpenGLPlayer::globalTimerAvailable = false;
unsigned long OpenGLPlayer::globalFrameNumberDelta = 0;
std::mutex OpenGLPlayer::globalFrameNumberDeltaLock;

void OpenGLPlayer_DebugOutputOpenGLError(const char* where) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    const GLubyte* text = gluErrorString(error);
    char line[512];
    std::snprintf(line, sizeof line, "*** OpenGL Error: %s At: %s\n", text ? reinterpret_cast<const char*>(text) : "?",
                  where ? where : "");
    std::fputs(line, stdout);
}

void OpenGLPlayer_DebugOutput(const char* text) {
    if (text)
        std::fputs(text, stdout);
}

void OutputDebugString(const char* text) {
    if (!text)
        return;
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

OpenGLPlayer::OpenGLPlayer(OpenGLPlayerOSInitArgs_SpecificLocation* os, OpenGLPlayerOSInitArgsProtected* prot, int y0,
                           int x0, int y1, int x1)
    : window(os, prot, y0, x0, y1, x1) {
    init(prot);
}

OpenGLPlayer::OpenGLPlayer(OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLPlayerOSInitArgsProtected* prot,
                           OpenGLWindowPlacementOptions placement)
    : window(os, prot, placement) {
    init(prot);
}

OpenGLPlayer::OpenGLPlayer(OpenGLPlayerOSInitArgs_InSuppliedWindow* os, OpenGLPlayerOSInitArgsProtected* prot)
    : window(os, prot) {
    init(prot);
}

bool OpenGLPlayer::versionSatisfies(const char* version, unsigned requiredMajor, int requiredMinor) {
    if (!version)
        return false;
    // "major.minor[.release] vendor text": numbers read digit by digit, so
    // that no locale is involved and "10.0" is not taken for "1".
    auto number = [](const char*& p, unsigned long* out) {
        if (*p < '0' || *p > '9')
            return false;
        unsigned long n = 0;
        while (*p >= '0' && *p <= '9' && n < 100000)
            n = n * 10 + unsigned(*p++ - '0');
        *out = n;
        return true;
    };
    const char* p = version;
    unsigned long major = 0, minor = 0;
    if (!number(p, &major) || *p++ != '.' || !number(p, &minor))
        return false;
    if (major != requiredMajor)
        return major > requiredMajor;
    return requiredMinor < 0 || minor >= static_cast<unsigned long>(requiredMinor);
}

bool OpenGLPlayer::init(OpenGLPlayerOSInitArgsProtected* prot) {
    valid_ = false;
    viewportWidth_ = viewportHeight_ = 0;
    texture_ = 0;
    textureWidth_ = textureHeight_ = textureColorSpace_ = textureBitDepth_ = 0;
    horizontalScale_ = verticalScale_ = 1.0;
    unpackBuffer_ = 0;
    unpackBuffersInUse_ = quadBuffered_ = false;
    maxTextureSize_ = 0;
    textureWarningShown_ = false;
    enabled_ = swapDuringDraw_ = true;
    unsigned requiredMajor = prot ? prot->requiredMajorVersion : 1;
    int requiredMinor = prot ? prot->requiredMinorVersion : 2;
    zeroOutFrameDelta();

    if (!window.setContext())
        return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!versionSatisfies(version, requiredMajor, requiredMinor)) {
        window.restoreOldContext();
        return false;
    }
    GLboolean stereo = GL_FALSE;
    glGetBooleanv(GL_STEREO, &stereo);
    quadBuffered_ = stereo == GL_TRUE;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    // A core-profile context (3.2 and later) has neither the extension
    // string nor the shade model: asking for them only leaves an error.
    GLint profile = 0;
    if (versionSatisfies(version, 3, 2))
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    if (!(profile & GL_CONTEXT_CORE_PROFILE_BIT)) {
        glGetString(GL_EXTENSIONS);  // read as the driver expects; nothing in it is needed
        glShadeModel(GL_SMOOTH);
    }
    unpackBuffersInUse_ = true;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    window.restoreOldContext();

    {
        std::lock_guard<std::mutex> guard(timerMutex_);
        timerFlag_ = 1;
    }
    timerCondition_.notify_all();
    if (numObjects == 0 && !staticMembersInitialized)
        initializeStaticMembers();
    ++numObjects;
    counted_ = true;
    valid_ = true;
    return true;
}

OpenGLPlayer::~OpenGLPlayer() {
    releaseContextAssets();  // makes the context current around the deletions itself
    killTimer();
    if (counted_) {
        counted_ = false;
        if (numObjects > 0 && --numObjects == 0 && staticMembersInitialized)
            killStaticMembers();
    }
    window.hideWindow();
}

bool OpenGLPlayer::drawOverUnder(Image*) {
    return false;
}

bool OpenGLPlayer::beginDrawCycle() {
    if (!valid_ || !enabled_ || !window.setContext())
        return false;
    int width = 0, height = 0;
    if (!window.getSize(&width, &height)) {
        window.restoreOldContext();
        return false;
    }
    if (width != viewportWidth_ || height != viewportHeight_) {
        glViewport(0, 0, width, height);
        viewportWidth_ = width;
        viewportHeight_ = height;
    }
    return true;
}

bool OpenGLPlayer::endDrawCycle() {
    if (swapDuringDraw_)
        window.swapBuffers();
    window.restoreOldContext();
    return true;
}

bool OpenGLPlayer::abandonDrawCycle() {
    window.restoreOldContext();
    return false;
}

bool OpenGLPlayer::clear() {
    if (!valid_ || !enabled_ || !beginDrawCycle())
        return false;
    glDrawBuffer(GL_FRONT_LEFT);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawBuffer(GL_BACK_LEFT);
    glClear(GL_COLOR_BUFFER_BIT);
    if (quadBuffered_) {
        for (GLenum buffer : {GL_FRONT_RIGHT, GL_BACK_RIGHT}) {
            glGetError();
            glDrawBuffer(buffer);
            if (glGetError() == GL_NO_ERROR)
                glClear(GL_COLOR_BUFFER_BIT);
        }
        glDrawBuffer(GL_BACK_LEFT);
    }
    glGetError();  // a surface without a front buffer to select is no failure
    endDrawCycle();
    return true;
}

void OpenGLPlayer::warnOversize(unsigned maximum, std::initializer_list<unsigned> sizes) {
    const unsigned* size = std::find_if(sizes.begin(), sizes.end(), [&](unsigned s) { return s > maximum; });
    if (textureWarningShown_ || size == sizes.end())
        return;
    textureWarningShown_ = true;
    char text[512];
    std::snprintf(text, sizeof text,
                  "The maximum video resolution as specified by the hardware/software of this system has been "
                  "exceeded.\nMaximum frame Width and/or Height dimension: %d\nWidth or Height of the exceeding "
                  "attempt: %d",
                  int(maximum), int(*size));
    showErrorBox(text, "OpenGL Player Error");
}

bool OpenGLPlayer::loadImageIntoTexture(Image* image) {
    unsigned width = 0, height = 0, numAC = 0;
    ColorSpace colorSpace = 0;
    BitDepth bitDepth = 0;
    void* pixels = nullptr;
    if (!valid_ || !image || !image->getWidth(&width) || !image->getHeight(&height) ||
        !image->getColorSpace(&colorSpace) || !image->getBitDepth(&bitDepth) || !image->getNumAC(&numAC))
        return false;
    if (colorSpace != kColorSpaceBGRA || (bitDepth != 8 && bitDepth != 12 && bitDepth != 16))
        return false;
    // The copy below takes four samples per pixel: an image without its alpha
    // channel holds fewer, and is refused rather than read past its end.
    if (numAC != 1 || !image->getPixelsPtr(&pixels, nullptr) || !pixels)
        return false;
    const size_t datumSize = bitDepth == 8 ? 1 : 2;
    const size_t bytes = size_t(width) * height * 4 * datumSize;  // 64 bits
    const GLenum type = bitDepth == 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
    bool reuse = texture_ != 0 && textureWidth_ == int(width) && textureHeight_ == int(height) &&
                 textureColorSpace_ == colorSpace && textureBitDepth_ == bitDepth;
    if (reuse) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer_);
        // A fresh store, so that mapping does not wait for the last draw.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
    } else {
        if (texture_)
            glDeleteTextures(1, &texture_);
        if (unpackBuffer_)
            glDeleteBuffers(1, &unpackBuffer_);
        texture_ = unpackBuffer_ = 0;
        textureWidth_ = textureHeight_ = textureColorSpace_ = textureBitDepth_ = 0;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glGenBuffers(1, &unpackBuffer_);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer_);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
    }
    void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    if (!mapped) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return false;
    }
    std::memcpy(mapped, pixels, bytes);
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    if (reuse) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_BGRA, type, nullptr);
    } else {
        GLint internal = bitDepth == 8 ? GL_RGBA8 : bitDepth == 12 ? GL_RGBA12 : GL_RGBA16;
        glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(width), GLsizei(height), 0, GL_BGRA, type, nullptr);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (!reuse) {
        textureWidth_ = int(width);
        textureHeight_ = int(height);
        textureColorSpace_ = colorSpace;
        textureBitDepth_ = bitDepth;
    }
    return true;
}

bool OpenGLPlayer::releaseContextAssets() {
    if (window.setContext()) {
        glFinish();
        if (texture_)
            glDeleteTextures(1, &texture_);
        if (unpackBuffer_)
            glDeleteBuffers(1, &unpackBuffer_);
        releaseKindObjects();
        window.restoreOldContext();
    }
    texture_ = unpackBuffer_ = 0;
    textureWidth_ = textureHeight_ = textureColorSpace_ = textureBitDepth_ = 0;
    return true;
}

bool OpenGLPlayer::createContext() {
    return window.createContext();
}

bool OpenGLPlayer::deleteContext() {
    releaseContextAssets();
    return window.deleteContext();
}

bool OpenGLPlayer::swapBuffers() {
    return window.swapBuffers();
}

bool OpenGLPlayer::getImageVisualizationDimensions(int width, int height, int* outWidth, int* outHeight) {
    int windowWidth = 0, windowHeight = 0;
    if (!valid_ || width <= 0 || height <= 0 || !outWidth || !outHeight || !window.getSize(&windowWidth, &windowHeight))
        return false;
    double s = std::min(double(windowHeight) / height, double(windowWidth) / width);
    *outWidth = int(width * s + 0.5);
    *outHeight = int(height * s + 0.5);
    return true;
}

bool OpenGLPlayer::windowPointToNormalizedImagePoint(double x, double y, unsigned imageWidth, unsigned imageHeight,
                                                     double squeeze, double* outX, double* outY) {
    int w = 0, h = 0;
    if (squeeze <= 0 || !valid_ || !outX || !outY || !window.getSize(&w, &h))
        return false;
    double effective = imageWidth / squeeze;
    double s = std::min(double(h) / imageHeight, double(w) / effective);
    int dw = int(effective * s + 0.5);
    int dh = int(s * imageHeight + 0.5);
    *outX = (x - (w - dw) / 2.0) / dw;
    *outY = ((h - y) - (h - dh) / 2.0) / dh;
    return true;
}

bool OpenGLPlayer::setScaleFactors(double horizontal, double vertical) {
    if (!valid_ || !(horizontal > 0) || !(vertical > 0))
        return false;
    horizontalScale_ = horizontal;
    verticalScale_ = vertical;
    return true;
}

bool OpenGLPlayer::getScaleFactors(double* horizontal, double* vertical) {
    if (!valid_)
        return false;
    if (horizontal)
        *horizontal = horizontalScale_;
    if (vertical)
        *vertical = verticalScale_;
    return true;
}

bool OpenGLPlayer::enable(bool enabled) {
    enabled_ = enabled;
    clear();
    return true;
}

bool OpenGLPlayer::isEnabled() {
    return enabled_;
}

bool OpenGLPlayer::setTextureWarningHasBeenShown(bool shown) {
    textureWarningShown_ = shown;
    return true;
}

bool OpenGLPlayer::getTextureWarningHasBeenShown() {
    return textureWarningShown_;
}

bool OpenGLPlayer::swapBuffersAutomaticallyDuringDraw(bool swap) {
    swapDuringDraw_ = swap;
    return true;
}

bool OpenGLPlayer::swapsBuffersAutomaticallyDuringDraw() {
    return swapDuringDraw_;
}

bool OpenGLPlayer::isValid() {
    return valid_;
}

bool OpenGLPlayer::isInitialized() {
    return valid_;
}

bool OpenGLPlayer::isQuadbuffered() {
    return quadBuffered_;
}

bool OpenGLPlayer::getMaxTextureSize(unsigned* size) {
    if (!valid_)
        return false;
    if (size)
        *size = unsigned(maxTextureSize_);
    return true;
}

bool OpenGLPlayer::showWindow() {
    return valid_ && window.showWindow();
}

bool OpenGLPlayer::hideWindow() {
    if (!valid_)
        return false;
    clear();
    return window.hideWindow();
}

bool OpenGLPlayer::maximizeWindow() {
    return valid_ && window.maximizeWindow();
}

bool OpenGLPlayer::minimizeWindow() {
    return valid_ && window.minimizeWindow();
}

bool OpenGLPlayer::setWindowPos(int x, int y, int width, int height) {
    return valid_ && window.setWindowPos(x, y, width, height);
}

bool OpenGLPlayer::setWindowPos(OpenGLWindowRect* rect) {
    return valid_ && window.setWindowPos(rect);
}

bool OpenGLPlayer::getWindowDimensions(int* width, int* height) {
    return valid_ && window.getSize(width, height);
}

bool OpenGLPlayer::getWindowRect(OpenGLWindowRect* rect) {
    return valid_ && window.getWindowRect(rect);
}

bool OpenGLPlayer::useDefaultCursor(bool use) {
    return valid_ && window.useDefaultCursor(use);
}

bool OpenGLPlayer::showErrorBox(const char* text, const char* title) {
    return window.showErrorBox(text, title);
}

bool OpenGLPlayer::useProgram(bool use, unsigned code) {
    return window.useProgram(use, code);
}

void OpenGLPlayer::beginDraw() {
    window.beginDraw();
}

void OpenGLPlayer::finishDraw() {
    window.finishDraw();
}

bool OpenGLPlayer::startTimer(double) {
    killTimer();
    {
        std::lock_guard<std::mutex> guard(timerMutex_);
        timerFlag_ = 0;
    }
    timerCondition_.notify_all();
    return true;
}

bool OpenGLPlayer::killTimer() {
    return signalTimer();
}

bool OpenGLPlayer::signalTimer() {
    {
        std::lock_guard<std::mutex> guard(timerMutex_);
        timerFlag_ = 1;
    }
    timerCondition_.notify_all();
    return true;
}

bool OpenGLPlayer::waitOnTimer() {
    {
        std::unique_lock<std::mutex> lock(timerMutex_);
        timerCondition_.wait(lock, [this] { return timerFlag_ == 1; });
        timerFlag_ = 0;
    }
    {
        std::lock_guard<std::mutex> guard(timerMutex_);
        timerFlag_ = 0;
    }
    timerCondition_.notify_all();
    return true;
}

bool OpenGLPlayer::getFrameDelta(unsigned long* delta) {
    std::lock_guard<std::mutex> guard(frameDeltaMutex_);
    if (delta)
        *delta = frameDelta_;
    frameDelta_ = 0;
    return true;
}

bool OpenGLPlayer::incrementFrameDelta() {
    std::lock_guard<std::mutex> guard(frameDeltaMutex_);
    ++frameDelta_;
    return true;
}

bool OpenGLPlayer::zeroOutFrameDelta() {
    std::lock_guard<std::mutex> guard(frameDeltaMutex_);
    frameDelta_ = 0;
    return true;
}

bool OpenGLPlayer::getNumberOfDisplays(unsigned* count) {
    if (!count)
        return false;
    *count = 1;
    std::vector<OpenGLWindowRect> displays;
    if (!OpenGLWindow::getActiveDisplays(&displays))
        return false;
    *count = unsigned(displays.size());
    return true;
}

bool OpenGLPlayer::initializeStaticMembers() {
    staticMembersInitialized = true;
    globalTimerAvailable = true;
    return true;
}

bool OpenGLPlayer::killStaticMembers() {
    staticMembersInitialized = false;
    globalTimerAvailable = false;
    return true;
}

bool OpenGLPlayer::startGlobalTimer(double) {
    return globalTimerAvailable;
}

bool OpenGLPlayer::killGlobalTimer() {
    return globalTimerAvailable;
}

bool OpenGLPlayer::waitOnGlobalTimer() {
    return globalTimerAvailable;
}

bool OpenGLPlayer::signalGlobalTimer() {
    return globalTimerAvailable;
}

bool OpenGLPlayer::getGlobalFrameDelta(unsigned long* delta) {
    if (!globalTimerAvailable)
        return false;
    std::lock_guard<std::mutex> guard(globalFrameNumberDeltaLock);
    if (delta)
        *delta = globalFrameNumberDelta;
    globalFrameNumberDelta = 0;
    return true;
}

bool OpenGLPlayer::incrementGlobalFrameDelta() {
    if (!globalTimerAvailable)
        return false;
    std::lock_guard<std::mutex> guard(globalFrameNumberDeltaLock);
    ++globalFrameNumberDelta;
    return true;
}

bool OpenGLPlayer::zeroOutGlobalFrameDelta() {
    if (!globalTimerAvailable)
        return false;
    std::lock_guard<std::mutex> guard(globalFrameNumberDeltaLock);
    globalFrameNumberDelta = 0;
    return true;
}
