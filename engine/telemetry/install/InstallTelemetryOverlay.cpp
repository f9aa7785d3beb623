// Compiled into every program that links the engine: installs the telemetry
// entries as the maker of the model's telemetry overlays before main, so that
// video entries can hold overlays wherever the engine runs.
#include "kavro/telemetry/SXMediaPlayerTelemetryEntry.h"

namespace {

struct TelemetryOverlayInstaller {
    TelemetryOverlayInstaller() { SXMediaPlayerTelemetryEntry::InstallTelemetryOverlayMaker(); }
} installer;

}  // namespace
