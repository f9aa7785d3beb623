#include <string>

#include <gtest/gtest.h>

#include "kavro/compat/Folders.h"
#include "kavro/testing/Support.h"

using namespace kavro::compat;
using namespace kavro::testing;

TEST(Folders, UserDirsText) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/h/Bilder"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_PICTURES_DIR=\"/srv/pics/\"\n", "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/h"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/h/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"relative/pics\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOMEX/pics\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/unterminated\n", ""},
        {"XDG_PICTURES_DIRX=\"$HOME/x\"\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserDirFromText(c.text, "XDG_PICTURES_DIR", "/h"), c.expected) << c.text;
    }
}

TEST(Folders, FollowTheEnvironment) {
    TempHome home;
    const std::string h = home.home();
    EXPECT_EQ(HomeFolder(), h);
    EXPECT_EQ(SettingsFolder(), h + "/.config/KavroApp");
    EXPECT_EQ(LogsFolder(), h + "/.local/state/KavroApp");
    EXPECT_EQ(AppDataFolder("com.x"), h + "/.local/share/com.x");
    EXPECT_EQ(PicturesFolder(), h + "/Pictures");
    ASSERT_TRUE(writeFile(h + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n"));
    EXPECT_EQ(PicturesFolder(), h + "/Fotos");

    ScopedEnv env({{"XDG_CONFIG_HOME", "relative"}, {"TMPDIR", h + "/tmp/"}});
    EXPECT_EQ(ConfigFolder(), h + "/.config");  // relative values are ignored
    EXPECT_EQ(TempFolder(), h + "/tmp");
    env.unset("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(IsSandboxed());
    env.set("APP_SANDBOX_CONTAINER_ID", "");
    EXPECT_TRUE(IsSandboxed());

    EXPECT_TRUE(MakeFolders(h + "/a/b/c", 0700));
    EXPECT_TRUE(MakeFolders(h + "/a/b/c"));
    ASSERT_TRUE(writeFile(h + "/file", "x"));
    EXPECT_FALSE(MakeFolders(h + "/file"));
    EXPECT_FALSE(MakeFolders(h + "/file/sub"));
}

#include "kavro/compat/Bundle.h"

TEST(Bundles, MainBundleAndBundleFiles) {
    TempDir dir;
    ScopedEnv env({{"KAVRO_APP_ROOT", dir.file("Kavro.app/")}});
    EXPECT_EQ(ApplicationRoot(), dir.file("Kavro.app"));
    BundleInfo plain = MainBundle();  // no bundle.json
    EXPECT_EQ(plain.identifier, "");
    EXPECT_EQ(plain.resources, dir.file("Kavro.app/Resources"));
    EXPECT_FALSE(plain.executable.empty());

    ASSERT_TRUE(MakeFolders(dir.file("Kavro.app")));
    ASSERT_TRUE(writeFile(dir.file("Kavro.app/bundle.json"),
                          R"({"identifier":"com.Kavro.kavroapp","executable":"bin/kavro","resources":"Res"})"));
    BundleInfo main = MainBundle();
    EXPECT_EQ(main.identifier, "com.Kavro.kavroapp");
    EXPECT_EQ(main.executable, dir.file("Kavro.app/bin/kavro"));
    EXPECT_EQ(main.resources, dir.file("Kavro.app/Res"));

    for (const char* bad : {"", "[1]", "{", "{\"identifier\":5}"}) {
        ASSERT_TRUE(writeFile(dir.file("Kavro.app/bundle.json"), bad));
        std::optional<BundleInfo> b = OpenBundle(dir.file("Kavro.app"));
        if (b) {
            EXPECT_EQ(b->identifier, "") << bad;
        }
    }
    EXPECT_FALSE(OpenBundle(dir.file("missing.app")).has_value());
}
