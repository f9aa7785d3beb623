// The manager's start-up on the data folder the application ships and on
// made folders: the order of its steps, the calculator prototypes, the
// profiles and tracks it reads (checked against xmllint), the profile choice
// for a data file, and deleting a profile file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "DataTypesFile.h"
#include "Xmllint.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/CSVDataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/kcore/kcore_debug.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

// The lines the process log hands its callback, from the kept start.
std::mutex gLogMutex;
// Guarded by gLogMutex. Nothing clears it, so the exact line count in the first test relies on its
// being empty at that point.
std::vector<std::string> gLogLines;

// A plain function, because the log takes a C function pointer. The text is copied into a string,
// so the pointer is not needed after the return.
void CollectLogLine(const char* line) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogLines.push_back(line);
}

// Returns a copy made under the lock, so the caller can index it without holding the mutex.
std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gLogLines;
}

// Starts the manager on the shipped folder and compares what it loaded with what xmllint, an
// independent reader, finds in the same files.
TEST(DataProfileManagerStartupTest, ShippedFolderLoadsEveryProfileAndTrackWithoutATraceLine) {
    const std::string folder = ShippedDataDirectory();
    std::vector<std::string> files = {folder + "/Settings/DataTypes.xml", folder + "/Settings/trackDB.xml"};
    for (const std::string& profile : Directory::GetFiles(folder + "/DataProfiles", ".xml")) {
        files.push_back(profile);
    }
    // Two settings files and four profiles. Another shipped profile changes this number, the count
    // of log lines and the count of profiles below.
    ASSERT_EQ(files.size(), 6u);
    for (const std::string& file : files) {
        // xmllint exits with 0 only for a well-formed file. Checking this first tells a broken
        // file from a fault in the loader.
        const auto r = kt::run({"xmllint", "--noout", file});
        EXPECT_EQ(r.exitCode, 0) << file << ": " << r.err;
    }

    M& manager = M::getSingleton();
    // Every level of the process log, to the callback.
    kcore::Logger::configDebugLog(32, 0, 3, 8, "");
    ASSERT_NE(kcore::Logger::getLogger(), nullptr);
    // Registered after the log is configured, since it needs the logger's core, and before
    // Initialize(), so that the first line is caught.
    kcore_debug_register_callback(kcore::Logger::getLogger()->getCore(), &CollectLogLine);
    ::testing::internal::CaptureStdout();
    manager.Initialize(folder);
    const std::string out = ::testing::internal::GetCapturedStdout();
    kcore::Logger::configDebugLog(0, 0, 0, 0, "");
    // No failure was traced, and the progress went to the log alone.
    EXPECT_EQ(out, "");
    const std::vector<std::string> lines = LogLines();
    // One line for the folder and one for each of the four profiles.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("EnumerateProfiles: dir = '" + folder + "/DataProfiles'"), std::string::npos) << lines[0];
    // The order in which the profiles are tried is left open.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find("Attempting to load data profile '"), std::string::npos) << lines[i];
    }
    // Initialize() also records the folder in the application settings.
    EXPECT_EQ(Settings::ApplicationSettings::getSingleton().getApplicationDirectory(), folder);

    // Every special key has its data type.
    for (const std::string* key : {&M::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE,
                                   &M::LAP_INDICATOR_SPECIAL_DATA_TYPE,
                                   &M::LAP_RUNNING_TIME_SPECIAL_DATA_TYPE,
                                   &M::LONGITUDE_SPECIAL_DATA_TYPE,
                                   &M::LATITUDE_SPECIAL_DATA_TYPE,
                                   &M::GPS_X_FEET_SPECIAL_DATA_TYPE,
                                   &M::GPS_Y_FEET_SPECIAL_DATA_TYPE,
                                   &M::GPS_X_METERS_SPECIAL_DATA_TYPE,
                                   &M::GPS_Y_METERS_SPECIAL_DATA_TYPE,
                                   &M::ALTITUDE_FEET_SPECIAL_DATA_TYPE,
                                   &M::ALTITUDE_METERS_SPECIAL_DATA_TYPE,
                                   &M::HEADING_SPECIAL_DATA_TYPE,
                                   &M::DISTANCE_FEET_SPECIAL_DATA_TYPE,
                                   &M::DISTANCE_METERS_SPECIAL_DATA_TYPE,
                                   &M::DISTANCE_MILES_SPECIAL_DATA_TYPE,
                                   &M::DISTANCE_KILOMETERS_SPECIAL_DATA_TYPE,
                                   &M::ROLL_SPECIAL_DATA_TYPE,
                                   &M::PITCH_SPECIAL_DATA_TYPE,
                                   &M::YAW_SPECIAL_DATA_TYPE,
                                   &M::AIR_TEMP_C_SPECIAL_DATA_TYPE,
                                   &M::SPEED_METERS_PER_SEC_SPECIAL_DATA_TYPE,
                                   &M::LEAN_ANGLE_SPECIAL_DATA_TYPE,
                                   &M::MAX_TURN_LEAN_ANGLE_SPECIAL_DATA_TYPE,
                                   &M::RPM_SPECIAL_DATA_TYPE,
                                   &M::WATER_TEMP_C_SPECIAL_DATA_TYPE,
                                   &M::LAT_G_SPECIAL_DATA_TYPE,
                                   &M::ACCEL_G_SPECIAL_DATA_TYPE,
                                   &M::VERTICAL_G_SPECIAL_DATA_TYPE,
                                   &M::ACCELEROMETER_X_SPECIAL_DATA_TYPE,
                                   &M::ACCELEROMETER_Y_SPECIAL_DATA_TYPE,
                                   &M::ACCELEROMETER_Z_SPECIAL_DATA_TYPE,
                                   &M::DATE_SPECIAL_DATA_TYPE,
                                   &M::TIME_OF_DAY_SPECIAL_DATA_TYPE,
                                   &M::OTHER_SPECIAL_DATA_TYPE,
                                   &M::HEART_RATE_SPECIAL_DATA_TYPE,
                                   &M::CADENCE_SPECIAL_DATA_TYPE,
                                   &M::POWER_SPECIAL_DATA_TYPE}) {
        // The key is printed on failure, as the loop alone would not tell which one is missing.
        EXPECT_NE(manager.getSpecialDataType(*key), nullptr) << *key;
    }

    // The 21 prototypes, each under its own element name.
    const std::vector<std::string> kinds = {"SpeedConverter",
                                            "DistanceTravelledCalculator",
                                            "LinearInterpolator",
                                            "MathCalculator",
                                            "DegreesToCartesianConverter",
                                            "PpmToRpmConverter",
                                            "DistanceToSpeedCalculator",
                                            "AveragingCalculator",
                                            "HeadingCalculator",
                                            "HPAndTorqueCalculator",
                                            "CurrentGearCalculator",
                                            "TemperatureConverter",
                                            "PressureConverter",
                                            "UsePreviousValueCalculator",
                                            "GPSAccelerationCalculator",
                                            "DeltaValueCalculator",
                                            "LapSummaryCalculator",
                                            "DistanceConverter",
                                            "AngleConverter",
                                            "AscentDescentCalculator",
                                            "EGM96Converter"};
    // The names are all different, so an equal size together with a successful lookup of each
    // shows that the list holds nothing else.
    EXPECT_EQ(manager.getCalculatorList().size(), kinds.size());
    for (const std::string& kind : kinds) {
        const auto prototype = manager.GetCalculator(kind);
        // Fatal, because the next line uses the pointer.
        ASSERT_NE(prototype, nullptr) << kind;
        EXPECT_EQ(prototype->getXmlNodeName(), kind);
    }
    // An unknown name gives null and does not throw.
    EXPECT_EQ(manager.GetCalculator("LapInfoCalculator"), nullptr);

    // Every calculator element became a calculator, every mapping found its
    // data type (no fallback to "Other"), as xmllint reads the files.
    ASSERT_EQ(manager.getProfiles().size(), 4u);
    for (const auto& profile : manager.getProfiles()) {
        SCOPED_TRACE(profile->getName());
        // A profile is named after its file without the extension, which leads back from the
        // loaded profile to its XML.
        const std::string file = folder + "/DataProfiles/" + profile->getName() + ".xml";
        EXPECT_TRUE(profile->getIsReadOnly());
        // The query counts child elements of any name, so an element the loader did not turn into
        // a calculator makes the numbers differ. XPath() answers with text, hence the to_string().
        EXPECT_EQ(std::to_string(profile->getCalculators().size()),
                  testing::XPath(file, "count(/DataProfile/Calculators/*)"));
        const auto& mappings = profile->getColumnMappings();
        // Fatal, because the loop below pairs the mappings with the elements by position.
        ASSERT_EQ(std::to_string(mappings.size()), testing::XPath(file, "count(//ColumnMapping)"));
        for (std::size_t i = 0; i < mappings.size(); ++i) {
            // XPath counts from 1. The parentheses in the query make the index run over all
            // mappings of the document and not anew within each parent.
            const std::string index = std::to_string(i + 1);
            EXPECT_EQ(mappings[i]->getDataType()->getName(),
                      testing::XPath(file, "string((//ColumnMapping)[" + index + "]/@dataType)"));
        }
    }
    // GetProfile() returns the common base, so the cast is what shows which class was built from
    // the file.
    const auto camera = std::dynamic_pointer_cast<PVMFDataProfile>(manager.GetProfile("Camera"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getDeviceName(), "Camera");
    for (const char* name : {"AiM", "DriftBox", "gpsbabel CSV"}) {
        EXPECT_NE(std::dynamic_pointer_cast<CSVDataProfile>(manager.GetProfile(name)), nullptr) << name;
    }
    // AiM and DriftBox are both CSV profiles; a flag sets each apart.
    EXPECT_TRUE(std::dynamic_pointer_cast<CSVDataProfile>(manager.GetProfile("AiM"))->getIsAiMData());
    EXPECT_TRUE(std::dynamic_pointer_cast<CSVDataProfile>(manager.GetProfile("DriftBox"))->getIsDriftBoxData());

    // Real circuits, each timing line inside its box.
    const auto& tracks = manager.getRaceTracks();
    EXPECT_EQ(std::to_string(tracks.size()), testing::XPath(folder + "/Settings/trackDB.xml", "count(//Track)"));
    // Without this, an empty track file would pass: 0 equals 0 above, and the loop below would
    // check nothing.
    ASSERT_GE(tracks.size(), 3u);
    for (const auto& track : tracks) {
        Point start, finish;
        bool closed = false;
        // Each track is asked about its own start point. The other three arguments are needed for
        // the call, but their values are not looked at.
        EXPECT_TRUE(track->getIsKnownRaceTrack(track->getStart(), start, finish, closed)) << track->getName();
    }
    EXPECT_EQ(manager.LoadProjectDataProfile(folder, "Camera"), nullptr);
    // The manager lives on after this test, so its lists are emptied for the tests that follow in
    // the same process.
    manager.ClearProfiles();
    manager.ClearCalculators();
    manager.ClearDataTypes();
}

// Makes the two subfolders that the start-up reads and leaves them empty, so each test decides
// which files exist.
class StartupFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("Settings").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir_.file("DataProfiles").c_str(), 0755), 0);
    }
    // Writes the smallest profile these tests need. It fits a data file whose first line (index 0)
    // contains matchText, whatever its case: "time,speed" fits "Time,Speed". The text goes into
    // the XML attribute unescaped, so it must hold no quotes, ampersands or angle brackets.
    void WriteProfile(const std::string& name, bool readOnly, const std::string& matchText) {
        ASSERT_TRUE(kt::writeFile(dir_.file("DataProfiles/" + name + ".xml"),
                                  "<DataProfile version=\"3\" readOnly=\"" + std::string(readOnly ? "True" : "False") +
                                      "\"><UseEuroDecimalFormat>False</UseEuroDecimalFormat>"
                                      "<DataStartLineIndex>1</DataStartLineIndex>"
                                      "<DataValueSeparators>,</DataValueSeparators><FileLineMatchers>"
                                      "<FileLineMatcher dataLineIndex=\"0\" matchText=\"" +
                                      matchText +
                                      "\" matchMode=\"Contains\" ignoreCase=\"True\"/></FileLineMatchers>"
                                      "</DataProfile>"));
    }
    kt::TempDir dir_;
};

// The data types are read before the calculators are made and the profiles are loaded, so without
// them the start-up throws and both lists stay empty.
TEST_F(StartupFolderTest, MissingDataTypesEndTheStartUp) {
    M& manager = M::getSingleton();
    // An earlier test in the process may have filled these lists, and leftovers would spoil the
    // check for emptiness.
    manager.ClearCalculators();
    manager.ClearProfiles();
    // With a valid profile in the folder, an empty list at the end shows that loading was never
    // reached, not that there was nothing to load.
    WriteProfile("Logger", false, "time");
    try {
        manager.Initialize(dir_.path());
        FAIL() << "no exception";
    } catch (const KTException& e) {
        // rfind() with position 0 tests for a prefix: it gives 0 only if the message starts with
        // this text. The rest of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Error opening data types file '" + dir_.file("Settings/DataTypes.xml") + "'", 0),
                  0u)
            << e.what();
    }
    EXPECT_TRUE(manager.getCalculatorList().empty());
    EXPECT_TRUE(manager.getProfiles().empty());
}

// When several profiles fit a file, one that is not read-only is preferred. A profile that cannot
// be parsed is reported and skipped, without ending the start-up.
TEST_F(StartupFolderTest, UserProfilesWinAndBadProfilesAreSkipped) {
    ASSERT_TRUE(kt::writeFile(dir_.file("Settings/DataTypes.xml"), testing::kDataTypesXml));
    // System and Mine fit the same header and differ only in the read-only flag, so that flag
    // alone must decide between them.
    WriteProfile("System", true, "time,speed");
    WriteProfile("Mine", false, "time,speed");
    WriteProfile("Other", false, "lap,sector");
    // The root element is never closed, so parsing fails. Neither this file nor the text file
    // below becomes a profile: five files give three profiles.
    ASSERT_TRUE(kt::writeFile(dir_.file("DataProfiles/Broken.xml"), "<DataProfile version=\"3\" readOnly=\"True\">"));
    ASSERT_TRUE(kt::writeFile(dir_.file("DataProfiles/notes.txt"), "not a profile"));
    ASSERT_TRUE(kt::writeFile(dir_.file("data.csv"), "Time,Speed\n1,2\n"));

    M& manager = M::getSingleton();
    ::testing::internal::CaptureStdout();
    manager.Initialize(dir_.path());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string broken = dir_.file("DataProfiles/Broken.xml");
    const std::string reason = "Error opening data profile file '" + broken + "': Error parsing xml doc";
    // The reason is expected twice, first at the end of the line that names the file and then on a
    // line of its own.
    EXPECT_NE(out.find("Error constructing data profile from '" + broken + "': " + reason + "\n" + reason + "\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(manager.getProfiles().size(), 3u);
    EXPECT_EQ(manager.FindBestProfile(dir_.file("data.csv"))->getName(), "Mine");
    // Whatever the order of the list.
    std::reverse(manager.getProfiles().begin(), manager.getProfiles().end());
    EXPECT_EQ(manager.FindBestProfile(dir_.file("data.csv"))->getName(), "Mine");
    // Swapping the flags must swap the winner, which rules out a choice by name. The change
    // reaches the manager because GetProfile() hands out the shared profile itself.
    manager.GetProfile("Mine")->setIsReadOnly(true);
    manager.GetProfile("System")->setIsReadOnly(false);
    EXPECT_EQ(manager.FindBestProfile(dir_.file("data.csv"))->getName(), "System");
    ASSERT_TRUE(kt::writeFile(dir_.file("laps.csv"), "Lap,Sector,Time\n"));
    // "Lap,Sector,Time" contains "lap,sector" but not "time,speed", so only one profile fits and
    // no preference is involved.
    EXPECT_EQ(manager.FindBestProfile(dir_.file("laps.csv"))->getName(), "Other");
    ASSERT_TRUE(kt::writeFile(dir_.file("none.csv"), "a,b\n"));
    // No fitting profile gives null, so a caller has to test the result before using it.
    EXPECT_EQ(manager.FindBestProfile(dir_.file("none.csv")), nullptr);
}

TEST_F(StartupFolderTest, DeleteProfile) {
    M& manager = M::getSingleton();
    ::testing::internal::CaptureStdout();
    // A file that is not there counts as deleted: the answer is true, and nothing is traced.
    EXPECT_TRUE(manager.DeleteProfile(dir_.file("DataProfiles"), "Nothing"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    WriteProfile("Mine", false, "time");
    // Initialize() throws without this file, so it is written although the test is about profiles.
    ASSERT_TRUE(kt::writeFile(dir_.file("Settings/DataTypes.xml"), testing::kDataTypesXml));
    ::testing::internal::CaptureStdout();
    // The capture only keeps the start-up's output out of the test log; its text is dropped.
    manager.Initialize(dir_.path());
    ::testing::internal::GetCapturedStdout();
    // Only the file goes. The loaded profile stays in the manager's list and can still be found by
    // name.
    EXPECT_TRUE(manager.DeleteProfile(dir_.file("DataProfiles"), "Mine"));
    EXPECT_FALSE(File::Exists(dir_.file("DataProfiles/Mine.xml")));
    EXPECT_NE(manager.GetProfile("Mine"), nullptr);

    // A folder with content in place of the file cannot be deleted.
    ASSERT_EQ(mkdir(dir_.file("DataProfiles/Full.xml").c_str(), 0755), 0);
    // A plain delete fails on a folder that is not empty, whatever rights the user has, which
    // makes this failure more reliable than one set up through file permissions.
    ASSERT_TRUE(kt::writeFile(dir_.file("DataProfiles/Full.xml/inside"), "x"));
    ::testing::internal::CaptureStdout();
    // The failure comes back as false with a trace on standard output, not as an exception.
    EXPECT_FALSE(manager.DeleteProfile(dir_.file("DataProfiles"), "Full"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The reason follows on the next line and is not compared, as its wording can depend on the
    // system.
    EXPECT_NE(out.find("Error deleting data profile file '" + dir_.file("DataProfiles/Full.xml") + "':\n"),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace Kinetra
