// The engine's shared enumerations. The numbers are fixed: they travel
// through render records, import requests and stored playlists, and callers
// compare them. Plain values; usable from any thread.
#pragma once

namespace SXMediaPlayerEnums {

// Decode and render resolution codes.
enum Resolution : unsigned int {
    RESOLUTION_FULL = 1,
    RESOLUTION_HALF = 2,
    RESOLUTION_QUARTER = 3,
    RESOLUTION_EIGHTH = 4,
    RESOLUTION_AUTOMATIC = 5,
    RESOLUTION_SCREENNAIL = 6,  // a still-image importer's screennail
};

// Pixel-layout codes of engine images (2 to 7 interleaved colour with or
// without alpha, 11 to 14 planar and packed YUV forms). 6 is the default
// 8-bit layout with alpha of the render path.
enum ColorSpace : unsigned int {
    COLORSPACE_DEFAULT = 6,
};

// Bits per sample.
enum BitDepth : unsigned int {
    BITDEPTH_8 = 8,
    BITDEPTH_10 = 10,
    BITDEPTH_12 = 12,
    BITDEPTH_13 = 13,
    BITDEPTH_16 = 16,
};

// Keys of the images of one output frame: single bits.
enum ImageTypes : unsigned int {
    IMAGETYPE_FIRST = 8,    // the left-eye or only image
    IMAGETYPE_SECOND = 16,  // the right-eye image of a stereo frame
    IMAGETYPE_PREVIEW = 0x40000,
};

// What a path names on disk.
enum DiskItemType : unsigned int {
    DISKITEM_NONE = 0,
    DISKITEM_FILE = 1,
    DISKITEM_DIRECTORY = 2,
    DISKITEM_OTHER = 3,
};

}  // namespace SXMediaPlayerEnums
