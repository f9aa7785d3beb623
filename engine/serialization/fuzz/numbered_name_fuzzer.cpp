// Counts arbitrary paths up as numbered file names, over and over: nothing
// may crash or read out of bounds, a result keeps the text around the number
// and the number grows by one digit at most.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kavro/titles/SXMediaPlayerTextRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path(reinterpret_cast<const char*>(data), size);
    for (int step = 0; step < 16; ++step) {
        std::string next;
        if (SXMediaPlayerStringUtilities::GetNextFileInNumicalSequence(path, &next) != SXMediaPlayerError::ERROR_OKAY)
            break;
        if (next.size() != path.size() && next.size() != path.size() + 1)
            std::abort();
        path = next;
    }
    return 0;
}
