// The decoder parameters, the decoder over the framework's handles, the
// channel and look settings of an image type, and the look-block lookup.
#include <algorithm>
#include <cstring>
#include <vector>

#include "SXHDSample.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using SXMediaPlayerError::ERROR_IMMUTABLE;
using SXMediaPlayerError::ERROR_INVALID_ARG;
using SXMediaPlayerError::ERROR_INVALID_OBJECT;
using SXMediaPlayerError::ERROR_MEM_ALLOC;
using SXMediaPlayerError::ERROR_OKAY;
using SXMediaPlayerError::ERROR_OP_FAILED;
using namespace SXMediaPlayerSXHD;

namespace {

// Used twice in Init: for the format asked for and for the one the framework says it will deliver.
bool IsFrameworkFormat(uint32_t format) {
    switch (format) {
        case SXHD_PIXEL_FORMAT_BGRA:
        case SXHD_PIXEL_FORMAT_BGRa:
        case SXHD_PIXEL_FORMAT_RG48:
        case SXHD_PIXEL_FORMAT_RG64:
        case SXHD_PIXEL_FORMAT_W13A:
        case SXHD_PIXEL_FORMAT_WP13:
        case SXHD_PIXEL_FORMAT_YUY2:
        case SXHD_PIXEL_FORMAT_b64a:
            return true;
        default:
            return false;
    }
}

// Bytes the framework writes per row in a format.
size_t FrameworkRowBytes(uint32_t format, uint32_t width) {
    // The width is widened before multiplying so that the product is not cut to 32 bits. YUY2
    // stores pixels in pairs of 4 bytes, so an odd width rounds up: 5 pixels take (5 + 1) / 2 * 4
    // = 12 bytes. The default covers the two 4-byte BGRA formats.
    switch (format) {
        case SXHD_PIXEL_FORMAT_RG48:
        case SXHD_PIXEL_FORMAT_WP13:
            return size_t(width) * 6;
        case SXHD_PIXEL_FORMAT_RG64:
        case SXHD_PIXEL_FORMAT_W13A:
        case SXHD_PIXEL_FORMAT_b64a:
            return size_t(width) * 8;
        case SXHD_PIXEL_FORMAT_YUY2:
            return size_t(width + 1) / 2 * 4;
        default:
            return size_t(width) * 4;
    }
}

// The decoder class and the static functions pass the framework's handles as void*; these two
// casts give them their types back.
SXHD_DecoderRef D(void* p) {
    return static_cast<SXHD_DecoderRef>(p);
}
SXHD_MetadataRef M(void* p) {
    return static_cast<SXHD_MetadataRef>(p);
}

// The size is fixed at 4 bytes. The type is left to the caller because the split setting uses
// another one than the plain integers.
bool SetInt(void* decoder, void* metadata, uint32_t tag, uint32_t type, uint32_t value) {
    return SXHD_SetActiveMetadata(D(decoder), M(metadata), tag, type, &value, 4) == SXHD_ERROR_OKAY;
}

// Asked only when there is a look: InitDecoder refuses a look for other image types but accepts
// those types without one.
bool LookTypeAllowed(uint32_t imageType) {
    return imageType == SXMediaPlayerEnums::IMAGETYPE_FIRST || imageType == SXMediaPlayerEnums::IMAGETYPE_SECOND ||
           imageType == SXMediaPlayerEnums::IMAGETYPE_PREVIEW;
}

// CACT and CMIX of an image type.
void ChannelSettings(uint32_t imageType, uint32_t* cact, uint32_t* cmix) {
    struct Row {
        uint32_t type, cact, cmix;
    };
    static const Row kRows[] = {{16, 2, 0},    {32, 3, 16},   {64, 3, 17},   {128, 3, 22}, {256, 3, 18},
                                {512, 3, 19},  {1024, 3, 20}, {2048, 3, 21}, {4096, 3, 3}, {8192, 3, 4},
                                {16384, 3, 5}, {32768, 3, 1}, {65536, 3, 2}};
    *cact = 1;
    *cmix = 0;
    // A type without a row keeps the defaults 1 and 0. Type 16 gives 2 and 0, type 64 gives 3 and
    // 17. The match is on the whole value, so combined type bits find no row.
    for (const Row& r : kRows)
        if (r.type == imageType) {
            *cact = r.cact;
            *cmix = r.cmix;
        }
}

// A PIXR word or a stored ratio; 0 in either part counts as 1:1.
bool UsableRatio(uint32_t numerator, uint32_t denominator) {
    // Equal parts are refused as well, so that a 1:1 word in the sample lets Decode fall back to
    // the reader's ratio. 10:11 is usable; 1:1 and 0:11 are not.
    return numerator != 0 && denominator != 0 && numerator != denominator;
}

}  // namespace

// ------------------------------------------------------------- parameters

SXMediaPlayerImporterSXHDDecoderParameters::SXMediaPlayerImporterSXHDDecoderParameters(
    SXMediaPlayerSampleBuffer* sample, SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth,
    SXMediaPlayerEnums::Resolution resolution, SXMediaPlayerEnums::ImageTypes imageType, bool swapChannels,
    bool neutral) {
    const bool highDepth = bitDepth == 10 || bitDepth == 12 || bitDepth == 13;
    // A format of 0 means that no pair of color space and depth matched. The depth is kept as
    // requested even where several share a format: color space 8 at 10 bits becomes color space 6,
    // one extra channel, W13A, depth 10.
    uint32_t cs = 0, depth = bitDepth, extra = 0, format = 0;
    switch (static_cast<uint32_t>(colorSpace)) {
        case 2:
            if (bitDepth == 16)
                cs = 2, format = SXHD_PIXEL_FORMAT_RG48;
            break;
        case 3:
            if (bitDepth == 16)
                cs = 3, extra = 1, format = SXHD_PIXEL_FORMAT_RG64;
            break;
        case 5:
            if (highDepth)
                cs = 5, format = SXHD_PIXEL_FORMAT_WP13;
            else if (bitDepth == 8)
                cs = 5, format = SXHD_PIXEL_FORMAT_BGRa;
            break;
        case 6:
        case 8:
            if (highDepth)
                cs = 6, extra = 1, format = SXHD_PIXEL_FORMAT_W13A;
            else if (bitDepth == 8)
                cs = 6, extra = 1, format = SXHD_PIXEL_FORMAT_BGRa;
            break;
        case 13:
        case 15:
            if (bitDepth == 8)
                cs = 13, format = SXHD_PIXEL_FORMAT_YUY2;
            break;
        default:
            break;
    }
    // Besides unmatched pairs this bounds the resolution, which the shift below relies on.
    if (!format || resolution < 1 || resolution > 4)
        return;
    SXHD_SampleHeader header{};
    Bytes bytes;
    // The size and encoded format come from the sample's own header, so an unreadable sample
    // leaves the parameters invalid.
    if (!SampleBytes(sample, &bytes) || SXHD_ParseSampleHeader(bytes.data, bytes.size, &header) != SXHD_ERROR_OKAY)
        return;
    // Each resolution step halves the size: 1 keeps 1920x1080, 2 gives 960x540, 4 gives 240x135.
    const uint32_t shift = resolution - 1;
    // A header size of 0 (or one the reduction takes to 0) gives no image.
    if ((header.width >> shift) == 0 || (header.height >> shift) == 0)
        return;
    // The fields are filled only after the last check, so valid_ is not set on a partly filled
    // object.
    colorSpace_ = cs;
    bitDepth_ = depth;
    extraChannels_ = extra;
    pixelFormat_ = format;
    encodedFormat_ = header.encodedFormat;
    resolution_ = resolution;
    width_ = header.width >> shift;
    height_ = header.height >> shift;
    imageType_ = imageType;
    swapChannels_ = swapChannels;
    neutral_ = neutral;
    valid_ = true;
}

bool SXMediaPlayerImporterSXHDDecoderParameters::operator==(const SXMediaPlayerImporterSXHDDecoderParameters& o) const {
    // Compares the settings and the size taken from the sample, but not valid_.
    return colorSpace_ == o.colorSpace_ && bitDepth_ == o.bitDepth_ && extraChannels_ == o.extraChannels_ &&
           pixelFormat_ == o.pixelFormat_ && encodedFormat_ == o.encodedFormat_ && resolution_ == o.resolution_ &&
           width_ == o.width_ && height_ == o.height_ && imageType_ == o.imageType_ &&
           swapChannels_ == o.swapChannels_ && neutral_ == o.neutral_;
}

// ------------------------------------------------------------- decoder

SXMediaPlayerImporterSXHDDecoder::~SXMediaPlayerImporterSXHDDecoder() {
    Close();
}

// May be called repeatedly, since each handle is closed only if present and then cleared. Clearing
// them is also what allows Init to run again.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHDDecoder::Close() {
    if (decoder_)
        SXHD_CloseDecoder(D(decoder_));
    if (metadata_)
        SXHD_CloseMetadata(M(metadata_));
    decoder_ = nullptr;
    metadata_ = nullptr;
    lookApplied_ = false;
    return ERROR_OKAY;
}

// Opens the decoder, prepares it for this sample, applies the channel settings and only then opens
// the metadata that Decode goes on using. A failure after the decoder is opened closes everything
// again, so the same object can be given another try.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHDDecoder::Init(SXMediaPlayerSampleBuffer* sample,
                                                                const SXMediaPlayerImporterSXHDDecoderParameters& p) {
    if (!decoderValid_ || !p.IsValid())
        return ERROR_INVALID_OBJECT;
    if (!sample)
        return ERROR_INVALID_ARG;
    // An open decoder cannot be set up a second time; Close has to come first.
    if (decoder_ || metadata_)
        return ERROR_IMMUTABLE;
    if (!IsFrameworkFormat(p.GetPixelFormat()) || p.GetResolution() < 1 || p.GetResolution() > 4 ||
        p.GetImageType() == 0)
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);
    // Shared exit for failures once handles may be open. It works only because each handle is
    // stored in its member as soon as it is opened.
    auto fail = [this](SXMediaPlayerError::Type code) {
        Close();
        return code;
    };
    SXHD_DecoderRef decoder = nullptr;
    if (SXHD_OpenDecoder(&decoder, nullptr) != SXHD_ERROR_OKAY)
        return fail(ERROR_OP_FAILED);
    decoder_ = decoder;
    int width = 0, height = 0;
    SXHD_PixelFormat actual = 0;
    // The framework reports the size and format it will really write, and those, not the ones in
    // the parameters, are kept for Decode. Size 0 and an unknown format are refused here because
    // the row calculations in Decode depend on them.
    if (SXHD_PrepareToDecode(decoder, 0, 0, p.GetPixelFormat(), p.GetResolution(), 0, bytes.data, bytes.size, &width,
                             &height, &actual) != SXHD_ERROR_OKAY ||
        !IsFrameworkFormat(actual) || width <= 0 || height <= 0)
        return fail(ERROR_OP_FAILED);
    width_ = static_cast<uint32_t>(width);
    height_ = static_cast<uint32_t>(height);
    pixelFormat_ = actual;
    SXMediaPlayerImporterUserData* userData = sample->GetImporterUserData();
    // This overload works through temporary metadata of its own, so it can run before metadata_
    // exists. Without user data the look is null and only the image type's settings are applied.
    const SXMediaPlayerError::Type channels = SXMediaPlayerImporterSXHD::InitDecoder(
        decoder_, sample, static_cast<SXMediaPlayerEnums::ImageTypes>(p.GetImageType()),
        userData ? userData->Buffer() : nullptr, userData ? static_cast<unsigned>(userData->Size()) : 0,
        p.GetSwapChannels());
    if (channels != ERROR_OKAY)
        return fail(channels);
    SXHD_MetadataRef metadata = nullptr;
    if (SXHD_OpenMetadata(&metadata) != SXHD_ERROR_OKAY)
        return fail(ERROR_OP_FAILED);
    metadata_ = metadata;
    // The conditions run in order and stop at the first failure: the sample's metadata has to be
    // loaded before the three values are set.
    if (p.GetNeutral() && (SXHD_InitSampleMetadata(metadata, 0, bytes.data, bytes.size) != SXHD_ERROR_OKAY ||
                           !SetInt(decoder_, metadata_, kTagPRCS, SXHD_METADATA_TYPE_INT32, 1) ||
                           !SetInt(decoder_, metadata_, kTagDCRV, SXHD_METADATA_TYPE_INT32, 0x40101) ||
                           !SetInt(decoder_, metadata_, kTagBMTX, SXHD_METADATA_TYPE_INT32, 0)))
        return fail(ERROR_OP_FAILED);
    SXHD_SampleHeader header{};
    if (SXHD_ParseSampleHeader(bytes.data, bytes.size, &header) != SXHD_ERROR_OKAY)
        return fail(ERROR_OP_FAILED);
    // Taken from the sample's header, not copied from the parameters like the settings below.
    encodedFormat_ = header.encodedFormat;
    colorSpace_ = p.GetColorSpace();
    bitDepth_ = p.GetBitDepth();
    extraChannels_ = p.GetExtraChannels();
    resolution_ = p.GetResolution();
    imageType_ = p.GetImageType();
    swapChannels_ = p.GetSwapChannels();
    neutral_ = p.GetNeutral();
    // Set last, once both handles are open and every setting is stored.
    valid_ = true;
    return ERROR_OKAY;
}

// Works out the pixel aspect, switches the look if needed, allocates the image and then decodes
// into it, directly or through separate rows. Once the image has been allocated, a failure leaves
// it black.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHDDecoder::Decode(SXMediaPlayerSampleBuffer* sample,
                                                                  SXMediaPlayerImage* image) {
    if (!decoderValid_ || !decoder_ || !metadata_)
        return ERROR_INVALID_OBJECT;
    if (!sample || !image)
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);

    // Pixel aspect: the sample's PIXR unless it is missing or 1:1, then the
    // ratio the reader stored, else 1:1.
    uint32_t numerator = 1, denominator = 1;
    uint32_t pixr = 0;
    // The metadata is loaded afresh for this sample; the word found would otherwise describe an
    // earlier one. Numerator and denominator are its upper and lower halves: 0x00280021 means
    // 40:33.
    if (SXHD_InitSampleMetadata(M(metadata_), 0, bytes.data, bytes.size) == SXHD_ERROR_OKAY &&
        FindU32(metadata_, kTagPIXR, &pixr) && UsableRatio(pixr >> 16, pixr & 0xFFFF)) {
        numerator = pixr >> 16;
        denominator = pixr & 0xFFFF;
    } else {
        uint32_t n = 0, d = 0;
        // Zero parts are refused because the denominator divides below. A stored 1:1 may pass, as
        // it equals the default.
        if (sample->GetPixelAspectRatio(&n, &d) && n != 0 && d != 0)
            numerator = n, denominator = d;
    }

    // Look switching: a sample with the clip's look sets it; the first
    // sample without one after that restores the plain settings.
    SXMediaPlayerImporterUserData* userData = sample->GetImporterUserData();
    const bool withLook = userData && userData->GetSubtype() == SXMediaPlayerFourCC::kSXHD;
    // Samples without a look skip all of this as long as none was applied before, and keep the
    // current metadata. A sample with a look goes through it each time, even when the one before
    // had a look too.
    if (withLook || lookApplied_) {
        SXHD_ClearActiveMetadata(D(decoder_), M(metadata_));
        SXHD_CloseMetadata(M(metadata_));
        // Cleared before the new handle is opened: if that fails, Close does not close the old
        // handle twice, and later calls to Decode return ERROR_INVALID_OBJECT.
        metadata_ = nullptr;
        SXHD_MetadataRef metadata = nullptr;
        if (SXHD_OpenMetadata(&metadata) != SXHD_ERROR_OKAY)
            return ERROR_OP_FAILED;
        metadata_ = metadata;
        if (SXHD_InitSampleMetadata(metadata, withLook ? 1 : 2, bytes.data, bytes.size) != SXHD_ERROR_OKAY)
            return ERROR_OP_FAILED;
        // The metadata overload is used here so that the settings go into the handle just opened.
        // It sets the channel values again, which the clear above may have removed.
        const SXMediaPlayerError::Type applied = SXMediaPlayerImporterSXHD::InitDecoder(
            decoder_, metadata_, static_cast<SXMediaPlayerEnums::ImageTypes>(imageType_),
            withLook ? userData->Buffer() : nullptr, withLook ? static_cast<unsigned>(userData->Size()) : 0,
            swapChannels_);
        if (applied != ERROR_OKAY)
            return applied;
        // Changed only after success. If restoring the plain settings fails, it stays true, and
        // the next sample tries again provided the metadata could be opened.
        lookApplied_ = withLook;
    }

    // The size is the one the framework reported in Init. The cast makes the ratio a floating
    // division: 10:11 gives about 0.909, where integers would give 0.
    const SXMediaPlayerError::Type allocated =
        image->Alloc(width_, height_, static_cast<SXMediaPlayerEnums::ColorSpace>(colorSpace_),
                     static_cast<SXMediaPlayerEnums::BitDepth>(bitDepth_), extraChannels_,
                     static_cast<double>(numerator) / denominator, 1.0);
    if (allocated != ERROR_OKAY)
        return allocated;
    unsigned int pitch = 0;
    if (image->GetPitch(&pitch) != ERROR_OKAY || !image->Buffer()) {
        image->FillWithBlack();
        return ERROR_OP_FAILED;
    }
    // The framework writes whole rows of its format. Where the image's rows
    // are narrower (BGRa into three-channel BGR, an odd-width YUY2 row) it
    // decodes into rows of its own and the image takes what it holds.
    const size_t rowBytes = FrameworkRowBytes(pixelFormat_, width_);
    // The last row needs only rowBytes, not a full pitch. Four-byte rows of 1920 pixels take 7680
    // bytes and fit a pitch of 7680, but not the 5760 of a three-byte image. The product is taken
    // in 64 bits, and height_ - 1 cannot wrap because Init refuses a height of 0.
    const bool direct =
        rowBytes <= pitch && static_cast<uint64_t>(pitch) * (height_ - 1) + rowBytes <= image->BufferSize();
    SXHD_Error decoded;
    if (direct) {
        decoded = SXHD_DecodeSample(D(decoder_), bytes.data, bytes.size, image->Buffer(), pitch);
    } else {
        std::vector<uint8_t> rows;
        try {
            // Caught here so that running out of memory becomes an error code and a black image
            // like the other failures.
            rows.resize(rowBytes * height_);
        } catch (const std::bad_alloc&) {
            image->FillWithBlack();
            return ERROR_MEM_ALLOC;
        }
        // The temporary rows lie back to back, so their pitch is exactly rowBytes.
        decoded = SXHD_DecodeSample(D(decoder_), bytes.data, bytes.size, rows.data(), rowBytes);
        if (decoded == SXHD_ERROR_OKAY) {
            const bool packBGR =
                pixelFormat_ == SXHD_PIXEL_FORMAT_BGRa && colorSpace_ == SXMediaPlayerEnums::COLORSPACE_BGR;
            for (uint32_t y = 0; y < height_; ++y) {
                const uint8_t* s = rows.data() + y * rowBytes;
                uint8_t* d = image->Buffer() + static_cast<size_t>(y) * pitch;
                if (packBGR) {
                    // Copies three bytes of every four and drops the fourth. Pixel 2 is read from
                    // bytes 8 to 10 and written to bytes 6 to 8. The second condition stops before
                    // a pixel that would pass the end of the image's row.
                    for (uint32_t x = 0; x < width_ && 3 * x + 2 < pitch; ++x)
                        d[3 * x] = s[4 * x], d[3 * x + 1] = s[4 * x + 1], d[3 * x + 2] = s[4 * x + 2];
                } else {
                    // The shorter length wins: a 12-byte YUY2 row for 5 pixels going into a
                    // 10-byte pitch loses its last 2 bytes.
                    std::memcpy(d, s, std::min<size_t>(rowBytes, pitch));
                }
            }
        }
    }
    // Both paths end here, since a failed decode may have written only part of the picture.
    if (decoded != SXHD_ERROR_OKAY) {
        image->FillWithBlack();
        return ERROR_OP_FAILED;
    }
    return ERROR_OKAY;
}

// Walks the records from the start and returns the value of the first one with the tag. The result
// points into the block, so it lasts only as long as the block does. When nothing is found, size
// and type are left as the caller set them.
void* SXMediaPlayerImporterSXHDDecoder::MetadataFind(void* block, unsigned long length, unsigned int tag, int* size,
                                                     unsigned char* type) {
    if (!block)
        return nullptr;
    uint8_t* p = static_cast<uint8_t*>(block);
    unsigned long at = 0;
    // A record is read only when its header and its padded value lie within
    // the block.
    while (at < length && length - at >= 8) {
        uint32_t key, word;
        // Copied out byte by byte because the block need not be aligned for 32-bit reads.
        std::memcpy(&key, p + at, 4);
        std::memcpy(&word, p + at + 4, 4);
        // The low 24 bits are the value's size and the top 8 its type. A word of 0x48000006 is
        // type 'H' with 6 bytes, padded to 8, so the next record starts 16 bytes further on.
        const unsigned long valueSize = word & 0xFFFFFF;
        const unsigned long padded = (valueSize + 3) & ~3ul;
        // The remaining length is reduced instead of the offset being increased, so the test
        // cannot overflow; the loop condition guarantees that at least 8 bytes are left.
        if (padded > length - at - 8)
            return nullptr;
        if (key == tag) {
            if (size)
                *size = static_cast<int>(valueSize);
            if (type)
                *type = static_cast<unsigned char>(word >> 24);
            return p + at + 8;
        }
        // Moves on by at least the 8-byte header, so the loop ends even when values are empty.
        at += 8 + padded;
    }
    return nullptr;
}

// ------------------------------------------------------------- statics

bool SXMediaPlayerImporterSXHD::SupportsFourcc(unsigned int code) {
    return code == SXMediaPlayerFourCC::kSXHD || code == SXMediaPlayerFourCC::kSXHDSwapped ||
           code == SXMediaPlayerFourCC::kSxhdSwapped;
}

unsigned int SXMediaPlayerImporterSXHD::GetKeyFourCC() {
    // One code stands for the format here, whichever of the three accepted by SupportsFourcc a
    // stream carries.
    return SXMediaPlayerFourCC::kSXHD;
}

// Opens metadata for the sample, lets the other overload apply the settings through it and closes
// it again, so the caller has no handle to look after.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::InitDecoder(void* decoder, SXMediaPlayerSampleBuffer* sample,
                                                                SXMediaPlayerEnums::ImageTypes imageType, void* look,
                                                                unsigned int lookSize, bool swapChannels) {
    if (!decoder || !sample)
        return ERROR_MEM_ALLOC;
    // The other overload makes the same test; making it here refuses a bad image type before any
    // handle is opened.
    if (imageType == 0 || (look && !LookTypeAllowed(imageType)))
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);
    SXHD_MetadataRef metadata = nullptr;
    if (SXHD_OpenMetadata(&metadata) != SXHD_ERROR_OKAY)
        return ERROR_OP_FAILED;
    // Starts as a failure, so a sample whose metadata cannot be loaded still runs on to the close
    // below and returns the right code.
    SXMediaPlayerError::Type result = ERROR_OP_FAILED;
    if (SXHD_InitSampleMetadata(metadata, look ? 0 : 2, bytes.data, bytes.size) == SXHD_ERROR_OKAY)
        result = InitDecoder(decoder, metadata, imageType, look, lookSize, swapChannels);
    SXHD_CloseMetadata(metadata);
    return result;
}

// Applies the look first, if there is one, then the channel settings of the image type, then the
// extra settings of a preview. The metadata handle belongs to the caller and stays open, also on
// failure.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::InitDecoder(void* decoder, void* metadata,
                                                                SXMediaPlayerEnums::ImageTypes imageType, void* look,
                                                                unsigned int lookSize, bool swapChannels) {
    if (!decoder || !metadata)
        return ERROR_MEM_ALLOC;
    if (imageType == 0 || (look && !LookTypeAllowed(imageType)))
        return ERROR_INVALID_ARG;
    uint32_t cact = 1, cmix = 0;
    ChannelSettings(imageType, &cact, &cmix);
    // Clearing removes what an earlier look set, so that two looks do not mix. Without a look
    // nothing is cleared here; Decode does that itself when it goes back to plain settings.
    if (look && (SXHD_ClearActiveMetadata(D(decoder), M(metadata)) != SXHD_ERROR_OKAY ||
                 SXHD_SetActiveMetadata(D(decoder), M(metadata), 0, SXHD_METADATA_TYPE_BLOCK, look, lookSize) !=
                     SXHD_ERROR_OKAY))
        return ERROR_OP_FAILED;
    // These come after the look block, so that the values for the image type win over any the look
    // carries for the same tags.
    if (!SetInt(decoder, metadata, kTagCACT, SXHD_METADATA_TYPE_INT32, cact) ||
        !SetInt(decoder, metadata, kTagCMIX, SXHD_METADATA_TYPE_INT32, cmix) ||
        !SetInt(decoder, metadata, kTagCMVL, SXHD_METADATA_TYPE_INT32, swapChannels ? 1 : 0))
        return ERROR_OP_FAILED;
    if (imageType == SXMediaPlayerEnums::IMAGETYPE_PREVIEW) {
        if (!SetInt(decoder, metadata, kTagSPLT, SXHD_METADATA_TYPE_SPLIT, 0))
            return ERROR_OP_FAILED;
        int size = 0;
        unsigned char type = 0;
        // The value is looked up in the look block itself, so without a look a preview gets only
        // the split setting.
        const void* prcs =
            look ? SXMediaPlayerImporterSXHDDecoder::MetadataFind(look, lookSize, kTagPRCS, &size, &type) : nullptr;
        // Any other type, or fewer than 4 bytes, leaves the setting as the look made it.
        if (prcs && type == 'H' && size >= 4) {
            uint32_t value;
            std::memcpy(&value, prcs, 4);
            // Sets the look's value again with the two bits 0x100 and 0x400 cleared and the rest
            // kept: 0x501 becomes 0x001.
            if (!SetInt(decoder, metadata, kTagPRCS, SXHD_METADATA_TYPE_INT32, value & ~(0x100u | 0x400u)))
                return ERROR_OP_FAILED;
        }
    }
    return ERROR_OKAY;
}
