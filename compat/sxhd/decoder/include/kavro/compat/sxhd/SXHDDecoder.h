// The intermediate codec's decoder framework: fourteen C functions that open
// a decoder, decode samples into caller-owned pixel buffers, make packed
// thumbnails, and read and steer the sample's metadata. Samples use the
// segment container of SXHDFormat.h; each eye's picture is a lossless FFV1
// packet decoded with libavcodec.
//
// This framework's own choices:
// - Header: the encoded format (1 8-bit RGBA, 2 16-bit RGBA), width, height
//   (each 1 to 8192 by 1 to 4352), the number of streams (1 mono, 2 stereo)
//   and the camera's encode format code (0 to 4) are one segment each.
// - Eyes: the first eye's picture follows segment high byte 0x23, the second
//   eye's 0x24; a mono sample has only the first.
// - Metadata tracks: 0 reads every metadata chunk of the sample, 1 only the
//   recorded chunks (0x4002: PIXR, UFRM, TIMC, TIMB, TIMD, CMTX, ...), 2 only
//   the as-shot look chunks (0x6000). A decode applies the as-shot look items
//   of the sample, with the decoder's active values taking their place.
// - Channels: CACT 1 decodes the first eye, 2 the second (the first when the
//   sample is mono), 3 composes both with CMIX (the first eye standing in
//   for a missing second). CMVL 1 swaps the eyes first. CMIX: 1 side by side
//   (each eye squeezed to half the width), 2 over-under (each squeezed to half
//   the height), 3 red/cyan anaglyph (red of the first eye, green and blue of
//   the second), 4 amber/blue (red and green of the first, blue of the
//   second), 5 green/magenta (green of the first, red and blue of the
//   second), 16 rows interleaved (even rows first eye), 17 columns
//   interleaved, 18 checkerboard, 19 difference |first - second| per
//   channel, 20 the mean of both, 21 split (left half of the first eye,
//   right half of the second), 22 the second eye alone; 0 or any other code
//   gives the first eye.
// - Look items (type 'f' floats unless said): WBGN three gains for red,
//   green, blue; EXPO exposure in stops; SATU saturation (1 unchanged);
//   PRCS (32-bit) processing flags: 0x1 neutral (WBGN, EXPO and SATU are not
//   applied), 0x100 apply DCRV, 0x400 apply BMTX; without PRCS 0x500 holds.
//   DCRV (32-bit): byte 0 the curve the pixels are in, byte 1 the curve to
//   put them in (1 linear, 2 gamma 2.2, 3 log: log2(1 + 255 x) / 8); the
//   same two, 0 or unknown curves change nothing (0x40101 is neutral).
//   BMTX (32-bit): 1 applies the recorded 3 x 3 colour matrix CMTX (nine
//   floats, row by row, on R, G, B); 0 or a sample without CMTX none.
//   SPLT (type 5, 32-bit): the look is applied right of column
//   width x SPLT / 65536 only (a before/after view); 0 everywhere.
//   A look block (tag 0, type 10) is a run of the same records (key, word
//   of type character and size, padded value) whose values become active.
// - Pixel formats: BGRa 8-bit B, G, R, A with the source alpha; BGRA the
//   same with alpha 255; RG48 16-bit R, G, B and RG64 16-bit R, G, B, A,
//   little-endian; b64a 16-bit A, R, G, B big-endian; W13A 16-bit B, G, R, A
//   and WP13 16-bit B, G, R in the host's order, white at 8191; YUY2 8-bit
//   Y0 U Y1 V, BT.709 video range, chroma the mean of the pair (an odd last
//   pixel pairs with itself).
// - Size reductions: resolution 2, 3, 4 average 2 x 2, 4 x 4, 8 x 8 blocks
//   (width and height shifted right by 1, 2, 3); the thumbnail averages 8 x 8
//   blocks over ceil(width / 8) x ceil(height / 8) pixels (edge blocks over
//   the pixels they hold), as big-endian words of 10-bit red (bits 22-31),
//   green (12-21) and blue (2-11), first eye, no look.
// - Info selectors (32-bit values): 0 streams, 1 width, 2 height, 3 encoded
//   format, 5 the camera's encode format code.
//
// Integrity: each picture and the FFV1 configuration carry a CRC-32; a
// decode or thumbnail of bytes that do not match it fails with
// SXHD_ERROR_DECODING.
//
// Safety: no function reads past the sample size it is given or writes past
// the rows of the output buffer (height rows of width x bytes per pixel at
// the given pitch; a pitch below one row is refused) or a thumbnail buffer's
// size. Malformed samples give SXHD_ERROR_BAD_SAMPLE.
//
// Ownership: handles are the caller's, freed by their close function;
// SXHD_FindMetadata's data pointer lives until the metadata handle is
// re-initialised or closed. Threading: one thread at a time per handle;
// different handles are independent.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SXHD_Decoder* SXHD_DecoderRef;
typedef struct SXHD_Metadata* SXHD_MetadataRef;
typedef struct SXHD_Allocator SXHD_Allocator;  // not used; pass null

typedef int32_t SXHD_Error;
enum {
    SXHD_ERROR_OKAY = 0,
    SXHD_ERROR_INVALID_ARGUMENT = 1,
    SXHD_ERROR_BAD_SAMPLE = 2,
    SXHD_ERROR_UNSUPPORTED_FORMAT = 3,
    SXHD_ERROR_OUT_OF_MEMORY = 4,
    SXHD_ERROR_DECODING = 5,
    SXHD_ERROR_NOT_PREPARED = 6,
    SXHD_ERROR_NOT_FOUND = 7,
    SXHD_ERROR_BUFFER_TOO_SMALL = 8,
};

// Pixel formats: four characters, the first in the highest byte.
typedef uint32_t SXHD_PixelFormat;
enum {
    SXHD_PIXEL_FORMAT_BGRA = 0x42475241,
    SXHD_PIXEL_FORMAT_BGRa = 0x42475261,
    SXHD_PIXEL_FORMAT_RG48 = 0x52473438,
    SXHD_PIXEL_FORMAT_RG64 = 0x52473634,
    SXHD_PIXEL_FORMAT_W13A = 0x57313341,
    SXHD_PIXEL_FORMAT_WP13 = 0x57503133,
    SXHD_PIXEL_FORMAT_YUY2 = 0x59555932,
    SXHD_PIXEL_FORMAT_b64a = 0x62363461,
};

typedef uint32_t SXHD_DecodedResolution;  // 1 full, 2 half, 3 quarter, 4 eighth
typedef uint32_t SXHD_DecodingFlags;      // none defined; pass 0
typedef uint32_t SXHD_SampleInfoTag;      // the selectors listed above
typedef uint32_t SXHD_MetadataTrack;      // 0, 1 or 2
typedef uint32_t SXHD_MetadataTag;        // four characters, first in the lowest byte
typedef uint32_t SXHD_MetadataType;       // an item's type character; 2, 5, 10 for active values
typedef uint32_t SXHD_MetadataSize;

enum {
    SXHD_INFO_STREAMS = 0,
    SXHD_INFO_WIDTH = 1,
    SXHD_INFO_HEIGHT = 2,
    SXHD_INFO_ENCODED_FORMAT = 3,
    SXHD_INFO_ENCODE_FORMAT = 5,
};

enum {
    SXHD_METADATA_TYPE_INT32 = 2,
    SXHD_METADATA_TYPE_SPLIT = 5,
    SXHD_METADATA_TYPE_BLOCK = 10,
};

typedef struct SXHD_SampleHeader {
    uint32_t encodedFormat;
    uint32_t version;
    uint32_t width;
    uint32_t height;
    uint32_t numStreams;
    uint32_t encodeFormat;
} SXHD_SampleHeader;

// Returns: 0; 1 for a null output or an allocator; 4.
SXHD_Error SXHD_OpenDecoder(SXHD_DecoderRef* decoder, SXHD_Allocator* allocator);
// Returns: 0; 1 for null.
SXHD_Error SXHD_CloseDecoder(SXHD_DecoderRef decoder);
// Fixes the output of later decodes from the sample's header: the format as
// asked, the size reduced by the resolution. The output size asked must be
// 0 x 0 and the flags 0. Returns: 0; 1 for a null argument, a size, flags or
// resolution other than those; 3 for a format outside the eight; 2.
SXHD_Error SXHD_PrepareToDecode(SXHD_DecoderRef decoder, int outputWidth, int outputHeight, SXHD_PixelFormat format,
                                SXHD_DecodedResolution resolution, SXHD_DecodingFlags flags, const void* sample,
                                size_t sampleSize, int* actualWidth, int* actualHeight, SXHD_PixelFormat* actualFormat);
// Makes the decoder an image developer instead: later SXHD_DecodeSample
// calls take as "sample" pixels of width x height in the input format (rows
// at sampleSize / height bytes) and write them in the output format with the
// active look items applied (the same look as a decode's, without the
// sample's own as-shot items). Streams is 1 or 2; the pixels are one
// picture either way. SXHD_PrepareToDecode makes it a decoder again.
// Returns: 0; 1 for a null decoder, a size outside the limits or a stream
// count other than 1 or 2; 3 for a format outside the eight (YUY2 is not an
// input format).
SXHD_Error SXHD_CreateImageDeveloper(SXHD_DecoderRef decoder, uint32_t width, uint32_t height, uint32_t streams,
                                     SXHD_PixelFormat inputFormat, SXHD_PixelFormat outputFormat);
// Decodes one sample of the prepared size into the buffer. Returns: 0; 1 for
// a null argument or a pitch below one row; 6 before PrepareToDecode; 2 for
// a malformed sample or one of another size or encoded format; 5 when a
// picture does not decode; 4.
SXHD_Error SXHD_DecodeSample(SXHD_DecoderRef decoder, const void* sample, size_t sampleSize, void* output,
                             size_t pitch);
// The first eye at an eighth of the size, packed (see above). The size out
// may be null. Returns: 0; 1 for a null argument or flags; 8 when the buffer
// is smaller than the thumbnail; 2; 5; 4.
SXHD_Error SXHD_GetThumbnail(SXHD_DecoderRef decoder, const void* sample, size_t sampleSize, void* output,
                             size_t outputSize, SXHD_DecodingFlags flags, size_t* width, size_t* height,
                             size_t* actualSize);
// Returns: 0; 1 for a null argument or a value size below 4; 7 for another
// selector; 2.
SXHD_Error SXHD_GetSampleInfo(SXHD_DecoderRef decoder, const void* sample, size_t sampleSize, SXHD_SampleInfoTag tag,
                              void* value, size_t valueSize);
// Returns: 0; 1 for a null argument; 2.
SXHD_Error SXHD_ParseSampleHeader(const void* sample, size_t sampleSize, SXHD_SampleHeader* header);

// Returns: 0; 1 for null; 4.
SXHD_Error SXHD_OpenMetadata(SXHD_MetadataRef* metadata);
// Returns: 0; 1 for null.
SXHD_Error SXHD_CloseMetadata(SXHD_MetadataRef metadata);
// Replaces what the handle reads by the items of that track of the sample;
// no sample (null) leaves the handle empty. Returns: 0; 1 for a null handle
// or a track above 2; 2 (the handle is then empty).
SXHD_Error SXHD_InitSampleMetadata(SXHD_MetadataRef metadata, SXHD_MetadataTrack track, const void* sample,
                                   size_t sampleSize);
// The first item with the tag. Returns: 0; 1 for a null argument; 7.
SXHD_Error SXHD_FindMetadata(SXHD_MetadataRef metadata, SXHD_MetadataTag tag, SXHD_MetadataType* type, void** data,
                             SXHD_MetadataSize* size);
// Makes a value active for later decodes (tag 0 with type 10: every record
// of a look block). The metadata handle is the one the value relates to.
// Returns: 0; 1 for a null argument or a size the type does not allow; 2
// for a malformed look block (nothing changes then); 4.
SXHD_Error SXHD_SetActiveMetadata(SXHD_DecoderRef decoder, SXHD_MetadataRef metadata, SXHD_MetadataTag tag,
                                  SXHD_MetadataType type, const void* data, SXHD_MetadataSize size);
// Drops every active value. Returns: 0; 1 for a null decoder.
SXHD_Error SXHD_ClearActiveMetadata(SXHD_DecoderRef decoder, SXHD_MetadataRef metadata);

// A name for logs.
const char* SXHD_ResultText(SXHD_Error error);

#ifdef __cplusplus
}
#endif
