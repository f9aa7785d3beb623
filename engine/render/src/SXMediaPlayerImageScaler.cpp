/*
 * Scales and turns images as their factors and cardinal rotation ask, on a worker thread for
 * queued images and on the calling thread for a whole render record. Both routes meet in
 * ScaleImage, which replaces a source by a pooled image. On the texture path one matrix carries
 * scaling and turning through a single render pass; otherwise a CPU scaler runs and Rotate follows
 * as a separate step. Export quality uses the Lanczos scaler and playback the bilinear one. The
 * two routes draw on the same renderer's image pool but keep separate scalers and pipeline caches.
 */
#include "kavro/render/SXMediaPlayerImageScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "ImageQueueThreadData.h"
#include "StageKilPipelines.h"
#include "kavro/imagescalers/BilinearScaler.h"
#include "kavro/imagescalers/LanczosScaler.h"
#include "kavro/imagescalers/MemAlloc.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;
namespace E = SXMediaPlayerEnums;

// ------------------------------------------------------------- matrices

void MultiplyMatrix3x3(float out[9], const float a[9], const float b[9]) {
    // The product is built in a local array, so out may be the same array as a or b;
    // ScalerMatrix3x3 relies on this when it passes out twice.
    float product[9];
    // Storage is row by row and the result is b times a, so a acts first on a column vector. A
    // translation by 5 as a and a scale by 2 as b take x = 1 to 12, not to 7.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            product[3 * row + column] =
                b[3 * row] * a[column] + b[3 * row + 1] * a[3 + column] + b[3 * row + 2] * a[6 + column];
    std::copy(product, product + 9, out);
}

void ScaleMatrix3x3(float out[9], float a, float b) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
    out[0] = a;
    out[4] = b;
}

// The offsets go in the last column, which fits points written as columns (x, y, 1).
void TranslateMatrix3x3(float out[9], float a, float b) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
    out[2] = a;
    out[5] = b;
}

void RotateMatrix3x3(float out[9], float theta) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
    const auto c = static_cast<float>(std::cos(static_cast<double>(theta)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(theta)));
    // With the positive sine in the first row, the point (1, 0) goes to (cos, -sin).
    out[0] = c;
    out[1] = s;
    out[3] = -s;
    out[4] = c;
}

// Turns and scales about a chosen point instead of the origin. px and py are that point's
// coordinates negated: adding them first brings it to the origin, and subtracting them last puts
// it back. With theta 0, sx = -1 and px = -50, x = 10 becomes -40, then 40, then 90.
void RotateCenterScaleMatrix3x3(float out[9], float theta, float sx, float sy, float px, float py) {
    float scale[9], rotate[9], translate[9], turned[9];
    ScaleMatrix3x3(scale, sx, sy);
    RotateMatrix3x3(rotate, theta);
    TranslateMatrix3x3(translate, px, py);
    MultiplyMatrix3x3(turned, translate, rotate);  // R x T(px, py)
    MultiplyMatrix3x3(out, turned, scale);         // S x R x T(px, py)
    // Subtracting from the last column equals a final translation by (-px, -py), because the
    // bottom row is still 0, 0, 1.
    out[2] -= px;
    out[5] -= py;
}

// Builds the matrix that takes a destination point to the source point it shows. W and H are the
// destination's sides, already exchanged for a quarter turn, where neither may be zero because
// each divides the other. The turn acts first; sx and sy, in source pixels per destination pixel,
// act last and so follow the source's axes.
void ScalerMatrix3x3(float out[9], E::CardinalRotation rotation, float sx, float sy, float W, float H) {
    ScaleMatrix3x3(out, sx, sy);
    float centre[9];
    switch (rotation) {
        case E::CARDINALROTATION_180:
            RotateCenterScaleMatrix3x3(centre, 0.0f, -1.0f, -1.0f, -W / 2, -H / 2);
            MultiplyMatrix3x3(out, centre, out);
            break;
        case E::CARDINALROTATION_90:
        case E::CARDINALROTATION_270: {
            const float m = rotation == E::CARDINALROTATION_90 ? 1.0f : -1.0f;
            // The angle is three quarters of a full turn, and m = -1 adds a half turn by flipping
            // both axes. Once aspect is multiplied in below, the side ratios cancel: before sx and
            // sy, 90 gives (H - y, x) and 270 gives (y, W - x). For W = 100 and H = 200, the point
            // (10, 20) goes to (180, 10) or to (20, 90).
            RotateCenterScaleMatrix3x3(centre, 4.712389f, m * H / W, m * W / H, -H / 2, -W / 2);
            MultiplyMatrix3x3(out, centre, out);
            float aspect[9];
            ScaleMatrix3x3(aspect, H / W, W / H);
            MultiplyMatrix3x3(out, aspect, out);
            break;
        }
        default:
            break;
    }
}

// -------------------------------------------------------- pipeline cache

SXMediaScalerKilPipeline::~SXMediaScalerKilPipeline() {
    stagekil::DestroyPipelines(pipelines_);
}

// Finds or makes the pipeline for one pair of source and destination sizes. Entries stay until the
// destructor, so every new pair of sizes adds a pipeline for the life of this object.
int SXMediaScalerKilPipeline::getPipeline(SXMediaPlayerImage* source, SXMediaPlayerImage* destination,
                                          kil_pipeline** pipeline, int32_t* index) {
    kil_image_intrinsics in, out;
    source->setupIntrinsic(&in);
    destination->setupIntrinsic(&out);
    // One order is forced on both sides, so images that differ just in channel order share a cache
    // entry.
    in.order = KIL_ORDER_RGBA;
    out.order = KIL_ORDER_RGBA;
    char key[128];
    std::snprintf(key, sizeof key, "%d %d %d %d %d %d", in.width, in.height, out.width, out.height,
                  static_cast<int>(in.order), static_cast<int>(out.order));
    auto found = pipelines_.find(key);
    if (found == pipelines_.end()) {
        int32_t made = 0;
        const auto type = static_cast<kil_filter_type>(KIL_FILTER_GEOMMATRIX + (lanczos_ ? 1 : 0));
        kil_pipeline* fresh = stagekil::MakePipeline(in, out, type, &made);
        // A failed build leaves no entry behind, so the next call with these sizes tries again.
        if (fresh == nullptr)
            return ERROR_INVALID_OBJECT;
        found = pipelines_.emplace(key, fresh).first;
        // The index is kept beside its pipeline because process needs it to set the matrix, and a
        // cache hit does not run MakePipeline to supply it.
        indexes_[key] = made;
    }
    *pipeline = found->second;
    *index = indexes_[key];
    return ERROR_OKAY;
}

int SXMediaScalerKilPipeline::process(E::CardinalRotation rotation, float sx, float sy, SXMediaPlayerImage* source,
                                      SXMediaPlayerImage* destination) {
    if (source == nullptr || destination == nullptr)
        return ERROR_INVALID_OBJECT;
    kil_pipeline* pipeline = nullptr;
    int32_t index = 0;
    if (getPipeline(source, destination, &pipeline, &index) != ERROR_OKAY)
        return ERROR_INVALID_OBJECT;
    // The matrix needs the sides the destination was allocated with, which for a quarter turn are
    // the scaled sides exchanged.
    unsigned int width = 0, height = 0;
    destination->GetDimensions(&width, &height);
    float matrix[9];
    ScalerMatrix3x3(matrix, rotation, sx, sy, static_cast<float>(width), static_cast<float>(height));
    return stagekil::RenderPass(pipeline, source, destination,
                                [&] { return kil_pipeline_filter_configure(pipeline, index, "matrix", matrix); });
}

// ---------------------------------------------------------------- steps

namespace {

bool UseTexturePath() {
    return SXGlobalOpenGLContext::instance()->useTexturePath();
}

// The scalers and pipeline one thread scales with.
struct Scalers {
    // These pointers are borrowed from the manager or from a thread's OwnScalers. One of lanczos
    // and bilinear is null, depending on quality, so quality must be the value the scalers were
    // made for.
    SXMediaPlayerRendererVisual* renderer;
    E::RenderQuality quality;
    CImageScalerConverterRGB32ToQuickTime* lanczos;
    CBilinearScalerRGB32* bilinear;
    SXMediaScalerKilPipeline* pipelines;
    bool texturePath;
};

// Whether an image with these factors and rotation needs a new image.
bool NeedsScaling(double horizontal, double vertical, E::CardinalRotation rotation, bool texturePath) {
    // On the texture path the turn is part of the render pass, so a rotation alone calls for a new
    // image. On the CPU path the caller turns the image with Rotate, and factors of 1 need no
    // scaling.
    return !SXMediaPlayerImageScaler::IsTrivialFactor(horizontal) ||
           !SXMediaPlayerImageScaler::IsTrivialFactor(vertical) ||
           (rotation != E::CARDINALROTATION_NONE && texturePath);
}

// Replaces source by a pooled image scaled by the factors (and on the
// texture path turned by the rotation) that has taken over its identity;
// the source goes back to the pool. Returns: 0 with *out set; a property
// read's failure; 2 for a colour space other than 3, 4, 6, 7, a bit depth
// other than 8, or factors that give no usable size; the pool's,
// allocation's, fill's, pixel access's, identity's or release's failure. On
// a failure the source stays the caller's and nothing else is kept.
Status ScaleImage(const Scalers& s, SXMediaPlayerImage* source, double horizontal, double vertical,
                  E::CardinalRotation rotation, SXMediaPlayerImage** out) {
    *out = nullptr;
    unsigned int width = 0, height = 0, numAC = 0, channels = 0, bytes = 0;
    E::ColorSpace colorSpace{};
    E::BitDepth bitDepth{};
    // Each read runs only while status is still okay, so the first failure is the one returned.
    Status status = source->GetDimensions(&width, &height);
    if (status == ERROR_OKAY)
        status = source->GetColorSpace(&colorSpace);
    if (status == ERROR_OKAY)
        status = source->GetBitDepth(&bitDepth);
    if (status == ERROR_OKAY)
        status = source->GetNumAC(&numAC);
    if (status == ERROR_OKAY)
        status = SXMediaPlayerImage::GetNumberOfColorChannelsInColorSpace(colorSpace, &channels);
    if (status == ERROR_OKAY)
        status = SXMediaPlayerImage::GetDatumSizeForBitDepth(bitDepth, &bytes);
    if (status != ERROR_OKAY)
        return status;
    const bool fourBytes = colorSpace == E::COLORSPACE_RGBA || colorSpace == E::COLORSPACE_ARGB ||
                           colorSpace == E::COLORSPACE_BGRA || colorSpace == E::COLORSPACE_ABGR;
    unsigned int scaledWidth = 0, scaledHeight = 0;
    // These checks come before the pool is touched, so a refusal has nothing to give back.
    if (!fourBytes || bitDepth != E::BITDEPTH_8 ||
        !SXMediaPlayerImageScaler::ScaledSize(width, height, horizontal, vertical, &scaledWidth, &scaledHeight) ||
        s.renderer == nullptr)
        return ERROR_INVALID_ARG;

    SXMediaPlayerImage* scaled = nullptr;
    status = s.renderer->AcquireAvailableImage(&scaled, scaledWidth, scaledHeight);
    if (status == ERROR_OKAY && dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(scaled) == nullptr)
        status = ERROR_OP_FAILED;
    // A quarter turn done by the render pass needs the sides exchanged: 1920 x 1080 at factors of
    // 0.5 scales to 960 x 540 and is allocated as 540 x 960. The CPU path keeps 960 x 540 here,
    // since its turn comes later.
    const bool swapped = s.texturePath && (rotation == E::CARDINALROTATION_90 || rotation == E::CARDINALROTATION_270);
    if (status == ERROR_OKAY)
        status = swapped ? scaled->Alloc(scaledHeight, scaledWidth, colorSpace, E::BITDEPTH_8, numAC)
                         : scaled->Alloc(scaledWidth, scaledHeight, colorSpace, E::BITDEPTH_8, numAC);
    if (status == ERROR_OKAY) {
        if (s.texturePath) {
            // The ratios are the inverse of the scaling, as the matrix runs from destination to
            // source. They come from the rounded size, not the factors, so the edges meet: a width
            // of 1001 at 0.5 becomes 501, and the ratio is 1001 / 501 rather than 2.
            s.pipelines->process(rotation, static_cast<float>(width) / static_cast<float>(scaledWidth),
                                 static_cast<float>(height) / static_cast<float>(scaledHeight), source, scaled);
        } else {
            // The CPU scalers read from memory, so pixels held in a texture are downloaded before
            // the pointer is taken.
            if (source->getTexture() != nullptr)
                status = source->downloadTexture();
            if (status == ERROR_OKAY)
                status = scaled->FillWithBlack();
            const uint8_t* from = nullptr;
            uint8_t* to = nullptr;
            if (status == ERROR_OKAY)
                status = source->GetPixelsPtrImmutable(&from, nullptr);
            if (status == ERROR_OKAY)
                status = scaled->GetPixelsPtrMutable(&to, nullptr);
            if (status == ERROR_OKAY && (from == nullptr || to == nullptr))
                status = ERROR_OP_FAILED;
            if (status == ERROR_OKAY) {
                // Despite its name, row is the number of bytes per pixel; the calls below multiply
                // it by a width to get a stride without padding. With numAC 1, three channels and
                // one byte each it is 4, so 1920 pixels stride 7680 bytes.
                const auto row = static_cast<int>((numAC + channels) * bytes);
                const auto w = static_cast<int>(width), h = static_cast<int>(height);
                const auto sw = static_cast<int>(scaledWidth), sh = static_cast<int>(scaledHeight);
                if (s.quality == E::RENDERQUALITY_PLAYBACK)
                    s.bilinear->ScaleToBGRA(from, w, h, row * w, to, sw, sh, row * sw, 0, 0);
                else
                    s.lanczos->ScaleToQuickTimeBGRA(from, w, h, row * w, to, sw, sh, row * sw);
            }
        }
    }
    // The identity is taken over before the source is released, because after that the source
    // belongs to the pool again.
    if (status == ERROR_OKAY)
        status = scaled->AssumeIdentity(source);
    if (status == ERROR_OKAY)
        status = s.renderer->ReleaseImage(source);
    if (status != ERROR_OKAY) {
        // scaled is still null if the pool supplied nothing; otherwise it goes back here,
        // whichever later step failed.
        if (scaled != nullptr)
            s.renderer->ReleaseImage(scaled);
        return status;
    }
    *out = scaled;
    return ERROR_OKAY;
}

// The scalers of one thread, made for its render quality.
struct OwnScalers {
    explicit OwnScalers(E::RenderQuality quality) : pipelines(true, quality == E::RENDERQUALITY_EXPORT) {
        if (quality == E::RENDERQUALITY_EXPORT)
            lanczos = std::make_unique<CImageScalerConverterRGB32ToQuickTime>(&allocator);
        else
            bilinear = std::make_unique<CBilinearScalerRGB32>(&allocator);
    }
    // Declared before the scalers that hold its address: members are destroyed in reverse order,
    // so the allocator outlives them.
    CMemAlloc allocator;
    std::unique_ptr<CImageScalerConverterRGB32ToQuickTime> lanczos;
    std::unique_ptr<CBilinearScalerRGB32> bilinear;
    SXMediaScalerKilPipeline pipelines;
};

// The worker's side of the scaler: it takes a queued image, scales and turns it if needed, and
// hands the result to the renderer. A failure at any step gives the image back instead of passing
// it on.
class ScalerThreadData : public ImageQueueThreadData {
public:
    ScalerThreadData(SXMediaPlayerRendererVisual* renderer, E::RenderQuality quality)
        : ImageQueueThreadData(renderer), quality_(quality) {}

protected:
    void DoUnitOfWork() override {
        SXMediaPlayerImageAsyncPipeline* source = TakeFront();
        if (source == nullptr)
            return;
        double horizontal = 1.0, vertical = 1.0;
        E::CardinalRotation rotation = E::CARDINALROTATION_NONE;
        if (source->GetScalingFactors(&horizontal, &vertical) != ERROR_OKAY ||
            source->GetCardinalRotation(&rotation) != ERROR_OKAY) {
            GiveBack(source);
            return;
        }
        // Read once per image, so the scaling test, ScaleImage and the later Rotate agree on who
        // does the turn. A change between them could turn the image twice or not at all.
        const bool texturePath = UseTexturePath();
        SXMediaPlayerImage* image = source;
        if (NeedsScaling(horizontal, vertical, rotation, texturePath)) {
            if (!own_)
                own_ = std::make_unique<OwnScalers>(quality_);
            const Scalers scalers{renderer_,        quality_,   own_->lanczos.get(), own_->bilinear.get(),
                                  &own_->pipelines, texturePath};
            if (ScaleImage(scalers, source, horizontal, vertical, rotation, &image) != ERROR_OKAY) {
                // ScaleImage leaves the source with its caller on failure, and it has set image to
                // null, so source is the pointer to give back.
                GiveBack(source);
                return;
            }
        }
        // After a successful scaling, source is already back in the pool, so from here on only
        // image may be used.
        if (!texturePath && rotation != E::CARDINALROTATION_NONE && image->Rotate(rotation) != ERROR_OKAY) {
            GiveBack(image);
            return;
        }
        HandOn(image, &SXMediaPlayerRendererVisual::ImageRouterC);
    }

    // Drops the scalers and cached pipelines when the run ends; a later run that scales makes new
    // ones, because DoUnitOfWork tests own_ each time.
    void RunEnding() override { own_.reset(); }

private:
    const E::RenderQuality quality_;
    std::unique_ptr<OwnScalers> own_;  // the thread's own, made at its first scaling
};

bool ValidQuality(E::RenderQuality quality) {
    return quality == E::RENDERQUALITY_EXPORT || quality == E::RENDERQUALITY_PLAYBACK;
}

}  // namespace

// ------------------------------------------------------------- manager

SXMediaPlayerImageScaler::SXMediaPlayerImageScaler(SXMediaPlayerRendererVisual* renderer, E::RenderQuality quality)
    : renderer_(renderer), renderQuality_(quality) {
    // An unsupported quality leaves every scaler null, and IsValid then makes the public
    // operations refuse to run.
    if (!ValidQuality(quality))
        return;
    pipelines_ = std::make_unique<SXMediaScalerKilPipeline>(false, quality == E::RENDERQUALITY_EXPORT);
    allocator_ = std::make_unique<CMemAlloc>();
    if (quality == E::RENDERQUALITY_EXPORT)
        lanczos_ = std::make_unique<CImageScalerConverterRGB32ToQuickTime>(allocator_.get());
    else
        bilinear_ = std::make_unique<CBilinearScalerRGB32>(allocator_.get());
}

SXMediaPlayerImageScaler::~SXMediaPlayerImageScaler() {
    // The asynchronous side is shut down before the members go. The scalers are then reset ahead
    // of the allocator whose address they were given.
    SXMediaPlayerImageScaler::ShutDownAsync(true);
    lanczos_.reset();
    bilinear_.reset();
    allocator_.reset();
    pipelines_.reset();
}

bool SXMediaPlayerImageScaler::IsValid() const {
    return SXMediaPlayerAsyncManager::IsValid() && ValidQuality(renderQuality_);
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerImageScaler::CreateMainThreadData() {
    return std::make_unique<ScalerThreadData>(renderer_, renderQuality_);
}

SXMediaPlayerError::Type SXMediaPlayerImageScaler::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

// The argument is ignored; the base class is told true in either case.
SXMediaPlayerError::Type SXMediaPlayerImageScaler::ShutDownAsync(bool) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

SXMediaPlayerError::Type SXMediaPlayerImageScaler::QueueImage(SXMediaPlayerImage* image) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // A null image also fails this cast, so it is reported as an invalid argument too.
    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    if (pipeline == nullptr)
        return ERROR_INVALID_ARG;
    return WithMainThreadData<ScalerThreadData>([&](ScalerThreadData& data) { return data.Queue(pipeline); });
}

SXMediaPlayerError::Type SXMediaPlayerImageScaler::Cancel(const std::set<std::string>& guids) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<ScalerThreadData>([&](ScalerThreadData& data) {
        data.Cancel(guids);
        return ERROR_OKAY;
    });
}

// Scales the left and right images of each sync node in place of the worker, using the manager's
// own scalers on the calling thread. It stops at the first failure; images already replaced by
// then stay in their slots.
SXMediaPlayerError::Type SXMediaPlayerImageScaler::ScaleImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    if (!record->initialised)
        return ERROR_INVALID_OBJECT;
    const bool texturePath = UseTexturePath();
    const Scalers scalers{renderer_, renderQuality_, lanczos_.get(), bilinear_.get(), pipelines_.get(), texturePath};
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    for (SXMediaPlayerPlayListRenderInfoVisualNode* node : record->nodes) {
        auto* sync = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(node);
        if (sync == nullptr)
            continue;
        const E::CardinalRotation rotation = node->cardinalRotation;
        const bool hadLeft = sync->leftEyeImage != nullptr;
        for (SXMediaPlayerImage** slot : {&sync->leftEyeImage, &sync->rightEyeImage}) {
            if (*slot == nullptr)
                continue;
            double horizontal = 1.0, vertical = 1.0;
            Status status = (*slot)->GetScalingFactors(&horizontal, &vertical);
            if (status != ERROR_OKAY)
                return status;
            // The image's own factor and the node's combine, so 0.5 on each gives 0.25, while 0.5
            // and 2 cancel and need no scaling.
            horizontal *= node->scaleX;
            vertical *= node->scaleY;
            if (NeedsScaling(horizontal, vertical, rotation, texturePath)) {
                SXMediaPlayerImage* scaled = nullptr;
                status = ScaleImage(scalers, *slot, horizontal, vertical, rotation, &scaled);
                if (status != ERROR_OKAY)
                    return status;
                *slot = scaled;
            }
            const bool turn = slot == &sync->leftEyeImage || hadLeft;
            if (!texturePath && rotation != E::CARDINALROTATION_NONE && turn) {
                status = (*slot)->Rotate(rotation);
                if (status != ERROR_OKAY)
                    return status;
            }
        }
        node->cardinalRotation = E::CARDINALROTATION_NONE;
    }
    return ERROR_OKAY;
}

bool SXMediaPlayerImageScaler::ScaledSize(unsigned int w, unsigned int h, double sx, double sy, unsigned int* outW,
                                          unsigned int* outH) {
    // Not-a-number has to be refused here: every comparison with it is false, so it would pass the
    // range tests below and reach the conversion to unsigned.
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    auto side = [](unsigned int length, double factor) {
        const double scaled = static_cast<double>(length) * factor;
        // Adding 0.5 and truncating rounds halves up, so 1001 at 0.5 gives 501. A negative product
        // becomes 0, which the range test refuses.
        return scaled < 0.0 ? 0.0 : std::trunc(scaled + 0.5);
    };
    const double width = side(w, sx), height = side(h, sy);
    // The range is tested while the values are still doubles, because converting one that does not
    // fit is undefined. On refusal the outputs are left untouched.
    if (width < 1.0 || height < 1.0 || width > kMaxScaledSide || height > kMaxScaledSide)
        return false;
    *outW = static_cast<unsigned int>(width);
    *outH = static_cast<unsigned int>(height);
    return true;
}

// The narrow band absorbs rounding in multiplied factors; across 1920 pixels it amounts to less
// than 0.000002 of a pixel. Not-a-number counts as not trivial, so it goes on to ScaledSize and is
// refused there.
bool SXMediaPlayerImageScaler::IsTrivialFactor(double factor) {
    return factor > 0.999999999 && factor < 1.000000001;
}
