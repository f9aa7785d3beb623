// The per-clip property from which the intermediate codec's look effect is
// made: a private copy of the clip's importer user data (its metadata blob
// and, deep-copied, its look). The render pipeline attaches one to the
// images of a clip whose frames come from another importer but whose user
// data is of the intermediate codec.
//
// Ownership: the property owns its copy; Create hands a new property to the
// caller. Threading: none; whoever holds the property uses it.
#pragma once

#include <memory>

#include "kavro/playlist/SXMediaPlayerEffectProperty.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

class SXMediaPlayerEffectPropertySXHDNullCodec : public SXMediaPlayerEffectProperty {
public:
    explicit SXMediaPlayerEffectPropertySXHDNullCodec(const SXMediaPlayerImporterUserDataSXHD& userData)
        : userData_(std::make_unique<SXMediaPlayerImporterUserDataSXHD>(userData)) {}
    ~SXMediaPlayerEffectPropertySXHDNullCodec() override = default;

    // The codec's four-character code, "SXHD".
    unsigned int GetFourCC() const override { return SXMediaPlayerImporterUserDataSXHD::kCode; }
    // The property's own copy of the user data; never null.
    SXMediaPlayerImporterUserDataSXHD* GetImporterUserData() const { return userData_.get(); }

    // A new property holding a copy of the user data, or of the property's;
    // null for null.
    static SXMediaPlayerEffectPropertySXHDNullCodec* Create(const SXMediaPlayerImporterUserDataSXHD* userData) {
        return userData == nullptr ? nullptr : new SXMediaPlayerEffectPropertySXHDNullCodec(*userData);
    }
    static SXMediaPlayerEffectPropertySXHDNullCodec* Create(const SXMediaPlayerEffectPropertySXHDNullCodec* property) {
        return property == nullptr ? nullptr : Create(property->GetImporterUserData());
    }

private:
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> userData_;
};
