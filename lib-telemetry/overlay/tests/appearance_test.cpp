// Appearance records: the text they write back against the text they read
// (both read by xmllint), configured alpha and its truncation, clones that
// share nothing, resizing floors, range configuration (fitted to the data,
// restricted ends, synchronised with a range-carrying parent, sweeps too
// small for a step) and step lists, including counts that overstate the
// steps present.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "Xmllint.h"
#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/ChartComponent.h"
#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

struct Element {
    XMLTools::Doc doc;
    pugi::xpath_node node;
    explicit Element(const std::string& attributes) {
        doc = XMLTools::LoadXmlDocSafely("<E " + attributes + "/>");
        node = pugi::xpath_node(doc->first_child());
    }
};

TEST(AppearanceRecords, WrittenBackAsRead) {
    const std::string attributes =
        R"(syncValueRangeWithParent="False" syncAngleRangeWithParent="False" autoMinValue="True" )"
        R"(restrictMinValue="False" lowestMinValue="-5.500000" highestMinValue="100.000000" minValue="0.250000" )"
        R"(autoMaxValue="False" restrictMaxValue="True" lowestMaxValue="10.000000" highestMaxValue="1000000.000000" )"
        R"(maxValue="240.000000" minAngle="-225.000000" maxAngle="45.000000" )"
        R"(stepCount="2" stepValue0="10.000000" stepAngle0="-200.000000" stepValue1="60.125000" stepAngle1="0.500000" )"
        R"(penWidth="2.500000" transparency="0.750000" red="255" green="128" blue="0" )"
        R"(startTransparency="1.000000" startRed="300" startGreen="-1" startBlue="7" )"
        R"(minorTickUnit="2.000000" minorTickLength="12.000000" minorTickPenWidth="1.000000" )"
        R"(minorTickTransparency="0.500000" minorTickRed="1" minorTickGreen="2" minorTickBlue="3")";
    kt::TempDir dir;
    const std::string in = dir.file("in.xml");
    ASSERT_TRUE(kt::writeFile(in, "<E " + attributes + "/>\n"));
    const auto source = XMLTools::LoadXPathDocSafely(in);
    const pugi::xpath_node node(source->first_child());
    AnalogRangeSettings range(node);
    AnalogStepSettings steps(node);
    PenSettings pen(node, "");
    ColorSettings start(node, "start");
    AnalogTickSettings ticks(node, "minor");

    auto out = std::make_shared<pugi::xml_document>();
    const pugi::xml_node e = out->append_child("E");
    range.Serialize(out, e);
    steps.Serialize(out, e);
    pen.Serialize(out, e, "");
    start.Serialize(out, e, "start");
    ticks.Clone()->Serialize(out, e, "minor");
    const std::string written = dir.file("out.xml");
    ASSERT_TRUE(XMLTools::SaveDocSafely(out, written));
    const std::string expected = testing::XPath(in, "/E/@*");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(testing::XPath(written, "/E/@*"), expected);
}

TEST(AppearanceRecords, MissingRequiredAttributeThrows) {
    Element e(R"(transparency="1" red="1" green="2")");
    ColorSettings color;
    EXPECT_THROW(color.DeSerialize(e.node, ""), KTException);
    EXPECT_EQ(color.getGreen(), 2);  // read before the failing attribute
    EXPECT_THROW(PenSettings(e.node, ""), KTException);
    EXPECT_THROW(AnalogRangeSettings(Element(R"(minValue="0" maxValue="1" minAngle="0")").node), KTException);
}

TEST(ColorSettingsTest, AlphaIsConfiguredAndTruncated) {
    Element e(R"(transparency="0.5" red="10" green="20" blue="30")");
    ColorSettings color(e.node, "");
    color.Configure(1);
    EXPECT_EQ(color.getColor(), Color(127, 10, 20, 30));
    color.Configure(0.5f);
    EXPECT_EQ(color.getAlpha(), 63);
    EXPECT_EQ(color.getPreColor(), Color(127, 10, 20, 30));
    EXPECT_EQ(color.Clone()->getAlpha(), 255);  // until the clone is configured
    // Opacities from files beyond any alpha saturate rather than overflow.
    ColorSettings huge(Element(R"(transparency="1e30" red="0" green="0" blue="0")").node, "");
    huge.Configure(1);
    EXPECT_EQ(huge.getAlpha(), INT_MAX);
    EXPECT_EQ(ColorSettings(Element(R"(transparency="nan" red="0" green="0" blue="0")").node, "").getPreAlpha(), 0);
    color.setPreAlpha(255);
    EXPECT_EQ(color.getTransparency(), 1);
    color.setTransparency(0.999f);
    EXPECT_EQ(color.getPreAlpha(), 254);
}

TEST(PenAndTicks, ResizeFloorsAndDeepClones) {
    PenSettings pen;
    pen.SetToDefaults(4, Color::Red);
    auto clone = pen.Clone();
    clone->getColorSettings()->setRed(1);
    EXPECT_EQ(pen.getColorSettings()->getRed(), 255);
    pen.Resize(0.5);
    EXPECT_EQ(pen.getWidth(), 2);
    pen.Resize(0);
    EXPECT_FLOAT_EQ(pen.getWidth(), 1e-6f);

    AnalogTickSettings ticks;
    ticks.SetToDefaults(5, 10, 2, Color::White);
    auto tickClone = ticks.Clone();
    ticks.Resize(3);
    EXPECT_EQ(ticks.getLength(), 30);
    EXPECT_EQ(ticks.getPenSettings()->getWidth(), 6);
    EXPECT_EQ(tickClone->getLength(), 10);
    EXPECT_EQ(tickClone->getPenSettings()->getWidth(), 2);
    ticks.Resize(0);
    EXPECT_FLOAT_EQ(ticks.getLength(), 1e-6f);
}

// A range-carrying parent for synchronisation.
class RangeParent : public AnalogRangeComponentWithInputs {
public:
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<RangeParent>(); }
    std::string getXmlNodeName() const override { return "RangeParent"; }
    std::string getDescription() const override { return ""; }
    const std::vector<std::string>& getInputNames() const override {
        static const std::vector<std::string> names{"Value"};
        return names;
    }
    std::shared_ptr<const AnalogRangeSettings> getAnalogRangeSettings() const override { return range; }
    std::shared_ptr<AnalogRangeSettings> getAnalogRangeSettings() override { return range; }
    std::shared_ptr<AnalogRangeSettings> range = std::make_shared<AnalogRangeSettings>();
};

TEST(AnalogRange, ConfiguredFromDataAndParent) {
    struct Case {
        float minAngle, maxAngle;
        double target;  // the steps the sweep asks for
    } sweeps[] = {{-225, 45, 9}, {0, 360, 12}, {0, 29, 0}, {0, 1e30f, 1e30 * 12 / 360}};
    for (const Case& c : sweeps) {
        SCOPED_TRACE(c.maxAngle);
        AnalogRangeSettings r;
        r.autoMinValue = r.autoMaxValue = true;
        r.minAngle = c.minAngle;
        r.maxAngle = c.maxAngle;
        r.Configure(nullptr, nullptr, -1);
        double lo, hi, major, minor;
        ChartComponent::PickLinearScale(0, 100, true, true, c.target, lo, hi, major, minor);
        EXPECT_EQ(r.configuredMinValue, lo);
        EXPECT_EQ(r.configuredMaxValue, hi);
        EXPECT_EQ(r.majorStep, major);
        EXPECT_TRUE(std::isfinite(r.majorStep) && r.majorStep >= 0);
    }
    // Under a twelfth of a circle: one step over the data.
    AnalogRangeSettings small;
    small.autoMinValue = small.autoMaxValue = true;
    small.minAngle = 0;
    small.maxAngle = 29;
    small.Configure(nullptr, nullptr, -1);
    EXPECT_EQ(small.majorStep, 100);

    // A restricted minimum the clamp moved is not automatic and stays clamped.
    AnalogRangeSettings restricted;
    restricted.autoMinValue = restricted.restrictMinValue = true;
    restricted.lowestMinValue = 10;
    restricted.highestMinValue = 50;
    restricted.Configure(nullptr, nullptr, -1);
    EXPECT_EQ(restricted.configuredMinValue, 10);
    EXPECT_EQ(restricted.configuredMaxValue, 100);

    // Fixed ends in the wrong order give no steps rather than NaN.
    AnalogRangeSettings reversed;
    reversed.autoMinValue = true;
    reversed.restrictMinValue = true;
    reversed.lowestMinValue = reversed.highestMinValue = 500;
    reversed.Configure(nullptr, nullptr, -1);
    EXPECT_EQ(reversed.majorStep, 0);
    EXPECT_EQ(reversed.configuredMinValue, 500);

    // Synchronised with a parent: the parent's values, angles on request.
    RangeParent parent;
    parent.range->minValue = -50;
    parent.range->maxValue = 50;
    parent.range->configuredMinValue = -60;
    parent.range->configuredMaxValue = 60;
    parent.range->majorStep = 20;
    parent.range->minorStep = 4;
    parent.range->minAngle = 10;
    parent.range->maxAngle = 20;
    AnalogRangeSettings child;
    child.syncValueRangeWithParent = child.syncAngleRangeWithParent = true;
    child.autoMinValue = true;
    child.Configure(&parent, nullptr, -1);
    EXPECT_EQ(child.configuredMinValue, -60);
    EXPECT_EQ(child.configuredMaxValue, 60);
    EXPECT_EQ(child.majorStep, 20);
    EXPECT_EQ(child.minAngle, 10);
    EXPECT_EQ(child.maxAngle, 20);

    // Without such a parent the flags are cleared and written as False.
    child.Configure(nullptr, nullptr, -1);
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_node e = doc->append_child("E");
    child.Serialize(doc, e);
    EXPECT_STREQ(e.attribute("syncValueRangeWithParent").value(), "False");
    EXPECT_STREQ(e.attribute("syncAngleRangeWithParent").value(), "False");
}

TEST(AnalogSteps, ReadInFileOrderAndInsertedSorted) {
    AnalogStepSettings none(Element(R"(stepCount="0" stepValue0="1" stepAngle0="2")").node);
    EXPECT_TRUE(none.getSteps().empty());
    AnalogStepSettings negative(Element(R"(stepCount="-3")").node);
    EXPECT_TRUE(negative.getSteps().empty());

    // A count far beyond the steps present fails at the first missing one
    // without reserving for the count.
    Element overstated(R"(stepCount="2147483647" stepValue0="5" stepAngle0="1" stepValue1="2" stepAngle1="3")");
    AnalogStepSettings steps;
    EXPECT_THROW(steps.DeSerialize(overstated.node), KTException);

    AnalogStepSettings unsorted(
        Element(R"(stepCount="2" stepValue0="5" stepAngle0="1" stepValue1="2" stepAngle1="3")").node);
    ASSERT_EQ(unsorted.getSteps().size(), 2u);
    EXPECT_EQ(unsorted.getSteps()[0]->value, 5);
    EXPECT_EQ(unsorted.getSteps()[1]->getTag(), "Value=2.000000,Angle=3.000000");

    AnalogStepSettings list;
    using Info = AnalogStepSettings::AnalogStepInfo;
    for (auto [value, angle] : {std::pair<double, float>{5, 1}, {1, 2}, {5, 3}, {9, 4}, {1, 5}}) {
        list.AddStep(std::make_shared<Info>(value, angle));
    }
    std::string order;
    for (const auto& s : list.getSteps()) {
        order += std::to_string(int(s->angle));
    }
    EXPECT_EQ(order, "25134");  // equal values keep their insertion order
    auto clone = list.Clone();
    clone->getSteps()[0]->value = 100;
    EXPECT_EQ(list.getSteps()[0]->value, 1);
}

}  // namespace
}  // namespace Kinetra
