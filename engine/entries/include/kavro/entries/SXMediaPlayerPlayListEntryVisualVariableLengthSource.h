// The base of the visual entries that have no length of their own (a solid
// colour, a title): their duration is whatever the playlist gives them, and
// their time base and frame count are set from outside instead of being read
// from a media file. Such an entry never gets a speed ramp.
//
// Ownership and threading as for every visual entry (the playlist's visual
// tracks-map lock serialises the setters).
#pragma once

#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"

class SXMediaPlayerPlayListEntryVisualVariableLengthSource : public SXMediaPlayerPlayListEntryVisual {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryVisualVariableLengthSource";

    SXMediaPlayerPlayListEntryVisualVariableLengthSource() = default;
    SXMediaPlayerPlayListEntryVisualVariableLengthSource(const SXMediaPlayerPlayListEntryVisualVariableLengthSource&) =
        default;
    SXMediaPlayerPlayListEntryVisualVariableLengthSource& operator=(
        const SXMediaPlayerPlayListEntryVisualVariableLengthSource&) = default;
    ~SXMediaPlayerPlayListEntryVisualVariableLengthSource() override = 0;

    // The speed ramp stays the default one: each edit returns 4 and changes
    // nothing.
    SXMediaPlayerError::Type AddRampedSpeedNode(unsigned int index) override;
    SXMediaPlayerError::Type SetRampedSpeedNodeNormedPosition(unsigned int index, double position) override;
    SXMediaPlayerError::Type SetRampedSpeedNodeSpeed(unsigned int index, double speed) override;
    SXMediaPlayerError::Type SetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double position,
                                                                      double speed) override;
    SXMediaPlayerError::Type RemoveRampedSpeedNode(unsigned int index) override;

    // Time units per frame and per second. Returns 0; 1 when invalid; 2
    // when either is 0 (nothing changes).
    virtual SXMediaPlayerError::Type SetFrameRateAndScale(unsigned int rate, unsigned int scale);
    // The source's frame count ("NumFrames"). Returns 0; 1 when invalid; 2
    // for 0.
    virtual SXMediaPlayerError::Type SetOriginalNumFrames(unsigned int count);

    // Thumbnails of the kinds are drawn, not decoded: the common loading.
    SXMediaPlayerError::Type LoadThumbnail(unsigned int width, unsigned int height,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                           bool takeLock) override;

    // True when each component lies within 0..1 (NaN does not).
    static bool IsNormalized(double red, double green, double blue, double alpha);

protected:
    // The kinds' visualization asset: 1 when invalid, 2 for a null record;
    // the record is cleared and filled by the visual entry, then gets the
    // kind, file name, stream count and user-content flag given, and the
    // thumbnail when wanted. Returns 0 or the visual entry's failure.
    SXMediaPlayerError::Type FillVisualizationAsset(unsigned int width, unsigned int height,
                                                    SXMediaPlayerEnums::ColorSpace colorSpace,
                                                    SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                    bool imageWanted,
                                                    SXMediaPlayerPlayListEntryVisualizationAsset* asset, Type type,
                                                    const std::string& fileName, unsigned int assetStreams,
                                                    bool userContent);
};
