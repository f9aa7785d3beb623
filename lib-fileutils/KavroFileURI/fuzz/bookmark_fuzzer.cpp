// Location bytes arrive from other components over the bus: decoding them,
// and parsing URL texts, must never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/fileutils/KavroFileURL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool stale = false;
    auto loc = KavroFileURIObj::CreateKavroFileURI(data, size, &stale, nullptr);
    static_cast<void>(loc->URLString());
    static_cast<void>(loc->KavroFileURIByDeletingLastPathComponent());
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (KavroFileURLRef url = KavroFileURL::URLWithString(text)) {
        static_cast<void>(url->AbsoluteString());
        static_cast<void>(url->PathExtension());
    }
    return 0;
}
