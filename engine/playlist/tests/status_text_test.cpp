// The status log line: every named value by its name, any other number as
// the fixed "no status value" text.
#include <gtest/gtest.h>

#include <string>

#include "kavro/playlist/SXMediaPlayerError.h"

namespace {

// Takes a plain number so that values without a name can be passed too. Capture must start before
// the call, and fetching the text ends it, ready for the next one.
std::string LineFor(unsigned code) {
    ::testing::internal::CaptureStderr();
    DebugPrintErrorMsg(static_cast<SXMediaPlayerError::Type>(code));
    return ::testing::internal::GetCapturedStderr();
}

TEST(StatusText, NamedAndUnnamedValues) {
    const struct {
        unsigned code;
        const char* line;
    } cases[] = {
        {0, "status code: ERROR_OKAY\n"},
        {5, "status code: ERROR_OP_FAILED\n"},
        {42, "status code: ERROR_GET_PROPERTY_FAILED\n"},
        {1024, "status code: ERROR_AVC_DECODER\n"},
        {43, "ERROR: No status value found.\n"},
        {1023, "ERROR: No status value found.\n"},
        {1025, "ERROR: No status value found.\n"},
        {0xFFFFFFFFu, "ERROR: No status value found.\n"},
    };
    // The unnamed rows include both neighbours of 1024 and the largest 32-bit number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LineFor(c.code), c.line);
    }
}

// Ties the log line to ResultText for each named code up to 1100, just past 1024. The final count
// keeps the test from passing when no name is found.
TEST(StatusText, EveryNamedValueLogsItsOwnName) {
    int named = 0;
    for (unsigned code = 0; code <= 1100; ++code) {
        const char* name = SXMediaPlayerError::ResultText(code);
        if (!name)
            continue;
        ++named;
        EXPECT_EQ(LineFor(code), std::string("status code: ") + name + "\n");
    }
    EXPECT_EQ(named, 44);
}

}  // namespace
