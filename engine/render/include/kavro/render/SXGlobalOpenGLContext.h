// The media engine's one process-wide OpenGL context and its GPU decision,
// with the GPU resources that many frames share: tone-curve tables by curve
// index and three-dimensional colour maps read from look files.
//
// The decision is made on first use: when the image-filter library's
// suggested run mode is OpenGL (2) the engine works in the application's
// shared context (an EGL context handed in with setAppSharedContext before
// first use) or, without one, in a context of its own (surfaceless when
// headless; on the X11 EGL display when $DISPLAY opens, so that window
// contexts can share its textures). In CPU mode there is no context and the
// caches hold their tables and maps without textures.
//
// Look files are "<look folder><name>.look": a 64-byte header with the magic
// "SXLK" (little-endian numbers) or "KLXS" (big-endian), the table offset at
// byte 8 and the grid size N (8..65) at byte 12, then N^3 RGB entries of three
// 32-bit floats at the offset. The look folder defaults to
// ${XDG_DATA_HOME:-$HOME/.local/share}/Sorvex/LUTs/, read at each load.
//
// Ownership: the instance owns every cached table and colour map (and the
// context it made) until it is destroyed; callers borrow them. Displacement
// maps are shared: the cache holds the six most recently used, and a map
// lives until its last holder lets go (a map with a texture is then
// destroyed under the lock with the context current, so its last holder
// must not hold the lock).
//
// Threading: instance() may be reached first from any thread; one instance is
// made. One non-recursive lock (lock/unlock) serializes every use of the
// context across the process; the context is current only while the lock is
// held. The cache operations take the lock themselves: a caller holding it
// must not call them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kavro/kil/kil_colormap.h"
#include "kavro/kil/kil_displacementmap.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/kil/kil_tonemap.h"

class SXGlobalOpenGLContext {
public:
    // Stores the application's shared context and its display configuration
    // for the instance to use; ignored once the instance exists. The engine
    // takes its own reference to the context, so the application's stays
    // alive whatever the engine does.
    static void setAppSharedContext(kgl_context* context, void* displayConfig);
    // The instance, made on the first call (thread-safe).
    static SXGlobalOpenGLContext* instance();
    // Destroys the instance, when there is one; the next instance() makes a
    // new one. No other thread may use the instance meanwhile.
    static void teardown();

    SXGlobalOpenGLContext(const SXGlobalOpenGLContext&) = delete;
    SXGlobalOpenGLContext& operator=(const SXGlobalOpenGLContext&) = delete;

    // Asks the image-filter library for its run mode (computed once per
    // process) and, in GPU mode without a context yet, makes or adopts one.
    // Returns 0.
    int initialize();
    // The context (initialize first when there is none); null in CPU mode.
    kil_opengl_context* openGLContext();
    // Whether the engine runs on the GPU (initialize first when there is no
    // context).
    bool useGpu();
    // The same decision as useGpu: stages keep images in textures exactly
    // when the engine runs on the GPU.
    bool useTexturePath();
    // initialize when there is no context.
    void AcquireStatics();

    // The process-wide lock, and making the context current (or none) under
    // it. Returns of makeCurrent: 0, or 1 when the context refuses.
    void lock();
    void unlock();
    int makeCurrent();
    int makeNoneCurrent();

    // The 256-entry 8-bit table from linear to the curve of the index (0, 1,
    // 2, 3, 10, 12, 13), and its inverse; built once, with a texture in GPU
    // mode, after which the pipeline's context is made current again (none
    // when pipeline is null). Returns: the cached table, or null for an index
    // without a curve or when it cannot be built.
    kil_tonemap* linear2tonemap(uint32_t curveIndex, kil_pipeline* pipeline);
    kil_tonemap* tonemap2linear(uint32_t curveIndex, kil_pipeline* pipeline);
    // The colour map of the look file "<folder><name>.look", loaded once.
    // Returns: the cached map; null for a name holding "/" or "..", a path
    // longer than 4095 bytes, a file that is missing, short or malformed, or
    // memory that runs out (nothing is cached then, so a later call reads the
    // file again).
    kil_colormap* getColormap(const std::string& name, kil_pipeline* pipeline);
    // Replaces the look folder; names are appended directly, so it ends with
    // "/". An empty folder restores the default.
    void setLutDirectory(const std::string& folder);
    // The look folder in use now.
    std::string lutDirectory() const;

    // The lens displacement map of an image size and its geometry, built with
    // the geometry mesh on first request and cached (six kept, by last use).
    // In GPU mode the map is a 40 x 30 grid uploaded in the context current
    // on the calling thread (or, without one, at its first GPU render); in
    // CPU mode it has a point per pixel. Plain (reproject false): the two
    // scale factors (vertical, then horizontal offsets), the pan as
    // fractions of the grid, then the rotation (degrees). Re-projected:
    // rotation, scale, then, for destination lens indexes 0, 2, 4, 5, 6, the
    // re-pointing from the source lens (index 0..6: codes 0, 1, 2, 3, 4, 16,
    // 32) to the destination's (0, 2, 4, 16, 32) with the zoom reprojection
    // and the rotations v1, v3, v2 (radians). meshFlag is the mesh's
    // edge-extension flag. Returns: the map, shared; null for a lens index
    // outside 0..6, a size under 2 pixels or memory that runs out.
    std::shared_ptr<kil_displacementmap> getDisplacmentMap(int32_t width, int32_t height, double v1, double v2,
                                                           double v3, double rotation, double scaleVertical,
                                                           double scaleHorizontal, double panHorizontal,
                                                           double panVertical, int32_t destinationLens, bool reproject,
                                                           double reprojection, int32_t sourceLens, int32_t meshFlag);
    // The mesh of a displacement map by image width: 39 x 29 points below
    // 1920, 79 x 59 up to 2880, 159 x 119 above.
    static void displacementMeshSize(int32_t width, int32_t* columns, int32_t* rows);

private:
    SXGlobalOpenGLContext();
    ~SXGlobalOpenGLContext();

    // The table of a curve index in one direction, under the lock.
    kil_tonemap* tonemap(std::map<uint32_t, kil_tonemap*>& cache, int curveCode, uint32_t curveIndex,
                         kil_pipeline* pipeline);
    // Reads a look file into a new map. Returns: the map, or null.
    kil_colormap* loadColormap(const std::string& name);

    static std::mutex s_instanceMutex;  // guards the making and teardown of the instance
    static std::atomic<SXGlobalOpenGLContext*> s_pInstance;
    static std::mutex s_sharedMutex;       // guards the two values below
    static kgl_context* s_pSharedContext;  // a reference of ours
    static void* s_pSharedDisplayConfig;

    std::mutex initMutex_;  // serializes initialize
    std::atomic<kil_opengl_context*> context_{nullptr};
    std::atomic<bool> gpu_{false};
    std::map<uint32_t, kil_tonemap*> linearToCurve_;  // guarded by mutex_
    std::map<uint32_t, kil_tonemap*> curveToLinear_;  // guarded by mutex_
    std::map<std::string, kil_colormap*> colormaps_;  // guarded by mutex_
    struct DisplacementMapOwner;
    // Links the maps' releases to this instance, and cuts the link when it
    // goes (maps still held then are destroyed in whatever context is
    // current).
    void attachDisplacementMaps();
    void detachDisplacementMaps();
    std::shared_ptr<DisplacementMapOwner> displacementOwner_;
    std::map<std::string, std::shared_ptr<kil_displacementmap>> displacementMaps_;  // guarded by mutex_
    std::map<std::string, double> displacementStamps_;                              // guarded by mutex_
    double displacementCounter_ = 0;                                                // guarded by mutex_
    std::mutex mutex_;
    mutable std::mutex folderMutex_;
    std::string lutFolder_;  // guarded by folderMutex_; empty: the default
};

// Runs body with the shared context locked and current, then makes no
// context current and unlocks. Returns: body's result.
template <typename Body>
auto WithSharedOpenGLContext(Body body) {
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    std::lock_guard<SXGlobalOpenGLContext> guard(*shared);
    shared->makeCurrent();
    auto result = body();
    shared->makeNoneCurrent();
    return result;
}
