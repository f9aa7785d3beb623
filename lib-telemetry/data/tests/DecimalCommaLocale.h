// A test fixture that runs its cases in a decimal-comma locale (de_DE,
// built with localedef into a temporary folder), as a host may set it from
// the user's environment; the C locale comes back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "kavro/testing/Support.h"

namespace Kinetra::testing {

class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kavro::testing::haveProgram("localedef"));
        kavro::testing::run({"localedef", "-i", "de_DE", "-f", "UTF-8", localeDir_.file("de_DE.UTF-8")});
        localeEnv_.set("LOCPATH", localeDir_.path());
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
        // The locale really is active: the C library reads and writes commas.
        ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
        ASSERT_EQ(std::to_string(1.5), "1,500000");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

private:
    kavro::testing::TempDir localeDir_;
    kavro::testing::ScopedEnv localeEnv_;
};

}  // namespace Kinetra::testing
