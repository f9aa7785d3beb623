#include "H264SharedContext.h"

#include <atomic>

namespace {
std::atomic<kgl_context*> shared{nullptr};
}

kgl_context* H264SharedContext() {
    return shared.load();
}

void H264SetSharedContext(kgl_context* context) {
    shared = context;
}
