// The service's side of the exchange: one listening socket, several peers,
// handlers on a bounded set of threads; each reply goes back to the
// connection that asked for it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XpcChannel.h"
#include "kavro/compat/libxpc.h"

namespace {

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

enum class Kind { kStart, kStop };

// One open connection. Connections are told apart by a serial number, never
// by descriptor, since a closed descriptor is soon reused by a new peer.
struct Peer {
    uint64_t serial = 0;
    kavro::xpc::FrameReader reader;  // used by the serving loop only
};

// A request whose reply is still owed, to the connection that sent it (0
// once that connection has gone).
struct Pending {
    uint64_t id;
    Kind kind;
    uint64_t peer;
};

// A request waiting for a handler thread.
struct Job {
    uint64_t id;
    Kind kind;
    std::vector<std::string> args;
};

struct ServiceState {
    std::string name;
    libxpc_peer_start_function peerStart = nullptr;
    libxpc_start_function start = nullptr;
    libxpc_stop_function stop = nullptr;
    libxpc_termination_function termination = nullptr;
    libxpc_error_function error = nullptr;
    void* context = nullptr;

    std::mutex mutex;               // guards every member below
    std::vector<std::string> args;  // the arguments of the last "args"
    std::map<int, Peer> peers;      // open connections by descriptor
    uint64_t nextSerial = 1;
    uint64_t nextRequest = 1;
    std::deque<Pending> pending;  // replies owed, oldest first
    std::deque<Job> startJobs;    // start requests waiting for a thread
    std::deque<Job> stopJobs;     // stop requests waiting for a thread
    int startThreads = 0;         // handler threads running start jobs
    int stopThreads = 0;          // handler threads running stop jobs
};

constexpr size_t kMaxPeers = 64;
// Handler threads at most; further requests wait for one of them.
constexpr int kMaxStartThreads = 16;
constexpr int kMaxStopThreads = 4;
// Replies owed at most; a request beyond that is not taken.
constexpr size_t kMaxPending = 1024;

// Process-wide, like the service itself; never freed (handler threads may
// still answer while the process ends).
ServiceState* gService = nullptr;
std::atomic<int> gTransactions{0};
int gSignalPipe[2] = {-1, -1};

// The request whose handler runs on this thread (0: none), so that its
// answer goes back to the connection that asked for it.
thread_local uint64_t tStartRequest = 0;
thread_local uint64_t tStopRequest = 0;

void onTerminate(int) {
    const int saved = errno;
    const char b = 1;
    ssize_t ignored = write(gSignalPipe[1], &b, 1);
    (void)ignored;
    errno = saved;
}

void reportError(ServiceState* s, int code) {
    if (s->error != nullptr) {
        s->error(s->context, code);
    }
}

// The descriptor of the connection with that serial; -1 when it has gone.
int peerFd(const ServiceState* s, uint64_t serial) {
    for (const auto& p : s->peers) {
        if (p.second.serial == serial) {
            return p.first;
        }
    }
    return -1;
}

// Sends the reply to one pending request, once, to the connection that sent
// it. On a handler thread it is that handler's own request (a second answer
// is dropped); on any other thread, the oldest request of the kind.
void respond(Kind kind, const char* key, int code, bool withPid) {
    ServiceState* s = gService;
    if (s == nullptr) {
        return;
    }
    const uint64_t own = kind == Kind::kStart ? tStartRequest : tStopRequest;
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = std::find_if(s->pending.begin(), s->pending.end(),
                           [&](const Pending& p) { return p.kind == kind && (own == 0 || p.id == own); });
    if (it == s->pending.end()) {
        return;
    }
    const uint64_t peer = it->peer;
    s->pending.erase(it);
    const int fd = peer != 0 ? peerFd(s, peer) : -1;
    if (fd < 0) {
        return;
    }
    Json reply(cJSON_CreateObject(), cJSON_Delete);
    if (!reply) {
        return;
    }
    cJSON_AddLargeNumberToObject(reply.get(), key, code);
    if (withPid) {
        cJSON_AddLargeNumberToObject(reply.get(), "pid", static_cast<int64_t>(getpid()));
    }
    kavro::xpc::SendMessage(fd, reply.get());
}

void startResponse(int code) {
    respond(Kind::kStart, "start_response", code, true);
}
void stopResponse(int code) {
    respond(Kind::kStop, "stop_response", code, false);
}

void dropPeer(ServiceState* s, int fd) {
    std::lock_guard<std::mutex> lock(s->mutex);
    close(fd);
    auto it = s->peers.find(fd);
    if (it == s->peers.end()) {
        return;
    }
    // Replies owed to it are dropped when they come.
    for (Pending& p : s->pending) {
        if (p.peer == it->second.serial) {
            p.peer = 0;
        }
    }
    s->peers.erase(it);
}

void runStart(ServiceState* s, std::vector<std::string> args) {
    if (s->peerStart != nullptr) {
        s->peerStart(s->context);
    }
    if (s->start == nullptr) {
        return;
    }
    // The handler gets copies of its own that live as long as it runs.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    s->start(s->context, static_cast<int>(args.size()), argv.data(), startResponse);
}

void runStop(ServiceState* s) {
    if (s->stop != nullptr) {
        s->stop(s->context, stopResponse);
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    s->args.clear();
}

// One handler thread: runs the queued jobs of its kind until none is left.
void runJobs(ServiceState* s, Kind kind) {
    std::deque<Job>& queue = kind == Kind::kStart ? s->startJobs : s->stopJobs;
    int& threads = kind == Kind::kStart ? s->startThreads : s->stopThreads;
    uint64_t& current = kind == Kind::kStart ? tStartRequest : tStopRequest;
    for (;;) {
        Job job;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (queue.empty()) {
                --threads;
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
        }
        current = job.id;
        if (kind == Kind::kStart) {
            runStart(s, std::move(job.args));
        } else {
            runStop(s);
        }
        current = 0;
        // Nobody can be answered any more when the asker has gone.
        std::lock_guard<std::mutex> lock(s->mutex);
        s->pending.erase(std::remove_if(s->pending.begin(), s->pending.end(),
                                        [&](const Pending& p) { return p.id == job.id && p.peer == 0; }),
                         s->pending.end());
    }
}

// Queues a request and starts a handler thread for it while fewer than the
// limit run. Called with the state's mutex held.
void queueJob(ServiceState* s, Kind kind, uint64_t peer) {
    if (s->pending.size() >= kMaxPending) {
        // Make room from replies nobody can receive any more.
        auto orphan = std::find_if(s->pending.begin(), s->pending.end(), [](const Pending& p) { return p.peer == 0; });
        if (orphan == s->pending.end()) {
            return;
        }
        s->pending.erase(orphan);
    }
    const uint64_t id = s->nextRequest++;
    s->pending.push_back(Pending{id, kind, peer});
    Job job{id, kind, kind == Kind::kStart ? s->args : std::vector<std::string>()};
    std::deque<Job>& queue = kind == Kind::kStart ? s->startJobs : s->stopJobs;
    int& threads = kind == Kind::kStart ? s->startThreads : s->stopThreads;
    const int limit = kind == Kind::kStart ? kMaxStartThreads : kMaxStopThreads;
    queue.push_back(std::move(job));
    if (threads < limit) {
        ++threads;
        std::thread(runJobs, s, kind).detach();
    }
}

void handleMessage(ServiceState* s, int fd, const std::string& text) {
    Json message(cJSON_Parse(text.c_str()), cJSON_Delete);
    if (!kavro::xpc::IsDictionary(message.get())) {
        reportError(s, LIBXPC_ERROR_REPLY);
        return;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    const cJSON* args = kavro::xpc::Member(message.get(), "args");
    if (args != nullptr && (args->type & 0xFF) == cJSON_Array) {
        s->args.clear();
        for (const cJSON* a = args->child; a != nullptr; a = a->next) {
            if ((a->type & 0xFF) == cJSON_String && a->valuestring != nullptr) {
                s->args.emplace_back(a->valuestring);
            }
        }
    }
    auto peer = s->peers.find(fd);
    const uint64_t serial = peer != s->peers.end() ? peer->second.serial : 0;
    if (kavro::xpc::Member(message.get(), "start") != nullptr) {
        queueJob(s, Kind::kStart, serial);
    }
    if (kavro::xpc::Member(message.get(), "stop") != nullptr) {
        queueJob(s, Kind::kStop, serial);
    }
}

void acceptPeer(ServiceState* s, int listener) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!kavro::xpc::PeerIsSameUser(fd) || s->peers.size() >= kMaxPeers) {
        close(fd);
        return;
    }
    Peer peer;
    peer.serial = s->nextSerial++;
    s->peers.emplace(fd, std::move(peer));
}

[[noreturn]] void terminate(ServiceState* s) {
    reportError(s, LIBXPC_ERROR_TERMINATION);
    if (s->termination != nullptr) {
        s->termination(s->context);
    }
    std::fflush(nullptr);
    _exit(0);
}

// Reads what one peer sent; false when the connection is over.
bool readPeer(ServiceState* s, int fd, kavro::xpc::FrameReader& reader) {
    char buf[4096];
    const ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (got <= 0) {
        return false;
    }
    reader.feed(buf, static_cast<size_t>(got));
    std::string text;
    for (;;) {
        switch (reader.next(&text)) {
            case kavro::xpc::FrameReader::kNeedMore:
                return true;
            case kavro::xpc::FrameReader::kBroken:
                return false;
            case kavro::xpc::FrameReader::kMessage:
                handleMessage(s, fd, text);
                break;
        }
    }
}

void serve(ServiceState* s, int listener) {
    for (;;) {
        std::vector<struct pollfd> fds = {{listener, POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            for (const auto& p : s->peers) {
                fds.push_back({p.first, POLLIN, 0});
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;  // EINTR
        }
        if (fds[1].revents != 0) {
            terminate(s);
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            // Only this thread adds or removes peers, so the reader stays put.
            kavro::xpc::FrameReader* reader;
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                reader = &s->peers[fds[i].fd].reader;
            }
            if (!readPeer(s, fds[i].fd, *reader)) {
                dropPeer(s, fds[i].fd);
                reportError(s, LIBXPC_ERROR_INVALID);
            }
        }
        if (fds[0].revents != 0) {
            acceptPeer(s, listener);
        }
    }
}

}  // namespace

extern "C" {

int libxpc_service_run(const char* name, int /*argc*/, char** /*argv*/, libxpc_peer_start_function peer_start,
                       libxpc_start_function start, libxpc_stop_function stop, libxpc_termination_function termination,
                       libxpc_error_function error, void* context) {
    if (name == nullptr || std::strlen(name) > LIBXPC_MAX_NAME_LENGTH) {
        return LIBXPC_ERROR_NAME;
    }
    if (gService != nullptr) {
        return LIBXPC_ERROR_INVALID;  // one service per process
    }
    // The launcher that started us on demand tells us the name it asked for.
    const char* asked = std::getenv(LIBXPC_SERVICE_NAME_ENV);
    const std::string serviceName =
        asked != nullptr && asked[0] != '\0' && std::strlen(asked) <= LIBXPC_MAX_NAME_LENGTH ? asked : name;

    const std::string folder = kavro::xpc::ServiceFolder();
    if (folder.empty()) {
        return LIBXPC_ERROR_INVALID;
    }
    const std::string stem = folder + "/" + kavro::xpc::SocketStem(folder, serviceName);
    // The lock is held for the life of the process: one instance per name,
    // and nobody else removes our socket.
    const int lockFd = open((stem + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        return LIBXPC_ERROR_INVALID;
    }
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        close(lockFd);
        return LIBXPC_ERROR_INVALID;
    }
    const int listener = kavro::xpc::ListenOn(stem + ".sock");
    if (listener < 0 || pipe2(gSignalPipe, O_CLOEXEC) != 0) {
        if (listener >= 0) {
            close(listener);
        }
        close(lockFd);
        return LIBXPC_ERROR_INVALID;
    }

    auto* s = new ServiceState();
    s->name = serviceName;
    s->peerStart = peer_start;
    s->start = start;
    s->stop = stop;
    s->termination = termination;
    s->error = error;
    s->context = context;
    gService = s;

    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);

    serve(s, listener);
    return LIBXPC_ERROR_INVALID;  // not reached
}

void libxpc_service_transaction_begin(void) {
    gTransactions.fetch_add(1);
}

void libxpc_service_transaction_end(void) {
    int n = gTransactions.load();
    while (n > 0 && !gTransactions.compare_exchange_weak(n, n - 1)) {
    }
}

int libxpc_service_transaction_count(void) {
    return gTransactions.load();
}

}  // extern "C"
