// KTException's messages, the trace writers' standard-output line, and the
// rule that logs an exception passing through an operation and rethrows it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {
namespace {

TEST(KTExceptionTest, MessagesOfTheThreeConstructors) {
    EXPECT_STREQ(KTException("plain").what(), "plain");
    EXPECT_STREQ(KTException(std::string("from string")).what(), "from string");
    EXPECT_STREQ(KTException("").what(), "");
    EXPECT_STREQ(KTException("Failed to read 'a.csv'", std::runtime_error("bad line 3")).what(),
                 "Failed to read 'a.csv': bad line 3");
    // The separator is written even when the inner text is empty, so the message then ends in a
    // colon and a blank.
    EXPECT_STREQ(KTException("outer", std::runtime_error("")).what(), "outer: ");
    // Copies keep their own text.
    KTException original("copied");
    KTException copy = original;
    EXPECT_STREQ(copy.what(), "copied");
}

TEST(TraceTest, WritesTheTextAndOneLineEndToStandardOutput) {
    // The percent signs show that the text is not taken as a printf format, and the last case that
    // a line end inside it stays as it is.
    const struct { std::string text; } cases[] = {{"Loading profile"}, {""}, {"100% done %s %n"}, {"two\nlines"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ::testing::internal::CaptureStdout();
        Trace::WriteLine(c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text + "\n");
        ::testing::internal::CaptureStdout();
        Debug::WriteLine(c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text + "\n");
    }
}

TEST(TraceTest, RuleLogsTheLineWithTheOperationAndLine) {
    ::testing::internal::CaptureStdout();
    // Taken once and passed by hand, so the expected text follows when lines are added above.
    const int line = __LINE__;
    try {
        LogAndRethrow("CreateDirectory", line,
                      []() -> int { throw KTException("Failed to create directory '/x': File exists at that path."); });
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        // Caught as the base class, so the cast proves the dynamic type survived; "throw e;" in a
        // handler for std::exception would slice the object and give null here.
        EXPECT_NE(dynamic_cast<const KTException*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "Failed to create directory '/x': File exists at that path.");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Exception: Failed to create directory '/x': File exists at that path. at CreateDirectory:" +
                  std::to_string(line) + "\n");
}

TEST(TraceTest, RuleRethrowsTheCaughtObjectItself) {
    // Addresses only: the exception is gone when they are compared, so they must not be
    // dereferenced. Equal addresses mean that no copy was thrown on the way.
    const void* inner = nullptr;
    const void* outer = nullptr;
    ::testing::internal::CaptureStdout();
    try {
        LogAndRethrow("GetFiles", 7, [&] {
            try {
                throw std::out_of_range("no access");
            } catch (const std::exception& e) {
                inner = &e;
                throw;
            }
        });
    } catch (const std::out_of_range& e) {
        outer = &e;
        EXPECT_STREQ(e.what(), "no access");
    }
    EXPECT_EQ(inner, outer);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Exception: no access at GetFiles:7\n");

    ::testing::internal::CaptureStdout();
    // The short form leaves out the operation and line.
    EXPECT_THROW(LogAndRethrowShort([] { throw KTException("short form"); }), KTException);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Exception: short form\n");

    ::testing::internal::CaptureStdout();
    // Without an exception the body's value is handed back and nothing is printed.
    EXPECT_EQ(LogAndRethrow("Combine", 1, [] { return 42; }), 42);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace Kinetra
