// Unit converters: every pair of each table against GNU units, the relative
// pressure, unlisted units, statistics taken from the input column, and the
// XML form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "TableHolder.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/UnitConverters.h"
#include "kavro/telemetry_data/XMLTools.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// Asks GNU units for each expression pair ("from", "to"); one answer each.
std::vector<double> Units(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Each pair becomes two lines, the "have" and the "want" that units reads in turn when its
    // input is not a terminal. An empty target still takes its line, or every later pair would
    // shift by one.
    std::string input;
    for (const auto& [from, to] : pairs) {
        input += from + "\n" + to + "\n";
    }
    kt::TempDir dir;
    EXPECT_TRUE(kt::writeFile(dir.file("in.txt"), input));
    // The shell is there for the input redirection. Terse output leaves out the reciprocal line,
    // so each pair gives one line, and 15 digits keep the rounding of the printed answers far
    // below the tolerances.
    const auto r = kt::run({"sh", "-c", "units -t -q -d 15 < " + dir.file("in.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream out(r.out);
    std::vector<double> values;
    for (std::string line; std::getline(out, line);) {
        // strtod has to consume the whole line, so an error text from units fails here with its
        // wording. The comparison with the line's start catches an empty line, where *end is '\0'
        // as well.
        char* end = nullptr;
        values.push_back(std::strtod(line.c_str(), &end));
        EXPECT_TRUE(end && *end == '\0' && end != line.c_str()) << "units answered: " << line;
    }
    EXPECT_EQ(values.size(), pairs.size()) << r.out;
    // The size check above does not stop the test. Padding with NAN lets the caller index an
    // answer for each of its cases, and a padded one fails its comparison because NAN is near
    // nothing.
    values.resize(pairs.size(), NAN);
    return values;
}

// One row of the comparison table. units, expression and target run in parallel: the loops count
// over units and use the same index in the other two, so a unit added to a converter's list needs
// its entry in both, at the same position.
struct Quantity {
    const char* name;
    // Makes a new converter for each case, so no unit set for one case can carry over to the next.
    std::function<std::shared_ptr<UnitConverter>()> make;
    std::vector<std::string> units;
    // The unit's form for GNU units: a value turns into an expression.
    std::vector<std::function<std::string(double)>> expression;
    // The unit to ask for (empty: a plain number).
    std::vector<std::string> target;
    // Relative to the expected value. Pressure has a wider one: the psi to kPa factor 6.89475
    // expected further down is rounded and is already about one part in a million away from
    // 6.894757.
    double tolerance;
};

// The unit is captured by value because the returned function outlives the argument.
// std::to_string writes six decimals, so 37.5 becomes "37.500000 mph".
std::function<std::string(double)> Times(const std::string& unit) {
    return [unit](double v) { return std::to_string(v) + " " + unit; };
}

TEST(UnitConvertersTest, EveryPairAgreesWithGnuUnits) {
    ASSERT_TRUE(kt::haveProgram("units"));
    // A grade is the tangent of the angle times 100, so as a source it becomes the arc tangent:
    // 37.5 turns into "atan(37.500000/100) radian".
    const auto grade = [](double v) { return "atan(" + std::to_string(v) + "/100) radian"; };
    const std::vector<Quantity> quantities = {
        {"speed",
         [] { return std::make_shared<SpeedConverter>(); },
         SpeedConverter::SPEED_UNITS,
         {Times("mph"), Times("km/hr"), Times("knot"), Times("m/s"), Times("ft/min")},
         {"mph", "km/hr", "knot", "m/s", "ft/min"},
         1e-6},
        {"distance",
         [] { return std::make_shared<DistanceConverter>(); },
         DistanceConverter::DISTANCE_UNITS,
         {Times("mile"), Times("km"), Times("ft"), Times("m")},
         {"mile", "km", "ft", "m"},
         1e-6},
        {"temperature",
         [] { return std::make_shared<TemperatureConverter>(); },
         TemperatureConverter::TEMPERATURE_UNITS,
         {[](double v) { return "tempF(" + std::to_string(v) + ")"; },
          [](double v) { return "tempC(" + std::to_string(v) + ")"; },
          [](double v) { return "tempK(" + std::to_string(v) + ")"; }},
         {"tempF", "tempC", "tempK"},
         1e-6},
        // Grade percentage goes through the tangent of units' angle.
        {"angle",
         [] { return std::make_shared<AngleConverter>(); },
         AngleConverter::ANGLE_UNITS,
         {Times("degree"), Times("radian"), grade},
         {"degree", "radian", ""},
         1e-6},
        {"pressure",
         [] { return std::make_shared<PressureConverter>(); },
         PressureConverter::PRESSURE_UNITS,
         {Times("psi"), Times("kPa"), Times("bar")},
         {"psi", "kPa", "bar"},
         1e-3},
    };
    for (const Quantity& q : quantities) {
        SCOPED_TRACE(q.name);
        std::vector<std::pair<std::string, std::string>> pairs;
        std::vector<std::tuple<std::size_t, std::size_t, double>> cases;
        for (std::size_t from = 0; from < q.units.size(); ++from) {
            for (std::size_t to = 0; to < q.units.size(); ++to) {
                // Two values, because a single one could match by chance when both the factor and
                // the offset of a temperature formula are wrong. Both are exact in six decimals,
                // so units and the converter start from the same number.
                for (double value : {37.5, 285.25}) {
                    if (from == to) {
                        continue;
                    }
                    std::string target = q.target[to];
                    std::string source = q.expression[from](value);
                    // units has no name for the percentage here, so the tangent goes into the
                    // source and the answer is a plain number: 37.5 degrees asks for
                    // "tan(37.500000 degree)*100", about 76.73.
                    if (target.empty()) {  // to grade percentage
                        source = "tan(" + source + ")*100";
                    }
                    // pairs and cases must grow together, since expected[i] is later matched with
                    // cases[i].
                    pairs.emplace_back(source, target);
                    cases.emplace_back(from, to, value);
                }
            }
        }
        // All pairs of one quantity go through a single run of the program.
        const std::vector<double> expected = Units(pairs);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto [from, to, value] = cases[i];
            SCOPED_TRACE(q.units[from] + " -> " + q.units[to] + " of " + std::to_string(value));
            const auto converter = q.make();
            converter->setInputUnit(q.units[from]);
            converter->setOutputUnit(q.units[to]);
            // The small absolute part keeps the bound above zero when the expected value is close
            // to zero.
            EXPECT_NEAR(converter->ConvertValue(value), expected[i], std::fabs(expected[i]) * q.tolerance + 1e-9);
        }
    }
}

TEST(UnitConvertersTest, DefaultsRelativePressureAndUnlistedUnits) {
    // With no unit set, angles go from radians to degrees and speeds from mph to km/h: 100 *
    // 1.609344 = 160.9344.
    EXPECT_DOUBLE_EQ(AngleConverter().ConvertValue(3.141592653589793), 180);
    EXPECT_DOUBLE_EQ(SpeedConverter().ConvertValue(100), 160.9344);
    AngleConverter grade;
    grade.setInputUnit("Degrees");
    grade.setOutputUnit("Grade Percentage");
    EXPECT_NEAR(grade.ConvertValue(45), 100, 1e-9);
    TemperatureConverter kelvin;
    kelvin.setInputUnit("Kelvin");
    kelvin.setOutputUnit("Fahrenheit");
    // 0 K is -273.15 degrees Celsius, and -273.15 * 9 / 5 + 32 = -459.67.
    EXPECT_NEAR(kelvin.ConvertValue(0), -459.67, 1e-9);

    PressureConverter pressure;
    pressure.setMakeRelativeToAtmosphere(true);
    pressure.setOutputUnit("psi");
    pressure.setInputUnit("psi");
    // Equal units do not skip the subtraction: one atmosphere in psi comes out as exactly 0.
    EXPECT_EQ(pressure.ConvertValue(14.695950254), 0);  // gauge pressure in the same unit
    pressure.setOutputUnit("kPa");
    // The atmosphere is subtracted after the conversion, as a kPa constant of its own. The result
    // is therefore about -0.0001 and not 0, which the narrow bound tells apart.
    EXPECT_NEAR(pressure.ConvertValue(14.695950254), 14.695950254 * 6.89475 - 101.32501, 1e-12);
    pressure.setOutputUnit("hPa");  // no atmosphere to subtract
    EXPECT_EQ(pressure.ConvertValue(3), 3);

    // An unlisted unit passes values through and is written back as read;
    // a clone keeps it.
    SpeedConverter lower;
    lower.setInputUnit("kph");
    EXPECT_EQ(lower.getInputUnitIndex(), -1);
    EXPECT_EQ(lower.ConvertValue(42), 42);
    // Clone returns a less specific pointer, so the cast also checks that the copy is still a
    // SpeedConverter.
    const auto clone = std::dynamic_pointer_cast<SpeedConverter>(lower.Clone());
    EXPECT_EQ(clone->getInputUnit(), "kph");
    EXPECT_EQ(clone->ConvertValue(42), 42);
}

TEST(UnitConvertersTest, StatisticsComeFromTheInputColumn) {
    testing::TableHolder holder;
    holder.AddColumn(std::make_shared<RawColumn>("Time", 0));
    holder.AddColumn(std::make_shared<RawColumn>("Speed", 1));
    // The extremes lie in rows 1 and 2, neither first nor last, so a row number stuck at either
    // end would show.
    for (double v : {10.0, 40.0, 5.0, 20.0}) {
        holder.AddRow({0, v});
    }
    SpeedConverter c;
    c.setInputSpeedColumnName("Speed");
    c.Initialize(&holder);
    // The last argument counts the converter's own outputs, not the holder's columns: column 0 of
    // the holder is Time, yet the answer is row 1's speed, 40, converted.
    EXPECT_DOUBLE_EQ(c.GetValueAtRowIndex(&holder, 1, 0), 40 * 1.609344);
    EXPECT_DOUBLE_EQ(c.GetMin(&holder, 0), c.ConvertValue(5));
    EXPECT_DOUBLE_EQ(c.GetMax(&holder, 0), c.ConvertValue(40));
    // (10 + 40 + 5 + 20) / 4 = 18.75. Converting the average equals averaging the converted values
    // because the conversion is a plain factor.
    EXPECT_DOUBLE_EQ(c.GetAverage(&holder, 0), c.ConvertValue(18.75));
    EXPECT_EQ(c.GetRowAtMin(&holder, 0), 2);
    EXPECT_EQ(c.GetRowAtMax(&holder, 0), 1);
}

TEST(UnitConvertersTest, XmlForm) {
    const auto doc = std::make_shared<pugi::xml_document>();
    // A pugixml node is a handle into its document, so doc has to outlive it.
    const auto node = std::make_shared<pugi::xml_node>(doc->append_child("PressureConverter"));
    PressureConverter written;
    written.setInputPressureColumnName("Boost");
    written.setOutputPressureColumnName("Boost (bar)");
    written.setInputUnit("kPa");
    written.setOutputUnit("bar");
    written.setMakeRelativeToAtmosphere(true);
    written.Serialize(doc, node);
    std::ostringstream text;
    // Raw format adds no indentation or line breaks, so the comparison below fixes the order of
    // attributes and elements exactly.
    node->print(text, "", pugi::format_raw);
    EXPECT_EQ(text.str(),
              "<PressureConverter inputUnit=\"kPa\" outputUnit=\"bar\" makeRelativeToAtmosphere=\"True\">"
              "<InputColumns><InputColumn>Boost</InputColumn></InputColumns>"
              "<OutputColumns><OutputColumn>Boost (bar)</OutputColumn></OutputColumns></PressureConverter>");
    PressureConverter read;
    read.DeSerialize(pugi::xpath_node(*node));
    EXPECT_EQ(read.getInputPressureColumnName(), "Boost");
    // Units count from 0 in the order psi, kPa, bar.
    EXPECT_EQ(read.getOutputUnitIndex(), 2);
    EXPECT_TRUE(read.getMakeRelativeToAtmosphere());
    // outputUnit is a required attribute: without it reading throws, even though this converter
    // already holds a unit from the first read.
    node->remove_attribute("outputUnit");
    EXPECT_THROW(read.DeSerialize(pugi::xpath_node(*node)), KTException);
    EXPECT_EQ(read.getXmlNodeName(), "PressureConverter");
    EXPECT_EQ(read.getFriendlyName(), "Pressure Converter");
}

}  // namespace
}  // namespace Kinetra
