// The masked JSON printer of the debug output.
#include <string>

#include "CloudFixture.h"

using namespace cloudtest;

TEST(JsonPrint, SecretsMaskedAtEveryDepthAndNamesFormatted) {
    DebugCapture capture;
    const char* text =
        "{\"user\":{\"email\":\"a@b.c\",\"Password\":\"pw-1\",\"tokens\":[{\"access_token\":\"at-1\"},"
        "{\"refresh_token\":\"rt-1\",\"refresh_token\":\"rt-2\"}]},\"client_secret\":\"cs-1\",\"name\":\"kept\"}";
    ASSERT_EQ(pvsdk_http_print_json_string(8, 1, text, "one", "two"), 0);
    const std::string out = DebugCapture::text();
    for (const char* secret : {"a@b.c", "pw-1", "at-1", "rt-1", "rt-2", "cs-1"})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in " << out;
    EXPECT_NE(out.find("kept"), std::string::npos);
    EXPECT_NE(out.find("one two: {"), std::string::npos) << out;

    struct Case {
        const char* name;
        const char* second;
        const char* prefix;
    };
    for (const Case& c :
         {Case{"only", nullptr, "only: [1]"}, Case{nullptr, "second", "second: [1]"}, Case{nullptr, nullptr, " [1]"}}) {
        DebugCapture::clear();
        EXPECT_EQ(pvsdk_http_print_json_string(8, 1, "[1]", c.name, c.second), 0);
        EXPECT_NE(DebugCapture::text().find(c.prefix), std::string::npos) << DebugCapture::text();
    }
    for (const char* bad : {"", "{", "{\"a\":}", "[1,,2]", "nul"})
        EXPECT_EQ(pvsdk_http_print_json_string(8, 1, bad, "x", nullptr), -1) << bad;
    EXPECT_EQ(pvsdk_http_print_json_string(8, 1, nullptr, "x", nullptr), -1);
}
