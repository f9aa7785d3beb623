#include "kavro/overlay/KinetraApi.h"

#include <atomic>

namespace Kinetra {
namespace {
std::atomic<bool> initialized{false};
}

int KinetraApi::Initialize(const char* dataFolder, bool) {
    if (dataFolder == nullptr || dataFolder[0] == '\0')
        return 1;
    bool expected = false;
    return initialized.compare_exchange_strong(expected, true) ? 0 : 2;
}

bool KinetraApi::IsInitialized() {
    return initialized.load();
}

}  // namespace Kinetra
