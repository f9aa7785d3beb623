// The H.264 importer's class-wide operations: codes, pipeline affinity,
// file information, thumbnails and the single white-balance frame, all
// decoded through an asset reader's single-frame path.
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

namespace {

constexpr unsigned int kAVC1 = SXMediaPlayerFourCC::kAVC1;
constexpr unsigned int kAvcC = 0x61766343;  // "avcC"
// The bit depth that callers pass to ImportSingleImageImmediate to ask for 16-bit output; the
// resulting image is then allocated as BITDEPTH_16.
constexpr E::BitDepth kSixteenBitRequest = static_cast<E::BitDepth>(0x7FFFFFFF);

// Shared by the whole process. Relaxed access is enough because the value stands alone and
// publishes no other data.
std::atomic<int> gPipelineAffinity{E::PIPELINEAFFINITY_GPU};

// What reading one sample of a file found.
struct ReadSample {
    unsigned int codec = 0;
    unsigned int width = 0, height = 0;
};

// Reads the sample at the index (or, while missing, the one before) to learn
// the codec and size. MP4 files are read like MOV files. Returns: 0; 2 for
// another file type or an index out of range; 27 when no sample at or before
// the index can be read; the reader's failure.
SXMediaPlayerError::Type ReadOneSample(const std::string& path, unsigned int index, ReadSample* out) {
    std::unique_ptr<SXMediaPlayerFileReader> reader = SXMediaPlayerImporterManager::MakeVideoFileReader(path);
    if (!reader)
        return ERROR_INVALID_ARG;
    SXMediaPlayerError::Type status = reader->Open(path);
    if (status != ERROR_OKAY)
        return status;
    unsigned int frames = 0;
    if ((status = reader->GetVideoCodecType(&out->codec)) == ERROR_OKAY)
        status = reader->GetVideoNumberOfFrames(&frames);
    // In a file without frames this refuses every index, so the loop below starts only from an
    // index within the frame count.
    if (status == ERROR_OKAY && index >= frames)
        status = ERROR_INVALID_ARG;
    if (status == ERROR_OKAY) {
        SXMediaPlayerSampleBuffer sample;
        uint64_t at = index;
        // Only a missing sample moves the search back; any other failure ends it. If samples 5 and
        // 4 are missing, a request for 5 settles on 3. The test at > 0 keeps the unsigned index
        // from wrapping when sample 0 is missing too.
        while ((status = reader->ReadVideoSampleAtSampleIndex(at, sample)) == ERROR_MISSING_SAMPLE && at > 0)
            --at;
    }
    if (status == ERROR_OKAY)
        status = reader->GetVideoFrameDimensions(&out->width, &out->height);
    reader->Close();
    return status;
}

// An image holding the BGRA rows of a decoded frame.
SXMediaPlayerError::Type FrameImage(const uint8_t* pixels, unsigned int width, unsigned int height, size_t bytesPerRow,
                                    SXMediaPlayerImage* image) {
    SXMediaPlayerError::Type status = image->Alloc(width, height, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1);
    if (status != ERROR_OKAY)
        return status;
    uint8_t* destination = nullptr;
    uint64_t capacity = 0;
    if ((status = image->GetPixelsPtrMutable(&destination, &capacity)) != ERROR_OKAY)
        return status;
    unsigned int pitch = 0;
    image->GetPitch(&pitch);
    // The decoder and the image may pad their rows differently, so only the shorter row length is
    // copied. With a source row of 448 bytes and a pitch of 512, each row copies 448 and the next
    // starts 512 further on.
    const size_t row = std::min<size_t>(pitch, bytesPerRow);
    for (unsigned int y = 0; y < height; ++y) {
        // Checked before each copy, so a row that would run past the image's memory is left out
        // along with those after it; the result is still ERROR_OKAY.
        if (static_cast<uint64_t>(y) * pitch + row > capacity)
            break;
        std::memcpy(destination + static_cast<size_t>(y) * pitch, pixels + y * bytesPerRow, row);
    }
    return ERROR_OKAY;
}

// GetThumbnailFromVTB allocates with new[], so its pixels need delete[]; the default deleter of
// unique_ptr<uint8_t> would use plain delete.
struct PixelsFreer {
    void operator()(uint8_t* p) const { delete[] p; }
};

}  // namespace

// SXHD is accepted as well, because single-image requests for such files are handed on to the SXHD
// importer.
bool SXMediaPlayerImporterH264MacVTB::SupportsFourcc(unsigned int code) {
    return code == kAVC1 || code == SXMediaPlayerFourCC::kSXHD;
}

unsigned int SXMediaPlayerImporterH264MacVTB::GetKeyFourCC() {
    return kAVC1;
}

SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(E::PipelineAffinity affinity) {
    gPipelineAffinity.store(affinity, std::memory_order_relaxed);
    return ERROR_OKAY;
}

E::PipelineAffinity SXMediaPlayerImporterH264MacVTB::GetPipelineAffinity() {
    return static_cast<E::PipelineAffinity>(gPipelineAffinity.load(std::memory_order_relaxed));
}

// The path is not opened: the answer is one stream for any name.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTB::GetFileInfoEx(const std::string&,
                                                                        SXMediaPlayerFileInfoVideoEx* info) {
    if (info == nullptr)
        return ERROR_INVALID_ARG;
    info->numStreams = 1;
    info->numStreamsFound = true;
    return ERROR_OKAY;
}

// Only SXHD files can yield an image here. A sample is read first to learn the codec, so an
// unreadable file reports its own error before the codec is judged. The requested size is merely
// passed on to the SXHD importer.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTB::GetThumbnail(const std::string& path, unsigned int frameIndex,
                                                                       unsigned int width, unsigned int height,
                                                                       E::ColorSpace colorSpace, E::BitDepth bitDepth,
                                                                       SXMediaPlayerImage* image) {
    if (image == nullptr || colorSpace != E::COLORSPACE_BGRA || bitDepth != E::BITDEPTH_8)
        return ERROR_INVALID_ARG;
    ReadSample sample;
    if (const SXMediaPlayerError::Type status = ReadOneSample(path, frameIndex, &sample); status != ERROR_OKAY)
        return status;
    if (SXMediaPlayerImporterSXHD::SupportsFourcc(sample.codec))
        return SXMediaPlayerImporterSXHD::GetThumbnail(path, frameIndex, width, height, colorSpace, bitDepth, image);
    // An H.264 sample carries no embedded thumbnail: the codec framework
    // refuses it.
    return sample.codec == kAVC1 ? ERROR_OP_FAILED : ERROR_INVALID_ARG;
}

// Decodes the frame itself instead of looking for an embedded thumbnail. The size, colour space
// and bit depth arguments are ignored: the result is the BGRA frame at half resolution. Null user
// data skips the subtype test.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTB::GetThumbnail(const std::string& path, unsigned int frameIndex,
                                                                       unsigned int, unsigned int, E::ColorSpace,
                                                                       E::BitDepth,
                                                                       SXMediaPlayerImporterUserData* userData,
                                                                       SXMediaPlayerImage* image) {
    if (userData != nullptr && !SupportsFourcc(userData->GetSubtype()))
        return ERROR_INVALID_ARG;
    if (image == nullptr)
        return ERROR_INVALID_ARG;
    uint8_t* raw = nullptr;
    unsigned int w = 0, h = 0;
    size_t bytesPerRow = 0;
    const SXMediaPlayerError::Type status = GetThumbnailFromVTB(path, frameIndex, &raw, &w, &h, &bytesPerRow);
    // Takes ownership before the status is looked at, so the pixels are freed on every return
    // below. A null pointer is fine here.
    std::unique_ptr<uint8_t, PixelsFreer> pixels(raw);
    if (status != ERROR_OKAY)
        return status;
    SXMediaPlayerImage temporary;
    if (const SXMediaPlayerError::Type made = FrameImage(pixels.get(), w, h, bytesPerRow, &temporary);
        made != ERROR_OKAY)
        return made;
    return image->CopyAtResolution(&temporary, E::RESOLUTION_HALF);
}

// Decodes one frame to BGRA. It collects the track's values and avcC record, sets up a decoder,
// finds the group that holds the frame and feeds its samples up to the wanted one. On success the
// caller owns *pixels and must free it with delete[]. Once the arguments are accepted, *pixels
// stays null on any failure.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTB::GetThumbnailFromVTB(const std::string& path,
                                                                              unsigned int frameIndex, uint8_t** pixels,
                                                                              unsigned int* width, unsigned int* height,
                                                                              size_t* bytesPerRow) {
    if (pixels == nullptr || width == nullptr || height == nullptr || bytesPerRow == nullptr)
        return ERROR_INVALID_ARG;
    *pixels = nullptr;
    SXMediaPlayerMOVFileReader reader;
    SXMediaPlayerError::Type status = reader.Open(path);
    if (status != ERROR_OKAY) {
        SXVideoToolboxLog("ERROR: Was unable to open file to get avcC data.");
        return status;
    }
    unsigned int w = 0, h = 0, frames = 0, rate = 0, scale = 0;
    if ((status = reader.GetVideoFrameDimensions(&w, &h)) != ERROR_OKAY) {
        SXVideoToolboxLog("ERROR: Was unable to get width and height.");
        return status;
    }
    if ((status = reader.GetVideoNumberOfFrames(&frames)) != ERROR_OKAY) {
        SXVideoToolboxLog("ERROR: Was unable to get number of frames 1.");
        return status;
    }
    if ((status = reader.GetVideoFrameRateAndScale(&rate, &scale)) != ERROR_OKAY) {
        SXVideoToolboxLog("ERROR: Was unable to get frame rate and scale.");
        return status;
    }
    // Refused before the decoder exists, so this return needs no shutdown.
    if (frameIndex >= frames)
        return ERROR_INVALID_ARG;
    // The avcC record carries the H.264 parameter sets. They stand in the sample description
    // rather than in the samples, so the decoder must get them before the first sample.
    SXMediaPlayerSampleBuffer extension;
    int64_t length = 0;
    if ((status = reader.GetImageDescriptionExtension(kAvcC, extension)) != ERROR_OKAY ||
        extension.GetByteCount(&length) != ERROR_OKAY || length <= 0) {
        SXVideoToolboxLog("ERROR: Failed to read the avcC data.");
        return status != ERROR_OKAY ? status : ERROR_FILE_IO;
    }
    const std::vector<uint8_t> avcC(extension.Buffer(), extension.Buffer() + length);

    // From here on, each way out has to call shutdown().
    SXVideoToolboxMediaAssetReader asset;
    asset.setValuesLite(w, h, frames, rate, scale);
    asset.parseAvcCBufferValues(avcC.data(), avcC.size());
    asset.createDecoder();
    asset.readSampleTablesOnce(path);
    int32_t first = -1, next = -1;
    asset.findIDRFramesForIndexLite(static_cast<int32_t>(frameIndex), path, &first, &next);
    // A clip without IDR frames is decoded from its first sample.
    if (asset.getSetOfIDRs().empty())
        first = 0;
    // The index is a display index: with B-frames the sample shown there
    // lies elsewhere in its group. The group is fed in decode order up to
    // that sample, whose own picture is the one delivered.
    const int64_t shown = asset.sampleShownAtDisplayIndex(static_cast<int32_t>(frameIndex));
    // Three cases are refused as a missing sample: no IDR start was found, the wanted frame lies
    // before that start, or the sample shown there does. Decoding could not begin at a usable
    // point in any of them.
    if (first < 0 || static_cast<int64_t>(frameIndex) < first || shown < first) {
        asset.shutdown();
        return ERROR_MISSING_SAMPLE;
    }
    // After the wanted sample, the rest of its group may follow (see
    // decodeFrameWithFollowers).
    int64_t following = shown + 1;
    // The end is exclusive; a negative next means that no later IDR bounds the group, so the
    // clip's end does. With first 0, next 30 and shown 7, the loop below feeds samples 0 to 7 and
    // the follower can hand out 8 to 29.
    const int64_t end = next >= 0 ? std::min<int64_t>(next, frames) : static_cast<int64_t>(frames);
    // Hands out one further sample per call, in file order. The index advances even when a read
    // fails, so a later call tries the next sample. The bytes are copied because the local sample
    // is gone on return.
    auto follower = [&](std::vector<uint8_t>* bytes) {
        SXMediaPlayerSampleBuffer sample;
        int64_t size = 0;
        if (following >= end ||
            reader.ReadVideoSampleAtSampleIndex(static_cast<uint64_t>(following++), sample) != ERROR_OKAY ||
            sample.GetByteCount(&size) != ERROR_OKAY || size <= 0)
            return false;
        bytes->assign(sample.Buffer(), sample.Buffer() + size);
        return true;
    };
    // The status is overwritten in each round, so after the loop it tells only about the shown
    // sample. An unreadable earlier sample is skipped and does not by itself fail the call; an
    // unreadable shown sample does, even if earlier pictures were decoded.
    for (int64_t i = first; i <= shown; ++i) {
        SXMediaPlayerSampleBuffer sample;
        status = reader.ReadVideoSampleAtSampleIndex(static_cast<uint64_t>(i), sample);
        int64_t size = 0;
        if (status != ERROR_OKAY || sample.GetByteCount(&size) != ERROR_OKAY)
            continue;
        asset.setProcessBufferOnly(true);
        if (i != shown)
            asset.decodeFrame(sample.Buffer(), static_cast<long>(size));
        else
            asset.decodeFrameWithFollowers(sample.Buffer(), static_cast<long>(size), follower);
    }
    reader.Close();
    // The decoder's own width, height and row length are reported, not the track's, since they
    // describe the bytes being copied.
    if (status == ERROR_OKAY && asset.getDecodedOutDataVoidPtr() != nullptr) {
        const std::vector<uint8_t>& out = asset.getDecodedOutDataBuffer();
        *width = asset.getWidth();
        *height = asset.getHeight();
        *bytesPerRow = static_cast<size_t>(asset.getBytesPerRow());
        // Never reads beyond what the decoder delivered. With height 1080 and 7680 bytes per row,
        // 8294400 bytes are allocated; if only 8290560 arrived, the last 3840 stay zero from the
        // () in the allocation.
        const size_t bytes = std::min(out.size(), static_cast<size_t>(*height) * *bytesPerRow);
        *pixels = new uint8_t[static_cast<size_t>(*height) * *bytesPerRow]();
        std::memcpy(*pixels, out.data(), bytes);
    } else if (status == ERROR_OKAY) {
        // The decoder delivered nothing for the frame.
        status = ERROR_MISSING_SAMPLE;
    }
    // Comes after the copy, because out refers to a buffer inside the asset reader.
    asset.shutdown();
    return status;
}

// Arguments are tested first, then a sample is read to learn the codec. SXHD files go to their own
// importer. H.264 frames are decoded at full size, scaled if asked, and then either copied as
// 8-bit BGRA or widened to 16 bits per channel.
SXMediaPlayerError::Type SXMediaPlayerImporterH264MacVTB::ImportSingleImageImmediate(
    const std::string& path, unsigned int frameIndex, E::ColorSpace colorSpace, E::BitDepth bitDepth,
    E::Resolution resolution, SXMediaPlayerImage* image, E::ImageTypes, bool) {
    if (image == nullptr)
        return ERROR_INVALID_ARG;
    const bool sixteen = bitDepth == kSixteenBitRequest;
    // The accepted pairs are the 16-bit request with RGB_ALPHA_LAST or RGBA, and 8-bit with BGRA.
    if (sixteen ? colorSpace != E::COLORSPACE_RGB_ALPHA_LAST && colorSpace != E::COLORSPACE_RGBA
                : bitDepth != E::BITDEPTH_8 || colorSpace != E::COLORSPACE_BGRA)
        return ERROR_INVALID_ARG;
    ReadSample sample;
    if (const SXMediaPlayerError::Type status = ReadOneSample(path, frameIndex, &sample); status != ERROR_OKAY)
        return status;
    if (!SupportsFourcc(sample.codec))
        return ERROR_INVALID_ARG;
    // The range test relies on the enumerators running from FULL to EIGHTH. It follows the file
    // checks, so a bad file is reported before a bad resolution.
    if (resolution < E::RESOLUTION_FULL || resolution > E::RESOLUTION_EIGHTH)
        return ERROR_OP_FAILED;
    if (SXMediaPlayerImporterSXHD::SupportsFourcc(sample.codec))
        return SXMediaPlayerImporterSXHD::ImportSingleImageImmediate(path, frameIndex, colorSpace, bitDepth, resolution,
                                                                     image, E::IMAGETYPE_FIRST, false);
    uint8_t* raw = nullptr;
    unsigned int w = 0, h = 0;
    size_t bytesPerRow = 0;
    SXMediaPlayerError::Type status = GetThumbnailFromVTB(path, frameIndex, &raw, &w, &h, &bytesPerRow);
    std::unique_ptr<uint8_t, PixelsFreer> pixels(raw);
    if (status != ERROR_OKAY)
        return status;
    SXMediaPlayerImage full, scaled;
    if ((status = FrameImage(pixels.get(), w, h, bytesPerRow, &full)) != ERROR_OKAY)
        return status;
    // Points at whichever image holds the final size, so the full-size case needs no scaling pass.
    // Both images outlive its use.
    SXMediaPlayerImage* frame = &full;
    if (resolution != E::RESOLUTION_FULL) {
        if ((status = scaled.CopyAtResolution(&full, resolution)) != ERROR_OKAY)
            return status;
        frame = &scaled;
    }
    if (!sixteen)
        return image->Copy(frame);
    unsigned int fw = 0, fh = 0, pitch = 0;
    frame->GetDimensions(&fw, &fh);
    frame->GetPitch(&pitch);
    const bool alpha = colorSpace == E::COLORSPACE_RGBA;
    if ((status = image->Alloc(fw, fh, colorSpace, E::BITDEPTH_16, alpha ? 1 : 0)) != ERROR_OKAY)
        return status;
    uint8_t* out = nullptr;
    uint64_t capacity = 0;
    if ((status = image->GetPixelsPtrMutable(&out, &capacity)) != ERROR_OKAY)
        return status;
    unsigned int outPitch = 0;
    image->GetPitch(&outPitch);
    // Three samples per pixel without alpha and four with it; the pitch stays in bytes, while q
    // and row count in 16-bit units.
    const unsigned int samples = alpha ? 4 : 3;
    for (unsigned int y = 0; y < fh; ++y) {
        const uint8_t* bgra = frame->Buffer() + static_cast<size_t>(y) * pitch;
        auto* row = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(y) * outPitch);
        // Tests the whole row before any of it is written. A width of 1920 needs 1920 * 4 * 2 =
        // 15360 bytes with alpha and 11520 without.
        if (static_cast<uint64_t>(y) * outPitch + static_cast<uint64_t>(fw) * samples * 2 > capacity)
            break;
        for (unsigned int x = 0; x < fw; ++x) {
            const uint8_t* p = bgra + x * 4;
            uint16_t* q = row + static_cast<size_t>(x) * samples;
            // The source order is B, G, R, A, so index 2 gives red and index 0 blue. Each byte
            // becomes the high byte of its sample and the low byte is zero: 128 becomes 32768 and
            // 255 becomes 65280.
            q[0] = static_cast<uint16_t>(p[2] << 8);
            q[1] = static_cast<uint16_t>(p[1] << 8);
            q[2] = static_cast<uint16_t>(p[0] << 8);
            if (alpha)
                q[3] = static_cast<uint16_t>(p[3] << 8);
        }
    }
    return ERROR_OKAY;
}

// Streams offer no thumbnail here: the arguments are ignored and the answer is fixed.
SXMediaPlayerError::Type SXMediaPlayerImporterAVCStreaming::GetThumbnail(const std::string&, unsigned int, unsigned int,
                                                                         unsigned int, E::ColorSpace, E::BitDepth) {
    return ERROR_UNIMPLEMENTED;
}
