// The socket layer shared by both sides of the service exchange: the private
// runtime folder, socket names, the peer check and message framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/json/cJSON.h"

namespace kavro::xpc {

constexpr size_t kMaxFrame = 1u << 20;

// <runtime>/xpc, created 0700 when missing. Empty when it (or the
// /tmp/kavro-<uid> fallback above it) is not a folder owned by this user, or
// cannot be made.
std::string ServiceFolder();

// The file name stem for a service: the name itself when it is made of
// letters, digits, ".", "_" and "-" (not starting with ".") and the socket
// path fits, else "svc-" and 16 hex digits of a hash of the name.
std::string SocketStem(const std::string& folder, const std::string& name);

// True when the peer of a connected Unix socket runs as this user.
bool PeerIsSameUser(int fd);

// Sends one message (length prefix + compact JSON). False on any failure.
bool SendMessage(int fd, const cJSON* message);

// Collects bytes and cuts them into messages.
class FrameReader {
public:
    enum Result { kMessage, kNeedMore, kBroken };
    // Appends bytes read from the socket.
    void feed(const char* bytes, size_t n) { buffer_.append(bytes, n); }
    // The next whole message in `text`; kBroken when the length prefix is
    // over the limit.
    Result next(std::string* text);

private:
    std::string buffer_;
};

// Waits until `fd` has one whole message or the time runs out.
enum class ReadResult { kMessage, kTimedOut, kClosed, kBroken };
ReadResult ReadMessage(int fd, FrameReader& reader, int timeoutMs, std::string* text);

// The member with exactly that key (cJSON's own lookup ignores case).
const cJSON* Member(const cJSON* object, const char* key);
// An integer member, 0 when missing or not a number.
int64_t IntMember(const cJSON* object, const char* key);
bool IsDictionary(const cJSON* item);

// Unix-domain stream sockets, close-on-exec. -1 with errno set on failure.
int ConnectTo(const std::string& path);
int ListenOn(const std::string& path);

}  // namespace kavro::xpc
