/*
 * Implements a visual entry whose picture is one flat colour, so thumbnails are drawn on demand
 * from four stored components and no media file is read. Create and SetColor both pass the colour
 * through IsNormalized before storing it, and GetThumbnail fills an image with the stored values.
 * Serialize and Deserialize wrap the base entry's own data and add the colour and the placeholder
 * flag under a shared table of keys.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"

#include <memory>

#include "EntryNodes.h"
#include "kavro/entries/SXMediaPlayerImageOperations.h"

using namespace SXMediaPlayerError;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using EntryNodes::Node;

SolidColor::~SXMediaPlayerPlayListEntryVisualSolidColor() = default;

SolidColor* SolidColor::Create(double red, double green, double blue, double alpha, unsigned int frameCount,
                               unsigned int frameRate, unsigned int frameScale) {
    if (!IsNormalized(red, green, blue, alpha))
        return nullptr;
    // The unique_ptr frees the entry if it turns out invalid; on success release hands it to the
    // caller, who must delete it.
    auto entry = std::make_unique<SolidColor>();
    if (!entry->IsValid())
        return nullptr;
    entry->red_ = red;
    entry->green_ = green;
    entry->blue_ = blue;
    entry->alpha_ = alpha;
    // Alpha is kept twice, as part of the colour and as the entry's opacity. SetColor updates both
    // as well, so that they stay equal.
    entry->opacity_ = alpha;
    entry->pointIn_ = 0;
    entry->pointOut_ = 1;
    entry->numFrames_ = frameCount;
    entry->frameRate_ = frameRate;
    entry->frameScale_ = frameScale;
    return entry.release();
}

SXMediaPlayerError::Type SolidColor::SetColor(double red, double green, double blue, double alpha) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Checked before the first store, so a rejected colour leaves the old one whole.
    if (!IsNormalized(red, green, blue, alpha))
        return ERROR_INVALID_ARG;
    red_ = red;
    green_ = green;
    blue_ = blue;
    alpha_ = alpha;
    opacity_ = alpha;
    InvalidateThumbnail(true);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SolidColor::GetColor(double* red, double* green, double* blue, double* alpha) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Each pointer may be null, so a caller can ask for just the components it needs.
    if (red)
        *red = red_;
    if (green)
        *green = green_;
    if (blue)
        *blue = blue_;
    if (alpha)
        *alpha = alpha_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SolidColor::GetThumbnail(unsigned int width, unsigned int height,
                                                  SXMediaPlayerEnums::ColorSpace colorSpace,
                                                  SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                  SXMediaPlayerImage* image, bool takeLock) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!image)
        return ERROR_INVALID_ARG;
    // takeLock is handed on to UnderThumbnailLock, and both the allocation and the fill run inside
    // that call.
    return UnderThumbnailLock(takeLock, [&] {
        using Images = SXMediaPlayerImageOperations;
        const SXMediaPlayerError::Type status = Images::Alloc(image, width, height, colorSpace, bitDepth, numStreams);
        // The fill needs the buffer from Alloc, so a failed allocation is returned as it is and
        // nothing is drawn.
        return status != ERROR_OKAY ? status : Images::FillWithNormalizedRGB(image, red_, green_, blue_, alpha_);
    });
}

SXMediaPlayerError::Type SolidColor::GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                                SXMediaPlayerEnums::ColorSpace colorSpace,
                                                                SXMediaPlayerEnums::BitDepth bitDepth,
                                                                unsigned int numStreams, bool imageWanted,
                                                                SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    return FillVisualizationAsset(width, height, colorSpace, bitDepth, numStreams, imageWanted, asset,
                                  TypeVisualSolidColor, std::string(), 1, !systemOwnedPlaceholder_);
}

// ---------------------------------------------------------------------------
// Persisted form

SXMediaPlayerError::Type SolidColor::Serialize(Node* node) {
    // The position in this table ties a field to its key. Deserialize uses the same positions, so
    // a field moved here must move there too.
    const char* const* k = SerializationKeyStrings;
    return EntryNodes::WriteKind(
        node, kClassName, kCurrentVersion, [&](Node* c) { return SerializeVisual(c); },
        [&](EntryNodes::MapWriter& map) {
            map.Add(k[0], red_);
            map.Add(k[1], green_);
            map.Add(k[2], blue_);
            map.Add(k[3], alpha_);
            map.Add(k[4], systemOwnedPlaceholder_);
        });
}

SXMediaPlayerError::Type SolidColor::Deserialize(Node* node) {
    const char* const* k = SerializationKeyStrings;
    return EntryNodes::ReadKind(
        node, kClassName, kCurrentVersion, k, kKeyCount, &valid_,
        [&](Node* base) { return DeserializeBase(base, true) == ERROR_OKAY && valid_; },
        [&](EntryNodes::MapReader& map, unsigned int) {
            // All five keys are read as required, unlike the optional baselines of the title
            // entry.
            map.Required(k[0], &red_);
            map.Required(k[1], &green_);
            map.Required(k[2], &blue_);
            map.Required(k[3], &alpha_);
            map.Required(k[4], &systemOwnedPlaceholder_);
        });
}
