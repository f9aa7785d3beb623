#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"

#include <new>

using Mapper = SXMediaPlayerPlayListRenderInfoTimeMapper;

Mapper::SXMediaPlayerPlayListRenderInfoTimeMapper() = default;

Mapper::SXMediaPlayerPlayListRenderInfoTimeMapper(unsigned int playListRate, unsigned int playListScale,
                                                  unsigned int playListFrameIndex, unsigned int playListLength,
                                                  unsigned int entryStart, unsigned int sourceRate,
                                                  unsigned int sourceScale, unsigned int sourceFrameCount,
                                                  double normalizedPointIn, double normalizedPointOut,
                                                  const SXMediaPlayerNormalizedBidirectionalSpeedRamp& ramp,
                                                  SXMediaPlayerEnums::Resolution resolution)
    : ramp_(ramp), resolution_(resolution) {
    if (!playListRate || !playListScale || !playListLength || !sourceRate || !sourceScale || !sourceFrameCount)
        return;
    playListRate_ = playListRate;
    playListScale_ = playListScale;
    playListFrameIndex_ = playListFrameIndex;
    playListLength_ = playListLength;
    entryStart_ = entryStart;
    sourceRate_ = sourceRate;
    sourceScale_ = sourceScale;
    sourceFrameCount_ = sourceFrameCount;
    normalizedPointIn_ = normalizedPointIn;
    normalizedPointOut_ = normalizedPointOut;
    valid_ = true;
}

Mapper* Mapper::Create(unsigned int playListRate, unsigned int playListScale, unsigned int playListFrameIndex,
                       unsigned int playListLength, unsigned int entryStart, unsigned int sourceRate,
                       unsigned int sourceScale, unsigned int sourceFrameCount, double normalizedPointIn,
                       double normalizedPointOut, const SXMediaPlayerNormalizedBidirectionalSpeedRamp& ramp,
                       SXMediaPlayerEnums::Resolution resolution) {
    auto* mapper = new (std::nothrow)
        Mapper(playListRate, playListScale, playListFrameIndex, playListLength, entryStart, sourceRate, sourceScale,
               sourceFrameCount, normalizedPointIn, normalizedPointOut, ramp, resolution);
    if (mapper && !mapper->valid_) {
        delete mapper;
        return nullptr;
    }
    return mapper;
}

Mapper* Mapper::Create(const Mapper& other) {
    return other.valid_ ? new (std::nothrow) Mapper(other) : nullptr;
}

double Mapper::remapFromPlayListFrameIndex(unsigned int frameIndex, SXMetaData2::KeyTimeUnits units,
                                           SXMetaData2::Basis basis) {
    if (!valid_)
        return frameIndex;
    const double f = frameIndex;
    const double playListSeconds = static_cast<double>(playListRate_) / playListScale_;
    // Signed: a frame before the entry's start lies at a negative time.
    const double e = static_cast<double>(static_cast<long long>(frameIndex) - static_cast<long long>(entryStart_));
    switch (basis) {
        case SXMetaData2::BasisPlayListRelative:
            if (units == SXMetaData2::KeyTimeUnitsSeconds)
                return e * playListSeconds;
            if (units == SXMetaData2::KeyTimeUnitsFrames)
                return e;
            if (units == SXMetaData2::KeyTimeUnitsNormalized) {
                unsigned int duration = 0;
                if (ramp_.GetRampedDuration(sourceRate_, sourceScale_, playListRate_, playListScale_, sourceFrameCount_,
                                            normalizedPointIn_, normalizedPointOut_, &duration) != 0 ||
                    duration == 0)
                    return 0.0;
                return e / duration;
            }
            return 0.0;
        case SXMetaData2::BasisPlayListAbsolute:
            if (units == SXMetaData2::KeyTimeUnitsSeconds)
                return f * playListSeconds;
            if (units == SXMetaData2::KeyTimeUnitsFrames)
                return f;
            if (units == SXMetaData2::KeyTimeUnitsNormalized)
                return f / playListLength_;
            return 0.0;
        case SXMetaData2::BasisSource: {
            if (units > SXMetaData2::KeyTimeUnitsNormalized)
                return 0.0;
            unsigned int s = 0;
            if (ramp_.GetSourceFrameIndex(sourceRate_, sourceScale_, playListRate_, playListScale_, sourceFrameCount_,
                                          normalizedPointIn_, normalizedPointOut_, e, &s) != 0)
                return 0.0;
            if (units == SXMetaData2::KeyTimeUnitsSeconds)
                return static_cast<double>(s) * sourceRate_ / sourceScale_;
            if (units == SXMetaData2::KeyTimeUnitsFrames)
                return s;
            return static_cast<double>(s) / sourceFrameCount_;
        }
    }
    return 0.0;
}
