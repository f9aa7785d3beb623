// The engine's layer over the intermediate codec's decoder framework:
// the settings of one decoder taken from a sample and the requested output,
// one open decoder that turns samples into images (switching the clip's look
// on and off as samples carry it), and the codec's static operations
// (codec test, thumbnails, the one-frame import, file information and the
// readers of a sample's own metadata).
//
// Ownership: a decoder owns its framework handles and closes them in Close
// and its destructor; images and sample buffers stay the caller's.
// Threading: one thread at a time per decoder; the static operations share
// nothing and may run on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;
class SXMediaPlayerImporterUserData;

class SXMediaPlayerImporterSXHDDecoderParameters {
public:
    // All zero and not valid.
    SXMediaPlayerImporterSXHDDecoderParameters() = default;
    // The output for the sample: colour space and bit depth pick the pixel
    // format (colour spaces 8 and 15 become 6 and 13), the size is the
    // sample header's reduced by the resolution (1 to 4). Anything outside
    // the table, a sample whose header does not parse, or a size of 0 leaves
    // the parameters all zero and not valid.
    SXMediaPlayerImporterSXHDDecoderParameters(SXMediaPlayerSampleBuffer* sample,
                                               SXMediaPlayerEnums::ColorSpace colorSpace,
                                               SXMediaPlayerEnums::BitDepth bitDepth,
                                               SXMediaPlayerEnums::Resolution resolution,
                                               SXMediaPlayerEnums::ImageTypes imageType, bool swapChannels,
                                               bool neutral);
    virtual ~SXMediaPlayerImporterSXHDDecoderParameters() = default;
    SXMediaPlayerImporterSXHDDecoderParameters(const SXMediaPlayerImporterSXHDDecoderParameters&) = default;
    SXMediaPlayerImporterSXHDDecoderParameters& operator=(const SXMediaPlayerImporterSXHDDecoderParameters&) = default;

    virtual bool IsValid() const { return valid_; }
    // Every field but the validity.
    bool operator==(const SXMediaPlayerImporterSXHDDecoderParameters& other) const;

    uint32_t GetColorSpace() const { return colorSpace_; }
    uint32_t GetBitDepth() const { return bitDepth_; }
    uint32_t GetExtraChannels() const { return extraChannels_; }
    uint32_t GetPixelFormat() const { return pixelFormat_; }
    uint32_t GetEncodedFormat() const { return encodedFormat_; }
    uint32_t GetResolution() const { return resolution_; }
    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    uint32_t GetImageType() const { return imageType_; }
    bool GetSwapChannels() const { return swapChannels_; }
    bool GetNeutral() const { return neutral_; }

protected:
    uint32_t colorSpace_ = 0;
    uint32_t bitDepth_ = 0;
    uint32_t extraChannels_ = 0;
    uint32_t pixelFormat_ = 0;
    uint32_t encodedFormat_ = 0;
    uint32_t resolution_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t imageType_ = 0;
    bool swapChannels_ = false;
    bool neutral_ = false;
    bool valid_ = false;
};

class SXMediaPlayerImporterSXHDDecoder : public SXMediaPlayerImporterSXHDDecoderParameters {
public:
    // Empty: no handle open, no look applied.
    SXMediaPlayerImporterSXHDDecoder() : decoderValid_(true) {}
    // Closes the handles.
    ~SXMediaPlayerImporterSXHDDecoder() override;
    SXMediaPlayerImporterSXHDDecoder(const SXMediaPlayerImporterSXHDDecoder&) = delete;
    SXMediaPlayerImporterSXHDDecoder& operator=(const SXMediaPlayerImporterSXHDDecoder&) = delete;

    using SXMediaPlayerImporterSXHDDecoderParameters::IsValid;
    // The decoder's own validity (set at construction).
    virtual bool IsValid() { return decoderValid_; }

    // Opens the decoder for samples like this one with those parameters.
    // Returns: 0; ERROR_INVALID_OBJECT (1) for parameters that are not
    // valid; ERROR_INVALID_ARG (2) for a null sample or parameters outside
    // the framework's formats, resolutions or a zero image type;
    // ERROR_IMMUTABLE (8) when already open; InitDecoder's code; otherwise
    // ERROR_OP_FAILED (5). A failure leaves no handle open.
    SXMediaPlayerError::Type Init(SXMediaPlayerSampleBuffer* sample,
                                  const SXMediaPlayerImporterSXHDDecoderParameters& parameters);
    // Decodes the sample into the image, allocating it at the decoder's size
    // with the pixel aspect as its horizontal scaling factor. Returns: 0;
    // 1 when not open; 2 for a null sample or image; 5 when a step fails
    // (after the image was allocated it is left black); the allocation's
    // failure.
    SXMediaPlayerError::Type Decode(SXMediaPlayerSampleBuffer* sample, SXMediaPlayerImage* image);
    // Closes whichever handles are open. Returns: 0.
    SXMediaPlayerError::Type Close();

    // The value of the first record with the tag in a look block (records:
    // a 4-byte tag, a little-endian word of type character and 24-bit size,
    // the value padded to 4 bytes); its size and type through the outputs
    // (each may be null). Only records whose header and padded value lie
    // within the length are read. Null when absent.
    static void* MetadataFind(void* block, unsigned long length, unsigned int tag, int* size, unsigned char* type);

    bool LookApplied() const { return lookApplied_; }

private:
    void* decoder_ = nullptr;   // SXHD_DecoderRef
    void* metadata_ = nullptr;  // SXHD_MetadataRef
    bool lookApplied_ = false;
    bool decoderValid_ = false;
};

class SXMediaPlayerImporterSXHD {
public:
    // The code "SXHD" read big-endian, the same bytes read little-endian,
    // and "sxhd" read little-endian.
    static bool SupportsFourcc(unsigned int code);
    // "SXHD" as a big-endian number.
    static unsigned int GetKeyFourCC();

    // The channel and look settings of an image type on a decoder, reading
    // the sample's metadata into a temporary handle (track 0 with a look
    // block, 2 without). Returns: 0; ERROR_MEM_ALLOC (6) for a null decoder
    // or sample; ERROR_INVALID_ARG (2) for image type 0, or a look block
    // with a type other than 8, 16 and 0x40000; ERROR_OP_FAILED (5).
    static SXMediaPlayerError::Type InitDecoder(void* decoder, SXMediaPlayerSampleBuffer* sample,
                                                SXMediaPlayerEnums::ImageTypes imageType, void* look,
                                                unsigned int lookSize, bool swapChannels);
    // The same on an open metadata handle: the look block (when given)
    // replaces every active value, then CACT, CMIX and CMVL; previews (type
    // 0x40000) also get SPLT 0 and the look's PRCS without bits 0x100 and
    // 0x400. Returns as above.
    static SXMediaPlayerError::Type InitDecoder(void* decoder, void* metadata, SXMediaPlayerEnums::ImageTypes imageType,
                                                void* look, unsigned int lookSize, bool swapChannels);

    // The first eye of the file's frame (or the nearest earlier one present)
    // at an eighth of its size, from the framework's 10-bit thumbnail, as
    // 8-bit BGRA; the requested size is not used. Returns: 0;
    // ERROR_INVALID_ARG (2) for a null image, another colour space or depth
    // than 6 at 8 bits, a file that is not MOV or AVI, an index past the
    // frames, another codec, or a frame too large for a thumbnail buffer;
    // 27 when no sample is present at or before the frame; 5 when the
    // framework fails; the reader's or the image's failure.
    static SXMediaPlayerError::Type GetThumbnail(const std::string& path, unsigned int frameIndex, unsigned int width,
                                                 unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImage* image);
    // The frame with the clip's look (user data of the codec, or none) as a
    // preview: decoded as 8-bit BGRA at full size when half the frame is
    // below the requested size both ways, else at half when a quarter is,
    // else at quarter, with the sample's pixel aspect, then copied at half
    // that size. Returns: 0; 2 for user data of another codec, a null image,
    // another colour space or depth than 6 at 8 bits, a file that is not MOV,
    // AVI or MP4, or an index past the frames; 12 for an MP4 file or a codec
    // code the file type does not carry ("SXHD" or "sxhd" read little-endian
    // in AVI, "SXHD" either way in MOV); 27; InitDecoder's code; 5 when the
    // framework fails; the image's failure.
    static SXMediaPlayerError::Type GetThumbnail(const std::string& path, unsigned int frameIndex, unsigned int width,
                                                 unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth,
                                                 SXMediaPlayerImporterUserData* userData, SXMediaPlayerImage* image);
    // Decodes one frame of the file (16-bit output for bit depth 0x7FFFFFFF
    // with colour space 2 or 3; 8-bit for colour space 6) at the resolution,
    // with the file's pixel aspect. Returns: 0; 2 for a null image, other
    // colour spaces or depths, files or codecs as GetThumbnail; 5 when the
    // parameters are not valid; the decoder's failure.
    static SXMediaPlayerError::Type ImportSingleImageImmediate(const std::string& path, unsigned int frameIndex,
                                                               SXMediaPlayerEnums::ColorSpace colorSpace,
                                                               SXMediaPlayerEnums::BitDepth bitDepth,
                                                               SXMediaPlayerEnums::Resolution resolution,
                                                               SXMediaPlayerImage* image,
                                                               SXMediaPlayerEnums::ImageTypes imageType, bool neutral);
    // Fills the fields the codec adds from the file's first sample, marking
    // each one found (streams and unique frame number always). Returns: 0
    // once the sample was read; 2 for a null record or a file that is not
    // MOV or AVI; 5 for another codec; the reader's failure.
    static SXMediaPlayerError::Type GetFileInfoEx(const std::string& path, SXMediaPlayerFileInfoVideoEx* info);

    // Readers of a sample's own metadata. Each returns 0; 2 for a null
    // argument; 5 when the value is absent or the framework fails (the
    // stream count and unique frame number are then written as 0).
    // The stream count is at least 1.
    static SXMediaPlayerError::Type NumberOfStreamsInSample(SXMediaPlayerSampleBuffer* sample, unsigned int* streams);
    // UFRM, 32-bit.
    static SXMediaPlayerError::Type GetStartingUniqueFrameNumber(SXMediaPlayerSampleBuffer* sample,
                                                                 unsigned int* number);
    // TIMC, exactly 11 characters.
    static SXMediaPlayerError::Type GetStartingTimeCode(SXMediaPlayerSampleBuffer* sample, std::string* timeCode);
    // TIMB, one byte.
    static SXMediaPlayerError::Type GetStartingTimeCodeBase(SXMediaPlayerSampleBuffer* sample, unsigned char* base);
    // TIMD, one byte; true when it is 1.
    static SXMediaPlayerError::Type GetStartingTimeCodeDropFrame(SXMediaPlayerSampleBuffer* sample, bool* dropFrame);
    // The framework's encode format code mapped 0 to 1, 1 to 3, 2 to 4, 3 to
    // 2, 4 to 5, any other to 0.
    static SXMediaPlayerError::Type GetVideoEncodeFormat(SXMediaPlayerSampleBuffer* sample,
                                                         SXMediaPlayerEnums::VideoEncodeFormat* format);

    // Returns: 0.
    static SXMediaPlayerError::Type AcquireStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static SXMediaPlayerError::Type ReleaseStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static SXMediaPlayerError::Type CloseStaticFiles() { return SXMediaPlayerError::ERROR_OKAY; }
};
