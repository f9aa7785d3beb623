// Reads arbitrary bytes as a camera still through the JPEG parser: the
// marker walk, the EXIF block, the maker note and both screennail layouts.
// Nothing may crash, hang or read out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kavro/importers/PVMediaFileReaderJPEG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/tmp/kavro_jpeg_parser_fuzz_" + std::to_string(getpid()) + ".jpg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    {
        PVMediaFileReaderJPEG reader;
        reader.Open(path);
        unsigned int width = 0, height = 0;
        reader.GetDimensions(&width, &height);
        bool spotmark = false;
        reader.readSpotmarkTag(spotmark);
        unsigned char compressed[64];
        unsigned int read = 0;
        reader.readCompressedBytes(compressed, sizeof compressed, read);
        reader.GetScreennailDimensions(&width, &height);
        Screennail* copy = nullptr;
        if (reader.GetScreennail(&copy) == 0)
            reader.DestroyScreennail(copy);
    }
    std::remove(path.c_str());
    return 0;
}
