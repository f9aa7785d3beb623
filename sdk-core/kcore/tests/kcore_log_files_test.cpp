// Daily log files: folder, name, pruning, permissions, and the launcher's log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "kavro/kcore/PVProcessLinuxBundleUtil.h"
#include "kavro/testing/Support.h"

namespace fs = std::filesystem;

namespace {

// Checks where a component's daily log goes, which older entries are removed, and the permissions
// that result. Every test gets a fresh home from the fixture, with the sandbox variable unset.
// Asking for a log file name also creates the folder and prunes it, so several calls are made for
// that effect alone and the folder is listed afterwards. The launcher test writes through
// pvpe_debug_log instead and looks at both the file and standard output.
std::string today() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char buf[32];
    // Year, month and day with fixed widths make the order of names the order of dates.
    strftime(buf, sizeof buf, "%Y%m%d.log", &local);
    return buf;
}

// The set removes the arbitrary order of a directory listing. Sub-folders and links are included,
// by name only.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

unsigned modeOf(const std::string& path) {
    struct stat st;
    // A path that cannot be examined gives 0, which fails every permission check here.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A private home, outside any sandbox.
class KcoreLogFiles : public ::testing::Test {
protected:
    // An inherited value would move the logs to the sandbox layout, with the component folder
    // directly under the home.
    void SetUp() override { env.unset("APP_SANDBOX_CONTAINER_ID"); }
    // Members are destroyed in reverse order, so env goes before home.
    kavro::testing::TempHome home;
    kavro::testing::ScopedEnv env;
};

TEST_F(KcoreLogFiles, FolderNameAndPermissions) {
    const std::string path = PVProcessMacBundleUtil::LogFileNameForApplication("media");
    const std::string folder = home.home() + "/.local/state/KavroApp/media";
    EXPECT_EQ(folder + "/" + today(), path);
    // The component folder and its parent are both closed to other users.
    EXPECT_EQ(0700u, modeOf(folder));
    EXPECT_EQ(0700u, modeOf(home.home() + "/.local/state/KavroApp"));
    EXPECT_FALSE(fs::exists(path));  // created by whoever opens it

    // Without XDG_STATE_HOME the folder is under ~/.local/state.
    env.unset("XDG_STATE_HOME");
    EXPECT_EQ(folder + "/" + today(), PVProcessLinuxBundleUtil::LogFileNameForApplication("media"));

    // Sandboxed: the home folder plus the component's name.
    env.set("APP_SANDBOX_CONTAINER_ID", "com.kavro.test");
    EXPECT_EQ(home.home() + "/media/" + today(), PVProcessLinuxBundleUtil::LogFileNameForApplication("media"));
    EXPECT_TRUE(fs::is_directory(home.home() + "/media"));
}

TEST_F(KcoreLogFiles, KeepsTheNewestThreeAndDropsLog) {
    const std::string folder = PVProcessLinuxBundleUtil::LogFolderForApplication("svc");
    // Made here so that the old files can be written before the first name is asked for.
    fs::create_directories(folder);
    for (const char* f : {"20240101.log", "20240102.log", "20240103.log", "20240104.log", "20240105.log"})
        kavro::testing::writeFile(folder + "/" + f, "x\n");
    PVProcessLinuxBundleUtil::LogFileNameForApplication("svc");
    // Of five days the two oldest go. The extra parentheses keep the commas of the list from
    // splitting the macro's arguments.
    EXPECT_EQ((std::set<std::string>{"20240103.log", "20240104.log", "20240105.log"}), entries(folder));

    // "log" goes wherever it sorts; a sub-folder counts as an entry.
    kavro::testing::writeFile(folder + "/log", "");
    PVProcessLinuxBundleUtil::LogFileNameForApplication("svc");
    // "log" sorts after the digits, yet it is removed and takes no place from the three dated
    // files.
    EXPECT_EQ((std::set<std::string>{"20240103.log", "20240104.log", "20240105.log"}), entries(folder));
    // This name sorts before the 2024 files, so it is the oldest of four entries and goes together
    // with its contents.
    fs::create_directories(folder + "/20231231.old/inner");
    kavro::testing::writeFile(folder + "/20231231.old/inner/f", "");
    PVProcessLinuxBundleUtil::LogFileNameForApplication("svc");
    EXPECT_EQ((std::set<std::string>{"20240103.log", "20240104.log", "20240105.log"}), entries(folder));

    // A link is removed, never followed.
    kavro::testing::TempDir outside;
    kavro::testing::writeFile(outside.file("keep.txt"), "keep");
    fs::create_directory_symlink(outside.path(), folder + "/20230101.link");
    PVProcessLinuxBundleUtil::LogFileNameForApplication("svc");
    // exists() follows links, and the target is still there, so false means that the link itself
    // is gone.
    EXPECT_FALSE(fs::exists(folder + "/20230101.link"));
    EXPECT_EQ("keep", kavro::testing::readFile(outside.file("keep.txt")));
}

TEST_F(KcoreLogFiles, LauncherLog) {
    testing::internal::CaptureStdout();
    pvpe_debug_log("launcher", "started %d\n", 42);
    // A null component is written as <null> and also causes a warning on standard output.
    pvpe_debug_log(nullptr, "who\n");
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string path = PVProcessLinuxBundleUtil::LogFolderForApplication("PVProcess") + "/" + today();
    const std::string file = kavro::testing::readFile(path);
    // regex_match needs the whole file to fit: exactly these two lines, in this order, with no
    // extra blank line.
    static const std::regex shape(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} launcher: started 42\n)"
                                  R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} <null>: who\n$)");
    EXPECT_TRUE(std::regex_match(file, shape)) << file;
    EXPECT_EQ(0600u, modeOf(path));
    const std::string warning = "pvpe_debug_log() WARNING component is NULL\n";
    // Has to be an ASSERT, since erase below would throw if the warning had not been found.
    ASSERT_NE(std::string::npos, out.find(warning));
    // The lines themselves go to the file alone.
    std::string rest = out;
    rest.erase(rest.find(warning), warning.size());
    // Nothing may remain once a single warning is cut out, so it was printed once and no log line
    // was echoed.
    EXPECT_EQ(rest, "");
}

}  // namespace
