// Reads arbitrary bytes as a vorten image file, through the internal (DFU)
// reader and the external (hex text) reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavro/tarnwell/vorten/Firmware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kavro::tarnwell::vorten;
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr ? tmp : "/tmp") + "/vorten-fuzz-" + std::to_string(::getpid()) + ".bin";
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    auto internal = std::make_shared<Firmware>();
    if (InternalFirmwareUtils::getFirmware(path, internal) == kavro::tarnwell::SUCCESS && !internal->data.empty()) {
        volatile unsigned char sink = internal->data.back();
        (void)sink;
    }
    auto external = std::make_shared<Firmware>();
    if (ExternalFirmwareUtils::getFirmware(path, external) == kavro::tarnwell::SUCCESS) {
        volatile unsigned char sink = external->data.back();
        (void)sink;
    }
    return 0;
}
