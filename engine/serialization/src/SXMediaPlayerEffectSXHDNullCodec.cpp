/*
 * Builds an effect that copies an image through unchanged while holding its own property with a
 * look in it. The Create overloads funnel into the one that takes a size, a format and a property,
 * and that one sets valid_ last, once every field is filled. Process then copies an input only
 * when it has the size and format recorded at creation. RefreshEffectProperties overwrites the
 * held look later, so an existing effect can take new settings without being built again.
 */
#include "kavro/serialization/SXMediaPlayerEffectSXHDNullCodec.h"

#include <cstdio>

#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

namespace {

// The formats the look renders: 16-bit colour space 2 or 8-bit colour space 6.
bool AcceptedFormat(E::ColorSpace colorSpace, E::BitDepth bitDepth) {
    // Depth and colour space are accepted as pairs: 8-bit RGB with alpha last is refused, although
    // each half occurs in an accepted format.
    return (colorSpace == E::COLORSPACE_RGB_ALPHA_LAST && bitDepth == E::BITDEPTH_16) ||
           (colorSpace == E::COLORSPACE_BGRA && bitDepth == E::BITDEPTH_8);
}

// The image's size and format. Returns: whether every query succeeded.
bool Describe(const SXMediaPlayerImage* image, unsigned int* width, unsigned int* height, E::ColorSpace* colorSpace,
              E::BitDepth* bitDepth) {
    // The chain stops at the first query that fails, so on false some of the outputs still hold
    // what the caller put there. Both callers start them at zero and ignore them on false.
    return image->GetDimensions(width, height) == ERROR_OKAY && image->GetColorSpace(colorSpace) == ERROR_OKAY &&
           image->GetBitDepth(bitDepth) == ERROR_OKAY;
}

}  // namespace

SXMediaPlayerEffectSXHDNullCodec::~SXMediaPlayerEffectSXHDNullCodec() = default;

SXMediaPlayerEffectSXHDNullCodec* SXMediaPlayerEffectSXHDNullCodec::Create(
    unsigned int width, unsigned int height, E::ColorSpace colorSpace, E::BitDepth bitDepth,
    const SXMediaPlayerEffectPropertySXHDNullCodec* property) {
    if (property == nullptr || width == 0 || height == 0 || !AcceptedFormat(colorSpace, bitDepth))
        return nullptr;
    // The half-built effect is held by the unique_ptr, so the early return below frees it.
    std::unique_ptr<SXMediaPlayerEffectSXHDNullCodec> effect(new SXMediaPlayerEffectSXHDNullCodec);
    // The effect makes its own property from the caller's. The overloads that take user data
    // depend on this, because they destroy their temporary property as soon as this call returns.
    effect->property_.reset(SXMediaPlayerEffectPropertySXHDNullCodec::Create(property));
    if (!effect->property_)
        return nullptr;
    effect->width_ = width;
    effect->height_ = height;
    effect->colorSpace_ = colorSpace;
    effect->bitDepth_ = bitDepth;
    effect->valid_ = true;
    return effect.release();
}

SXMediaPlayerEffectSXHDNullCodec* SXMediaPlayerEffectSXHDNullCodec::Create(
    const SXMediaPlayerImage* image, const SXMediaPlayerEffectPropertySXHDNullCodec* property) {
    unsigned int width = 0, height = 0;
    E::ColorSpace colorSpace{};
    E::BitDepth bitDepth{};
    // The null test comes first because Describe dereferences the image.
    if (image == nullptr || property == nullptr || !Describe(image, &width, &height, &colorSpace, &bitDepth))
        return nullptr;
    return Create(width, height, colorSpace, bitDepth, property);
}

SXMediaPlayerEffectSXHDNullCodec* SXMediaPlayerEffectSXHDNullCodec::Create(
    unsigned int width, unsigned int height, E::ColorSpace colorSpace, E::BitDepth bitDepth,
    const SXMediaPlayerImporterUserDataSXHD* userData) {
    // When no property can be made from the user data, get() gives null and the overload called
    // below returns null, so no separate check is needed here.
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
    // A pair that is not similar is reported as a bad argument. An input that differs from the
    // format recorded at creation is reported as a failed operation further down.
    if (input == nullptr || output == nullptr || utility == nullptr || !output->IsSimilar(input))
        return ERROR_INVALID_ARG;
    unsigned int width = 0, height = 0;
    E::ColorSpace colorSpace{};
    E::BitDepth bitDepth{};
    if (!Describe(input, &width, &height, &colorSpace, &bitDepth) || width != width_ || height != height_ ||
        colorSpace != colorSpace_ || bitDepth != bitDepth_)
        return ERROR_OP_FAILED;
    return output->Copy(input);
}

// None of the Matches overloads looks at its arguments, so a caller that reuses effects on a match
// will not reuse this one.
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
    // A dynamic_cast of null gives null, so this one test covers both an absent property and one
    // of another class.
    auto* look = dynamic_cast<SXMediaPlayerEffectPropertySXHDNullCodec*>(property);
    if (look == nullptr || !valid_)
        return false;
    return RefreshEffectProperties(image, look->GetImporterUserData());
}

// This form does not consult valid_; an effect without a property is stopped by the destination
// check instead. Each refusal prints its own line, and the look is left as it was until all three
// checks have passed.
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
