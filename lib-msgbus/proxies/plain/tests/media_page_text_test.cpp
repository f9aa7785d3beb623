// The display form of media dates, from the texts cameras and the media
// service write.
#include <gtest/gtest.h>

#include <string>

#include "kavro/proxies/MediaPageText.h"

namespace {

TEST(MediaPageText, FixDateJoinsDateAndTimeWithT) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"2016:03:04 12:34:56", "2016-03-04T12:34:56"},
        {"2016-03-04 12:34:56", "2016-03-04T12:34:56"},
        // A time zone after a further space is lost.
        {"2016:03:04 12:34:56 +0100", "2016-03-04T12:34:56"},
        // Without a space the text stays, colons and all.
        {"2016:03:04T12:34:56", "2016:03:04T12:34:56"},
        {"", ""},
        {" 12:00", "T12:00"},
        {"2016:03:04  12:00", "2016-03-04T"},
        {"a:b ", "a-bT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(kavro::proxies::FixDate(c.in), c.out);
    }
}

}  // namespace
