#include "kavro/effects/SXMediaPlayerEffectSXHDNullCodec.h"

#include <cstdio>
#include <mutex>

#include "LookStages.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/compat/sxhd/SXHDFormat.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

namespace {

// The framework's value type of the metadata blob and of the source frame.
constexpr SXHD_MetadataType kBlobType = SXHD_METADATA_TYPE_BLOCK;
constexpr SXHD_MetadataType kFrameType = SXHD_METADATA_TYPE_INT32;
constexpr SXHD_MetadataTag kSourceFrameTag = kavro::sxhd::Key("UFRM");

// The formats the look renders: 16-bit colour space 2 or 8-bit colour space 6.
bool AcceptedFormat(E::ColorSpace colorSpace, E::BitDepth bitDepth) {
    return (colorSpace == E::COLORSPACE_RGB_ALPHA_LAST && bitDepth == E::BITDEPTH_16) ||
           (colorSpace == E::COLORSPACE_BGRA && bitDepth == E::BITDEPTH_8);
}

// The image's size and format. Returns: whether every query succeeded.
bool Describe(const SXMediaPlayerImage* image, unsigned int* width, unsigned int* height, E::ColorSpace* colorSpace,
              E::BitDepth* bitDepth) {
    return image->GetDimensions(width, height) == ERROR_OKAY && image->GetColorSpace(colorSpace) == ERROR_OKAY &&
           image->GetBitDepth(bitDepth) == ERROR_OKAY;
}

// Kinds whose nodes write the colour accumulator.
bool WritesColorRun(SXMetaData2::FxType type) {
    return type == SXMetaData2::FxTypeWhiteBalance || type == SXMetaData2::FxTypeExposure ||
           type == SXMetaData2::FxTypeSaturation;
}

// Kinds whose nodes keep the colour accumulator running to the next node.
bool ContinuesColorRun(SXMetaData2::FxType type) {
    switch (type) {
        case SXMetaData2::FxTypeWhiteBalance:
        case SXMetaData2::FxTypeExposure:
        case SXMetaData2::FxTypeShadows:
        case SXMetaData2::FxTypeBrightness:
        case SXMetaData2::FxTypeVibrance:
        case SXMetaData2::FxTypeSaturation:
            return true;
        default:
            return false;
    }
}

// 16-bit R, G, B, A rows of a width, packed: what a 16-bit R, G, B image is
// rendered through (the filters address four samples a pixel).
kil_image_intrinsics WideIntrinsics(unsigned int width, unsigned int height) {
    kil_image_intrinsics d;
    kil_initialize_intrinsics(&d);
    d.width = static_cast<int32_t>(width);
    d.height = static_cast<int32_t>(height);
    d.channels = 4;
    d.order = KIL_ORDER_RGBA;
    d.datatype = KIL_DATATYPE_16BIT;
    d.colormodel = KIL_COLORMODEL_RGB;
    d.rowstride = static_cast<int32_t>(width * 8);
    return d;
}

// 16-bit R, G, B rows at a pitch to packed R, G, B, A (opaque), and back.
void ToWide(const uint8_t* in, unsigned int pitch, unsigned int width, unsigned int height, uint16_t* out) {
    for (unsigned int y = 0; y < height; ++y) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(in + static_cast<size_t>(y) * pitch);
        uint16_t* d = out + static_cast<size_t>(y) * width * 4;
        for (unsigned int x = 0; x < width; ++x, s += 3, d += 4) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
            d[3] = 65535;
        }
    }
}
void FromWide(const uint16_t* in, unsigned int width, unsigned int height, uint8_t* out, unsigned int pitch) {
    for (unsigned int y = 0; y < height; ++y) {
        const uint16_t* s = in + static_cast<size_t>(y) * width * 4;
        uint16_t* d = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(y) * pitch);
        for (unsigned int x = 0; x < width; ++x, s += 4, d += 3)
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
    }
}

}  // namespace

SXMediaPlayerEffectSXHDNullCodec::~SXMediaPlayerEffectSXHDNullCodec() {
    if (metadata_ != nullptr)
        SXHD_CloseMetadata(metadata_);
    if (decoder_ != nullptr)
        SXHD_CloseDecoder(decoder_);
    property_.reset();
    destroyPipeline();
}

SXMediaPlayerEffectSXHDNullCodec* SXMediaPlayerEffectSXHDNullCodec::Create(
    unsigned int width, unsigned int height, E::ColorSpace colorSpace, E::BitDepth bitDepth,
    const SXMediaPlayerEffectPropertySXHDNullCodec* property) {
    if (property == nullptr || width == 0 || height == 0 || !AcceptedFormat(colorSpace, bitDepth))
        return nullptr;
    std::unique_ptr<SXMediaPlayerEffectSXHDNullCodec> effect(new SXMediaPlayerEffectSXHDNullCodec);
    effect->property_.reset(SXMediaPlayerEffectPropertySXHDNullCodec::Create(property));
    if (!effect->property_)
        return nullptr;
    effect->width_ = width;
    effect->height_ = height;
    effect->colorSpace_ = colorSpace;
    effect->bitDepth_ = bitDepth;
    // The developer works in the image's own layout: 16-bit R, G, B for
    // colour space 2, 8-bit B, G, R, A otherwise.
    const SXHD_PixelFormat format =
        colorSpace == E::COLORSPACE_RGB_ALPHA_LAST ? SXHD_PIXEL_FORMAT_RG48 : SXHD_PIXEL_FORMAT_BGRa;
    if (SXHD_OpenDecoder(&effect->decoder_, nullptr) != SXHD_ERROR_OKAY ||
        SXHD_OpenMetadata(&effect->metadata_) != SXHD_ERROR_OKAY ||
        SXHD_CreateImageDeveloper(effect->decoder_, width, height, 1, format, format) != SXHD_ERROR_OKAY ||
        SXHD_InitSampleMetadata(effect->metadata_, 0, nullptr, 0) != SXHD_ERROR_OKAY)
        return nullptr;
    SXMediaPlayerImporterUserDataSXHD* data = effect->property_->GetImporterUserData();
    if (data->Size() != 0 && SXHD_SetActiveMetadata(effect->decoder_, effect->metadata_, 0, kBlobType, data->Buffer(),
                                                    static_cast<SXHD_MetadataSize>(data->Size())) != SXHD_ERROR_OKAY)
        return nullptr;
    effect->valid_ = true;
    return effect.release();
}

SXMediaPlayerEffectSXHDNullCodec* SXMediaPlayerEffectSXHDNullCodec::Create(
    const SXMediaPlayerImage* image, const SXMediaPlayerEffectPropertySXHDNullCodec* property) {
    unsigned int width = 0, height = 0;
    E::ColorSpace colorSpace{};
    E::BitDepth bitDepth{};
    if (image == nullptr || property == nullptr || !Describe(image, &width, &height, &colorSpace, &bitDepth))
        return nullptr;
    return Create(width, height, colorSpace, bitDepth, property);
}

SXMediaPlayerEffectSXHDNullCodec* SXMediaPlayerEffectSXHDNullCodec::Create(
    unsigned int width, unsigned int height, E::ColorSpace colorSpace, E::BitDepth bitDepth,
    const SXMediaPlayerImporterUserDataSXHD* userData) {
    std::unique_ptr<SXMediaPlayerEffectPropertySXHDNullCodec> property(
        SXMediaPlayerEffectPropertySXHDNullCodec::Create(userData));
    return Create(width, height, colorSpace, bitDepth, property.get());
}

SXMediaPlayerEffectSXHDNullCodec* SXMediaPlayerEffectSXHDNullCodec::Create(
    const SXMediaPlayerImage* image, const SXMediaPlayerImporterUserDataSXHD* userData) {
    std::unique_ptr<SXMediaPlayerEffectPropertySXHDNullCodec> property(
        SXMediaPlayerEffectPropertySXHDNullCodec::Create(userData));
    return Create(image, property.get());
}

SXMediaPlayerError::Type SXMediaPlayerEffectSXHDNullCodec::Process(SXMediaPlayerImage* input,
                                                                   SXMediaPlayerImage* output,
                                                                   IFPlaylistRenderUtility* utility) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (input == nullptr || output == nullptr || utility == nullptr || !output->IsSimilar(input))
        return ERROR_INVALID_ARG;
    unsigned int width = 0, height = 0, outputPitch = 0;
    E::ColorSpace colorSpace{};
    E::BitDepth bitDepth{};
    if (!Describe(input, &width, &height, &colorSpace, &bitDepth) || output->GetPitch(&outputPitch) != ERROR_OKAY ||
        width != width_ || height != height_ || colorSpace != colorSpace_ || bitDepth != bitDepth_)
        return ERROR_OP_FAILED;

    const unsigned int frame = utility->getPlayListFrameIndex();
    const int32_t sourceFrame = static_cast<int32_t>(
        utility->remapFromPlayListFrameIndex(frame, SXMetaData2::KeyTimeUnitsFrames, SXMetaData2::BasisSource));
    if (SXHD_SetActiveMetadata(decoder_, metadata_, kSourceFrameTag, kFrameType, &sourceFrame, 4) != SXHD_ERROR_OKAY)
        return ERROR_OP_FAILED;

    SXMetaData2* model = property_->GetImporterUserData()->getMetaData2();
    if (model == nullptr) {
        if (input->getTexture() != nullptr)
            input->downloadTexture();
        Develop(input, output, outputPitch);
        return ERROR_OKAY;
    }

    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    const bool gpu = shared->useGpu();
    if (!gpu && input->getTexture() != nullptr)
        input->downloadTexture();
    int result = processMetaData(model, frame, input, output, utility, ProcessModeAnalyse);

    // Sixteen-bit R, G, B images go through 16-bit R, G, B, A rows (the
    // filters take four samples a pixel) and stay off the texture path,
    // whose textures carry 8-bit images only.
    const bool wide = bitDepth_ == E::BITDEPTH_16;
    kil_image_intrinsics in, out;
    if (wide) {
        in = out = WideIntrinsics(width_, height_);
    } else {
        input->setupIntrinsic(&in);
        output->setupIntrinsic(&out);
    }
    const bool texturePath = shared->useTexturePath() && !wide;

    if (pipeline_ == nullptr) {
        filterIds_.assign(static_cast<size_t>(model->getNumFxs()), 0);
        std::lock_guard<SXGlobalOpenGLContext> lock(*shared);
        pipeline_ = kil_pipeline_create(gpu ? KIL_RUNMODE_OPENGL : KIL_RUNMODE_CPU, &in, &out);
        int built = pipeline_ == nullptr ? 1 : 0;
        if (pipeline_ != nullptr) {
            built |= kil_pipeline_initialize(pipeline_, gpu ? shared->openGLContext() : nullptr);
            if (gpu)
                built |= kil_pipeline_context_set(pipeline_);
            built |= processMetaData(model, frame, input, output, utility, ProcessModeBuild);
            built |= kil_pipeline_filter_compile(pipeline_);
            if (gpu)
                kil_pipeline_context_clear(pipeline_);
            ++pipelineBuilds_;
        }
        result |= built;
        // A pipeline that did not build whole is not kept: the next frame
        // builds it again.
        if (built != 0) {
            destroyPipeline();
            return ERROR_OP_FAILED;
        }
    }
    if (pipeline_ == nullptr)
        return ERROR_OP_FAILED;
    if (gpu) {
        result |= kil_pipeline_context_set(pipeline_);
        result |= processMetaData(model, frame, input, output, utility, ProcessModeConfigure);
        kil_pipeline_context_clear(pipeline_);
    } else {
        result |= processMetaData(model, frame, input, output, utility, ProcessModeConfigure);
    }
    if (result != 0)
        return ERROR_OP_FAILED;
    return Render(input, output, in, out, texturePath);
}

SXMediaPlayerError::Type SXMediaPlayerEffectSXHDNullCodec::Render(SXMediaPlayerImage* input, SXMediaPlayerImage* output,
                                                                  const kil_image_intrinsics& in,
                                                                  const kil_image_intrinsics& out, bool texturePath) {
    if (texturePath) {
        if ((input->getTexture() == nullptr && input->allocTexture() != ERROR_OKAY) ||
            input->uploadTexture() != ERROR_OKAY)
            return ERROR_OP_FAILED;
        if (output->getTexture() == nullptr && output->allocTexture() != ERROR_OKAY)
            return ERROR_OP_FAILED;
        int rendered = kil_pipeline_context_set(pipeline_);
        rendered |= kil_pipeline_render(pipeline_, input->getTexture(), output->getTexture());
        kil_pipeline_context_clear(pipeline_);
        if (rendered != 0)
            return ERROR_OP_FAILED;
        output->textureValid();
        return ERROR_OKAY;
    }
    const bool wide = bitDepth_ == E::BITDEPTH_16;
    uint8_t* source = input->Buffer();
    uint8_t* destination = output->Buffer();
    unsigned int inputPitch = 0, outputPitch = 0;
    input->GetPitch(&inputPitch);
    output->GetPitch(&outputPitch);
    if (wide) {
        const size_t samples = static_cast<size_t>(width_) * height_ * 4;
        wideIn_.resize(samples);
        wideOut_.resize(samples);
        ToWide(source, inputPitch, width_, height_, wideIn_.data());
        source = reinterpret_cast<uint8_t*>(wideIn_.data());
        destination = reinterpret_cast<uint8_t*>(wideOut_.data());
    }
    kil_image* inImage = kil_image_create_empty(&in);
    kil_image* outImage = kil_image_create_empty(&out);
    int rendered = inImage == nullptr || outImage == nullptr ? 1 : 0;
    if (rendered == 0) {
        rendered |=
            kil_image_set_interleaved_ptr(inImage, source) | kil_image_set_interleaved_ptr(outImage, destination);
        int32_t runMode = KIL_RUNMODE_CPU;
        kil_pipeline_getrunmode(pipeline_, &runMode);
        const bool gl = runMode == KIL_RUNMODE_OPENGL;
        if (gl)
            rendered |= kil_pipeline_context_set(pipeline_);
        rendered |= kil_pipeline_render(pipeline_, inImage, outImage);
        if (gl)
            kil_pipeline_context_clear(pipeline_);
    }
    kil_image_destroy(inImage);
    kil_image_destroy(outImage);
    if (rendered != 0)
        return ERROR_OP_FAILED;
    if (wide)
        FromWide(wideOut_.data(), width_, height_, output->Buffer(), outputPitch);
    if (output->getTexture() != nullptr)
        output->textureInvalid();
    return ERROR_OKAY;
}

void SXMediaPlayerEffectSXHDNullCodec::Develop(SXMediaPlayerImage* input, SXMediaPlayerImage* output,
                                               unsigned int outputPitch) {
    unsigned int inputPitch = 0;
    input->GetPitch(&inputPitch);
    const SXHD_Error developed = SXHD_DecodeSample(decoder_, input->Buffer(), static_cast<size_t>(inputPitch) * height_,
                                                   output->Buffer(), outputPitch);
    // The effect answers 0 either way: a frame the developer refused shows
    // undeveloped rather than whatever the output held.
    if (developed != SXHD_ERROR_OKAY)
        output->Copy(input);
    else if (output->getTexture() != nullptr)
        output->textureInvalid();
}

LookStageContext SXMediaPlayerEffectSXHDNullCodec::StageContext(SXMetaData2* model, unsigned int frame,
                                                                SXMediaPlayerImage*, SXMediaPlayerImage* output,
                                                                IFPlaylistRenderUtility* utility, ProcessMode mode) {
    const bool gpu = SXGlobalOpenGLContext::instance()->useGpu();
    LookStageContext context{mode,      frame,      utility,    output,     width_,    height_, gpu, model->getCamera(),
                             pipeline_, signature_, filterIds_, secondIds_, programs_, color_};
    if (!gpu)
        context.offsetScale = bitDepth_ == E::BITDEPTH_16 ? 65535.0f : 255.0f;
    return context;
}

int SXMediaPlayerEffectSXHDNullCodec::processMetaData(SXMetaData2* model, unsigned int frame, SXMediaPlayerImage* input,
                                                      SXMediaPlayerImage* output, IFPlaylistRenderUtility* utility,
                                                      ProcessMode mode) {
    if (model == nullptr)
        return 1;
    const std::vector<int32_t> keptSignature = signature_;
    const std::vector<int> keptIndexes = activeIndexes_;
    if (mode == ProcessModeAnalyse) {
        signature_.clear();
        activeIndexes_.clear();
        nodeActive_.clear();
    } else if (mode == ProcessModeConfigure) {
        resetColorMatrix();
    }
    const int count = model->getNumFxs();
    // The build and configure passes index filter ids by node: a model that
    // changed size since the pipeline was built must not reach them.
    if (mode != ProcessModeAnalyse && filterIds_.size() != static_cast<size_t>(count))
        return 1;
    LookStageContext context = StageContext(model, frame, input, output, utility, mode);
    for (int i = 0; i < count; ++i) {
        SXMetaData2::BaseFx* node = model->getBaseFx(i);
        const SXMetaData2::FxType type = node != nullptr ? node->getType() : SXMetaData2::FxTypeNone;
        if (type > SXMetaData2::FxTypeShader)
            return 1;
        if (mode != ProcessModeAnalyse && !nodeActive_[i]) {
            if (mode == ProcessModeConfigure)
                resetColorMatrix();
            continue;
        }
        if (mode == ProcessModeConfigure)
            context.carriesRun = LastOfColorRun(model, i);
        const size_t before = signature_.size();
        RunLookStage(context, node, i);
        if (mode == ProcessModeAnalyse) {
            const bool added = signature_.size() > before;
            nodeActive_[i] = added;
            if (added)
                activeIndexes_.push_back(i);
        } else if (mode == ProcessModeConfigure && !ContinuesColorRun(type)) {
            resetColorMatrix();
        }
    }
    // A new set of stages, or the same codes from other nodes or from a
    // model of another size, needs a new pipeline: filter ids are kept by
    // node index.
    if (mode == ProcessModeAnalyse && pipeline_ != nullptr &&
        (signature_ != keptSignature || activeIndexes_ != keptIndexes ||
         filterIds_.size() != static_cast<size_t>(count)))
        destroyPipeline();
    return 0;
}

bool SXMediaPlayerEffectSXHDNullCodec::LastOfColorRun(SXMetaData2* model, int index) {
    for (int j = index + 1; j < model->getNumFxs(); ++j) {
        SXMetaData2::BaseFx* next = model->getBaseFx(j);
        if (next == nullptr || !nodeActive_[j])
            return true;  // the accumulator is reset before it
        if (WritesColorRun(next->getType()))
            return false;
        if (!ContinuesColorRun(next->getType()))
            return true;
    }
    return true;
}

int SXMediaPlayerEffectSXHDNullCodec::destroyPipeline() {
    int result = 0;
    if (pipeline_ != nullptr) {
        result = WithSharedOpenGLContext([&] { return kil_pipeline_destroy(pipeline_); });
        pipeline_ = nullptr;
    }
    filterIds_.clear();
    secondIds_.clear();
    programs_.clear();
    return result;
}

bool SXMediaPlayerEffectSXHDNullCodec::Matches(unsigned int, unsigned int, E::ColorSpace, E::BitDepth,
                                               SXMediaPlayerEffectProperty*) {
    return false;
}

bool SXMediaPlayerEffectSXHDNullCodec::Matches(SXMediaPlayerImage*, SXMediaPlayerEffectProperty*) {
    return false;
}

bool SXMediaPlayerEffectSXHDNullCodec::Matches(unsigned int, unsigned int, E::ColorSpace, E::BitDepth,
                                               SXMediaPlayerImporterUserData*) {
    return false;
}

bool SXMediaPlayerEffectSXHDNullCodec::Matches(SXMediaPlayerImage*, SXMediaPlayerImporterUserData*) {
    return false;
}

bool SXMediaPlayerEffectSXHDNullCodec::RefreshEffectProperties(SXMediaPlayerImage* image,
                                                               SXMediaPlayerEffectProperty* property) {
    auto* look = dynamic_cast<SXMediaPlayerEffectPropertySXHDNullCodec*>(property);
    if (look == nullptr || !valid_)
        return false;
    return RefreshEffectProperties(image, look->GetImporterUserData());
}

bool SXMediaPlayerEffectSXHDNullCodec::RefreshEffectProperties(SXMediaPlayerImage*,
                                                               SXMediaPlayerImporterUserData* userData) {
    auto* source = dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(userData);
    if (source == nullptr) {
        std::fputs("SXMediaPlayerImporterUserDataSXHD dynamic cast failed\n", stderr);
        return false;
    }
    if (source->getMetaData2() == nullptr) {
        std::fputs("no src SXMetaData2 failed\n", stderr);
        return false;
    }
    SXMetaData2* destination = property_ ? property_->GetImporterUserData()->getMetaData2() : nullptr;
    if (destination == nullptr) {
        std::fputs("no dst SXMetaData2 failed\n", stderr);
        return false;
    }
    // The property's user data is our own copy: refreshing it never touches
    // the clip's.
    if (destination != source->getMetaData2())
        *destination = *source->getMetaData2();
    return true;
}
