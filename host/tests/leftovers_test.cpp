// What an ended host left: its record in the runtime folder names processes
// by pid and start time. Only the very processes on record of this user go,
// with the broker's own folder; a record whose host still runs, a process
// whose pid now belongs to another start, another user's process and a
// folder that is no broker's are left alone. Real processes (sleep) stand in
// for the broker and the services.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HostRecord.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;
namespace fs = std::filesystem;
using kavro::host::ProcessStartTime;

namespace {

// A sleeping child; with asUser, it takes that user before sleeping (its
// start time is read while it is still ours).
class Sleeper {
public:
    explicit Sleeper(uid_t asUser = 0) {
        int go[2];
        if (pipe(go) != 0) {
            return;
        }
        mPid = fork();
        if (mPid == 0) {
            char c;
            close(go[1]);
            if (read(go[0], &c, 1) != 1 || (asUser != 0 && (setgid(asUser) != 0 || setuid(asUser) != 0))) {
                _exit(1);
            }
            execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(go[0]);
        mStart = ProcessStartTime(mPid);
        [[maybe_unused]] ssize_t n = write(go[1], "g", 1);
        close(go[1]);
    }
    ~Sleeper() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    pid_t pid() const { return mPid; }
    unsigned long long start() const { return mStart; }
    // Whether it still runs (a killed one is a zombie until reaped here).
    bool running() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

private:
    pid_t mPid = -1;
    unsigned long long mStart = 0;
};

pid_t endedPid() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return pid;
}

std::string entry(const std::string& name, pid_t pid, unsigned long long start) {
    return "{\"name\": \"" + name + "\", \"pid\": " + std::to_string(pid) + ", \"start\": " + std::to_string(start) +
           "}";
}

std::string record(pid_t host, unsigned long long hostStart, const std::string& broker,
                   const std::vector<std::string>& services) {
    std::string text = "{\"host\": {\"pid\": " + std::to_string(host) + ", \"start\": " + std::to_string(hostStart) +
                       "}, \"broker\": " + broker + ", \"services\": [";
    for (size_t i = 0; i < services.size(); ++i) {
        text += (i ? ", " : "") + services[i];
    }
    return text + "]}";
}

std::string brokerEntry(pid_t pid, unsigned long long start, const std::string& folder) {
    return "{\"pid\": " + std::to_string(pid) + ", \"start\": " + std::to_string(start) + ", \"folder\": \"" + folder +
           "\"}";
}

}  // namespace

TEST(Leftovers, EndsOnlyTheProcessesOnRecordOfEndedHosts) {
    kt::TempDir run;
    Sleeper service;
    Sleeper reused;  // its pid on record with another start time
    Sleeper broker;
    Sleeper liveHost;
    Sleeper liveService;
    const bool root = geteuid() == 0;
    std::unique_ptr<Sleeper> otherUser = root ? std::make_unique<Sleeper>(65534) : nullptr;
    ASSERT_NE(service.start(), 0u);
    ASSERT_NE(liveHost.start(), 0u);

    const std::string brokerFolder = run.file("kavro-broker-abc123");
    const std::string notABrokersFolder = run.file("notes");
    for (const std::string& f : {brokerFolder, notABrokersFolder}) {
        fs::create_directories(f);
        ASSERT_TRUE(kt::writeFile(f + "/file", "x"));
    }
    std::vector<std::string> deadServices{entry("mine", service.pid(), service.start()),
                                          entry("reused", reused.pid(), reused.start() + 1)};
    if (otherUser) {
        deadServices.push_back(entry("other", otherUser->pid(), otherUser->start()));
    }
    const pid_t dead = endedPid();
    const pid_t deadToo = endedPid();
    const std::string deadRecord = run.file("kavro-host-" + std::to_string(dead) + ".json");
    const std::string deadTooRecord = run.file("kavro-host-" + std::to_string(deadToo) + ".json");
    const std::string liveRecord = run.file("kavro-host-" + std::to_string(liveHost.pid()) + ".json");
    ASSERT_TRUE(kt::writeFile(deadRecord,
                              record(dead, 1, brokerEntry(broker.pid(), broker.start(), brokerFolder), deadServices)));
    ASSERT_TRUE(kt::writeFile(deadTooRecord, record(deadToo, 1, brokerEntry(0, 0, notABrokersFolder), {})));
    ASSERT_TRUE(kt::writeFile(liveRecord, record(liveHost.pid(), liveHost.start(), "{}",
                                                 {entry("live", liveService.pid(), liveService.start())})));

    const kavro::host::Leftovers cleared = kavro::host::EndLeftovers(run.path());
    EXPECT_EQ(cleared.hosts, 2);
    EXPECT_EQ(cleared.ended, 2);
    EXPECT_FALSE(service.running());
    EXPECT_FALSE(broker.running());
    EXPECT_TRUE(reused.running());
    EXPECT_TRUE(liveHost.running());
    EXPECT_TRUE(liveService.running());
    if (otherUser) {
        EXPECT_TRUE(otherUser->running()) << "another user's process";
    }
    EXPECT_FALSE(fs::exists(brokerFolder));
    EXPECT_TRUE(fs::exists(notABrokersFolder + "/file"));
    EXPECT_FALSE(fs::exists(deadRecord));
    EXPECT_FALSE(fs::exists(deadTooRecord));
    EXPECT_TRUE(fs::exists(liveRecord));
}

// What a host records of its children is what the next host ends once it
// has been killed; a host that ends in order takes its record along.
TEST(Leftovers, WhatAKilledHostRecordedIsEndedByTheNext) {
    kt::TempDir run;
    Sleeper broker;
    Sleeper service;
    const std::string brokerFolder = run.file("kavro-broker-x");
    fs::create_directories(brokerFolder);
    const pid_t host = fork();
    if (host == 0) {
        kavro::host::HostRecord record(run.path());
        record.setBroker(broker.pid(), brokerFolder);
        record.setService("media", service.pid());
        kill(getpid(), SIGKILL);  // no destructor runs
    }
    waitpid(host, nullptr, 0);
    const std::string path = run.file("kavro-host-" + std::to_string(host) + ".json");
    ASSERT_TRUE(fs::exists(path));

    const kavro::host::Leftovers cleared = kavro::host::EndLeftovers(run.path());
    EXPECT_EQ(cleared.hosts, 1);
    EXPECT_EQ(cleared.ended, 2);
    EXPECT_FALSE(service.running());
    EXPECT_FALSE(broker.running());
    EXPECT_FALSE(fs::exists(brokerFolder));
    EXPECT_FALSE(fs::exists(path));

    {
        kavro::host::HostRecord record(run.path());
        ASSERT_TRUE(fs::exists(record.path()));
    }
    EXPECT_TRUE(fs::is_empty(run.path()));
}
