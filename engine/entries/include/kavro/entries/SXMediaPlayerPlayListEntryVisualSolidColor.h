// A visual entry that fills the frame with one colour (red, green, blue and
// alpha, each normalized to 0..1). The playlist fills the gaps its own edits
// leave on visual tracks with transparent solid colours marked as
// system-owned placeholders, which later edits may overwrite freely.
//
// Ownership: made by Create or the constructors, owned by the caller (or the
// playlist). Threading: as every visual entry; SetColor takes no lock, the
// thumbnail is made under the thumbnail lock.
#pragma once

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVariableLengthSource.h"

class SXMediaPlayerPlayListEntryVisualSolidColor : public SXMediaPlayerPlayListEntryVisualVariableLengthSource {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryVisualSolidColor";
    static constexpr unsigned int kCurrentVersion = 1;
    static constexpr int kKeyCount = 5;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "NormalizedColorR", "NormalizedColorG", "NormalizedColorB", "NormalizedColorA", "SystemOwnedPlaceholder",
    };

    // Colour (0, 0, 0, 0), not a placeholder.
    SXMediaPlayerPlayListEntryVisualSolidColor() = default;
    SXMediaPlayerPlayListEntryVisualSolidColor(const SXMediaPlayerPlayListEntryVisualSolidColor& other) = default;
    SXMediaPlayerPlayListEntryVisualSolidColor& operator=(const SXMediaPlayerPlayListEntryVisualSolidColor& other) =
        default;
    ~SXMediaPlayerPlayListEntryVisualSolidColor() override;

    // A colour of `frameCount` frames at the time base given, its opacity
    // the alpha; null when a component lies outside 0..1.
    static SXMediaPlayerPlayListEntryVisualSolidColor* Create(double red, double green, double blue, double alpha,
                                                              unsigned int frameCount, unsigned int frameRate,
                                                              unsigned int frameScale);

    Type GetType() const override { return TypeVisualSolidColor; }

    // Stores the colour and makes alpha the opacity; asks for a new
    // thumbnail. Returns 0; 1 when invalid; 2 for a component outside 0..1
    // (nothing changes).
    SXMediaPlayerError::Type SetColor(double red, double green, double blue, double alpha);
    // Each output optional. Returns 0; 1 when invalid.
    SXMediaPlayerError::Type GetColor(double* red, double* green, double* blue, double* alpha);

    // The playlist marks the gap fillers it makes; the mark is persisted and
    // copied and tells the timeline view that the entry is not user content.
    void SetSystemOwnedPlaceholder(bool placeholder) { systemOwnedPlaceholder_ = placeholder; }
    bool IsSystemOwnedPlaceholder() const { return systemOwnedPlaceholder_; }

    // Writes "BaseClass" and the keys at version 1. Returns 0; 2 for null; 6
    // when a node cannot be made; a child writer's failure (node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null or a foreign tag, else 0 with the validity flag
    // telling whether the node was read.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // The image allocated at the request and filled with the colour.
    // Returns 0; 1 when invalid; 2 for a null image; the image's failure.
    SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                          SXMediaPlayerEnums::ColorSpace colorSpace,
                                          SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                          SXMediaPlayerImage* image, bool takeLock) override;
    // Kind 4, no file name, one stream; user content unless a placeholder.
    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;

private:
    double red_ = 0;
    double green_ = 0;
    double blue_ = 0;
    double alpha_ = 0;
    bool systemOwnedPlaceholder_ = false;
};
