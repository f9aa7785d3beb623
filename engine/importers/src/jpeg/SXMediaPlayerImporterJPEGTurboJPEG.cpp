// The JPEG importer's static operations and its one decoding routine.
#include "kavro/importers/SXMediaPlayerImporterJPEGTurboJPEG.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "../StillImageInfo.h"
#include "kavro/importers/PVMediaFileReaderJPEG.h"
#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;

namespace {

// libjpeg's error manager with the way back to the decode.
struct JPEGErrors {
    // This has to stay the first member: JumpBack receives only the jpeg_error_mgr pointer in
    // info->err and casts it to the whole struct, which holds only while both share one address.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// libjpeg requires that its error_exit handler never returns, so the jump is the only way out. The
// message is formatted before the jump because the code at the setjmp destroys the decoder state
// it is read from.
[[noreturn]] void JumpBack(j_common_ptr info) {
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JPEGErrors*>(info->err)->back, 1);
}

// A corrupt-data warning (level -1: a truncated scan, a bad Huffman code,
// extraneous bytes) fails the decode as an error does; libjpeg itself would
// complete the image with grey rows.
void WarningsAreErrors(j_common_ptr info, int level) {
    // Levels of 0 and above are trace messages and are dropped here without output.
    if (level < 0)
        JumpBack(info);
}

// The whole file in memory. Returns: 0; 7 for a file that cannot be read or
// is empty; 6 when the buffer cannot be had.
Status ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>* bytes, size_t* size) {
    struct stat st;
    // The length measured here fixes both the allocation and the number of bytes asked for later,
    // so an empty file is refused before anything is allocated.
    if (::stat(path.c_str(), &st) != 0 || st.st_size <= 0)
        return ERROR_FILE_IO;
    const size_t length = static_cast<size_t>(st.st_size);
    // The nothrow form turns a failed allocation into a null pointer, which becomes a status
    // instead of an exception.
    bytes->reset(new (std::nothrow) uint8_t[length]);
    if (!*bytes)
        return ERROR_MEM_ALLOC;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ERROR_FILE_IO;
    size_t got = 0;
    // A read may deliver less than it was asked for, so the loop continues from the bytes already
    // held: with a length of 10 and a first read of 4, the next asks for 6 at offset 4. An
    // interrupted call is simply repeated.
    while (got < length) {
        const ssize_t n = ::read(fd, bytes->get() + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the measured length, a negative value a real error.
        // Both leave the loop so that the descriptor is closed before the length test rejects the
        // short result.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != length)
        return ERROR_FILE_IO;
    *size = length;
    return ERROR_OKAY;
}

// What a decode needs besides libjpeg's state: the target image, and the
// row buffer of the 16-bit path (outside the frame that may jump back).
struct DecodeTarget {
    SXMediaPlayerImage* image;
    SXMediaPlayerEnums::ColorSpace colorSpace;
    SXMediaPlayerEnums::BitDepth bitDepth;
    // A longjmp does not run the destructors of the frame it abandons. ReadImage owns this vector
    // through its DecodeTarget, so the memory is released normally even when the decode jumps out.
    std::vector<uint8_t> row;
};

// The library part of the decode. Only plain C objects live in this frame
// between the setjmp and the library calls that may jump back.
Status Decompress(const uint8_t* bytes, size_t size, DecodeTarget* target) {
    jpeg_decompress_struct info;
    JPEGErrors errors;
    // The error manager must be in place before jpeg_create_decompress, since that call can
    // already report an error through it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    errors.manager.emit_message = WarningsAreErrors;
    // A local changed after setjmp has a reliable value after the jump only if it is volatile. The
    // flag stays false when creation itself fails, and the destroy call is then skipped.
    volatile bool created = false;
    // Errors and warnings raised by the library calls below arrive here as ERROR_FILE_IO, while
    // failures noticed through return values give ERROR_OP_FAILED. The image may already be
    // allocated and partly written by then; ReadImage blackens it.
    if (setjmp(errors.back)) {
        if (created)
            jpeg_destroy_decompress(&info);
        return ERROR_FILE_IO;
    }
    jpeg_create_decompress(&info);
    created = true;
    // libjpeg reads directly from this memory without copying it, so the caller must keep the
    // bytes alive until Decompress returns.
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    Status status = ERROR_OKAY;
    const bool deep = target->bitDepth == SXMediaPlayerEnums::BITDEPTH_16;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        status = ERROR_OP_FAILED;
    } else {
        // The output format is set between these two calls because jpeg_read_header fills in
        // defaults that would overwrite it, and jpeg_start_decompress fixes the conversion. With
        // JCS_EXT_BGRA, libjpeg-turbo fills the alpha byte with 255.
        info.out_color_space = deep ? JCS_EXT_RGB : JCS_EXT_BGRA;
        info.out_color_components = deep ? 3 : 4;
        if (!jpeg_start_decompress(&info)) {
            status = ERROR_OP_FAILED;
        } else {
            const unsigned int width = info.output_width;
            const unsigned int height = info.output_height;
            SXMediaPlayerImage* image = target->image;
            unsigned int pitch = 0;
            uint8_t* pixels = nullptr;
            uint64_t capacity = 0;
            // The 8-bit layout must match the JCS_EXT_BGRA output chosen above, because those rows
            // are decoded straight into the image with no conversion afterwards.
            const Status allocated = deep ? image->Alloc(width, height, SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST,
                                                         SXMediaPlayerEnums::BITDEPTH_16, 0)
                                          : image->Alloc(width, height, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                         SXMediaPlayerEnums::BITDEPTH_8, 1);
            // The checks short-circuit from left to right, so pitch and pixels are requested only
            // from an image whose allocation succeeded.
            if (allocated != ERROR_OKAY || image->GetPitch(&pitch) != ERROR_OKAY ||
                image->GetPixelsPtrMutable(&pixels, &capacity) != ERROR_OKAY || pixels == nullptr) {
                status = ERROR_OP_FAILED;
            } else if (deep) {
                // Each row through the row buffer, widened into the image.
                target->row.resize(size_t{width} * 3);
                JSAMPROW row = target->row.data();
                while (status == ERROR_OKAY && info.output_scanline < height) {
                    // The destination is computed before the read because jpeg_read_scanlines
                    // advances output_scanline. At scanline 2 with a pitch of 8000, the row starts
                    // at byte 16000; the size_t factor keeps the product from wrapping at 32 bits.
                    uint8_t* out = pixels + size_t{info.output_scanline} * pitch;
                    if (jpeg_read_scanlines(&info, &row, 1) != 1)
                        status = ERROR_OP_FAILED;
                    else
                        SXMediaPlayerImageColorSpaceConverter::Convert8BitTo16Bit(
                            reinterpret_cast<uint16_t*>(out), row, SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST,
                            SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST, width);
                }
            } else {
                // Straight into the image's rows, as many as libjpeg gives.
                JSAMPROW rows[16];
                while (status == ERROR_OKAY && info.output_scanline < height) {
                    const unsigned int first = info.output_scanline;
                    // The last batch is cut to the rows that remain: with a height of 1080 and
                    // 1072 rows done, count is 8. If libjpeg delivers fewer than count, the next
                    // pass rebuilds the pointers from the new output_scanline.
                    const unsigned int count = height - first < 16 ? height - first : 16;
                    for (unsigned int i = 0; i < count; ++i)
                        rows[i] = pixels + size_t{first + i} * pitch;
                    // Without this test, a call that delivers no rows would leave output_scanline
                    // unchanged and the loop would never end.
                    if (jpeg_read_scanlines(&info, rows, count) == 0)
                        status = ERROR_OP_FAILED;
                }
            }
            // Finishing is allowed only once all rows have been read; earlier, libjpeg treats it
            // as an error. It reads on to the end marker, so a warning raised there still fails
            // the decode.
            if (status == ERROR_OKAY)
                jpeg_finish_decompress(&info);
        }
    }
    jpeg_destroy_decompress(&info);
    return status;
}

// Gate for 8-bit requests, compared by number: 6, 8 and 11 to 15 pass, while values such as 7, 9
// and 10 are refused.
bool AcceptedEightBitSpace(SXMediaPlayerEnums::ColorSpace space) {
    switch (static_cast<unsigned int>(space)) {
        case 6:
        case 8:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool SXMediaPlayerImporterJPEGTurboJPEG::SupportsFourcc(unsigned int code) {
    return code == SXMediaPlayerFourCC::kJPEG;
}

unsigned int SXMediaPlayerImporterJPEGTurboJPEG::GetKeyFourCC() {
    return SXMediaPlayerFourCC::kJPEG;
}

// Shared by both GetThumbnail overloads and ImportSingleImageImmediate. It checks the request,
// obtains the JPEG bytes from the whole file or the screennail, and passes them to Decompress. A
// null image or another resolution returns at once with the image untouched; later failures fill
// it with black.
Status SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(const std::string& path, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                     SXMediaPlayerEnums::BitDepth bitDepth,
                                                     SXMediaPlayerEnums::Resolution resolution,
                                                     SXMediaPlayerImage* image) {
    if (image == nullptr ||
        (resolution != SXMediaPlayerEnums::RESOLUTION_FULL && resolution != SXMediaPlayerEnums::RESOLUTION_SCREENNAIL))
        return ERROR_INVALID_ARG;
    Status status = ERROR_OKAY;
    if (bitDepth == SXMediaPlayerEnums::BITDEPTH_16)
        status = colorSpace == SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST ? ERROR_OKAY : ERROR_INVALID_ARG;
    else if (bitDepth == SXMediaPlayerEnums::BITDEPTH_8)
        status = AcceptedEightBitSpace(colorSpace) ? ERROR_OKAY : ERROR_INVALID_ARG;
    else
        status = ERROR_INVALID_ARG;

    // Both possible sources of the bytes are declared outside the branches because bytes is only a
    // borrowed pointer and must remain usable until Decompress has finished.
    std::unique_ptr<uint8_t[]> file;
    PVMediaFileReaderJPEG reader;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (status == ERROR_OKAY && resolution == SXMediaPlayerEnums::RESOLUTION_FULL) {
        status = ReadWholeFile(path, &file, &size);
        bytes = file.get();
    } else if (status == ERROR_OKAY) {
        // Here any nonzero result from Open is fatal, whereas GetFileInfoEx carries on with
        // whatever was read.
        if (reader.Open(path) != 0) {
            status = ERROR_FILE_IO;
        } else {
            const ScreennailRef screennail = reader.GetScreennailRef();
            bytes = screennail.bytes;
            size = screennail.length;
            // A file without a screennail fails the request; there is no fallback to the full
            // picture.
            if (bytes == nullptr || size == 0)
                status = ERROR_OP_FAILED;
        }
    }
    if (status == ERROR_OKAY) {
        DecodeTarget target{image, colorSpace, bitDepth, {}};
        status = Decompress(bytes, size, &target);
    }
    if (status != ERROR_OKAY)
        image->FillWithBlack();
    return status;
}

// Frame index, width and height are ignored: the thumbnail is the full picture at its own size, so
// a caller wanting a smaller one must scale it.
Status SXMediaPlayerImporterJPEGTurboJPEG::GetThumbnail(const std::string& path, unsigned int, unsigned int,
                                                        unsigned int, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth,
                                                        SXMediaPlayerImage* image) {
    return ReadImage(path, colorSpace, bitDepth, SXMediaPlayerEnums::RESOLUTION_FULL, image);
}

Status SXMediaPlayerImporterJPEGTurboJPEG::GetThumbnail(const std::string& path, unsigned int frameIndex,
                                                        unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth,
                                                        SXMediaPlayerImporterUserData*, SXMediaPlayerImage* image) {
    return GetThumbnail(path, frameIndex, width, height, colorSpace, bitDepth, image);
}

Status SXMediaPlayerImporterJPEGTurboJPEG::ImportSingleImageImmediate(const std::string& path, unsigned int,
                                                                      SXMediaPlayerEnums::ColorSpace colorSpace,
                                                                      SXMediaPlayerEnums::BitDepth bitDepth,
                                                                      SXMediaPlayerEnums::Resolution resolution,
                                                                      SXMediaPlayerImage* image,
                                                                      SXMediaPlayerEnums::ImageTypes, bool) {
    return ReadImage(path, colorSpace, bitDepth, resolution, image);
}

Status SXMediaPlayerImporterJPEGTurboJPEG::GetFileInfoEx(const std::string& path, SXMediaPlayerFileInfoVideoEx* info) {
    if (info == nullptr)
        return ERROR_INVALID_ARG;
    // A walk that ends early still leaves what it read; a size it did not
    // find (the walk ended before the frame header) comes from the JPEG
    // header, which fails for what the decoder cannot read.
    PVMediaFileReaderJPEG reader;
    reader.Open(path);
    unsigned int width = 0, height = 0;
    const int dimensions = reader.GetDimensions(&width, &height);
    // Only kNotAvailable leads to the header fallback; other failures end the call. Nothing is
    // written to info before both outcomes are settled, so a failed call leaves it unchanged.
    if (dimensions == PVMediaFileReaderResult::kNotAvailable) {
        if (StillImageInfo::ReadJPEGSize(path, &width, &height) != ERROR_OKAY)
            return ERROR_FILE_IO;
    } else if (dimensions != PVMediaFileReaderResult::kOkay) {
        return ERROR_FILE_IO;
    }
    unsigned int screennailWidth = 0, screennailHeight = 0;
    // The screennail is optional, so failing to get its size only zeroes both values, which makes
    // screennailFound false.
    if (reader.GetScreennailDimensions(&screennailWidth, &screennailHeight) != PVMediaFileReaderResult::kOkay)
        screennailWidth = screennailHeight = 0;
    info->numFrames = 1;
    info->frameRate = 0;
    info->frameScale = 0;
    info->frameWidth = width;
    info->frameHeight = height;
    info->codecFourCC = SXMediaPlayerFourCC::kJPEG;
    info->numStreams = 1;
    info->numStreamsFound = true;
    info->screennailWidth = screennailWidth;
    info->screennailHeight = screennailHeight;
    info->screennailFound = screennailWidth != 0 && screennailHeight != 0;
    return ERROR_OKAY;
}

void SXMediaPlayerImporterJPEGTurboJPEG::ScreennailScalingFactors(const SXMediaPlayerFileInfoVideoEx& info,
                                                                  SXMediaPlayerEnums::Resolution resolution,
                                                                  double verticalScale, double horizontalScale,
                                                                  double* verticalOut, double* horizontalOut) {
    // The zero checks guard the divisions below and leave the scales unchanged when there is no
    // screennail.
    if (info.screennailWidth != 0 && info.screennailHeight != 0 &&
        resolution == SXMediaPlayerEnums::RESOLUTION_SCREENNAIL) {
        // Compensates for the smaller picture: a frame height of 4000 over a screennail height of
        // 1000 turns a scale of 0.5 into 2.0. The casts keep the fraction that integer division
        // would lose.
        verticalScale *= static_cast<double>(info.frameHeight) / static_cast<double>(info.screennailHeight);
        horizontalScale *= static_cast<double>(info.frameWidth) / static_cast<double>(info.screennailWidth);
    }
    // Either output may be null when the caller needs only one factor.
    if (verticalOut)
        *verticalOut = verticalScale;
    if (horizontalOut)
        *horizontalOut = horizontalScale;
}
