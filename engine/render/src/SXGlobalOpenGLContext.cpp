/*
 * Keeps one process-wide OpenGL context together with the tone-curve tables and look colormaps
 * whose textures live in it. instance() builds the object on first use; initialize() then makes a
 * context, or wraps the one handed to setAppSharedContext() beforehand. A table or look is sought
 * in its cache, created on the CPU, uploaded in the engine context and kept until teardown().
 * mutex_ guards the caches and the context's use, while initMutex_ and folderMutex_ are separate
 * because they are taken with mutex_ held.
 */
#include "kavro/render/SXGlobalOpenGLContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kavro/kil/kil_image.h"
#include "kavro/kil/kil_opengl.h"

namespace {

constexpr int kRunModeOpenGL = 2;
constexpr int32_t kTableEntries = 256;
constexpr uint32_t kTableDataType8Bit = 1;
constexpr uint32_t kColormapFloat = 0x2000000;
constexpr size_t kLookHeaderBytes = 64;
constexpr uint32_t kLookGridMin = 8;
constexpr uint32_t kLookGridMax = 65;
constexpr size_t kLookPathBytes = 4096;

// Tone-curve codes of the curve indexes that have tables: linear to curve,
// curve to linear.
struct CurveCodes {
    uint32_t index;
    int toCurve;
    int toLinear;
};
constexpr CurveCodes kCurves[] = {{0, 4, 3},    {1, 20, 19},  {2, 8, 7},   {3, 10, 9},
                                  {10, 12, 11}, {12, 16, 15}, {13, 18, 17}};

// Returns null for an index without tables, such as 4; callers turn that into code 0, which
// tonemap() refuses.
const CurveCodes* FindCurve(uint32_t index) {
    for (const CurveCodes& c : kCurves) {
        if (c.index == index)
            return &c;
    }
    return nullptr;
}

// Widening a byte before its shift keeps values from 0x80 up out of int's sign bit.
uint32_t ReadU32(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                     : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

std::string DefaultLutFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && *data) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/Sorvex/LUTs/";
}

// A look name from a playlist must name a file in the look folder.
bool SafeLookName(const std::string& name) {
    // A NUL would cut the path short in loadColormap(). Any double dot is refused, so film.v2
    // passes and film..v2 does not.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::mutex SXGlobalOpenGLContext::s_instanceMutex;
std::atomic<SXGlobalOpenGLContext*> SXGlobalOpenGLContext::s_pInstance{nullptr};
std::mutex SXGlobalOpenGLContext::s_sharedMutex;
kgl_context* SXGlobalOpenGLContext::s_pSharedContext = nullptr;
void* SXGlobalOpenGLContext::s_pSharedDisplayConfig = nullptr;

void SXGlobalOpenGLContext::setAppSharedContext(kgl_context* context, void* displayConfig) {
    // Has an effect only before the first instance() or after teardown(); with a live instance the
    // call is dropped.
    std::lock_guard<std::mutex> guard(s_instanceMutex);
    if (s_pInstance.load())
        return;
    std::lock_guard<std::mutex> sharedGuard(s_sharedMutex);
    if (s_pSharedContext)
        kgl_context_release(s_pSharedContext);
    s_pSharedContext = kgl_context_retain(context);
    s_pSharedDisplayConfig = displayConfig;
}

SXGlobalOpenGLContext* SXGlobalOpenGLContext::instance() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished object. The constructor runs with s_instanceMutex held, so nothing in it
    // may call instance().
    SXGlobalOpenGLContext* existing = s_pInstance.load(std::memory_order_acquire);
    if (existing)
        return existing;
    std::lock_guard<std::mutex> guard(s_instanceMutex);
    existing = s_pInstance.load(std::memory_order_relaxed);
    if (!existing) {
        existing = new SXGlobalOpenGLContext();
        s_pInstance.store(existing, std::memory_order_release);
    }
    return existing;
}

void SXGlobalOpenGLContext::teardown() {
    std::lock_guard<std::mutex> guard(s_instanceMutex);
    delete s_pInstance.exchange(nullptr);
}

SXGlobalOpenGLContext::SXGlobalOpenGLContext() {
    attachDisplacementMaps();
    initialize();
}

SXGlobalOpenGLContext::~SXGlobalOpenGLContext() {
    // Must come before mutex_ is taken: DisplacementMapOwner::release() locks its own mutex and
    // then mutex_, so the opposite order could deadlock. Once detached, release() no longer asks
    // for mutex_, which is held while the cache is cleared.
    detachDisplacementMaps();
    std::lock_guard<std::mutex> guard(mutex_);
    kil_opengl_context* context = context_.exchange(nullptr);
    if (context)
        kil_opengl_context_make_current(context);
    // The cache's references go; maps nobody else holds are destroyed here,
    // their textures in the context just made current.
    displacementStamps_.clear();
    displacementMaps_.clear();
    for (auto* cache : {&linearToCurve_, &curveToLinear_}) {
        for (auto& [index, table] : *cache) {
            if (context && table->texture)
                kil_opengl_texture_destroy(table);
            kil_tonemap_destroy(table);
        }
        cache->clear();
    }
    for (auto& [name, map] : colormaps_) {
        if (context && map->texture)
            kil_opengl_texture_destroy(map);
        kil_colormap_destroy(map);
    }
    colormaps_.clear();
    if (context) {
        kil_opengl_context_make_current(nullptr);
        // A wrapper of the application's context drops only our reference.
        kil_opengl_context_destroy(context);
    }
}

// Returns 0 even if no context came about, so callers look at context_ instead. While that is null
// the accessors call this again, which retries a failed creation.
int SXGlobalOpenGLContext::initialize() {
    const int mode = kil_pipeline_suggest_runmode(nullptr);
    std::lock_guard<std::mutex> guard(initMutex_);
    gpu_ = mode == kRunModeOpenGL;
    if (gpu_ && !context_.load()) {
        kil_opengl_context* made = nullptr;
        kgl_context* shared = nullptr;
        void* display = nullptr;
        {
            std::lock_guard<std::mutex> sharedGuard(s_sharedMutex);
            // This reference is meant for the wrapper, which drops it when destroyed; if wrapping
            // fails it is released here and no context of our own is made in its place.
            shared = kgl_context_retain(s_pSharedContext);
            display = s_pSharedDisplayConfig;
        }
        if (shared) {
            made = kil_opengl_context_create_from_external(shared, display);
            if (!made)
                kgl_context_release(shared);
        } else {
            made = kil_opengl_context_create(nullptr);
        }
        context_.store(made);
    }
    return 0;
}

kil_opengl_context* SXGlobalOpenGLContext::openGLContext() {
    if (!context_.load())
        initialize();
    return context_.load();
}

// Can be true while openGLContext() is null, when OpenGL is suggested but the context could not be
// made.
bool SXGlobalOpenGLContext::useGpu() {
    if (!context_.load())
        initialize();
    return gpu_.load();
}

bool SXGlobalOpenGLContext::useTexturePath() {
    return useGpu();
}

void SXGlobalOpenGLContext::AcquireStatics() {
    if (!context_.load())
        initialize();
}

// With unlock() this lets std::lock_guard take the object itself, as DisplacementMapOwner does.
// mutex_ is not recursive, so a holder must not ask for a table, look or displacement map.
void SXGlobalOpenGLContext::lock() {
    mutex_.lock();
}

void SXGlobalOpenGLContext::unlock() {
    mutex_.unlock();
}

int SXGlobalOpenGLContext::makeCurrent() {
    kil_opengl_context* context = openGLContext();
    return context ? kil_opengl_context_make_current(context) : 1;
}

int SXGlobalOpenGLContext::makeNoneCurrent() {
    return kil_opengl_context_make_current(nullptr);
}

namespace {

// Gives the caller's pipeline its context back (none without a pipeline).
void RestorePipelineContext(kil_pipeline* pipeline) {
    if (pipeline)
        kil_pipeline_context_set(pipeline);
    else
        kil_opengl_context_make_current(nullptr);
}

// Gives a table or map its texture in the engine context. Returns: true, or
// false after destroying the object.
template <typename Object>
bool Upload(kil_opengl_context* context, Object* object, kil_pipeline* pipeline, int (*destroy)(Object*)) {
    // The caller holds mutex_. The copy is tried only once the texture exists, and a failure frees
    // the texture before the object while the engine context is still current. Callers then just
    // return null and cache nothing, so the next request starts over.
    kil_opengl_context_make_current(context);
    const bool uploaded = kil_opengl_texture_create(object) == 0 && kil_opengl_copy_cpu_to_gpu(object, object) == 0;
    if (!uploaded) {
        kil_opengl_texture_destroy(object);
        destroy(object);
    }
    RestorePipelineContext(pipeline);
    return uploaded;
}

}  // namespace

kil_tonemap* SXGlobalOpenGLContext::linear2tonemap(uint32_t curveIndex, kil_pipeline* pipeline) {
    const CurveCodes* codes = FindCurve(curveIndex);
    return tonemap(linearToCurve_, codes ? codes->toCurve : 0, curveIndex, pipeline);
}

kil_tonemap* SXGlobalOpenGLContext::tonemap2linear(uint32_t curveIndex, kil_pipeline* pipeline) {
    const CurveCodes* codes = FindCurve(curveIndex);
    return tonemap(curveToLinear_, codes ? codes->toLinear : 0, curveIndex, pipeline);
}

// The cache owns the returned table, so callers must not destroy it. Without a context the table
// is kept with its CPU data alone.
kil_tonemap* SXGlobalOpenGLContext::tonemap(std::map<uint32_t, kil_tonemap*>& cache, int curveCode, uint32_t curveIndex,
                                            kil_pipeline* pipeline) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = cache.find(curveIndex);
    if (found != cache.end())
        return found->second;
    if (curveCode == 0)
        return nullptr;
    kil_opengl_context* context = openGLContext();
    kil_tonemap* table = kil_tonemap_create(kTableEntries, curveCode, kTableDataType8Bit, 0.0);
    if (!table)
        return nullptr;
    if (context && !Upload(context, table, pipeline, kil_tonemap_destroy))
        return nullptr;
    cache[curveIndex] = table;
    return table;
}

// The folder must end in a slash, as loadColormap() adds none; an empty one brings back the
// default. Looks already cached stay as loaded, because the cache is keyed by name alone.
void SXGlobalOpenGLContext::setLutDirectory(const std::string& folder) {
    std::lock_guard<std::mutex> guard(folderMutex_);
    lutFolder_ = folder;
}

std::string SXGlobalOpenGLContext::lutDirectory() const {
    std::lock_guard<std::mutex> guard(folderMutex_);
    return lutFolder_.empty() ? DefaultLutFolder() : lutFolder_;
}

// The header holds the magic at byte 0, the table's file offset at 8 and the grid size at 12; the
// table is grid cubed times three 32-bit floats. A map returned still has to be uploaded.
kil_colormap* SXGlobalOpenGLContext::loadColormap(const std::string& name) {
    if (!SafeLookName(name))
        return nullptr;
    char path[kLookPathBytes];
    // snprintf reports the length it wanted without the final NUL, so 4095 fits and 4096 means a
    // cut path.
    const int length = std::snprintf(path, sizeof path, "%s%s.look", lutDirectory().c_str(), name.c_str());
    if (length < 0 || static_cast<size_t>(length) >= sizeof path)
        return nullptr;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return nullptr;
    unsigned char header[kLookHeaderBytes];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return nullptr;
    bool bigEndian;
    if (std::memcmp(header, "SXLK", 4) == 0)
        bigEndian = false;
    else if (std::memcmp(header, "KLXS", 4) == 0)
        bigEndian = true;
    else
        return nullptr;
    const uint32_t offset = ReadU32(header + 8, bigEndian);
    const uint32_t grid = ReadU32(header + 12, bigEndian);
    // Checked before the size is computed, so a damaged header cannot ask for a huge table: 65
    // gives 823,875 values, about 3.3 MB, and 33 gives 107,811.
    if (grid < kLookGridMin || grid > kLookGridMax)
        return nullptr;
    const size_t values = static_cast<size_t>(grid) * grid * grid * 3;
    std::vector<uint32_t> table;
    try {
        table.resize(values);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(table.data(), sizeof(uint32_t), values, file.get()) != values)
        return nullptr;
    // The file's byte order to the host's (little-endian here) float bits.
    if (bigEndian) {
        for (uint32_t& v : table)
            v = __builtin_bswap32(v);
    }
    kil_colormap* map = kil_colormap_create(static_cast<int32_t>(grid), static_cast<int32_t>(grid),
                                            static_cast<int32_t>(grid), kColormapFloat);
    if (!map)
        return nullptr;
    if (kil_colormap_fill(map, table.data()) != 0) {
        kil_colormap_destroy(map);
        return nullptr;
    }
    return map;
}

kil_colormap* SXGlobalOpenGLContext::getColormap(const std::string& name, kil_pipeline* pipeline) {
    // Held during the file read too, so two requests for one name load it once. A name that fails
    // is not remembered.
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = colormaps_.find(name);
    if (found != colormaps_.end())
        return found->second;
    kil_opengl_context* context = openGLContext();
    kil_colormap* map = loadColormap(name);
    if (!map)
        return nullptr;
    if (context && !Upload(context, map, pipeline, kil_colormap_destroy))
        return nullptr;
    colormaps_[name] = map;
    return map;
}
