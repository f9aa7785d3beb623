#include <string>

#include <gtest/gtest.h>

#include "kavro/compat/Locale.h"
#include "kavro/testing/Support.h"

using namespace kavro::compat;

TEST(Locale, TerritoryOfLocaleNames) {
    const struct {
        const char* name;
        const char* territory;
    } cases[] = {
        {"de_CH.UTF-8", "CH"}, {"en_US", "US"},   {"sr_RS@latin", "RS"}, {"es_419.UTF-8", "419"},
        {"pt_br.utf8", "BR"},  {"C", ""},         {"POSIX", ""},         {"C.UTF-8", ""},
        {"en", ""},            {"", ""},          {"fr@euro_X", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocaleTerritory(c.name), c.territory) << c.name;
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG; empty ones are skipped.
TEST(Locale, CurrentCountryFollowsTheEnvironmentOrder) {
    kavro::testing::ScopedEnv env;
    env.set("LANG", "en_GB.UTF-8");
    env.set("LC_MESSAGES", "");
    env.unset("LC_ALL");
    EXPECT_EQ(CurrentLocaleCountryCode(), "GB");
    env.set("LC_MESSAGES", "fr_CA.UTF-8");
    EXPECT_EQ(CurrentLocaleCountryCode(), "CA");
    env.set("LC_ALL", "C");
    EXPECT_EQ(CurrentLocaleCountryCode(), "");
    env.unset("LC_ALL");
    env.unset("LC_MESSAGES");
    env.unset("LANG");
    EXPECT_EQ(CurrentLocaleCountryCode(), "");
}
