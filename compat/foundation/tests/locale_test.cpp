// The locale's country code, from the names glibc and Qt take from the
// environment.
#include <gtest/gtest.h>

#include "kavro/compat/Locale.h"
#include "kavro/testing/Support.h"

using namespace kavro::compat;

TEST(Locale, TerritoryOfTheFirstLocaleVariableThatIsSet) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"", "", "de_CH.UTF-8", "CH"},
        {"", "pt_BR", "de_CH.UTF-8", "BR"},
        {"sr_RS@latin", "pt_BR", "de_CH.UTF-8", "RS"},
        {"C", "pt_BR", "de_CH", ""},
        {"", "", "POSIX", ""},
        {"", "", "en", ""},
        {"", "", "en_US.ISO-8859-1@euro", "US"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.all) + "|" + c.messages + "|" + c.lang);
        kavro::testing::ScopedEnv env({{"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}});
        EXPECT_EQ(LocaleCountryCode(), c.expected);
    }
    kavro::testing::ScopedEnv env;
    env.unset("LC_ALL");
    env.unset("LC_MESSAGES");
    env.unset("LANG");
    EXPECT_EQ(LocaleCountryCode(), "");
}
