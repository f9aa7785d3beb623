// The player's gauge template and gauge lists: the overlay engine's JSON
// lists as they stand, and 4 where the engine refuses, once the engine has
// started on a data folder with one template (the shipped data, a template
// of one gauge). The engine's template manager takes its folder when first
// used, so nothing here asks for a list before the start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "kavro/player/SXMediaPlayer.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;
using namespace SXMediaPlayerError;

TEST(GaugeLists, ForwardTheOverlayEnginesJsonAndTurnRefusalsInto4) {
    kt::TempDir data;
    kt::run({"cp", "-r", Kinetra::ShippedDataDirectory() + "/.", data.path()});
    for (const char* folder : {"Templates", "Templates/Trip", "Templates/Trip/Gauges", "Templates/Trip/Gauges/Speed"})
        ASSERT_EQ(mkdir(data.file(folder).c_str(), 0755), 0) << folder;
    kt::writeFile(
        data.file("Templates/Trip/template.cdp"),
        R"(<Template metric="True"><GaugeSettings><Gauge name="Speed" transparency="1" x="10" y="20"/></GaugeSettings>)"
        "</Template>");
    kt::writeFile(data.file("Templates/Trip/Gauges/Speed/gauge.xml"),
                  R"(<Gauge width="40" height="30"><Components><FilledRectangle x="0" y="0" width="40" height="30" )"
                  R"(transparency="1" red="255" green="0" blue="0"/></Components></Gauge>)");
    testing::internal::CaptureStdout();
    ASSERT_EQ(SXMediaPlayerRendererVisual::InitializeTelemetryRenderEngine(data.path()), ERROR_OKAY);
    const std::string log = testing::internal::GetCapturedStdout();

    std::string json;
    ASSERT_EQ(SXMediaPlayer::GetGaugeTemplateListJSON("en", json), ERROR_OKAY);
    EXPECT_EQ(json, R"([{"template_name":"Trip","template_localized_name":"Trip","template_metric":"true"}])") << log;
    ASSERT_EQ(SXMediaPlayer::GetGaugeNamesFromTemplateJSON("en", "Trip", json), ERROR_OKAY);
    EXPECT_EQ(json, R"([{"gauge_name":"Speed","gauge_localized_name":"Speed"}])");
    EXPECT_EQ(SXMediaPlayer::GetGaugeNamesFromTemplateJSON("en", "trip", json), ERROR_INVALID_OP);
    EXPECT_EQ(json, R"([{"gauge_name":"Speed","gauge_localized_name":"Speed"}])");
}

}  // namespace
