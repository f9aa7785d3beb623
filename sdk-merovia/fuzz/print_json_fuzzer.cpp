// Fuzzes the masked JSON printer with arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/merovia/pvsdk_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        // Every record passes the filters, into a sink that drops it.
        pvsdk_merovia_debug_set_component_mask(0xffffffffu);
        pvsdk_merovia_debug_set_level(0xffu);
        pvsdk_merovia_debug_set_mode(8);
        pvsdk_merovia_debug_register_callback([](const char*) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    pvsdk_http_print_json_string(8, 1, text.c_str(), "fuzz", size % 2 ? "input" : nullptr);
    return 0;
}
