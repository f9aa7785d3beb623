// The settings object: folders below the data folder, tool paths, and the
// settings file written by Save (read back by xmllint) and files written by
// hand or by xmllint read by Load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Xmllint.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/testing/Support.h"

namespace Kinetra::Settings {
namespace {

namespace kt = kavro::testing;

using Kinetra::testing::XPath;

// The settings object is shared by the whole process, so values set by one test are still there in
// the next. SetUp puts back the data folder, both directories and the debug flag; a test that
// relies on another value has to set or load it itself.
class ApplicationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Save does not create this folder; without it there would be no place for the settings
        // file.
        ASSERT_EQ(mkdir(dir_.file("Settings").c_str(), 0755), 0);
        settings_.setDataDirectory(dir_.path());
        settingsFile_ = dir_.file("Settings/Settings.xml");
        // "p" and "v" differ from the defaults "Documents/Kinetra Projects" and "Videos", so a
        // test can tell a default put in by Load from a value left alone.
        settings_.setProjectsDir("p");
        settings_.setVideoExportDir("v");
        settings_.setDebugWriteGraphFiles(false);
    }
    // Writes the settings file, loads it, and gives the trace output.
    std::string LoadFile(const std::string& content) {
        EXPECT_TRUE(kt::writeFile(settingsFile_, content));
        ::testing::internal::CaptureStdout();
        // Capturing starts after the file is written, so the returned text holds Load's output
        // alone.
        settings_.Load();
        return ::testing::internal::GetCapturedStdout();
    }

    ApplicationSettings& settings_ = ApplicationSettings::getSingleton();
    kt::TempDir dir_;
    std::string settingsFile_;
};

// A relative data folder becomes absolute when it is set, and the folders below follow each new
// data folder.
TEST_F(ApplicationSettingsTest, FoldersBelowTheDataFolder) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    settings_.setDataDirectory("data");
    // Back in the old directory before anything is read: the paths checked below can name the
    // temporary folder only if "data" was resolved at the time of the set call. The folder data
    // itself does not exist and need not.
    ASSERT_EQ(chdir(previous), 0);
    const std::string data = dir_.path() + "/data";
    EXPECT_EQ(settings_.getDataDirectory(), data);
    EXPECT_EQ(settings_.getTemplatesDir(), data + "/Templates");
    EXPECT_EQ(settings_.getFontsDir(), data + "/Fonts");
    EXPECT_EQ(settings_.getSettingsDir(), data + "/Settings");
    settings_.setTemplatesDir("/elsewhere");
    EXPECT_EQ(settings_.getTemplatesDir(), "/elsewhere");

    // Setting the data folder again also drops the "/elsewhere" set just above, as the templates
    // check below shows. A custom templates folder therefore has to be set after the data folder.
    settings_.setDataDirectory("/data");
    EXPECT_EQ(settings_.getDataTypesFilename(), "/data/Settings/DataTypes.xml");
    EXPECT_EQ(settings_.getCustomDataTypesFilename(), "/data/Settings/CustomDataTypes.xml");
    EXPECT_EQ(settings_.getTemplatesDir(), "/data/Templates");

    settings_.setApplicationDirectory("/app");
    EXPECT_EQ(settings_.getApplicationDirectory(), "/app");
    EXPECT_EQ(settings_.getXDataPath(), "/app/xdata/xdata.exe");
    EXPECT_EQ(settings_.getFFMpegPath(), "/app/ffmpeg.exe");
    EXPECT_EQ(settings_.getFFProbePath(), "/app/ffprobe.exe");
    EXPECT_EQ(settings_.getFIT2KinetraCSVPath(), "/app/FIT2KinetraCSV.exe");
}

TEST_F(ApplicationSettingsTest, SaveWritesTheFileXmllintReads) {
    ASSERT_TRUE(kt::haveProgram("xmllint"));
    // The ampersand and angle brackets have to be escaped in the file and come back unchanged,
    // both through xmllint and through Load.
    settings_.setProjectsDir("/home/u/My Projects & <Stuff>");
    settings_.setVideoExportDir("");
    settings_.setDebugWriteGraphFiles(true);
    ::testing::internal::CaptureStdout();
    settings_.Save();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(XPath(settingsFile_, "string(/Settings/@version)"), "1");
    EXPECT_EQ(XPath(settingsFile_, "string(/Settings/@chaseCamGPSDataOffset)"), "-0.400000");
    EXPECT_EQ(XPath(settingsFile_, "string(/Settings/ProjectsDir)"), "/home/u/My Projects & <Stuff>");
    // An empty directory is still written as an element. Load can then return "" for it further
    // down, where a missing element would give "Videos".
    EXPECT_EQ(XPath(settingsFile_, "count(/Settings/VideoExportDir)"), "1");
    EXPECT_EQ(XPath(settingsFile_, "string(/Settings/DebugSettings/@DebugWriteGraphFiles)"), "True");
    // Positions count from 1 in XPath. ProjectsDir first and DebugSettings third leave the second
    // place to VideoExportDir.
    EXPECT_EQ(XPath(settingsFile_, "name(/Settings/*[1])"), "ProjectsDir");
    EXPECT_EQ(XPath(settingsFile_, "name(/Settings/*[3])"), "DebugSettings");
    EXPECT_EQ(XPath(settingsFile_, "name(/Settings/@*[2])"), "chaseCamGPSDataOffset");

    // Changed after the save, so the values checked below can only come from the file.
    settings_.setProjectsDir("changed");
    settings_.setDebugWriteGraphFiles(false);
    settings_.Load();
    EXPECT_EQ(settings_.getProjectsDir(), "/home/u/My Projects & <Stuff>");
    EXPECT_EQ(settings_.getVideoExportDir(), "");
    EXPECT_TRUE(settings_.getDebugWriteGraphFiles());
    EXPECT_DOUBLE_EQ(settings_.getChaseCamGPSDataOffset(), -0.4);

    // A save that cannot write reports its trace line and changes nothing.
    settings_.setDataDirectory(dir_.file("missing"));
    ::testing::internal::CaptureStdout();
    settings_.Save();
    // The folder "missing" was never created, so the write fails. The failure shows as a line on
    // stdout, not as an exception.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error: writing settings file " + dir_.file("missing/Settings/Settings.xml") + "\n");
    EXPECT_TRUE(settings_.getDebugWriteGraphFiles());
}

// The object keeps its values from case to case, which makes the order useful: the first leaves
// version 3 and offset 0.25, so the 1 and -0.4 expected from the empty root show that old values
// do not survive a load.
TEST_F(ApplicationSettingsTest, LoadReadsFilesWrittenElsewhere) {
    const struct {
        std::string name;
        std::string content;
        std::string projects;
        std::string videos;
        bool debug;
        double offset;
        int version;
    } cases[] = {
        {"hand-written with extras and comments",
         "<?xml version=\"1.0\"?>\n<!-- by hand -->\n<Settings version=\"3\" chaseCamGPSDataOffset=\"0.25\" "
         "extra=\"x\">\n  <Unknown>1</Unknown>\n  <ProjectsDir>/p</ProjectsDir>\n  <!-- c -->\n"
         "  <VideoExportDir>/v</VideoExportDir>\n  <DebugSettings DebugWriteGraphFiles=\"true\"/>\n</Settings>\n",
         "/p", "/v", true, 0.25, 3},
        {"empty root", "<Settings/>", "Documents/Kinetra Projects", "Videos", false, -0.4, 1},
        {"empty ProjectsDir", "<Settings><ProjectsDir></ProjectsDir></Settings>", "", "Videos", false, -0.4, 1},
        {"DebugSettings without its attribute", "<Settings><DebugSettings/></Settings>", "Documents/Kinetra Projects",
         "Videos", false, -0.4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to true before each load, so the cases that expect false show that a file without
        // the attribute switches the flag off.
        settings_.setDebugWriteGraphFiles(true);
        EXPECT_EQ(LoadFile(c.content), "");
        EXPECT_EQ(settings_.getProjectsDir(), c.projects);
        EXPECT_EQ(settings_.getVideoExportDir(), c.videos);
        EXPECT_EQ(settings_.getDebugWriteGraphFiles(), c.debug);
        EXPECT_DOUBLE_EQ(settings_.getChaseCamGPSDataOffset(), c.offset);
        EXPECT_EQ(settings_.getVersion(), c.version);
    }

    // The same hand-written file after xmllint reformatted it in UTF-16.
    ASSERT_TRUE(kt::writeFile(dir_.file("in.xml"), cases[0].content));
    // Written straight over the settings file of the last case, which had left version 1 and the
    // default projects folder. The "/p" and 3 below can therefore only come from the UTF-16 file.
    ASSERT_EQ(
        kt::run({"xmllint", "--format", "--encode", "UTF-16", "--output", settingsFile_, dir_.file("in.xml")}).exitCode,
        0);
    settings_.Load();
    EXPECT_EQ(settings_.getProjectsDir(), "/p");
    EXPECT_EQ(settings_.getVersion(), 3);
}

// Load reports problems on stdout and does not throw. With no file at all it prints nothing, gives
// both directories their defaults and leaves the debug flag as it was.
TEST_F(ApplicationSettingsTest, MissingAndDamagedFilesGiveTheDefaults) {
    settings_.setDebugWriteGraphFiles(true);
    ::testing::internal::CaptureStdout();
    settings_.Load();  // no file
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(settings_.getProjectsDir(), "Documents/Kinetra Projects");
    EXPECT_EQ(settings_.getVideoExportDir(), "Videos");
    EXPECT_TRUE(settings_.getDebugWriteGraphFiles());

    // One cause, two lines: the parse error is reported for the file first and then again for the
    // whole restore.
    EXPECT_EQ(LoadFile("<Settings><ProjectsDir>"), "Error opening settings file '" + settingsFile_ +
                                                       "': Error parsing xml doc\n"
                                                       "Error restoring application settings: Error parsing xml doc\n");
    EXPECT_EQ(settings_.getProjectsDir(), "Documents/Kinetra Projects");

    // Well-formed, so it gets past parsing and fails at the lookup of the root element. The
    // context is the document node, which has no name, hence the empty quotes.
    EXPECT_EQ(LoadFile("<Other version=\"2\"/>"),
              "Error restoring application settings: Missing required node 'Settings' below ''\n");
    EXPECT_EQ(settings_.getVideoExportDir(), "Videos");

    // A value that does not convert: what was read before it stays.
    EXPECT_EQ(LoadFile("<Settings version=\"2\" chaseCamGPSDataOffset=\"fast\"><ProjectsDir>/kept</ProjectsDir>"
                       "</Settings>"),
              "Error restoring application settings: Attribute 'chaseCamGPSDataOffset' in node 'Settings' has an "
              "invalid double value 'fast'\n");
    // The version is read before the offset, so 2 has arrived when "fast" fails to convert.
    // ProjectsDir comes after it, so "/kept" is never read and the default stands.
    EXPECT_EQ(settings_.getVersion(), 2);
    EXPECT_EQ(settings_.getProjectsDir(), "Documents/Kinetra Projects");
    EXPECT_DOUBLE_EQ(settings_.getChaseCamGPSDataOffset(), -0.4);
}

}  // namespace
}  // namespace Kinetra::Settings
