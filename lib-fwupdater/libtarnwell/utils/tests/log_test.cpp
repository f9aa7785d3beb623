// The logger hand-over and the byte-order helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell {
namespace {

struct Lines {
    std::mutex mutex;
    std::vector<std::pair<LogType, std::string>> lines;
    LoggerFunction logger() {
        return [this](const LogType& type, const std::string& text) {
            std::lock_guard<std::mutex> hold(mutex);
            lines.emplace_back(type, text);
        };
    }
};

class LogTest : public ::testing::Test {
protected:
    void TearDown() override { LogManager::getInstance()->setCallback(nullptr); }
};

TEST_F(LogTest, LinesReachTheRegisteredLoggerUntilItIsRemoved) {
    LOG(LOG_INFO, "lost before any logger");
    Lines seen;
    LogManager::getInstance()->setCallback(seen.logger());
    {
        ScopeTrace trace("DeviceManagerImpl::registerType");
        trace.line(LOG_WARNING, "status: 4");
    }
    LogManager::getInstance()->setCallback(nullptr);
    LOG(LOG_ERROR, "dropped after removal");

    std::vector<std::pair<LogType, std::string>> expected = {
        {LOG_TRACE, "DeviceManagerImpl::registerType : start"},
        {LOG_WARNING, "DeviceManagerImpl::registerType : status: 4"},
        {LOG_TRACE, "DeviceManagerImpl::registerType : end"},
    };
    EXPECT_EQ(seen.lines, expected);
}

TEST_F(LogTest, LoggerCanBeReplacedWhileOtherThreadsWrite) {
    Lines first;
    Lines second;
    LogManager::getInstance()->setCallback(first.logger());
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&stop] {
            while (!stop.load()) {
                LOG(LOG_TRACE, "line");
            }
        });
    }
    auto count = [](Lines& l) {
        std::lock_guard<std::mutex> hold(l.mutex);
        return l.lines.size();
    };
    // Swap back and forth until both loggers have received lines.
    for (int i = 0; i < 200 || count(first) == 0 || count(second) == 0; ++i) {
        LogManager::getInstance()->setCallback(i % 2 == 0 ? second.logger() : first.logger());
        if (i >= 200) {
            std::this_thread::yield();
        }
    }
    stop = true;
    for (auto& t : writers) {
        t.join();
    }
    EXPECT_GT(count(first), 0u);
    EXPECT_GT(count(second), 0u);
}

TEST(EndianTest, SwapsTwoAndFourBytesAndReadsThreeLittleEndian) {
    EXPECT_EQ(toggleEndianess(static_cast<unsigned short>(0x1234)), 0x3412);
    EXPECT_EQ(toggleEndianess(0x12345678u), 0x78563412u);
    unsigned char pollTimeout[] = {0x10, 0x27, 0x00};
    EXPECT_EQ(toggleEndianess(pollTimeout), 10000u);
    unsigned char highest[] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(toggleEndianess(highest), 0xFFFFFFu);
}

}  // namespace
}  // namespace kavro::tarnwell
