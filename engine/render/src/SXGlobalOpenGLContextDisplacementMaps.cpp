// The shared context's displacement-map cache: lens maps computed with the
// geometry mesh for one image size and one set of geometry values, kept
// while they are among the six most recently used.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "kavro/kil/geomesh.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

namespace {

// Lens codes of the source and destination lens indexes; -1: no
// re-projection for that destination index.
constexpr int32_t kSourceLens[7] = {0, 1, 2, 3, 4, 16, 32};
constexpr int32_t kDestinationLens[7] = {0, -1, 2, -1, 4, 16, 32};
constexpr size_t kKeptMaps = 6;
// The grid of a GPU map, which the texture sampler interpolates.
constexpr int32_t kGpuGridWidth = 40, kGpuGridHeight = 30;

}  // namespace

// Destroys a map once its last user lets go: a map with a texture under the
// shared lock with the context current, while the instance lives.
struct SXGlobalOpenGLContext::DisplacementMapOwner {
    std::mutex mutex;
    SXGlobalOpenGLContext* shared = nullptr;  // guarded by mutex; null once the instance goes

    void release(kil_displacementmap* map) {
        if (!map->image || map->image->texture == 0) {
            kil_displacementmap_destroy(map);
            return;
        }
        std::lock_guard<std::mutex> guard(mutex);
        if (!shared) {
            // The instance is going: its context is current on this thread.
            kil_displacementmap_destroy(map);
            return;
        }
        std::lock_guard<SXGlobalOpenGLContext> contextGuard(*shared);
        shared->makeCurrent();
        kil_displacementmap_destroy(map);
        shared->makeNoneCurrent();
    }
};

void SXGlobalOpenGLContext::displacementMeshSize(int32_t width, int32_t* columns, int32_t* rows) {
    if (width > 2880) {
        *columns = 159;
        *rows = 119;
    } else if (width > 1919) {
        *columns = 79;
        *rows = 59;
    } else {
        *columns = 39;
        *rows = 29;
    }
}

std::shared_ptr<kil_displacementmap> SXGlobalOpenGLContext::getDisplacmentMap(
    int32_t width, int32_t height, double v1, double v2, double v3, double rotation, double scaleVertical,
    double scaleHorizontal, double panHorizontal, double panVertical, int32_t destinationLens, bool reproject,
    double reprojection, int32_t sourceLens, int32_t meshFlag) {
    if (sourceLens < 0 || sourceLens > 6 || destinationLens < 0 || destinationLens > 6)
        return nullptr;
    // The GPU decision and a context, before the lock: initialize does not
    // take it.
    const bool gpu = useGpu();
    const int32_t gridWidth = gpu ? kGpuGridWidth : width, gridHeight = gpu ? kGpuGridHeight : height;
    int32_t columns = 0, rows = 0;
    displacementMeshSize(width, &columns, &rows);
    char key[512];
    std::snprintf(key, sizeof key,
                  "%dx%d grid %dx%d mesh %dx%d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d>%d %d %d", width, height,
                  gridWidth, gridHeight, columns, rows, v1, v2, v3, rotation, scaleVertical, scaleHorizontal,
                  panHorizontal, panVertical, reprojection, sourceLens, destinationLens, reproject ? 1 : 0, meshFlag);

    // An evicted map is let go of after the lock: its last release takes it.
    std::shared_ptr<kil_displacementmap> evicted;
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = displacementMaps_.find(key);
    if (found != displacementMaps_.end()) {
        displacementStamps_[key] = displacementCounter_++;
        return found->second;
    }
    if (displacementMaps_.size() >= kKeptMaps) {
        auto oldest = displacementStamps_.end();
        for (auto s = displacementStamps_.begin(); s != displacementStamps_.end(); ++s)
            if (s->second < displacementCounter_ && (oldest == displacementStamps_.end() || s->second < oldest->second))
                oldest = s;
        if (oldest != displacementStamps_.end()) {
            evicted = std::move(displacementMaps_[oldest->first]);
            displacementMaps_.erase(oldest->first);
            displacementStamps_.erase(oldest);
        }
    }

    geomesh* mesh = geomesh_create(columns, rows);
    float* points = mesh && gridWidth > 0 && gridHeight > 0
                        ? static_cast<float*>(std::malloc(size_t(gridWidth) * size_t(gridHeight) * 8))
                        : nullptr;
    kil_displacementmap* map = nullptr;
    if (points && geomesh_init(mesh, gridWidth, gridHeight, gridWidth * 3, 3, gridWidth, gridHeight, gridWidth * 3, 3,
                               meshFlag) == 0) {
        if (!reproject) {
            geomesh_transform_scale(mesh, float(scaleVertical), float(scaleHorizontal));
            geomesh_transform_pan(mesh, float(gridWidth) * float(panHorizontal),
                                  float(gridHeight) * float(panVertical));
            geomesh_transform_rotate(mesh, float(rotation));
        } else {
            geomesh_transform_rotate(mesh, float(rotation));
            geomesh_transform_scale(mesh, float(scaleVertical), float(scaleHorizontal));
            if (kDestinationLens[destinationLens] >= 0)
                geomesh_transform_repoint_src_to_dst(mesh, kSourceLens[sourceLens], kDestinationLens[destinationLens],
                                                     float(reprojection), float(v1), float(v3), float(v2));
        }
        if (geomesh_generate_displacement_map(mesh, gridWidth, gridHeight, points) == 0) {
            // Uploaded in the context current on this thread; without one the
            // map gets its texture at its first GPU render.
            map = kil_displacementmap_create(gridWidth, gridHeight, gridWidth * 8, points, gpu ? 1 : 0);
            if (!map && gpu)
                map = kil_displacementmap_create(gridWidth, gridHeight, gridWidth * 8, points, 0);
        }
    }
    geomesh_destroy(mesh);
    if (!map) {
        std::free(points);
        return nullptr;
    }
    std::shared_ptr<DisplacementMapOwner> owner = displacementOwner_;
    std::shared_ptr<kil_displacementmap> shared(map, [owner](kil_displacementmap* m) { owner->release(m); });
    displacementMaps_[key] = shared;
    displacementStamps_[key] = displacementCounter_++;
    return shared;
}

void SXGlobalOpenGLContext::attachDisplacementMaps() {
    displacementOwner_ = std::make_shared<DisplacementMapOwner>();
    displacementOwner_->shared = this;
}

void SXGlobalOpenGLContext::detachDisplacementMaps() {
    std::lock_guard<std::mutex> guard(displacementOwner_->mutex);
    displacementOwner_->shared = nullptr;
}
