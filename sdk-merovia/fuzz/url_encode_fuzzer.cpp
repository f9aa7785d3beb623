// Fuzzes the URL encoder and the query builder with arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kavro/merovia/pvsdk_merovia_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    char* encoded = nullptr;
    if (pvsdk_url_encode_string(&encoded, text.c_str()) == 0) {
        // Three bytes at most per byte in, and nothing that ends a URL.
        if (std::strlen(encoded) > 3 * std::strlen(text.c_str()) || std::strpbrk(encoded, " \r\n?&#"))
            __builtin_trap();
        pvsdk_merovia_free(encoded);
    }
    char* url = nullptr;
    if (pvsdk_create_baseurl_helper(&url, "%s/x/%s", "https://127.0.0.1", text.c_str()) == 0) {
        pvsdk_baseurl_add_param(&url, text.c_str(), text.c_str());
        pvsdk_baseurl_add_param_int(&url, "n", static_cast<int>(size));
        pvsdk_merovia_free(url);
    }
    return 0;
}
