// Data types, running statistics, name matchers and mappings, and columns
// read through a holder.
#include <gtest/gtest.h>

#include <cmath>

#include "TableHolder.h"
#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/ColumnMapping.h"
#include "kavro/telemetry_data/DataColumnHolder.h"

namespace Kinetra {
namespace {

// Checks the small value classes of the telemetry data library with fixed case tables and
// hand-built objects: running statistics, data type tags and equality, name matching, column
// mappings with their copies, and columns read through a table. The tests share no state and can
// run in any order. The table-driven ones put the failing case in the trace, so a new case needs
// only a new row. EchoCalculator returns numbers built from its arguments, which lets the last
// test see which row and output index a calculated column passed on.
TEST(MinMaxAvgHandlerTest, RunningStatistics) {
    const struct {
        // NaN is skipped and takes no row number: {NAN, 2, 7} has its minimum at row 0, its
        // maximum at row 1 and the average (2 + 7) / 2 = 4.5. On a tie the first row stays, so {3,
        // 1, 1, 5, 5} gives rows 1 and 3.
        std::vector<double> values;
        // With nothing counted, the minimum and maximum are NaN but the average is 0. Both
        // infinities together make the sum, and so the average, NaN.
        double min, max, average;
        int rowAtMin, rowAtMax;
    } cases[] = {
        {{NAN, NAN}, NAN, NAN, 0, -1, -1},
        {{}, NAN, NAN, 0, -1, -1},
        {{3, 1, 1, 5, 5}, 1, 5, 3, 1, 3},
        {{NAN, 2, 7}, 2, 7, 4.5, 0, 1},
        {{4, -4}, -4, 4, 0, 1, 0},
        {{2.5}, 2.5, 2.5, 2.5, 0, 0},
        {{-INFINITY, 1, INFINITY}, -INFINITY, INFINITY, NAN, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        MinMaxAvgHandler h;
        for (double v : c.values) {
            h.ValueAdded(v);
        }
        // NaN is unequal to itself, so EXPECT_EQ could not accept an expected NaN.
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_PRED2(same, h.GetMin(), c.min);
        EXPECT_PRED2(same, h.GetMax(), c.max);
        EXPECT_PRED2(same, h.GetAverage(), c.average);
        EXPECT_EQ(h.GetRowAtMin(), c.rowAtMin);
        EXPECT_EQ(h.GetRowAtMax(), c.rowAtMax);
        h.Reset();
        EXPECT_TRUE(std::isnan(h.GetMin()));
        EXPECT_EQ(h.GetAverage(), 0);
    }
}

// Equality takes category and name, both with their case; the read-only flag does not count, and
// null is unequal.
TEST(DataTypeTest, TagsAndEquality) {
    const auto altitude = std::make_shared<const DataType>("GPS", "Altitude", true);
    EXPECT_EQ(altitude->getTag(), "GPS \\ Altitude");
    EXPECT_TRUE(altitude->IsEqual(std::make_shared<const DataType>("GPS", "Altitude", false)));
    EXPECT_FALSE(altitude->IsEqual(std::make_shared<const DataType>("GPS", "altitude", true)));
    EXPECT_FALSE(altitude->IsEqual(std::make_shared<const DataType>("Engine", "Altitude", true)));
    EXPECT_FALSE(altitude->IsEqual(nullptr));
    DataCategory gps("GPS", true);
    gps.dataTypes.push_back(altitude);
    EXPECT_EQ(gps.dataTypes.size(), 1u);
}

// An empty pattern is contained in every text, even an empty one.
TEST(StringMatcherTest, ModesAndCase) {
    using M = StringMatcher;
    const struct {
        M::MatchMode mode;
        bool ignoreCase;
        std::string pattern, text;
        bool matches;
    } cases[] = {
        {M::Contains, true, "speed", "GPS Speed (km/h)", true},
        {M::Contains, false, "speed", "GPS Speed (km/h)", false},
        {M::Contains, false, "", "anything", true},
        {M::Contains, true, "", "", true},
        {M::Contains, false, "longer", "long", false},
        {M::ExactMatch, false, "Time", "Time (s)", false},
        {M::ExactMatch, true, "Time", "TIME", true},
        {M::ExactMatch, false, "Time", "TIME", false},
        {M::ExactMatch, false, "Time", "Time", true},
        {static_cast<M::MatchMode>(7), false, "Time", "Time", true},  // any other mode is exact
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " / " + c.text);
        EXPECT_EQ(M(c.mode, c.ignoreCase, c.pattern).Matches(c.text), c.matches);
    }
    EXPECT_EQ(M::getMatchModeFromString("Contains"), M::Contains);
    // The mode name itself is read with its case, and "contains" falls to ExactMatch.
    EXPECT_EQ(M::getMatchModeFromString("contains"), M::ExactMatch);
    EXPECT_EQ(M::getMatchModeFromString("ExactMatch"), M::ExactMatch);
    EXPECT_EQ(M::getStringFromMatchMode(M::Contains), "Contains");
    EXPECT_EQ(M::getStringFromMatchMode(M::ExactMatch), "ExactMatch");
}

TEST(ColumnMappingTest, TagAndDeepCopy) {
    auto matcher = std::make_shared<StringMatcher>(StringMatcher::Contains, true, "Speed");
    auto type = std::make_shared<const DataType>("GPS", "Speed", true);
    auto mapping = std::make_shared<ColumnMapping>(matcher, type, 5);
    EXPECT_EQ(mapping->getTag(), "\"Speed\" [Contains, ignore case] --> \"GPS \\ Speed\"");
    EXPECT_EQ(mapping->getInputColumnMatcher(), matcher);  // shared

    ColumnMapping copy(mapping);
    // New pointers show that matcher and type were cloned; the content is compared separately.
    EXPECT_NE(copy.getInputColumnMatcher(), matcher);
    EXPECT_NE(copy.getDataType(), type);
    EXPECT_TRUE(copy.getDataType()->IsEqual(type));
    // IsEqual() ignores this flag, so its copy needs a check of its own.
    EXPECT_TRUE(copy.getDataType()->getIsReadOnly());
    EXPECT_EQ(copy.getPriority(), 5);
    // The first mapping shares this matcher and must show the change, while the copy must keep the
    // old text.
    matcher->setMatchString("Changed");
    matcher->setIgnoreCase(false);
    EXPECT_EQ(copy.getTag(), "\"Speed\" [Contains, ignore case] --> \"GPS \\ Speed\"");
    EXPECT_EQ(mapping->getTag(), "\"Changed\" [Contains, case sensitive] --> \"GPS \\ Speed\"");
}

// Answers each query with its output index, to show what a calculated
// column passes on.
class EchoCalculator : public Calculator {
public:
    // The factor 100 keeps the arguments apart: row 1 with output 2 gives 102.
    double GetValueAtRowIndex(const DataColumnHolder*, int row, int outputIndex) override {
        return row * 100 + outputIndex;
    }
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<EchoCalculator>(); }
    // Each statistic adds its own fraction or offset, so a column that called the wrong one would
    // be noticed.
    double GetMin(const DataColumnHolder*, int outputIndex) const override { return outputIndex + 0.1; }
    double GetMax(const DataColumnHolder*, int outputIndex) const override { return outputIndex + 0.2; }
    int GetRowAtMin(const DataColumnHolder*, int outputIndex) const override { return outputIndex + 10; }
    int GetRowAtMax(const DataColumnHolder*, int outputIndex) const override { return outputIndex + 20; }
    double GetAverage(const DataColumnHolder*, int outputIndex) const override { return outputIndex + 0.3; }
    std::string getXmlNodeName() const override { return "Echo"; }
    std::string getDescription() const override { return ""; }
};

TEST(DataColumnTest, RawAndCalculatedColumnsThroughAHolder) {
    testing::TableHolder table;
    table.AddColumn(std::make_shared<RawColumn>("Time", 0));
    table.AddColumn(std::make_shared<RawColumn>("Speed", 1));
    table.AddColumn(std::make_shared<RawColumn>("speed", 1));
    table.AddColumn(std::make_shared<RawColumn>("", 2));
    table.AddColumn(std::make_shared<CalculatedColumn>("Echo", std::make_shared<EchoCalculator>(), 2));
    table.AddRow({0, 3, 1});
    // The NaN makes raw and data values differ, and also table rows and counted rows.
    table.AddRow({1, NAN, 2});
    table.AddRow({2, 9, 3});

    // Lookup ignores case and the first match wins, so "speed" gives 1 and not 2. An empty name
    // finds nothing, although column 3 has one.
    EXPECT_EQ(table.GetColumnIndex("SPEED"), 1);
    EXPECT_EQ(table.GetColumnIndex("speed"), 1);
    EXPECT_EQ(table.GetColumnIndex(""), -1);
    EXPECT_EQ(table.GetColumnIndex("Altitude"), -1);
    EXPECT_EQ(table.getColumnCount(), 5);

    EXPECT_EQ(table.GetRawDataValueAtRowIndex(2, 1), 9);
    EXPECT_TRUE(std::isnan(table.GetRawDataValueAtRowIndex(1, 1)));
    // The raw read keeps the NaN; this one turns it into 0.
    EXPECT_EQ(table.GetDataValueAtRowIndex(1, 1), 0);
    EXPECT_EQ(table.GetMinDataValue(1), 3);
    EXPECT_EQ(table.GetMaxDataValue(1), 9);
    EXPECT_EQ(table.GetRowAtMax(1), 1);  // ordinal among counted values
    // (3 + 9) / 2: the NaN is left out and not averaged as 0.
    EXPECT_EQ(table.GetAverageDataValue(1), 6);

    EXPECT_EQ(table.GetRawDataValueAtRowIndex(1, 4), 102);
    EXPECT_EQ(table.GetMinDataValue(4), 2.1);
    EXPECT_EQ(table.GetMaxDataValue(4), 2.2);
    // Statistics of a calculated column come from its calculator and not from its values: row 12
    // lies beyond the three rows of the table.
    EXPECT_EQ(table.GetRowAtMin(4), 12);
    EXPECT_EQ(table.GetRowAtMax(4), 22);
    EXPECT_EQ(table.GetAverageDataValue(4), 2.3);
}

}  // namespace
}  // namespace Kinetra
