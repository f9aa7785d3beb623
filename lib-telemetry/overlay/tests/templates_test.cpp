// Template folders and the gauge library, on trees the tests write under
// one data folder: folders served in byte order, the old "Project" root,
// canvas defaults, templates left out for a missing gauge folder or
// placement list, names localized through the settings folder's tables,
// "template.cdp" written back (read with xmllint) and a write that cannot
// happen; the library listed, kept in name order, searched, copied and
// pruned, and gauge names checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "GaugeFolders.h"
#include "Xmllint.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/LocalizationManager.h"
#include "kavro/overlay/Template.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::WriteGauge;
using overlay_test::WriteSimpleGauge;
using testing::XPath;

// The data folder of the program: the managers take their folders from it
// when they are first made, so it is set before any test runs.
class DataFolder : public ::testing::Environment {
public:
    void SetUp() override {
        dir = std::make_unique<kt::TempDir>();
        Settings::ApplicationSettings::getSingleton().setDataDirectory(dir->path());
        mkdir((dir->path() + "/Templates").c_str(), 0755);
        mkdir((dir->path() + "/Gauges").c_str(), 0755);
        mkdir((dir->path() + "/Settings").c_str(), 0755);
        kt::writeFile(dir->path() + "/Settings/KavroTelemetry.i18n.de_XX.json",
                      R"({"template.race": "Rennen", "gauge.speed": "Tempo"})");
    }
    void TearDown() override { dir.reset(); }

    static std::unique_ptr<kt::TempDir> dir;
};
std::unique_ptr<kt::TempDir> DataFolder::dir;
::testing::Environment* const kDataFolder = ::testing::AddGlobalTestEnvironment(new DataFolder());

std::string Templates() {
    return DataFolder::dir->path() + "/Templates";
}
std::string Library() {
    return DataFolder::dir->path() + "/Gauges";
}

// Removes everything below the folder (the folder stays).
void Empty(const std::string& folder) {
    kt::run({"find", folder, "-mindepth", "1", "-delete"});
}

// A template folder with "template.cdp" of the content (none when empty)
// and a simple gauge folder for each name.
std::string WriteTemplate(const std::string& name, const std::string& content,
                          const std::vector<std::string>& gauges = {}) {
    const std::string folder = Templates() + "/" + name;
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/Gauges").c_str(), 0755);
    for (const auto& gauge : gauges) {
        WriteSimpleGauge(folder + "/Gauges/" + gauge);
    }
    if (!content.empty()) {
        kt::writeFile(folder + "/template.cdp", content);
    }
    return folder;
}

std::string Placement(const std::string& name, const std::string& inner = "") {
    return "<Gauge name=\"" + name + "\" transparency=\"0.5\" x=\"10\" y=\"20\">" + inner + "</Gauge>";
}

std::string Enumerate() {
    ::testing::internal::CaptureStdout();
    TemplateManager::getSingleton().EnumerateTemplates();
    return ::testing::internal::GetCapturedStdout();
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(Templates, ServedInByteOrderAndLeftOutWhenBroken) {
    Empty(Templates());
    const std::string two = "<GaugeSettings>" + Placement("One") + Placement("Two") + "</GaugeSettings>";
    WriteTemplate("b", "<Template>" + two + "</Template>", {"One", "Two"});
    WriteTemplate("A", "<Template width=\"1280\" height=\"720\" metric=\"True\">" + two + "</Template>",
                  {"One", "Two"});
    WriteTemplate("a",
                  "<Template "
                  "localizationKey=\"template.race\"><GaugeSettings/></Template>");
    WriteTemplate("Old", "<Project version=\"3\">" + two + "</Project>", {"One", "Two"});
    const std::string missing = WriteTemplate("missing",
                                              "<Template><GaugeSettings>" + Placement("One") + Placement("Two") +
                                                  Placement("Gone") + "</GaugeSettings></Template>",
                                              {"One", "Two"});
    const std::string noSettings = WriteTemplate("nosettings", "<Template/>");
    const std::string otherRoot = WriteTemplate("other", "<Layout><GaugeSettings/></Layout>");
    WriteTemplate("nofile", "");
    // An old project file alone qualifies but is not read.
    const std::string projectFile = WriteTemplate("projectfile", "");
    kt::writeFile(projectFile + "/project.cdp", "<Project><GaugeSettings/></Project>");
    const std::string lines = Enumerate();

    std::vector<std::string> names;
    for (const auto& t : TemplateManager::getSingleton().getTemplateCache()) {
        names.push_back(t->getName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "Old", "a", "b"}));
    EXPECT_EQ(Count(lines, "Error loading template '"), 4u) << lines;
    EXPECT_NE(lines.find("Error loading template '" + projectFile + "': Error parsing xml doc"), std::string::npos);
    EXPECT_EQ(Count(lines, "Error loading template '" + missing + "': "), 1u);
    EXPECT_NE(lines.find(missing + "/Gauges/Gone"), std::string::npos);
    EXPECT_NE(lines.find("Error loading template '" + noSettings + "': "), std::string::npos);
    EXPECT_NE(lines.find("Error loading template '" + otherRoot + "': Missing required root node 'Template'"),
              std::string::npos);
    EXPECT_EQ(lines.find("nofile"), std::string::npos);

    TemplateManager& manager = TemplateManager::getSingleton();
    const auto big = manager.getTemplate("A");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->getWidth(), 1280);
    EXPECT_EQ(big->getHeight(), 720);
    EXPECT_TRUE(big->getMetric());
    ASSERT_EQ(big->getGauges().size(), 2u);
    EXPECT_EQ(big->getGauges()[1]->getName(), "Two");
    EXPECT_EQ(big->getGaugeSettings()[1]->getGaugeName(), "Two");
    EXPECT_EQ(big->getGaugeSettings()[0]->getAlpha(), 0.5f);
    const auto b = manager.getTemplate("b");
    EXPECT_EQ(b->getWidth(), Template::DEFAULT_WIDTH);
    EXPECT_EQ(b->getHeight(), Template::DEFAULT_HEIGHT);
    EXPECT_FALSE(b->getMetric());
    EXPECT_EQ(b->getVersion(), 1);
    const auto old = manager.getTemplate("Old");
    EXPECT_EQ(old->getGauges().size(), 2u);
    EXPECT_EQ(old->getVersion(), 3);
    EXPECT_TRUE(manager.getTemplate("a")->getGauges().empty());
    EXPECT_EQ(manager.getTemplate("B"), nullptr);  // case-sensitive
    EXPECT_EQ(manager.getTemplate("missing"), nullptr);

    // Names through the localization tables.
    ::testing::internal::CaptureStdout();
    LocalizationManager::getSingleton().Initialize();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(manager.getTemplate("a")->getLocalizedName("de"), "Rennen");
    EXPECT_EQ(manager.getTemplate("a")->getLocalizedName("fr"), "a");
    EXPECT_EQ(b->getLocalizedName("de"), "b");
    big->getGauges()[0]->setLocalizationKey("gauge.speed");
    EXPECT_EQ(big->getGauges()[0]->getLocalizedName("de"), "Tempo");
    EXPECT_EQ(big->getGauges()[1]->getLocalizedName("de"), "Two");

    manager.Clear();
    EXPECT_TRUE(manager.getTemplateCache().empty());
    EXPECT_EQ(manager.getTemplatesRootDir(), Templates());
}

TEST(Templates, SavedFileReadsBack) {
    Empty(Templates());
    const std::string folder = WriteTemplate(
        "Race",
        "<Project version=\"3\" width=\"800\" metric=\"true\"><GaugeSettings>" +
            Placement("One", R"(<InputMapping gaugeInput="Speed" dataFileIndex="1" dataColumn="Speed"/>)") +
            "</GaugeSettings></Project>",
        {"One"});
    Template race(folder);
    race.Load();
    race.Save();
    EXPECT_EQ(race.getVersion(), 1);
    const std::string file = folder + "/template.cdp";
    EXPECT_EQ(XPath(file,
                    "concat(name(/Template/@*[1]),' "
                    "',name(/Template/@*[2]),' ',name(/Template/@*[3]),' ',"
                    "name(/Template/@*[4]),' ',name(/Template/@*[5]))"),
              "version localizationKey width height metric");
    EXPECT_EQ(XPath(file, "string(/Template/@version)"), "1");
    EXPECT_EQ(XPath(file, "string(/Template/@localizationKey)"), "");
    EXPECT_EQ(XPath(file, "string(/Template/@width)"), "800");
    EXPECT_EQ(XPath(file, "string(/Template/@height)"), "1080");
    EXPECT_EQ(XPath(file, "string(/Template/@metric)"), "True");
    EXPECT_EQ(XPath(file, "string(/Template/GaugeSettings/Gauge/@transparency)"), "0.500000");
    EXPECT_EQ(XPath(file, "string(/Template/GaugeSettings/Gauge/InputMapping/@gaugeInput)"), "Speed");
    EXPECT_EQ(XPath(file,
                    "string(/Template/GaugeSettings/Gauge/InputMapping/"
                    "@fromFastestLapSamePos)"),
              "False");
    EXPECT_EQ(XPath(file, "count(//@dataColumn)"), "0");  // the template form
    EXPECT_EQ(XPath(file, "count(/Project)"), "0");
    Template again(folder);
    again.Load();
    EXPECT_EQ(again.getWidth(), 800);
    EXPECT_TRUE(again.getMetric());
    EXPECT_EQ(again.getGauges().size(), 1u);

    // No folder; a file nobody can write ("template.cdp" is a folder).
    try {
        Template("").Save();
        ADD_FAILURE() << "saved";
    } catch (const KTException& e) {
        EXPECT_STREQ(e.what(), "Template.Save() called with null directory name.");
    }
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    try {
        race.Save();
        ADD_FAILURE() << "saved";
    } catch (const KTException& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
}

std::vector<std::string> LibraryNames() {
    std::vector<std::string> names;
    for (const auto& gauge : GaugeManager::getSingleton().getGaugeList()) {
        names.push_back(gauge->getName());
    }
    return names;
}

TEST(GaugeLibrary, ListedInFolderOrder) {
    Empty(Library());
    GaugeManager& manager = GaugeManager::getSingleton();
    EXPECT_EQ(manager.getGaugeRootDir(), Library());
    WriteSimpleGauge(Library() + "/b");
    WriteSimpleGauge(Library() + "/a");
    WriteSimpleGauge(Library() + "/B");
    mkdir((Library() + "/c").c_str(), 0755);  // no gauge.xml
    const std::string noWidth = WriteGauge(Library() + "/d", "height=\"5\"", "");
    ::testing::internal::CaptureStdout();
    manager.EnumerateGauges();
    const std::string lines = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(Count(lines, "Error constructing gauge from '"), 1u) << lines;
    EXPECT_NE(lines.find("Error constructing gauge from '" + noWidth + "': "), std::string::npos);
    EXPECT_NE(lines.find("EnumerateGauges: dir = '" + Library() + "'"), std::string::npos);
    manager.Clear();
    EXPECT_TRUE(manager.getGaugeList().empty());
}

TEST(GaugeLibrary, AddedInNameOrderFoundCopiedAndRemoved) {
    Empty(Library());
    GaugeManager& manager = GaugeManager::getSingleton();
    for (const char* name : {"Alpha", "Tacho", "Speed"}) {
        WriteSimpleGauge(Library() + "/" + name);
    }
    manager.Clear();
    manager.AddGauge("Alpha");
    manager.AddGauge("Tacho");
    manager.AddGauge("Speed");
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Alpha", "Speed", "Tacho"}));
    const auto first = manager.GetGauge("Speed");
    manager.AddGauge("Speed");
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Alpha", "Speed", "Speed", "Tacho"}));
    EXPECT_NE(manager.getGaugeList()[1], first);  // the new one goes first
    EXPECT_EQ(manager.GetGauge("Speed"), manager.getGaugeList()[1]);
    ::testing::internal::CaptureStdout();
    manager.AddGauge("Nowhere");
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Error adding gauge to toolbox list: "), std::string::npos);
    EXPECT_EQ(manager.getGaugeList().size(), 4u);
    auto own = std::make_shared<Gauge>();
    own->setName("Zebra0");
    manager.AddGauge(own, true);
    manager.AddGauge("Alpha");
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Alpha", "Alpha", "Speed", "Speed", "Tacho", "Zebra0"}));

    EXPECT_EQ(manager.GetGauge("speed"), nullptr);
    EXPECT_TRUE(manager.IsGaugeNameUnique("speed"));
    EXPECT_FALSE(manager.IsGaugeNameUnique("Speed"));
    const auto copy = manager.GetProjectGauge("Tacho");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, manager.GetGauge("Tacho"));
    EXPECT_EQ(copy->getName(), "Tacho");
    EXPECT_EQ(copy->getChildren().size(), 1u);
    EXPECT_EQ(manager.GetProjectGauge("Rpm"), nullptr);
    manager.RemoveGauge("speed");
    manager.RemoveGauge("tACHO");
    manager.RemoveGauge("Nothing");
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Alpha", "Alpha", "Speed", "Zebra0"}));
}

TEST(GaugeLibrary, GaugeNames) {
    const std::string nine = "\\/:*?\"<>|";
    EXPECT_EQ(GaugeManager::s_badDirNameChars, nine);
    struct Name {
        std::string name;
        bool valid;
    } names[] = {{"", false},
                 {"Speed/Rpm", false},
                 {"C:", false},
                 {"a|b", false},
                 {"Why?", false},
                 {"back\\", false},
                 {"Lap 2 (km)", true},
                 {"Gr\xc3\xb6\xc3\x9f"
                  "e",
                  true}};
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        std::string error = "stale";
        EXPECT_EQ(GaugeManager::getSingleton().IsGaugeNameValid(n.name, error), n.valid);
        if (n.valid) {
            EXPECT_EQ(error, "");
        } else if (n.name.empty()) {
            EXPECT_EQ(error, "You must specify a gauge name.");
        } else {
            EXPECT_EQ(error, "Invalid gauge name '" + n.name +
                                 "'.\nA gauge name may not contain any of the "
                                 "following characters:\n" +
                                 nine);
        }
    }
}

}  // namespace
}  // namespace Kinetra
