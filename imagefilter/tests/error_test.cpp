// The library's last error: its first value, and code and message kept
// together while pool threads record at the same moment.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kavro/kil/kil_error.h"

namespace {

// Must run before anything records: gtest runs the tests of a file in order.
TEST(KilError, UnknownBeforeAnyCall) {
    EXPECT_STREQ(kil_errstr(), "unknown");
    EXPECT_EQ(kil_errcode(), 0u);
}

TEST(KilError, RecordsAndPrints) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(kil_err(1, "NULL object in kil_test()"), 1u);
    EXPECT_EQ(kil_err(0, ""), 0u);
    int object = 0;
    EXPECT_EQ(kil_ptr(&object, 0, nullptr), &object);
    EXPECT_EQ(kil_ptr(nullptr, 1, "error allocating memory in kil_test()"), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "NULL object in kil_test()\nerror allocating memory in kil_test()\n");
    EXPECT_EQ(kil_errcode(), 1u);
    EXPECT_STREQ(kil_errstr(), "error allocating memory in kil_test()");
    EXPECT_STREQ(kil_result_text(KIL_SUCCESS), "success");
    EXPECT_STREQ(kil_result_text(KIL_FAILURE), "failure");
    EXPECT_STREQ(kil_result_text(7), "unknown result");
}

// A quiet record is the last error like any other, and prints nothing.
TEST(KilError, AQuietRecordPrintsNothing) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(kil_err_quiet(1, "error choosing pixel format in kil_test()"), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(kil_errcode(), 1u);
    EXPECT_STREQ(kil_errstr(), "error choosing pixel format in kil_test()");
    kil_err_quiet(0, nullptr);
    EXPECT_EQ(kil_errcode(), 0u);
    EXPECT_STREQ(kil_errstr(), "");
}

TEST(KilError, CodeAndMessageStayTogetherAcrossThreads) {
    static const char* kMessages[] = {"", "message one", "message two", "message three"};
    std::atomic<bool> stop{false};
    std::atomic<long> mismatches{0};
    kil_err(0, kMessages[0]);
    std::thread reader([&] {
        while (!stop.load()) {
            uint32_t code = 0;
            const char* text = nullptr;
            kil_errget(&code, &text);
            if (code > 3 || std::strcmp(text, kMessages[code]) != 0)
                mismatches.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    testing::internal::CaptureStdout();
    for (uint32_t w = 0; w < 4; ++w)
        writers.emplace_back([w] {
            for (int i = 0; i < 2000; ++i)
                kil_err(w, kMessages[w]);
        });
    for (std::thread& t : writers)
        t.join();
    testing::internal::GetCapturedStdout();
    stop = true;
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
