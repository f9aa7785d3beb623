/*
 * Creates text layouts through one process-wide function that is installed at run time; while none
 * is installed, Create returns null.
 */
#include "kavro/entries/SXMediaPlayerTextLayout.h"

#include <atomic>

namespace {

std::atomic<SXMediaPlayerTextLayout::Maker> installed{nullptr};

}  // namespace

void SXMediaPlayerTextLayout::Install(Maker maker) {
    installed.store(maker);
}

std::unique_ptr<SXMediaPlayerTextLayout> SXMediaPlayerTextLayout::Create(
    const SXMediaPlayerStringAttribute& attribute) {
    const Maker maker = installed.load();
    return maker ? maker(attribute) : nullptr;
}
