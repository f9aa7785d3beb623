// The time mapper of one layer of an output frame whose source carries a
// camera look: it lets the look's keyframes be evaluated at the layer's
// playlist frame, in seconds, frames or normalized time of the playlist, of
// the entry's span on the playlist or of the source.
//
// IFPlaylistRenderUtility is the view the look and its keyframes take of it.
//
// Ownership: made by Create on the heap and owned by the render-record node
// it rides on, which moves it on assignment and deletes it in Clear; pipeline
// images hold one by value and copy it whole.
// Threading: none; immutable once made except for its speed ramp's own lock.
#pragma once

#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/serialization/SXMetaData2.h"

class IFPlaylistRenderUtility {
public:
    virtual unsigned int getPlayListFrameIndex() = 0;
    virtual SXMediaPlayerEnums::Resolution getResolution() = 0;
    // The playlist frame as a time of the given units and basis.
    virtual double remapFromPlayListFrameIndex(unsigned int frameIndex, SXMetaData2::KeyTimeUnits units,
                                               SXMetaData2::Basis basis) = 0;

protected:
    ~IFPlaylistRenderUtility() = default;
};

class SXMediaPlayerPlayListRenderInfoTimeMapper : public IFPlaylistRenderUtility {
public:
    // Invalid: every remap answers the frame index itself.
    SXMediaPlayerPlayListRenderInfoTimeMapper();
    // Valid unless a rate, scale, the playlist length or the source frame
    // count is 0.
    SXMediaPlayerPlayListRenderInfoTimeMapper(unsigned int playListRate, unsigned int playListScale,
                                              unsigned int playListFrameIndex, unsigned int playListLength,
                                              unsigned int entryStart, unsigned int sourceRate,
                                              unsigned int sourceScale, unsigned int sourceFrameCount,
                                              double normalizedPointIn, double normalizedPointOut,
                                              const SXMediaPlayerNormalizedBidirectionalSpeedRamp& ramp,
                                              SXMediaPlayerEnums::Resolution resolution);
    SXMediaPlayerPlayListRenderInfoTimeMapper(const SXMediaPlayerPlayListRenderInfoTimeMapper&) = default;
    // Copies every field, the speed ramp by its own (locking) assignment;
    // pipeline images hold a mapper by value and take their frame's this way.
    SXMediaPlayerPlayListRenderInfoTimeMapper& operator=(const SXMediaPlayerPlayListRenderInfoTimeMapper&) = default;
    virtual ~SXMediaPlayerPlayListRenderInfoTimeMapper() = default;

    // A new mapper; null under the constructor's invalid condition.
    static SXMediaPlayerPlayListRenderInfoTimeMapper* Create(
        unsigned int playListRate, unsigned int playListScale, unsigned int playListFrameIndex,
        unsigned int playListLength, unsigned int entryStart, unsigned int sourceRate, unsigned int sourceScale,
        unsigned int sourceFrameCount, double normalizedPointIn, double normalizedPointOut,
        const SXMediaPlayerNormalizedBidirectionalSpeedRamp& ramp, SXMediaPlayerEnums::Resolution resolution);
    // A copy with its own ramp; null when `other` is invalid.
    static SXMediaPlayerPlayListRenderInfoTimeMapper* Create(const SXMediaPlayerPlayListRenderInfoTimeMapper& other);

    bool IsValid() const { return valid_; }

    unsigned int getPlayListFrameIndex() override { return playListFrameIndex_; }
    SXMediaPlayerEnums::Resolution getResolution() override { return resolution_; }
    // With e = f - entry start (negative before the entry), s the source
    // frame the ramp shows at e and D the entry's ramped length:
    //   relative: e x rate / scale, e, e / D
    //   playlist: f x rate / scale, f, f / length
    //   source:   s x source rate / source scale, s, s / source frames
    // 0 for another units or basis, a failing ramp or a zero divisor; f
    // itself from an invalid mapper.
    double remapFromPlayListFrameIndex(unsigned int frameIndex, SXMetaData2::KeyTimeUnits units,
                                       SXMetaData2::Basis basis) override;

private:
    unsigned int playListRate_ = 0;
    unsigned int playListScale_ = 0;
    unsigned int playListFrameIndex_ = 0;
    unsigned int playListLength_ = 0;
    unsigned int entryStart_ = 0;
    unsigned int sourceRate_ = 0;
    unsigned int sourceScale_ = 0;
    unsigned int sourceFrameCount_ = 0;
    double normalizedPointIn_ = 0.0;
    double normalizedPointOut_ = 0.0;
    SXMediaPlayerNormalizedBidirectionalSpeedRamp ramp_;
    SXMediaPlayerEnums::Resolution resolution_ = SXMediaPlayerEnums::RESOLUTION_NONE;
    bool valid_ = false;
};
