/*
 * Records the host's child processes in a JSON file and lets a later host end those that were left
 * behind. HostRecord rewrites the whole file under its lock when it is made and at each
 * setBroker() or setService(), and its destructor removes it. EndLeftovers() goes through the
 * folder's records, passes over those whose host still runs, and ends the services before the
 * broker. A process is identified by pid and start time together, since the system may give a pid
 * to another process later.
 */
#include "HostRecord.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ChildProcess.h"

namespace kavro::host {

namespace fs = std::filesystem;

namespace {

const char kRecordPrefix[] = "kavro-host-";
const char kRecordSuffix[] = ".json";
const char kBrokerFolderPrefix[] = "kavro-broker-";
constexpr size_t kMaxRecordBytes = 1 << 20;

// write() may take only part of the bytes or be interrupted by a signal, so it is repeated from
// where it stopped until all are written.
bool writeWhole(int fd, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// The record's text when path is a regular file of this user ("" otherwise).
QByteArray readRecord(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks below use the
    // open descriptor, so the file examined is the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    struct stat st {};
    QByteArray text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        static_cast<size_t>(st.st_size) <= kMaxRecordBytes) {
        char buf[4096];
        ssize_t n;
        // The size is tested again while reading because the file may grow after fstat(); the text
        // can exceed the limit by one buffer at most.
        while ((n = ::read(fd, buf, sizeof buf)) > 0 && static_cast<size_t>(text.size()) <= kMaxRecordBytes) {
            text.append(buf, static_cast<int>(n));
        }
    }
    ::close(fd);
    return text;
}

// The pid of a record's file name "kavro-host-<pid>.json", else 0.
pid_t recordPid(const std::string& name) {
    const size_t prefix = sizeof kRecordPrefix - 1;
    const size_t suffix = sizeof kRecordSuffix - 1;
    // The "<=" demands at least one character between prefix and suffix. "kavro-host-4321.json"
    // gives 4321, while "kavro-host-4321.json.tmp" fails the suffix test and gives 0.
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kRecordPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kRecordSuffix) != 0) {
        return 0;
    }
    const std::string digits = name.substr(prefix, name.size() - prefix - suffix);
    // Nine digits at most keep the number within the range of pid_t, so std::stol() cannot
    // overflow.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(digits));
}

// The default values stand for "no usable process": alive() is then false and endProcesses()
// passes over the entry.
struct Recorded {
    pid_t pid = 0;
    unsigned long long start = 0;
    // Whether it is still the very process on record.
    bool alive() const { return pid > 0 && start != 0 && ProcessStartTime(pid) == start; }
};

Recorded recordedOf(const QJsonObject& o) {
    Recorded r;
    const double pid = o.value(QStringLiteral("pid")).toDouble(0);
    const double start = o.value(QStringLiteral("start")).toDouble(0);
    // The lower limit of 2 keeps out 0, which kill() takes as a whole process group, and pid 1.
    // JSON numbers are doubles here, exact for whole numbers up to 2^53 (about 9.007e15), hence
    // the limit of 9e15. Missing values read as 0 and fail the test.
    if (pid >= 2 && pid < 1e9 && start > 0 && start < 9e15) {
        r.pid = static_cast<pid_t>(pid);
        r.start = static_cast<unsigned long long>(start);
    }
    return r;
}

// Removes a broker's private folder named in a record: a real folder of
// this user called "kavro-broker-...", nothing else.
void removeBrokerFolder(const std::string& folder) {
    const fs::path path(folder);
    struct stat st {};
    // lstat() does not follow a link, so a link to a folder is turned down. An empty name, as from
    // a record without a broker, is not absolute and ends here too.
    if (!path.is_absolute() || path.filename().string().rfind(kBrokerFolderPrefix, 0) != 0 ||
        lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return;
    }
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Ends processes, SIGTERM first. Returns: how many were ended.
int endProcesses(const std::vector<Recorded>& processes) {
    std::vector<Recorded> left;
    for (const Recorded& p : processes) {
        // Only processes that are still the recorded ones and accept the signal are waited for and
        // counted; kill() fails for a process this user may not signal.
        if (p.alive() && ::kill(p.pid, SIGTERM) == 0) {
            left.push_back(p);
        }
    }
    // Taken before gone() starts to shrink the list, so the count includes processes that need
    // SIGKILL later.
    const int count = static_cast<int>(left.size());
    const auto gone = [&left] {
        left.erase(std::remove_if(left.begin(), left.end(), [](const Recorded& p) { return !p.alive(); }), left.end());
        return left.empty();
    };
    // The time limit is shared by all processes in the list, and the wait ends as soon as the last
    // one is gone.
    const auto waitGone = [&](int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!gone() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    waitGone(5000);
    for (const Recorded& p : left) {
        // Asked again right before the signal, since the process may have ended since the last
        // look and its pid may belong to another.
        if (p.alive()) {
            ::kill(p.pid, SIGKILL);
        }
    }
    waitGone(2000);
    return count;
}

}  // namespace

HostRecord::HostRecord(std::string folder) {
    if (folder.empty()) {
        return;
    }
    // Without a folder mPath stays empty, which turns write() and the destructor into no-ops.
    mPath = folder + "/" + kRecordPrefix + std::to_string(getpid()) + kRecordSuffix;
    std::lock_guard<std::mutex> lock(mMutex);
    write();
}

HostRecord::~HostRecord() {
    if (!mPath.empty()) {
        ::unlink(mPath.c_str());
    }
}

void HostRecord::setBroker(pid_t pid, const std::string& folder) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The empty name marks the broker's entry, so a new broker replaces the old one and a service
    // must not have an empty name.
    mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(), [](const Entry& e) { return e.name.empty(); }),
                   mEntries.end());
    mEntries.push_back({std::string(), pid, ProcessStartTime(pid)});
    mBrokerFolder = folder;
    write();
}

void HostRecord::setService(const std::string& name, pid_t pid) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.name == name; }),
                   mEntries.end());
    // The start time is read at this moment, so the call belongs right after the start, while pid
    // still means this child.
    mEntries.push_back({name, pid, ProcessStartTime(pid)});
    write();
}

void HostRecord::write() {
    if (mPath.empty()) {
        return;
    }
    QJsonObject host;
    host[QStringLiteral("pid")] = static_cast<double>(getpid());
    host[QStringLiteral("start")] = static_cast<double>(ProcessStartTime(getpid()));
    QJsonObject broker;
    QJsonArray services;
    for (const Entry& e : mEntries) {
        QJsonObject o;
        o[QStringLiteral("pid")] = static_cast<double>(e.pid);
        o[QStringLiteral("start")] = static_cast<double>(e.start);
        if (e.name.empty()) {
            o[QStringLiteral("folder")] = QString::fromStdString(mBrokerFolder);
            broker = o;
        } else {
            o[QStringLiteral("name")] = QString::fromStdString(e.name);
            services.append(o);
        }
    }
    QJsonObject record;
    record[QStringLiteral("host")] = host;
    if (!broker.isEmpty()) {
        record[QStringLiteral("broker")] = broker;
    }
    record[QStringLiteral("services")] = services;
    const QByteArray text = QJsonDocument(record).toJson();
    // The name is the same at each write; the lock held by the callers keeps two writes from
    // sharing it.
    const std::string temp = mPath + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    const bool written = writeWhole(fd, text);
    ::close(fd);
    // When writing or renaming fails, the previous record stays in place and the caller is not
    // told.
    if (!written || ::rename(temp.c_str(), mPath.c_str()) != 0) {
        ::unlink(temp.c_str());
    }
}

Leftovers EndLeftovers(const std::string& folder) {
    Leftovers cleared;
    if (folder.empty()) {
        return cleared;
    }
    std::error_code ec;
    // With the error code a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        const pid_t pid = recordPid(name);
        if (pid == 0 || pid == getpid()) {
            continue;
        }
        const std::string path = item.path().string();
        const QJsonObject record = QJsonDocument::fromJson(readRecord(path)).object();
        const Recorded host = recordedOf(record.value(QStringLiteral("host")).toObject());
        // The pid inside must agree with the file name. An unreadable or malformed record yields
        // pid 0, so its file is left where it is.
        if (host.pid != pid || host.alive()) {
            continue;  // not a record of ours that we can read, or its host runs
        }
        std::vector<Recorded> processes;
        for (const QJsonValue& service : record.value(QStringLiteral("services")).toArray()) {
            processes.push_back(recordedOf(service.toObject()));
        }
        // The services first, so that they can still say goodbye on the
        // broker.
        const QJsonObject broker = record.value(QStringLiteral("broker")).toObject();
        // Two calls, because the broker may get its SIGTERM only when the services are gone or
        // their waiting time is over. Each call waits up to 5 s, and up to 2 s more after SIGKILL.
        cleared.ended += endProcesses(processes);
        cleared.ended += endProcesses({recordedOf(broker)});
        // Comes after the broker has been dealt with, as the folder is in its use until then.
        removeBrokerFolder(broker.value(QStringLiteral("folder")).toString().toStdString());
        ::unlink(path.c_str());
        ::unlink((path + ".tmp").c_str());
        ++cleared.hosts;
    }
    return cleared;
}

}  // namespace kavro::host
