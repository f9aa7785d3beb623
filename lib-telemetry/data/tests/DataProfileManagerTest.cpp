// The registry: data types from data-types files written by other tools,
// special types, copies, calculator prototypes, profiles and name checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DataTypesFile.h"
#include "StubCalculator.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

class DataProfileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("Settings").c_str(), 0755), 0);
        ASSERT_TRUE(kt::writeFile(dir_.file("Settings/DataTypes.xml"), testing::kDataTypesXml));
        Settings::ApplicationSettings::getSingleton().setDataDirectory(dir_.path());
        ::testing::internal::CaptureStdout();
        manager_.EnumerateDataTypes();
        ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        manager_.ClearProfiles();
        manager_.ClearCalculators();
        manager_.ClearDataTypes();
    }

    M& manager_ = M::getSingleton();
    kt::TempDir dir_;
};

TEST_F(DataProfileManagerTest, ReadsTheSystemFile) {
    EXPECT_EQ(manager_.getRequiredCategoryName(), "Time");
    EXPECT_EQ(manager_.getLapTimingInputsCategoryName(), "GPS");
    EXPECT_EQ(manager_.getSpecialDataType(M::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE)->getTag(),
              "Time \\ Running Time (s)");
    EXPECT_EQ(manager_.getSpecialDataType(M::TIME_OF_DAY_SPECIAL_DATA_TYPE)->getName(), "Time of Day");
    // The second "Date" replaces the first; the repeated category merges.
    EXPECT_EQ(manager_.getSpecialDataType(M::DATE_SPECIAL_DATA_TYPE)->getTag(), "GPS \\ Fix Date");
    EXPECT_EQ(manager_.getSpecialDataType("NoSuchKey"), nullptr);
    const auto& gps = manager_.getMappableDataTypes().at("GPS");
    ASSERT_EQ(gps->dataTypes.size(), 10u);
    EXPECT_EQ(gps->dataTypes[8]->getName(), "Speed & More");
    EXPECT_EQ(gps->dataTypes[9]->getName(), "Fix Date");
    EXPECT_TRUE(gps->getIsReadOnly());
    EXPECT_EQ(manager_.getMappableDataTypes().count(M::LAP_RELATED_CALCULATED_DATA_CATEGORY), 0u);

    const auto& laps = manager_.getCategories().at(M::LAP_RELATED_CALCULATED_DATA_CATEGORY);
    ASSERT_EQ(laps->dataTypes.size(), 27u);
    EXPECT_EQ(laps->dataTypes[2]->getName(), "Current Lap #");
    EXPECT_EQ(laps->dataTypes[26]->getName(), "Same Segment, Fastest So Far, Same Pos, Time Diff");
    const auto lap = manager_.GetDataType(M::LAP_RELATED_CALCULATED_DATA_CATEGORY, "Current Lap #");
    EXPECT_EQ(lap->getCategory(), M::LAP_RELATED_CALCULATED_DATA_CATEGORY);
    EXPECT_TRUE(lap->getIsReadOnly());
}

TEST_F(DataProfileManagerTest, HandsOutCopies) {
    const auto a = manager_.GetDataType("GPS", "Latitude");
    const auto b = manager_.GetDataType("GPS", "Latitude");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->IsEqual(b));
    EXPECT_NE(a, manager_.getSpecialDataType(M::LATITUDE_SPECIAL_DATA_TYPE));
    EXPECT_EQ(manager_.GetDataType("GPS", "latitude")->getTag(), "Other \\ Other");
    EXPECT_EQ(manager_.GetDataType("Nope", "Latitude")->getTag(), "Other \\ Other");
    manager_.ClearDataTypes();
    EXPECT_EQ(a->getTag(), "GPS \\ Latitude");  // the copy outlives the registry
    EXPECT_EQ(manager_.GetDataType("GPS", "Latitude")->getName(), "Other");
    EXPECT_EQ(manager_.getRequiredCategoryName(), "");
}

TEST_F(DataProfileManagerTest, CustomFilesAreNotReadOnlyAndHaveNoSpecialMarks) {
    ASSERT_TRUE(kt::writeFile(dir_.file("Settings/CustomDataTypes.xml"),
                              "<DataTypes><Category name=\"Mine\" special=\"Required\">"
                              "<DataType special=\"RunningTimeSecs\">Clock</DataType></Category>"
                              "<Category name=\"GPS\"><DataType>Extra</DataType></Category></DataTypes>"));
    manager_.LoadDataTypes(Settings::ApplicationSettings::getSingleton().getCustomDataTypesFilename(), false);
    EXPECT_EQ(manager_.getRequiredCategoryName(), "Time");
    EXPECT_EQ(manager_.getSpecialDataType(M::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE)->getName(), "Running Time (s)");
    const auto& mine = manager_.getMappableDataTypes().at("Mine");
    EXPECT_FALSE(mine->getIsReadOnly());
    EXPECT_FALSE(mine->dataTypes[0]->getIsReadOnly());
    EXPECT_TRUE(manager_.getMappableDataTypes().at("GPS")->getIsReadOnly());
    EXPECT_EQ(manager_.getMappableDataTypes().at("GPS")->dataTypes.back()->getName(), "Extra");
}

TEST_F(DataProfileManagerTest, LoadFailures) {
    const std::string missing = dir_.file("none.xml");
    ::testing::internal::CaptureStdout();
    try {
        manager_.LoadDataTypes(missing, true);
        ADD_FAILURE() << "no exception";
    } catch (const KTException& e) {
        EXPECT_EQ(std::string(e.what()), "Error opening data types file '" + missing + "':\nError parsing xml doc");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error opening data types file '" + missing + "': Error parsing xml doc\n");

    const struct {
        std::string xml, message;
    } bad[] = {
        {"<Types/>", "Missing required node 'DataTypes' below ''"},
        {"<DataTypes><Category name=\"A\"><DataType>kept</DataType></Category><Category/></DataTypes>",
         "Missing required attribute 'name' in node 'Category'"},
        {"<DataTypes><Category name=\"B\"><DataType/></Category></DataTypes>",
         "Missing required node '.' below 'DataType'"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.xml);
        ASSERT_TRUE(kt::writeFile(dir_.file("bad.xml"), b.xml));
        try {
            manager_.LoadDataTypes(dir_.file("bad.xml"), false);
            ADD_FAILURE() << "no exception";
        } catch (const KTException& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
    // What was read before the failure stays.
    EXPECT_EQ(manager_.GetDataType("A", "kept")->getName(), "kept");
}

TEST_F(DataProfileManagerTest, NameChecks) {
    auto profile = std::make_shared<PVMFDataProfile>();
    profile->setName("Logger");
    manager_.getProfiles().push_back(profile);
    EXPECT_EQ(manager_.GetProfile("Logger"), profile);
    EXPECT_EQ(manager_.GetProfile("logger"), nullptr);
    EXPECT_EQ(manager_.getDataProfilesDirectory(), dir_.path() + "/DataProfiles");

    const struct {
        int check;  // 0 profile, 1 category, 2 data type in GPS
        std::string name;
        std::string message;
    } cases[] = {
        {0, "", "You must specify a data profile name."},
        {0, "Logger", "There is already a data profile named 'Logger'.\nPlease enter a unique name."},
        {0, "My:Logger",
         "Invalid data profile name 'My:Logger'.\nA data profile name may not contain any of the following "
         "characters:\n\\/:*?\"<>|"},
        {0, "logger", ""},
        {1, "", "You must specify a data category name."},
        {1, "GPS", "There is already a data category named 'GPS'.\nPlease enter a unique category name."},
        {1, "<Calculated, Lap-Related>",
         "The data category name '<Calculated, Lap-Related>' is reserved.\nPlease enter a unique category name."},
        {1, "<Mine>", "A custom data category name must not contain '<' or '>'."},
        {1, "Mine", ""},
        {2, "", "You must specify a data type name."},
        {2, "Latitude",
         "There is already a data type named 'Latitude' in the 'GPS' category.\nPlease enter a unique data type "
         "name."},
        {2, "a>b", "A custom data type name must not contain '<' or '>'."},
        {2, "latitude", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = "unchanged";
        const bool valid = c.check == 0   ? manager_.IsProfileNameValid(c.name, message)
                           : c.check == 1 ? manager_.IsDataCategoryNameValid(c.name, message)
                                          : manager_.IsDataTypeNameValid("GPS", c.name, message);
        EXPECT_EQ(valid, c.message.empty());
        EXPECT_EQ(message, c.message);
    }
    // Uniqueness comes before the characters.
    profile->setName("A:B");
    std::string message;
    EXPECT_FALSE(manager_.IsProfileNameValid("A:B", message));
    EXPECT_EQ(message, "There is already a data profile named 'A:B'.\nPlease enter a unique name.");
}

// A calculator kind known only by its element name.
class Named : public testing::StubCalculator {
public:
    explicit Named(int id) : id(id) {}
    double GetValueAtRowIndex(const DataColumnHolder*, int, int) override { return id; }
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<Named>(0); }
    std::string getXmlNodeName() const override { return "Named"; }
    int id;
};

TEST_F(DataProfileManagerTest, CalculatorPrototypesByElementName) {
    const auto first = std::make_shared<Named>(1);
    manager_.AddCalculator(first);
    manager_.AddCalculator(std::make_shared<Named>(2));
    EXPECT_EQ(manager_.GetCalculator("Named"), first);
    EXPECT_EQ(manager_.GetCalculator("named"), nullptr);
    EXPECT_EQ(manager_.getCalculatorList().size(), 1u);
    manager_.ClearCalculators();
    EXPECT_EQ(manager_.GetCalculator("Named"), nullptr);
}

TEST_F(DataProfileManagerTest, ReadsTheFileAfterOtherToolsRewroteIt) {
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "open(sys.argv[2], 'wb').write(ET.tostring(root, encoding='utf-8', xml_declaration=True))\n";
    const std::string file = dir_.file("Settings/DataTypes.xml");
    ASSERT_EQ(kt::run({"python3", "-c", script, file, dir_.file("etree.xml")}).exitCode, 0);
    ASSERT_EQ(kt::run({"xmllint", "--format", "--encode", "UTF-16", "--output", file, dir_.file("etree.xml")}).exitCode,
              0);
    manager_.EnumerateDataTypes();
    EXPECT_EQ(manager_.getSpecialDataType(M::TIME_OF_DAY_SPECIAL_DATA_TYPE)->getTag(), "Time \\ Time of Day");
    EXPECT_EQ(manager_.getMappableDataTypes().at("GPS")->dataTypes.size(), 10u);
    EXPECT_EQ(manager_.getLapTimingInputsCategoryName(), "GPS");
}

TEST_F(DataProfileManagerTest, MappableCategoriesCanBeReplaced) {
    M::CategoryMap map;
    map["Only"] = std::make_shared<DataCategory>("Only", false);
    manager_.setMappableDataTypes(map);
    EXPECT_EQ(manager_.getMappableDataTypes().size(), 1u);
    EXPECT_EQ(manager_.getCategories().size(), 2u);
    EXPECT_EQ(manager_.getCategories().at(M::LAP_RELATED_CALCULATED_DATA_CATEGORY)->dataTypes.size(), 27u);
    EXPECT_EQ(manager_.getSpecialDataType(M::LATITUDE_SPECIAL_DATA_TYPE)->getName(), "Latitude");
    EXPECT_EQ(manager_.GetDataType("GPS", "Latitude")->getName(), "Other");
}

}  // namespace
}  // namespace Kinetra
