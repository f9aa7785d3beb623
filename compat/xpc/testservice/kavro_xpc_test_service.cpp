// A small service for tests: started by fork/exec it records its arguments
// and exits; started as a service it answers the start and stop exchange.
//
// Launch mechanism: the words "PVProcessLaunchMechanismForkExec" (1),
// "PVProcessLaunchMechanismForkExecNamedPipe" (2), "PVProcessLaunchMechanismXPC"
// (3) on the command line, else the same words in PVPROCESS_LAUNCH_MECHANISM,
// else 3. Other words are its items; options among them:
//   --record=<file>        write what it was started with (see record());
//                          KAVRO_XPC_TEST_RECORD=<file> does the same
//   --exit=<n>             exit status when started by fork/exec
//   --sleep-ms=<n>         stay that long before exiting (fork/exec)
//   --start-code=<n>       code of the start answer (1234 by default)
//   --start-delay-ms=<n>   wait before the start answer
//   --stop-code=<n>        code of the stop answer (0 by default)
//   --stop-delay-ms=<n>    wait before the stop answer
//   --stay                 keep serving after a stop (else exit 200 ms later)
// With KAVRO_XPC_TEST_EVENTS=<file> in its environment, the service appends
// "peer-start", "error=<code>" and "termination" lines to that file.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/compat/libxpc.h"

namespace {

int mechanismOf(const std::string& word) {
    if (word == "PVProcessLaunchMechanismForkExec") {
        return 1;
    }
    if (word == "PVProcessLaunchMechanismForkExecNamedPipe") {
        return 2;
    }
    if (word == "PVProcessLaunchMechanismXPC") {
        return 3;
    }
    return 0;
}

std::string option(const std::vector<std::string>& items, const std::string& name, const std::string& fallback) {
    const std::string prefix = "--" + name + "=";
    std::string value = fallback;
    for (const std::string& item : items) {
        if (item.compare(0, prefix.size(), prefix) == 0) {
            value = item.substr(prefix.size());
        }
    }
    return value;
}

int intOption(const std::vector<std::string>& items, const std::string& name, int fallback) {
    return std::atoi(option(items, name, std::to_string(fallback)).c_str());
}

bool flag(const std::vector<std::string>& items, const std::string& name) {
    for (const std::string& item : items) {
        if (item == "--" + name) {
            return true;
        }
    }
    return false;
}

// Writes "mechanism=<n>", "pid=<n>", then one "arg=<word>" line per word,
// into a temporary file renamed over the target, so a reader sees all or
// nothing.
void record(const std::vector<std::string>& items, int mechanism, const std::vector<std::string>& words) {
    const char* fallback = std::getenv("KAVRO_XPC_TEST_RECORD");
    const std::string file = option(items, "record", fallback != nullptr ? fallback : "");
    if (file.empty()) {
        return;
    }
    const std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "mechanism=" << mechanism << "\n"
            << "pid=" << getpid() << "\n";
        for (const std::string& w : words) {
            out << "arg=" << w << "\n";
        }
    }
    std::rename(tmp.c_str(), file.c_str());
}

void sleepMs(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void event(const std::string& line) {
    const char* file = std::getenv("KAVRO_XPC_TEST_EVENTS");
    if (file != nullptr && file[0] != '\0') {
        std::ofstream(file, std::ios::app) << line << "\n";
    }
}

void onPeerStart(void*) {
    event("peer-start");
}
void onTermination(void*) {
    event("termination");
}
void onError(void*, int code) {
    event("error=" + std::to_string(code));
}

struct Service {
    int mechanism = 3;
    std::vector<std::string> items;
    std::mutex mutex;
    std::condition_variable stopped;
    unsigned stops = 0;  // a stop releases every start that began before it
};

int runHelper(void* context, int count, char** texts, libxpc_response_function respond) {
    auto* s = static_cast<Service*>(context);
    libxpc_service_transaction_begin();
    std::vector<std::string> items(texts, texts + count);
    unsigned seen;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->items = items;
        seen = s->stops;
    }
    record(items, s->mechanism, items);
    sleepMs(intOption(items, "start-delay-ms", 0));
    // The work has begun.
    respond(intOption(items, "start-code", 1234));
    std::unique_lock<std::mutex> lock(s->mutex);
    s->stopped.wait(lock, [s, seen] { return s->stops != seen; });
    return 0;
}

int stopHelper(void* context, libxpc_response_function respond) {
    auto* s = static_cast<Service*>(context);
    libxpc_service_transaction_end();
    std::vector<std::string> items;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        ++s->stops;
        items = s->items;
    }
    s->stopped.notify_all();
    sleepMs(intOption(items, "stop-delay-ms", 0));
    respond(intOption(items, "stop-code", 0));
    if (!flag(items, "stay")) {
        sleepMs(200);
        std::fflush(nullptr);
        _exit(0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    static Service service;
    const char* env = std::getenv(LIBXPC_LAUNCH_MECHANISM_ENV);
    if (env != nullptr && mechanismOf(env) != 0) {
        service.mechanism = mechanismOf(env);
    }
    std::vector<std::string> words(argv, argv + argc);
    for (const std::string& word : words) {
        if (const int m = mechanismOf(word)) {
            service.mechanism = m;
        } else {
            service.items.push_back(word);
        }
    }
    if (service.mechanism != 3) {
        record(service.items, service.mechanism, words);
        sleepMs(intOption(service.items, "sleep-ms", 0));
        return intOption(service.items, "exit", 0);
    }
    const int r = libxpc_service_run("kavro_xpc_test_service", argc, argv, onPeerStart, runHelper, stopHelper,
                                     onTermination, onError, &service);
    std::fprintf(stderr, "kavro_xpc_test_service: service run returns %d\n", r);
    return r;
}
