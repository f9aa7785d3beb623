#include "kavro/testing/Support.h"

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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace kavro::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kavro-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) {
        path_ = buf.data();
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
}

ScopedEnv::ScopedEnv(const std::map<std::string, std::string>& vars) {
    for (const auto& [k, v] : vars) {
        set(k, v);
    }
}

ScopedEnv::~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second.first) {
            setenv(it->first.c_str(), it->second.second.c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
}

void ScopedEnv::remember(const std::string& name) {
    const char* old = getenv(name.c_str());
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
}

TempHome::TempHome() {
    const std::string h = dir_.path();
    for (const char* sub : {"/.config", "/.local/share", "/.local/state", "/.cache", "/run", "/Pictures"}) {
        fs::create_directories(h + sub);
    }
    chmod((h + "/run").c_str(), 0700);
    env_.set("HOME", h);
    env_.set("XDG_CONFIG_HOME", h + "/.config");
    env_.set("XDG_DATA_HOME", h + "/.local/share");
    env_.set("XDG_STATE_HOME", h + "/.local/state");
    env_.set("XDG_CACHE_HOME", h + "/.cache");
    env_.set("XDG_RUNTIME_DIR", h + "/run");
}

namespace {

std::string drain(int fd) {
    std::string s;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            s.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return s;
}

}  // namespace

ProcessResult run(const std::vector<std::string>& argv) {
    ProcessResult r;
    if (argv.empty()) {
        return r;
    }
    int outp[2], errp[2];
    if (pipe2(outp, O_CLOEXEC) != 0) {
        return r;
    }
    if (pipe2(errp, O_CLOEXEC) != 0) {
        close(outp[0]);
        close(outp[1]);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outp[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(outp[1]);
    close(errp[1]);
    if (rc != 0) {
        close(outp[0]);
        close(errp[0]);
        return r;
    }
    // Read stderr on a helper thread so neither pipe can fill up and block.
    std::string err;
    std::thread t([&] { err = drain(errp[0]); });
    r.out = drain(outp[0]);
    t.join();
    close(outp[0]);
    close(errp[0]);
    r.err = std::move(err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool haveProgram(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(ss, d, ':')) {
        if (access((d + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool eventually(const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

size_t openDescriptors() {
    std::error_code ec;
    size_t count = 0;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count > 0 ? count - 1 : 0;
}

bool returnsWithoutFifoWriter(const std::string& fifo, const std::function<void()>& work, int timeoutMs) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool inTime = eventually([&] { return done.load(); }, timeoutMs);
    while (!done) {
        // Only succeeds while a reader waits on the FIFO; closing at once
        // gives that reader the end of the stream.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    return inTime;
}

bool processGone(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) {
            return line.find('Z') != std::string::npos;
        }
    }
    return true;
}

bool writeBundle(const std::string& folder, const std::string& identifier, const std::string& executable) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string json = "{\"identifier\": \"" + identifier + "\"";
    if (!executable.empty()) {
        json += ", \"executable\": \"" + executable + "\"";
    }
    return writeFile(folder + "/bundle.json", json + "}\n");
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int freeLoopbackPort() {
    // The kernel may hand a port just released to the next caller: a test
    // that asks for a broker's port and then a server's must not get the
    // same one twice.
    static std::mutex mutex;
    static std::set<int> given;
    std::lock_guard<std::mutex> lock(mutex);
    for (int attempt = 0; attempt < 20; ++attempt) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return 0;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t len = sizeof a;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
                port = ntohs(a.sin_port);
            }
        }
        close(fd);
        if (port == 0 || given.insert(port).second) {
            return port;
        }
    }
    return 0;
}

namespace {

// The socket inodes listening on `port` (any address), from the kernel's
// TCP tables.
std::set<std::string> listeningInodes(int port) {
    std::set<std::string> inodes;
    char portHex[8];
    std::snprintf(portHex, sizeof portHex, "%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode)) {
                continue;
            }
            const size_t colon = local.rfind(':');
            if (state == "0A" && colon != std::string::npos && local.compare(colon + 1, std::string::npos, portHex) == 0) {
                inodes.insert(inode);
            }
        }
    }
    return inodes;
}

// Whether process `pid` itself holds a socket listening on `port`; another
// process listening there (a port found free that another test's server took
// first) does not count.
bool listensOn(pid_t pid, int port) {
    const std::set<std::string> inodes = listeningInodes(port);
    if (inodes.empty()) {
        return false;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (!linkError && target.size() > 9 && target.compare(0, 8, "socket:[") == 0 &&
            inodes.count(target.substr(8, target.size() - 9)) > 0) {
            return true;
        }
    }
    return false;
}

std::string userName() {
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_name ? pw->pw_name : "root";
}

std::string findMosquitto() {
    for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"}) {
        if (access(p, X_OK) == 0) {
            return p;
        }
    }
    return "mosquitto";
}

}  // namespace

bool portAccepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

bool makeTlsFiles(const std::string& folder, TlsFiles& files) {
    auto path = [&](const char* name) { return folder + "/" + name; };
    std::random_device random;
    std::ostringstream password;
    password << std::hex << random() << random();
    files.caFile = path("ca.crt");
    files.serverCertFile = path("server.crt");
    files.serverKeyFile = path("server.key");
    files.clientCertFile = path("client.crt");
    files.clientKeyFile = path("client.key");
    files.clientKeyPassword = password.str();
    const std::string caKey = path("ca.key"), passFile = path("client.pass");
    const std::string serverReq = path("server.csr"), clientReq = path("client.csr");
    const std::string serverExt = path("server.ext"), clientExt = path("client.ext");
    if (!writeFile(passFile, files.clientKeyPassword + "\n") ||
        !writeFile(serverExt, "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") ||
        !writeFile(clientExt, "extendedKeyUsage=clientAuth\n")) {
        return false;
    }
    const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-noenc"};
    auto withKey = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin() + 2, ec.begin(), ec.end());
        return argv;
    };
    auto sign = [&](const std::string& req, const std::string& ext, const std::string& out, const char* serial) {
        return std::vector<std::string>{"openssl",    "x509",     "-req", "-in",         req,    "-CA",
                                        files.caFile, "-CAkey",   caKey,  "-set_serial", serial, "-days",
                                        "2",          "-extfile", ext,    "-out",        out};
    };
    const std::vector<std::vector<std::string>> steps{
        withKey({"openssl", "req", "-x509", "-keyout", caKey, "-out", files.caFile, "-days", "2", "-subj",
                 "/CN=Kavro Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"}),
        withKey(
            {"openssl", "req", "-new", "-keyout", files.serverKeyFile, "-out", serverReq, "-subj", "/CN=localhost"}),
        sign(serverReq, serverExt, files.serverCertFile, "2"),
        {"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-aes-256-cbc", "-pass",
         "file:" + passFile, "-out", files.clientKeyFile},
        {"openssl", "req", "-new", "-key", files.clientKeyFile, "-passin", "file:" + passFile, "-subj",
         "/CN=kavro-test-client", "-out", clientReq},
        sign(clientReq, clientExt, files.clientCertFile, "3"),
    };
    for (const auto& argv : steps) {
        if (run(argv).exitCode != 0) {
            return false;
        }
    }
    return true;
}

const BusLogin& busLogin() {
    static const BusLogin* const login = [] {
        static TempDir dir;
        auto* made = new BusLogin;
        std::random_device random;
        std::ostringstream name, password;
        name << "kavro-test-" << std::hex << random();
        password << std::hex << random() << random() << random() << random();
        made->userName = name.str();
        made->password = password.str();
        made->file = dir.file("credentials");
        made->passwordFile = dir.file("passwords");
        const std::string line = made->userName + ":" + made->password + "\n";
        // mosquitto_passwd replaces the password with its hash in place.
        if (!writeFile(made->file, "username=" + made->userName + "\npassword=" + made->password + "\n") ||
            chmod(made->file.c_str(), 0600) != 0 || !writeFile(made->passwordFile, line) ||
            run({"mosquitto_passwd", "-U", made->passwordFile}).exitCode != 0) {
            std::fprintf(stderr, "kavro testing: the bus credentials could not be made\n");
        }
        setenv("KAVRO_BUS_CREDENTIALS", made->file.c_str(), 1);
        return made;
    }();
    return *login;
}

BusLogin readBusLogin(const std::string& credentialsFile) {
    BusLogin login;
    std::istringstream text(readFile(credentialsFile));
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("username=", 0) == 0) {
            login.userName = line.substr(9);
        } else if (line.rfind("password=", 0) == 0) {
            login.password = line.substr(9);
        }
    }
    login.file = credentialsFile;
    return login;
}

std::vector<std::string> busTool(const std::string& tool, const std::string& port,
                                 const std::vector<std::string>& words, const BusLogin& login) {
    std::vector<std::string> argv{tool, "-h", "127.0.0.1", "-p", port, "-u", login.userName, "-P", login.password};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

std::vector<std::string> busTool(const std::string& tool, int port, const std::vector<std::string>& words,
                                 const BusLogin& login) {
    return busTool(tool, std::to_string(port), words, login);
}

MosquittoBroker::MosquittoBroker() : MosquittoBroker(Tls::Off) {}

MosquittoBroker::MosquittoBroker(Tls tls) : tls_(tls) {
    if (tls_ != Tls::Off && !makeTlsFiles(dir_.path(), tlsFiles_)) {
        return;
    }
    // Another test's server may take the port found free before this broker
    // binds it: the broker then ends at once, and another port is tried.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
        port_ = freeLoopbackPort();
        start();
    }
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

bool MosquittoBroker::start() {
    if (pid_ > 0) {
        return true;
    }
    const std::string conf = dir_.file("mosquitto.conf");
    std::ostringstream c;
    c << "listener " << port_ << " 127.0.0.1\n";
    if (tls_ == Tls::Off) {
        c << "allow_anonymous false\n"
          << "password_file " << busLogin().passwordFile << "\n";
    } else {
        c << "allow_anonymous true\n";
    }
    c << "persistence false\n"
      << "set_tcp_nodelay true\n"
      // A test's observer that falls behind a burst (thousands of messages
      // under the sanitizers beside a parallel run) gets every one late,
      // instead of the broker dropping them past its default 1,000 queued.
      << "max_queued_messages 0\n"
      // Started as root, the broker would switch to its own account, which
      // cannot read the keys and certificates in this private folder.
      << "user " << userName() << "\n"
      << "log_dest file " << dir_.file("mosquitto.log") << "\n";
    if (tls_ != Tls::Off) {
        c << "cafile " << tlsFiles_.caFile << "\n"
          << "certfile " << tlsFiles_.serverCertFile << "\n"
          << "keyfile " << tlsFiles_.serverKeyFile << "\n"
          << "require_certificate " << (tls_ == Tls::RequireClientCertificate ? "true" : "false") << "\n";
    }
    writeFile(conf, c.str());
    const std::string exe = findMosquitto();
    pid_ = startQuietProcess({exe, "-c", conf}, port_);
    return pid_ > 0;
}

pid_t startQuietProcess(const std::vector<std::string>& argv, int port, const std::string& errorFile) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errorFile.empty() ? "/dev/null" : errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        return -1;
    }
    const bool procReadable = access("/proc/net/tcp", R_OK) == 0;
    for (int i = 0; i < 500; ++i) {
        if (procReadable ? listensOn(pid, port) : portAccepts(port)) {
            return pid;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stopProcess(pid);
    return -1;
}

void MosquittoBroker::stop() {
    stopProcess(pid_);
}

void stopProcess(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

namespace {

int64_t toInt(const std::string& s, int64_t fallback) {
    if (s.empty() || s == "N/A") {
        return fallback;
    }
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    return (end && *end == '\0') ? v : fallback;
}

}  // namespace

std::vector<ProbedPacket> probePackets(const std::string& file, const std::string& stream) {
    std::vector<ProbedPacket> packets;
    ProcessResult r = run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                           "packet=pts,dts,duration,size,pos,flags", "-of", "compact=p=0:nk=0", file});
    if (r.exitCode != 0) {
        return packets;
    }
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        ProbedPacket p;
        std::istringstream fields(line);
        std::string kv;
        while (std::getline(fields, kv, '|')) {
            auto eq = kv.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
            if (k == "pts")
                p.pts = toInt(v, INT64_MIN);
            else if (k == "dts")
                p.dts = toInt(v, INT64_MIN);
            else if (k == "duration")
                p.duration = toInt(v, 0);
            else if (k == "size")
                p.size = toInt(v, 0);
            else if (k == "pos")
                p.pos = toInt(v, -1);
            else if (k == "flags")
                p.key = v.find('K') != std::string::npos;
        }
        packets.push_back(p);
    }
    return packets;
}

std::map<std::string, std::string> probeStream(const std::string& file, const std::string& stream) {
    std::map<std::string, std::string> out;
    ProcessResult r =
        run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_streams", "-of", "default=nw=1", file});
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos && !out.count(line.substr(0, eq))) {
            out[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return out;
}

bool ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = run(argv);
    if (r.exitCode != 0)
        std::cerr << "ffmpeg exited with " << r.exitCode << ": " << r.err << "\n";
    return r.exitCode == 0;
}

bool djpeg(const std::string& path, DjpegImage* out) {
    const ProcessResult r = run({"djpeg", "-ppm", path});
    if (r.exitCode != 0 || r.out.size() < 2 || r.out[0] != 'P' || (r.out[1] != '5' && r.out[1] != '6'))
        return false;
    out->components = r.out[1] == '6' ? 3 : 1;
    unsigned int maxValue = 0;
    int consumed = 0;
    if (std::sscanf(r.out.c_str() + 2, "%u %u %u%n", &out->width, &out->height, &maxValue, &consumed) != 3)
        return false;
    // One white-space byte ends the header.
    const size_t start = 2 + static_cast<size_t>(consumed) + 1;
    if (start > r.out.size())
        return false;
    out->samples = r.out.substr(start);
    return out->samples.size() == size_t{out->width} * out->height * out->components;
}

bool sameAsDjpeg(const uint8_t* rows, unsigned int width, unsigned int height, size_t pitch, bool deep,
                 const DjpegImage& reference, std::string* where) {
    auto differs = [&](const std::string& what) {
        if (where)
            *where = what;
        return false;
    };
    if (width != reference.width || height != reference.height || rows == nullptr)
        return differs("size " + std::to_string(width) + "x" + std::to_string(height));
    const bool rgb = reference.components == 3;
    for (unsigned int y = 0; y < height; ++y) {
        const uint8_t* row = rows + size_t{y} * pitch;
        for (unsigned int x = 0; x < width; ++x) {
            const size_t at = (size_t{y} * width + x) * reference.components;
            const auto sample = [&](size_t c) { return static_cast<uint8_t>(reference.samples[rgb ? at + c : at]); };
            bool same;
            if (deep) {
                uint16_t s[3];
                std::memcpy(s, row + size_t{x} * 6, sizeof s);
                same = s[0] == sample(0) * 256 && s[1] == sample(1) * 256 && s[2] == sample(2) * 256;
            } else {
                const uint8_t* p = row + size_t{x} * 4;
                same = p[0] == sample(2) && p[1] == sample(1) && p[2] == sample(0) && p[3] == 255;
            }
            if (!same)
                return differs("pixel " + std::to_string(x) + "," + std::to_string(y));
        }
    }
    return true;
}

bool makeJpegStills(const TempDir& dir, unsigned int width, unsigned int height, JpegStills* out) {
    if (!haveProgram("djpeg"))
        return false;
    const struct {
        const char* source;
        const char* pixFmt;
    } kinds[] = {{"testsrc2", "yuvj420p"}, {"testsrc", "yuvj444p"}, {"smptebars", "yuvj422p"}};
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    for (const auto& kind : kinds) {
        const std::string path = dir.file(std::string(kind.source) + ".jpg");
        DjpegImage decoded;
        if (!ffmpeg({"-f", "lavfi", "-i", std::string(kind.source) + "=size=" + size, "-frames:v", "1", "-q:v", "3",
                     "-pix_fmt", kind.pixFmt, path}) ||
            !djpeg(path, &decoded) || decoded.width != width || decoded.height != height || decoded.components != 3)
            return false;
        std::string bgra(size_t(width) * height * 4, '\xff');
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            bgra[i * 4 + 0] = decoded.samples[i * 3 + 2];
            bgra[i * 4 + 1] = decoded.samples[i * 3 + 1];
            bgra[i * 4 + 2] = decoded.samples[i * 3 + 0];
        }
        out->paths.push_back(path);
        out->bgra.push_back(std::move(bgra));
    }
    return true;
}

}  // namespace kavro::testing
