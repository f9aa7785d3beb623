/*
 * Reads a still image's width and height from its header. Both public functions pass a
 * format-specific reader to WithFile, which opens and closes the file and sets the caller's
 * outputs only on success. Both libraries report fatal errors by a long jump, which each reader
 * catches to free its library state and return false.
 */
#include "StillImageInfo.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

using namespace SXMediaPlayerError;

namespace {

// libjpeg's error manager with a way back out of the library.
struct JPEGErrors {
    // Must stay the first member: libjpeg keeps only a pointer to the manager, and JumpBack casts
    // that pointer back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// Replaces libjpeg's default handler, which would end the process. An error_exit handler must not
// return to the library.
[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JPEGErrors*>(info->err)->back, 1);
}

void Quiet(j_common_ptr) {}

// Reads the header of an open file. Only plain C objects live between the
// setjmp and the library calls that may jump back.
bool JPEGHeader(std::FILE* file, unsigned int* width, unsigned int* height) {
    jpeg_decompress_struct info;
    JPEGErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    errors.manager.output_message = Quiet;
    // Set before jpeg_create_decompress, because that call can already report an error and would
    // otherwise jump to an unset buffer.
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        *width = info.image_width;
        *height = info.image_height;
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

bool PNGHeader(std::FILE* file, unsigned int* width, unsigned int* height) {
    png_byte signature[8];
    // These eight bytes are consumed here, which is why png_set_sig_bytes must tell libpng not to
    // expect them again.
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // With no error handlers given, libpng jumps here on an error in the calls below; both structs
    // are then freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

template <typename Reader>
SXMediaPlayerError::Type WithFile(const std::string& path, unsigned int* width, unsigned int* height, Reader read) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return ERROR_FILE_IO;
    unsigned int w = 0, h = 0;
    const bool ok = read(file, &w, &h);
    std::fclose(file);
    // A zero width or height counts as failure, even when the reader accepted the header.
    if (!ok || w == 0 || h == 0)
        return ERROR_FILE_IO;
    *width = w;
    *height = h;
    return ERROR_OKAY;
}

}  // namespace

SXMediaPlayerError::Type StillImageInfo::ReadJPEGSize(const std::string& path, unsigned int* width,
                                                      unsigned int* height) {
    return WithFile(path, width, height, JPEGHeader);
}

SXMediaPlayerError::Type StillImageInfo::ReadPNGSize(const std::string& path, unsigned int* width,
                                                     unsigned int* height) {
    return WithFile(path, width, height, PNGHeader);
}
