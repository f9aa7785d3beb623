// Test helpers: temporary folders, child processes, a private mosquitto
// broker, and media fixtures made with ffmpeg and read back with ffprobe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kavro::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents on
// destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets environment variables for the lifetime of the object and restores the
// previous values afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    explicit ScopedEnv(const std::map<std::string, std::string>& vars);
    ~ScopedEnv();
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// Points HOME and the XDG folders at sub-folders of a temporary folder.
class TempHome {
public:
    TempHome();
    const std::string& home() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

struct ProcessResult {
    int exitCode = -1;  // -1 when the program could not be run or was killed
    std::string out;
    std::string err;
};

// Runs a program (looked up in PATH) without a shell and waits for it.
ProcessResult run(const std::vector<std::string>& argv);

// True when a program of that name is found in PATH.
bool haveProgram(const std::string& name);

// Writes a whole file; returns false on failure.
bool writeFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty on failure.
std::string readFile(const std::string& path);

// Polls `condition` every 10 ms until it holds or `timeoutMs` has passed;
// returns its last answer.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 10000);

// The number of descriptors this process holds open (the entries of
// /proc/self/fd, less the one that lists them).
size_t openDescriptors();

// Runs `work` on a thread of its own, to catch a reader that blocks on a
// FIFO. When `work` has not returned after `timeoutMs`, a writer opens and
// closes the FIFO at `fifo` again and again until it does, so that a
// blocked open or read comes back and the test can go on.
// Returns: true when `work` returned in time without that help.
bool returnsWithoutFifoWriter(const std::string& fifo, const std::function<void()>& work, int timeoutMs = 5000);

// Starts argv[0] (searched on PATH) with standard input and output on
// /dev/null, standard error appended to errorFile (or /dev/null), and waits
// up to 5 s until 127.0.0.1:port accepts connections.
// Returns: its process id, or -1 (the process is then stopped).
pid_t startQuietProcess(const std::vector<std::string>& argv, int port, const std::string& errorFile = "");
// Sends SIGTERM, waits up to 3 s, then SIGKILL; reaps it and sets pid to -1.
// Does nothing for a pid of 0 or below.
void stopProcess(pid_t& pid);

// True when no process has that id, or it has ended and waits to be reaped.
bool processGone(pid_t pid);

// Makes `folder` an application bundle: creates it and writes its
// bundle.json with the identifier and (when not empty) the executable path.
bool writeBundle(const std::string& folder, const std::string& identifier, const std::string& executable = "");

// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();
// Whether a TCP connection to 127.0.0.1:port is accepted.
bool portAccepts(int port);

// Certificates for TLS tests: a CA, a server certificate for 127.0.0.1 and
// localhost, and a client certificate whose key is encrypted with a password.
struct TlsFiles {
    std::string caFile;
    std::string serverCertFile;
    std::string serverKeyFile;
    std::string clientCertFile;
    std::string clientKeyFile;  // encrypted with clientKeyPassword
    std::string clientKeyPassword;
};

// Makes a fresh set (with its own CA) in `folder` with the openssl command
// line; false when a step failed.
bool makeTlsFiles(const std::string& folder, TlsFiles& files);

// The one user that every plain-TCP MosquittoBroker of the test process lets
// in, as the host's broker lets in only its run's user: a random name and
// password, made with the first broker, in a 0600 credentials file that
// KAVRO_BUS_CREDENTIALS then names (set for the rest of the process), so
// that the bus clients of the process and of the programs it starts log in
// with them.
struct BusLogin {
    std::string userName;
    std::string password;
    std::string file;          // the clients' credentials file
    std::string passwordFile;  // the brokers' hashed password file
};
const BusLogin& busLogin();
// Returns: the user name and password of a bus credentials file
// ("username=" and "password=" lines; both empty when it cannot be read).
BusLogin readBusLogin(const std::string& credentialsFile);
// Returns: the argv of mosquitto_sub or mosquitto_pub (tool) on port,
// logged in as login (by default the user of a plain MosquittoBroker),
// followed by words.
std::vector<std::string> busTool(const std::string& tool, const std::string& port,
                                 const std::vector<std::string>& words, const BusLogin& login = busLogin());
std::vector<std::string> busTool(const std::string& tool, int port, const std::vector<std::string>& words,
                                 const BusLogin& login = busLogin());

// A mosquitto broker bound to 127.0.0.1 on a free port, with a generated
// configuration, stopped by its own process id. A plain-TCP one lets in only
// busLogin()'s user; a TLS one anyone who trusts its certificate.
class MosquittoBroker {
public:
    // The listener's transport: plain TCP, TLS with the server certificate
    // of tlsFiles(), or TLS that also requires a client certificate signed
    // by the same CA.
    enum class Tls { Off, On, RequireClientCertificate };

    MosquittoBroker();  // plain TCP; starts it; see running()
    explicit MosquittoBroker(Tls tls);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool start();  // again on the same port, after stop()
    void stop();

    // The certificates of a TLS listener (empty for plain TCP).
    const TlsFiles& tlsFiles() const { return tlsFiles_; }

private:
    TempDir dir_;
    Tls tls_ = Tls::Off;
    TlsFiles tlsFiles_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// One packet as ffprobe lists it.
struct ProbedPacket {
    int64_t pts = INT64_MIN;
    int64_t dts = INT64_MIN;
    int64_t duration = 0;
    int64_t size = 0;
    int64_t pos = -1;
    bool key = false;
};

// The packets of one stream ("v:0", "a:1", ...) in file order, from
// `ffprobe -show_packets`. Times are in the stream's time base.
std::vector<ProbedPacket> probePackets(const std::string& file, const std::string& stream);

// One ffprobe stream entry (key=value pairs of -show_streams) for a stream
// selector, e.g. probeStream(f, "v:0")["codec_name"].
std::map<std::string, std::string> probeStream(const std::string& file, const std::string& stream);

// Runs ffmpeg with "-v error -y" prepended; returns true on success.
bool ffmpeg(const std::vector<std::string>& args);

// djpeg's decode of a JPEG file (`djpeg -ppm`): the size, the components
// (1 for grey, 3 for RGB) and the samples row by row, unpadded.
struct DjpegImage {
    unsigned int width = 0, height = 0, components = 0;
    std::string samples;
};
// Returns: false when djpeg fails or its output is short.
bool djpeg(const std::string& path, DjpegImage* out);
// Whether `height` rows `pitch` bytes apart hold djpeg's pixels: 8-bit BGRA
// with opaque alpha, or (deep) 16-bit RGB of djpeg's samples times 256. On a
// difference `where` (when given) names the size or the first pixel.
bool sameAsDjpeg(const uint8_t* rows, unsigned int width, unsigned int height, size_t pitch, bool deep,
                 const DjpegImage& reference, std::string* where = nullptr);

// JPEG stills of one size made by ffmpeg in a folder: 4:2:0 (testsrc2),
// 4:4:4 (testsrc) and 4:2:2 (smptebars), in that order, each with
// libjpeg-turbo's decode (djpeg) as packed BGRA rows, alpha opaque.
struct JpegStills {
    std::vector<std::string> paths;
    std::vector<std::string> bgra;
};
constexpr size_t kJpegStill444 = 1;
// Returns: false when ffmpeg or djpeg is missing or fails.
bool makeJpegStills(const TempDir& dir, unsigned int width, unsigned int height, JpegStills* out);

}  // namespace kavro::testing
