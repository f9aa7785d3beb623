// scripts/ctest_run.sh, the test phase of scripts/test.sh, on a small ctest
// folder of shell tests: a test that fails beside the others and then
// passes alone fails the phase and is named flaky; one that fails again is
// named so.
#include <gtest/gtest.h>

#include <string>

#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

// A ctest folder "build" in the root holding the given add_test lines, run
// through run_tests; the output and, last, "rc=<status>".
ProcessResult runPhase(const TempDir& root, const std::string& tests) {
    const std::string build = root.file("build");
    EXPECT_EQ(run({"mkdir", "-p", build}).exitCode, 0);
    EXPECT_TRUE(writeFile(build + "/CTestTestfile.cmake", tests));
    return run({"bash", "-c",
                "set -euo pipefail; root=$1; jobs=2; limit=0; clock=(); flaky_list=$1/flaky; : >\"$flaky_list\"; "
                "source \"$2\"; rc=0; run_tests \"$1/build\" || rc=$?; echo \"rc=$rc\"",
                "phase", root.path(), CTEST_RUN_SCRIPT});
}

// Fails on its first run, passes on every later one.
std::string flakyTest(const TempDir& root, const std::string& name) {
    const std::string mark = root.file(name + ".ran");
    return "add_test(" + name + " sh -c \"if [ -e " + mark + " ]; then exit 0; fi; touch " + mark + "; exit 1\")\n";
}

}  // namespace

TEST(CtestPhase, AFlakyTestFailsThePhaseAndIsNamed) {
    struct Case {
        bool withBroken;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.withBroken ? "with a broken test" : "flaky alone");
        TempDir root;
        std::string tests = "add_test(steady sh -c \"exit 0\")\n" + flakyTest(root, "wobbly");
        if (c.withBroken)
            tests += "add_test(broken sh -c \"exit 1\")\n";
        const ProcessResult r = runPhase(root, tests);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("\nrc=8\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("== wobbly failed, then passed alone: flaky\n"), std::string::npos) << r.out;
        EXPECT_EQ(readFile(root.file("flaky")), "build: wobbly\n");
        EXPECT_EQ(r.out.find("== broken failed again alone\n") != std::string::npos, c.withBroken) << r.out;
        EXPECT_EQ(r.out.find("steady failed"), std::string::npos) << r.out;
    }
}

TEST(CtestPhase, APassingRunPassesAndRunsNothingAgain) {
    TempDir root;
    const ProcessResult r = runPhase(root, "add_test(steady sh -c \"exit 0\")\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\nrc=0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("run again"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(root.file("flaky")), "");
}
