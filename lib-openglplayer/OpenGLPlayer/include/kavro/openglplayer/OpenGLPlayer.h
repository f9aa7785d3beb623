// The abstract base of the OpenGL players, through which the player core puts
// finished frames on screen. A player owns one OpenGLWindow, makes its
// context current around every draw, keeps the viewport in step with the
// surface size, uploads Image pixels into a texture through a pixel-unpack
// buffer, fits images into the surface, maps window points back to image
// points and forwards window operations. The concrete kinds are the 2D and
// the passive 3D players, made by their Create factories.
//
// The library starts no thread. Its "timer" is an event (mutex, condition,
// flag) that other threads signal and wait on; frame deltas are counters
// behind a mutex.
//
// Threading: one thread draws at a time (the player core's presentation
// thread). Players are created and destroyed on one thread at a time: the
// class-wide count has no lock of its own.
//
// Results: bool operations return true for success; failures leave the player
// usable.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "kavro/openglplayer/Image.h"
#include "kavro/openglplayer/OpenGLWindow.h"

// Writes "*** OpenGL Error: %s At: %s\n" to standard output when OpenGL
// reports an error (at most 511 characters).
void OpenGLPlayer_DebugOutputOpenGLError(const char* where);
// Writes the text to standard output, no line end.
void OpenGLPlayer_DebugOutput(const char* text);
// Writes the text and a line end to standard output and flushes; nothing for
// null.
void OutputDebugString(const char* text);

class OpenGLPlayer {
public:
    OpenGLPlayer(const OpenGLPlayer&) = delete;
    OpenGLPlayer& operator=(const OpenGLPlayer&) = delete;
    virtual ~OpenGLPlayer();

    virtual bool draw(Image* left, Image* right) = 0;
    // Returns: false here; the 3D players override it.
    virtual bool drawOverUnder(Image* image);
    // 1 standard 2D, 2 2D with explicit codec settings, 3 passive 3D rows,
    // 4 passive 3D columns.
    virtual int getPlayerType() = 0;
    // Clears every colour buffer of the surface.
    virtual bool clear();
    // The letterboxed size of an image in the surface.
    virtual bool getImageVisualizationDimensions(int width, int height, int* outWidth, int* outHeight);
    virtual bool setScaleFactors(double horizontal, double vertical);
    virtual bool getScaleFactors(double* horizontal, double* vertical);
    // Marks the player enabled or not, then clears (nothing on a disabled one).
    virtual bool enable(bool enabled);
    virtual bool isEnabled();
    virtual bool setTextureWarningHasBeenShown(bool shown);
    virtual bool getTextureWarningHasBeenShown();
    virtual bool swapBuffersAutomaticallyDuringDraw(bool swap);
    virtual bool swapsBuffersAutomaticallyDuringDraw();
    virtual bool isValid();
    virtual bool showWindow();
    // Clears, then hides.
    virtual bool hideWindow();
    virtual bool maximizeWindow();
    virtual bool minimizeWindow();
    virtual bool setWindowPos(int x, int y, int width, int height);
    virtual bool getWindowDimensions(int* width, int* height);
    virtual bool getWindowRect(OpenGLWindowRect* rect);
    virtual bool useDefaultCursor(bool use);
    virtual bool isInitialized();
    virtual bool isQuadbuffered();
    virtual bool getMaxTextureSize(unsigned* size);
    // A window point (y down from the top edge) as a point of the displayed
    // image (y up from its bottom edge), 0 to 1 inside it.
    virtual bool windowPointToNormalizedImagePoint(double x, double y, unsigned imageWidth, unsigned imageHeight,
                                                   double squeeze, double* outX, double* outY);
    virtual bool startTimer(double period);
    virtual bool killTimer();
    // Blocks until the timer is signalled.
    virtual bool waitOnTimer();
    virtual bool signalTimer();
    // Returns the count and zeroes it.
    virtual bool getFrameDelta(unsigned long* delta);
    virtual bool incrementFrameDelta();
    virtual bool zeroOutFrameDelta();
    virtual bool setWindowPos(OpenGLWindowRect* rect);

    bool createContext();
    // Releases the texture and the pixel-unpack buffer, then the context.
    bool deleteContext();
    bool swapBuffers();
    // Uploads a 4-sample BGRA image (8, 12 or 16 bits) into the player's 2D
    // texture, which is left bound. Call inside a draw cycle.
    bool loadImageIntoTexture(Image* image);
    // Makes the context current and follows the surface size with the
    // viewport.
    bool beginDrawCycle();
    // Swaps (when swapping during draw) and restores the previous context.
    bool endDrawCycle();
    // Deletes the upload texture, the pixel-unpack buffer and the kind's own
    // objects (releaseKindObjects) in the context, which stays.
    bool releaseContextAssets();
    bool showErrorBox(const char* text, const char* title);
    bool useProgram(bool use, unsigned code);
    void beginDraw();
    void finishDraw();

    // True when the version text "major.minor..." satisfies the required
    // version, comparing major then minor as numbers.
    static bool versionSatisfies(const char* version, unsigned requiredMajor, int requiredMinor);

    static bool getNumberOfDisplays(unsigned* count);
    static bool initializeStaticMembers();
    static bool killStaticMembers();
    static bool startGlobalTimer(double period);
    static bool killGlobalTimer();
    static bool waitOnGlobalTimer();
    static bool signalGlobalTimer();
    static bool getGlobalFrameDelta(unsigned long* delta);
    static bool incrementGlobalFrameDelta();
    static bool zeroOutGlobalFrameDelta();

    // Written directly by the player core: exchanges the eyes of the 3D players.
    bool swapEyes = false;

protected:
    OpenGLPlayer(OpenGLPlayerOSInitArgs_SpecificLocation* os, OpenGLPlayerOSInitArgsProtected* prot, int y0, int x0,
                 int y1, int x1);
    OpenGLPlayer(OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLPlayerOSInitArgsProtected* prot,
                 OpenGLWindowPlacementOptions placement);
    OpenGLPlayer(OpenGLPlayerOSInitArgs_InSuppliedWindow* os, OpenGLPlayerOSInitArgsProtected* prot);
    bool init(OpenGLPlayerOSInitArgsProtected* prot);
    // Ends a draw that failed after its cycle began: restores, no swap.
    bool abandonDrawCycle();
    // Deletes the objects a kind made in the current context and forgets
    // them, so that the next draw makes them again (after deleteContext the
    // next context has none of them). Called with the context current.
    virtual void releaseKindObjects() {}
    // Shows the oversize warning once per player when one of the sizes
    // exceeds the maximum, naming the first that does.
    void warnOversize(unsigned maximum, std::initializer_list<unsigned> sizes);

    bool valid_ = false;

public:
    // The drawing surface; the player core calls its updateContext directly.
    OpenGLWindow window;

protected:
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    unsigned texture_ = 0;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    int textureColorSpace_ = 0;
    int textureBitDepth_ = 0;
    double horizontalScale_ = 1.0;
    double verticalScale_ = 1.0;
    unsigned unpackBuffer_ = 0;
    bool unpackBuffersInUse_ = false;
    bool quadBuffered_ = false;
    int maxTextureSize_ = 0;
    bool textureWarningShown_ = false;
    bool enabled_ = true;
    // Set by the owner's thread while a drawing thread reads it.
    std::atomic<bool> swapDuringDraw_{true};

private:
    std::mutex timerMutex_;
    std::condition_variable timerCondition_;
    unsigned timerFlag_ = 0;  // guarded by timerMutex_
    std::mutex frameDeltaMutex_;
    unsigned long frameDelta_ = 0;  // guarded by frameDeltaMutex_
    bool counted_ = false;          // added to numObjects

    static unsigned numObjects;
    static bool staticMembersInitialized;
    static bool globalTimerAvailable;
    static unsigned long globalFrameNumberDelta;  // guarded by globalFrameNumberDeltaLock
    static std::mutex globalFrameNumberDeltaLock;
};
