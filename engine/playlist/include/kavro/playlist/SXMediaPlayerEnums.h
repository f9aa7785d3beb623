// The media engine's shared enumerations: colour spaces, bit depths, render
// qualities, resolutions, rotations, image types and the formats in which
// temporal values are printed. The numbers are fixed: stored playlists,
// render records and the importers exchange them as plain integers, so each
// type is a 32-bit enumeration whose unnamed values are still legal.
//
// Plain values; usable from any thread.
#pragma once

namespace SXMediaPlayerEnums {

// Pixel layouts of an engine image (see SXMediaPlayerImage for the table).
enum ColorSpace : unsigned int {
    ColorSpaceNone = 0,
    ColorSpaceRGB_AlphaLast = 2,  // R, G, B, then the alpha samples
    ColorSpaceRGBA = 3,
    ColorSpaceARGB = 4,
    ColorSpaceBGR = 5,
    ColorSpaceBGRA = 6,
    ColorSpaceABGR = 7,
    ColorSpaceYUV420Planar = 11,
    ColorSpaceYUV422Planar = 12,
    ColorSpaceYUV422PackedYUYV = 13,
    ColorSpaceYUV422PackedUYVY = 14,
};

// Bits per sample.
enum BitDepth : unsigned int {
    BitDepthNone = 0,
    BitDepth8 = 8,
    BitDepth10 = 10,
    BitDepth12 = 12,
    BitDepth13 = 13,
    BitDepth16 = 16,
};

enum RenderQuality : unsigned int {
    RenderQualityNone = 0,
    RenderQualityExport = 1,
    RenderQualityPlayback = 2,
};

// Import and render resolutions: full size and its halves; 5 picks one from
// the output size, 6 asks a still-image importer for the camera's screennail.
enum Resolution : unsigned int {
    ResolutionNone = 0,
    ResolutionFull = 1,
    ResolutionHalf = 2,
    ResolutionQuarter = 3,
    ResolutionEighth = 4,
    ResolutionAutomatic = 5,
    ResolutionScreennail = 6,
};

// Clockwise quarter turns.
enum CardinalRotation : int {
    CardinalRotationNone = 0,
    CardinalRotation90 = 1,
    CardinalRotation180 = 2,
    CardinalRotation270 = 3,
};

// Orientation of the rows of an image: 1 after allocation, 2 after one
// vertical reflection, 0 for an image without pixels.
enum ImageOrientation : unsigned int {
    ImageOrientationNone = 0,
    ImageOrientationTopDown = 1,
    ImageOrientationBottomUp = 2,
};

// Keys of the images of one output frame.
enum ImageTypes : unsigned int {
    ImageTypeLeft = 8,    // the left-eye or only image
    ImageTypeRight = 16,  // the right-eye image of a stereo frame
    ImageTypePreview = 0x40000,
};

// A media file's type, decided by its name.
enum FileType : unsigned int {
    FileTypeNone = 0,
    FileTypeMOV = 1,
    FileTypeAVI = 2,
    FileTypeMP4 = 3,
    FileTypeM2T = 4,
    FileTypeMTS = 5,
    FileTypeM2TS = 6,
    FileTypeMXF = 7,
    FileTypeJPEG = 8,
    FileTypePNG = 9,
};

// The encoding of a camera's video as its files report it; carried with the
// clip and persisted, not interpreted by the timeline.
enum VideoEncodeFormat : int {
    VideoEncodeFormatUnknown = 0,
};

// How a selected telemetry gauge is marked: none, a rounded frame, a
// scalable frame.
enum TelemetryEntryGaugeSelectionStyle : int {
    TelemetryEntryGaugeSelectionStyleNone = 0,
    TelemetryEntryGaugeSelectionStyleRoundedFrame = 1,
    TelemetryEntryGaugeSelectionStyleScalableFrame = 2,
};

// How a temporal value is printed. The four values are accepted alike and all
// give a time code "hh:mm:ss:ff"; any other value is refused.
enum TemporalInformationFormat : unsigned int {
    TemporalInformationFormatNone = 0,
    TemporalInformationFormatTimeCode = 1,
    TemporalInformationFormatFrames = 2,
    TemporalInformationFormatSeconds = 3,
    TemporalInformationFormatMilliseconds = 4,
};

// Returns whether the format is one of the four accepted values.
inline bool IsValidTemporalInformationFormat(TemporalInformationFormat format) {
    return format >= TemporalInformationFormatTimeCode && format <= TemporalInformationFormatMilliseconds;
}

}  // namespace SXMediaPlayerEnums
