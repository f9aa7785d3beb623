// Data profiles: profile files written by other tools, the camera and CSV
// kinds, what Save writes (read by xmllint), copies, and the line readers on
// real gpsbabel output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DataTypesFile.h"
#include "StubCalculator.h"
#include "Xmllint.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/CSVDataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/TelemetrySource.h"
#include "kavro/telemetry_data/XMLTools.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

// A calculator kind for profiles: one input, one output, a "gain" attribute.
class GainCalculator : public testing::StubCalculator {
public:
    GainCalculator() {
        inputColumnDescriptions_ = {"Input"};
        outputColumnDescriptions_ = {"Output"};
        InitializeColumnArrays();
    }
    void CloneFrom(const Calculator* other) override {
        Calculator::CloneFrom(other);
        gain = dynamic_cast<const GainCalculator*>(other)->gain;
    }
    void DeSerialize(const pugi::xpath_node& node) override {
        Calculator::DeSerialize(node);
        gain = XMLTools::GetRequiredDoubleAttribute(node, "gain");
    }
    void Serialize(const std::shared_ptr<pugi::xml_document>& doc,
                   const std::shared_ptr<pugi::xml_node>& node) override {
        Calculator::Serialize(doc, node);
        XMLTools::AddAttribute<double>(doc, *node, "gain", gain);
    }
    double GetValueAtRowIndex(const DataColumnHolder*, int, int) override { return gain; }
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<GainCalculator>(); }
    std::string getXmlNodeName() const override { return "GainCalculator"; }
    double gain = 1;
};

// A profile file's text in ElementTree's hands: parsed and written again
// (attributes in its own order), with a byte-order mark and CR LF added.
std::string ThroughElementTree(const std::string& xml) {
    kt::TempDir dir;
    kt::writeFile(dir.file("in.xml"), xml);
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "for e in root.iter():\n"
        "    items = sorted(e.attrib.items(), reverse=True)\n"
        "    e.attrib.clear(); e.attrib.update(items)\n"
        "data = ET.tostring(root, encoding='utf-8', xml_declaration=True)\n"
        "open(sys.argv[2], 'wb').write(b'\\xef\\xbb\\xbf' + data.replace(b'\\n', b'\\r\\n'))\n";
    const auto r = kt::run({"python3", "-c", script, dir.file("in.xml"), dir.file("out.xml")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return kt::readFile(dir.file("out.xml"));
}

const char* kCsvProfile =
    "<?xml version=\"1.0\"?>\n<!-- a logger -->\n"
    "<DataProfile version=\"2\" readOnly=\"True\" sortByTime=\"true\" autoSync=\"T\" autoSyncOffset=\"-1.25\" "
    "isAimData=\"False\" isDriftBoxData=\"true\">\n"
    "  <Calculators>\n"
    "    <GainCalculator gain=\"2.5\"><InputColumns><InputColumn>Speed</InputColumn></InputColumns>"
    "<OutputColumns><OutputColumn>Fast</OutputColumn></OutputColumns></GainCalculator>\n"
    "    <UnknownCalculator/>\n"
    "    <GainCalculator gain=\"3\"/>\n"
    "  </Calculators>\n"
    "  <ColumnMappings defaultPriority=\"5\">\n"
    "    <ColumnMapping inputColumnText=\"Time\" inputColumnMatchMode=\"ExactMatch\" inputColumnIgnoreCase=\"True\" "
    "dataCategory=\"Time\" dataType=\"Running Time (s)\"/>\n"
    "    <ColumnMapping inputColumnText=\"speed\" inputColumnMatchMode=\"Contains\" inputColumnIgnoreCase=\"True\" "
    "dataCategory=\"GPS\" dataType=\"Speed (m/s)\" priority=\"-1\"/>\n"
    "  </ColumnMappings>\n"
    "  <ColumnMappings defaultPriority=\"2\">\n"
    "    <ColumnMapping inputColumnText=\"GPS Speed\" inputColumnMatchMode=\"contains\" "
    "inputColumnIgnoreCase=\"false\" dataCategory=\"GPS\" dataType=\"Warp\"/>\n"
    "  </ColumnMappings>\n"
    "  <UseEuroDecimalFormat>True</UseEuroDecimalFormat>\n"
    "  <DataStartLineIndex>1</DataStartLineIndex>\n"
    "  <HeaderLines><HeaderLineIndex>0</HeaderLineIndex><HeaderLineIndex>2</HeaderLineIndex></HeaderLines>\n"
    "  <DataValueSeparators><![CDATA[,\t]]></DataValueSeparators>\n"
    "  <FileLineMatchers>\n"
    "    <FileLineMatcher dataLineIndex=\"0\" matchText=\"No,Latitude\" matchMode=\"Contains\" ignoreCase=\"false\"/>\n"
    "    <FileLineMatcher dataLineIndex=\"-1\" matchText=\"\" matchMode=\"ExactMatch\" ignoreCase=\"True\"/>\n"
    "  </FileLineMatchers>\n"
    "</DataProfile>\n";

class DataProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("Settings").c_str(), 0755), 0);
        ASSERT_TRUE(kt::writeFile(dir_.file("Settings/DataTypes.xml"), testing::kDataTypesXml));
        Settings::ApplicationSettings::getSingleton().setDataDirectory(dir_.path());
        M::getSingleton().EnumerateDataTypes();
        M::getSingleton().AddCalculator(std::make_shared<GainCalculator>());
    }
    void TearDown() override {
        M::getSingleton().ClearCalculators();
        M::getSingleton().ClearDataTypes();
    }
    std::shared_ptr<DataProfile> LoadText(const std::string& name, const std::string& xml) {
        EXPECT_TRUE(kt::writeFile(dir_.file(name), xml));
        return DataProfile::Load(dir_.file(name));
    }
    std::string Failure(const std::string& xml) {
        ::testing::internal::CaptureStdout();
        std::string message = "(no exception)";
        try {
            LoadText("bad.xml", xml);
        } catch (const std::exception& e) {
            message = e.what();
        }
        ::testing::internal::GetCapturedStdout();
        return message;
    }

    kt::TempDir dir_;
};

void ExpectLoggerProfile(const std::shared_ptr<DataProfile>& loaded) {
    auto* csv = dynamic_cast<CSVDataProfile*>(loaded.get());
    ASSERT_NE(csv, nullptr);
    EXPECT_EQ(csv->getVersion(), 2);
    EXPECT_TRUE(csv->getIsReadOnly());
    EXPECT_TRUE(csv->getSortByTime());
    EXPECT_TRUE(csv->getAutoSync());
    EXPECT_EQ(csv->getAutoSyncOffset(), -1.25);
    EXPECT_FALSE(csv->getIsAiMData());
    EXPECT_TRUE(csv->getIsDriftBoxData());
    EXPECT_TRUE(csv->getUseEuroDecimalFormat());
    EXPECT_EQ(csv->getDataStartLineIndex(), 1);
    EXPECT_EQ(csv->getHeaderLineIndices(), (std::vector<int>{0, 2}));
    EXPECT_EQ(csv->getValueSeparators(), (std::vector<char>{',', '\t'}));
    ASSERT_EQ(csv->getCalculators().size(), 2u);  // the unknown one skipped
    EXPECT_EQ(dynamic_cast<GainCalculator&>(*csv->getCalculators()[0]).gain, 2.5);
    EXPECT_EQ(csv->getCalculators()[0]->getTag(), "Calculator (\"Speed\" --> \"Fast\")");
    EXPECT_EQ(dynamic_cast<GainCalculator&>(*csv->getCalculators()[1]).gain, 3);
    const auto& mappings = csv->getColumnMappings();
    ASSERT_EQ(mappings.size(), 3u);
    EXPECT_EQ(mappings[0]->getPriority(), 5);
    EXPECT_EQ(mappings[1]->getPriority(), -1);
    EXPECT_EQ(mappings[2]->getPriority(), 2);
    EXPECT_EQ(mappings[0]->getTag(), "\"Time\" [ExactMatch, ignore case] --> \"Time \\ Running Time (s)\"");
    EXPECT_EQ(mappings[1]->getTag(), "\"speed\" [Contains, ignore case] --> \"GPS \\ Speed (m/s)\"");
    // An unknown type maps to "Other"; a mode name in other case is exact.
    EXPECT_EQ(mappings[2]->getTag(), "\"GPS Speed\" [ExactMatch, case sensitive] --> \"Other \\ Other\"");
    ASSERT_EQ(csv->getFileLineMatchers().size(), 2u);
    EXPECT_EQ(csv->getFileLineMatchers()[1]->getLineIndex(), -1);
    EXPECT_EQ(csv->getNameWithReadOnly(), csv->getName() + " (Read Only)");
    // The first mapping that accepts the name, whatever the priorities.
    EXPECT_EQ(csv->GetColumnMapping("GPS Speed"), mappings[1]);
    EXPECT_EQ(csv->GetColumnMapping("Altitude"), nullptr);
}

TEST_F(DataProfileTest, ReadsProfileFilesOfOtherTools) {
    const auto plain = LoadText("Logger.xml", kCsvProfile);
    EXPECT_EQ(plain->getName(), "Logger");
    ExpectLoggerProfile(plain);
    ExpectLoggerProfile(LoadText("Through ElementTree.xml", ThroughElementTree(kCsvProfile)));
    ASSERT_TRUE(kt::writeFile(dir_.file("in.xml"), kCsvProfile));
    ASSERT_EQ(
        kt::run({"xmllint", "--format", "--encode", "UTF-16", "--output", dir_.file("u16.xml"), dir_.file("in.xml")})
            .exitCode,
        0);
    ExpectLoggerProfile(DataProfile::Load(dir_.file("u16.xml")));

    const auto minimal = LoadText("Min.xml",
                                  "<DataProfile version=\"1\" readOnly=\"True\"><UseEuroDecimalFormat>false"
                                  "</UseEuroDecimalFormat><DataStartLineIndex>0</DataStartLineIndex>"
                                  "<DataValueSeparators>;</DataValueSeparators></DataProfile>");
    auto* csv = dynamic_cast<CSVDataProfile*>(minimal.get());
    ASSERT_NE(csv, nullptr);
    EXPECT_TRUE(csv->getIsReadOnly());
    EXPECT_FALSE(csv->getSortByTime());
    EXPECT_FALSE(csv->getAutoSync());
    EXPECT_EQ(csv->getAutoSyncOffset(), 0);
    EXPECT_TRUE(csv->getColumnMappings().empty());
    EXPECT_TRUE(csv->getCalculators().empty());
    EXPECT_FALSE(csv->DoesDataFileMatch(dir_.file("Min.xml")));  // no matchers

    const auto camera = LoadText("Cam.xml",
                                 "<DataProfile type=\"PVMF\" version=\"3\" readOnly=\"false\">"
                                 "<DeviceName>ZEPH 4</DeviceName></DataProfile>");
    auto* pvmf = dynamic_cast<PVMFDataProfile*>(camera.get());
    ASSERT_NE(pvmf, nullptr);
    EXPECT_EQ(pvmf->getDeviceName(), "ZEPH 4");
    EXPECT_EQ(pvmf->getNameWithReadOnly(), "Cam");
}

TEST_F(DataProfileTest, LoadFailures) {
    const std::string missing = dir_.file("none.xml");
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(DataProfile::Load(missing), KTException);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error opening data profile file '" + missing + "': Error parsing xml doc\n");

    const std::string csvTail =
        "<UseEuroDecimalFormat>F</UseEuroDecimalFormat><DataStartLineIndex>0</DataStartLineIndex>"
        "<DataValueSeparators>,</DataValueSeparators>";
    const struct {
        std::string xml, message;
    } cases[] = {
        {"<Profile/>", "Missing required node 'DataProfile' below ''"},
        {"<DataProfile readOnly=\"T\"/>", "Missing required attribute 'version' in node 'DataProfile'"},
        {"<DataProfile version=\"1\" readOnly=\"T\" type=\"xml\"/>", "Unhandled data profile type 'xml'"},
        {"<DataProfile version=\"1\" type=\"pvmf\"/>", "Missing required attribute 'readOnly' in node 'DataProfile'"},
        {"<DataProfile version=\"1\" readOnly=\"T\" type=\"pvmf\"/>",
         "Missing required node 'DeviceName' below 'DataProfile'"},
        {"<DataProfile version=\"1\" readOnly=\"T\" type=\"pvmf\"><DeviceName></DeviceName></DataProfile>",
         "Missing required node 'DeviceName' below 'DataProfile'"},
        {"<DataProfile version=\"1\" readOnly=\"T\"><ColumnMappings><ColumnMapping inputColumnText=\"\" "
         "inputColumnMatchMode=\"Contains\" inputColumnIgnoreCase=\"T\" dataCategory=\"GPS\"/></ColumnMappings>" +
             csvTail + "</DataProfile>",
         "Missing required attribute 'dataType' in node 'ColumnMapping'"},
        {"<DataProfile version=\"1\" readOnly=\"T\"><UseEuroDecimalFormat>F</UseEuroDecimalFormat>"
         "<DataStartLineIndex>x</DataStartLineIndex></DataProfile>",
         "Node 'DataStartLineIndex' has an invalid integer value 'x'"},
        {"<DataProfile version=\"1\" readOnly=\"T\"><HeaderLines><HeaderLineIndex> 1</HeaderLineIndex></HeaderLines>" +
             csvTail + "</DataProfile>",
         "Missing required headerlineindex"},
        {"<DataProfile version=\"1\" readOnly=\"T\"><UseEuroDecimalFormat>F</UseEuroDecimalFormat>"
         "<DataStartLineIndex>0</DataStartLineIndex><DataValueSeparators>\t</DataValueSeparators></DataProfile>",
         "Missing required node 'DataValueSeparators' below 'DataProfile'"},
        {"<DataProfile version=\"1\" readOnly=\"T\"><FileLineMatchers><FileLineMatcher dataLineIndex=\"1.5\" "
         "matchText=\"\" matchMode=\"Contains\" ignoreCase=\"T\"/></FileLineMatchers>" +
             csvTail + "</DataProfile>",
         "Attribute 'dataLineIndex' in node 'FileLineMatcher' has an invalid integer value '1.5'"},
        {"<DataProfile version=\"1\" readOnly=\"T\"><Calculators><GainCalculator/></Calculators>" + csvTail +
             "</DataProfile>",
         "Missing required attribute 'gain' in node 'GainCalculator'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(Failure(c.xml), c.message);
    }
}

TEST_F(DataProfileTest, SavedProfilesReadBackWithXmllintAndLoad) {
    const auto source = std::dynamic_pointer_cast<CSVDataProfile>(LoadText("Logger.xml", kCsvProfile));
    ASSERT_NE(source, nullptr);
    auto doc = std::make_shared<pugi::xml_document>();
    auto element = XMLTools::AddSubNode(doc, *doc, "DataProfile");
    source->Save(doc, element);
    ASSERT_TRUE(XMLTools::SaveDocSafely(doc, dir_.file("saved.xml")));
    const std::string file = dir_.file("saved.xml");
    using testing::XPath;
    EXPECT_EQ(XPath(file, "string(/DataProfile/@version)"), "2");
    EXPECT_EQ(XPath(file, "string(/DataProfile/@autoSyncOffset)"), "-1.250000");
    EXPECT_EQ(XPath(file, "string(/DataProfile/@isDriftBoxData)"), "True");
    EXPECT_EQ(XPath(file, "name(/DataProfile/@*[5])"), "autoSyncOffset");
    EXPECT_EQ(XPath(file, "string(/DataProfile/Calculators/GainCalculator[1]/@gain)"), "2.500000");
    EXPECT_EQ(XPath(file, "count(/DataProfile/ColumnMappings/ColumnMapping)"), "3");
    EXPECT_EQ(XPath(file, "string(/DataProfile/ColumnMappings/ColumnMapping[3]/@priority)"), "2");
    EXPECT_EQ(XPath(file, "string(/DataProfile/ColumnMappings/ColumnMapping[3]/@dataCategory)"), "Other");
    EXPECT_EQ(XPath(file, "string(/DataProfile/UseEuroDecimalFormat)"), "True");
    EXPECT_EQ(XPath(file, "string(/DataProfile/HeaderLines/HeaderLineIndex[2])"), "2");
    EXPECT_EQ(XPath(file, "string(/DataProfile/FileLineMatchers/FileLineMatcher[2]/@matchMode)"), "ExactMatch");
    EXPECT_EQ(XPath(file, "name(/DataProfile/*[3])"), "UseEuroDecimalFormat");

    // The saved element reads back to the same profile (the unknown
    // mapping's type is "Other" from now on).
    const auto back = DataProfile::Load(file);
    auto* csv = dynamic_cast<CSVDataProfile*>(back.get());
    ASSERT_NE(csv, nullptr);
    EXPECT_EQ(csv->getValueSeparators(), source->getValueSeparators());
    EXPECT_EQ(csv->getHeaderLineIndices(), source->getHeaderLineIndices());
    ASSERT_EQ(csv->getColumnMappings().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(csv->getColumnMappings()[i]->getTag(), source->getColumnMappings()[i]->getTag());
        EXPECT_EQ(csv->getColumnMappings()[i]->getPriority(), source->getColumnMappings()[i]->getPriority());
    }
    EXPECT_EQ(csv->getCalculators()[1]->getTag(), source->getCalculators()[1]->getTag());
    EXPECT_EQ(csv->getFileLineMatchers()[0]->getStringMatcher()->getMatchString(), "No,Latitude");

    // A camera profile keeps its device name; a lone tab separator does not
    // survive the trip.
    PVMFDataProfile camera;
    camera.setDeviceName("ZEPH <4>");
    auto camDoc = std::make_shared<pugi::xml_document>();
    auto camElement = XMLTools::AddSubNode(camDoc, *camDoc, "DataProfile");
    XMLTools::AddAttribute(camDoc, *camElement, "type", "pvmf");
    camera.Save(camDoc, camElement);
    ASSERT_TRUE(XMLTools::SaveDocSafely(camDoc, dir_.file("cam.xml")));
    EXPECT_EQ(XPath(dir_.file("cam.xml"), "string(/DataProfile/DeviceName)"), "ZEPH <4>");
    EXPECT_EQ(dynamic_cast<PVMFDataProfile&>(*DataProfile::Load(dir_.file("cam.xml"))).getDeviceName(), "ZEPH <4>");

    CSVDataProfile tabs;
    tabs.setValueSeparators({'\t'});
    tabs.setDataStartLineIndex(0);
    auto tabDoc = std::make_shared<pugi::xml_document>();
    auto tabElement = XMLTools::AddSubNode(tabDoc, *tabDoc, "DataProfile");
    tabs.Save(tabDoc, tabElement);
    ASSERT_TRUE(XMLTools::SaveDocSafely(tabDoc, dir_.file("tabs.xml")));
    EXPECT_THROW(DataProfile::Load(dir_.file("tabs.xml")), KTException);
}

TEST_F(DataProfileTest, CopiesShareNothing) {
    const auto source = LoadText("Logger.xml", kCsvProfile);
    const auto copy = source->Clone();
    auto* csv = dynamic_cast<CSVDataProfile*>(copy.get());
    ASSERT_NE(csv, nullptr);
    EXPECT_EQ(csv->getName(), "Logger");
    EXPECT_EQ(csv->getVersion(), 2);
    ASSERT_EQ(csv->getCalculators().size(), 2u);
    EXPECT_NE(csv->getCalculators()[0], source->getCalculators()[0]);
    EXPECT_EQ(dynamic_cast<GainCalculator&>(*csv->getCalculators()[0]).gain, 2.5);
    EXPECT_NE(csv->getColumnMappings()[0], source->getColumnMappings()[0]);
    EXPECT_NE(csv->getColumnMappings()[0]->getInputColumnMatcher(),
              source->getColumnMappings()[0]->getInputColumnMatcher());
    EXPECT_NE(csv->getFileLineMatchers()[0], dynamic_cast<CSVDataProfile&>(*source).getFileLineMatchers()[0]);
    EXPECT_NE(csv->getFileLineMatchers()[0]->getStringMatcher(),
              dynamic_cast<CSVDataProfile&>(*source).getFileLineMatchers()[0]->getStringMatcher());
    EXPECT_EQ(csv->getFileLineMatchers()[0]->getStringMatcher()->getMatchString(), "No,Latitude");
    csv->getHeaderLineIndices().push_back(9);
    EXPECT_EQ(dynamic_cast<CSVDataProfile&>(*source).getHeaderLineIndices().size(), 2u);

    PVMFDataProfile camera;
    camera.setDeviceName("ZEPH 4");
    camera.getColumnMappings().push_back(source->getColumnMappings()[0]);
    const auto cameraCopy = camera.Clone();
    EXPECT_EQ(dynamic_cast<PVMFDataProfile&>(*cameraCopy).getDeviceName(), "ZEPH 4");
    EXPECT_NE(cameraCopy->getColumnMappings()[0], camera.getColumnMappings()[0]);
}

// gpsbabel's CSV of a short track, and the same with other line ends.
class LineReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kt::haveProgram("gpsbabel"));
        ASSERT_TRUE(kt::writeFile(dir_.file("t.gpx"),
                                  "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\"><trk><trkseg>"
                                  "<trkpt lat=\"47.1\" lon=\"8.5\"><ele>400</ele><time>2015-05-03T12:30:05Z</time>"
                                  "</trkpt><trkpt lat=\"47.2\" lon=\"8.6\"><ele>401</ele>"
                                  "<time>2015-05-03T12:30:06Z</time></trkpt></trkseg></trk></gpx>"));
        ASSERT_EQ(kt::run({"gpsbabel", "-t", "-i", "gpx", "-f", dir_.file("t.gpx"), "-o", "unicsv", "-F",
                           dir_.file("crlf.csv")})
                      .exitCode,
                  0);
        crlf_ = kt::readFile(dir_.file("crlf.csv"));
        ASSERT_NE(crlf_.find("\r\n"), std::string::npos);
        lf_ = crlf_;
        for (std::size_t at; (at = lf_.find('\r')) != std::string::npos;)
            lf_.erase(at, 1);
        ASSERT_TRUE(kt::writeFile(dir_.file("lf.csv"), lf_));
        ASSERT_TRUE(kt::writeFile(dir_.file("open.csv"), lf_.substr(0, lf_.size() - 1)));
        ASSERT_TRUE(kt::writeFile(dir_.file("bytes.csv"), lf_ + "\x80\xff,\xc3\xa9"));
    }
    // The lines as the text splits them at line feeds (a last piece without
    // one included).
    static std::vector<std::string> Split(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
            lines.push_back(text.substr(start, at - start));
        }
        if (start < text.size())
            lines.push_back(text.substr(start));
        return lines;
    }
    template <typename Reader>
    static std::vector<std::string> ReadAll(Reader& reader) {
        std::vector<std::string> lines;
        for (auto line = reader.ReadLine(); line; line = reader.ReadLine())
            lines.push_back(*line);
        return lines;
    }

    kt::TempDir dir_;
    std::string crlf_, lf_;
};

TEST_F(LineReaderTest, BothReadersReturnEveryLine) {
    for (const std::string name : {"crlf.csv", "lf.csv", "open.csv", "bytes.csv"}) {
        SCOPED_TRACE(name);
        const std::string text = kt::readFile(dir_.file(name));
        const auto expected = Split(text);
        ASSERT_EQ(expected.size(), name == "bytes.csv" ? 4u : 3u);
        StreamReader reader(dir_.file(name));
        EXPECT_EQ(ReadAll(reader), expected);
        EXPECT_EQ(reader.ReadLine(), nullptr);
        SimpleFileSource source(dir_.file(name));
        source.Open();
        EXPECT_EQ(ReadAll(source), expected);
        EXPECT_TRUE(source.IsAtEnd());
        source.Close();
    }
    StreamReader bytes(dir_.file("bytes.csv"));
    std::vector<int> all;
    for (int c = bytes.Read(); c != -1; c = bytes.Read())
        all.push_back(c);
    ASSERT_EQ(all.size(), lf_.size() + 5);
    EXPECT_EQ(all[lf_.size()], 0x80);
    EXPECT_EQ(all[lf_.size() + 1], 255);
    EXPECT_EQ(bytes.Read(), -1);
}

TEST_F(LineReaderTest, FileLineMatchers) {
    CSVDataProfile profile;
    auto& matchers = profile.getFileLineMatchers();
    const std::string header = "No,Latitude,Longitude,Altitude,Date,Time";
    matchers.push_back(std::make_shared<CSVDataProfile::FileLineMatcher>(0, StringMatcher::ExactMatch, false, header));
    EXPECT_FALSE(profile.DoesDataFileMatch(dir_.file("crlf.csv")));  // the carriage return stays
    EXPECT_TRUE(profile.DoesDataFileMatch(dir_.file("lf.csv")));
    matchers[0] = std::make_shared<CSVDataProfile::FileLineMatcher>(0, StringMatcher::Contains, true, "no,latitude");
    EXPECT_TRUE(profile.DoesDataFileMatch(dir_.file("crlf.csv")));
    // The last line of a file without a final line break is seen.
    matchers.push_back(
        std::make_shared<CSVDataProfile::FileLineMatcher>(2, StringMatcher::Contains, false, "12:30:06"));
    EXPECT_TRUE(profile.DoesDataFileMatch(dir_.file("open.csv")));
    matchers.push_back(std::make_shared<CSVDataProfile::FileLineMatcher>(-1, StringMatcher::ExactMatch, false, "x"));
    EXPECT_TRUE(profile.DoesDataFileMatch(dir_.file("lf.csv")));
    matchers.push_back(std::make_shared<CSVDataProfile::FileLineMatcher>(3, StringMatcher::Contains, false, ""));
    EXPECT_FALSE(profile.DoesDataFileMatch(dir_.file("lf.csv")));  // three lines only
    EXPECT_FALSE(profile.DoesDataFileMatch(""));

    ::testing::internal::CaptureStdout();
    try {
        profile.DoesDataFileMatch(dir_.file("missing.csv"));
        ADD_FAILURE() << "no exception";
    } catch (const KTException& e) {
        EXPECT_EQ(std::string(e.what()), "StreamReader() failed to open '" + dir_.file("missing.csv"));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "StreamReader() failed to open '" + dir_.file("missing.csv") + "\n");
}

TEST_F(LineReaderTest, FileSourceReadsAndReportsFailures) {
    SimpleFileSource source(dir_.file("bytes.csv"), true);
    EXPECT_EQ(source.GetName(), dir_.file("bytes.csv"));
    EXPECT_TRUE(source.IsAtEnd());
    const auto notOpen = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const KTException& e) {
            return std::string(e.what());
        }
        return std::string("(no exception)");
    };
    const std::string closedText = "File '" + dir_.file("bytes.csv") + "' not open.";
    EXPECT_EQ(notOpen([&] { source.Read(); }), closedText);
    EXPECT_EQ(notOpen([&] { source.ReadLine(); }), closedText);
    EXPECT_EQ(notOpen([&] { source.Ignore(1); }), closedText);

    source.Open();
    char head[3];
    source.Read(head, 3);
    EXPECT_EQ(std::string(head, 3), "No,");
    source.Ignore(lf_.size() - 3);
    EXPECT_EQ(source.Read() & 0xff, 0x80);
    EXPECT_EQ(source.Read(), -1);  // 0xff as a signed char
    char rest[8];
    EXPECT_EQ(notOpen([&] { source.Read(rest, 8); }), "End of file reached.");
    source.Open();  // again from the start
    EXPECT_EQ(*source.ReadLine(), Split(lf_)[0]);
    source.Close();
    EXPECT_TRUE(source.IsAtEnd());

    SimpleFileSource missing(dir_.file("missing.csv"));
    EXPECT_EQ(notOpen([&] { missing.Open(); }),
              "Error reading from file '" + dir_.file("missing.csv") + "': No such file or directory");
    EXPECT_TRUE(missing.IsAtEnd());
}

}  // namespace
}  // namespace Kinetra
