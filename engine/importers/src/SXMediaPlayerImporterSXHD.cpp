// The intermediate codec's static operations over files: thumbnails, the
// one-frame import, extended file information, and the readers of a
// sample's own metadata.
#include <cstring>
#include <memory>
#include <vector>

#include "SXHDSample.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/importers/SXMediaPlayerSampleMetadata.h"
#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using SXMediaPlayerError::ERROR_INVALID_ARG;
using SXMediaPlayerError::ERROR_MISSING_SAMPLE;
using SXMediaPlayerError::ERROR_OKAY;
using SXMediaPlayerError::ERROR_OP_FAILED;
using SXMediaPlayerError::ERROR_UNEXPECTED_FOURCC;
using namespace SXMediaPlayerSXHD;

namespace {

// The largest thumbnail buffer a frame may ask for (a 32-bit product of the
// file's sizes would wrap).
constexpr uint64_t kMaxThumbnailBytes = 256ull << 20;

// Lets DecoderHandle close the decoder on each early return of the functions below. unique_ptr
// does not call it for a null handle.
struct DecoderCloser {
    void operator()(SXHD_Decoder* d) const { SXHD_CloseDecoder(d); }
};
using DecoderHandle = std::unique_ptr<SXHD_Decoder, DecoderCloser>;

// Opens a decoder owned by the returned handle. The handle is null when opening fails, so callers
// test it before use.
DecoderHandle OpenDecoder() {
    SXHD_DecoderRef d = nullptr;
    return DecoderHandle(SXHD_OpenDecoder(&d, nullptr) == SXHD_ERROR_OKAY ? d : nullptr);
}

// What reading one sample of a file gives.
struct FileSample {
    // Stays FILETYPE_NONE when the type lookup sets nothing, and ReadFileSample then refuses the
    // file as an unsupported type.
    SXMediaPlayerEnums::FileType type = SXMediaPlayerEnums::FILETYPE_NONE;
    // As the reader reports it. ReadFileSample does not judge it; callers check it against the
    // codes they accept.
    unsigned int codec = 0;
    // The frame size the file states, filled in only after a sample was read. The decoder may give
    // another size at a reduced resolution.
    unsigned int width = 0;
    unsigned int height = 0;
};

// Reads the sample at the index, or the nearest earlier one present, from a
// MOV or AVI file. Returns 0; 2 for another file type (12 for MP4 when
// `mp4Unexpected`) or an index beyond the frames; 27 when no sample at or
// before the index is present; the reader's failure.
SXMediaPlayerError::Type ReadFileSample(const std::string& path, unsigned int frameIndex, bool withAspect,
                                        bool mp4Unexpected, SXMediaPlayerSampleBuffer* sample, FileSample* out) {
    // The type alone decides what follows; this status is overwritten by Open or dropped with the
    // refusal below.
    SXMediaPlayerError::Type status = SXMediaPlayerImporterManager::GetFileType(path, &out->type);
    std::unique_ptr<SXMediaPlayerFileReader> reader;
    if (out->type == SXMediaPlayerEnums::FILETYPE_MOV)
        reader = std::make_unique<SXMediaPlayerMOVFileReader>();
    else if (out->type == SXMediaPlayerEnums::FILETYPE_AVI)
        reader = std::make_unique<SXMediaPlayerAVIFileReader>();
    else
        return mp4Unexpected && out->type == SXMediaPlayerEnums::FILETYPE_MP4 ? ERROR_UNEXPECTED_FOURCC
                                                                              : ERROR_INVALID_ARG;
    if ((status = reader->Open(path)) != ERROR_OKAY)
        return status;
    unsigned int frames = 0;
    status = reader->GetVideoCodecType(&out->codec);
    if (status == ERROR_OKAY)
        status = reader->GetVideoNumberOfFrames(&frames);
    // Also refuses a file with no frames, since index 0 is then already beyond the end.
    if (status == ERROR_OKAY && frameIndex >= frames)
        status = ERROR_INVALID_ARG;
    if (status == ERROR_OKAY) {
        unsigned int index = frameIndex;
        // Steps back only over missing samples; another failure ends the loop at once. With
        // frameIndex 5 and samples 5 and 4 missing, sample 3 is read. When sample 0 is missing
        // too, the loop stops there and ERROR_MISSING_SAMPLE is returned.
        while ((status = reader->ReadVideoSampleAtSampleIndex(index, *sample)) == ERROR_MISSING_SAMPLE && index > 0)
            --index;
    }
    if (status == ERROR_OKAY)
        status = reader->GetVideoFrameDimensions(&out->width, &out->height);
    // The aspect ratio is optional: when the reader has none, the sample keeps what it had and the
    // read still succeeds.
    if (status == ERROR_OKAY && withAspect) {
        unsigned int h = 0, v = 0;
        if (reader->GetVideoPixelAspectRatio(&h, &v) == ERROR_OKAY)
            sample->SetPixelAspectRatio(h, v);
    }
    // From a successful Open on, failures are carried in status rather than returned, so that this
    // line is reached on each of those paths.
    reader->Close();
    return status;
}

// PIXR of the sample's track 0 as numerator and denominator; 1:1 when it
// is missing or either part is 0.
void SamplePixelAspect(const Bytes& bytes, uint32_t* numerator, uint32_t* denominator) {
    *numerator = *denominator = 1;
    // The 1:1 default is already in place, so a failure to open the metadata can simply return.
    SXHD_MetadataRef metadata = nullptr;
    if (SXHD_OpenMetadata(&metadata) != SXHD_ERROR_OKAY)
        return;
    uint32_t pixr = 0;
    // The numerator sits in the upper 16 bits and the denominator in the lower 16: 0x00280021
    // gives 40:33. Refusing a zero half lets the caller divide by the denominator.
    if (SXHD_InitSampleMetadata(metadata, 0, bytes.data, bytes.size) == SXHD_ERROR_OKAY &&
        FindU32(metadata, kTagPIXR, &pixr) && (pixr >> 16) != 0 && (pixr & 0xFFFF) != 0) {
        *numerator = pixr >> 16;
        *denominator = pixr & 0xFFFF;
    }
    SXHD_CloseMetadata(metadata);
}

// The decoded resolution of a look thumbnail: full when half the frame is
// smaller than the request both ways, else half when a quarter is, else
// quarter.
SXMediaPlayerEnums::Resolution LookThumbnailResolution(unsigned int frameWidth, unsigned int frameHeight,
                                                       unsigned int width, unsigned int height) {
    // Both sides must pass, and the comparison is strict. For a 1920 x 1080 frame, a request of
    // 1000 x 600 gives full (960 < 1000, 540 < 600), 960 x 540 gives half because 960 is not below
    // 960, and 480 x 270 gives quarter.
    if (frameWidth / 2 < width && frameHeight / 2 < height)
        return SXMediaPlayerEnums::RESOLUTION_FULL;
    if (frameWidth / 4 < width && frameHeight / 4 < height)
        return SXMediaPlayerEnums::RESOLUTION_HALF;
    return SXMediaPlayerEnums::RESOLUTION_QUARTER;
}

// One sample info value of the framework. False when no decoder opens or
// the selector fails.
bool SampleInfo(const Bytes& bytes, uint32_t selector, uint32_t* value) {
    // Opens a decoder for this one question and closes it on return, so each value asked for costs
    // an open and a close.
    DecoderHandle decoder = OpenDecoder();
    return decoder && bytes.data &&
           SXHD_GetSampleInfo(decoder.get(), bytes.data, bytes.size, selector, value, sizeof *value) == SXHD_ERROR_OKAY;
}

// An item of the sample's metadata chunks with exactly `size` bytes (any
// size when 0).
const void* SampleItem(const Bytes& bytes, uint32_t key, int size, int* found = nullptr) {
    // The lookup takes the size as an int; a larger sample would turn negative in the cast below.
    if (!bytes.data || bytes.size > 0x7FFFFFFF)
        return nullptr;
    int length = 0;
    char type = 0;
    const void* item =
        MetaDataFindInSample(bytes.data, static_cast<int>(bytes.size), static_cast<int>(key), &length, &type);
    // An item of the wrong length counts as absent. The callers copy a fixed number of bytes
    // without checking again, so the size they pass must match what they read.
    if (!item || (size && length != size) || length < 0)
        return nullptr;
    // Written only on success; a caller that passes no pointer relies on the exact size instead.
    if (found)
        *found = length;
    return item;
}

// Translates the framework's code to the player's enum by position: 0 gives 1, 1 gives 3, 3 gives
// 2. A code of 5 or more gives 0, and the bound check keeps it from reading past the table.
SXMediaPlayerEnums::VideoEncodeFormat MapEncodeFormat(uint32_t code) {
    static const int kMap[] = {1, 3, 4, 2, 5};
    return static_cast<SXMediaPlayerEnums::VideoEncodeFormat>(code < 5 ? kMap[code] : 0);
}

}  // namespace

// Takes the small picture the framework extracts from the sample instead of decoding the frame.
// The requested size is ignored: the image gets the dimensions SXHD_GetThumbnail reports.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::GetThumbnail(const std::string& path, unsigned int frameIndex,
                                                                 unsigned int /*width*/, unsigned int /*height*/,
                                                                 SXMediaPlayerEnums::ColorSpace colorSpace,
                                                                 SXMediaPlayerEnums::BitDepth bitDepth,
                                                                 SXMediaPlayerImage* image) {
    if (colorSpace != SXMediaPlayerEnums::COLORSPACE_BGRA || bitDepth != SXMediaPlayerEnums::BITDEPTH_8 || !image)
        return ERROR_INVALID_ARG;
    SXMediaPlayerSampleBuffer sample;
    FileSample file;
    SXMediaPlayerError::Type status = ReadFileSample(path, frameIndex, false, false, &sample, &file);
    if (status != ERROR_OKAY)
        return status;
    if (!SupportsFourcc(file.codec))
        return ERROR_INVALID_ARG;
    // Room for one 4-byte word per 8 x 8 block, with one spare column and row for sizes that 8
    // does not divide. 1920 x 1080 gives 241 x 136 x 4 = 131104 bytes. The factors are widened to
    // 64 bits first, so the product cannot wrap before the limit is checked.
    const uint64_t bytes = (uint64_t(file.width) / 8 + 1) * (uint64_t(file.height) / 8 + 1) * 4;
    if (bytes > kMaxThumbnailBytes)
        return ERROR_INVALID_ARG;
    std::vector<uint8_t> words(bytes);
    DecoderHandle decoder = OpenDecoder();
    if (!decoder)
        return ERROR_OP_FAILED;
    Bytes sampleBytes;
    SampleBytes(&sample, &sampleBytes);
    size_t w = 0, h = 0;
    // The reported size is held against the buffer as well, because the loop below reads w * h * 4
    // bytes from it.
    if (!sampleBytes.data ||
        SXHD_GetThumbnail(decoder.get(), sampleBytes.data, sampleBytes.size, words.data(), words.size(), 0, &w, &h,
                          nullptr) != SXHD_ERROR_OKAY ||
        w * h * 4 > words.size())
        return ERROR_OP_FAILED;
    status = image->AllocWithAutomaticScaleDetermination(static_cast<unsigned>(w), static_cast<unsigned>(h),
                                                         SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                         SXMediaPlayerEnums::BITDEPTH_8, 1);
    if (status != ERROR_OKAY)
        return status;
    // Rows of the image are pitch bytes apart, which may be more than w * 4, while the thumbnail's
    // rows are packed.
    unsigned int pitch = 0;
    if ((status = image->GetPitch(&pitch)) != ERROR_OKAY)
        return status;
    for (size_t y = 0; y < h; ++y) {
        uint8_t* out = image->Buffer() + y * pitch;
        const uint8_t* in = words.data() + y * w * 4;
        for (size_t x = 0; x < w; ++x, in += 4, out += 4) {
            // Big-endian words of 10-bit red (bits 22-31), green (12-21) and
            // blue (2-11): each keeps its top 8 bits.
            const uint32_t v = uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
            // The output order is blue, green, red, alpha. The word 0x80100010 holds red 512,
            // green 256 and blue 4, and becomes 1, 64, 128, 255. The two lowest bits are not used,
            // and alpha is set to opaque.
            out[0] = static_cast<uint8_t>((v >> 4) & 255);
            out[1] = static_cast<uint8_t>((v >> 14) & 255);
            out[2] = static_cast<uint8_t>(v >> 24);
            out[3] = 255;
        }
    }
    return ERROR_OKAY;
}

// Decodes the frame itself, with the look from userData when there is some, into a local image and
// copies that to the caller's. The requested width and height only choose the decoding resolution;
// they are not the exact size of the result.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::GetThumbnail(const std::string& path, unsigned int frameIndex,
                                                                 unsigned int width, unsigned int height,
                                                                 SXMediaPlayerEnums::ColorSpace colorSpace,
                                                                 SXMediaPlayerEnums::BitDepth bitDepth,
                                                                 SXMediaPlayerImporterUserData* userData,
                                                                 SXMediaPlayerImage* image) {
    // Null userData is allowed and means a decode without it. When given, its subtype must be one
    // of this codec's codes.
    if ((userData && !SupportsFourcc(userData->GetSubtype())) || !image ||
        colorSpace != SXMediaPlayerEnums::COLORSPACE_BGRA || bitDepth != SXMediaPlayerEnums::BITDEPTH_8)
        return ERROR_INVALID_ARG;
    SXMediaPlayerSampleBuffer sample;
    FileSample file;
    // MP4 is reported as ERROR_UNEXPECTED_FOURCC here, the same answer a MOV or AVI file with a
    // foreign codec gets below.
    SXMediaPlayerError::Type status = ReadFileSample(path, frameIndex, false, true, &sample, &file);
    if (status != ERROR_OKAY)
        return status;
    // The accepted codes depend on the container: AVI takes the two swapped ones, MOV takes kSXHD
    // in either byte order.
    const bool codecFits =
        file.type == SXMediaPlayerEnums::FILETYPE_AVI
            ? file.codec == SXMediaPlayerFourCC::kSXHDSwapped || file.codec == SXMediaPlayerFourCC::kSxhdSwapped
            : file.codec == SXMediaPlayerFourCC::kSXHD || file.codec == SXMediaPlayerFourCC::kSXHDSwapped;
    if (!codecFits)
        return ERROR_UNEXPECTED_FOURCC;
    const SXMediaPlayerEnums::Resolution resolution = LookThumbnailResolution(file.width, file.height, width, height);
    Bytes bytes;
    SampleBytes(&sample, &bytes);
    DecoderHandle decoder = OpenDecoder();
    int w = 0, h = 0;
    SXHD_PixelFormat actual = 0;
    // Settles the decoded size w x h, which the image below is allocated with. Another pixel
    // format than the one asked for is refused, since that image is laid out as 8-bit BGRA.
    if (!decoder || !bytes.data ||
        SXHD_PrepareToDecode(decoder.get(), 0, 0, SXHD_PIXEL_FORMAT_BGRa, resolution, 0, bytes.data, bytes.size, &w, &h,
                             &actual) != SXHD_ERROR_OKAY ||
        actual != SXHD_PIXEL_FORMAT_BGRa || w <= 0 || h <= 0)
        return ERROR_OP_FAILED;
    uint32_t numerator = 1, denominator = 1;
    SamplePixelAspect(bytes, &numerator, &denominator);
    // Follows the preparation on the same decoder and comes before the decode, so that the user
    // data is in place when the frame is decoded. Without user data it gets a null pointer and
    // size 0.
    status = InitDecoder(decoder.get(), &sample, SXMediaPlayerEnums::IMAGETYPE_PREVIEW,
                         userData ? userData->Buffer() : nullptr,
                         userData ? static_cast<unsigned>(userData->Size()) : 0, false);
    if (status != ERROR_OKAY)
        return status;
    SXMediaPlayerImage decoded;
    // The cast makes this a floating-point division: 40:33 gives about 1.21, where integers would
    // give 1.
    status = decoded.Alloc(static_cast<unsigned>(w), static_cast<unsigned>(h), SXMediaPlayerEnums::COLORSPACE_BGRA,
                           SXMediaPlayerEnums::BITDEPTH_8, 1, static_cast<double>(numerator) / denominator, 1.0);
    if (status != ERROR_OKAY)
        return status;
    unsigned int pitch = 0;
    // The decoder writes w * 4 bytes per row, so a smaller pitch would make rows overlap.
    if (decoded.GetPitch(&pitch) != ERROR_OKAY || pitch < static_cast<unsigned>(w) * 4 ||
        SXHD_DecodeSample(decoder.get(), bytes.data, bytes.size, decoded.Buffer(), pitch) != SXHD_ERROR_OKAY)
        return ERROR_OP_FAILED;
    return image->CopyAtResolution(&decoded, SXMediaPlayerEnums::RESOLUTION_HALF);
}

// Reads one frame and decodes it on the calling thread with a decoder that lives only for this
// call. The image is filled by Decode and stays the caller's.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::ImportSingleImageImmediate(
    const std::string& path, unsigned int frameIndex, SXMediaPlayerEnums::ColorSpace colorSpace,
    SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution, SXMediaPlayerImage* image,
    SXMediaPlayerEnums::ImageTypes imageType, bool neutral) {
    if (!image)
        return ERROR_INVALID_ARG;
    SXMediaPlayerEnums::BitDepth depth;
    // Two combinations are accepted: the depth value 0x7FFFFFFF with colour space 2 or 3, which is
    // decoded at 16 bits, and 8-bit BGRA. Others are refused before the file is touched.
    if (static_cast<uint32_t>(bitDepth) == 0x7FFFFFFF && (colorSpace == 2 || colorSpace == 3))
        depth = SXMediaPlayerEnums::BITDEPTH_16;
    else if (bitDepth == SXMediaPlayerEnums::BITDEPTH_8 && colorSpace == SXMediaPlayerEnums::COLORSPACE_BGRA)
        depth = SXMediaPlayerEnums::BITDEPTH_8;
    else
        return ERROR_INVALID_ARG;
    SXMediaPlayerSampleBuffer sample;
    FileSample file;
    // Asks for the file's pixel aspect ratio too, so that the sample carries it into the decoder
    // parameters. MP4 gets ERROR_INVALID_ARG here.
    SXMediaPlayerError::Type status = ReadFileSample(path, frameIndex, true, false, &sample, &file);
    if (status != ERROR_OKAY)
        return status;
    if (!SupportsFourcc(file.codec))
        return ERROR_INVALID_ARG;
    // Built from the sample, so the read has to come first.
    SXMediaPlayerImporterSXHDDecoderParameters parameters(&sample, colorSpace, depth, resolution, imageType, false,
                                                          neutral);
    if (!parameters.IsValid())
        return ERROR_OP_FAILED;
    SXMediaPlayerImporterSXHDDecoder decoder;
    status = decoder.Init(&sample, parameters);
    if (status == ERROR_OKAY)
        status = decoder.Decode(&sample, image);
    // Reached after a failed Init or Decode as well; status keeps the first failure.
    decoder.Close();
    return status;
}

// Answers from the sample of frame 0 alone. As there is no earlier one to fall back on, a missing
// first sample fails the whole call.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::GetFileInfoEx(const std::string& path,
                                                                  SXMediaPlayerFileInfoVideoEx* info) {
    if (!info)
        return ERROR_INVALID_ARG;
    SXMediaPlayerSampleBuffer sample;
    FileSample file;
    const SXMediaPlayerError::Type status = ReadFileSample(path, 0, false, false, &sample, &file);
    if (status != ERROR_OKAY)
        return status;
    if (!SupportsFourcc(file.codec))
        return ERROR_OP_FAILED;
    // The stream count and the unique frame number are stored whatever their calls return. Both
    // calls write 0 when they fail, so 0 is what the caller then sees.
    unsigned int streams = 0;
    NumberOfStreamsInSample(&sample, &streams);
    info->numStreams = streams;
    info->numStreamsFound = true;
    unsigned int unique = 0;
    GetStartingUniqueFrameNumber(&sample, &unique);
    info->startingUniqueFrameNumber = unique;
    info->startingUniqueFrameNumberFound = true;
    // From here on a value and its found flag are set together and only on success. Otherwise both
    // stay as the caller passed them in.
    std::string timeCode;
    if (GetStartingTimeCode(&sample, &timeCode) == ERROR_OKAY) {
        info->startingTimeCode = timeCode;
        info->startingTimeCodeFound = true;
    }
    unsigned char base = 0;
    if (GetStartingTimeCodeBase(&sample, &base) == ERROR_OKAY) {
        info->timeCodeBase = base;
        info->timeCodeBaseFound = true;
    }
    bool drop = false;
    if (GetStartingTimeCodeDropFrame(&sample, &drop) == ERROR_OKAY) {
        info->dropFrame = drop ? 1 : 0;
        info->dropFrameFound = true;
    }
    SXMediaPlayerEnums::VideoEncodeFormat format = SXMediaPlayerEnums::VIDEOENCODEFORMAT_UNKNOWN;
    if (GetVideoEncodeFormat(&sample, &format) == ERROR_OKAY) {
        info->videoEncodeFormat = format;
        info->videoEncodeFormatFound = true;
    }
    return ERROR_OKAY;
}

// On success the count is at least 1, even when the framework reports 0. On a failed query it is
// 0, which therefore tells a failure from a single stream.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::NumberOfStreamsInSample(SXMediaPlayerSampleBuffer* sample,
                                                                            unsigned int* streams) {
    if (!sample || !streams)
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);
    uint32_t value = 0;
    if (!SampleInfo(bytes, SXHD_INFO_STREAMS, &value)) {
        *streams = 0;
        return ERROR_OP_FAILED;
    }
    *streams = value < 1 ? 1 : value;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::GetStartingUniqueFrameNumber(SXMediaPlayerSampleBuffer* sample,
                                                                                 unsigned int* number) {
    if (!sample || !number)
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);
    // Asks for exactly 4 bytes, matching the memcpy below. The copy needs no alignment of the item
    // and takes the bytes in the machine's own order.
    const void* item = SampleItem(bytes, kTagUFRM, 4);
    *number = 0;
    if (!item)
        return ERROR_OP_FAILED;
    std::memcpy(number, item, 4);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::GetStartingTimeCode(SXMediaPlayerSampleBuffer* sample,
                                                                        std::string* timeCode) {
    if (!sample || !timeCode)
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);
    // The item has 11 characters, as many as 01:00:00:00. The length is passed to assign because
    // the item need not end in a zero byte.
    const void* item = SampleItem(bytes, kTagTIMC, 11);
    if (!item)
        return ERROR_OP_FAILED;
    timeCode->assign(static_cast<const char*>(item), 11);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::GetStartingTimeCodeBase(SXMediaPlayerSampleBuffer* sample,
                                                                            unsigned char* base) {
    if (!sample || !base)
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);
    // A one-byte item, returned as stored. Unlike the unique frame number, the output is left
    // untouched on failure.
    const void* item = SampleItem(bytes, kTagTIMB, 1);
    if (!item)
        return ERROR_OP_FAILED;
    *base = *static_cast<const unsigned char*>(item);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::GetStartingTimeCodeDropFrame(SXMediaPlayerSampleBuffer* sample,
                                                                                 bool* dropFrame) {
    if (!sample || !dropFrame)
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);
    // Only the value 1 means drop-frame: 0 and 2 both give false with ERROR_OKAY, while a missing
    // item gives ERROR_OP_FAILED.
    const void* item = SampleItem(bytes, kTagTIMD, 1);
    if (!item)
        return ERROR_OP_FAILED;
    *dropFrame = *static_cast<const unsigned char*>(item) == 1;
    return ERROR_OKAY;
}

// Fails only for null arguments or when the framework gives no code. A code outside the table
// still returns ERROR_OKAY with the format value 0, so GetFileInfoEx marks it as found.
SXMediaPlayerError::Type SXMediaPlayerImporterSXHD::GetVideoEncodeFormat(
    SXMediaPlayerSampleBuffer* sample, SXMediaPlayerEnums::VideoEncodeFormat* format) {
    if (!sample || !format)
        return ERROR_INVALID_ARG;
    Bytes bytes;
    SampleBytes(sample, &bytes);
    uint32_t code = 0;
    if (!SampleInfo(bytes, SXHD_INFO_ENCODE_FORMAT, &code))
        return ERROR_OP_FAILED;
    *format = MapEncodeFormat(code);
    return ERROR_OKAY;
}
