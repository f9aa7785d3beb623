// The launcher's side of the service exchange.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "XpcChannel.h"
#include "kavro/compat/Bundle.h"
#include "kavro/compat/Process.h"
#include "kavro/compat/libxpc.h"

extern char** environ;

using kavro::xpc::FrameReader;
using kavro::xpc::ReadResult;

// The state behind one client connection. An fd of -1 means not connected, and the next exchange
// then connects again.
struct libxpc_channel {
    std::mutex mutex;  // one exchange at a time
    int fd = -1;
    FrameReader reader;

    void drop() {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
        // A partly received frame belongs to the old socket; kept, it would be joined to the first
        // bytes of the next one and misread as a length.
        reader = FrameReader();
    }
};

namespace {

constexpr int kStartReplyMs = 3000;
constexpr int kStopReplyMs = 500;
constexpr int kServiceStartMs = 5000;
constexpr int kConnectRetryMs = 20;

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

bool validName(const char* name) {
    return name != nullptr && std::strlen(name) <= LIBXPC_MAX_NAME_LENGTH;
}

// nanosleep writes the unslept time back into ts, so a signal resumes the wait rather than
// restarting it. 1500 ms becomes 1 s and 500000000 ns.
void sleepMs(int ms) {
    struct timespec ts {
        ms / 1000, static_cast<long>(ms % 1000) * 1000000L
    };
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Starts the service's executable in a session of its own. The intermediate
// process is reaped here, so nothing is left for the launcher to wait for.
bool startService(const std::string& name) {
    const std::string exe = kavro::compat::FindBundleExecutable(name);
    if (exe.empty()) {
        return false;
    }
    std::vector<std::string> env;
    // The "=" is part of the key, so a variable whose name merely begins the same way is kept.
    const std::string mechanismKey = std::string(LIBXPC_LAUNCH_MECHANISM_ENV) + "=";
    const std::string nameKey = std::string(LIBXPC_SERVICE_NAME_ENV) + "=";
    // Inherited copies are left out because getenv normally finds the first match, which could be
    // the launcher's own value instead of the one added below.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, mechanismKey.c_str(), mechanismKey.size()) != 0 &&
            std::strncmp(*e, nameKey.c_str(), nameKey.size()) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back(mechanismKey + LIBXPC_LAUNCH_MECHANISM_XPC);
    // libxpc_service_run prefers this name over its own argument, so it listens on the path being
    // polled by connectService.
    env.push_back(nameKey + name);
    return kavro::compat::StartDetached(exe, {}, &env, false);
}

// A connection to the service's socket whose peer is this user; starts the
// service once when nobody listens.
int connectService(const std::string& name) {
    const std::string folder = kavro::xpc::ServiceFolder();
    if (folder.empty()) {
        return -1;
    }
    const std::string path = folder + "/" + kavro::xpc::SocketStem(folder, name) + ".sock";
    bool started = false;
    int waited = 0;
    for (;;) {
        int fd = kavro::xpc::ConnectTo(path);
        if (fd >= 0) {
            // Checked before the descriptor is handed out, so no request reaches another user's
            // process.
            if (kavro::xpc::PeerIsSameUser(fd)) {
                return fd;
            }
            close(fd);
            return -1;
        }
        // No socket file, or a file without a listener: both mean the service is not up yet. Other
        // errors would not be cured by starting it.
        if (errno != ENOENT && errno != ECONNREFUSED) {
            return -1;
        }
        if (!started) {
            if (!startService(name)) {
                return -1;
            }
            started = true;
        }
        // 250 sleeps of 20 ms reach the 5000 ms limit. The test follows a failed attempt, so the
        // last sleep still gets its connect.
        if (waited >= kServiceStartMs) {
            return -1;
        }
        sleepMs(kConnectRetryMs);
        waited += kConnectRetryMs;
    }
}

// Selects the time limit, the error codes and the reply key in exchange.
enum class Exchange { kStart, kStop };

// Sends one request and reads its reply. The channel is dropped whenever the
// exchange does not end with a reply, so a late reply can never be taken for
// the answer to a later request.
int exchange(libxpc_client_connection* c, const cJSON* request, Exchange kind, int* code, int* pid) {
    libxpc_channel* ch = c->connection;
    // Held from connecting to the reply, because replies carry no request id and are matched by
    // order alone. A second caller waits for the whole exchange.
    std::lock_guard<std::mutex> lock(ch->mutex);
    if (ch->fd < 0) {
        // Reached after an earlier drop; this can start the service again if it has ended.
        ch->fd = connectService(c->name);
        if (ch->fd < 0) {
            return LIBXPC_ERROR_INVALID;
        }
    }
    if (!kavro::xpc::SendMessage(ch->fd, request)) {
        ch->drop();
        return LIBXPC_ERROR_INTERRUPTED;
    }
    std::string text;
    const int limit = kind == Exchange::kStart ? kStartReplyMs : kStopReplyMs;
    switch (kavro::xpc::ReadMessage(ch->fd, ch->reader, limit, &text)) {
        case ReadResult::kMessage:
            break;
        case ReadResult::kTimedOut:
            ch->drop();
            // A start handler may run long without answering, so silence counts as started. code
            // and pid are left unwritten then, and callers who need to tell the cases apart must
            // preset them. A stop without an answer is an error.
            return kind == Exchange::kStart ? LIBXPC_SUCCESS : LIBXPC_ERROR_REPLY;
        case ReadResult::kClosed:
            ch->drop();
            return LIBXPC_ERROR_INTERRUPTED;
        case ReadResult::kBroken:
            ch->drop();
            return kind == Exchange::kStart ? LIBXPC_ERROR_REPLY : LIBXPC_ERROR_STOP_REPLY_TYPE;
    }
    Json reply(cJSON_Parse(text.c_str()), cJSON_Delete);
    if (!kavro::xpc::IsDictionary(reply.get())) {
        // The channel stays open here: a whole frame was consumed, so the stream is still aligned
        // for the next exchange.
        return kind == Exchange::kStart ? LIBXPC_ERROR_REPLY : LIBXPC_ERROR_STOP_REPLY_TYPE;
    }
    // A missing or non-numeric member is stored as 0 and still reported as success.
    if (kind == Exchange::kStart) {
        *code = static_cast<int>(kavro::xpc::IntMember(reply.get(), "start_response"));
        *pid = static_cast<int>(kavro::xpc::IntMember(reply.get(), "pid"));
    } else {
        *code = static_cast<int>(kavro::xpc::IntMember(reply.get(), "stop_response"));
    }
    return LIBXPC_SUCCESS;
}

int checkConnection(const libxpc_client_connection* c) {
    if (c == nullptr || c->connection == nullptr) {
        return LIBXPC_ERROR_INVALID;
    }
    return validName(c->name) ? LIBXPC_SUCCESS : LIBXPC_ERROR_NAME;
}

}  // namespace

extern "C" {

// Connects at once, starting the service if needed, so null can also mean that the service was
// unreachable. data and context are stored as given and stay the caller's.
libxpc_client_connection* libxpc_client_create_connection(const char* name, void* data, void* /*ignored*/,
                                                          void* context) {
    if (!validName(name)) {
        return nullptr;
    }
    const int fd = connectService(name);
    if (fd < 0) {
        return nullptr;
    }
    // calloc and strdup pair with free in libxpc_client_destroy_connection, while the channel has
    // a mutex to construct and so uses new and delete.
    auto* c = static_cast<libxpc_client_connection*>(std::calloc(1, sizeof(libxpc_client_connection)));
    char* copy = strdup(name);
    if (c == nullptr || copy == nullptr) {
        std::free(c);
        std::free(copy);
        close(fd);
        return nullptr;
    }
    c->name = copy;
    c->connection = new libxpc_channel();
    c->connection->fd = fd;
    c->data = data;
    c->context = context;
    return c;
}

// The timeout argument is ignored; kStartReplyMs bounds the wait for the reply.
int libxpc_client_launch_service(libxpc_client_connection* connection, int /*timeout*/, int count,
                                 const char* const* texts, int* code, int* pid) {
    if (const int bad = checkConnection(connection)) {
        return bad;
    }
    Json request(cJSON_CreateObject(), cJSON_Delete);
    cJSON* args = cJSON_CreateArray();
    if (!request || args == nullptr) {
        // Not yet part of request, so it has to be deleted by hand; cJSON_Delete accepts null.
        cJSON_Delete(args);
        return LIBXPC_ERROR_INVALID;
    }
    // A null entry becomes "" so that later arguments keep their positions. Null texts or a count
    // of 0 sends an empty array, which clears the arguments the service had stored.
    for (int i = 0; i < count && texts != nullptr; ++i) {
        cJSON_AddItemToArray(args, cJSON_CreateString(texts[i] != nullptr ? texts[i] : ""));
    }
    cJSON_AddItemToObject(request.get(), "args", args);
    cJSON_AddStringToObject(request.get(), "start", "start");
    // exchange writes through both pointers unconditionally, so null ones are replaced by locals.
    int ignoredCode = 0;
    int ignoredPid = 0;
    return exchange(connection, request.get(), Exchange::kStart, code != nullptr ? code : &ignoredCode,
                    pid != nullptr ? pid : &ignoredPid);
}

// Waits at most kStopReplyMs for the answer. If the channel was dropped before, this connects anew
// and may start a service just to stop it.
int libxpc_client_stop_service(libxpc_client_connection* connection, int* code) {
    if (const int bad = checkConnection(connection)) {
        return bad;
    }
    Json request(cJSON_CreateObject(), cJSON_Delete);
    if (!request) {
        return LIBXPC_ERROR_INVALID;
    }
    cJSON_AddStringToObject(request.get(), "stop", "stop");
    int ignoredCode = 0;
    int ignoredPid = 0;
    return exchange(connection, request.get(), Exchange::kStop, code != nullptr ? code : &ignoredCode, &ignoredPid);
}

// The caller must make sure no other call is using the connection: the mutex is not taken here and
// is destroyed with the channel. The service is not told to stop; it just sees its peer close.
int libxpc_client_destroy_connection(libxpc_client_connection* connection) {
    if (connection == nullptr) {
        return LIBXPC_ERROR_INVALID;
    }
    if (connection->connection != nullptr) {
        connection->connection->drop();
        delete connection->connection;
    }
    std::free(connection->name);
    std::free(connection);
    return LIBXPC_SUCCESS;
}

}  // extern "C"
