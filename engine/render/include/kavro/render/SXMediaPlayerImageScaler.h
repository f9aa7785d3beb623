// The image scaler: brings each image to the size at which it is composited
// and turns it by its clip's cardinal rotation.
//
// Router B queues here every image whose scaling factors are not 1 or that
// carries a rotation, and pumps once per image. The stage's thread replaces
// it by a pooled image of the scaled size, which takes over its identity
// (the old image goes back to the pool), and hands that to router C. On the
// CPU the Lanczos scaler (render quality 1) or the bilinear scaler (2)
// scales and the image turns itself; on the texture path one pass of the
// geometric matrix filter scales and turns at once (SXMediaScalerKilPipeline).
// ScaleImagesSync does the same for the nodes of a synchronous render
// record.
//
// Matrices are 3 x 3 floats, row by row. S(a, b) scales, T(a, b) translates,
// R(t) = [[cos t, sin t, 0], [-sin t, cos t, 0], [0, 0, 1]].
//
// Ownership: a queued image is the stage's until handed on or given back.
// The manager's scalers and pipeline serve ScaleImagesSync only; the stage
// thread makes its own. Threading: every operation may be called from any
// thread but the stage's own; the stage thread and ScaleImagesSync may run
// at once; one ScaleImagesSync at a time per manager. Lock order: the stage
// lock, the queue's lock, the cancelled-key lock; the shared OpenGL
// context's lock is taken alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class CBilinearScalerRGB32;
class CImageScalerConverterRGB32ToQuickTime;
class CMemAlloc;
class SXMediaPlayerImage;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;

template <typename T>
struct IdentityMatrix3x3 {
    static const T identity[9];
};
template <typename T>
const T IdentityMatrix3x3<T>::identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// out = b x a (the second operand on the left). out may alias a or b.
void MultiplyMatrix3x3(float out[9], const float a[9], const float b[9]);
// S(a, b), T(a, b) and R(theta) (cosine and sine in double precision).
void ScaleMatrix3x3(float out[9], float a, float b);
void TranslateMatrix3x3(float out[9], float a, float b);
void RotateMatrix3x3(float out[9], float theta);
// out = T(-px, -py) x S(sx, sy) x R(theta) x T(px, py): with px = -(width /
// 2), py = -(height / 2) it turns and scales about the image centre.
void RotateCenterScaleMatrix3x3(float out[9], float theta, float sx, float sy, float px, float py);
// The matrix of one scaling pass into a destination of W x H (as allocated)
// with sx, sy the source-to-destination size ratios: S(sx, sy) for rotation
// 0 (and any code but 1 to 3), with a point reflection through the centre
// for 2, a quarter turn with swapped axes for 1 and 3. The filter maps each
// output position to the source position it samples.
void ScalerMatrix3x3(float out[9], SXMediaPlayerEnums::CardinalRotation rotation, float sx, float sy, float W, float H);

// The scaler's image-filter pipelines (geometric matrix filter, or its
// Lanczos form), one per source and destination size, made on first use
// under the shared OpenGL context's lock. One thread uses it at a time.
class SXMediaScalerKilPipeline {
public:
    SXMediaScalerKilPipeline(bool workerOwned, bool lanczos) : workerOwned_(workerOwned), lanczos_(lanczos) {}
    SXMediaScalerKilPipeline(const SXMediaScalerKilPipeline&) = delete;
    SXMediaScalerKilPipeline& operator=(const SXMediaScalerKilPipeline&) = delete;
    // Destroys every cached pipeline.
    ~SXMediaScalerKilPipeline();

    // Scales and turns source into destination on the GPU (see
    // ScalerMatrix3x3); the destination's texture becomes its valid copy.
    // Returns: the OR of the configure and render results; 1 without a
    // pipeline; 5 when a texture cannot be made or filled.
    int process(SXMediaPlayerEnums::CardinalRotation rotation, float sx, float sy, SXMediaPlayerImage* source,
                SXMediaPlayerImage* destination);
    // The cached pipeline of the two sizes and its filter's index, made when
    // missing. Returns: 0; 1 when it cannot be made.
    int getPipeline(SXMediaPlayerImage* source, SXMediaPlayerImage* destination, kil_pipeline** pipeline,
                    int32_t* index);

    size_t NumPipelines() const { return pipelines_.size(); }
    bool IsWorkerOwned() const { return workerOwned_; }

private:
    std::map<std::string, kil_pipeline*> pipelines_;  // owned
    std::map<std::string, int32_t> indexes_;
    const bool workerOwned_;
    const bool lanczos_;
};

class SXMediaPlayerImageScaler : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    // The largest side a scaled image may have.
    static constexpr unsigned int kMaxScaledSide = 16384;

    // A stopped stage of the renderer (not owned; may be null, and then
    // images are only dropped). Valid for render quality 1 (Lanczos) and 2
    // (bilinear) only.
    SXMediaPlayerImageScaler(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerEnums::RenderQuality quality);
    ~SXMediaPlayerImageScaler() override;

    bool IsValid() const override;
    // Starts the stage thread. Returns: 0; 1 when not valid; 18 when
    // started; 5 when the run's data cannot be made.
    Status StartUpAsync() override;
    // Stops and joins the thread (whatever join says); the images still
    // queued go back to the pool. Returns: 0; 1; 15 when stopped.
    Status ShutDownAsync(bool join) override;
    SXMediaPlayerEnums::RenderQuality GetRenderQuality() const { return renderQuality_; }

    // Takes the image; the caller pumps once per image. Returns: 0 (the
    // stage owns it); 1 when not valid or without data; 2 for null or a
    // non-pipeline image; 15 while stopped; 5 when its GUID is queued.
    Status QueueImage(SXMediaPlayerImage* image);
    // Gives the queued images of the GUID texts back to the pool and
    // remembers the texts, so that an image being scaled now is dropped.
    // Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& guids);
    // Scales and turns the images of every synchronous node of the record
    // by the node's factors times the image's own and the node's rotation;
    // the node's rotation is 0 afterwards. Returns: 0; 1 when not valid or
    // the record holds no nodes; 2 for null, a colour space other than 3,
    // 4, 6, 7, a bit depth other than 8 or a factor or scaled size out of
    // range; a property read's failure; the pool's, allocation's or
    // rotation's failure.
    Status ScaleImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record);

    // The scaled size of a w x h image by factors sx, sy (each side
    // trunc(side x factor + 0.5)). Returns: false, writing nothing, for a
    // factor that is not finite or a side that comes out 0 or above
    // kMaxScaledSide.
    static bool ScaledSize(unsigned int w, unsigned int h, double sx, double sy, unsigned int* outW,
                           unsigned int* outH);
    // Whether a factor counts as 1 (strictly between 0.999999999 and
    // 1.000000001).
    static bool IsTrivialFactor(double factor);

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    const SXMediaPlayerEnums::RenderQuality renderQuality_;
    // What ScaleImagesSync scales with; the allocator outlives the scalers.
    std::unique_ptr<CMemAlloc> allocator_;
    std::unique_ptr<CImageScalerConverterRGB32ToQuickTime> lanczos_;  // quality 1
    std::unique_ptr<CBilinearScalerRGB32> bilinear_;                  // quality 2
    std::unique_ptr<SXMediaScalerKilPipeline> pipelines_;
};
