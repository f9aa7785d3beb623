// Laps, segments and splits: lap detection on a synthetic circuit through
// the start/finish circle, a known race track and the three lap columns,
// lap times against the curve's own crossings, the boundary and ignore-flag
// rules on small tables, the lap clock and hold, the same-position searches,
// splits and segments, and the lap-information columns.
#include <gtest/gtest.h>

#include <cmath>

#include "ArrayImporter.h"
#include "Circuit.h"
#include "RegistryEnvironment.h"
#include "StubCalculator.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/LapInfoCalculator.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;
using testing::Circuit;
using testing::Column;
using testing::Importing;
using testing::MakeStream;
using testing::Range;
using testing::Time;
using Split = TelemetryCollection::SplitElement;

const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new testing::RegistryEnvironment);

const Circuit& TheCircuit() {
    static const Circuit circuit = [] {
        Circuit c;
        EXPECT_TRUE(c.Build());
        return c;
    }();
    return circuit;
}

// Writes the race-track file and loads it; an empty list of tracks when
// `track` is empty.
void LoadTracks(const std::string& track) {
    const std::string file = Settings::ApplicationSettings::getSingleton().getDataDirectory() + "/Settings/trackDB.xml";
    ASSERT_TRUE(kt::writeFile(file, "<TrackDB><Tracks>" + track + "</Tracks></TrackDB>"));
    M::getSingleton().LoadRaceTrackInfo();
}

// The lap-information column of a name, read at a row.
double LapColumn(TelemetryCollectionImpl& c, const std::string& name, int row = 0) {
    return c.GetDataValueAtRowIndex(row, c.GetColumnIndex(name));
}

// A collection of one stream of the given columns.
std::unique_ptr<TelemetryCollectionImpl> Collect(const std::vector<Column>& columns, double interval = 0.1) {
    auto c = std::make_unique<TelemetryCollectionImpl>();
    c->setRowSampleInterval(interval);
    c->AddImporter(Importing({MakeStream(columns)}));
    c->DataChanged();
    return c;
}

enum class Way { Circle, KnownTrack, Indicator, LapClock, Distance };

struct CircuitCase {
    const char* name;
    Way way;
    double interval;
};

TEST(LapsTest, CircuitLapTimesAgreeWithTheCrossings) {
    const Circuit& circuit = TheCircuit();
    ASSERT_EQ(circuit.crossings.size(), 6u);
    for (const CircuitCase& test : std::vector<CircuitCase>{{"start/finish circle", Way::Circle, 0.1},
                                                            {"known race track", Way::KnownTrack, 0.1},
                                                            {"lap indicator", Way::Indicator, 0.1},
                                                            {"lap clock", Way::LapClock, 1 / Circuit::kRate},
                                                            {"lap distance", Way::Distance, 0.1},
                                                            {"circle, 18 Hz rows", Way::Circle, 1 / Circuit::kRate}}) {
        SCOPED_TRACE(test.name);
        std::vector<Column> columns = circuit.Positions();
        if (test.way == Way::Indicator) {
            columns.push_back({"Lap", "Lap", "Lap Indicator", circuit.lapIndicator});
        } else if (test.way == Way::LapClock) {
            columns.push_back({"Lap Time", "Lap", "Lap Time", circuit.lapClock});
        } else if (test.way == Way::Distance) {
            columns.push_back({"Distance", "GPS", "Distance (ft)", circuit.lapDistance});
        } else if (test.way == Way::KnownTrack) {
            LoadTracks(
                "<Track name=\"Loop\" closedCourse=\"True\" startLatitude=\"47.2\" startLongitude=\"8.55\" "
                "finishLatitude=\"47.2\" finishLongitude=\"8.55\" topLeftLatitude=\"47.3\" "
                "topLeftLongitude=\"8.4\" bottomRightLatitude=\"47.1\" bottomRightLongitude=\"8.7\"/>");
        }
        auto c = Collect(columns, test.interval);
        if (test.way == Way::KnownTrack) {
            LoadTracks("");
        }
        if (test.way == Way::Circle) {
            // Without lap columns or a known track the data is an open course
            // until the user places the start/finish.
            EXPECT_FALSE(c->getClosedCourse());
            c->setClosedCourse(true);
            c->setStartFinishSetInUI(true);
            c->setLapStart(std::make_shared<Point>(circuit.startFinish));
            c->InitializeLapOffsets();
        }
        ASSERT_TRUE(c->getClosedCourse());
        // Both partial laps are dropped: one lap between each two crossings.
        ASSERT_EQ(c->getLapCount(), 5);
        const double interval = c->getRowSampleInterval();
        for (int lap = 0; lap < 5; ++lap) {
            SCOPED_TRACE(lap);
            const double expected = circuit.crossings[lap + 1] - circuit.crossings[lap];
            EXPECT_NEAR(c->GetLapTime(lap), expected, interval);
            // The boundary rows follow the crossings.
            EXPECT_NEAR(c->GetLapOffset(lap) * interval, circuit.crossings[lap], 0.5);
        }
        EXPECT_NEAR(c->getLapStart()->x, circuit.startFinish.x, 40);
        EXPECT_NEAR(c->getLapStart()->y, circuit.startFinish.y, 40);
        int fastest = 0;
        for (int lap = 1; lap < 5; ++lap) {
            if (c->GetLapTime(lap) < c->GetLapTime(fastest))
                fastest = lap;
        }
        EXPECT_EQ(c->getFastestLap(), fastest);
        EXPECT_EQ(LapColumn(*c, "Fastest Lap, #"), fastest + 1);
    }
}

// Lap offsets found on small tables at one row a second.
struct OffsetsCase {
    const char* name;
    Column column;
    bool ignoreFirst, ignoreLast;
    std::vector<int> offsets;
};

TEST(LapsTest, BoundaryScansAndIgnoreFlags) {
    const auto indicator = [](std::vector<double> v) { return Column{"Lap", "Lap", "Lap Indicator", std::move(v)}; };
    const std::vector<double> threeBoundaries = {0, 0, 1, 1, 2, 2, 3, 3, 3, 3};  // boundaries at 2, 4 and 6
    std::vector<double> clock;
    for (int r = 0; r <= 1000; ++r)
        clock.push_back(r < 700 ? 61.2 - (699 - r) * 0.05 : 0.1 + (r - 700) * 0.05);
    const std::vector<OffsetsCase> cases = {
        {"indicator pulse", indicator({0, 0, 1, 0, 0, 0}), false, false, {0, 2, 5}},
        {"counting indicator", indicator({1, 1, 2, 2, 3, 3, 3}), false, false, {0, 2, 4, 6}},
        {"three boundaries, both dropped", indicator(threeBoundaries), true, true, {2, 4, 6}},
        {"three boundaries, none dropped", indicator(threeBoundaries), false, false, {0, 2, 4, 6, 9}},
        {"three boundaries, first dropped", indicator(threeBoundaries), true, false, {2, 4, 6, 9}},
        {"two boundaries, both dropped", indicator({0, 0, 1, 1, 2, 2, 2}), true, true, {2, 4}},
        {"lap clock drop", {"Lap Time", "Lap", "Lap Time", clock}, false, false, {0, 700, 1000}},
        {"nothing to go by", {"Other", "", "", Range(0, 1, 10)}, true, true, {0, 9}},
    };
    for (const OffsetsCase& test : cases) {
        SCOPED_TRACE(test.name);
        TelemetryCollectionImpl c;
        c.setRowSampleInterval(1);
        c.setIgnoreFirstLap(test.ignoreFirst);
        c.setIgnoreLastLap(test.ignoreLast);
        // One more sample than rows: the last row ends where the data ends.
        Column column = test.column;
        column.values.push_back(column.values.back());
        c.AddImporter(Importing({MakeStream({Time(Range(0, 1, static_cast<int>(column.values.size()))), column})}));
        c.DataChanged();
        EXPECT_EQ(c.getLapOffsets(), test.offsets);
        EXPECT_TRUE(c.getClosedCourse());
        if (test.column.name == "Lap Time") {
            EXPECT_DOUBLE_EQ(c.GetLapTime(0), 61.2);  // the clock at the row before the drop
            c.setCurrentTime(750.5);
            EXPECT_DOUBLE_EQ(c.GetLapTimeAtRowIndex(750), 2.6);
            EXPECT_DOUBLE_EQ(c.getCurrentLapTime(), 2.625);  // the clock itself once the hold is over
        }
    }
}

TEST(LapsTest, OpenCoursesAndTooFewRows) {
    // GPS, no lap column and no known track: an open course over every row.
    auto open = Collect({Time(Range(0, 1, 11)),
                         {"X", "GPS", "GPS X (ft)", Range(0, 100, 11)},
                         {"Y", "GPS", "GPS Y (ft)", Range(0, 0, 11)}},
                        1);
    EXPECT_FALSE(open->getClosedCourse());
    EXPECT_TRUE(open->getStartFinishSetInUI());
    EXPECT_EQ(open->getLapOffsets(), (std::vector<int>{0, 9}));
    EXPECT_EQ(open->getLapEnd()->x, 900);
    EXPECT_DOUBLE_EQ(open->GetLapTime(0), 9);
    // Offsets outside the rows (unset, or from an older row grid) are
    // clamped into them.
    open->setOpenCourseStartOffset(-1);
    open->setOpenCourseFinishOffset(5000);
    open->InitializeLapOffsets();
    EXPECT_EQ(open->getLapOffsets(), (std::vector<int>{0, 9}));
    // Start and finish placed by points.
    open->SetOpenCourseStart(std::make_shared<Point>(Point{310, 5}));
    open->SetOpenCourseFinish(std::make_shared<Point>(Point{590, 0}));
    open->InitializeLapOffsets();
    EXPECT_EQ(open->getLapOffsets(), (std::vector<int>{3, 6}));
    EXPECT_EQ(open->getSameSegmentFastestLap(), 0);
    open->setCurrentTime(4.5);
    EXPECT_EQ(open->getCurrentLap(), 0);
    EXPECT_DOUBLE_EQ(open->getCurrentLapTime(), 1.5);

    // Another collection takes the course over.
    auto copy = Collect({Time(Range(0, 1, 11)),
                         {"X", "GPS", "GPS X (ft)", Range(0, 100, 11)},
                         {"Y", "GPS", "GPS Y (ft)", Range(0, 0, 11)}},
                        1);
    copy->SetClosedCourse(open.get());
    EXPECT_EQ(copy->getOpenCourseStartOffset(), 3);
    EXPECT_EQ(copy->getOpenCourseFinishOffset(), 6);

    // One row or none: no laps, and nothing reads outside the rows.
    for (const std::vector<double>& times : std::vector<std::vector<double>>{{0, 0.5}, {0, 0}, {3}}) {
        auto tiny = Collect({Time(times), {"X", "GPS", "GPS X (ft)", times}, {"Y", "GPS", "GPS Y (ft)", times}}, 1);
        EXPECT_EQ(tiny->getLapCount(), -1);
        EXPECT_EQ(tiny->GetLapTime(0), 0);
        EXPECT_FALSE(tiny->IsRowIndexInLegalLapRange(0));
        for (const std::string& name : M::LAP_RELATED_CALCULATED_DATA_TYPE_NAMES) {
            EXPECT_TRUE(std::isfinite(LapColumn(*tiny, name))) << name;
        }
    }
}

// A collection-level calculator that keeps a copy of its input column per
// row, as the calculators that look at neighbouring rows do.
class CopyCalculator : public testing::StubCalculator {
public:
    CopyCalculator(const std::string& in = "", const std::string& out = "") {
        inputColumnDescriptions_ = {"In"};
        outputColumnDescriptions_ = {"Out"};
        InitializeColumnArrays();
        SetInputColumnName(0, in);
        SetOutputColumnName(0, out);
    }
    void Initialize(const DataColumnHolder* holder) override {
        Calculator::Initialize(holder);
        values_.clear();
        for (int r = 0; r < holder->getRowCount(); ++r)
            values_.push_back(holder->GetDataValueAtRowIndex(r, inputColumnIndices_[0]));
    }
    double GetValueAtRowIndex(const DataColumnHolder*, int row, int) override { return ValueAt(values_, row); }
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<CopyCalculator>(); }
    std::string getXmlNodeName() const override { return "Copy"; }

private:
    std::vector<double> values_;
};

// The circuit with the start/finish placed by the user, GPS X/Y through
// calculated columns (so rows outside read the calculators' empty value).
std::unique_ptr<TelemetryCollectionImpl> CircuitCollection() {
    const Circuit& circuit = TheCircuit();
    auto c = std::make_unique<TelemetryCollectionImpl>();
    c->getCalculators().push_back(std::make_shared<CopyCalculator>("X", "Calc X"));
    c->getCalculators().push_back(std::make_shared<CopyCalculator>("Y", "Calc Y"));
    for (const auto& [name, type] : {std::pair{"Calc X", "GPS X (ft)"}, std::pair{"Calc Y", "GPS Y (ft)"}}) {
        c->getColumnMappings().push_back(
            std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, name),
                                            M::getSingleton().GetDataType("GPS", type), 5));
    }
    std::vector<Column> columns = circuit.Positions();
    columns[3].category = columns[4].category = "";  // the raw X/Y stay unmapped
    c->AddImporter(Importing({MakeStream(columns)}));
    c->DataChanged();
    EXPECT_EQ(c->getGpsXColumnIndex(), 1);
    c->setClosedCourse(true);
    c->setStartFinishSetInUI(true);
    c->setLapStart(std::make_shared<Point>(circuit.startFinish));
    c->InitializeLapOffsets();
    return c;
}

TEST(LapsTest, CurrentLapFiguresAndTheHold) {
    const Circuit& circuit = TheCircuit();
    auto c = CircuitCollection();
    ASSERT_EQ(c->getLapCount(), 5);
    const double dt = c->getRowSampleInterval();

    // Before the first lap: nothing on show.
    c->setCurrentTime(1);
    EXPECT_EQ(c->getCurrentLapTime(), 0);
    EXPECT_EQ(LapColumn(*c, "Current Lap #"), 1);
    EXPECT_EQ(LapColumn(*c, "Fastest Lap So Far, #"), 0);
    EXPECT_EQ(c->getSameSegmentFastestSoFarSamePosTimeDiff(), -1);

    const double lap2 = c->GetLapOffset(2) * dt;
    c->setCurrentTime(lap2 + 3);  // inside the hold: the previous lap's time
    EXPECT_EQ(c->getCurrentLap(), 2);
    EXPECT_EQ(c->getCurrentLapTime(), c->GetLapTime(1));
    EXPECT_EQ(LapColumn(*c, "Previous Lap Time"), c->GetLapTime(1));
    EXPECT_EQ(LapColumn(*c, "Laps Remaining"), 3);
    c->setCurrentTime(lap2 + 6);
    EXPECT_NEAR(c->getCurrentLapTime(), 6, 1e-9);
    EXPECT_NEAR(c->GetLapTimeAtRowIndex(c->getCurrentRow()), 6, 1e-9);
    EXPECT_EQ(LapColumn(*c, "Current Lap Time", 5), LapColumn(*c, "Current Lap Time", 900));

    // After the last lap: the last lap's time for the hold, then 0.
    const double end = c->GetLapOffset(5) * dt;
    c->setCurrentTime(end + 3);
    EXPECT_EQ(c->getCurrentLapTime(), c->GetLapTime(4));
    EXPECT_EQ(c->getLapsRemaining(), 0);
    EXPECT_EQ(c->getFastestLapSoFar(), c->getFastestLap());
    c->setCurrentTime(end + 6);
    EXPECT_EQ(c->getCurrentLapTime(), 0);

    // Halfway round lap 3, compared with the fastest lap at the same place
    // on the curve.
    const double pi = std::acos(-1.0);
    const int fastest = c->getFastestLap();
    ASSERT_NE(fastest, 3);
    double t = circuit.crossings[3];
    while (Circuit::Theta(t) < 2 * pi * 3 + 2.0)
        t += 0.001;
    c->setCurrentTime(std::round(t / dt) * dt);
    t = c->getCurrentTime();
    double same = circuit.crossings[fastest];
    while (Circuit::Theta(same) < Circuit::Theta(t) - 2 * pi * (3 - fastest))
        same += 0.001;
    const double expected = (t - circuit.crossings[3]) - (same - circuit.crossings[fastest]);
    EXPECT_NEAR(c->getFastestLapSamePosTimeDiff(), expected, 3 * dt);
    EXPECT_NEAR(LapColumn(*c, "Fastest Lap, Same Pos, Time Diff"), expected, 3 * dt);
    // The row found for the collection's own world position is the nearest
    // one in the fastest lap; the memo answers the same.
    const int row = c->getFastestLapSamePosRow();
    EXPECT_EQ(c->GetFastestLapSamePosRow(), row);
    EXPECT_EQ(c->GetFastestLapSamePosRow(), row);
    EXPECT_NEAR(row * dt, same, 2 * dt);
    EXPECT_EQ(c->GetValueFromFastestLapSamePos(0), row * dt);
    // Without a split the one segment is the lap.
    EXPECT_EQ(c->getTotalSegmentCount(), 1);
    EXPECT_NEAR(c->getSameSegmentFastestLapSamePosTimeDiff(), c->getFastestLapSamePosTimeDiff(), 2 * dt);
    EXPECT_EQ(c->getSameSegmentFastestLap(), fastest);
    double shortest = 1e9;
    for (int lap = 0; lap < 5; ++lap)
        shortest = std::min(shortest, c->GetLapRowCount(lap) * dt);
    EXPECT_NEAR(c->getSameSegmentFastestTime(), shortest, 1e-9);

    // The lap-information calculator itself.
    LapInfoCalculator info;
    EXPECT_EQ(info.getOutputColumnNames(), M::LAP_RELATED_CALCULATED_DATA_TYPE_NAMES);
    EXPECT_EQ(info.GetValueAtRowIndex(c.get(), 0, 27), 0);
    EXPECT_EQ(info.GetValueAtRowIndex(c.get(), 0, 0), 5);
    EXPECT_EQ(info.GetValueAtRowIndex(c.get(), 0, 2), 4);
    EXPECT_EQ(info.getXmlNodeName(), "");
    EXPECT_EQ(info.Clone()->getOutputColumnNames().size(), 27u);
}

TEST(LapsTest, SplitsCutLapsIntoSegments) {
    const Circuit& circuit = TheCircuit();
    auto c = CircuitCollection();
    const double dt = c->getRowSampleInterval();
    const double pi = std::acos(-1.0);
    // A split on the far side of the loop, then one a quarter round: the
    // second goes before the first.
    const auto splitAt = [&](double theta, const std::string& name) {
        auto split = std::make_shared<Split>();
        split->setSplitName(name);
        // The nearest sample to that angle in the second lap.
        std::size_t best = 0;
        for (std::size_t i = 0; i < circuit.time.size(); ++i) {
            if (std::fabs(Circuit::Theta(circuit.time[i]) - (2 * pi + theta)) <
                std::fabs(Circuit::Theta(circuit.time[best]) - (2 * pi + theta)))
                best = i;
        }
        split->setX(circuit.gpsX[best]);
        split->setY(circuit.gpsY[best]);
        return split;
    };
    const auto far = splitAt(pi, "Far");
    const auto quarter = splitAt(pi / 2, "T1");
    c->AddSplit(far);
    c->AddSplit(quarter);
    ASSERT_EQ(c->getSplitList().size(), 2u);
    EXPECT_EQ(c->getSplitList()[0], quarter);
    EXPECT_EQ(quarter->getSplitTag(), "SP0 [T1]");
    EXPECT_EQ(far->getSplitNumber(), 1);
    ASSERT_EQ(far->getOffsets().size(), 5u);
    EXPECT_EQ(c->getTotalSegmentCount(), 3);

    // In lap 2, between the two splits.
    const int row = (quarter->getOffsets()[2] + far->getOffsets()[2]) / 2;
    c->setCurrentRow(row);
    c->setCurrentTime(row * dt);
    EXPECT_EQ(c->getCurrentSegment(), 1);
    EXPECT_EQ(c->getSegmentsRemaining(), 2);
    EXPECT_NEAR(c->getCurrentSegmentTime(), (row - quarter->getOffsets()[2]) * dt, 1e-9);
    EXPECT_NEAR(c->getPreviousSegmentTime(), (quarter->getOffsets()[2] - c->GetLapOffset(2)) * dt, 1e-9);
    double best = 1e9;
    int bestLap = -1;
    for (int lap = 0; lap < 5; ++lap) {
        const double time = (far->getOffsets()[lap] - quarter->getOffsets()[lap]) * dt;
        if (time < best) {
            best = time;
            bestLap = lap;
        }
    }
    EXPECT_EQ(c->getSameSegmentFastestLap(), bestLap);
    EXPECT_NEAR(c->getSameSegmentFastestTime(), best, 1e-9);
    EXPECT_NEAR(LapColumn(*c, "Same Segment, Fastest, Time"), best, 1e-9);
    EXPECT_TRUE(std::isfinite(c->getSameSegmentFastestSamePosTimeDiff()));
    EXPECT_TRUE(std::isfinite(c->getSameSegmentFastestSoFarSamePosTimeDiff()));

    // Two splits at one point: the first of them goes.
    auto twin = std::make_shared<Split>(*far);
    twin->setSplitName("Twin");
    EXPECT_TRUE(c->HasASplitAtSamePointAs(twin));
    c->AddSplit(twin);
    c->RemoveSplit(twin);
    ASSERT_EQ(c->getSplitList().size(), 2u);
    EXPECT_EQ(c->getSplitList()[1]->getSplitNumber(), 1);
    c->RemoveSplitAt(0);
    EXPECT_EQ(c->getSplitList()[0]->getSplitNumber(), 0);

    // Without laps a split goes to the end, with no rows.
    TelemetryCollectionImpl empty;
    empty.AddSplit(far);
    EXPECT_TRUE(far->getOffsets().empty());
    empty.setCurrentTime(0);
    EXPECT_EQ(empty.getPreviousSegmentTime(), 0);
    EXPECT_EQ(LapColumn(empty, "Fastest Lap, #"), 0);

    // The XML form: four attributes, rows left out; all four required.
    const auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node node = doc->append_child("Split");
    far->setX(1.5);
    far->setY(-2.25);
    far->Serialize(doc, node);
    std::ostringstream text;
    node.print(text, "", pugi::format_raw);
    EXPECT_EQ(text.str(), "<Split name=\"Far\" number=\"0\" x=\"1.500000\" y=\"-2.250000\"/>");
    Split back;
    back.DeSerialize(pugi::xpath_node(node));
    EXPECT_TRUE(back.EqualTo(*far));
    EXPECT_EQ(back.getSplitName(), "Far");
    node.remove_attribute("y");
    EXPECT_THROW(back.DeSerialize(pugi::xpath_node(node)), KTException);
}

}  // namespace
}  // namespace Kinetra
