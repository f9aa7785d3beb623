// Decodes arbitrary bytes as a JPEG file through the importer's ReadImage,
// the whole file at 8 and 16 bits and the screennail the camera parser
// finds. Nothing may crash, hang or read out of bounds. Inputs whose header
// names a frame beyond 4096 x 4096 are not decoded: their buffers would
// pass the fuzzer's memory limit without telling anything new.
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kavro/importers/PVMediaFileReaderJPEG.h"
#include "kavro/importers/SXMediaPlayerImporterJPEGTurboJPEG.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace {

bool SmallEnough(const uint8_t* data, size_t size) {
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr)
        return false;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const int status =
        tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling, &colorspace);
    tjDestroy(handle);
    // A header libjpeg-turbo cannot read is refused by ReadImage before it
    // allocates anything.
    return status != 0 || (width <= 4096 && height <= 4096);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/tmp/kavro_jpeg_read_fuzz_" + std::to_string(getpid()) + ".jpg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (SmallEnough(data, size)) {
        SXMediaPlayerImage image;
        SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(path, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                      SXMediaPlayerEnums::BITDEPTH_8,
                                                      SXMediaPlayerEnums::RESOLUTION_FULL, &image);
        SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(path, SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST,
                                                      SXMediaPlayerEnums::BITDEPTH_16,
                                                      SXMediaPlayerEnums::RESOLUTION_FULL, &image);
    }
    PVMediaFileReaderJPEG reader;
    reader.Open(path);
    const ScreennailRef screennail = reader.GetScreennailRef();
    if (screennail.bytes != nullptr && SmallEnough(screennail.bytes, screennail.length)) {
        SXMediaPlayerImage image;
        SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(path, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                      SXMediaPlayerEnums::BITDEPTH_8,
                                                      SXMediaPlayerEnums::RESOLUTION_SCREENNAIL, &image);
    }
    std::remove(path.c_str());
    return 0;
}
