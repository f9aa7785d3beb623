// Reads arbitrary bytes as a JPEG and as a PNG still through the importer
// manager's file information. Nothing may crash, hang or read out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kavro/importers/SXMediaPlayerImporterManager.h"

namespace {

void ReadAs(const uint8_t* data, size_t size, const char* extension) {
    const std::string path = "/tmp/kavro_still_fuzz_" + std::to_string(getpid()) + extension;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    SXMediaPlayerFileInfoVideoEx info;
    SXMediaPlayerImporterManager::GetFileInfoEx(path, &info);
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAs(data, size, ".jpg");
    ReadAs(data, size, ".png");
    return 0;
}
