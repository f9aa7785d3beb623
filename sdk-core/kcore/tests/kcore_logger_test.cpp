// The process-wide logger, the tracer, and logging from many threads.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kavro/kcore/KCoreLogger.h"
#include "kavro/testing/Support.h"

namespace {

using kcore::Logger;

// Tests the logger that a process shares, separate logger objects, the scope tracer and writing
// from many threads. Each check logs through a Logger and reads the file back, with linesOf
// splitting it and textOf removing the time stamps. The lifecycle test is one long sequence over
// shared state: every step depends on the level, path and core left by the step before, so steps
// cannot be moved or dropped alone. The other tests build their own loggers and do not touch the
// shared one.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The time stamp and its space take 24 characters. A line no longer than that gives an empty
// string, so the comparison fails without an exception.
std::string textOf(const std::string& line) {
    return line.size() > 24 ? line.substr(24) : "";
}

// One test owns the process-wide logger from start to end, so the steps
// run in order.
TEST(KcoreLogger, ProcessWideLifecycle) {
    kavro::testing::TempDir dir;
    const std::string first = dir.file("first.log"), second = dir.file("second.log");
    // Holds only if nothing earlier in the process has configured the shared logger.
    EXPECT_EQ(nullptr, Logger::getLogger());
    Logger::configDebugLog(2, 0, 3, KCORE_DEBUG_MODE_FILE, first);
    Logger* logger = Logger::getLogger();
    ASSERT_NE(nullptr, logger);
    EXPECT_EQ(first, logger->getPath());
    // Level 1 is within the threshold of 2. Level 8 in the next call is above it and the level
    // mask is 0, so that line is dropped.
    EXPECT_EQ(0, logger->log(3, 1, KCORE_DEBUG_WORD_ERROR "failed %d\n", 5));
    logger->log(3, 8, KCORE_DEBUG_WORD_INFO "filtered\n");
    EXPECT_EQ(std::vector<std::string>{"  [ERROR]: failed 5"}, [&] {
        std::vector<std::string> t;
        for (auto& l : linesOf(kavro::testing::readFile(first)))
            t.push_back(textOf(l));
        return t;
    }());

    // Same path: the file stays open; levels change.
    FILE* before = nullptr;
    kcore_debug_get_file(logger->getCore(), &before);
    // Threshold 0 with mask 8 reverses the filter: level 8 now passes and level 1 does not.
    Logger::configDebugLog(0, 8, 3, KCORE_DEBUG_MODE_FILE, first);
    EXPECT_EQ(logger, Logger::getLogger());
    FILE* after = nullptr;
    kcore_debug_get_file(logger->getCore(), &after);
    // The same stream pointer shows that the file was not reopened.
    EXPECT_EQ(before, after);
    logger->log(3, 8, KCORE_DEBUG_WORD_INFO "now passes\n");
    logger->log(3, 1, KCORE_DEBUG_WORD_ERROR "now filtered\n");
    // The two lines are "failed 5" from before the change and "now passes" after it.
    EXPECT_EQ(2u, linesOf(kavro::testing::readFile(first)).size());

    // A new path moves the file; resetLog empties it.
    logger->updateDebugLog(16, 0, 3, KCORE_DEBUG_MODE_FILE, second);
    logger->log(3, 1, "in second\n");
    EXPECT_EQ(1u, linesOf(kavro::testing::readFile(second)).size());
    // The file is emptied but stays in use, as the next log call shows.
    EXPECT_EQ(0, logger->resetLog());
    EXPECT_EQ("", kavro::testing::readFile(second));
    logger->log(3, 1, "after reset\n");
    // "after reset" has 11 characters; the cut leaves out the line feed.
    EXPECT_EQ("after reset", textOf(kavro::testing::readFile(second)).substr(0, 11));

    {
        // The tracer writes Enter when built and Exit when destroyed, so the block has to close
        // before the file is read.
        kcore::Tracer trace(3, 16, "scope");
        logger->log(3, 1, "inside\n");
    }
    auto lines = linesOf(kavro::testing::readFile(second));
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("  [TRACE]: scope Enter", textOf(lines[1]));
    EXPECT_EQ("inside", textOf(lines[2]));
    EXPECT_EQ("  [TRACE]: scope Exit", textOf(lines[3]));

    // An empty path closes the file.
    logger->updateDebugLog(16, 0, 3, KCORE_DEBUG_MODE_FILE, "");
    kcore_debug_get_file(logger->getCore(), &after);
    EXPECT_EQ(nullptr, after);

    // An outside core: the same logger object now writes through it.
    kcore_debug* external = kcore_debug_create();
    // A new core starts with zero masks, level and mode, so nothing would pass or be written
    // without these calls.
    kcore_debug_set_component_mask(external, 3);
    kcore_debug_set_level(external, 16);
    kcore_debug_set_mode(external, KCORE_DEBUG_MODE_FILE);
    ASSERT_EQ(0, kcore_debug_set_filename(external, dir.file("ext.log").c_str(), "a"));
    Logger::setLoggingCore(external);
    EXPECT_EQ(logger, Logger::getLogger());
    EXPECT_EQ(external, Logger::getLogger()->getCore());
    // The file belongs to the outside core, so the logger has no path of its own to report.
    EXPECT_EQ("", Logger::getLogger()->getPath());
    EXPECT_EQ(0, Logger::getLogger()->closeLog());  // no path: nothing to do
    Logger::getLogger()->log(3, 1, "external\n");
    EXPECT_EQ("external\n", textOf(kavro::testing::readFile(dir.file("ext.log"))));
    // Detached before the core is destroyed, because the shared logger outlives this test and
    // would keep a dangling pointer.
    Logger::setLoggingCore(nullptr);
    EXPECT_EQ(0, Logger::getLogger()->log(3, 1, "no core\n"));
    // The logger does not own an outside core; whoever created it destroys it.
    kcore_debug_destroy(external);
}

TEST(KcoreLogger, OwnLoggerClosesItsFile) {
    kavro::testing::TempDir dir;
    Logger own(16, 0, 3, KCORE_DEBUG_MODE_FILE, dir.file("own.log"));
    own.log(3, 1, "x\n");
    EXPECT_EQ(0, own.closeLog());
    // Logging after closeLog does not reopen the file, so only "x" is found in it.
    own.log(3, 1, "y\n");
    EXPECT_EQ(1u, linesOf(kavro::testing::readFile(dir.file("own.log"))).size());
    Logger noFile(16, 0, 3, KCORE_DEBUG_MODE_FILE, "");
    // Without a file, logging and resetting both succeed and do nothing.
    EXPECT_EQ(0, noFile.log(3, 1, "dropped\n"));
    EXPECT_EQ(0, noFile.resetLog());
}

TEST(KcoreLogger, ManyThreadsWriteWholeLines) {
    kavro::testing::TempDir dir;
    const std::string path = dir.file("threads.log");
    Logger logger(16, 0, 3, KCORE_DEBUG_MODE_FILE, path);
    const int threads = 16, perThread = 400;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                logger.log(3, 1, KCORE_DEBUG_WORD_INFO "thread %02d line %04d %s\n", t, i,
                           std::string(40 + (i % 30), 'a' + t).c_str());
        });
    for (auto& th : pool)
        th.join();

    // Of the four spaces before [INFO], one ends the time stamp and three belong to the word.
    static const std::regex shape(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}    \[INFO\]: thread (\d\d) line (\d{4}) ([a-z]+)$)");
    std::vector<std::vector<int>> seen(threads);
    auto lines = linesOf(kavro::testing::readFile(path));
    // 16 threads with 400 lines each make 6400; a lost or split line changes the count.
    ASSERT_EQ(static_cast<size_t>(threads) * perThread, lines.size());
    for (const auto& l : lines) {
        std::smatch m;
        // The ASSERT stops before the captures of a failed match are used.
        ASSERT_TRUE(std::regex_match(l, m, shape)) << l;
        int t = std::stoi(m[1]), i = std::stoi(m[2]);
        // Letter and length are worked out again from the two numbers in the line, so text from
        // another thread cannot pass.
        EXPECT_EQ(std::string(40 + (i % 30), 'a' + t), m[3].str());
        seen[t].push_back(i);
    }
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(static_cast<size_t>(perThread), seen[t].size());
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(i, seen[t][i]);  // one thread's lines keep their order
    }
}

}  // namespace
