// Column calculators: lap summary on a test circuit, linear interpolation
// and its outlier filter against numpy, the math operations, gear, RPM and
// ascent (with a gpsbabel track), the plane projection against PROJ and
// GeodSolve, the previous-value fill, and the XML form of every kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include "ArrayImporter.h"
#include "CalculatorXml.h"
#include "Circuit.h"
#include "RegistryEnvironment.h"
#include "TableHolder.h"
#include "kavro/telemetry_data/CoordinateCalculators.h"
#include "kavro/telemetry_data/GearRpmAscentCalculators.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/LapSummaryAndInterpolation.h"
#include "kavro/telemetry_data/MathCalculator.h"
#include "kavro/telemetry_data/TelemetryCollection.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
constexpr auto Table = testing::MakeTable;
using testing::Column;
using testing::Importing;
using testing::MakeStream;

// The registration happens while globals are initialised, before the tests run. GoogleTest takes
// ownership of the environment and deletes it, so the pointer must not be deleted here.
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new testing::RegistryEnvironment);

// Every row of a calculator's output.
std::vector<double> Outputs(Calculator& c, const DataColumnHolder* holder, int output = 0) {
    // The caller must have initialised the calculator with the same table; this only reads the
    // rows in order, from 0 to the last.
    std::vector<double> values;
    for (int r = 0; r < holder->getRowCount(); ++r)
        values.push_back(c.GetValueAtRowIndex(holder, r, output));
    return values;
}

// Runs python with numpy on a script; its standard output.
std::string Numpy(const std::string& script) {
    // The import line is put in front, so scripts can use np directly.
    const auto r = kt::run({"/usr/bin/python3", "-c", "import numpy as np\n" + script});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Reading stops at the first word that is not a number. A tool that prints an error instead gives
// a short list, which is why callers check the size before they index it.
std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

std::string List(const std::vector<double>& values) {
    std::ostringstream out;
    // Seventeen significant digits are enough to restore a double exactly, so numpy works on the
    // same values as the calculator.
    out.precision(17);
    out << "[";
    for (double v : values) {
        // A NaN streamed as it is would be an unknown name in Python. Infinities have no such
        // case, so lists passed here must hold finite numbers or NaN.
        if (std::isnan(v))
            out << "np.nan,";
        else
            out << v << ",";
    }
    out << "]";
    return out.str();
}

TEST(ColumnCalculatorsTest, LapSummaryOverTheCircuitLaps) {
    // The lambda is called at once and builds the circuit into a static variable. std::cref hands
    // it out by reference; returning c itself would copy it, as a lambda's deduced return type
    // drops the reference.
    const testing::Circuit& circuit = [] {
        static testing::Circuit c;
        static const bool built = c.Build();
        EXPECT_TRUE(built);
        return std::cref(c);
    }();
    std::vector<double> value;
    // A wave on a slowly rising line gives the laps different extremes and means, so a summary
    // taken from the wrong lap shows up.
    for (double t : circuit.time)
        value.push_back(50 + 30 * std::sin(t * 0.37) + t * 0.1);
    std::vector<Column> columns = circuit.Positions();
    columns.push_back({"Lap", "Lap", "Lap Indicator", circuit.lapIndicator});
    columns.push_back({"Value", "", "", value});
    TelemetryCollectionImpl c;
    auto summary = std::make_shared<LapSummaryCalculator>();
    summary->setInputValueColumnName("Value");
    summary->setMinValueColumnName("Min");
    summary->setMaxValueColumnName("Max");
    summary->setAverageValueColumnName("Mean");
    // Calculator and importer are both in place before DataChanged, after which laps and summaries
    // are read.
    c.getCalculators().push_back(summary);
    c.AddImporter(Importing({MakeStream(columns)}));
    c.DataChanged();
    ASSERT_EQ(c.getLapCount(), 5);
    const int column = c.GetColumnIndex("Value");
    // The starting values of plus and minus 1e300 lie far outside the data, so the first value of
    // a lap replaces them.
    double largestMean = -1e300;
    for (int lap = 0; lap < 5; ++lap) {
        SCOPED_TRACE(lap);
        double low = 1e300, high = -1e300, sum = 0;
        // A lap covers the rows from its own offset up to, but not including, the next lap's
        // offset. Including that row would mix in the first value of the following lap.
        for (int r = c.GetLapOffset(lap); r < c.GetLapOffset(lap + 1); ++r) {
            const double v = c.GetDataValueAtRowIndex(r, column);
            low = std::min(low, v);
            high = std::max(high, v);
            sum += v;
        }
        const double mean = sum / c.GetLapRowCount(lap);
        largestMean = std::max(largestMean, mean);
        // A row in the middle of the lap is used, clear of both borders; each row of a lap reads
        // that lap's summary. The mean gets a small tolerance because its sum may round
        // differently.
        const int row = (c.GetLapOffset(lap) + c.GetLapOffset(lap + 1)) / 2;
        EXPECT_DOUBLE_EQ(c.GetDataValueAtRowIndex(row, c.GetColumnIndex("Min")), low);
        EXPECT_DOUBLE_EQ(c.GetDataValueAtRowIndex(row, c.GetColumnIndex("Max")), high);
        EXPECT_NEAR(c.GetDataValueAtRowIndex(row, c.GetColumnIndex("Mean")), mean, 1e-9);
    }
    EXPECT_NEAR(c.GetMaxDataValue(c.GetColumnIndex("Mean")), largestMean, 1e-9);

    // Laps that changed since the last Initialize read NaN, never past the
    // lists; another output throws while there are laps.
    EXPECT_TRUE(std::isnan(summary->GetSummaryValue(0, 5)));
    // The arguments are the output, then the lap. With five laps, 5 is one past the last and -1
    // one before the first, and both read NaN.
    EXPECT_TRUE(std::isnan(summary->GetSummaryValue(1, -1)));
    // Outputs 0 to 2 are the minimum, maximum and mean; 7 is none of them, and lap 0 exists, so
    // this throws.
    EXPECT_THROW(summary->GetSummaryValue(7, 0), KTException);
    LapSummaryCalculator fresh;
    // The same output 7 gives NaN on a calculator without laps: the missing lap decides before the
    // output number does.
    EXPECT_TRUE(std::isnan(fresh.GetSummaryValue(7, 0)));
    auto table = Table({"T", "Value"}, {{0, 1}, {1, 2}});
    fresh.setInputValueColumnName("Value");
    // A plain table has no laps to offer. Initialize has to accept it all the same, and the value
    // then reads 0.
    fresh.Initialize(table.get());
    EXPECT_EQ(fresh.GetValueAtRowIndex(table.get(), 0, 0), 0);  // not a collection
}

TEST(ColumnCalculatorsTest, LapSummaryOfSmallLaps) {
    // Laps of rows 0-3 and 4-5 (lap indicator), then a last row.
    TelemetryCollectionImpl c;
    c.setRowSampleInterval(1);
    // Both flags are switched off because the data has just two laps, and both are to be
    // summarised.
    c.setIgnoreFirstLap(false);
    c.setIgnoreLastLap(false);
    auto summary = std::make_shared<LapSummaryCalculator>();
    summary->setInputValueColumnName("Value");
    summary->setMinValueColumnName("Min");
    summary->setMaxValueColumnName("Max");
    summary->setAverageValueColumnName("Mean");
    c.getCalculators().push_back(summary);
    // The indicator changes at row 4, which starts the second lap. The values 99 in rows 6 and 7
    // lie beyond the last lap offset, so they would betray a summary that reads too far.
    c.AddImporter(Importing({MakeStream({testing::Time({0, 1, 2, 3, 4, 5, 6, 7}),
                                         {"Lap", "Lap", "Lap Indicator", {0, 0, 0, 0, 1, 1, 1, 1}},
                                         {"Value", "", "", {1, 2, 3, 4, 10, 20, 99, 99}}})}));
    c.DataChanged();
    // Two laps need three offsets: the last entry, 6, is the end of the second lap.
    ASSERT_EQ(c.getLapOffsets(), (std::vector<int>{0, 4, 6}));
    const auto read = [&](const char* name, int row) { return c.GetDataValueAtRowIndex(row, c.GetColumnIndex(name)); };
    for (int row = 0; row < 4; ++row) {
        // Rows 0 to 3 hold 1, 2, 3 and 4, so the minimum is 1, the maximum 4 and the mean 10 / 4 =
        // 2.5. Rows 4 and 5 hold 10 and 20, with mean 15.
        EXPECT_EQ(read("Min", row), 1);
        EXPECT_EQ(read("Max", row), 4);
        EXPECT_EQ(read("Mean", row), 2.5);
    }
    EXPECT_EQ(read("Min", 5), 10);
    EXPECT_EQ(read("Max", 4), 20);
    EXPECT_EQ(read("Mean", 5), 15);
    EXPECT_EQ(c.GetMaxDataValue(c.GetColumnIndex("Mean")), 15);
    // The answer is a lap number and not a table row: lap 1 has the largest mean, 15, while row 1
    // of the table belongs to lap 0.
    EXPECT_EQ(c.GetRowAtMax(c.GetColumnIndex("Mean")), 1);
}

TEST(ColumnCalculatorsTest, InterpolationAgreesWithNumpy) {
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0);
    // The interpolator is passed by reference, so its filter settings carry over from call to call
    // and its statistics can be read afterwards. The table is gone once the lambda returns.
    const auto interpolate = [](const std::vector<double>& t, const std::vector<double>& v, LinearInterpolator& li) {
        std::vector<std::vector<double>> rows;
        for (std::size_t i = 0; i < t.size(); ++i)
            rows.push_back({t[i], v[i]});
        auto table = Table({"T", "V"}, rows);
        li.setInputValueColumnName("V");
        li.Initialize(table.get());
        return Outputs(li, table.get());
    };
    LinearInterpolator li;
    // Between 4 at time 1 and 10 at time 4 the slope is 2, which gives 6 and 8. The empty rows at
    // both ends repeat the nearest value, 4 and 10.
    EXPECT_EQ(interpolate({0, 1, 2, 3, 4, 5}, {NAN, 4, NAN, NAN, 10, NAN}, li),
              (std::vector<double>{4, 4, 6, 8, 10, 10}));

    // Uneven times, long gaps, empty ends: numpy.interp on the rows with a
    // value repeats the end values as the interpolator does.
    std::vector<double> t, v;
    for (int i = 0; i < 300; ++i) {
        // The factor (i * 13) % 7 runs 0, 6, 5, 4, 3, 2, 1, so time advances by 0.28 once and then
        // by 0.07 six times. The times keep rising, as numpy.interp requires.
        t.push_back(i * 0.1 + 0.03 * ((i * 13) % 7));
        // Empty are each seventh row, the long gap from 101 to 159, the first five rows and those
        // from 291 on.
        v.push_back(i % 7 == 0 || (i > 100 && i < 160) || i < 5 || i > 290 ? NAN : std::sin(i * 0.05) * 40 + i);
    }
    // The outlier filter's reference: numpy's mean and population std of
    // the same values with two spikes; one python run for both.
    std::vector<double> noisy = v;
    // Rows 50 and 200 both hold a value in v, so the spikes replace values and do not fill gaps.
    // The number of values stays the same.
    noisy[50] = 5000;
    noisy[200] = -3000;
    const std::vector<double> reference = Numbers(
        Numpy("t=np.array(" + List(t) + "); v=np.array(" + List(v) + "); w=np.array(" + List(noisy) +
              "); k=~np.isnan(v); m=w[~np.isnan(w)]\nprint(' '.join(repr(x) for x in np.interp(t, t[k], v[k])), "
              "repr(m.mean()), repr(m.std()))"));
    // One interpolated number per row is followed by the mean and the standard deviation, which
    // makes 302 in all.
    ASSERT_EQ(reference.size(), t.size() + 2);
    const std::vector<double> expected(reference.begin(), reference.begin() + static_cast<long>(t.size()));
    const std::vector<double> stats(reference.end() - 2, reference.end());
    const std::vector<double> got = interpolate(t, v, li);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
    // With the filter on, a value more than the ceiling times the standard deviation away from the
    // mean is dropped, and its row is filled from its neighbours like an empty one.
    li.setFilterValues(true);
    li.setStandardDevCeiling(2);
    const std::vector<double> filtered = interpolate(t, noisy, li);
    for (std::size_t i = 0; i < noisy.size(); ++i) {
        // The rows fall into three groups: outliers must have changed, other values must come back
        // exactly as they were, and empty rows are not checked here.
        if (!std::isnan(noisy[i]) && std::fabs(noisy[i] - stats[0]) > 2 * stats[1]) {
            EXPECT_NE(filtered[i], noisy[i]) << i;  // dropped and filled
        } else if (!std::isnan(noisy[i])) {
            EXPECT_EQ(filtered[i], noisy[i]) << i;
        }
    }
    // The maximum is taken after filtering, so the spike of 5000 no longer counts. No table is
    // passed, because the statistics were stored by Initialize.
    EXPECT_LT(li.GetMax(nullptr, 0), 5000);
    li.setStandardDevCeiling(1);
    // The mean is 20 and the population standard deviation 40. The value 100 is 80 away and is
    // dropped, the zeros are 20 away and stay, and the last row then repeats 0.
    EXPECT_EQ(interpolate({0, 1, 2, 3, 4}, {0, 0, 0, 0, 100}, li), (std::vector<double>{0, 0, 0, 0, 0}));
}

TEST(ColumnCalculatorsTest, InterpolationEdges) {
    const auto make = [](const std::vector<std::vector<double>>& rows) { return Table({"T", "V"}, rows); };
    LinearInterpolator li;
    li.setInputValueColumnName("V");
    // Two rows at one time with a falling value: the rows between repeat the
    // first value, and the statistics stay finite.
    auto same = make({{0, 5}, {1, 8}, {1, NAN}, {1, 2}, {2, 2}});
    // A slope from 8 to 2 over no time would be -6 / 0, and minus infinity times a distance of
    // zero is NaN. Row 2 must read 8 instead.
    li.Initialize(same.get());
    EXPECT_EQ(Outputs(li, same.get()), (std::vector<double>{5, 8, 8, 2, 2}));
    EXPECT_EQ(li.GetMin(same.get(), 0), 2);
    // -infinity is a value: kept, and never a slope.
    auto infinite = make({{0, 1}, {1, -INFINITY}, {2, NAN}, {3, 4}});
    li.Initialize(infinite.get());
    // From minus infinity up to 4 the slope would be plus infinity, and adding the two gives NaN.
    // The empty row therefore repeats the value before it.
    EXPECT_EQ(Outputs(li, infinite.get())[1], -INFINITY);
    EXPECT_EQ(Outputs(li, infinite.get())[2], -INFINITY);
    // One value only: every row, and every statistic.
    auto one = make({{0, NAN}, {1, 7}, {2, NAN}});
    li.Initialize(one.get());
    EXPECT_EQ(Outputs(li, one.get()), (std::vector<double>{7, 7, 7}));
    EXPECT_EQ(li.GetAverage(one.get(), 0), 7);
    // The only value was read in row 1, but filled rows count too, so the minimum is first met in
    // row 0.
    EXPECT_EQ(li.GetRowAtMin(one.get(), 0), 0);
    // Row 99 is beyond the three rows of the table and still reads 7.
    EXPECT_EQ(li.GetValueAtRowIndex(one.get(), 99, 0), 7);
}

TEST(ColumnCalculatorsTest, MathOperations) {
    auto table = Table({"T", "X", "P"}, {{0, 0, 4}});
    MathCalculator m;
    m.setInputValueColumnName("X");
    const double inf = INFINITY;
    // The operation is an index into MATH_OPERATIONS, x the column's value and p the parameter,
    // which one-operand operations such as 15 do not use.
    struct Case {
        int operation;
        double x, p, expected;
    };
    // Dividing by zero follows floating-point rules: signed infinity, or NaN for 0 / 0. The
    // remainder keeps the sign of x, so -7 and 3 give -1. The logarithm of 1000 to base 10 falls
    // just short of 3, as a quotient of natural logarithms does, and base 1 gives 0. The
    // reciprocal of 0 is 0, not infinity.
    for (const Case& c : std::vector<Case>{{0, 2, 0, 2},
                                           {3, 5, 0, inf},
                                           {3, -5, 0, -inf},
                                           {3, 0, 0, NAN},
                                           {4, -1, 0, NAN},
                                           {5, 2, 10, 1024},
                                           {6, -7, 3, -1},
                                           {7, 8, 2, 3},
                                           {7, 1000, 10, 2.9999999999999996},
                                           {7, 55, 1, 0},
                                           {8, 3, 4, 5},
                                           {9, 1.5707963267948966, 0, 1},
                                           {12, 2, 0, NAN},
                                           {15, 4, 0, 0.25},
                                           {15, 0, 0, 0},
                                           {16, 9, 1, 9}}) {
        SCOPED_TRACE(c.operation);
        // The lower-case "add" is not taken from the table. It resolves to 16, where x comes back
        // unchanged: 9 with parameter 1 stays 9.
        m.setMathOperation(c.operation < 16 ? MathCalculator::MATH_OPERATIONS[c.operation] : "add");
        const double got = m.PerformMathOperation(c.x, c.p);
        // NaN is unequal to itself, so the expected NaN cases need a check of their own.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
    // The parameter from a column, or a constant.
    m.setMathOperation(MathCalculator::MATH_OPERATIONS[8]);
    auto rows = Table({"T", "X", "P"}, {{0, 3, 4}});
    m.setParameter(4);
    m.Initialize(rows.get());
    EXPECT_EQ(m.GetValueAtRowIndex(rows.get(), 0, 0), 5);
    // With a constant parameter the calculator asks for the value column alone; the parameter
    // column joins the list once the constant is switched off.
    EXPECT_EQ(m.getRequiredColumnNames(), (std::vector<std::string>{"X"}));
    m.setUseConstantParameter(false);
    m.setInputParameterColumnName("P");
    // The constant is set to 0 so that it cannot produce the right answer: 3 with 0 would give 3,
    // and 5 needs the 4 from column P.
    m.setParameter(0);
    m.Initialize(rows.get());
    EXPECT_EQ(m.GetValueAtRowIndex(rows.get(), 0, 0), 5);
    EXPECT_EQ(m.GetMax(rows.get(), 0), 5);
    EXPECT_EQ(m.getRequiredColumnNames(), (std::vector<std::string>{"X", "P"}));
    EXPECT_EQ(MathCalculator::getMathOperationFromString("add"), 16);
}

TEST(ColumnCalculatorsTest, GearsAndPulses) {
    CurrentGearCalculator gear;
    gear.setRPMColumnName("Rpm");
    gear.setSpeedColumnName("Speed");
    auto table = Table({"T", "Rpm", "Speed"}, {{0, 3000, 0}, {1, 3000, 31}, {2, 3000, 45}, {3, 3000, 60}});
    gear.Initialize(table.get());
    // A car at rest is in gear 1 even without ratios, while the moving rows have no gear to match
    // and read 0.
    EXPECT_EQ(Outputs(gear, table.get()), (std::vector<double>{1, 0, 0, 0}));  // no ratios
    gear.setTireDiameter(25);
    gear.setGear1Ratio(3);
    gear.setGear2Ratio(2);
    gear.setGear3Ratio(1);
    gear.Initialize(table.get());
    // With a final ratio of 3.7, 3000 rpm on 25 inch tires gives about 60.3 mph in a gear of 1,
    // 30.2 in a gear of 2 and 20.1 in a gear of 3. So 31 is nearest to gear 2 and 60 to gear 3.
    // The 45 is 14.8 above gear 2 and 15.3 below gear 3, and stays in 2.
    EXPECT_EQ(Outputs(gear, table.get()), (std::vector<double>{1, 2, 2, 3}));
    // A profile's clone computes in the profile's unit.
    gear.setInputUnit(CurrentGearCalculator::Metric);
    gear.setGearCount(6);
    // Clone hands back the general type. The cast gives null if the copy were of another kind, and
    // the next line would then dereference it.
    const auto clone = std::dynamic_pointer_cast<CurrentGearCalculator>(gear.Clone());
    EXPECT_EQ(clone->getInputUnit(), CurrentGearCalculator::Metric);
    EXPECT_EQ(clone->getGearCount(), 6);
    EXPECT_EQ(clone->getGear3Ratio(), 1);
    // Metric: 3000 rpm in a gear of 1.0 with 0.6 m tires is about 91.7 km/h;
    // equally far gears keep the lower number.
    CurrentGearCalculator metric;
    metric.setRPMColumnName("Rpm");
    metric.setSpeedColumnName("Speed");
    metric.setInputUnit(CurrentGearCalculator::Metric);
    metric.setGear1Ratio(1);
    metric.setGear2Ratio(1);
    auto fast = Table({"T", "Rpm", "Speed"}, {{0, 0, 0}, {1, 3000, 3000 / 3.7 * 0.6 * M_PI * 60 / 1000}});
    metric.Initialize(fast.get());
    EXPECT_EQ(metric.GetValueAtRowIndex(fast.get(), 1, 0), 1);
    EXPECT_NEAR(3000 / 3.7 * 0.6 * M_PI * 60 / 1000, 91.7, 0.05);

    PpmToRpmConverter ppm;
    // Each cylinder gives one pulse in two turns, so the result is pulses * 2 / cylinders: 12000 *
    // 2 / 4 = 6000, and with six cylinders 4000.
    EXPECT_EQ(ppm.ConvertValue(12000), 6000);
    ppm.setCylinderCount(6);
    EXPECT_EQ(ppm.ConvertValue(12000), 4000);
    EXPECT_TRUE(ppm.getShouldPromptForInfo());
}

TEST(ColumnCalculatorsTest, AscentAndDescent) {
    // Returns the running ascent and descent, outputs 0 and 1. The calculator comes by reference,
    // so its parameter and threshold persist between calls, and its results can be read after the
    // table is gone.
    const auto run = [](AscentDescentCalculator& a, const std::vector<std::vector<double>>& rows) {
        auto table = Table({"T", "Alt", "Speed"}, rows);
        a.setInputAltitudeColumnName("Alt");
        a.Initialize(table.get());
        return std::make_pair(Outputs(a, table.get(), 0), Outputs(a, table.get(), 1));
    };
    AscentDescentCalculator a;
    a.setSpeedThreshold(5);
    // The speed column is named through the input list only.
    auto named = std::make_shared<AscentDescentCalculator>();
    const auto doc = std::make_shared<pugi::xml_document>();
    const auto node = std::make_shared<pugi::xml_node>(doc->append_child("AscentDescentCalculator"));
    a.setInputAltitudeColumnName("Alt");
    a.Serialize(doc, node);
    // The second entry of the input columns is the speed column. Its name is the text node below
    // the element, so that node's value is replaced and the result read back into the same
    // calculator.
    node->child("InputColumns").last_child().first_child().set_value("Speed");
    node->attribute("parameter").set_value("0");
    a.DeSerialize(pugi::xpath_node(*node));
    ASSERT_EQ(a.getInputColumnNames()[1], "Speed");
    // The altitude steps are +5, -2 and +7. Ascent therefore runs 0, 5, 5, 12 and descent 0, 0, 2,
    // 2; both totals only grow. The speed of 10 is above the threshold of 5, so each step counts.
    const auto [up, down] = run(a, {{0, 100, 10}, {1, 105, 10}, {2, 103, 10}, {3, 110, 10}});
    EXPECT_EQ(up, (std::vector<double>{0, 5, 5, 12}));
    EXPECT_EQ(down, (std::vector<double>{0, 0, 2, 2}));
    // Outputs 2 and 3 give 100 and 110, the lowest and highest altitudes here. Row 0 already reads
    // them, so they describe the whole table and are no running values.
    EXPECT_EQ(a.GetValueAtRowIndex(nullptr, 0, 2), 100);
    EXPECT_EQ(a.GetValueAtRowIndex(nullptr, 0, 3), 110);
    EXPECT_EQ(a.GetRowAtMax(nullptr, 3), 3);
    // The same altitudes with speed 0 stay below the threshold, so nothing is added up while
    // standing still.
    const auto still = run(a, {{0, 100, 0}, {1, 105, 0}, {2, 103, 0}, {3, 110, 0}});
    EXPECT_EQ(still.first, (std::vector<double>{0, 0, 0, 0}));
    a.setParameter(2);
    const auto steps =
        run(a, {{0, 0, 10}, {1, 1, 10}, {2, 2, 10}, {3, 3, 10}, {4, 4, 10}, {5, 5, 10}, {6, 6, 10}, {7, 7, 10}});
    // The first rise of 1 counts at once. After that a rise counts when it exceeds 2 from the last
    // altitude counted: from 1, the altitudes 2 and 3 are held back, and 4 adds 3 in one step. The
    // same happens again at 7.
    EXPECT_EQ(steps.first, (std::vector<double>{0, 1, 1, 1, 4, 4, 4, 7}));
    node->attribute("parameter").set_value("0.1");
    a.DeSerialize(pugi::xpath_node(*node));
    // This is the float nearest to 0.1 widened to a double: the attribute is read in single
    // precision, and the test pins that.
    EXPECT_EQ(a.getParameter(), 0.10000000149011612);

    // A hilly track through gpsbabel: its listing's rises and falls.
    kt::TempDir dir;
    std::ostringstream gpx;
    gpx << "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" creator=\"test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>\n";
    for (int i = 0; i < 120; ++i) {
        char stamp[32];
        // One point per second, with the minute and second split out of i, so 120 points cover two
        // minutes.
        std::snprintf(stamp, sizeof stamp, "2020-01-01T00:%02d:%02dZ", i / 60, i % 60);
        gpx << "<trkpt lat=\"" << 47.2 + i * 0.0001 << "\" lon=\"8.55\"><ele>"
            << 400 + 25 * std::sin(i * 0.21) + 7 * std::cos(i * 0.9) << "</ele><time>" << stamp << "</time></trkpt>\n";
    }
    gpx << "</trkseg></trk></gpx>\n";
    ASSERT_TRUE(kt::writeFile(dir.file("hills.gpx"), gpx.str()));
    const auto listing = kt::run(
        {"gpsbabel", "-t", "-i", "gpx", "-f", dir.file("hills.gpx"), "-o", "unicsv", "-F", dir.file("hills.csv")});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    std::istringstream csv(kt::readFile(dir.file("hills.csv")));
    std::string line;
    // The header is read apart from the data. It is checked for an altitude column, which the loop
    // below takes from the fourth field.
    std::getline(csv, line);
    ASSERT_NE(line.find("Altitude"), std::string::npos) << line;
    std::vector<std::vector<double>> rows;
    double rises = 0, falls = 0;
    while (std::getline(csv, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, ',');)
            fields.push_back(f);
        ASSERT_GE(fields.size(), 4u);
        // The reference comes from gpsbabel's listing and not from the formula above, because the
        // elevations were already rounded when they were written as text.
        const double altitude = std::stod(fields[3]);
        if (!rows.empty()) {
            const double step = altitude - rows.back()[1];
            (step >= 0 ? rises : falls) += std::fabs(step);
        }
        // The row number serves as time, and the constant speed of 11 is above the threshold of 5,
        // so no step is left out.
        rows.push_back({static_cast<double>(rows.size()), altitude, 11});
    }
    ASSERT_EQ(rows.size(), 120u);
    // Parameter 0 lets the smallest step count. The last entries of the running totals must then
    // equal the plain sums of rises and falls.
    a.setParameter(0);
    const auto hills = run(a, rows);
    EXPECT_NEAR(hills.first.back(), rises, 1e-9);
    EXPECT_NEAR(hills.second.back(), falls, 1e-9);
}

TEST(ColumnCalculatorsTest, PlaneProjectionAgreesWithProjAndGeodSolve) {
    // The points cover the equator, both hemispheres, a latitude near the edge of the Mercator map
    // and a longitude close to the date line.
    const std::vector<double> latitudes = {0, 45, 47.2, -33.9, 84.9, -60.5};
    const std::vector<double> longitudes = {1, -122.5, 8.55, 151.2, -179.9, 10};
    std::vector<Point> feet;
    ASSERT_TRUE(testing::MercatorFeet(latitudes, longitudes, feet));
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < latitudes.size(); ++i)
        rows.push_back({static_cast<double>(i), longitudes[i], latitudes[i]});
    auto table = Table({"T", "Lon", "Lat"}, rows);
    DegreesToCartesianConverter d;
    d.setInputGPSLongitudeColumnName("Lon");
    d.setInputGPSLatitudeColumnName("Lat");
    d.Initialize(table.get());
    for (std::size_t i = 0; i < feet.size(); ++i) {
        SCOPED_TRACE(i);
        // A micrometre, in feet.
        EXPECT_NEAR(d.GetValueAtRowIndex(table.get(), static_cast<int>(i), 0), feet[i].x, 1e-6 * 3.2808399);
        EXPECT_NEAR(d.GetValueAtRowIndex(table.get(), static_cast<int>(i), 1), feet[i].y, 1e-6 * 3.2808399);
    }
    // One degree of longitude on the equator is 6378137 m * pi / 180, about 111319.49 m; times
    // 3.2808399 this gives the feet expected here.
    EXPECT_DOUBLE_EQ(d.GetValueAtRowIndex(table.get(), 0, 0), 365221.4270422546);
    // Row 4 has the northernmost latitude, 84.9, and so the largest y.
    EXPECT_EQ(d.GetRowAtMax(table.get(), 1), 4);
    // The unit factors against GNU units.
    const auto units = kt::run({"sh", "-c", "printf 'm\\nft\\nm\\nmile\\nm\\nkm\\n' | units -t -q -d 15"});
    // Each pair of lines asks for one conversion, so the answers are feet, miles and kilometres
    // per metre, in that order.
    const std::vector<double> factors = Numbers(units.out);
    ASSERT_EQ(factors.size(), 3u) << units.out << units.err;
    // The foot factor 3.2808399 is a rounded form of 1 / 0.3048, so the comparison allows a
    // relative difference of 1e-8.
    EXPECT_NEAR(d.ConvertValue(1), factors[0], factors[0] * 1e-8);
    d.setOutputUnit(DegreesToCartesianConverter::Miles);
    EXPECT_NEAR(d.ConvertValue(1), factors[1], factors[1] * 1e-8);
    d.setOutputUnit(DegreesToCartesianConverter::Kilometers);
    EXPECT_NEAR(d.ConvertValue(1), factors[2], 1e-15);
    // "Yards" is not among the units the converter knows, and the coordinates then read 0.
    d.setOutputUnit(DegreesToCartesianConverter::getCartesianUnitFromString("Yards"));
    EXPECT_EQ(d.GetValueAtRowIndex(table.get(), 2, 0), 0);

    // The lengths of a degree at the middle row's latitude, against
    // GeodSolve: one degree along the meridian and along the parallel.
    auto middle = Table({"T", "Lon", "Lat"}, {{0, 8, 10}, {1, 8.55, 47.2}, {2, 9, 60}});
    double longitudeScalar = 0, latitudeScalar = 0;
    // The longitude scalar comes first, and both are written through references. Of the three rows
    // the middle one, at 47.2 degrees, decides; rows at 10 or 60 degrees would give clearly
    // different lengths along the parallel.
    d.GetLatitudeLongitudeScalar(middle.get(), longitudeScalar, latitudeScalar);
    const auto geod = kt::run({"sh", "-c", "printf '46.7 8.55 47.7 8.55\\n47.2 8.05 47.2 9.05\\n' | GeodSolve -i"});
    // GeodSolve -i prints two azimuths and a distance in metres for each line, so the distances
    // are at positions 2 and 5. Both lines span one degree centred on the middle row's position.
    const std::vector<double> answers = Numbers(geod.out);
    ASSERT_EQ(answers.size(), 6u) << geod.out << geod.err;
    EXPECT_NEAR(latitudeScalar, answers[2], answers[2] * 0.0005);
    EXPECT_NEAR(longitudeScalar, answers[5], answers[5] * 0.0005);
    d.setOutputUnit(DegreesToCartesianConverter::Meters);
    d.setAlgo(DegreesToCartesianConverter::Old);
    // The scalars are set before Initialize and have to survive it. The old algorithm multiplies
    // degrees by them, so a point at one degree each way returns the two scalars exactly,
    // longitude first.
    d.SetLatitudeLongitudeScalar(90741.56992194439, 110949.53635770809);
    auto ones = Table({"T", "Lon", "Lat"}, {{0, 1, 1}});
    d.Initialize(ones.get());
    EXPECT_EQ(d.GetValueAtRowIndex(ones.get(), 0, 0), 90741.56992194439);
    EXPECT_EQ(d.GetValueAtRowIndex(ones.get(), 0, 1), 110949.53635770809);
}

TEST(ColumnCalculatorsTest, PreviousValue) {
    auto table = Table({"T", "V"}, {{0, NAN}, {1, 3}, {2, NAN}, {3, NAN}, {4, 7}, {5, NAN}, {6, -INFINITY}});
    UsePreviousValueCalculator p;
    p.setInputValueColumnName("V");
    p.Initialize(table.get());
    // Row 0 has nothing before it and reads 0. The empty rows 2 and 3 repeat 3, and row 5 repeats
    // 7. Minus infinity in the last row counts as a value and is kept.
    EXPECT_EQ(Outputs(p, table.get()), (std::vector<double>{0, 3, 3, 3, 7, 7, -INFINITY}));
    EXPECT_EQ(p.GetMax(table.get(), 0), 7);
    EXPECT_EQ(p.GetMin(table.get(), 0), -INFINITY);
    // A row before the table reads 0, like a row with no earlier value.
    EXPECT_EQ(p.GetValueAtRowIndex(table.get(), -1, 0), 0);
}

TEST(ColumnCalculatorsTest, XmlFormsAndClones) {
    auto interpolator = std::make_shared<LinearInterpolator>();
    interpolator->setFilterValues(true);
    interpolator->setStandardDevCeiling(2.5);
    auto math = std::make_shared<MathCalculator>();
    math->setMathOperation(MathCalculator::MATH_OPERATIONS[3]);
    math->setParameter(3.6);
    auto gear = std::make_shared<CurrentGearCalculator>();
    gear->setInputUnit(CurrentGearCalculator::Metric);
    gear->setGear2Ratio(2.25);
    auto ppm = std::make_shared<PpmToRpmConverter>();
    ppm->setCylinderCount(6);
    ppm->setPromptForCylinderCount(false);
    auto ascent = std::make_shared<AscentDescentCalculator>();
    ascent->setParameter(2);
    ascent->setSpeedThreshold(1.5);
    auto plane = std::make_shared<DegreesToCartesianConverter>();
    plane->setOutputUnit(DegreesToCartesianConverter::Miles);
    // One calculator of each kind goes through the round trip, most with settings changed above,
    // so that an attribute lost or mixed up on the way can show.
    const std::vector<std::shared_ptr<Calculator>> kinds = {
        std::make_shared<LapSummaryCalculator>(),      interpolator, math, gear, ppm, ascent, plane,
        std::make_shared<UsePreviousValueCalculator>()};
    const auto xml = testing::CalculatorXml;
    testing::ExpectXmlRoundTrips(kinds);
    // This pins the written form itself: the order of the attributes, six decimals and the capital
    // in "True". A round trip alone would pass with a different spelling.
    EXPECT_NE(xml(*math).second.find("mathOperation=\"Divide\" parameter=\"3.600000\" useConstantParameter=\"True\""),
              std::string::npos)
        << xml(*math).second;
    // Without "algorithm" the converter projects the old way; a missing gear
    // attribute is "Invalid input: ...".
    auto [doc, text] = xml(*plane);
    // The attribute is removed from the document just written and the element read into a new
    // converter, which must then choose Old by itself.
    doc->first_child().remove_attribute("algorithm");
    DegreesToCartesianConverter old;
    old.DeSerialize(pugi::xpath_node(doc->first_child()));
    EXPECT_EQ(old.getAlgo(), DegreesToCartesianConverter::Old);
    auto gearXml = xml(*gear);
    gearXml.first->first_child().remove_attribute("gear4ratio");
    try {
        CurrentGearCalculator().DeSerialize(pugi::xpath_node(gearXml.first->first_child()));
        // Reached only if DeSerialize accepts the incomplete element, which has to fail the test.
        ADD_FAILURE() << "no exception";
    } catch (const KTException& e) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid input: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace Kinetra
