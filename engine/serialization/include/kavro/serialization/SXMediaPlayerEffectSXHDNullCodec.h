// The intermediate codec's look effect: the render pipeline's effect for
// clips whose importer user data is the codec's while their frames come
// from another importer. It is made for one image size and format (colour
// space 2 at 16 bits or 6 at 8 bits) from the clip's look property or user
// data, keeps its own copy of that user data, and takes the clip's current
// look into it on every refresh (Matches always answers false, so the
// effect stage refreshes a cached effect before each use).
//
// In this form Process copies the input into the output unchanged: the
// look's filter stages are not applied yet.
//
// Ownership: Create hands a new effect to the caller; the effect owns its
// property copy. Threading: one thread uses an effect at a time.
#pragma once

#include <memory>

#include "kavro/render/SXMediaPlayerEffect.h"
#include "kavro/serialization/SXMediaPlayerEffectPropertySXHDNullCodec.h"

class SXMediaPlayerImporterUserData;

class SXMediaPlayerEffectSXHDNullCodec : public SXMediaPlayerEffect {
public:
    ~SXMediaPlayerEffectSXHDNullCodec() override;

    // A valid effect for images of that size and format with a copy of the
    // property, or null: for a null property, a zero size or another format
    // than colour space 2 at 16 bits or 6 at 8 bits.
    static SXMediaPlayerEffectSXHDNullCodec* Create(unsigned int width, unsigned int height,
                                                    SXMediaPlayerEnums::ColorSpace colorSpace,
                                                    SXMediaPlayerEnums::BitDepth bitDepth,
                                                    const SXMediaPlayerEffectPropertySXHDNullCodec* property);
    // The same with the image's size and format; null for a null argument
    // or a failing query.
    static SXMediaPlayerEffectSXHDNullCodec* Create(const SXMediaPlayerImage* image,
                                                    const SXMediaPlayerEffectPropertySXHDNullCodec* property);
    // The same from the clip's user data (through a temporary property).
    static SXMediaPlayerEffectSXHDNullCodec* Create(unsigned int width, unsigned int height,
                                                    SXMediaPlayerEnums::ColorSpace colorSpace,
                                                    SXMediaPlayerEnums::BitDepth bitDepth,
                                                    const SXMediaPlayerImporterUserDataSXHD* userData);
    static SXMediaPlayerEffectSXHDNullCodec* Create(const SXMediaPlayerImage* image,
                                                    const SXMediaPlayerImporterUserDataSXHD* userData);

    // The input into the output. Returns: 0; 1 when not valid; 2 for a null
    // input, output or utility or an output not allocated like the input; 5
    // when the input's size or format is not the effect's or cannot be read;
    // the copy's failure.
    Status Process(SXMediaPlayerImage* input, SXMediaPlayerImage* output, IFPlaylistRenderUtility* utility) override;
    // Returns: false, whatever the arguments.
    bool Matches(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                 SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEffectProperty* property) override;
    bool Matches(SXMediaPlayerImage* image, SXMediaPlayerEffectProperty* property) override;
    bool Matches(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                 SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImporterUserData* userData);
    bool Matches(SXMediaPlayerImage* image, SXMediaPlayerImporterUserData* userData);
    // Returns: false for a null property, an invalid effect or a property
    // of another class; else the user-data form's answer for the
    // property's user data.
    bool RefreshEffectProperties(SXMediaPlayerImage* image, SXMediaPlayerEffectProperty* property) override;
    // Takes the clip's look into the effect's copy. Returns: true; false,
    // with a message on standard error, for user data of another kind or
    // when the clip's or the effect's look is missing.
    bool RefreshEffectProperties(SXMediaPlayerImage* image, SXMediaPlayerImporterUserData* userData);

    // Returns: "SXHD".
    unsigned int GetFourCC() const override { return SXMediaPlayerImporterUserDataSXHD::kCode; }
    bool IsValid() const override { return valid_; }
    // The effect's own copy of the clip's property; never null.
    const SXMediaPlayerEffectPropertySXHDNullCodec* GetProperty() const { return property_.get(); }

private:
    SXMediaPlayerEffectSXHDNullCodec() = default;

    unsigned int width_ = 0, height_ = 0;
    SXMediaPlayerEnums::ColorSpace colorSpace_ = SXMediaPlayerEnums::ColorSpace{};
    SXMediaPlayerEnums::BitDepth bitDepth_ = SXMediaPlayerEnums::BitDepth{};
    std::unique_ptr<SXMediaPlayerEffectPropertySXHDNullCodec> property_;
    bool valid_ = false;
};
