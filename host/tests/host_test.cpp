// The host program run whole, as a user starts it: under a private Xvfb, on
// a temporary application root (KAVRO_APP_ROOT) holding the test plug-ins
// and the bundle's stand-in services, with mosquitto_sub watching the bus.
// What the test plug-in received comes from its call log and its bus
// reports; screenshots are read by ffprobe; leftovers are looked for in /proc.
// The bundle the build lays out, read with Python's json; run.sh without a
// desktop session, on a copy of the script whose install and build steps
// are stand-ins.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Launcher.h"
#include "kavro/messages/launcher/PVMsgLaunchServices.h"
#include "kavro/msgbus/BusCredentials.h"
#include "kavro/testing/Support.h"
#include "kavro/testing/Xvfb.h"

namespace kt = kavro::testing;
namespace fs = std::filesystem;

namespace {

// A child process with extra environment (an empty value unsets the
// variable), its output in files.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& outFile, const std::string& errFile) {
        mPid = fork();
        if (mPid == 0) {
            for (const auto& e : env) {
                if (e.second.empty()) {
                    unsetenv(e.first.c_str());
                } else {
                    setenv(e.first.c_str(), e.second.c_str(), 1);
                }
            }
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    // Returns: the exit code, or -1 when it had to be killed after timeoutMs.
    int wait(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void terminate() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            wait(3000);
        }
    }
    // Sends sig, as a user's kill or Ctrl-C does.
    void signal(int sig) {
        if (mPid > 0) {
            kill(mPid, sig);
        }
    }

private:
    pid_t mPid = -1;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
        out.push_back(line);
    }
    return out;
}

// mosquitto_sub output as "topic hex-payload" lines (kSubFormat): topic ->
// payloads in order of arrival, up to their first NUL.
const char* const kSubFormat = "%t %x";

std::map<std::string, std::vector<std::string>> busRecords(const std::string& file) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& line : lines(kt::readFile(file))) {
        const size_t space = line.find(' ');
        std::string payload;
        for (size_t i = space + 1; space != std::string::npos && i + 1 < line.size(); i += 2) {
            const char c = static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
            if (c == '\0') {
                break;
            }
            payload += c;
        }
        out[line.substr(0, space)].push_back(payload);
    }
    return out;
}

// Waits until the test page's media list, sign-in and camera reports (its
// three answers from the services) are on record in the bus file.
bool pageAnswered(const std::string& busFile) {
    return kt::eventually(
        [&] {
            auto bus = busRecords(busFile);
            return !bus["kavro/hosttest/event/media"].empty() && !bus["kavro/hosttest/event/login"].empty() &&
                   !bus["kavro/hosttest/event/cameras"].empty();
        },
        50000);
}

QJsonObject json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Processes whose executable lies below folder: "pid exe" each.
std::vector<std::string> processesOf(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code ec;
        const std::string exe = fs::read_symlink(entry.path() / "exe", ec).string();
        if (exe.rfind(folder, 0) == 0 && !ec) {
            found.push_back(pid + " " + exe);
        }
    }
    return found;
}

// Processes whose command line holds text, but this one: "pid cmdline" each.
std::vector<std::string> processesNaming(const std::string& text) {
    std::vector<std::string> found;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
            continue;
        }
        std::string cmd = kt::readFile(entry.path().string() + "/cmdline");
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        if (cmd.find(text) != std::string::npos) {
            found.push_back(pid + " " + cmd);
        }
    }
    return found;
}

// The picture's size from ffprobe and its luma range from signalstats.
struct Picture {
    int width = 0;
    int height = 0;
    int ymin = -1;
    int ymax = -1;
};

Picture probePicture(const std::string& file) {
    Picture p;
    auto stream = kt::probeStream(file, "v:0");
    p.width = std::atoi(stream["width"].c_str());
    p.height = std::atoi(stream["height"].c_str());
    const kt::ProcessResult r =
        kt::run({"ffprobe", "-v", "error", "-f", "lavfi", "-i", "movie=" + file + ",signalstats", "-show_entries",
                 "frame_tags=lavfi.signalstats.YMIN,lavfi.signalstats.YMAX", "-of", "default=nw=1:nk=0"});
    for (const std::string& line : lines(r.out)) {
        if (line.rfind("TAG:lavfi.signalstats.YMIN=", 0) == 0) {
            p.ymin = std::atoi(line.c_str() + 27);
        } else if (line.rfind("TAG:lavfi.signalstats.YMAX=", 0) == 0) {
            p.ymax = std::atoi(line.c_str() + 27);
        }
    }
    return p;
}

class HostRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mXvfb.start("1600x1000x24")) << "Xvfb did not start";
        fs::create_directories(mRoot.file("Plugins"));
        fs::create_directories(mRoot.file("Services"));
        mEnv = {{"DISPLAY", mXvfb.display()},
                {"KAVRO_APP_ROOT", mRoot.path()},
                {"HOME", mHome.path()},
                {"XDG_CONFIG_HOME", mHome.file("config")},
                {"XDG_DATA_HOME", mHome.file("share")},
                {"XDG_STATE_HOME", mHome.file("state")},
                {"XDG_RUNTIME_DIR", mHome.path()},
                {"HOSTTEST_LOG", mHome.file("calls.log")},
                {"QT_QPA_PLATFORM", "xcb"}};
    }

    // The test plug-in twice ("hosttest", "hosttest2", whose description
    // names the first), three files that are no plug-ins, and two copies
    // that are refused by their descriptions: one loads a plug-in not
    // installed, one's description is no JSON.
    void installTestPlugins() {
        for (const char* name : {"hosttest.kavro", "hosttest_null.kavro", "hosttest_noentry.kavro"}) {
            fs::copy_file(std::string(TEST_PLUGIN_DIR) + "/" + name, mRoot.file("Plugins/") + name);
        }
        for (const char* name : {"hosttest2", "hosttest3", "hosttest4"}) {
            fs::copy_file(std::string(TEST_PLUGIN_DIR) + "/hosttest.kavro", mRoot.file("Plugins/") + name + ".kavro");
        }
        ASSERT_TRUE(kt::writeFile(mRoot.file("Plugins/hosttest2.kavro.json"), "{\"loads\": [\"hosttest\"]}"));
        ASSERT_TRUE(
            kt::writeFile(mRoot.file("Plugins/hosttest3.kavro.json"), "{\"loads\": [\"hosttest\", \"nosuch\"]}"));
        ASSERT_TRUE(kt::writeFile(mRoot.file("Plugins/hosttest4.kavro.json"), "{\"loads\": "));
        ASSERT_TRUE(kt::writeFile(mRoot.file("Plugins/broken.kavro"), "not a library"));
    }

    // Copies the bundle's stand-ins. Returns: their service names.
    std::vector<std::string> installServices() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(BUNDLE_SERVICES)) {
            const std::string file = entry.path().filename().string();
            fs::copy_file(entry.path(), mRoot.file("Services/" + file));
            names.push_back(kavro::host::ServiceNameOf(file));
        }
        return names;
    }

    // Waits until the file below the home folder holds text.
    bool says(const std::string& file, const std::string& text, int timeoutMs = 40000) {
        return kt::eventually([&] { return kt::readFile(mHome.file(file)).find(text) != std::string::npos; },
                              timeoutMs);
    }

    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const std::string& line : lines(kt::readFile(mHome.file("calls.log")))) {
            if (line.find(" report ") == std::string::npos) {
                out.push_back(line);
            }
        }
        return out;
    }

    kt::XvfbServer mXvfb;
    kt::TempDir mRoot;
    kt::TempDir mHome;
    std::map<std::string, std::string> mEnv;
};

TEST_F(HostRun, DrivesThePluginsStartsTheServicesAndLeavesNothingRunning) {
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    installTestPlugins();
    const std::vector<std::string> services = installServices();
    ASSERT_FALSE(services.empty());
    const std::string port = std::to_string(broker.port());
    const std::string busFile = mHome.file("bus.txt");
    Child watcher(kt::busTool("mosquitto_sub", port, {"-F", kSubFormat, "-t", "kavro/#"}), {}, busFile,
                  mHome.file("sub.err"));
    const std::string shot = mHome.file("shot.png");
    // The first page's menu click switches to the second.
    mEnv["HOSTTEST_SWITCH_TO"] = "hosttest2MenuItem";
    Child host({HOST_PROGRAM, "--port", port, "--screenshot", shot, "--quit-after", "6"}, mEnv, mHome.file("host.out"),
               mHome.file("host.err"));

    // A component asks for one stand-in and one service nobody installed.
    ASSERT_TRUE(kt::eventually([&] { return busRecords(busFile).count("kavro/launcher/command/ready") > 0; }, 8000));
    PVMessageBus::Launcher::PVMsgLaunchServices request;
    request.AddService(services.front());
    request.AddService("nosuchservice");
    request.SetSender("hosttest");
    ASSERT_EQ(kt::run(kt::busTool("mosquitto_pub", port,
                                  {"-q", "2", "-t", "kavro/launcher/command/servicesRequired", "-m",
                                   request.SerializeAsString()}))
                  .exitCode,
              0);

    ASSERT_EQ(host.wait(30000), 0) << kt::readFile(mHome.file("host.err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    watcher.terminate();
    const std::string err = kt::readFile(mHome.file("host.err"));
    // Every service ended on its quit message, none had to be hung up.
    EXPECT_EQ(err.find("did not quit"), std::string::npos) << err;
    // The exporter is "exporter_worker" on the bus: its presence counts.
    EXPECT_EQ(err.find("service \"exporter\" has not come up"), std::string::npos) << err;

    // The plug-ins' lives, in order, the menu switching pages; the broken
    // files were skipped by name.
    const std::string roots = "loadUi qrc-desktop=qrc: qrc-hosttest=qrc:";
    const std::vector<std::string> expected{"hosttest make",
                                            "hosttest2 make",
                                            "hosttest setApplicationArguments 7",
                                            "hosttest2 setApplicationArguments 7",
                                            "hosttest " + roots,
                                            "hosttest uiReady " + port,
                                            "hosttest2 " + roots,
                                            "hosttest2 uiReady " + port,
                                            "hosttest showPlugin {}",
                                            "hosttest hidePlugin",
                                            "hosttest2 showPlugin {}",
                                            "hosttest hidePlugin",
                                            "hosttest cleanup",
                                            "hosttest startShutdown",
                                            "hosttest2 hidePlugin",
                                            "hosttest2 cleanup",
                                            "hosttest2 startShutdown",
                                            "hosttest destroyed",
                                            "hosttest2 destroyed"};
    EXPECT_EQ(calls(), expected);
    for (const char* skipped :
         {"broken.kavro skipped", "hosttest_null.kavro skipped", "hosttest_noentry.kavro skipped",
          "hosttest3.kavro skipped: its pages load those of nosuch.kavro, which is not installed",
          "hosttest4.kavro skipped: its description hosttest4.kavro.json cannot be read"}) {
        EXPECT_NE(err.find(skipped), std::string::npos) << skipped << " in " << err;
    }

    auto bus = busRecords(busFile);
    // The host operations as the plug-in saw them; the apostrophe JSON reads
    // as standard JSON.
    ASSERT_FALSE(bus["kavro/hosttest/event/host"].empty());
    const QJsonObject host_ = json(bus["kavro/hosttest/event/host"].back());
    EXPECT_TRUE(host_["settings"].toBool());
    EXPECT_TRUE(host_["application"].toBool());
    EXPECT_TRUE(host_["glContext"].toBool());
    EXPECT_EQ(host_["busPort"].toInt(), broker.port());
    const QJsonObject normalized = json(host_["normalized"].toString().toStdString());
    EXPECT_EQ(normalized["a"].toString(), QStringLiteral("it's \"x\""));
    EXPECT_EQ(normalized["b"].toArray(), (QJsonArray{1, QStringLiteral("c")}));
    // The page found the view and both host objects on its window.
    ASSERT_FALSE(bus["kavro/hosttest/event/page"].empty());
    const QJsonObject page = json(bus["kavro/hosttest/event/page"].back());
    for (const char* name : {"view", "qkavroapp", "TKASettings"}) {
        EXPECT_EQ(page[name].toString(), QStringLiteral("object")) << name;
    }
    EXPECT_EQ(page["openUrl"].toString(), QStringLiteral("function"));

    // Presence: true while running, false at the end, host and services
    // (under their bus names: the exporter service is the worker component
    // "exporter_worker" on the bus).
    std::vector<std::string> components;
    for (const std::string& s : services) {
        components.push_back(s == "exporter" ? "exporter_worker" : s);
    }
    components.insert(components.end(), {"tka", "hosttest", "hosttest2"});
    for (const std::string& c : components) {
        const auto& records = bus["kavro/" + c + "/status/presence"];
        ASSERT_GE(records.size(), 2u) << c;
        EXPECT_TRUE(json(records.front())["present"].toBool()) << c;
        EXPECT_FALSE(json(records.back())["present"].toBool()) << c;
    }
    EXPECT_EQ(bus["kavro/launcher/command/ready"].front(), "true");
    EXPECT_FALSE(bus["kavro/tka/command/appquit"].empty());
    // An answer for each service asked for, ours and the page proxies'
    // ("exporter" among them): 0 for an installed stand-in, else 1.
    std::map<std::string, int> answers;
    for (const std::string& text : bus["kavro/launcher/command/servicesResponse"]) {
        PVMessageBus::Launcher::PVMsgLaunchServicesResp answer;
        ASSERT_TRUE(answer.DeserializeString(text)) << text;
        answers[answer.Service()] = answer.ReturnCode.Code();
    }
    EXPECT_EQ(answers.count(services.front()), 1u);
    EXPECT_EQ(answers.count("nosuchservice"), 1u);
    for (const auto& a : answers) {
        const bool installed = std::find(services.begin(), services.end(), a.first) != services.end();
        EXPECT_EQ(a.second, installed ? 0 : 1) << a.first;
    }

    const Picture picture = probePicture(shot);
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 800);
    EXPECT_LT(picture.ymin, picture.ymax);
    EXPECT_TRUE(kt::eventually([&] { return processesOf(mRoot.path()).empty(); }, 3000));
    EXPECT_EQ(processesOf(mRoot.path()), std::vector<std::string>{});
    EXPECT_TRUE(broker.running());
}

TEST_F(HostRun, StartsItsOwnBrokerAndSaysNoPluginIsInstalled) {
    mEnv["TMPDIR"] = mHome.path();  // the broker's configuration folder is this run's
    const int port = kt::freeLoopbackPort();
    const std::string shot = mHome.file("empty.png");
    Child host(
        {HOST_PROGRAM, "--port", std::to_string(port), "--size", "900x600", "--screenshot", shot, "--quit-after", "2"},
        mEnv, mHome.file("host.out"), mHome.file("host.err"));
    ASSERT_EQ(host.wait(60000), 0) << kt::readFile(mHome.file("host.err"));
    EXPECT_NE(kt::readFile(mHome.file("host.out")).find("broker on 127.0.0.1:" + std::to_string(port) + " (started)"),
              std::string::npos);
    EXPECT_TRUE(calls().empty());

    // The window with its message only: the window's size, not one colour.
    const Picture picture = probePicture(shot);
    EXPECT_EQ(picture.width, 900);
    EXPECT_EQ(picture.height, 600);
    EXPECT_LT(picture.ymin, picture.ymax);

    // The broker it started has gone with its private configuration and its
    // credentials file.
    EXPECT_EQ(processesNaming(mHome.path() + "/kavro-broker-"), std::vector<std::string>{});
    EXPECT_FALSE(kt::portAccepts(port));
    EXPECT_FALSE(fs::exists(mHome.file("com.Kavro.kavroapp.broker-" + std::to_string(port) + ".credentials")));
}

TEST_F(HostRun, ThePageListsTheDemonstrationMediaSignsInAndShowsTheCamera) {
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    fs::copy_file(std::string(TEST_PLUGIN_DIR) + "/hosttest.kavro", mRoot.file("Plugins/hosttest.kavro"));
    installServices();
    const std::string port = std::to_string(broker.port());
    const std::string busFile = mHome.file("bus.txt");
    Child watcher(kt::busTool("mosquitto_sub", port, {"-F", kSubFormat, "-t", "kavro/hosttest/#"}), {}, busFile,
                  mHome.file("sub.err"));
    mEnv["HOSTTEST_EMAIL"] = "demo@kavro.example";
    mEnv["HOSTTEST_PASSWORD"] = "Trail-Camera-2026";
    Child host({HOST_PROGRAM, "--demo", "--port", port, "--quit-after", "60"}, mEnv, mHome.file("host.out"),
               mHome.file("host.err"));
    // The three answers reach the page (the retained reports), then the host is told to quit.
    const bool answered = pageAnswered(busFile);
    // The identity stand-in got the account as a file, not the password on
    // its command line (the test plug-in has it in its environment).
    std::string identityCommand;
    for (const std::string& process : processesOf(mRoot.path())) {
        if (process.size() > 22 && process.compare(process.size() - 22, 22, "kavro_identity_service") == 0) {
            identityCommand = kt::readFile("/proc/" + process.substr(0, process.find(' ')) + "/cmdline");
        }
    }
    ASSERT_EQ(kt::run(kt::busTool("mosquitto_pub", port, {"-t", "kavro/tka/command/quit", "-m", "quit"})).exitCode, 0);
    ASSERT_EQ(host.wait(30000), 0) << kt::readFile(mHome.file("host.err"));
    watcher.terminate();
    ASSERT_TRUE(answered) << kt::readFile(mHome.file("calls.log"));
    EXPECT_NE(identityCommand.find("--demo-account="), std::string::npos) << identityCommand;
    EXPECT_EQ(identityCommand.find("Trail-Camera-2026"), std::string::npos) << identityCommand;

    // The demonstration: media that ffprobe reads, the manifest naming them.
    const QJsonObject manifest = json(kt::readFile(mHome.file("share/com.Kavro.kavroapp/demo/demo.json")));
    ASSERT_FALSE(manifest.isEmpty());
    const QJsonArray seeded = manifest["media"].toArray();
    ASSERT_EQ(seeded.size(), 5);
    for (const QJsonValue& file : seeded) {
        EXPECT_FALSE(kt::probeStream(file.toString().toStdString(), "v:0")["width"].empty())
            << file.toString().toStdString();
    }
    const std::string clip = seeded[0].toString().toStdString();
    EXPECT_EQ(kt::probeStream(clip, "a:0")["codec_name"], "aac");
    EXPECT_TRUE(fs::is_directory(manifest["cameraVolume"].toString().toStdString() + "/DCIM"));
    EXPECT_EQ(manifest["account"].toObject()["password"].toString(), QStringLiteral("Trail-Camera-2026"));
    struct stat st {};
    ASSERT_EQ(stat(mHome.file("share/com.Kavro.kavroapp/demo/demo.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file with the password is the user's alone";

    // The page listed the watch folder's media, the clip at ffprobe's size.
    auto bus = busRecords(busFile);
    const QJsonArray listed = json(bus["kavro/hosttest/event/media"].back())["media"].toArray();
    std::map<std::string, QJsonObject> byName;
    for (const QJsonValue& m : listed) {
        byName[m.toObject()["file_name"].toString().toStdString()] = m.toObject();
    }
    ASSERT_EQ(byName.size(), 3u);
    ASSERT_EQ(byName.count("Demo_Clip_0001.mp4"), 1u);
    EXPECT_EQ(byName.count("Demo_Photo_0001.jpg"), 1u);
    EXPECT_EQ(byName.count("Demo_Ride_0001.mov"), 1u);
    auto probed = kt::probeStream(clip, "v:0");
    EXPECT_EQ(byName["Demo_Clip_0001.mp4"]["width"].toInt(), std::atoi(probed["width"].c_str()));
    EXPECT_EQ(byName["Demo_Clip_0001.mp4"]["height"].toInt(), std::atoi(probed["height"].c_str()));
    // It signed in with the demonstration account.
    const QJsonObject login = json(bus["kavro/hosttest/event/login"].back());
    EXPECT_TRUE(login["logged_in"].toBool());
    EXPECT_EQ(login["email"].toString(), QStringLiteral("demo@kavro.example"));
    // It shows the seeded camera, ready, as its card's version file names it.
    const std::string cameras = bus["kavro/hosttest/event/cameras"].back();
    const QJsonObject camera = manifest["camera"].toObject();
    for (const char* key : {"serial", "model"}) {
        const std::string value = camera[key].toString().toStdString();
        EXPECT_FALSE(value.empty()) << key;
        EXPECT_NE(cameras.find("\"" + value + "\""), std::string::npos) << key << " in " << cameras;
    }
    EXPECT_TRUE(kt::eventually([&] { return processesOf(mRoot.path()).empty(); }, 3000));
}

// The broker a host starts lets in its user alone: another account can
// neither read the bus nor stop a service through it, and cannot read the
// credentials file, while the services and the pages work as the user's.
TEST_F(HostRun, ItsOwnBrokerLetsInItsUserAloneWhileTheServicesAndPagesWork) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as another account (uid 65534) needs root";
    }
    if (!kt::haveProgram("setpriv")) {
        GTEST_SKIP() << "setpriv is not installed";
    }
    fs::copy_file(std::string(TEST_PLUGIN_DIR) + "/hosttest.kavro", mRoot.file("Plugins/hosttest.kavro"));
    installServices();
    mEnv["TMPDIR"] = mHome.path();
    mEnv[PVMessageBus::kBusCredentialsVariable] = "";  // nothing of the test's own brokers
    mEnv["HOSTTEST_EMAIL"] = "demo@kavro.example";
    mEnv["HOSTTEST_PASSWORD"] = "Trail-Camera-2026";
    const std::string port = std::to_string(kt::freeLoopbackPort());
    Child host({HOST_PROGRAM, "--private-broker", "--demo", "--port", port, "--quit-after", "90"}, mEnv,
               mHome.file("host.out"), mHome.file("host.err"));
    ASSERT_TRUE(says("host.out", "plug-in(s) from")) << kt::readFile(mHome.file("host.err"));
    ASSERT_TRUE(says("host.out", "broker on 127.0.0.1:" + port + " (started)"));
    const std::string credentials = mHome.file("com.Kavro.kavroapp.broker-" + port + ".credentials");
    const kt::BusLogin login = kt::readBusLogin(credentials);
    ASSERT_FALSE(login.password.empty());
    struct stat st {};
    ASSERT_EQ(stat(credentials.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string busFile = mHome.file("bus.txt");
    Child watcher(kt::busTool("mosquitto_sub", port, {"-F", kSubFormat, "-t", "kavro/#"}, login), {}, busFile,
                  mHome.file("sub.err"));

    // Another account: the home is opened to it, so that only the broker and
    // the file's own mode stand in its way.
    ASSERT_EQ(chmod(mHome.path().c_str(), 0711), 0);
    const std::vector<std::string> other{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    auto asOther = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), other.begin(), other.end());
        return kt::run(argv);
    };
    const kt::ProcessResult read =
        asOther({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-t", "#", "-v", "-W", "3"});
    EXPECT_NE(read.exitCode, 0);
    EXPECT_EQ(read.out, "");
    EXPECT_NE(read.err.find("not authorised"), std::string::npos) << read.err;
    const kt::ProcessResult quit =
        asOther({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-t", "kavro/media/command/quit", "-m", "quit"});
    EXPECT_NE(quit.exitCode, 0);
    EXPECT_NE(quit.err.find("refused"), std::string::npos) << quit.err;
    EXPECT_NE(asOther({"cat", credentials}).exitCode, 0) << "the credentials file is the user's alone";
    ASSERT_EQ(chmod(mHome.path().c_str(), 0700), 0);
    // The password is on no command line but the test's own watcher's, and
    // the services have the file's path in their environment, not the
    // password.
    std::vector<std::string> naming = processesNaming(login.password);
    naming.erase(std::remove_if(naming.begin(), naming.end(),
                                [](const std::string& p) { return p.find(" mosquitto_sub ") != std::string::npos; }),
                 naming.end());
    EXPECT_EQ(naming, std::vector<std::string>{});
    const std::vector<std::string> services = processesOf(mRoot.path());
    EXPECT_FALSE(services.empty());
    for (const std::string& process : services) {
        const std::string environment = kt::readFile("/proc/" + process.substr(0, process.find(' ')) + "/environ");
        EXPECT_EQ(environment.find(login.password), std::string::npos) << process;
        EXPECT_NE(environment.find(std::string("KAVRO_BUS_CREDENTIALS=") + credentials + '\0'), std::string::npos)
            << process;
    }

    // The page's three answers come from the services through the broker.
    const bool answered = pageAnswered(busFile);
    bool mediaRuns = false;
    for (const std::string& process : processesOf(mRoot.path())) {
        mediaRuns = mediaRuns || process.find("kavro_media_service") != std::string::npos;
    }
    ASSERT_EQ(
        kt::run(kt::busTool("mosquitto_pub", port, {"-t", "kavro/tka/command/quit", "-m", "quit"}, login)).exitCode, 0);
    ASSERT_EQ(host.wait(30000), 0) << kt::readFile(mHome.file("host.err"));
    watcher.terminate();
    ASSERT_TRUE(answered) << kt::readFile(mHome.file("calls.log"));
    EXPECT_TRUE(mediaRuns) << "the media service did not take the other account's quit";
    auto bus = busRecords(busFile);
    EXPECT_NE(bus["kavro/hosttest/event/media"].back().find("Demo_Clip_0001.mp4"), std::string::npos);
    EXPECT_TRUE(json(bus["kavro/hosttest/event/login"].back())["logged_in"].toBool());
    EXPECT_FALSE(fs::exists(credentials)) << "the credentials file goes with the broker";
}

// The components whose retained presence record on the broker reads true,
// as a fresh subscriber logged in as login gets them.
std::set<std::string> presentOn(const std::string& port, const kt::BusLogin& login) {
    const kt::ProcessResult r = kt::run(kt::busTool(
        "mosquitto_sub", port, {"-t", "kavro/+/status/presence", "-v", "--retained-only", "-W", "2"}, login));
    std::set<std::string> present;
    for (const std::string& line : lines(r.out)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && json(line.substr(space + 1))["present"].toBool()) {
            present.insert(line.substr(0, space));
        }
    }
    return present;
}

// Whether condition comes true within timeoutMs of the clock: for a
// condition that itself takes seconds to look at.
bool within(int timeoutMs, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Whether the window title of the display lists title, after xwininfo.
bool windowTitled(const std::string& display, const std::string& title) {
    return kt::run({"xwininfo", "-root", "-tree", "-display", display}).out.find("\"" + title + "\"") !=
           std::string::npos;
}

// The broker the host started, killed, is started again on its port with its
// credentials: while it is down the window says so, and then every client
// (services, host, pages) is back on the bus and the launcher answers again.
// The test holds the host and the port, so that the time the bus is down is
// of its own making.
TEST_F(HostRun, AKilledBrokerIsStartedAgainAndEveryClientComesBack) {
    if (!kt::haveProgram("xwininfo")) {
        GTEST_SKIP() << "xwininfo is not installed";
    }
    fs::copy_file(std::string(TEST_PLUGIN_DIR) + "/hosttest.kavro", mRoot.file("Plugins/hosttest.kavro"));
    const std::vector<std::string> services = installServices();
    mEnv["TMPDIR"] = mHome.path();
    mEnv[PVMessageBus::kBusCredentialsVariable] = "";
    const int portNumber = kt::freeLoopbackPort();
    const std::string port = std::to_string(portNumber);
    Child host({HOST_PROGRAM, "--private-broker", "--demo", "--port", port, "--quit-after", "600"}, mEnv,
               mHome.file("host.out"), mHome.file("host.err"));
    ASSERT_TRUE(says("host.out", "plug-in(s) from")) << kt::readFile(mHome.file("host.err"));
    const kt::BusLogin login = kt::readBusLogin(mHome.file("com.Kavro.kavroapp.broker-" + port + ".credentials"));
    ASSERT_TRUE(windowTitled(mXvfb.display(), "Kavro"));
    std::set<std::string> before;
    // The services, the host and the test page's client.
    ASSERT_TRUE(within(30000, [&] {
        before = presentOn(port, login);
        return before.size() > services.size() && before.count("kavro/tka/status/presence") > 0 &&
               before.count("kavro/hosttest/status/presence") > 0;
    }));
    std::string recordFile;
    for (const auto& entry : fs::directory_iterator(mHome.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("kavro-host-", 0) == 0 && entry.path().extension() == ".json") {
            recordFile = entry.path().string();
        }
    }
    auto brokerPid = [&] {
        return static_cast<pid_t>(json(kt::readFile(recordFile))["broker"].toObject()["pid"].toDouble());
    };
    const pid_t killed = brokerPid();
    ASSERT_GT(killed, 0) << recordFile;

    // The host held, the broker killed, the port taken by a listener that
    // answers nothing; then the host goes on.
    host.signal(SIGSTOP);
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    int one = 1;
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(portNumber));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(kt::eventually([&] {
        return bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(holder, 64) == 0;
    }));
    host.signal(SIGCONT);
    EXPECT_TRUE(kt::eventually([&] { return windowTitled(mXvfb.display(), "Kavro (reconnecting)"); }, 20000))
        << "the window says the bus is down";
    close(holder);

    EXPECT_TRUE(kt::eventually([&] { return windowTitled(mXvfb.display(), "Kavro"); }, 30000));
    EXPECT_TRUE(kt::eventually([&] { return brokerPid() != killed && brokerPid() > 0; }, 10000))
        << "the record names the new broker";
    std::set<std::string> after;
    EXPECT_TRUE(within(30000, [&] {
        after = presentOn(port, login);
        return std::includes(after.begin(), after.end(), before.begin(), before.end());
    }))
        << [&] {
               std::string missing;
               for (const std::string& c : before)
                   if (!after.count(c))
                       missing += c + " ";
               return missing;
           }()
        << " not back";

    // The launcher answers a request on the new broker.
    const std::string busFile = mHome.file("bus.txt");
    Child watcher(kt::busTool("mosquitto_sub", port, {"-F", kSubFormat, "-t", "kavro/launcher/#"}, login), {},
                  busFile, mHome.file("sub.err"));
    ASSERT_TRUE(kt::eventually([&] { return busRecords(busFile).count("kavro/launcher/command/ready") > 0; }, 8000));
    PVMessageBus::Launcher::PVMsgLaunchServices request;
    request.AddService("media");
    request.SetSender("hosttest");
    ASSERT_EQ(kt::run(kt::busTool("mosquitto_pub", port,
                                  {"-q", "2", "-t", "kavro/launcher/command/servicesRequired", "-m",
                                   request.SerializeAsString()},
                                  login))
                  .exitCode,
              0);
    EXPECT_TRUE(kt::eventually(
        [&] { return busRecords(busFile).count("kavro/launcher/command/servicesResponse") > 0; }, 10000));
    ASSERT_EQ(kt::run(kt::busTool("mosquitto_pub", port, {"-t", "kavro/tka/command/quit", "-m", "quit"}, login))
                  .exitCode,
              0);
    EXPECT_EQ(host.wait(30000), 0) << kt::readFile(mHome.file("host.err"));
    watcher.terminate();
    EXPECT_NE(kt::readFile(mHome.file("host.err")).find("the broker runs again on port " + port), std::string::npos);
}

TEST_F(HostRun, APluginThatDeletesItselfInCleanupGetsNoFurtherCall) {
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    installTestPlugins();
    mEnv["HOSTTEST_DELETE_IN_CLEANUP"] = "1";
    Child host({HOST_PROGRAM, "--port", std::to_string(broker.port()), "--quit-after", "1"}, mEnv,
               mHome.file("host.out"), mHome.file("host.err"));
    ASSERT_EQ(host.wait(30000), 0) << kt::readFile(mHome.file("host.err"));
    const std::vector<std::string> got = calls();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()),
              (std::vector<std::string>{"hosttest2 hidePlugin", "hosttest2 cleanup", "hosttest2 destroyed"}));
    EXPECT_EQ(std::count(got.begin(), got.end(), "hosttest destroyed"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "hosttest startShutdown"), 0);
}

// The bundle's own plug-ins (the settings, devices, sign-in and HLS player
// pages among them) load with the options they take and join the bus; a
// copy of the test plug-in that sorts first shows its page and switches to
// the HLS player page, whose channel pages run in the web engine.
TEST_F(HostRun, TheBundlesPluginsLoadShowTheirPagesAndJoinTheBus) {
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    for (const auto& entry : fs::directory_iterator(std::string(BUNDLE_ROOT) + "/Plugins")) {
        fs::copy_file(entry.path(), mRoot.file("Plugins/") + entry.path().filename().string());
    }
    for (const char* name : {"settings", "devices", "login", "larkview"}) {
        ASSERT_TRUE(fs::exists(mRoot.file("Plugins/") + name + ".kavro")) << name;
    }
    fs::copy_file(std::string(TEST_PLUGIN_DIR) + "/hosttest.kavro", mRoot.file("Plugins/aaa_hosttest.kavro"));
    mEnv["HOSTTEST_SWITCH_TO"] = "KavroLarkviewPluginMenuItem";
    mEnv["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu";
    if (geteuid() == 0) {
        mEnv["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    }
    const std::string port = std::to_string(broker.port());
    const std::string busFile = mHome.file("bus.txt");
    Child watcher(kt::busTool("mosquitto_sub", port, {"-F", kSubFormat, "-t", "kavro/#"}), {}, busFile,
                  mHome.file("sub.err"));
    const std::string shot =
        std::getenv("KAVRO_KEEP_SCREENSHOT") ? std::getenv("KAVRO_KEEP_SCREENSHOT") : mHome.file("larkview.png");
    // The sign-in option last: its built-in bundle is used.
    Child host({HOST_PROGRAM, "--port", port, "--screenshot", shot, "--quit-after", "8", "-qrc-login"}, mEnv,
               mHome.file("host.out"), mHome.file("host.err"));
    ASSERT_EQ(host.wait(60000), 0) << kt::readFile(mHome.file("host.err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    watcher.terminate();
    const std::string err = kt::readFile(mHome.file("host.err"));
    EXPECT_EQ(err.find("skipped"), std::string::npos) << err;
    EXPECT_EQ(err.find("Uncaught"), std::string::npos) << "a page script failed: " << err;
    EXPECT_EQ(err.find("Failed to open web socket server."), std::string::npos) << err;
    const std::vector<std::string> got = calls();
    EXPECT_NE(std::find(got.begin(), got.end(), "aaa_hosttest hidePlugin"), got.end()) << "switched away";

    auto bus = busRecords(busFile);
    for (const char* component : {"settings", "deviceplugin", "login", "larkview"}) {
        const auto& records = bus[std::string("kavro/") + component + "/status/presence"];
        ASSERT_GE(records.size(), 2u) << component;
        EXPECT_TRUE(json(records.front())["present"].toBool()) << component;
        EXPECT_FALSE(json(records.back())["present"].toBool()) << component;
    }
    // The test plug-in announces its own page there too.
    const auto& announced = bus["kavro/device/command/uiready"];
    EXPECT_EQ(std::count(announced.begin(), announced.end(), "deviceplugin"), 1);

    const Picture picture = probePicture(shot);
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 800);
    EXPECT_LT(picture.ymin, picture.ymax);
    EXPECT_TRUE(kt::eventually([&] { return processesOf(mRoot.path()).empty(); }, 3000));
}

TEST(RunScript, NamesMosquittoWhenItIsNotOnPath) {
    for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        ASSERT_FALSE(fs::exists(std::string(folder) + "/mosquitto")) << folder;
    }
    kt::TempDir dir;
    // /usr/sbin (mosquitto's folder) left out; a display given so that Xvfb is not needed.
    Child script({"bash", RUN_SCRIPT}, {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"DISPLAY", ":99"}}, dir.file("out"),
                 dir.file("err"));
    const int code = script.wait(120000);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
    EXPECT_NE(kt::readFile(dir.file("err")).find("mosquitto"), std::string::npos) << kt::readFile(dir.file("err"));
}

// A stop signal while the host is still starting (its broker up, the
// demonstration media being made by ffmpeg) ends it in order: nothing it
// started is left, its broker neither.
TEST_F(HostRun, ASignalWhileStartingLeavesNothingRunning) {
    installServices();
    // The broker's private configuration below the test's home, so that
    // every process of this run names that folder.
    mEnv["TMPDIR"] = mHome.path();
    const int port = kt::freeLoopbackPort();
    Child host({HOST_PROGRAM, "--demo", "--port", std::to_string(port), "--quit-after", "60"}, mEnv,
               mHome.file("host.out"), mHome.file("host.err"));
    ASSERT_TRUE(kt::eventually(
        [&] { return kt::readFile(mHome.file("host.out")).find(" (started)") != std::string::npos; }, 20000))
        << kt::readFile(mHome.file("host.err"));
    ASSERT_EQ(processesNaming(mHome.path() + "/kavro-broker-").size(), 1u) << "the broker runs";
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(60000), 0) << kt::readFile(mHome.file("host.err"));
    EXPECT_TRUE(kt::eventually([&] { return processesNaming(mHome.path()).empty(); }, 3000));
    EXPECT_EQ(processesNaming(mHome.path()), std::vector<std::string>{});
    EXPECT_EQ(processesOf(mRoot.path()), std::vector<std::string>{});
    EXPECT_FALSE(kt::portAccepts(port)) << "the broker has gone";
}

// Each service's presence as it changed on the bus: the "present" values of
// its records with repeats dropped ([true, false] for one life).
std::map<std::string, std::vector<bool>> presenceChanges(const std::string& busFile,
                                                         const std::vector<std::string>& services) {
    auto bus = busRecords(busFile);
    std::map<std::string, std::vector<bool>> out;
    for (const std::string& s : services) {
        const std::string component = s == "exporter" ? "exporter_worker" : s;
        std::vector<bool>& changes = out[component];
        for (const std::string& record : bus["kavro/" + component + "/status/presence"]) {
            const bool present = json(record)["present"].toBool();
            if (changes.empty() || changes.back() != present) {
                changes.push_back(present);
            }
        }
    }
    return out;
}

// Waits until every service's last presence record reads false.
bool presenceEnded(const std::string& busFile, const std::vector<std::string>& services) {
    return kt::eventually(
        [&] {
            for (const auto& changes : presenceChanges(busFile, services)) {
                if (changes.second.empty() || changes.second.back()) {
                    return false;
                }
            }
            return true;
        },
        10000);
}

// Every service's presence went true once and false at the end: no second
// set of services pushed the first off the broker.
void expectOneLifeEach(const std::string& busFile, const std::vector<std::string>& services) {
    EXPECT_TRUE(presenceEnded(busFile, services));
    for (const auto& changes : presenceChanges(busFile, services)) {
        EXPECT_EQ(changes.second, (std::vector<bool>{true, false})) << changes.first;
    }
}

// The program names of processes (the last part of "pid exe").
std::multiset<std::string> programsOf(const std::vector<std::string>& processes) {
    std::multiset<std::string> out;
    for (const std::string& p : processes) {
        out.insert(p.substr(p.rfind('/') + 1));
    }
    return out;
}

std::vector<std::string> brokerFolders(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("kavro-broker-", 0) == 0 || name.rfind("kavro-host-", 0) == 0) {
            out.push_back(name);
        }
    }
    return out;
}

// A host killed outright takes its broker and services along, and the next
// start on the same port starts a broker of its own and one set of services
// whose presence goes true once and false at its end; nothing of either run
// is left, the killed host's broker folder and record neither.
TEST_F(HostRun, AKilledHostTakesItsChildrenAlongAndTheNextStartsAfresh) {
    const std::vector<std::string> services = installServices();
    mEnv["TMPDIR"] = mHome.path();
    const std::string port = std::to_string(kt::freeLoopbackPort());
    std::vector<std::string> killed;
    {
        Child host({HOST_PROGRAM, "--port", port, "--quit-after", "120"}, mEnv, mHome.file("host1.out"),
                   mHome.file("host1.err"));
        ASSERT_TRUE(says("host1.out", "plug-in(s) from")) << kt::readFile(mHome.file("host1.err"));
        killed = processesOf(mRoot.path());
        ASSERT_EQ(killed.size(), services.size());
        host.signal(SIGKILL);
        ASSERT_EQ(host.wait(10000), 128 + SIGKILL);
    }

    Child host({HOST_PROGRAM, "--port", port, "--quit-after", "6"}, mEnv, mHome.file("host2.out"),
               mHome.file("host2.err"));
    ASSERT_TRUE(says("host2.out", "broker on 127.0.0.1:" + port + " (started)"))
        << kt::readFile(mHome.file("host2.out")) << kt::readFile(mHome.file("host2.err"));
    const std::string busFile = mHome.file("bus.txt");
    // As the host's user, with the credentials of the broker it started.
    const kt::BusLogin login = kt::readBusLogin(mHome.file("com.Kavro.kavroapp.broker-" + port + ".credentials"));
    Child watcher(kt::busTool("mosquitto_sub", port, {"-F", kSubFormat, "-t", "kavro/+/status/presence"}, login), {},
                  busFile, mHome.file("sub.err"));
    ASSERT_TRUE(says("host2.out", "plug-in(s) from")) << kt::readFile(mHome.file("host2.err"));
    const std::vector<std::string> running = processesOf(mRoot.path());
    EXPECT_EQ(programsOf(running), programsOf(killed)) << "one set of services";
    for (const std::string& old : killed) {
        EXPECT_EQ(std::find(running.begin(), running.end(), old), running.end()) << old << " outlived its host";
    }
    EXPECT_EQ(brokerFolders(mHome.path()).size(), 2u) << "the running host's broker folder and record only";
    EXPECT_EQ(host.wait(60000), 0) << kt::readFile(mHome.file("host2.err"));
    expectOneLifeEach(busFile, services);
    watcher.terminate();
    EXPECT_TRUE(kt::eventually([&] { return processesOf(mRoot.path()).empty(); }, 3000));
    EXPECT_EQ(processesOf(mRoot.path()), std::vector<std::string>{});
    EXPECT_EQ(processesNaming(mHome.path() + "/kavro-broker-"), std::vector<std::string>{});
    EXPECT_EQ(brokerFolders(mHome.path()), std::vector<std::string>{});
}

// Hosts on the test's broker with the bundle's services, a watcher
// recording every presence record from before the first host starts.
class SharedBrokerRun : public HostRun {
protected:
    void SetUp() override {
        HostRun::SetUp();
        ASSERT_TRUE(broker.running());
        services = installServices();
        port = std::to_string(broker.port());
        busFile = mHome.file("bus.txt");
        watcher = std::make_unique<Child>(
            kt::busTool("mosquitto_sub", port, {"-F", kSubFormat, "-t", "kavro/+/status/presence"}),
            std::map<std::string, std::string>{}, busFile, mHome.file("sub.err"));
        // It is subscribed once it has the retained record of this probe.
        ASSERT_EQ(kt::run(kt::busTool("mosquitto_pub", port, {"-r", "-t", "kavro/probe/status/presence", "-m", "{}"}))
                      .exitCode,
                  0);
        ASSERT_TRUE(
            kt::eventually([&] { return busRecords(busFile).count("kavro/probe/status/presence") > 0; }, 10000));
    }

    kt::MosquittoBroker broker;
    std::vector<std::string> services;
    std::string port;
    std::string busFile;
    std::unique_ptr<Child> watcher;
};

// Two hosts with the demonstration on two displays of a fresh home, started
// at once: both seed it (one after the other, under the folder's lock) and
// end with 0; every seeded file is whole and no temporary file is left.
TEST_F(SharedBrokerRun, TwoDemonstrationHostsStartedAtOnceOnAFreshHomeBothSeedIt) {
    kt::XvfbServer otherDisplay;
    ASSERT_TRUE(otherDisplay.start("1280x800x24"));
    std::map<std::string, std::string> env = mEnv;
    env["DISPLAY"] = otherDisplay.display();
    Child first({HOST_PROGRAM, "--demo", "--port", port, "--quit-after", "8"}, mEnv, mHome.file("first.out"),
                mHome.file("first.err"));
    Child second({HOST_PROGRAM, "--demo", "--port", port, "--quit-after", "8"}, env, mHome.file("second.out"),
                 mHome.file("second.err"));
    EXPECT_EQ(first.wait(180000), 0) << kt::readFile(mHome.file("first.err"));
    EXPECT_EQ(second.wait(180000), 0) << kt::readFile(mHome.file("second.err"));
    const std::string folder = mHome.file("share/com.Kavro.kavroapp/demo");
    const QJsonObject manifest = json(kt::readFile(folder + "/demo.json"));
    ASSERT_FALSE(manifest.isEmpty());
    const QJsonArray seeded = manifest["media"].toArray();
    ASSERT_FALSE(seeded.isEmpty());
    for (const QJsonValue& file : seeded) {
        EXPECT_FALSE(kt::probeStream(file.toString().toStdString(), "v:0")["width"].empty())
            << file.toString().toStdString();
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".part") == std::string::npos && (name[0] != '.' || name == ".seed.lock"))
            << entry.path();
    }
    watcher->terminate();
    EXPECT_TRUE(kt::eventually([&] { return processesOf(mRoot.path()).empty(); }, 3000));
}

// Two starts on one display within a second: one host runs, the other hands
// it its arguments and ends with 0; one set of services comes up, and its
// presence does not flap.
TEST_F(SharedBrokerRun, TwoStartsOnOneDisplayMakeOneHostWithOneSetOfServices) {
    Child a({HOST_PROGRAM, "--port", port, "--size", "1000x700", "--quit-after", "8"}, mEnv, mHome.file("a.out"),
            mHome.file("a.err"));
    Child b({HOST_PROGRAM, "--port", port, "--size", "1100x700", "--quit-after", "8"}, mEnv, mHome.file("b.out"),
            mHome.file("b.err"));
    const auto output = [&](const std::string& file) { return kt::readFile(mHome.file(file)); };
    const std::string handed = "a host already runs on this display (pid ";
    ASSERT_TRUE(kt::eventually(
        [&] {
            return output("a.out").find(handed) != std::string::npos ||
                   output("b.out").find(handed) != std::string::npos;
        },
        60000))
        << output("a.err") << output("b.err");
    const bool aHanded = output("a.out").find(handed) != std::string::npos;
    Child& later = aHanded ? a : b;
    const std::string laterOut = output(aHanded ? "a.out" : "b.out");
    const std::string hostOut = aHanded ? "b.out" : "a.out";
    EXPECT_EQ(later.wait(10000), 0);
    EXPECT_EQ(laterOut.find("broker on"), std::string::npos) << laterOut;
    // The running host got the later start's arguments.
    const std::string arguments = "--port " + port + " --size " + (aHanded ? "1000x700" : "1100x700");
    EXPECT_TRUE(says(hostOut, "a later start handed over: " + arguments)) << output(hostOut);
    ASSERT_TRUE(says(hostOut, "plug-in(s) from"));
    std::multiset<std::string> expected;
    for (const auto& entry : fs::directory_iterator(mRoot.file("Services"))) {
        expected.insert(entry.path().filename().string());
    }
    EXPECT_EQ(programsOf(processesOf(mRoot.path())), expected);

    Child& host = aHanded ? b : a;
    EXPECT_EQ(host.wait(60000), 0) << output(aHanded ? "b.err" : "a.err");
    expectOneLifeEach(busFile, services);
    watcher->terminate();
    EXPECT_TRUE(kt::eventually([&] { return processesOf(mRoot.path()).empty(); }, 3000));
}

// Two hosts on two displays of one broker, started at once: one of them
// starts the services, the other none (it says so) and uses them; their
// presence goes true once and false once.
TEST_F(SharedBrokerRun, TwoHostsOnTwoDisplaysStartedAtOnceRunOneSetOfServices) {
    kt::XvfbServer otherDisplay;
    ASSERT_TRUE(otherDisplay.start("1280x800x24"));
    std::map<std::string, std::string> env = mEnv;
    env["DISPLAY"] = otherDisplay.display();
    Child first({HOST_PROGRAM, "--port", port, "--quit-after", "6"}, mEnv, mHome.file("first.out"),
                mHome.file("first.err"));
    Child second({HOST_PROGRAM, "--port", port, "--quit-after", "6"}, env, mHome.file("second.out"),
                 mHome.file("second.err"));
    ASSERT_TRUE(says("first.out", "plug-in(s) from")) << kt::readFile(mHome.file("first.err"));
    ASSERT_TRUE(says("second.out", "plug-in(s) from")) << kt::readFile(mHome.file("second.err"));
    std::multiset<std::string> expected;
    for (const auto& entry : fs::directory_iterator(mRoot.file("Services"))) {
        expected.insert(entry.path().filename().string());
    }
    EXPECT_EQ(programsOf(processesOf(mRoot.path())), expected);
    EXPECT_EQ(first.wait(60000), 0) << kt::readFile(mHome.file("first.err"));
    EXPECT_EQ(second.wait(60000), 0) << kt::readFile(mHome.file("second.err"));
    const std::string notice = "another host starts the services on port " + port;
    EXPECT_NE(kt::readFile(mHome.file("first.err")).find(notice) == std::string::npos,
              kt::readFile(mHome.file("second.err")).find(notice) == std::string::npos)
        << "one of the two says so";
    expectOneLifeEach(busFile, services);
    watcher->terminate();
    EXPECT_TRUE(kt::eventually([&] { return processesOf(mRoot.path()).empty(); }, 3000));
}

// A service whose retained presence record says that it runs on the broker
// (another user's host started it) is not started a second time; the rest
// are.
TEST_F(SharedBrokerRun, AServicePresentOnTheBrokerIsNotStartedAgain) {
    const std::string present = services.front() == "exporter" ? "exporter_worker" : services.front();
    ASSERT_EQ(
        kt::run(kt::busTool("mosquitto_pub", port,
                            {"-r", "-q", "1", "-t", "kavro/" + present + "/status/presence", "-m",
                             "{\"component\":\"" + present + "\",\"present\":true,\"error\":false,\"busy\":false}"}))
            .exitCode,
        0);
    Child host({HOST_PROGRAM, "--port", port, "--quit-after", "1"}, mEnv, mHome.file("host.out"),
               mHome.file("host.err"));
    ASSERT_TRUE(says("host.out", "plug-in(s) from")) << kt::readFile(mHome.file("host.err"));
    const std::multiset<std::string> running = programsOf(processesOf(mRoot.path()));
    EXPECT_EQ(host.wait(60000), 0) << kt::readFile(mHome.file("host.err"));
    std::multiset<std::string> expected;
    std::string presentProgram;
    for (const auto& entry : fs::directory_iterator(mRoot.file("Services"))) {
        const std::string file = entry.path().filename().string();
        if (kavro::host::ServiceNameOf(file) == services.front()) {
            presentProgram = file;
        } else {
            expected.insert(file);
        }
    }
    EXPECT_EQ(running, expected) << presentProgram << " is not started";
    const std::vector<std::string> others(services.begin() + 1, services.end());
    expectOneLifeEach(busFile, others);
    watcher->terminate();
    EXPECT_EQ(presenceChanges(busFile, {services.front()})[present], std::vector<bool>{true});
}

// A service killed while the host runs is started again and comes back on
// the bus; one that dies at every start is started again a few times in a
// row, then left ended, and the window names the part that stopped. The
// host still quits with every service ended.
TEST_F(SharedBrokerRun, ADeadServiceIsStartedAgainAndOneThatKeepsDyingIsNamedToTheUser) {
    const std::string flaky = mRoot.file("Services/kavro_flaky_service");
    ASSERT_TRUE(kt::writeFile(flaky, "#!/bin/sh\necho started >>\"$0.log\"\nexit 3\n"));
    fs::permissions(flaky, fs::perms::owner_all);
    Child host({HOST_PROGRAM, "--port", port, "--quit-after", "120"}, mEnv, mHome.file("host.out"),
               mHome.file("host.err"));
    ASSERT_TRUE(says("host.out", "plug-in(s) from")) << kt::readFile(mHome.file("host.err"));
    const auto deviceProcess = [&] {
        for (const std::string& p : processesOf(mRoot.path())) {
            if (p.find("/kavro_device_service") != std::string::npos) {
                return p;
            }
        }
        return std::string();
    };
    const std::string first = deviceProcess();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(kill(std::atoi(first.c_str()), SIGKILL), 0);
    std::string second;
    EXPECT_TRUE(kt::eventually(
        [&] {
            second = deviceProcess();
            return !second.empty() && second != first;
        },
        20000));
    EXPECT_TRUE(kt::eventually([&] { return presenceChanges(busFile, {"device"})["device"] ==
                                            std::vector<bool>{true, false, true}; },
                               20000))
        << "the device service is back on the bus";

    // The one start and the restarts in a row, then the user is told.
    ASSERT_TRUE(says("host.err", "service \"flaky\" ended")) << kt::readFile(mHome.file("host.err"));
    EXPECT_EQ(lines(kt::readFile(flaky + ".log")).size(), 1u + kavro::host::Launcher::kRestartsInARow);
    const auto windows = [&] {
        return kt::run({"xwininfo", "-display", mXvfb.display(), "-root", "-tree"}).out;
    };
    EXPECT_TRUE(kt::eventually([&] { return windows().find("Kavro: flaky stopped") != std::string::npos; }, 10000))
        << windows();
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(60000), 0) << kt::readFile(mHome.file("host.err"));
    EXPECT_TRUE(kt::eventually([&] { return processesOf(mRoot.path()).empty(); }, 3000));
    EXPECT_EQ(processesOf(mRoot.path()), std::vector<std::string>{});
    watcher->terminate();
}

// The bundle the build laid out: its description, the host program, the
// stand-ins (and no test service), the plug-ins (and no test plug-in), the
// camera-arrival helper as a login item and the certificates.
TEST(Bundle, HoldsTheHostServicesPluginsLoginItemAndCertificates) {
    const std::string bundle = BUNDLE_ROOT;
    const std::string read = "import json,sys\nd=json.load(open(sys.argv[1]))\nprint(d['identifier'], d['executable'])";
    EXPECT_EQ(kt::run({"python3", "-c", read, bundle + "/bundle.json"}).out, "com.Kavro.kavroapp bin/kavro-host\n");
    EXPECT_TRUE(fs::equivalent(bundle + "/bin/kavro-host", HOST_PROGRAM));
    EXPECT_EQ(access((bundle + "/bin/kavro-host").c_str(), X_OK), 0);

    std::vector<std::string> services;
    for (const auto& entry : fs::directory_iterator(bundle + "/Services")) {
        const std::string name = entry.path().filename().string();
        services.push_back(name);
        EXPECT_EQ(access(entry.path().c_str(), X_OK), 0) << name;
    }
    std::sort(services.begin(), services.end());
    for (const char* name :
         {"alert", "analytics", "device", "identity", "media", "mediafolder", "share", "sync", "system", "update"}) {
        EXPECT_TRUE(std::binary_search(services.begin(), services.end(), std::string("kavro_") + name + "_service"))
            << name;
    }
    // The push service beside the stand-ins, and no test service.
    EXPECT_TRUE(std::binary_search(services.begin(), services.end(), std::string("Tidewell")));
    for (const std::string& name : services) {
        EXPECT_TRUE(name == "Tidewell" || name.rfind("kavro_", 0) == 0u) << name;
        EXPECT_NE(name, "kavro_echo_service") << "a test service";
    }
    ASSERT_TRUE(fs::is_directory(bundle + "/Plugins"));
    for (const auto& entry : fs::directory_iterator(bundle + "/Plugins")) {
        const std::string name = entry.path().filename().string();
        // A plug-in and its description.
        const bool description = entry.path().extension() == ".json";
        EXPECT_EQ((description ? entry.path().stem() : entry.path()).extension().string(), ".kavro") << name;
        if (description) {
            EXPECT_TRUE(fs::exists(bundle + "/Plugins/" + entry.path().stem().string())) << name;
        }
        EXPECT_NE(name.rfind("hosttest", 0), 0u) << "a test plug-in: " << name;
    }

    const std::string helper = bundle + "/Library/LoginItems/camwatch.app";
    EXPECT_EQ(kt::run({"python3", "-c", read, helper + "/bundle.json"}).out, "com.Kavro.camwatch bin/camwatch\n");
    EXPECT_EQ(access((helper + "/bin/camwatch").c_str(), X_OK), 0);

    ASSERT_TRUE(fs::is_directory(bundle + "/Resources/Certificates"));
    if (fs::exists("/etc/ssl/certs/ca-certificates.crt")) {
        EXPECT_EQ(kt::run({"cmp", "/etc/ssl/certs/ca-certificates.crt",
                           bundle + "/Resources/Certificates/curl-ca-bundle.crt"})
                      .exitCode,
                  0);
    }
}

// Each bundled plug-in's description names exactly the plug-ins whose page
// resources its pages load ("qrc-<key>:" addresses in its ui folder), so the
// host refuses a plug-in only when a page of it would miss its scripts.
TEST(Bundle, EachPluginsDescriptionNamesThePluginsItsPagesLoad) {
    // The resource keys the plug-ins register, and the host's own.
    const std::map<std::string, std::string> owners = {
        {"qrc-media", "halvane"},   {"qrc-player", "player"}, {"qrc-storyteller", "zevidazaraz"},
        {"qrc-devices", "devices"}, {"qrc-larkview", "larkview"}, {"qrc-settings", "settings"},
        {"qrc-login", "login"},     {"qrc-desktop", ""}};
    const std::regex address(R"((qrc-[a-z]+):)");
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(std::string(BUNDLE_ROOT) + "/Plugins")) {
        if (entry.path().extension() != ".kavro") {
            continue;
        }
        const std::string stem = entry.path().stem().string();
        SCOPED_TRACE(stem);
        std::set<std::string> loaded;
        for (const auto& file : fs::recursive_directory_iterator(std::string(PLUGINS_SOURCE_DIR) + "/" + stem + "/ui")) {
            const std::string ext = file.path().extension().string();
            const std::string path = file.path().string();
            if (path.find("/tests/") != std::string::npos || path.find("/testsupport/") != std::string::npos ||
                (ext != ".html" && ext != ".js" && ext != ".css")) {
                continue;
            }
            const std::string text = kt::readFile(file.path().string());
            for (auto m = std::sregex_iterator(text.begin(), text.end(), address); m != std::sregex_iterator(); ++m) {
                const auto owner = owners.find((*m)[1].str());
                ASSERT_NE(owner, owners.end()) << (*m)[1].str() << " in " << file.path();
                if (!owner->second.empty() && owner->second != stem) {
                    loaded.insert(owner->second);
                }
            }
        }
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromStdString(kt::readFile(entry.path().string() + ".json")));
        std::set<std::string> described;
        for (const QJsonValue& name : doc.object().value(QStringLiteral("loads")).toArray()) {
            described.insert(name.toString().toStdString());
        }
        EXPECT_EQ(described, loaded);
        ++checked;
    }
    EXPECT_EQ(checked, 7);
}

// The bundle's layout: "file", "tree" and "folder" lines, tab-separated.
std::vector<std::vector<std::string>> manifestLines() {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : lines(kt::readFile(BUNDLE_MANIFEST))) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        std::string field;
        while (std::getline(in, field, '\t')) {
            fields.push_back(field);
        }
        if (!fields.empty()) {
            out.push_back(fields);
        }
    }
    return out;
}

// Everything the build copies into the bundle is made before the bundle
// target lays it out: each built file the layout names is in that target's
// inputs as Ninja sees them, so building the bundle alone (as run.sh does on
// a fresh clone) makes it. Among them the retiming kit the engine loads.
TEST(Bundle, EveryBuiltFileItHoldsIsAnInputOfTheBundleTarget) {
    const kt::ProcessResult inputs = kt::run({"ninja", "-C", BUILD_DIR, "-t", "inputs", "kavro_app_bundle"});
    ASSERT_EQ(inputs.exitCode, 0) << inputs.err;
    std::vector<std::string> made = lines(inputs.out);
    std::sort(made.begin(), made.end());
    const std::string build = std::string(BUILD_DIR) + "/";
    std::vector<std::string> placed;
    for (const std::vector<std::string>& entry : manifestLines()) {
        if (entry[0] != "file") {
            continue;
        }
        ASSERT_EQ(entry.size(), 3u);
        placed.push_back(entry[1]);
        const std::string& source = entry[2];
        if (source.rfind(build, 0) == 0 && source.rfind(build + "kavro-bundle/", 0) != 0) {
            EXPECT_TRUE(std::binary_search(made.begin(), made.end(), source.substr(build.size())))
                << entry[1] << " is copied from " << source << ", which the bundle target does not build";
        }
    }
    for (const char* needed : {"bin/kavro-host", "bin/libKronosKavro.so", "bundle.json"}) {
        EXPECT_NE(std::find(placed.begin(), placed.end(), needed), placed.end()) << needed;
    }
}

// Runs the host of bundle as run.sh starts it (its demonstration, every
// plug-in and service of the bundle, no application root given) under
// strace, in env. Returns: what it failed to find below the bundle (trace
// lines of opens and program starts that met ENOENT) and the lines of its
// standard error that report a file it could not open.
std::vector<std::string> missingWhenRunFrom(const std::string& bundle, std::map<std::string, std::string> env,
                                            const kt::TempDir& home) {
    env["KAVRO_APP_ROOT"] = "";
    env["TMPDIR"] = home.path();
    env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu";
    if (geteuid() == 0) {
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    }
    // The leak checker cannot run in a traced process (a sanitizer build's
    // programs would end with its fatal error); the other checks stay on.
    const auto asan = env.find("ASAN_OPTIONS");
    const char* inherited = getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = (asan != env.end() ? asan->second : std::string(inherited ? inherited : "")) + ":detect_leaks=0";
    const std::string trace = home.file("trace.txt");
    Child host({"strace", "-f", "-Z", "-qq", "-e", "trace=openat,open,execve", "-o", trace, bundle + "/bin/kavro-host",
                "--demo", "--port", std::to_string(kt::freeLoopbackPort()), "--screenshot", home.file("shot.png"),
                "--quit-after", "20"},
               env, home.file("host.out"), home.file("host.err"));
    std::vector<std::string> missing;
    const int code = host.wait(240000);
    if (code != 0) {
        missing.push_back("the host ended with " + std::to_string(code) + ": " + kt::readFile(home.file("host.err")));
    }
    for (const std::string& line : lines(kt::readFile(home.file("host.err")))) {
        if (line.find("Failed to open") != std::string::npos || line.find("No such file") != std::string::npos) {
            missing.push_back(line);
        }
    }
    const std::string below = "\"" + bundle + "/";
    for (const std::string& line : lines(kt::readFile(trace))) {
        if (line.find(below) != std::string::npos && line.find("ENOENT") != std::string::npos) {
            missing.push_back(line);
        }
    }
    if (!fs::exists(home.file("shot.png"))) {
        missing.push_back("no screenshot");
    }
    return missing;
}

TEST_F(HostRun, FromTheBundleItFindsEveryFileItLoads) {
    if (!kt::haveProgram("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    EXPECT_EQ(missingWhenRunFrom(BUNDLE_ROOT, mEnv, mHome), std::vector<std::string>{});
}

// run.sh's build on a fresh clone: a new build folder, configured as this
// one, where only the bundle target is built. The bundle then holds every
// file its layout names, and the host started from it finds all it loads.
TEST_F(HostRun, TheBundleTargetAloneFromAFreshBuildFolderMakesAWholeBundle) {
#if defined(KAVRO_FRESH_BUILD_SKIPPED)
    GTEST_SKIP() << "built by the plain build's folder only";
#endif
    if (!kt::haveProgram("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    // Beside the other build folders, so that ccache, which sees paths
    // relative to the tree, serves this build from theirs.
    const std::string build = std::string(SOURCE_DIR) + "/build-bundle-check";
    fs::remove_all(build);
    struct Removed {
        std::string folder;
        ~Removed() { fs::remove_all(folder); }
    } removed{build};
    kt::ScopedEnv cache({{"CCACHE_BASEDIR", SOURCE_DIR}, {"CCACHE_NOHASHDIR", "1"}});
    kt::ProcessResult r =
        kt::run({CMAKE_PROGRAM, "-S", SOURCE_DIR, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=" BUILD_TYPE,
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=" BUILD_C_FLAGS, "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=" BUILD_CXX_FLAGS,
                 "-DKAVRO_TESTS=OFF", "-DKAVRO_BENCH=OFF"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    r = kt::run({CMAKE_PROGRAM, "--build", build, "--target", "kavro_app_bundle", "--parallel", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    const std::string bundle = build + "/KavroApp.app";
    int files = 0;
    for (const std::string& line : lines(kt::readFile(build + "/kavro-bundle/manifest.txt"))) {
        if (line.rfind("file\t", 0) == 0) {
            const std::string rel = line.substr(5, line.find('\t', 5) - 5);
            EXPECT_TRUE(fs::exists(bundle + "/" + rel)) << rel;
            ++files;
        }
    }
    EXPECT_GT(files, 20);
    EXPECT_TRUE(fs::exists(bundle + "/Resources/telemetrydata/Templates/Kavro_Ride_Metric/template.cdp"));
    EXPECT_EQ(missingWhenRunFrom(bundle, mEnv, mHome), std::vector<std::string>{});
}

// Every file and folder below root: relative path -> inode and whether it is a folder.
std::map<std::string, std::pair<ino_t, bool>> inodesBelow(const std::string& root) {
    std::map<std::string, std::pair<ino_t, bool>> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) == 0) {
            out[fs::relative(entry.path(), root).string()] = {st.st_ino, S_ISDIR(st.st_mode)};
        }
    }
    return out;
}

// A host runs from a bundle (its plug-ins and services started) while the
// build lays the bundle out again: a layout with nothing changed touches
// nothing; with every file changed, each is replaced by a rename (a new
// inode, never a moment missing, which a watcher checks throughout) and no
// folder is made again; a file the build no longer makes goes. The host runs
// on and ends normally.
TEST_F(HostRun, ARelayoutWhileTheHostRunsReplacesOnlyWhatChangedByRenames) {
    kt::TempDir bundle;
    const std::string staging = mHome.file("staging");
    const auto layOut = [&] { return kt::run({"python3", LAYOUT_SCRIPT, BUNDLE_MANIFEST, bundle.path(), staging}); };
    kt::ProcessResult r = layOut();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto first = inodesBelow(bundle.path());
    ASSERT_TRUE(fs::exists(bundle.file("Plugins/player.kavro")));
    r = layOut();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(inodesBelow(bundle.path()), first) << "a layout with nothing changed touched the bundle";

    mEnv["KAVRO_APP_ROOT"] = "";
    mEnv["TMPDIR"] = mHome.path();
    mEnv["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu";
    if (geteuid() == 0) {
        mEnv["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    }
    Child host({bundle.file("bin/kavro-host"), "--port", std::to_string(kt::freeLoopbackPort()), "--quit-after", "30"},
               mEnv, mHome.file("host.out"), mHome.file("host.err"));
    ASSERT_TRUE(kt::eventually([&] { return processesOf(bundle.path() + "/Services/").size() >= 5; }, 60000))
        << kt::readFile(mHome.file("host.err"));

    // Every file older than its source; one the build does not make.
    std::vector<std::string> files;
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const auto& item : first) {
        if (!item.second.second) {
            files.push_back(bundle.file(item.first));
            ASSERT_EQ(utimensat(AT_FDCWD, files.back().c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << item.first;
        }
    }
    ASSERT_TRUE(kt::writeFile(bundle.file("Plugins/gone.kavro"), "left from an earlier build"));
    std::atomic<bool> done{false};
    std::vector<std::string> missing;
    std::thread watcher([&] {
        while (!done) {
            for (const std::string& file : files) {
                struct stat st {};
                if (lstat(file.c_str(), &st) != 0) {
                    missing.push_back(file);
                }
            }
        }
    });
    r = layOut();
    done = true;
    watcher.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(missing, std::vector<std::string>{});
    const auto second = inodesBelow(bundle.path());
    EXPECT_EQ(second.size(), first.size());
    for (const auto& item : first) {
        SCOPED_TRACE(item.first);
        ASSERT_EQ(second.count(item.first), 1u);
        if (item.second.second) {
            EXPECT_EQ(second.at(item.first).first, item.second.first) << "a folder was made again";
        } else {
            EXPECT_NE(second.at(item.first).first, item.second.first) << "a file was written in place";
        }
    }
    EXPECT_FALSE(fs::exists(bundle.file("Plugins/gone.kavro")));
    EXPECT_EQ(host.wait(90000), 0) << kt::readFile(mHome.file("host.err"));
    EXPECT_EQ(kt::readFile(mHome.file("host.err")).find("No such file"), std::string::npos)
        << kt::readFile(mHome.file("host.err"));
    EXPECT_TRUE(kt::eventually([&] { return processesOf(bundle.path()).empty(); }, 3000));
}

// run.sh without a desktop session starts a private Xvfb, says so (and,
// unless the run takes a picture or ends by itself, how to take a picture
// and stop), hands the host that display and its options, and stops Xvfb at
// the end; the build's progress goes to its log, a failed build shows its
// end. The copy's install and build steps are stand-ins (nothing is
// installed or built), and so is the host, which prints what it got.
TEST(RunScript, WithoutADesktopSessionStartsXvfbAndSaysHowToSeeAndStop) {
    if (!kt::haveProgram("Xvfb") || !kt::haveProgram("ffmpeg") ||
        !(kt::haveProgram("mosquitto") || fs::exists("/usr/sbin/mosquitto"))) {
        GTEST_SKIP() << "run.sh would install its packages first";
    }
    struct Case {
        std::vector<std::string> options;
        bool hints;
        bool buildFails;
    };
    for (const Case& c :
         {Case{{}, true, false}, Case{{"--screenshot", "/tmp/x.png", "--quit-after", "1"}, false, false},
          Case{{"--quit-after", "1"}, false, true}}) {
        std::string given;
        for (const std::string& o : c.options) {
            given += " " + o;
        }
        SCOPED_TRACE(given);
        kt::TempDir tree;
        fs::create_directories(tree.file("scripts"));
        fs::create_directories(tree.file("build/KavroApp.app/bin"));
        fs::copy_file(RUN_SCRIPT, tree.file("scripts/run.sh"));
        ASSERT_TRUE(kt::writeFile(tree.file("scripts/deps.sh"), "#!/bin/sh\nexit 0\n"));
        ASSERT_TRUE(kt::writeFile(tree.file("scripts/build.sh"),
                                  std::string("#!/bin/sh\necho '[1/2] Building object'\necho 'error: the last words'\n"
                                              "exit ") +
                                      (c.buildFails ? "1" : "0") + "\n"));
        const std::string host = tree.file("build/KavroApp.app/bin/kavro-host");
        // The host also names the script's Xvfb: its sibling of that name.
        ASSERT_TRUE(kt::writeFile(host, R"sh(#!/bin/sh
echo "host on $DISPLAY with: $*"
for s in /proc/[0-9]*/stat; do
  read -r pid name state parent rest 2>/dev/null <"$s" || continue
  [ "$name" = "(Xvfb)" ] && [ "$parent" = "$PPID" ] && echo "server pid $pid"
done
exit 0
)sh"));
        for (const std::string& script : {tree.file("scripts/deps.sh"), tree.file("scripts/build.sh"), host}) {
            ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        }
        const std::string path =
            std::string("/usr/sbin:") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        std::vector<std::string> command = {"bash", tree.file("scripts/run.sh")};
        command.insert(command.end(), c.options.begin(), c.options.end());
        Child script(command, {{"PATH", path}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, tree.file("out"),
                     tree.file("err"));
        const int code = script.wait(60000);
        const std::string out = kt::readFile(tree.file("out"));
        const std::string err = kt::readFile(tree.file("err"));
        EXPECT_EQ(out.find("[1/2] Building"), std::string::npos) << out;
        if (c.buildFails) {
            EXPECT_EQ(code, 4);
            EXPECT_NE(err.find("error: the last words"), std::string::npos) << err;
            EXPECT_NE(err.find("build/run-build.log"), std::string::npos) << err;
            EXPECT_EQ(out.find("host on"), std::string::npos) << out;
            continue;
        }
        ASSERT_EQ(code, 0) << err;
        EXPECT_EQ(err, "");
        EXPECT_NE(kt::readFile(tree.file("build/run-build.log")).find("[1/2] Building"), std::string::npos);
        EXPECT_NE(out.find("no desktop session"), std::string::npos) << out;
        EXPECT_EQ(out.find("--screenshot /tmp/kavro.png --quit-after 20") != std::string::npos, c.hints) << out;
        EXPECT_EQ(out.find("to stop, press Ctrl-C") != std::string::npos, c.hints) << out;
        const size_t at = out.find("host on :");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string display = out.substr(at + 9, out.find(' ', at + 9) - at - 9);
        EXPECT_NE(out.find("with: --demo" + given + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("DISPLAY=:" + display + ")"), std::string::npos) << out;
        // Other tests start servers all the while and take freed display
        // numbers at once, so the socket may be another server's by now:
        // what stops is this one's process.
        const size_t pidAt = out.find("server pid ");
        ASSERT_NE(pidAt, std::string::npos) << out;
        const pid_t server = pid_t(std::atol(out.c_str() + pidAt + 11));
        ASSERT_GT(server, 0) << out;
        EXPECT_TRUE(kt::eventually([&] { return kill(server, 0) != 0 && errno == ESRCH; }, 30000))
            << "Xvfb :" << display << " (pid " << server << ") still runs after the script";
    }
}

}  // namespace
