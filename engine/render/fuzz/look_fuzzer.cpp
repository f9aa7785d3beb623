// Arbitrary bytes as a look file, read through the shared context's colour
// map cache in CPU mode: never a crash, an out-of-bounds read or a leak.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

namespace {

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/kavro-look-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kil_force_runmode(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "look.look";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    shared->setLutDirectory(Folder());
    shared->getColormap("look", nullptr);
    // Frees whatever was cached.
    SXGlobalOpenGLContext::teardown();
    return 0;
}
