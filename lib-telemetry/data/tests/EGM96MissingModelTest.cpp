// Without coefficient files the geoid converter traces the failure once and
// passes the GPS altitude through unchanged (the model is read once per
// process, so this case has a program of its own).
#include <gtest/gtest.h>

#include "TableHolder.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/EGM96Converter.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

TEST(EGM96MissingModelTest, PassesTheAltitudeThrough) {
    kt::TempDir empty;
    Settings::ApplicationSettings::getSingleton().setApplicationDirectory(empty.path());
    auto table = testing::MakeTable({"Time", "Lon", "Lat", "Alt"},
                                    {{0, 8.5, 47.1, 500}, {1, 0, 0, 100}, {2, 151.2, -33.9, 900}});
    EGM96Converter converter;
    converter.setInputGPSLongitudeColumnName("Lon");
    converter.setInputGPSLatitudeColumnName("Lat");
    converter.setInputGPSAltitudeMetersColumnName("Alt");
    ::testing::internal::CaptureStdout();
    converter.Initialize(table.get());
    converter.Initialize(table.get());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "EGM96Converter: no geoid model (cannot read '" + empty.file("CORCOEF") +
                       "'); altitudes are passed through unchanged.\n");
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
