// What the alert proxy tests share: the process logger's lines collected in
// memory, and Python's reading of a request whose "generated" (the time of
// sending) is checked against a window and then shown as G.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/kcore/kcore_debug.h"

namespace alerttest {

// Every INFO and ERROR record of the process, from construction on.
class LogLines {
public:
    LogLines() {
        kcore::Logger::configDebugLog(KCORE_DEBUG_LEVEL_INFO, 0, KCORE_DEBUG_COMPONENT_MASK, KCORE_DEBUG_MODE_CALLBACK,
                                      "");
        kcore_debug_register_callback(kcore::Logger::getLogger()->getCore(), &LogLines::collect);
        clear();
    }
    ~LogLines() { kcore_debug_unregister_callback(kcore::Logger::getLogger()->getCore(), &LogLines::collect); }

    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
    }
    // The texts of the records so far (time stamps cut off), in order.
    static std::vector<std::string> texts() {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    // Whether the records hold the wanted texts in this order (others may
    // come between).
    static bool inOrder(const std::vector<std::string>& wanted) {
        size_t next = 0;
        for (const std::string& line : texts()) {
            if (next < wanted.size() && line == wanted[next])
                ++next;
        }
        return next == wanted.size();
    }

private:
    static void collect(const char* line) {
        std::string text = line;
        const size_t space = text.find(' ');
        text = space == std::string::npos ? text : text.substr(space + 1);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back(text);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
};

// Python's reading of each text, with every "generated" checked to lie in
// [from, now] and then replaced by G.
inline std::vector<std::string> pairsWithGeneratedIn(const std::vector<std::string>& texts, time_t from) {
    std::vector<std::string> out = msgtest::jsonPairsEach(texts);
    const std::regex generated(R"(\["generated",(-?[0-9]+)\])");
    const time_t now = std::time(nullptr);
    for (std::string& pairs : out) {
        for (std::sregex_iterator it(pairs.begin(), pairs.end(), generated), end; it != end; ++it) {
            const long long value = std::stoll((*it)[1].str());
            EXPECT_GE(value, from) << pairs;
            EXPECT_LE(value, now) << pairs;
        }
        pairs = std::regex_replace(pairs, generated, R"(["generated",G])");
    }
    return out;
}

}  // namespace alerttest
