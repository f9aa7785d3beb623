// Reads arbitrary bytes as a waveform cache file and asks for its size and
// for waveform JSON of several sizes. Nothing may crash, hang, read out of
// bounds or allocate more than the file's samples.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kavro/render/SXMediaPlayerGenericBuffer.h"
#include "kavro/render/SXMediaPlayerWaveformUtilities.h"

namespace {

const std::string& CachePath() {
    static const std::string path = [] {
        const char* dir = getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/kavro-waveform-fuzz-" + std::to_string(getpid()) + ".bin";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using W = SXMediaPlayerWaveformUtilities;
    const std::string& path = CachePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    unsigned int n = 0;
    W::GetWaveformSize(path, &n);
    SXMediaPlayerGenericBuffer buf;
    if (W::ReadWaveformCache(path, buf, &n) == 0) {
        std::string json;
        W::GetDataJSON(n, buf, &json);
        if (n >= 2) {
            W::CalculateTotalPower(buf);
            W::CalculateDownsampledNormalizedPowerData(n / 4 + 1, buf);
        }
    }
    W::ClearCacheData();
    for (unsigned int count : {0u, 1u, 3u, 100u, n / 2, n, n + 1}) {
        std::string json;
        W::GetNormalizedAudioWaveformData(path, count, &json);
    }
    W::ClearCacheData();
    std::remove(path.c_str());
    return 0;
}
