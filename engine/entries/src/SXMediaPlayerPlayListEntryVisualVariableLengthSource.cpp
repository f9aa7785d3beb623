/*
 * Supplies the shared behaviour of visual entries whose length is set by a call instead of coming
 * from a source file. Speed-ramp edits are refused, while frame rate and frame count can be
 * stored. FillVisualizationAsset is the common path for describing such an entry: the base class
 * fills the asset first, then the values passed in are laid over it, and a thumbnail is lent on
 * request.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVariableLengthSource.h"

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"

using namespace SXMediaPlayerError;
using VariableLength = SXMediaPlayerPlayListEntryVisualVariableLengthSource;

VariableLength::~SXMediaPlayerPlayListEntryVisualVariableLengthSource() = default;

// Like the other ramp edits here, this refuses before looking at valid_ or its arguments, so even
// an invalid object answers ERROR_INVALID_OP.
SXMediaPlayerError::Type VariableLength::AddRampedSpeedNode(unsigned int) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type VariableLength::SetRampedSpeedNodeNormedPosition(unsigned int, double) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type VariableLength::SetRampedSpeedNodeSpeed(unsigned int, double) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type VariableLength::SetRampedSpeedNodeNormedPositionAndSpeed(unsigned int, double, double) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type VariableLength::RemoveRampedSpeedNode(unsigned int) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type VariableLength::SetFrameRateAndScale(unsigned int rate, unsigned int scale) {
    return StoreFrameRateAndScale(rate, scale);
}

SXMediaPlayerError::Type VariableLength::SetOriginalNumFrames(unsigned int count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // A count of 0 is refused and the previous numFrames_ stays in force.
    if (count == 0)
        return ERROR_INVALID_ARG;
    numFrames_ = count;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type VariableLength::LoadThumbnail(unsigned int width, unsigned int height,
                                                       SXMediaPlayerEnums::ColorSpace colorSpace,
                                                       SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                       bool takeLock) {
    return LoadThumbnailCommon(width, height, colorSpace, bitDepth, numStreams, takeLock);
}

bool VariableLength::IsNormalized(double red, double green, double blue, double alpha) {
    for (double v : {red, green, blue, alpha}) {
        // Written as a negated range test so that NaN fails too, since comparisons with NaN are
        // false. The bounds 0.0 and 1.0 themselves pass.
        if (!(v >= 0.0 && v <= 1.0))
            return false;
    }
    return true;
}

SXMediaPlayerError::Type VariableLength::FillVisualizationAsset(unsigned int width, unsigned int height,
                                                                SXMediaPlayerEnums::ColorSpace colorSpace,
                                                                SXMediaPlayerEnums::BitDepth bitDepth,
                                                                unsigned int numStreams, bool imageWanted,
                                                                SXMediaPlayerPlayListEntryVisualizationAsset* asset,
                                                                Type type, const std::string& fileName,
                                                                unsigned int assetStreams, bool userContent) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!asset)
        return ERROR_INVALID_ARG;
    // Clearing waits until the arguments are accepted, so a call refused above leaves the asset as
    // it was.
    asset->Clear();
    const SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntryVisual::GetEntryVisualizationAsset(
        width, height, colorSpace, bitDepth, numStreams, imageWanted, asset);
    if (status != ERROR_OKAY)
        return status;
    // These assignments must follow the base call, which works on the same asset. assetStreams is
    // what the asset reports; numStreams only describes the requested image.
    asset->entryType = type;
    asset->fileName = fileName;
    asset->numStreams = assetStreams;
    asset->userContent = userContent;
    if (imageWanted)
        LendThumbnail(width, height, colorSpace, bitDepth, numStreams, asset);
    return ERROR_OKAY;
}
