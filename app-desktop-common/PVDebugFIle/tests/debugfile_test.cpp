#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "kavro/appcommon/PVDebugFile.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

TEST(DebugFile, FoundInThePicturesFolder) {
    TempHome home;
    PVDebugFile f("com.kavro.logging.json");
    EXPECT_EQ(PVDebugFile::defaultDebugFilePath(), home.home() + "/Pictures");
    EXPECT_EQ(f.getFullDebugFilePath(), home.home() + "/Pictures/com.kavro.logging.json");
    EXPECT_FALSE(f.exist());
    EXPECT_EQ(f.readDebugFile(), "");
    EXPECT_EQ(f.parseDebugFile()->getJSONObject(), nullptr);

    ASSERT_TRUE(writeFile(f.getFullDebugFilePath(), "{\r\n\t\"server\": \"http://127.0.0.1\",\n\t\"n\": 3\n}\n"));
    EXPECT_TRUE(f.exist());
    EXPECT_EQ(f.readDebugFile(), "{\t\"server\": \"http://127.0.0.1\",\t\"n\": 3}");
    auto setting = f.parseDebugFile();
    EXPECT_EQ(setting->getVal("server"), "http://127.0.0.1");
    EXPECT_EQ(setting->getVal("n"), "");  // not text
    EXPECT_EQ(setting->getVal("missing"), "");

    // The Pictures folder the user chose.
    ASSERT_TRUE(writeFile(home.home() + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
    EXPECT_EQ(PVDebugFile("x").getFullDebugFilePath(), home.home() + "/Bilder/x");

    PVDebugFile other(kDefaultDebugFileName, "/nowhere");
    EXPECT_EQ(other.getFullDebugFilePath(), "/nowhere/com.kavro.testlocations.json");
    other.setFilePath(home.home() + "/Pictures");
    other.setDebugFile("com.kavro.logging.json");
    EXPECT_TRUE(other.exist());
}

TEST(DebugFile, TextThatIsNotAnObjectGivesNoValues) {
    TempDir dir;
    for (const char* text : {"not json", "[\"a\"]", "\"server\"", "{\"server\": ", ""}) {
        ASSERT_TRUE(writeFile(dir.file("switch.json"), text));
        auto setting = PVDebugFile("switch.json", dir.path()).parseDebugFile();
        EXPECT_EQ(setting->getVal("server"), "") << text;
    }
}

TEST(DebugSettingCopies, AreDeep) {
    DebugSetting a(cJSON_Parse("{\"k\": \"v\"}"));
    DebugSetting b(a);
    EXPECT_NE(b.getJSONObject(), a.getJSONObject());
    DebugSetting c;
    c = a;
    const DebugSetting& same = c;
    c = same;  // self-assignment keeps the object
    EXPECT_EQ(c.getVal("k"), "v");
    DebugSetting d(std::move(c));
    EXPECT_EQ(c.getJSONObject(), nullptr);
    EXPECT_EQ(d.getVal("k"), "v");
    b = DebugSetting();
    EXPECT_EQ(b.getVal("k"), "");
    EXPECT_EQ(a.getVal("K"), "v");  // member names match ignoring case, as everywhere in the JSON layer
}

}  // namespace
