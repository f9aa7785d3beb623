// Without coefficient files or the EGM96 grid the geoid converter says so
// once in the process log (not on standard output) and passes the GPS
// altitude through unchanged (the model is read once per process, so this
// case has a program of its own).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TableHolder.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/kcore/kcore_debug.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/EGM96Converter.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// The lines the process log hands its callback (one thread here).
std::vector<std::string> gLogLines;
void CollectLogLine(const char* line) {
    gLogLines.push_back(line);
}

TEST(EGM96MissingModelTest, SaysSoInTheLogAndPassesTheAltitudeThrough) {
    kt::TempDir empty;
    Settings::ApplicationSettings::getSingleton().setApplicationDirectory(empty.path());
    auto table = testing::MakeTable({"Time", "Lon", "Lat", "Alt"},
                                    {{0, 8.5, 47.1, 500}, {1, 0, 0, 100}, {2, 151.2, -33.9, 900}});
    EGM96Converter converter;
    converter.setInputGPSLongitudeColumnName("Lon");
    converter.setInputGPSLatitudeColumnName("Lat");
    converter.setInputGPSAltitudeMetersColumnName("Alt");
    // Every level of the process log, to the callback.
    kcore::Logger::configDebugLog(32, 0, 3, 8, "");
    ASSERT_NE(kcore::Logger::getLogger(), nullptr);
    kcore_debug_register_callback(kcore::Logger::getLogger()->getCore(), &CollectLogLine);
    ::testing::internal::CaptureStdout();
    converter.Initialize(table.get());
    converter.Initialize(table.get());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    kcore::Logger::configDebugLog(0, 0, 0, 0, "");
    ASSERT_EQ(gLogLines.size(), 1u);
    EXPECT_NE(gLogLines[0].find("[NOTICE]: EGM96Converter: no geoid model (cannot read '" + empty.file("CORCOEF") +
                                "'; cannot read '" + empty.file("egm96_15.gtx") +
                                "'); altitudes are passed through unchanged."),
              std::string::npos)
        << gLogLines[0];
    EXPECT_FALSE(EGM96Converter::IsModelLoaded());
    EXPECT_EQ(converter.GetValueAtRowIndex(table.get(), 0, 0), 500);
    EXPECT_EQ(converter.GetValueAtRowIndex(table.get(), 1, 0), 100);
    EXPECT_EQ(converter.GetMin(table.get(), 0), 100);
    EXPECT_EQ(converter.GetMax(table.get(), 0), 900);
    EXPECT_EQ(converter.GetAverage(table.get(), 0), 500);

    // Files written later are not read: the model is never reloaded.
    ASSERT_TRUE(kt::writeFile(empty.file("CORCOEF"), "0 0 1 1\n"));
    ASSERT_TRUE(kt::writeFile(empty.file("EGM96"), "2 0 1e-6 0 0 0\n"));
    EGM96Converter later;
    later.setInputGPSLongitudeColumnName("Lon");
    later.setInputGPSLatitudeColumnName("Lat");
    later.setInputGPSAltitudeMetersColumnName("Alt");
    later.Initialize(table.get());
    EXPECT_EQ(later.GetValueAtRowIndex(table.get(), 2, 0), 900);
}

}  // namespace
}  // namespace Kinetra
