// The engine statics object: the retiming kit beside this program, the
// overlay engine from the application's "telemetrydata" (the overlay
// engine's shipped data in a bundle under KAVRO_APP_ROOT), and the overlay
// folder copied into the application data once per process. The statics
// are process-wide, so the steps run in order in one test.
#include <gtest/gtest.h>

#include <filesystem>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/playerplugin/KavroEditQtGlobalStatics.h"
#include "kavro/testing/Support.h"

namespace {

namespace T = kavro::testing;
namespace fs = std::filesystem;

// Writes a file, making its folders.
bool Write(const std::string& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    return T::writeFile(path, text);
}

// An application root whose bundle holds `telemetry` as its telemetrydata
// (none when empty).
std::string MakeApplication(const T::TempDir& dir, const std::string& name, const std::string& telemetry) {
    const std::string app = dir.file(name);
    EXPECT_TRUE(T::writeBundle(app, "com.Kavro.kavroapp", "bin/kavro-host"));
    if (!telemetry.empty()) {
        fs::create_directories(app + "/Resources");
        fs::copy(telemetry, app + "/Resources/telemetrydata", fs::copy_options::recursive);
    }
    return app;
}

TEST(EngineStatics, AcquiredOnceAndTelemetrySetUpAfterSuccess) {
    // The run mode is not what is looked at here: the probe the shared
    // context would make (minutes of filtering under the sanitizers) is
    // skipped.
    kil_force_runmode(KIL_RUNMODE_CPU);
    T::TempDir dir;
    T::ScopedEnv env;
    env.set("HOME", dir.file("home"));
    // The install folder: the shipped data and what the copy expects.
    const std::string install = dir.file("install");
    fs::copy(KAVRO_TELEMETRY_SOURCE_DATA, install, fs::copy_options::recursive);
    ASSERT_TRUE(Write(install + "/Templates/KavroSpeedoMapAndElevation/template.cdp", "<Template/>"));
    ASSERT_TRUE(Write(install + "/DataProfiles/KavroGPS5.xml", "<profile>new</profile>"));
    const std::string dataTypes = T::readFile(install + "/Settings/DataTypes.xml");
    ASSERT_FALSE(dataTypes.empty());

    KavroEditQtGlobalStatics statics(nullptr);
    EXPECT_FALSE(statics.StaticsAcquired());
    // Without telemetry data the overlay engine does not start; a later call
    // runs every step again.
    env.set("KAVRO_APP_ROOT", MakeApplication(dir, "Bare.app", ""));
    EXPECT_FALSE(statics.AcquireStatics(1));
    EXPECT_FALSE(statics.StaticsAcquired());

    const std::string app = MakeApplication(dir, "Kavro.app", install);
    env.set("KAVRO_APP_ROOT", app);
    EXPECT_TRUE(statics.AcquireStatics(1));
    EXPECT_TRUE(statics.StaticsAcquired());
    EXPECT_FALSE(statics.AcquireStatics(1)) << "already acquired";
    EXPECT_TRUE(statics.StaticsAcquired());

    // A data folder that cannot be made: false, and the next call tries again.
    ASSERT_TRUE(T::writeFile(dir.file("data-is-a-file"), "x"));
    env.set("XDG_DATA_HOME", dir.file("data-is-a-file"));
    EXPECT_FALSE(statics.SetupTelemetry());
    const std::string data = dir.file("data");
    env.set("XDG_DATA_HOME", data);
    const std::string telemetry = data + "/com.Kavro.kavroapp/telemetry";
    ASSERT_TRUE(Write(telemetry + "/DataProfiles/KavroGPS5.xml", "<profile>old</profile>"));
    ASSERT_TRUE(Write(telemetry + "/Settings/DataTypes.xml", "<kept/>"));
    EXPECT_TRUE(statics.SetupTelemetry());
    // The profile is refreshed; what exists is kept; the templates copied.
    EXPECT_EQ(T::readFile(telemetry + "/DataProfiles/KavroGPS5.xml"), "<profile>new</profile>");
    EXPECT_EQ(T::readFile(telemetry + "/Settings/DataTypes.xml"), "<kept/>");
    EXPECT_EQ(T::readFile(telemetry + "/Templates/KavroSpeedoMapAndElevation/template.cdp"), "<Template/>");
    // Once per process: a second call touches nothing.
    fs::remove_all(telemetry);
    EXPECT_TRUE(statics.SetupTelemetry());
    EXPECT_FALSE(fs::exists(telemetry));
}

}  // namespace
