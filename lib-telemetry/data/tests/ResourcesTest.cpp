// The catalogue of component and calculator kinds: every XML node name leads
// to exactly one kind, and the names that differ from their class names.
#include <gtest/gtest.h>

#include <set>

#include "kavro/telemetry_data/Resources.h"

namespace Kinetra {
namespace {

// One kind in the catalogue, as the addresses of its three strings. Taking an address does not
// need the string to be constructed yet, so the table does not depend on the order in which static
// objects of different source files are initialised. The strings themselves are read when a test
// runs, after that initialisation is over.
struct Row {
    // The key of the row: the one string of the three that has to differ from row to row.
    const std::string* xmlNodeName;
    // Has to be filled in, but two kinds with the same friendly name would still pass.
    const std::string* friendlyName;
    // Checked for being non-empty, nothing more.
    const std::string* description;
};

// The component kinds come first, from AnalogFace to GeoMapComponent, then the calculator kinds,
// from SpeedConverter to EGM96Converter. The list is kept by hand: a new kind needs a row in its
// group, and the matching term of the expected total below has to grow with it.
const Row kRows[] = {
    {&Resources::s_AnalogFace_XmlNodeName, &Resources::s_AnalogFace_FriendlyName, &Resources::s_AnalogFace_Description},
    {&Resources::s_Bar_XmlNodeName, &Resources::s_Bar_FriendlyName, &Resources::s_Bar_Description},
    {&Resources::s_Digit_XmlNodeName, &Resources::s_Digit_FriendlyName, &Resources::s_Digit_Description},
    {&Resources::s_DynamicGaugeText_XmlNodeName, &Resources::s_DynamicGaugeText_FriendlyName,
     &Resources::s_DynamicGaugeText_Description},
    {&Resources::s_GaugeImage_XmlNodeName, &Resources::s_GaugeImage_FriendlyName, &Resources::s_GaugeImage_Description},
    {&Resources::s_Gauge_XmlNodeName, &Resources::s_Gauge_FriendlyName, &Resources::s_Gauge_Description},
    {&Resources::s_GPlot_XmlNodeName, &Resources::s_GPlot_FriendlyName, &Resources::s_GPlot_Description},
    {&Resources::s_ImageNeedle_XmlNodeName, &Resources::s_ImageNeedle_FriendlyName,
     &Resources::s_ImageNeedle_Description},
    {&Resources::s_MapDot_XmlNodeName, &Resources::s_MapDot_FriendlyName, &Resources::s_MapDot_Description},
    {&Resources::s_MapComponent_XmlNodeName, &Resources::s_MapComponent_FriendlyName,
     &Resources::s_MapComponent_Description},
    {&Resources::s_PathMapComponent_XmlNodeName, &Resources::s_PathMapComponent_FriendlyName,
     &Resources::s_PathMapComponent_Description},
    {&Resources::s_Needle_XmlNodeName, &Resources::s_Needle_FriendlyName, &Resources::s_Needle_Description},
    {&Resources::s_StaticGaugeText_XmlNodeName, &Resources::s_StaticGaugeText_FriendlyName,
     &Resources::s_StaticGaugeText_Description},
    {&Resources::s_EllipseComponent_XmlNodeName, &Resources::s_EllipseComponent_FriendlyName,
     &Resources::s_EllipseComponent_Description},
    {&Resources::s_FilledEllipseComponent_XmlNodeName, &Resources::s_FilledEllipseComponent_FriendlyName,
     &Resources::s_FilledEllipseComponent_Description},
    {&Resources::s_FilledRectangleComponent_XmlNodeName, &Resources::s_FilledRectangleComponent_FriendlyName,
     &Resources::s_FilledRectangleComponent_Description},
    {&Resources::s_RectangleComponent_XmlNodeName, &Resources::s_RectangleComponent_FriendlyName,
     &Resources::s_RectangleComponent_Description},
    {&Resources::s_ArcComponent_XmlNodeName, &Resources::s_ArcComponent_FriendlyName,
     &Resources::s_ArcComponent_Description},
    {&Resources::s_PieComponent_XmlNodeName, &Resources::s_PieComponent_FriendlyName,
     &Resources::s_PieComponent_Description},
    {&Resources::s_MapPositionImage_XmlNodeName, &Resources::s_MapPositionImage_FriendlyName,
     &Resources::s_MapPositionImage_Description},
    {&Resources::s_NonLinearNeedle_XmlNodeName, &Resources::s_NonLinearNeedle_FriendlyName,
     &Resources::s_NonLinearNeedle_Description},
    {&Resources::s_NonLinearImageNeedle_XmlNodeName, &Resources::s_NonLinearImageNeedle_FriendlyName,
     &Resources::s_NonLinearImageNeedle_Description},
    {&Resources::s_AnimatedArcComponent_XmlNodeName, &Resources::s_AnimatedArcComponent_FriendlyName,
     &Resources::s_AnimatedArcComponent_Description},
    {&Resources::s_AnimatedPieComponent_XmlNodeName, &Resources::s_AnimatedPieComponent_FriendlyName,
     &Resources::s_AnimatedPieComponent_Description},
    {&Resources::s_NonLinearAnimatedArcComponent_XmlNodeName, &Resources::s_NonLinearAnimatedArcComponent_FriendlyName,
     &Resources::s_NonLinearAnimatedArcComponent_Description},
    {&Resources::s_NonLinearAnimatedPieComponent_XmlNodeName, &Resources::s_NonLinearAnimatedPieComponent_FriendlyName,
     &Resources::s_NonLinearAnimatedPieComponent_Description},
    {&Resources::s_ChartComponent_XmlNodeName, &Resources::s_ChartComponent_FriendlyName,
     &Resources::s_ChartComponent_Description},
    {&Resources::s_TickerTape_XmlNodeName, &Resources::s_TickerTape_FriendlyName, &Resources::s_TickerTape_Description},
    {&Resources::s_GeoMapComponent_XmlNodeName, &Resources::s_GeoMapComponent_FriendlyName,
     &Resources::s_GeoMapComponent_Description},
    {&Resources::s_SpeedConverter_XmlNodeName, &Resources::s_SpeedConverter_FriendlyName,
     &Resources::s_SpeedConverter_Description},
    {&Resources::s_DistanceTravelledCalculator_XmlNodeName, &Resources::s_DistanceTravelledCalculator_FriendlyName,
     &Resources::s_DistanceTravelledCalculator_Description},
    {&Resources::s_LinearInterpolator_XmlNodeName, &Resources::s_LinearInterpolator_FriendlyName,
     &Resources::s_LinearInterpolator_Description},
    {&Resources::s_MathCalculator_XmlNodeName, &Resources::s_MathCalculator_FriendlyName,
     &Resources::s_MathCalculator_Description},
    {&Resources::s_DegreesToCartesianConverter_XmlNodeName, &Resources::s_DegreesToCartesianConverter_FriendlyName,
     &Resources::s_DegreesToCartesianConverter_Description},
    {&Resources::s_PpmToRpmConverter_XmlNodeName, &Resources::s_PpmToRpmConverter_FriendlyName,
     &Resources::s_PpmToRpmConverter_Description},
    {&Resources::s_DistanceToSpeedCalculator_XmlNodeName, &Resources::s_DistanceToSpeedCalculator_FriendlyName,
     &Resources::s_DistanceToSpeedCalculator_Description},
    {&Resources::s_AveragingCalculator_XmlNodeName, &Resources::s_AveragingCalculator_FriendlyName,
     &Resources::s_AveragingCalculator_Description},
    {&Resources::s_HeadingCalculator_XmlNodeName, &Resources::s_HeadingCalculator_FriendlyName,
     &Resources::s_HeadingCalculator_Description},
    {&Resources::s_GPSAccelerationCalculator_XmlNodeName, &Resources::s_GPSAccelerationCalculator_FriendlyName,
     &Resources::s_GPSAccelerationCalculator_Description},
    {&Resources::s_HPAndTorqueCalculator_XmlNodeName, &Resources::s_HPAndTorqueCalculator_FriendlyName,
     &Resources::s_HPAndTorqueCalculator_Description},
    {&Resources::s_CurrentGearCalculator_XmlNodeName, &Resources::s_CurrentGearCalculator_FriendlyName,
     &Resources::s_CurrentGearCalculator_Description},
    {&Resources::s_PressureConverter_XmlNodeName, &Resources::s_PressureConverter_FriendlyName,
     &Resources::s_PressureConverter_Description},
    {&Resources::s_TemperatureConverter_XmlNodeName, &Resources::s_TemperatureConverter_FriendlyName,
     &Resources::s_TemperatureConverter_Description},
    {&Resources::s_UsePreviousValueCalculator_XmlNodeName, &Resources::s_UsePreviousValueCalculator_FriendlyName,
     &Resources::s_UsePreviousValueCalculator_Description},
    {&Resources::s_DeltaValueCalculator_XmlNodeName, &Resources::s_DeltaValueCalculator_FriendlyName,
     &Resources::s_DeltaValueCalculator_Description},
    {&Resources::s_LapSummaryCalculator_XmlNodeName, &Resources::s_LapSummaryCalculator_FriendlyName,
     &Resources::s_LapSummaryCalculator_Description},
    {&Resources::s_DistanceConverter_XmlNodeName, &Resources::s_DistanceConverter_FriendlyName,
     &Resources::s_DistanceConverter_Description},
    {&Resources::s_AngleConverter_XmlNodeName, &Resources::s_AngleConverter_FriendlyName,
     &Resources::s_AngleConverter_Description},
    {&Resources::s_AscentDescentCalculator_XmlNodeName, &Resources::s_AscentDescentCalculator_FriendlyName,
     &Resources::s_AscentDescentCalculator_Description},
    {&Resources::s_EGM96Converter_XmlNodeName, &Resources::s_EGM96Converter_FriendlyName,
     &Resources::s_EGM96Converter_Description},
};

// Collects the node names in a set while walking the table, so a name used twice is caught at its
// second row, and the total afterwards confirms how many different names there are.
TEST(ResourcesTest, EveryKindHasItsOwnXmlNodeName) {
    // Compares whole strings byte by byte, so "Arc" and "arc" would count as two names.
    std::set<std::string> names;
    for (const Row& row : kRows) {
        // Names the row in the output of a failed check, since the checks below are the same for
        // all rows.
        SCOPED_TRACE(*row.xmlNodeName);
        // A single empty name would get into the set like any other, so emptiness needs a check of
        // its own.
        EXPECT_FALSE(row.xmlNodeName->empty());
        EXPECT_FALSE(row.friendlyName->empty());
        EXPECT_FALSE(row.description->empty());
        // The second member of insert's result is false when the name is already there. If the
        // animated arc were also called "Arc", its row would print "twice: Arc", and the loop
        // would go on to report further duplicates in the same run.
        EXPECT_TRUE(names.insert(*row.xmlNodeName).second) << "twice: " << *row.xmlNodeName;
    }
    // 29 components and 21 calculators, 50 names in all. The two terms are kept apart so that each
    // can be checked against its group in the table. A duplicate lowers the size as well: one
    // repeated name among 50 rows gives 49. The terms are unsigned like the size they are compared
    // with.
    EXPECT_EQ(names.size(), 29u + 21u);
    // These two general names belong to no row of the table, so they are checked on their own.
    EXPECT_EQ(Resources::s_Component_FriendlyName, "Component");
    EXPECT_EQ(Resources::s_Calculator_FriendlyName, "Calculator");
}

// Pins the spelling of names that cannot all be worked out from the constant's name by one rule.
// The uniqueness test would not notice a renamed node as long as the new name was still unused;
// this one does.
TEST(ResourcesTest, NodeNamesThatDifferFromClassNames) {
    // Keeps the "Component" ending that the arc and the map kinds drop, so stripping the ending
    // everywhere would give the wrong name, "Chart".
    EXPECT_EQ(Resources::s_ChartComponent_XmlNodeName, "ChartComponent");
    EXPECT_EQ(Resources::s_ArcComponent_XmlNodeName, "Arc");
    // Both text kinds lose the "Gauge" in the middle. The static one is further shortened to the
    // bare "Text", so "StaticText" would not match.
    EXPECT_EQ(Resources::s_DynamicGaugeText_XmlNodeName, "DynamicText");
    EXPECT_EQ(Resources::s_StaticGaugeText_XmlNodeName, "Text");
    // Loses its "Gauge" prefix, whereas the text kinds lose the word from the middle.
    EXPECT_EQ(Resources::s_GaugeImage_XmlNodeName, "Image");
    // "Map" is also the ending of "PathMap" and "GeoMap", so the three can be told apart by the
    // whole name but not by a search for "Map" within it.
    EXPECT_EQ(Resources::s_MapComponent_XmlNodeName, "Map");
    EXPECT_EQ(Resources::s_PathMapComponent_XmlNodeName, "PathMap");
    // Has no ending to drop: the node name equals the constant's own prefix.
    EXPECT_EQ(Resources::s_TickerTape_XmlNodeName, "TickerTape");
    EXPECT_EQ(Resources::s_GeoMapComponent_XmlNodeName, "GeoMap");
    // A friendly name this time. It contains spaces and a slash, which an XML element name cannot
    // have, so it could not stand in for the node name.
    EXPECT_EQ(Resources::s_AscentDescentCalculator_FriendlyName, "Ascent / Descent Calculator");
    // The capitals and digits stay as they are in the constant's name.
    EXPECT_EQ(Resources::s_EGM96Converter_XmlNodeName, "EGM96Converter");
}

}  // namespace
}  // namespace Kinetra
