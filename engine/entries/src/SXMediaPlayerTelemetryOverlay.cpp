/*
 * Forwards overlay creation to one process-wide maker, held by pointer and not owned; with none
 * installed both Make calls return null. Copy bypasses the maker and has the source clone itself.
 */
#include "kavro/entries/SXMediaPlayerTelemetryOverlay.h"

#include <atomic>

namespace {

std::atomic<SXMediaPlayerTelemetryOverlay::Maker*> installed{nullptr};

}  // namespace

using Overlay = SXMediaPlayerTelemetryOverlay;

void Overlay::InstallMaker(Maker* maker) {
    installed.store(maker);
}

Overlay* Overlay::Make() {
    Maker* maker = installed.load();
    return maker ? maker->Make() : nullptr;
}

Overlay* Overlay::Make(SXMediaPlayerSerializationObject* node) {
    Maker* maker = installed.load();
    return maker ? maker->Make(node) : nullptr;
}

Overlay* Overlay::Copy(Overlay* source, bool deep, bool configure) {
    return source ? source->Clone(deep, configure) : nullptr;
}
