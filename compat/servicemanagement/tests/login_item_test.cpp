// Login items as XDG autostart entries: the entry desktop-file-validate
// accepts, and that gio (the session's own reading of Exec) starts as the
// helper's executable, under an application root whose path holds blanks
// and the characters the entry format reserves; removal; and each failure.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "kavro/compat/Folders.h"
#include "kavro/compat/ServiceManagement.h"
#include "kavro/testing/Support.h"

namespace {

namespace kc = kavro::compat;
namespace kt = kavro::testing;

const char* const kHelperId = "com.Kavro.camwatch";

class LoginItem : public ::testing::Test {
protected:
    void SetUp() override { useRoot(dir_.file("Kavro App $HOME \"q\" `x` a\\b.app")); }
    void useRoot(const std::string& root) {
        env_.set("KAVRO_APP_ROOT", root);
        helper_ = root + "/Library/LoginItems/camwatch.app";
        ASSERT_TRUE(kc::MakeFolders(helper_ + "/bin"));
    }
    // The helper's executable records the path it was started as.
    void writeHelper(const std::string& identifier = kHelperId) {
        ASSERT_TRUE(kt::writeBundle(helper_, identifier, "bin/cam watch"));
        ASSERT_TRUE(kt::writeFile(program(), "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker() + "'\n"));
        ASSERT_EQ(chmod(program().c_str(), 0755), 0);
    }
    std::string program() const { return helper_ + "/bin/cam watch"; }
    std::string marker() const { return dir_.file("marker"); }
    std::string entry() const { return home_.home() + "/.config/autostart/com.Kavro.camwatch.desktop"; }
    bool entryExists() const {
        struct stat st;
        return lstat(entry().c_str(), &st) == 0;
    }

    kt::TempHome home_;
    kt::TempDir dir_;
    kt::ScopedEnv env_;
    std::string helper_;
};

TEST_F(LoginItem, EnabledEntryStartsTheHelperAndDisablingRemovesIt) {
    writeHelper();
    ASSERT_TRUE(kc::SMLoginItemSetEnabled(kHelperId, true));
    ASSERT_TRUE(entryExists());
    const kt::ProcessResult valid = kt::run({"desktop-file-validate", entry()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");

    const kt::ProcessResult launched = kt::run({"gio", "launch", entry()});
    EXPECT_EQ(launched.exitCode, 0) << launched.err;
    EXPECT_TRUE(kt::eventually([&] { return kt::readFile(marker()) == program(); })) << kt::readFile(marker());

    // Enabling again replaces the entry; disabling twice succeeds twice.
    EXPECT_TRUE(kc::SMLoginItemSetEnabled(kHelperId, true));
    EXPECT_TRUE(kc::SMLoginItemSetEnabled(kHelperId, false));
    EXPECT_FALSE(entryExists());
    EXPECT_TRUE(kc::SMLoginItemSetEnabled(kHelperId, false));

    // A "%" is doubled, as the format asks (gio's own check of the program
    // does not undo that, so only the validator reads this one).
    useRoot(dir_.file("100% sure"));
    writeHelper();
    ASSERT_TRUE(kc::SMLoginItemSetEnabled(kHelperId, true));
    const kt::ProcessResult percent = kt::run({"desktop-file-validate", entry()});
    EXPECT_EQ(percent.exitCode, 0) << percent.out << percent.err;
    EXPECT_NE(kt::readFile(entry()).find("\nExec=\"" + dir_.path() +
                                         "/100%% sure/Library/LoginItems/camwatch.app/bin/cam watch\"\n"),
              std::string::npos)
        << kt::readFile(entry());
}

TEST_F(LoginItem, FailsWithoutTheHelperOrWhenTheEntryCannotChange) {
    // No bundle with the identifier: nothing is written or removed.
    writeHelper("com.Kavro.other");
    EXPECT_FALSE(kc::SMLoginItemSetEnabled(kHelperId, true));
    EXPECT_FALSE(entryExists());
    ASSERT_TRUE(kc::MakeFolders(home_.home() + "/.config/autostart"));
    ASSERT_TRUE(kt::writeFile(entry(), "[Desktop Entry]\n"));
    EXPECT_FALSE(kc::SMLoginItemSetEnabled(kHelperId, false));
    EXPECT_TRUE(entryExists());

    // A helper that names no executable cannot be started.
    ASSERT_TRUE(kt::writeBundle(helper_, kHelperId));
    EXPECT_FALSE(kc::SMLoginItemSetEnabled(kHelperId, true));
    EXPECT_EQ(kt::readFile(entry()), "[Desktop Entry]\n");

    // The entry is a folder that cannot be removed or replaced.
    writeHelper();
    ASSERT_EQ(unlink(entry().c_str()), 0);
    ASSERT_TRUE(kc::MakeFolders(entry() + "/inside"));
    EXPECT_FALSE(kc::SMLoginItemSetEnabled(kHelperId, false));
    EXPECT_FALSE(kc::SMLoginItemSetEnabled(kHelperId, true));

    // The autostart folder cannot be made.
    kt::ScopedEnv config({{"XDG_CONFIG_HOME", dir_.file("config-file")}});
    ASSERT_TRUE(kt::writeFile(dir_.file("config-file"), "x"));
    EXPECT_FALSE(kc::SMLoginItemSetEnabled(kHelperId, true));
}

}  // namespace
