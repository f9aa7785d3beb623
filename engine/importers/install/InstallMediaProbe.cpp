// Compiled into every program that links the engine: installs the importers'
// answers to the model's questions about media files before main, so that
// the entries can probe files wherever the engine runs.
#include "kavro/importers/SXMediaPlayerImporterManager.h"

namespace {

struct MediaProbeInstaller {
    MediaProbeInstaller() { SXMediaPlayerImporterManager::InstallMediaProbe(); }
} installer;

}  // namespace
