// The engine's shared enumerations. The numbers are fixed: they travel
// through render records, import requests and stored playlists, and callers
// compare them; each type is a 32-bit enumeration whose unnamed values are
// still legal. Plain values; usable from any thread.
#pragma once

namespace SXMediaPlayerEnums {

// Decode and render resolution codes.
enum Resolution : unsigned int {
    RESOLUTION_NONE = 0,
    RESOLUTION_FULL = 1,
    RESOLUTION_HALF = 2,
    RESOLUTION_QUARTER = 3,
    RESOLUTION_EIGHTH = 4,
    RESOLUTION_AUTOMATIC = 5,
    RESOLUTION_SCREENNAIL = 6,  // a still-image importer's screennail
};

// The resolutions a playlist's material is looked at with: the video
// resolution (full, half or quarter) and the still-image import resolution
// (full or screennail).
struct ResolutionSet {
    Resolution videoResolution = RESOLUTION_FULL;
    Resolution stillImageImportResolution = RESOLUTION_FULL;
};

// Pixel layouts of engine images (see SXMediaPlayerImage for the table): 2
// to 7 interleaved RGB orders, 11 to 14 planar and packed YUV forms. 6 is
// the default 8-bit layout with alpha of the render path.
enum ColorSpace : unsigned int {
    COLORSPACE_NONE = 0,
    COLORSPACE_RGB_ALPHA_LAST = 2,  // R, G, B, then the alpha samples
    COLORSPACE_RGBA = 3,
    COLORSPACE_ARGB = 4,
    COLORSPACE_BGR = 5,
    COLORSPACE_BGRA = 6,
    COLORSPACE_DEFAULT = 6,
    COLORSPACE_ABGR = 7,
    COLORSPACE_YUV420_PLANAR = 11,
    COLORSPACE_YUV422_PLANAR = 12,
    COLORSPACE_YUV422_PACKED_YUYV = 13,
    COLORSPACE_YUV422_PACKED_UYVY = 14,
};

// Bits per sample. Audio samples of 24 and 32 bits use a 4-byte slot; 32
// is an IEEE single-precision float with full scale 1.0.
enum BitDepth : unsigned int {
    BITDEPTH_NONE = 0,
    BITDEPTH_8 = 8,
    BITDEPTH_10 = 10,
    BITDEPTH_12 = 12,
    BITDEPTH_13 = 13,
    BITDEPTH_16 = 16,
    BITDEPTH_24 = 24,
    BITDEPTH_32 = 32,
};

// Byte order of samples; every stage after import works little-endian.
enum Endian : unsigned int {
    ENDIAN_NONE = 0,
    ENDIAN_LITTLE = 1,
    ENDIAN_BIG = 2,
};
// Audio sample rates in hertz; other rates are legal values too.
enum SampleRate : unsigned int {
    SAMPLERATE_NONE = 0,
    SAMPLERATE_44100 = 44100,
    SAMPLERATE_48000 = 48000,
};

// Audio channel layouts, single bits; a render-requirements word asks for
// layout 2^n with bit n. Channel counts are listed with SXMediaPlayerAudioChunk.
enum AudioChannelLayout : unsigned int {
    AUDIOCHANNELLAYOUT_NONE = 0,
    AUDIOCHANNELLAYOUT_UNCOUNTED = 1,
    AUDIOCHANNELLAYOUT_MONO = 2,
    AUDIOCHANNELLAYOUT_STEREO = 4,
    AUDIOCHANNELLAYOUT_BINAURAL = 8,
    AUDIOCHANNELLAYOUT_STEREO_ALT = 16,
    AUDIOCHANNELLAYOUT_5_1 = 32,
    AUDIOCHANNELLAYOUT_7_1 = 64,
    AUDIOCHANNELLAYOUT_12 = 128,
    AUDIOCHANNELLAYOUT_24 = 256,
    AUDIOCHANNELLAYOUT_FOA = 512,  // the order the spatial stage reads
    AUDIOCHANNELLAYOUT_FOA_2 = 1024,
    AUDIOCHANNELLAYOUT_FOA_3 = 2048,
    AUDIOCHANNELLAYOUT_SOA = 4096,
    AUDIOCHANNELLAYOUT_SOA_2 = 8192,
    AUDIOCHANNELLAYOUT_SOA_3 = 0x4000,
    AUDIOCHANNELLAYOUT_TOA = 0x8000,  // the engine's interchange layout
    AUDIOCHANNELLAYOUT_TOA_2 = 0x10000,
    AUDIOCHANNELLAYOUT_TOA_3 = 0x20000,
    AUDIOCHANNELLAYOUT_MONO_ALT = 0x40000,
    AUDIOCHANNELLAYOUT_STEREO_ALT_2 = 0x80000,
};

enum RenderQuality : unsigned int {
    RENDERQUALITY_NONE = 0,
    RENDERQUALITY_EXPORT = 1,
    RENDERQUALITY_PLAYBACK = 2,
};

// Where decoded frames live: 1 in memory for the CPU, 2 in OpenGL textures
// (the default), 3 chosen by the image-filter library's run-mode probe.
enum PipelineAffinity : unsigned int {
    PIPELINEAFFINITY_NONE = 0,
    PIPELINEAFFINITY_CPU = 1,
    PIPELINEAFFINITY_GPU = 2,
    PIPELINEAFFINITY_AUTOMATIC = 3,
};

// Clockwise quarter turns.
enum CardinalRotation : int {
    CARDINALROTATION_NONE = 0,
    CARDINALROTATION_90 = 1,
    CARDINALROTATION_180 = 2,
    CARDINALROTATION_270 = 3,
};

// Orientation of the rows of an image: 1 after allocation, 2 after one
// vertical reflection, 0 for an image without pixels.
enum ImageOrientation : unsigned int {
    IMAGEORIENTATION_NONE = 0,
    IMAGEORIENTATION_TOP_DOWN = 1,
    IMAGEORIENTATION_BOTTOM_UP = 2,
};

// Keys of the images of one output frame: single bits.
enum ImageTypes : unsigned int {
    IMAGETYPE_FIRST = 8,    // the left-eye or only image
    IMAGETYPE_SECOND = 16,  // the right-eye image of a stereo frame
    IMAGETYPE_PREVIEW = 0x40000,
};

// The images a frame is rendered for, single bits: 2 both eyes of a stereo
// frame, 8 and 16 the image types of the same value (left or only image,
// right image), further bits further image types.
enum RenderRequirements : unsigned int {
    RENDERREQUIREMENTS_BOTH_EYES = 2,
    RENDERREQUIREMENTS_FIRST = 8,
    RENDERREQUIREMENTS_SECOND = 16,
};

// What a path names on disk.
enum DiskItemType : unsigned int {
    DISKITEM_NONE = 0,
    DISKITEM_FILE = 1,
    DISKITEM_DIRECTORY = 2,
    DISKITEM_OTHER = 3,
};

// A media file's type, decided by its name.
enum FileType : unsigned int {
    FILETYPE_NONE = 0,
    FILETYPE_MOV = 1,
    FILETYPE_AVI = 2,
    FILETYPE_MP4 = 3,
    FILETYPE_M2T = 4,
    FILETYPE_MTS = 5,
    FILETYPE_M2TS = 6,
    FILETYPE_MXF = 7,
    FILETYPE_JPEG = 8,
    FILETYPE_PNG = 9,
};

// The encoding of a camera's video as its files report it; carried with the
// clip and persisted, not interpreted by the timeline.
enum VideoEncodeFormat : int {
    VIDEOENCODEFORMAT_UNKNOWN = 0,
};

// How a selected telemetry gauge is marked: none, a rounded frame, a
// scalable frame.
enum TelemetryEntryGaugeSelectionStyle : int {
    TELEMETRYGAUGESELECTION_NONE = 0,
    TELEMETRYGAUGESELECTION_ROUNDED_FRAME = 1,
    TELEMETRYGAUGESELECTION_SCALABLE_FRAME = 2,
};

// How a temporal value is printed. The four values are accepted alike and all
// give a time code "hh:mm:ss:ff"; any other value is refused.
enum TemporalInformationFormat : unsigned int {
    TEMPORALFORMAT_NONE = 0,
    TEMPORALFORMAT_TIMECODE = 1,
    TEMPORALFORMAT_FRAMES = 2,
    TEMPORALFORMAT_SECONDS = 3,
    TEMPORALFORMAT_MILLISECONDS = 4,
};

// Returns whether the format is one of the four accepted values.
inline bool IsValidTemporalInformationFormat(TemporalInformationFormat format) {
    return format >= TEMPORALFORMAT_TIMECODE && format <= TEMPORALFORMAT_MILLISECONDS;
}

}  // namespace SXMediaPlayerEnums
