// Reads arbitrary bytes as a trebulon image file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavro/tarnwell/trebulon/Firmware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr ? tmp : "/tmp") + "/trebulon-fuzz-" + std::to_string(::getpid()) + ".bin";
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::shared_ptr<kavro::tarnwell::trebulon::Firmware> image;
    if (kavro::tarnwell::trebulon::Firmware::getFirmware(path, image) == kavro::tarnwell::SUCCESS) {
        // Touch what a download sends.
        volatile unsigned char sink = image->deviceHeader()[image->deviceHeaderLength() - 1];
        if (image->imageByteCount() > 0) {
            sink = image->imageBytes()[image->imageByteCount() - 1];
        }
        (void)sink;
    }
    return 0;
}
