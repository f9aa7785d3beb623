// Arbitrary bytes as the codec's override file, read through
// Get3DDisplayType: never a crash, a hang, an out-of-bounds read or a leak,
// and always one of the display types of its table.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"

namespace {

std::string File;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private home: no preference, so the default file is read.
    char pattern[] = "/tmp/kavro-override-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::string home = made ? made : "/tmp";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const std::string folder = home + "/Sorvex";
    mkdir(folder.c_str(), 0700);
    File = folder + "/override.colr";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(File.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    const unsigned type = SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType();
    // A single bit from 8 (the eyes) to 131072 (free view).
    if (type < 8 || type > 0x20000 || (type & (type - 1)) != 0)
        abort();
    return 0;
}
