// Every frame of a day at the common rates against libavutil's time codes.
#include <gtest/gtest.h>

#include <string>

#include "../TimeCodeReference.h"

namespace {

TEST(TimeCodeDay, EveryFrameMatchesLibavutil) {
    for (const auto& r : timecodetest::kRates) {
        SCOPED_TRACE(std::to_string(r.rate) + "/" + std::to_string(r.scale) + (r.drop ? " drop" : ""));
        EXPECT_EQ(timecodetest::CountDiffering(r, 0, r.framesPerDay, 1), 0u);
    }
}

}  // namespace
