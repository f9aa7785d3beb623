// Component inputs: their XML, binding through gauge inputs and data types
// to a gpsbabel track loaded through the data-profile manager, values at the
// current row and at a row against Python's reading of the GPX file, checked
// positions, and removing, restoring and renaming references.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "DataFiles.h"
#include "GpsbabelFiles.h"
#include "ShippedDataEnvironment.h"
#include "TestBox.h"
#include "Xmllint.h"
#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/overlay/Input.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Box;
using overlay_test::TestBox;
using M = DataProfileManager;

// A gpsbabel track with altitude and heart rate, and Python's reading of
// each point's <ele> and heart rate.
struct Track {
    // The GPX path below points into this folder, so the folder is a member and lives as long as
    // the track does.
    kt::TempDir dir;
    std::string gpx;
    std::vector<double> elevation, heartRate;
    // Stays false on the early return and whenever the script fails or finds another count of
    // points. Tests assert it before they index the vectors, which may be empty or short.
    bool ok = false;

    Track() {
        gpx = dir.file("ride.gpx");
        // The garminextensions option makes gpsbabel write the heart rate as a Garmin
        // TrackPointExtension element, which is the namespace the script below searches.
        if (!testing::MakeGpx(dir.path(), testing::WindingTrack(60), gpx, "gpx,gpxver=1.1,garminextensions=1")) {
            return;
        }
        // Prints one "elevation heartrate" line for each track point. A point that lacks either
        // element makes find return None, the .text access raises, and the exit code is no longer
        // 0.
        const auto r = kt::run({"/usr/bin/python3", "-c", R"(import sys, xml.etree.ElementTree as ET
ns = {"g": "http://www.topografix.com/GPX/1/1", "x": "http://www.garmin.com/xmlschemas/TrackPointExtension/v1"}
for p in ET.parse(sys.argv[1]).getroot().iterfind(".//g:trkpt", ns):
    print(p.find("g:ele", ns).text, p.find(".//x:hr", ns).text)
)",
                                gpx});
        std::istringstream in(r.out);
        double e = 0, h = 0;
        // Values are taken in pairs, so the two vectors have the same length even when the output
        // breaks off in the middle of a line.
        while (in >> e >> h) {
            elevation.push_back(e);
            heartRate.push_back(h);
        }
        // The count is checked because the tests use point k as index k without looking at the
        // size again.
        ok = r.exitCode == 0 && elevation.size() == 60;
    }
};

const Track& TheTrack() {
    // Built on the first call and not deleted, so gpsbabel and Python run once for all tests here.
    // A failed build is kept too, and every test that uses the track then stops at its check of
    // ok.
    static Track* track = new Track();
    return *track;
}

std::shared_ptr<TelemetryCollectionImpl> Load(const std::string& path) {
    // Each call makes a collection of its own, so loading one path twice gives two distinct
    // objects with the same contents.
    auto collection = std::make_shared<TelemetryCollectionImpl>();
    M::getSingleton().SmartLoadDataFile(path, collection.get());
    collection->DataChanged();
    return collection;
}

std::shared_ptr<Input> GaugeInput(const std::string& name, const std::string& category, const std::string& type,
                                  int file) {
    // This is the gauge's side of a binding. The mapping gives a file index but an empty column
    // name, so a component fed by it has to find its column through the data type.
    auto input = std::make_shared<Input>(name, M::getSingleton().GetDataType(category, type), false);
    input->Configure(std::make_shared<InputMapping>(name, file, "", false));
    return input;
}

std::shared_ptr<TestBox> FedBy(const std::string& gaugeInput) {
    auto box = Box(0, 0, 1, 1);
    // Only the name is put into slot 0. File, type and column arrive when the box is configured
    // with a gauge input of that name.
    box->RestoreGaugeInput(gaugeInput, 0);
    return box;
}

TEST(Inputs, BoundByDataTypeReadTheFilesValues) {
    const Track& track = TheTrack();
    ASSERT_TRUE(track.ok);
    const CollectionList collections{Load(track.gpx)};
    TelemetryCollection& c = *collections[0];
    const InputList gaugeInputs{GaugeInput("Alt", "GPS", "Altitude (m)", 0), GaugeInput("HR", "Body", "Heart Rate", 0),
                                GaugeInput("Clock", "Time", "Running Time (s)", 0)};
    auto root = Box(0, 0, 10, 10);
    auto altitude = FedBy("Alt");
    auto heartRate = FedBy("HR");
    root->AddChild(altitude);
    altitude->AddChild(heartRate);
    root->Configure(1, gaugeInputs, collections, "en");  // reaches the whole tree
    // An unbound input has column -1 and reads 0, so the test stops here instead of failing at
    // each point of the loop.
    ASSERT_GE(altitude->GetDataColumnIndex(0), 0);
    ASSERT_GE(heartRate->GetDataColumnIndex(0), 0);
    EXPECT_EQ(altitude->GetDataFileIndex(0), 0);
    EXPECT_EQ(altitude->getInputs()[0]->getType()->getName(), "Altitude (m)");
    EXPECT_NE(altitude->getInputs()[0]->getType(), gaugeInputs[0]->getType());  // a copy
    EXPECT_TRUE(altitude->getHasHookedUpInputs());
    EXPECT_EQ(altitude->GetLogger(0, collections), collections[0]);

    // Point k lies at k seconds, on row k / interval.
    const int perSecond = static_cast<int>(std::lround(1 / c.getRowSampleInterval()));
    for (int k = 0; k < 59; ++k) {
        SCOPED_TRACE(k);
        // With a row interval of 0.1 s, for example, perSecond is 10 and point 7 is looked up on
        // row 70. The rounding above matters, since a quotient of 9.9999 would be cut to 9 and
        // shift every later row.
        const int row = k * perSecond;
        EXPECT_NEAR(altitude->getInputs()[0]->GetValueAtRowIndex(collections, row), track.elevation[k], 1e-9);
        EXPECT_NEAR(heartRate->getInputs()[0]->GetValueAtRowIndex(collections, row), track.heartRate[k], 1e-9);
        // GetLoggerValue takes no row and reads at the collection's current time, so the time must
        // be set before it. GetValueAtRowIndex above gets its row as an argument and does not need
        // this.
        c.setCurrentTime(k);
        EXPECT_NEAR(altitude->GetLoggerValue(0, collections), track.elevation[k], 1e-9);
        EXPECT_NEAR(heartRate->GetLoggerValue(0, collections), track.heartRate[k], 1e-9);
    }
    // The time column reads from 0 at the first row.
    auto clock = FedBy("Clock");
    // Configuring the inputs alone is enough, as this box has neither parent nor children.
    clock->ConfigureInputs(gaugeInputs, collections);
    // Set after ConfigureInputs so that the reads below use this column and not the one that the
    // binding chose.
    clock->getInputs()[0]->setDataColumnIndex(c.getTimeColumnIndex());
    c.setCurrentTime(0);
    EXPECT_EQ(clock->GetLoggerValue(0, collections), 0);
    // A time halfway between two track points, so the check is not limited to the whole seconds at
    // which points lie.
    c.setCurrentTime(12.5);
    EXPECT_NEAR(clock->GetLoggerValue(0, collections), 12.5, 1e-9);
}

TEST(Inputs, FastestLapAtTheSamePosition) {
    // A camera movie driven round a circuit: its GPS X/Y columns place rows.
    kt::TempDir dir;
    testing::Circuit circuit;
    ASSERT_TRUE(circuit.Build());
    const std::string movie = dir.file("circuit.mov");
    // An empty path is how the writer reports failure.
    ASSERT_FALSE(testing::MakeTelemetryFile(testing::Producer::Writer, movie, testing::CircuitSamples(circuit, 60))
                     .path.empty());
    const CollectionList collections{Load(movie)};
    TelemetryCollection& c = *collections[0];
    ASSERT_TRUE(c.getHasGpsXYData());
    // An open course is one lap from the first row to the last: the fastest
    // lap at the position of any row is that row itself, wherever the lap
    // starts.
    c.setClosedCourse(false);
    // The course kind is set first, so that the laps are laid out for an open course and the count
    // below can be 1.
    c.InitializeLapOffsets();
    ASSERT_EQ(c.getLapCount(), 1);
    // Were the start at x = 0, a lookup that forgot to allow for the lap start would still land on
    // the right row and the test would prove nothing.
    ASSERT_NE(c.getLapStart()->x, 0);
    auto box = FedBy("Alt");
    box->ConfigureInputs({GaugeInput("Alt", "GPS", "Latitude", 0)}, collections);
    ASSERT_GE(box->GetDataColumnIndex(0), 0);
    const Input& plain = *box->getInputs()[0];
    // This constructor takes over the file and column of the bound input. The two inputs therefore
    // read the same column and differ in the flag set on the next line.
    Input fastest(box->getInputs()[0]);
    fastest.setFromFastestLapSamePos(true);
    for (int row : {0, 55, 230, 400, 580}) {
        ASSERT_LT(row, c.getRowCount());
        SCOPED_TRACE(row);
        EXPECT_NEAR(fastest.GetValueAtRowIndex(collections, row), plain.GetValueAtRowIndex(collections, row), 1e-9);
    }
}

TEST(Inputs, BindingRules) {
    const Track& track = TheTrack();
    ASSERT_TRUE(track.ok);
    // Both entries hold the same values, so which file was bound shows in the file index and not
    // in the numbers read.
    const CollectionList two{Load(track.gpx), Load(track.gpx)};
    // Two gauge inputs of one name: the later gives type, file and flag.
    auto later = GaugeInput("V", "Body", "Heart Rate", 1);
    // The other gauge input of this name leaves the flag off, so a true answer further down can
    // only come from this one.
    later->setFromFastestLapSamePos(true);
    auto box = FedBy("V");
    box->ConfigureInputs({GaugeInput("V", "GPS", "Altitude (m)", 0), later}, two);
    const auto& input = *box->getInputs()[0];
    EXPECT_EQ(input.getType()->getName(), "Heart Rate");
    EXPECT_EQ(input.getDataFileIndex(), 1);
    // The expected column is looked up in the second collection, the one that file index 1 stands
    // for.
    EXPECT_EQ(input.getDataColumnIndex(), two[1]->GetMappedColumnIndex(later->getType(), true));
    EXPECT_TRUE(box->IsInputFromFastestLapSamePos(0, two));

    struct Case {
        const char* name;
        int file;
        const char* type;
        int column;  // -1: unbound
    } cases[] = {
        {"unmapped type", 0, "Altitude (ft)", -1},
        {"file beyond the list", 2, "Altitude (m)", -1},
        {"file far beyond", 1 << 30, "Altitude (m)", -1},
        {"negative file", -7, "Altitude (m)", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new box for each case, so no binding is carried over from the case before.
        auto fed = FedBy("V");
        fed->ConfigureInputs({GaugeInput("V", "GPS", k.type, k.file)}, two);
        EXPECT_EQ(fed->GetDataColumnIndex(0), k.column);
        // The file index is taken over as mapped even when there is no such file: 2, 1 << 30 and
        // -7 all stay. The column of -1 and the null logger are what show that nothing can be
        // read.
        EXPECT_EQ(fed->GetDataFileIndex(0), k.file);
        // The read must notice the missing binding before it uses the file index, since 1 << 30 or
        // -7 would reach far outside a list of two.
        EXPECT_EQ(fed->GetLoggerValue(0, two), 0);
        EXPECT_EQ(fed->getInputs()[0]->GetValueAtRowIndex(two, 5), 0);
        EXPECT_EQ(fed->GetLogger(0, two), nullptr);
        // Bound by file and column name (as gauge inputs are), not index.
        fed->getInputs()[0]->setDataColumnName("HeartRate");
        // This holds for all four cases, even with file index -7, so a true answer does not
        // promise that the file exists.
        EXPECT_TRUE(fed->getHasHookedUpInputs());
    }
    // An empty name matches nothing; a column index forced past the
    // collection's columns reads 0.
    auto unnamed = Box(0, 0, 1, 1);
    // The slot and the gauge input both have the empty name here. If those counted as equal, every
    // unfed slot would be bound to such a gauge input.
    unnamed->ConfigureInputs({GaugeInput("", "GPS", "Altitude (m)", 0)}, two);
    EXPECT_EQ(unnamed->GetDataFileIndex(0), -1);
    EXPECT_FALSE(unnamed->getHasValidInputs());
    // The file index is made valid first, so that the column is the only thing out of range.
    unnamed->getInputs()[0]->setDataFileIndex(0);
    unnamed->getInputs()[0]->setDataColumnIndex(987654321);
    EXPECT_EQ(unnamed->GetLoggerValue(0, two), 0);

    // Positions outside the inputs read 0, -1 or false.
    for (int i : {-1, 1, 1000}) {
        // The box has a single slot, so -1 lies just before it, 1 just after it and 1000 far
        // beyond.
        SCOPED_TRACE(i);
        EXPECT_EQ(box->GetLoggerValue(i, two), 0);
        EXPECT_EQ(box->GetDataFileIndex(i), -1);
        EXPECT_EQ(box->GetDataColumnIndex(i), -1);
        EXPECT_FALSE(box->IsInputFromFastestLapSamePos(i, two));
        EXPECT_EQ(box->GetLoggerColumnIndex(i, two), -1);
        EXPECT_EQ(box->GetLogger(i, two), nullptr);
        // Restoring at a position that does not exist must change nothing. The name check after
        // the loop shows that slot 0 still holds "V".
        box->RestoreGaugeInput("X", i);
    }
    // Position 0 is a real slot bound to file 1. Here it is the empty collection list that leads
    // to -1.
    EXPECT_EQ(box->GetLoggerColumnIndex(0, {}), -1);
    EXPECT_EQ(box->getInputs()[0]->getName(), "V");
}

TEST(Inputs, ClonesAndCopies) {
    auto bound = std::make_shared<Input>("Speed", M::getSingleton().GetDataType("GPS", "Speed (mph)"), true);
    bound->setDataFileIndex(1);
    bound->setDataColumnIndex(10004);
    bound->setDataColumnName("Speed");
    // Clone and the constructor used further down split the fields between them. Clone keeps name,
    // type and flag and drops the binding to file and column.
    const auto clone = bound->Clone();
    EXPECT_EQ(clone->getName(), "Speed");
    // The clone shares the type object, whereas binding to a gauge input makes a copy of the type.
    EXPECT_EQ(clone->getType(), bound->getType());
    EXPECT_TRUE(clone->getFromFastestLapSamePos());
    EXPECT_EQ(clone->getDataFileIndex(), -1);
    EXPECT_EQ(clone->getDataColumnIndex(), -1);
    EXPECT_EQ(clone->getDataColumnName(), "");
    // The reverse of Clone: file, column index and column name come along, while name and type are
    // those of a new input.
    const Input copy(bound);
    EXPECT_EQ(copy.getName(), "");
    EXPECT_EQ(copy.getType()->getName(), "Running Time (s)");
    EXPECT_EQ(copy.getDataFileIndex(), 1);
    EXPECT_EQ(copy.getDataColumnIndex(), 10004);
    EXPECT_EQ(copy.getDataColumnName(), "Speed");
    // The tag is the name, then category and type in parentheses with a single backslash between
    // them.
    EXPECT_EQ(bound->getTag(), "Speed (GPS \\ Speed (mph))");
    // A gauge input without a mapping is unbound; its column stays.
    bound->Configure(nullptr);
    EXPECT_EQ(bound->getDataFileIndex(), -1);
    EXPECT_EQ(bound->getDataColumnName(), "");
    EXPECT_FALSE(bound->getFromFastestLapSamePos());
    EXPECT_EQ(bound->getDataColumnIndex(), 10004);
}

TEST(Inputs, Xml) {
    // Must come before the read below, which has to turn the nested TestBox nodes into components.
    TestBox::Register();
    auto doc = XMLTools::LoadXmlDocSafely(R"(<TestBox width="5" height="6"><Components>
        <TestBox/>
        <TestBox><Inputs><Input name="Other">X</Input><Input name="Value">First</Input><Input name="Value">Second</Input></Inputs></TestBox>
        <TestBox><Inputs><Input name="Value"/></Inputs></TestBox>
      </Components></TestBox>)");
    auto root = std::make_shared<TestBox>();
    root->DeSerialize("", pugi::xpath_node(doc->document_element()));
    ASSERT_EQ(root->getChildren().size(), 3u);
    std::vector<std::string> names;
    for (const auto& child : root->getChildren()) {
        const auto inputs = std::static_pointer_cast<TestBox>(child)->getInputs();
        // The slot belongs to the component and not to the XML, so it is there even for the first
        // child, which has no Inputs element.
        ASSERT_EQ(inputs.size(), 1u);
        names.push_back(inputs[0]->getName());
    }
    // The second child shows two rules: an Input whose name attribute is not the slot's is passed
    // over, and of two for the same slot the first wins.
    EXPECT_EQ(names, (std::vector<std::string>{"", "First", ""}));
    EXPECT_FALSE(root->getChildren()[0]->getHasValidSettings());
    // Nothing has been configured yet, so valid settings require a named gauge input but no bound
    // data.
    EXPECT_TRUE(root->getChildren()[1]->getHasValidSettings());

    const auto clone = std::static_pointer_cast<TestBox>(root->getChildren()[1]->Clone());
    EXPECT_EQ(clone->getInputs()[0]->getName(), "First");
    // The clone has an Input object of its own, so renaming its slot leaves the original alone.
    EXPECT_NE(clone->getInputs()[0], std::static_pointer_cast<TestBox>(root->getChildren()[1])->getInputs()[0]);

    kt::TempDir dir;
    auto out = std::make_shared<pugi::xml_document>();
    root->Serialize("", out, *XMLTools::AddSubNode(out, *out, TestBox::kNodeName));
    const std::string file = dir.file("inputs.xml");
    ASSERT_TRUE(XMLTools::SaveDocSafely(out, file));
    using testing::XPath;
    EXPECT_EQ(XPath(file, "count(/TestBox/Components/TestBox[1]/Inputs/Input)"), "1");
    EXPECT_EQ(XPath(file, "string(/TestBox/Components/TestBox[1]/Inputs/Input/@name)"), "Value");
    // The first child was read without any Inputs element, yet it is written with one whose text
    // is empty. An unfed slot thus stays visible in the file.
    EXPECT_EQ(XPath(file, "string-length(/TestBox/Components/TestBox[1]/Inputs/Input)"), "0");
    EXPECT_EQ(XPath(file, "string(/TestBox/Components/TestBox[2]/Inputs/Input[@name='Value'])"), "First");
    EXPECT_EQ(XPath(file, "count(/TestBox/Inputs)"), "1");  // written also when no slot is fed
}

TEST(Inputs, RemoveRestoreAndRename) {
    auto root = Box(0, 0, 1, 1);
    auto a = FedBy("A");
    auto empty = FedBy("");
    auto b = FedBy("B");
    auto deepA = FedBy("A");
    auto lower = FedBy("a");
    root->AddChild(a);
    root->AddChild(empty);
    root->AddChild(b);
    b->AddChild(deepA);
    b->AddChild(lower);
    std::vector<TreeIndex> paths;
    std::vector<int> positions;
    // The two lists run in parallel: entry k gives the path of child indices from the root and the
    // slot position in that component. Here {2, 0} means b, the root's third child, and then
    // deepA, its first.
    root->RemoveGaugeInputReferences("A", paths, positions);
    EXPECT_EQ(paths, (std::vector<TreeIndex>{{0}, {2, 0}}));
    EXPECT_EQ(positions, (std::vector<int>{0, 0}));
    EXPECT_EQ(a->getInputs()[0]->getName(), "");
    EXPECT_EQ(deepA->getInputs()[0]->getName(), "");
    // Names are compared with their letter case, so "a" is not a reference to "A".
    EXPECT_EQ(lower->getInputs()[0]->getName(), "a");
    // Undo: each recorded path leads back to its component.
    for (size_t k = 0; k < paths.size(); ++k) {
        // The walk starts at the root, so an empty path would mean the root itself. The path {2,
        // 0} goes from root to b to deepA, and at() throws if the tree no longer fits the path.
        Component* c = root.get();
        for (int i : paths[k]) {
            c = c->getChildren().at(static_cast<size_t>(i)).get();
        }
        c->RestoreGaugeInput("A", positions[k]);
    }
    EXPECT_EQ(a->getInputs()[0]->getName(), "A");
    EXPECT_EQ(deepA->getInputs()[0]->getName(), "A");
    // RestoreGaugeInput does not recurse.
    root->RestoreGaugeInput("Z", 0);
    EXPECT_EQ(a->getInputs()[0]->getName(), "A");
    EXPECT_EQ(root->getInputs()[0]->getName(), "Z");

    // Unlike restoring, renaming goes down the whole tree and reaches deepA two levels below the
    // root.
    root->UpdateGaugeInputReferences("A", "B2");
    EXPECT_EQ(a->getInputs()[0]->getName(), "B2");
    EXPECT_EQ(deepA->getInputs()[0]->getName(), "B2");
    EXPECT_EQ(lower->getInputs()[0]->getName(), "a");
    EXPECT_EQ(b->getInputs()[0]->getName(), "B");
    // An empty old name must match nothing, or this rename would feed every unfed slot from "X".
    root->UpdateGaugeInputReferences("", "X");
    EXPECT_EQ(empty->getInputs()[0]->getName(), "");
}

}  // namespace
}  // namespace Kinetra
