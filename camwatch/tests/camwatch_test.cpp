/*
 * Exercises the camera-watching helper at three levels: an AppDelegate asked directly about
 * devices and bundles, the same delegate run by an Application loop on a second thread, and the
 * built program as a child process. Bundles lays out a host and a helper bundle in a temporary
 * folder; the host's executable is a script that appends to a marker, so the number of launches is
 * read back as a line count. In the threaded tests devices go from the test thread into a queued
 * event source, and the delegate answers with a launch or a log line. Because launches and log
 * lines come later than the call that caused them, tests poll for them and make exact checks after
 * the loop has stopped.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>

#include "kavro/camwatch/AppDelegate.h"
#include "kavro/compat/Folders.h"
#include "kavro/compat/UserDefaults.h"
#include "kavro/testing/Support.h"

extern char** environ;

namespace cw = kavro::camwatch;
namespace kc = kavro::compat;
namespace kt = kavro::testing;

namespace {

// ASSERT_TRUE returns from this helper only, so after a failure the calling test is marked failed
// but runs on.
void folder(const std::string& path) {
    ASSERT_TRUE(kc::MakeFolders(path)) << path;
}

// Counts newline characters, so a line whose newline has not been written yet does not count.
int lineCount(const std::string& path) {
    const std::string text = kt::readFile(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A host bundle whose executable appends a line to a marker file, with the
// helper's bundle two folder levels below it:
//   Host.app/bundle.json, Host.app/bin/host,
//   Host.app/Library/LoginItems/camwatch.app/bundle.json
class Bundles {
public:
    // Without a host, Host.app still exists as the parent folder of the helper but has no
    // bundle.json, so no identifier can be read from it.
    explicit Bundles(bool withHost = true) {
        host_ = dir_.file("Host.app");
        helper_ = host_ + "/Library/LoginItems/camwatch.app";
        folder(helper_);
        EXPECT_TRUE(kt::writeBundle(helper_, cw::kCamwatchBundleIdentifier));
        if (withHost) {
            EXPECT_TRUE(kt::writeBundle(host_, "com.Kavro.kavroapp", "bin/host"));
            folder(host_ + "/bin");
            // The script appends, so repeated launches add up in one file; the quotes keep a
            // marker path with spaces in one piece.
            EXPECT_TRUE(kt::writeFile(host_ + "/bin/host", "#!/bin/sh\necho launched >> '" + marker() + "'\n"));
            // The script can be executed as a program only with its execute bits set.
            chmod((host_ + "/bin/host").c_str(), 0755);
        }
    }
    const std::string& helper() const { return helper_; }
    std::string marker() const { return dir_.file("marker"); }
    std::string card(const std::string& name) const { return dir_.file(name); }

private:
    kt::TempDir dir_;
    std::string host_;
    std::string helper_;
};

// A mounted card without the PTP capability, so it is judged by the folders on its volume. The
// identifier is derived from the volume: two calls with the same path describe the same device,
// which the repeated arrival below relies on.
kc::ICDevice card(const std::string& volume) {
    kc::ICDevice d;
    d.type = kc::ICDeviceTypeCamera | kc::ICDeviceLocationTypeLocal;
    d.name = "CARD";
    d.volumePath = volume;
    d.identifier = "mount:" + volume;
    return d;
}

// A camera that accepts PTP commands and has no volume path; its vendor id decides the match.
kc::ICDevice ptpCamera(uint32_t vendor) {
    kc::ICDevice d;
    d.type = kc::ICDeviceTypeCamera | kc::ICDeviceLocationTypeLocal;
    d.name = "Camera";
    d.capabilities.push_back(kc::ICCameraDeviceCanAcceptPTPCommands);
    d.usbVendorID = vendor;
    return d;
}

// The helper's application loop on a thread of its own, fed by a queued
// event source.
class RunningHelper {
public:
    // The thread starts in the body, when every member is constructed, including those declared
    // after thread_. The constructor returns once the event source exists, so a test can call
    // arrive() straight away.
    explicit RunningHelper(const Bundles& bundles) {
        cw::AppDelegate::Options o;
        o.bundlePath = bundles.helper();
        o.makeEventSource = [this] {
            auto s = std::make_unique<kc::QueuedDeviceEventSource>();
            // Keeps a plain pointer for arrive(); ownership goes to the caller of the factory.
            source_ = s.get();
            return s;
        };
        // Called while the loop runs on the other thread, hence the lock shared with log().
        o.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(line);
        };
        delegate_ = std::make_unique<cw::AppDelegate>(o);
        thread_ = std::thread([this] { result_ = app_.run(*delegate_); });
        EXPECT_TRUE(kt::eventually([this] { return ready(); }));
    }
    // Joins the thread before any member is destroyed, since the loop uses app_, delegate_ and the
    // log.
    ~RunningHelper() { stop(); }

    // Valid only between construction and stop(), while the delegate still holds the source.
    void arrive(const kc::ICDevice& d) { source_.load()->add(d); }
    // May be called repeatedly: after the first join the thread is no longer joinable, so later
    // calls just return the stored result. result_ needs no lock because it is read after the
    // join.
    int stop() {
        if (thread_.joinable()) {
            app_.terminate();
            thread_.join();
        }
        return result_;
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    cw::AppDelegate& delegate() { return *delegate_; }

private:
    // Also true when the loop has been told to end, because a source may then never be made and
    // waiting for one would only run into the timeout.
    bool ready() {
        std::lock_guard<std::mutex> lock(mutex_);
        return source_ != nullptr || app_.isTerminating();
    }

    kc::Application app_;
    std::unique_ptr<cw::AppDelegate> delegate_;
    std::atomic<kc::QueuedDeviceEventSource*> source_{nullptr};
    std::thread thread_;
    // Stays -1 until the loop returns; Application::run() itself gives 0 or 1.
    int result_ = -1;
    std::mutex mutex_;
    std::vector<std::string> log_;  // guarded by mutex_
};

TEST(CameraTest, CardsAndCamerasThatStartTheHost) {
    kt::TempHome home;
    Bundles b;
    const std::string plain = b.card("plain"), kavro = b.card("kavro"), id = b.card("id"), misc = b.card("misc"),
                      other = b.card("other");
    folder(plain + "/DCIM/100ABCDE");
    folder(kavro + "/DCIM/100ABCDE");
    folder(kavro + "/DCIM/100KAVRO");
    folder(id + "/DCIM");
    ASSERT_TRUE(kt::writeFile(id + "/DCIM/0x00010001", ""));  // any entry counts, not only folders
    // The plain card shows that 100ABCDE does not match by itself, so a match on this card comes
    // from MISC/VERSION.TXT.
    folder(misc + "/DCIM/100ABCDE");
    folder(misc + "/MISC");
    ASSERT_TRUE(kt::writeFile(misc + "/MISC/VERSION.TXT", "1.0"));
    // A longer name that merely begins with version.txt must not count.
    folder(other + "/MISC/version.txt.bak");

    // This delegate is never run by an Application; the checks need only its bundle path and the
    // settings.
    cw::AppDelegate::Options o;
    o.bundlePath = b.helper();
    cw::AppDelegate d(o);
    struct Case {
        const char* what;
        kc::ICDevice device;
        bool match;
    } cases[] = {
        {"100KAVRO in DCIM", card(kavro), true},
        {"only 100ABCDE, no MISC", card(plain), false},
        {"0x00010001 in DCIM", card(id), true},
        {"MISC/VERSION.TXT", card(misc), true},
        {"no version.txt", card(other), false},
        {"no such volume", card(b.card("absent")), false},
        {"no volume at all", card(""), false},
        {"relative volume", card("kavro"), false},
        {"PTP camera of the maker", ptpCamera(cw::kDefaultMakerUSBVendorID), true},
        {"PTP camera of another maker", ptpCamera(0x04A9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(d.isKavroDevice(c.device), c.match);
    }
    // A PTP camera is judged by its vendor id alone, whatever its card holds.
    kc::ICDevice foreign = ptpCamera(0x04A9);
    foreign.volumePath = kavro;
    EXPECT_FALSE(d.isKavroDevice(foreign));
    kc::ICDevice ours = ptpCamera(cw::kDefaultMakerUSBVendorID);
    ours.volumePath = plain;
    EXPECT_TRUE(d.isKavroDevice(ours));
    // Without the camera bit nothing is looked at.
    kc::ICDevice scanner = card(kavro);
    scanner.type = kc::ICDeviceTypeScanner | kc::ICDeviceLocationTypeLocal;
    EXPECT_FALSE(d.isKavroDevice(scanner));

    // The vendor id is a setting of the helper's suite.
    ASSERT_TRUE(kc::UserDefaultsSuite(cw::kCamwatchBundleIdentifier)
                    .Set(cw::kMakerUSBVendorIDKey, kc::DefaultsValue::Int(0x04A9)));
    EXPECT_EQ(d.makerUSBVendorID(), 0x04A9u);
    EXPECT_TRUE(d.isKavroDevice(ptpCamera(0x04A9)));
    // A negative setting falls back to the default instead of wrapping round to 4294967295.
    ASSERT_TRUE(
        kc::UserDefaultsSuite(cw::kCamwatchBundleIdentifier).Set(cw::kMakerUSBVendorIDKey, kc::DefaultsValue::Int(-1)));
    EXPECT_EQ(d.makerUSBVendorID(), cw::kDefaultMakerUSBVendorID);
}

// From Host.app/Library/LoginItems/camwatch.app, dropping camwatch.app, LoginItems and Library
// leaves Host.app, whose bundle.json holds the identifier.
TEST(CameraTest, ParentBundleIdIsThreeComponentsUp) {
    Bundles b;
    cw::AppDelegate::Options o;
    o.bundlePath = b.helper();
    EXPECT_EQ(cw::AppDelegate(o).parentBundleID(), std::optional<std::string>("com.Kavro.kavroapp"));
    // One level deeper, three steps up end at Host.app/Library, which has no bundle.json.
    o.bundlePath = b.helper() + "/extra";
    EXPECT_EQ(cw::AppDelegate(o).parentBundleID(), std::nullopt);
    // A path with fewer than three components has no such parent.
    o.bundlePath = "/a";
    EXPECT_EQ(cw::AppDelegate(o).parentBundleID(), std::nullopt);
}

TEST(Arrivals, MatchingDevicesLaunchTheHostOnceEach) {
    kt::TempHome home;
    Bundles b;
    const std::string kavro = b.card("kavro"), plain = b.card("plain");
    folder(kavro + "/DCIM/100KAVRO");
    folder(plain + "/DCIM/100ABCDE");

    RunningHelper helper(b);
    ASSERT_NE(helper.delegate().deviceBrowser(), nullptr);
    EXPECT_EQ(helper.delegate().deviceBrowser()->browsedDeviceTypeMask(), 0x101u);
    helper.arrive(card(plain));
    helper.arrive(ptpCamera(0x04A9));
    helper.arrive(card(kavro));
    helper.arrive(ptpCamera(cw::kDefaultMakerUSBVendorID));
    // The host runs as a detached process, so its line appears some time after arrive() returns.
    // The wait accepts more than two lines; a surplus is caught by the exact count at the end.
    ASSERT_TRUE(kt::eventually([&] { return lineCount(b.marker()) >= 2; }));
    // A device reported again is tested again.
    helper.arrive(card(kavro));
    ASSERT_TRUE(kt::eventually([&] { return lineCount(b.marker()) >= 3; }));
    helper.arrive(card(plain));
    EXPECT_EQ(helper.stop(), 0);
    // One line each for the card, the maker's PTP camera and the card's second arrival.
    EXPECT_EQ(lineCount(b.marker()), 3);
    EXPECT_TRUE(helper.log().empty());
    EXPECT_EQ(helper.delegate().deviceBrowser(), nullptr);  // stopped and released
}

TEST(Arrivals, MissingHostBundleWritesTheLogLine) {
    kt::TempHome home;
    Bundles b(false);
    const std::string kavro = b.card("kavro");
    folder(kavro + "/DCIM/100KAVRO");
    RunningHelper helper(b);
    helper.arrive(card(kavro));
    ASSERT_TRUE(kt::eventually([&] { return !helper.log().empty(); }));
    // Stopping first means no further line can be added, so the comparison also proves that there
    // was exactly one.
    helper.stop();
    EXPECT_EQ(helper.log(), std::vector<std::string>{"Failed to launch parent app (null)"});
}

TEST(Arrivals, HostBundleWithoutExecutableWritesTheLogLineWithItsIdentifier) {
    kt::TempHome home;
    Bundles b(false);
    // The identifier can be read but the executable it names does not exist, so the launch fails
    // later than in the test above and the message can name the host.
    ASSERT_TRUE(kt::writeBundle(b.card("Host.app"), "com.Kavro.kavroapp", "bin/missing"));
    RunningHelper helper(b);
    helper.arrive(ptpCamera(cw::kDefaultMakerUSBVendorID));
    ASSERT_TRUE(kt::eventually([&] { return !helper.log().empty(); }));
    helper.stop();
    EXPECT_EQ(helper.log(), std::vector<std::string>{"Failed to launch parent app com.Kavro.kavroapp"});
}

// True once a running instance holds the helper's registration (its
// signal handlers are in place by then).
bool registered() {
    kc::RunningApplication::Outcome outcome;
    kc::RunningApplication::Register(cw::kCamwatchBundleIdentifier, outcome);
    return outcome == kc::RunningApplication::Outcome::AlreadyRunning;
}

// Starts the program without waiting, with its standard error on errFd. Returns -1 on failure;
// otherwise the caller must reap the child with waitpid().
pid_t spawn(const std::string& program, int errFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made by dup2 does not carry close-on-exec, so a descriptor opened with
    // O_CLOEXEC still reaches the child as descriptor 2.
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    // argv takes pointers to writable characters, so the path is copied and terminated here.
    std::vector<char> p(program.begin(), program.end());
    p.push_back('\0');
    char* argv[] = {p.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The built program with the real udev and mount-table source: a second
// instance quits at once, the first keeps watching and ends cleanly on
// SIGTERM.
TEST(Program, SingleInstanceAndCleanTermination) {
    kt::TempHome home;
    Bundles b;
    kt::ScopedEnv env;
    // Set before the first spawn, because children get a copy of this process's environment when
    // they start.
    env.set("KAVRO_APP_ROOT", b.helper());
    const std::string errFile = b.card("stderr");
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(errFd, 0);

    const pid_t first = spawn(CAMWATCH_PROGRAM, errFd);
    ASSERT_GT(first, 0);
    // Without this wait the second instance could register first, or SIGTERM could arrive before
    // the handler is installed and kill the process.
    ASSERT_TRUE(kt::eventually(registered));

    kt::ProcessResult second = kt::run({CAMWATCH_PROGRAM});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_FALSE(kt::processGone(first));  // the first keeps watching

    ASSERT_EQ(kill(first, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    // Tells a normal return from death by the signal, for which WIFEXITED is false.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(errFd);
    // Nothing on this machine is one of the maker's cards.
    EXPECT_EQ(kt::readFile(b.marker()), "");
    EXPECT_EQ(kt::readFile(errFile), "");

    // With the first gone, a new instance starts watching and SIGINT ends it.
    const pid_t third = spawn(CAMWATCH_PROGRAM, 2);
    ASSERT_GT(third, 0);
    ASSERT_TRUE(kt::eventually(registered));
    EXPECT_FALSE(kt::processGone(third));
    ASSERT_EQ(kill(third, SIGINT), 0);
    ASSERT_EQ(waitpid(third, &status, 0), third);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
