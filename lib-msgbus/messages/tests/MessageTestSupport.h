// What the message tests share: Python's reading of a message text (objects
// as ordered key/value pairs), a table of messages checked against it,
// mosquitto_sub capturing what the broker carries, and mosquitto_pub
// publishing a hand-written text.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/testing/Support.h"

namespace msgtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each text as Python's json module reads it, objects as lists of
// [key, value] pairs, printed compactly: one Python run for all of them.
// Empty when Python refuses one.
inline std::vector<std::string> jsonPairsEach(const std::vector<std::string>& texts) {
    kavro::testing::TempDir dir;
    std::vector<std::string> argv = {"python3", JSON_PAIRS_SCRIPT};
    for (size_t i = 0; i < texts.size(); ++i) {
        argv.push_back(dir.file("message" + std::to_string(i) + ".json"));
        writeFile(argv.back(), texts[i]);
    }
    auto r = kavro::testing::run(argv);
    if (r.exitCode != 0)
        return {};
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

inline std::string jsonPairs(const std::string& text) {
    auto lines = jsonPairsEach({text});
    return lines.size() == 1 ? lines[0] : std::string();
}

// One message and Python's reading of its text, as jsonPairs prints it.
struct TextCase {
    const char* name;
    std::function<std::unique_ptr<PVMessageBus::PVMsgBase>()> make;
    std::string pairs;
};

// Writes each case's message and compares Python's reading of its text with
// the case's pairs (one Python run for all).
inline void expectTexts(const std::vector<TextCase>& cases) {
    std::vector<std::string> texts;
    for (const TextCase& c : cases)
        texts.push_back(c.make()->SerializeAsString());
    const std::vector<std::string> pairs = jsonPairsEach(texts);
    ASSERT_EQ(pairs.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(pairs[i], cases[i].pairs);
    }
}

struct Captured {
    std::string topic;
    std::string payload;  // every byte
};

// mosquitto_sub on the broker, printing each message as its topic and the
// payload's bytes in hex (-F '%t %x'), or in the form that `options` ask
// for, until stopped.
class MosquittoSub {
public:
    // `buffering` is stdbuf's output option: line-buffered by default, so
    // that each message is in the file once printed.
    MosquittoSub(int port, const std::string& filter, std::vector<std::string> options = {"-F", "%t %x"},
                 const std::string& buffering = "-oL")
        : output_(dir_.file("sub.txt")) {
        std::vector<std::string> args = kavro::testing::busTool("mosquitto_sub", port, {"-q", "2", "-t", filter});
        args.insert(args.begin(), {"stdbuf", buffering});
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            FILE* out = freopen(output_.c_str(), "w", stdout);
            (void)out;
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~MosquittoSub() { stop(); }

    bool running() const { return pid_ > 0; }
    // Every byte printed so far.
    std::string output() const { return readFile(output_); }

    // Everything printed so far.
    std::vector<Captured> captured() const {
        std::vector<Captured> all;
        std::istringstream lines(readFile(output_));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t space = line.rfind(' ');
            if (space == std::string::npos)
                continue;
            Captured c;
            c.topic = line.substr(0, space);
            const std::string hex = line.substr(space + 1);
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                c.payload.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            all.push_back(c);
        }
        return all;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    kavro::testing::TempDir dir_;
    std::string output_;
    pid_t pid_ = -1;
};

// Publishes the text as it stands (no NUL added) with mosquitto_pub -s.
inline bool mosquittoPub(int port, const std::string& topic, const std::string& text) {
    kavro::testing::TempDir dir;
    writeFile(dir.file("text"), text);
    // The text on standard input, through a shell; the arguments as they are.
    std::vector<std::string> argv{"sh", "-c", "exec \"$@\" -s < \"$0\"", dir.file("text")};
    const std::vector<std::string> tool = kavro::testing::busTool("mosquitto_pub", port, {"-q", "2", "-t", topic});
    argv.insert(argv.end(), tool.begin(), tool.end());
    auto r = kavro::testing::run(argv);
    if (r.exitCode != 0) {
        std::fprintf(stderr, "mosquitto_pub on %s ended with %d: %s\n", topic.c_str(), r.exitCode, r.err.c_str());
    }
    return r.exitCode == 0;
}

}  // namespace msgtest
