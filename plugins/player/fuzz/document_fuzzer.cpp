// Arbitrary text through the player facade's document checks, then both
// telemetry rewrites over whatever the checks remembered.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/playerplugin/PlayListDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlayListDocument document;
    if (document.Read(std::string(reinterpret_cast<const char*>(data), size), false) ==
        SXMediaPlayerError::ERROR_OKAY) {
        document.DisableTelemetry();
        document.RestoreTelemetry();
        (void)document.AnyTelemetryEnabled();
    }
    return 0;
}
