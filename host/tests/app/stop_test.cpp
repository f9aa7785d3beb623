// kavro-host run as a user starts it (--demo on a private Xvfb, a temporary
// home, its own broker, the bundle's plug-ins and its services but the
// device stand-in, whose camera would take the library's place on the
// screen), driven as a person drives it: the pointer moved and clicked
// through the X server's test extension on what the screen shows, the
// screen read back with XGetImage, the host's memory read from /proc and
// its processes from its record in the runtime folder.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Demo.h"
#include "HostRunPlace.h"
#include "kavro/testing/Support.h"
// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace kt = kavro::testing;
namespace fs = std::filesystem;

constexpr int kScreenWidth = 1600, kScreenHeight = 1000;

// The X server's test extension, loaded at run time (the library is there
// without its development files): fakes pointer motion and buttons as the
// server's own input.
class FakeInput {
public:
    explicit FakeInput(Display* display) : mDisplay(display) {
        // Kept loaded: the extension's hooks on the display run when it closes.
        mLibrary = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (mLibrary) {
            mMotion = reinterpret_cast<Motion>(dlsym(mLibrary, "XTestFakeMotionEvent"));
            mButton = reinterpret_cast<Button>(dlsym(mLibrary, "XTestFakeButtonEvent"));
        }
    }
    ~FakeInput() {
        if (mLibrary) {
            dlclose(mLibrary);
        }
    }
    bool usable() const { return mMotion && mButton; }
    void click(int x, int y, int times = 1) {
        mMotion(mDisplay, -1, x, y, 0);
        for (int i = 0; i < times; ++i) {
            mButton(mDisplay, 1, True, 0);
            mButton(mDisplay, 1, False, 0);
        }
        XFlush(mDisplay);
    }
    void doubleClick(int x, int y) { click(x, y, 2); }

private:
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, int, unsigned long);
    Display* mDisplay;
    void* mLibrary = nullptr;
    Motion mMotion = nullptr;
    Button mButton = nullptr;
};

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int pixels = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The screen as 0xRRGGBB pixels, empty when it cannot be read.
std::vector<unsigned long> Screen(Display* display) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, kScreenWidth, kScreenHeight, AllPlanes,
                              ZPixmap);
    std::vector<unsigned long> pixels;
    if (image) {
        pixels.reserve(size_t(kScreenWidth) * kScreenHeight);
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
            }
        }
        XDestroyImage(image);
    }
    return pixels;
}

struct Point {
    int x, y;
};

// The middle of the first line of light text in the window's left column
// below the page's header (the window at the screen's corner): the
// library's sidebar colour runs up the window's left edge from its foot to
// the header's lower edge, and the sidebar's first item is the first run
// of rows with light pixels below it. None while no such column shows.
std::optional<Point> FirstSidebarItem(Display* display) {
    const std::vector<unsigned long> screen = Screen(display);
    constexpr int kWindowHeight = 800, kColumn = 200;
    if (screen.empty()) {
        return std::nullopt;
    }
    const auto at = [&](int x, int y) { return screen[size_t(y) * kScreenWidth + x]; };
    const unsigned long sidebar = at(2, kWindowHeight - 10);
    int top = kWindowHeight - 10;
    while (top > 0 && at(2, top - 1) == sidebar) {
        --top;
    }
    const auto light = [](unsigned long p) {
        return ((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) > 150 && (p & 0xff) > 150;
    };
    int first = -1, last = -1, left = kColumn, right = -1;
    for (int y = top; y < kWindowHeight - 10 && (first < 0 || last == y - 1); ++y) {
        for (int x = 0; x < kColumn; ++x) {
            if (light(at(x, y))) {
                first = first < 0 ? y : first;
                last = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (top < 20 || top > kWindowHeight / 2 || first < 0) {
        return std::nullopt;
    }
    return Point{(left + right) / 2, (first + last) / 2};
}

// The bounds of the screen's magenta pixels (red and blue high, green low),
// none when fewer than a 40x20 patch's worth show.
std::optional<Box> MagentaOnScreen(Display* display) {
    const std::vector<unsigned long> screen = Screen(display);
    Box box{kScreenWidth, kScreenHeight, -1, -1, 0};
    for (size_t i = 0; i < screen.size(); ++i) {
        const unsigned long p = screen[i];
        const int x = int(i % kScreenWidth), y = int(i / kScreenWidth);
        if (((p >> 16) & 0xff) > 200 && (p & 0xff) > 200 && ((p >> 8) & 0xff) < 60) {
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
            ++box.pixels;
        }
    }
    return box.pixels >= 40 * 20 ? std::optional<Box>(box) : std::nullopt;
}

// Asks `done` every 100 ms until it holds or timeoutMs has passed by the
// clock. Returns: its last answer.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// The process's resident memory in kB (VmRSS), 0 when unreadable.
long ResidentKb(pid_t pid) {
    const std::string status = kt::readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// Starts argv with standard input from /dev/null and its output in files.
// Returns: its pid, -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// An application root beside the bundle's: its folders but Services, which
// holds each of the bundle's services but the device stand-in.
bool RootWithoutDevices(const std::string& root) {
    std::error_code ec;
    fs::create_directories(root + "/Services", ec);
    for (const auto& entry : fs::directory_iterator(BUNDLE_ROOT, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "Services") {
            fs::create_symlink(entry.path(), root + "/" + name, ec);
        }
    }
    for (const auto& entry : fs::directory_iterator(BUNDLE_ROOT "/Services", ec)) {
        if (entry.path().filename() != "kavro_device_service") {
            fs::create_symlink(entry.path(), root + "/Services/" + entry.path().filename().string(), ec);
        }
    }
    return !ec;
}

// The pids of the host's record (the host, its broker, its services).
std::vector<pid_t> RecordedPids(const std::string& record) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(record))).object();
    std::vector<pid_t> pids;
    for (const QJsonValue& v : o[QStringLiteral("services")].toArray()) {
        pids.push_back(v.toObject()[QStringLiteral("pid")].toInt());
    }
    if (o.contains(QStringLiteral("broker"))) {
        pids.push_back(o[QStringLiteral("broker")].toObject()[QStringLiteral("pid")].toInt());
    }
    return pids;
}

// A movie of 20 s, 320x240 H.264, every frame a magenta key frame of the
// same size (the encoder's note, a first frame's extra, taken out), whose sample-size table then claims 40,000,000 frames of that
// size without a sync-sample table: ffprobe still reads 20 s, and ffmpeg
// still draws its first frame (the library's thumbnail), but its bytes hold
// 600 frames. Double-clicked in the library, the host shows it as not
// playable or plays it, within 256 MiB more resident memory than before (a
// per-frame table of the claim would need at least 8 bytes a frame,
// 320 MB), and SIGTERM ends the host, its broker and its services within
// 5 s.
TEST(HostStop, AMovieClaimingMoreFramesThanItHoldsLeavesTheHostAnsweringAndStoppable) {
    HostRunPlace place(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24");
    ASSERT_TRUE(place.started());
    const std::string root = place.home() + "/Kavro.app";
    ASSERT_TRUE(RootWithoutDevices(root));
    place.set("KAVRO_APP_ROOT", root);

    const std::string media = kavro::host::DemoFolder() + "/media";
    fs::create_directories(media);
    const std::string honest = place.home() + "/honest.mov";
    const std::string movie = media + "/Claimed_0001.mov";
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=c=0xFF00FF:size=320x240:rate=30", "-t", "20", "-c:v",
                            "libx264", "-g", "1", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-bsf:v",
                            "filter_units=remove_types=6", honest}));
    ASSERT_EQ(kt::run({"python3", CLAIM_FRAMES_SCRIPT, honest, movie, "40000000"}).exitCode, 0);
    ASSERT_NEAR(std::atof(kt::probeStream(movie, "v:0")["duration"].c_str()), 20.0, 0.1);

    const std::unique_ptr<Display, int (*)(Display*)> opened(XOpenDisplay(place.display().c_str()), XCloseDisplay);
    Display* display = opened.get();
    ASSERT_NE(display, nullptr);
    FakeInput input(display);
    ASSERT_TRUE(input.usable()) << "no X test extension library";

    const pid_t host = Spawn({HOST_PROGRAM, "--demo", "--port", std::to_string(kt::freeLoopbackPort())},
                             place.home() + "/host.out", place.home() + "/host.err");
    ASSERT_GT(host, 0);
    const auto reap = [&] {
        kill(host, SIGKILL);
        waitpid(host, nullptr, 0);
    };
    const std::string record = place.home() + "/run/kavro-host-" + std::to_string(host) + ".json";

    // The library's media, from its sidebar's first item, show the movie's
    // thumbnail.
    std::optional<Point> sidebarItem;
    std::optional<Box> tile;
    if (!WaitFor([&] { return (sidebarItem = FirstSidebarItem(display)).has_value(); }, 60000)) {
        reap();
        FAIL() << "the library shows no sidebar\n" << kt::readFile(place.home() + "/host.err");
    }
    input.click(sidebarItem->x, sidebarItem->y);
    if (!WaitFor([&] { return (tile = MagentaOnScreen(display)).has_value(); }, 30000)) {
        reap();
        FAIL() << "the library shows no thumbnail of the movie\n" << kt::readFile(place.home() + "/host.err");
    }
    const std::vector<pid_t> children = RecordedPids(record);
    EXPECT_GE(children.size(), 2u) << kt::readFile(record);
    const long before = ResidentKb(host);
    EXPECT_GT(before, 0);

    input.doubleClick(tile->left + tile->width() / 2, tile->top + tile->height() / 2);
    // The player takes the library's place: the thumbnail goes, or the
    // movie's frame shows larger than it.
    long most = before;
    const bool moved = WaitFor(
        [&] {
            most = std::max(most, ResidentKb(host));
            const std::optional<Box> now = MagentaOnScreen(display);
            return !now || now->width() > tile->width() + 8;
        },
        30000);
    EXPECT_TRUE(moved) << "the library still shows the thumbnail after the double click";
    EXPECT_LT(most - before, 256 * 1024) << "resident memory rose from " << before << " kB to " << most << " kB";

    ASSERT_EQ(kill(host, SIGTERM), 0);
    int status = -1;
    const bool ended = kt::eventually([&] { return waitpid(host, &status, WNOHANG) == host; }, 5000);
    if (!ended) {
        reap();
    }
    EXPECT_TRUE(ended) << "the host was still running 5 s after SIGTERM";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (pid_t child : children) {
        EXPECT_TRUE(kt::processGone(child)) << "pid " << child << " outlived the host";
    }
}

}  // namespace
