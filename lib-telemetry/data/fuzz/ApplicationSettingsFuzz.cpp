// The application settings file read, written and read again: the values
// of the second reading must be those of the first, whatever the file
// held. Only std::exceptions may leave the library.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "kavro/telemetry_data/ApplicationSettings.h"

namespace {

using Kinetra::Settings::ApplicationSettings;

std::string g_file;

void Setup() {
    // The diagnostic lines go to standard output; libFuzzer reports on
    // standard error.
    if (!std::freopen("/dev/null", "w", stdout)) {
        std::abort();
    }
    static char folder[] = "/dev/shm/kavro-app-settings-fuzz.XXXXXX";
    if (!mkdtemp(folder) || mkdir((std::string(folder) + "/Settings").c_str(), 0700) != 0) {
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    ApplicationSettings::getSingleton().setDataDirectory(folder);
    g_file = std::string(folder) + "/" + ApplicationSettings::APP_SETTINGS_FILENAME;
}

struct Values {
    int version;
    std::string projects, videoExport;
    bool debugGraphs;
    double gpsOffset;

    explicit Values(const ApplicationSettings& s)
        : version(s.getVersion()),
          projects(s.getProjectsDir()),
          videoExport(s.getVideoExportDir()),
          debugGraphs(s.getDebugWriteGraphFiles()),
          gpsOffset(s.getChaseCamGPSDataOffset()) {}

    // Returns: whether the values are the same, the offset judged by the
    // caller.
    bool SameBut(const Values& o, bool sameOffset) const {
        return version == o.version && projects == o.projects && videoExport == o.videoExport &&
               debugGraphs == o.debugGraphs && sameOffset;
    }
    bool operator==(const Values& o) const {
        // Bit for bit: a saved number must read back as itself.
        return SameBut(o, std::memcmp(&gpsOffset, &o.gpsOffset, sizeof gpsOffset) == 0);
    }
    std::string Text() const {
        char offset[64];
        std::snprintf(offset, sizeof offset, "%.17g", gpsOffset);
        return std::to_string(version) + " [" + projects + "] [" + videoExport + "] " +
               (debugGraphs ? "debug " : "") + offset;
    }
};

// Saves the settings and reads them back, other values set in between so
// that the reading shows what the file holds.
Values SavedAndRead(ApplicationSettings& settings) {
    const Values saved(settings);
    settings.Save();
    settings.setProjectsDir("elsewhere");
    settings.setVideoExportDir("elsewhere");
    settings.setDebugWriteGraphFiles(!saved.debugGraphs);
    settings.Load();
    return Values(settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::abort();
    }
    ApplicationSettings& settings = ApplicationSettings::getSingleton();
    settings.Load();
    const Values first(settings);
    const Values second = SavedAndRead(settings);
    const Values third = SavedAndRead(settings);
    // The file keeps six decimals of the offset: the first saving may round
    // it, the next ones change nothing.
    const bool rounded = std::fabs(second.gpsOffset - first.gpsOffset) <= 5e-7;
    if (!first.SameBut(second, rounded) || !(second == third)) {
        std::fprintf(stderr, "settings read back differ from those written: %s / %s / %s\n",
                     first.Text().c_str(), second.Text().c_str(), third.Text().c_str());
        std::abort();
    }
    unlink(g_file.c_str());
    return 0;
}
