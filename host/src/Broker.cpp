/*
 * Gets the host an MQTT broker on loopback: one already running that accepts this user's login, or
 * a private mosquitto started with a login made for the run. Broker::start tries useRunning first;
 * otherwise it writes a password file, a credentials file and a configuration, in that order, and
 * calls launch, which probes with BrokerAnswers until the login succeeds. A non-empty mFolder
 * marks a broker started here, and ended and restart depend on it. stop undoes whatever was set up
 * so far, so start calls it both at its beginning and after each failed step.
 */
#include "Broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "kavro/compat/Folders.h"
#include "kavro/msgbus/MsgBusResult.h"

extern char** environ;

namespace kavro::host {

namespace fs = std::filesystem;
namespace mb = PVMessageBus;

const char* BrokerResultText(int code) {
    switch (code) {
        case kBrokerSuccess:
            return "success";
        case kBrokerNoProgram:
            return "mosquitto is not installed (not found on PATH)";
        case kBrokerNotUp:
            return "the broker did not come up";
        case kBrokerNoFolder:
            return "the broker configuration could not be written";
        case kBrokerNoPasswordTool:
            return "mosquitto_passwd is not installed (not found on PATH)";
        case kBrokerNoCredentials:
            return "the broker's user name and password could not be made";
        default:
            return "unknown broker result";
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0.
int msLeft(Clock::time_point deadline) {
    // The cast cuts fractions, so 0.6 ms left counts as 0 and poll then checks once without
    // waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until deadline. Returns: whether they came.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    // A signal that interrupts poll starts another round with the time then left, so repeated
    // signals cannot stretch the wait past the deadline.
    while (true) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, msLeft(deadline));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A timeout gives n == 0; an error or hang-up without the requested event also counts as
        // not come.
        return n == 1 && (p.revents & events) != 0;
    }
}

// The MQTT 3.1.1 CONNECT of a probe: clean session, 10 s keep-alive, a
// client id of its own, and the user name and password when there are any.
std::string connectPacket(const mb::BusCredentials& credentials) {
    const bool login = !credentials.userName.empty();
    auto field = [](const std::string& text) {
        // An MQTT string carries its length in two bytes, high byte first: "abc" becomes 00 03 61
        // 62 63.
        return std::string(1, static_cast<char>(text.size() >> 8)) + static_cast<char>(text.size() & 0xff) + text;
    };
    std::string body;
    // The explicit size is needed because the text starts with a zero byte, at which a plain C
    // string would end.
    body += std::string("\0\4MQTT", 6);
    body += '\x04';                   // protocol level 3.1.1
    // 0xc2 is 0x80 (user name) + 0x40 (password) + 0x02 (clean session). The flags must match the
    // fields appended below, or the broker rejects the packet.
    body += login ? '\xc2' : '\x02';  // user name and password flags, clean session
    body += std::string("\0\x0a", 2);
    // A broker drops an existing client when another connects with the same id; the process id
    // keeps probes of several hosts apart.
    body += field("kavro-host-probe-" + std::to_string(getpid()));
    if (login) {
        body += field(credentials.userName);
        body += field(credentials.password);
    }
    // The remaining length in MQTT's variable-length form.
    std::string packet(1, '\x10');
    // Seven bits go into each byte, lowest first, and the high bit says that another follows: a
    // length of 321 is 65 + 2 * 128 and is sent as C1 02.
    size_t length = body.size();
    do {
        char digit = static_cast<char>(length % 128);
        length /= 128;
        packet += length > 0 ? static_cast<char>(digit | 0x80) : digit;
    } while (length > 0);
    packet += body;
    // Overwrites this copy of the password; the returned packet still holds it, and BrokerAnswers
    // overwrites that one after sending.
    std::fill(body.begin(), body.end(), '\0');
    return packet;
}

// Whether the listener on 127.0.0.1:port belongs to this user, after
// /proc/net/tcp: a broker of another account is never used, whatever it
// accepts.
bool ListenerOfThisUser(int port) {
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        // The owner's uid is the eighth column, so the seven before it are read just to get there.
        // State 0A is a listening socket; connections on the same port have other states and are
        // passed over.
        if ((fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid) && local == wanted &&
            state == "0A") {
            return uid == geteuid();
        }
    }
    return false;
}

// Makes the broker's password file of one user from a "name:password" line
// in folder: mosquitto_passwd replaces the password with its hash in place,
// so that the password never shows on a command line. Returns: the file's
// path, "" on failure.
std::string writePasswordFile(const std::string& folder, const std::string& tool,
                              const mb::BusCredentials& credentials) {
    // The plain line exists in the file only until the tool has run. The inner block closes the
    // stream first, so that the tool finds the complete line and nothing is written after it.
    const std::string path = folder + "/passwords";
    {
        std::string line = credentials.userName + ":" + credentials.password + "\n";
        std::ofstream f(path, std::ios::trunc);
        f << line;
        std::fill(line.begin(), line.end(), '\0');
        // Flushing here brings a write error, such as a full disk, to light before the tool runs.
        if (!f.flush()) {
            return {};
        }
    }
    std::vector<std::string> words{tool, "-U", path};
    // These pointers lead into the strings of words, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With all three standard streams on /dev/null the tool can neither wait for input nor write
    // into the host's output.
    for (int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The child is waited for only if it was spawned, and the wait is repeated when a signal
    // interrupts it.
    while (spawned == 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : std::string();
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back.
// Returns 0 on failure, which start treats as an error.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

// True when nothing listens on the port and it can be bound on loopback.
bool portBindable(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    int one = 1;
    // Lets the bind succeed while old connections of an ended broker linger on the port; a socket
    // still listening there makes it fail all the same.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// mkdtemp replaces the six X's in the string's own buffer and creates the folder with access for
// this user only. An unset or empty TMPDIR means /tmp.
std::string makePrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kavro-broker-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

}  // namespace

// Does a full MQTT login, so an open port alone is not enough. One deadline covers connecting,
// sending and receiving together, and a failed step clears ok, which skips the later ones but
// still reaches the close.
bool BrokerAnswers(int port, const mb::BusCredentials& credentials, int timeoutMs) {
    if (port <= 0 || port > 65535) {
        return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A non-blocking connect is finished once the socket becomes writable; SO_ERROR then tells
    // whether it succeeded or was refused.
    if (!ok && errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
        int err = 0;
        socklen_t len = sizeof err;
        ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    std::string hello = connectPacket(credentials);
    size_t sent = 0;
    while (ok && sent < hello.size()) {
        // send may take only part of the packet, hence the offset. MSG_NOSIGNAL turns a connection
        // closed by the other side into an error instead of a SIGPIPE that would end the host.
        const ssize_t n = send(fd, hello.data() + sent, hello.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ok = waitFor(fd, POLLOUT, deadline);
        } else {
            ok = false;
        }
    }
    std::fill(hello.begin(), hello.end(), '\0');
    // CONNACK: 0x20, remaining length 2, session-present flags, return code.
    unsigned char answer[4] = {};
    size_t got = 0;
    while (ok && got < sizeof answer) {
        const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ok = waitFor(fd, POLLIN, deadline);
        } else {
            ok = false;  // closed, or an error
        }
    }
    // Return code 0 means the login was accepted. The session-present byte, answer[2], does not
    // matter here.
    ok = ok && answer[0] == 0x20 && answer[1] == 0x02 && answer[3] == 0;
    if (ok) {
        // An MQTT DISCONNECT ends the session in an orderly way. Its result is ignored, as the
        // answer is already known.
        const char disconnect[2] = {'\xe0', '\0'};
        (void)send(fd, disconnect, sizeof disconnect, MSG_NOSIGNAL);
    }
    close(fd);
    return ok;
}

// Returns the first match in PATH order. Empty entries, which a shell takes as the current folder,
// are skipped, so a program lying there is not picked up through them.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string dir = rest.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + program;
            // The folder check is needed because X_OK also holds for a folder that may be entered.
            if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

// The port in the name keeps the files of brokers on different ports apart and lets a later host
// find the login from the port alone. Empty when there is no runtime folder.
std::string OwnCredentialsFile(int port) {
    const std::string runtime = compat::RuntimeFolder();
    return runtime.empty() ? std::string()
                           : runtime + "/com.Kavro.kavroapp.broker-" + std::to_string(port) + ".credentials";
}

// Members change only after the login worked, so a failed try leaves the object as it was. mFolder
// and mOwnCredentials stay unset: stop then leaves the credentials file in place, and restart
// refuses.
bool Broker::useRunning(int port, const std::string& credentialsFile) {
    mb::BusCredentials credentials;
    if (credentialsFile.empty() || mb::ReadBusCredentials(credentialsFile, &credentials) != mb::kMsgBusSuccess ||
        !BrokerAnswers(port, credentials)) {
        return false;
    }
    mPort = port;
    mCredentialsFile = credentialsFile;
    return true;
}

int Broker::start(int preferredPort, bool alwaysStart) {
    stop();
    // A running broker is used only with credentials of this user: those the
    // user names for a broker of their own, or those that a host of theirs
    // wrote for the broker it started on that port (and listens as them).
    if (preferredPort > 0 && !alwaysStart &&
        (useRunning(preferredPort, mb::BusCredentialsFile()) ||
         (ListenerOfThisUser(preferredPort) && useRunning(preferredPort, OwnCredentialsFile(preferredPort))))) {
        return kBrokerSuccess;
    }
    const std::string program = FindOnPath("mosquitto");
    if (program.empty()) {
        return kBrokerNoProgram;
    }
    const std::string passwordTool = FindOnPath("mosquitto_passwd");
    if (passwordTool.empty()) {
        return kBrokerNoPasswordTool;
    }
    // A preferred port that is taken, or not above 0, gives way to one the kernel picks, so
    // callers must use the resulting port, not the one they asked for. The credentials file is
    // named after this final port.
    int port = preferredPort > 0 && portBindable(preferredPort) ? preferredPort : freePort();
    mFolder = makePrivateFolder();
    const std::string credentialsFile = OwnCredentialsFile(port);
    if (mFolder.empty() || port == 0 || credentialsFile.empty()) {
        stop();
        return kBrokerNoFolder;
    }
    mb::BusCredentials credentials = mb::MakeBusCredentials();
    if (credentials.userName.empty()) {
        stop();
        return kBrokerNoCredentials;
    }
    const std::string passwordFile = writePasswordFile(mFolder, passwordTool, credentials);
    if (passwordFile.empty() || mb::WriteBusCredentials(credentialsFile, credentials) != mb::kMsgBusSuccess) {
        stop();
        return kBrokerNoCredentials;
    }
    mCredentialsFile = credentialsFile;
    // Set only once the file is written; from here on stop deletes it.
    mOwnCredentials = true;
    const std::string config = mFolder + "/mosquitto.conf";
    {
        std::ofstream f(config);
        f << "# Written by kavro-host for this run only.\n"
          << "listener " << port << " 127.0.0.1\n"
          << "allow_anonymous false\n"
          << "password_file " << passwordFile << "\n"
          << "persistence false\n"
          << "log_dest stderr\n"
          << "log_type error\n";
        // As root mosquitto would become another user, which clears its
        // parent-death signal: it runs as the host's user, like every other
        // process the host starts.
        passwd entry{};
        passwd* user = nullptr;
        char names[4096];
        // user stays null when the account has no entry; the configuration then has no user line.
        if (getpwuid_r(geteuid(), &entry, names, sizeof names, &user) == 0 && user != nullptr) {
            f << "user " << user->pw_name << "\n";
        }
        if (!f) {
            stop();
            return kBrokerNoFolder;
        }
    }
    std::fill(credentials.password.begin(), credentials.password.end(), '\0');
    mProgram = program;
    mPort = port;
    const int result = launch();
    if (result != kBrokerSuccess) {
        stop();
    }
    return result;
}

// Reads the login back from the credentials file, so that restart needs no password kept in
// memory. Needs mProgram, mPort, mFolder and mCredentialsFile set, and leaves the files in place
// on failure, so it can be tried again.
int Broker::launch() {
    mb::BusCredentials credentials;
    if (mb::ReadBusCredentials(mCredentialsFile, &credentials) != mb::kMsgBusSuccess) {
        return kBrokerNoCredentials;
    }
    // A terminal's Ctrl-C goes to the host, which stops the broker itself.
    ChildOptions child;
    child.argv = {mProgram, "-c", mFolder + "/mosquitto.conf"};
    child.quiet = true;
    child.errorFile = mFolder + "/mosquitto.log";
    child.ownGroup = true;
    if (mChild.start(child) != 0) {
        return kBrokerNotUp;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool up = false;
    // Ends early when the process exits, for example over a configuration error, instead of using
    // up the five seconds. The pause matters because a refused connection returns at once and
    // would make this a busy loop.
    while (!up && std::chrono::steady_clock::now() < deadline && mChild.running()) {
        up = BrokerAnswers(mPort, credentials, 500);
        if (!up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::fill(credentials.password.begin(), credentials.password.end(), '\0');
    if (!up) {
        mChild.stop(3000);
        return kBrokerNotUp;
    }
    return kBrokerSuccess;
}

// True only for a broker started here whose process is gone; a reused one is not watched, so it
// gives false.
bool Broker::ended() {
    return !mFolder.empty() && !mChild.running();
}

// Launches again with the same port, login and configuration, so clients can reconnect with what
// they already have. A broker still running counts as success.
int Broker::restart() {
    if (mFolder.empty()) {
        return kBrokerNotUp;
    }
    return mChild.running() ? kBrokerSuccess : launch();
}

// The process goes first, as it uses the files removed after it. Calling this again, or before any
// start, finds nothing left to remove.
void Broker::stop() {
    mChild.stop(3000);
    if (mOwnCredentials) {
        unlink(mCredentialsFile.c_str());
        mOwnCredentials = false;
    }
    mCredentialsFile.clear();
    if (!mFolder.empty()) {
        std::error_code ec;
        // The error code overload keeps a file that cannot be deleted from throwing out of the
        // clean-up.
        fs::remove_all(mFolder, ec);
        mFolder.clear();
    }
}

}  // namespace kavro::host
