// Numbers in files and time texts keep the C form when the process runs in
// a decimal-comma locale, as the host sets it from the user's environment.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "DecimalCommaLocale.h"
#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/XMLTools.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

using DecimalCommaLocaleTest = testing::DecimalCommaLocale;

TEST_F(DecimalCommaLocaleTest, NumbersKeepThePoint) {
    EXPECT_EQ(StrToDoubleC("1.5"), 1.5);
    // A leading blank is skipped and reading stops at the comma, so the digits after it are
    // dropped and 5 remains.
    EXPECT_EQ(StrToDoubleC(" 05,123"), 5.0);
    EXPECT_EQ(ToStringC(1.5), "1.500000");
    EXPECT_EQ(ToStringC(-0.1f), "-0.100000");

    auto doc = std::make_shared<pugi::xml_document>();
    auto node = XMLTools::AddSubNode(doc, *doc, "Calc");
    XMLTools::AddAttribute<double>(doc, *node, "Ratio", 0.25);
    XMLTools::AddAttribute<float>(doc, *node, "Mass", 1250.5f);
    // The stored text is checked before the value is read back; a writer and a reader that both
    // used commas would otherwise agree with each other unnoticed.
    EXPECT_EQ(XMLTools::GetRequiredStringAttribute(*node, "Ratio"), "0.250000");
    EXPECT_EQ(XMLTools::GetRequiredStringAttribute(*node, "Mass"), "1250.500000");
    EXPECT_EQ(XMLTools::GetRequiredDoubleAttribute(*node, "Ratio"), 0.25);
    EXPECT_EQ(XMLTools::GetRequiredFloatAttribute(*node, "Mass"), 1250.5f);
    double d = 0;
    // TryParse wants the whole text to be a number and refuses 1,5, where StrToDoubleC would
    // return the part before the comma.
    EXPECT_FALSE(Helper::TryParse(std::string("1,5"), d));

    DateTimeImpl t;
    ASSERT_TRUE(Helper::Parse("2015-05-03T12:30:05.123Z", t));
    EXPECT_EQ(t.getMillisecond(), 123);
    EXPECT_EQ(t.ToString(), "2015-05-03 12:30:05.123000");
    DateTimeImpl comma;
    ASSERT_TRUE(Helper::Parse("2015-05-03T12:30:05,123Z", comma));
    // Even where the comma is the locale's decimal sign, it ends the seconds here and leaves no
    // milliseconds.
    EXPECT_EQ(comma.getMillisecond(), 0);
}

}  // namespace
}  // namespace Kinetra
