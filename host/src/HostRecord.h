// What a running host has started, on record in the user's runtime folder,
// so that a later host can end what this one left if it ended without
// stopping its children (SIGKILL, a crash).
//
// The record "kavro-host-<pid>.json" names the host and every process it
// started (the broker, each service) by pid and start time, and the
// broker's private folder. It is written whole (temporary file, then
// rename) at each change and removed when the host ends in order.
//
// EndLeftovers() reads the records of hosts that are gone: a record whose
// host still runs is never touched, and of a dead host's processes only
// those that are the same process (pid and start time) and belong to this
// user are ended, never a process that reused a pid or someone else's.
//
// Ownership: a HostRecord owns its file.
// Threads: a HostRecord's functions may be called from any thread (its lock
// serialises the writes); EndLeftovers() blocks while leftovers end.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace kavro::host {

class HostRecord {
public:
    // folder: the runtime folder; "" keeps no record.
    explicit HostRecord(std::string folder);
    ~HostRecord();
    HostRecord(const HostRecord&) = delete;
    HostRecord& operator=(const HostRecord&) = delete;

    void setBroker(pid_t pid, const std::string& folder);
    // Notes a started service (one started again replaces its entry).
    void setService(const std::string& name, pid_t pid);
    // The record's file ("" without a folder).
    const std::string& path() const { return mPath; }

private:
    struct Entry {
        std::string name;  // "broker", or the service's name
        pid_t pid = 0;
        unsigned long long start = 0;
    };
    void write();  // mMutex held

    std::string mPath;
    std::mutex mMutex;
    std::vector<Entry> mEntries;  // guarded by mMutex
    std::string mBrokerFolder;    // guarded by mMutex
};

struct Leftovers {
    int hosts = 0;  // records of ended hosts cleared
    int ended = 0;  // processes ended
};

// Ends the broker and services that ended hosts of this user left running,
// as found in the records of folder, removes their brokers' private folders
// and their records. Waits up to 5 s for each host's processes to go after
// SIGTERM, then kills what remains. Returns: what was cleared.
Leftovers EndLeftovers(const std::string& folder);

}  // namespace kavro::host
