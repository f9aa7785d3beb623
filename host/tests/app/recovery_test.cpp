// The running host recovering from a service or its broker killed during an
// import: a private Xvfb (xcb), the broker the host starts and keeps (as
// kavro-host does), the bundle's stand-ins started by the host's launcher with the demonstration's words (and a pause between files
// that the test asks for, so that the kill lands while the import runs), the
// bundle's plug-ins in the host window. The demonstration camera carries 24
// more photos made with ffmpeg. After SIGKILL of the device service, and then
// of the media service, during one import started on the devices page, each
// service is back, the import ends on the pages, every card file has a copy
// in the import folder equal to it by sha256sum, and the media library's
// state file names every copy; the same after the broker is killed twice
// during an import, while the window's title tells that the bus is down. An
// import into a read-only folder, and one onto a disk that fills during it,
// is told on the library page, where the user went after starting it.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QAction>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppStart.h"
#include "Broker.h"
#include "BrokerKeeper.h"
#include "Demo.h"
#include "HostWindow.h"
#include "Launcher.h"
#include "kavro/msgbus/BusCredentials.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"
// Last: Xlib's macros clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

namespace fs = std::filesystem;
namespace kt = kavro::testing;
using kavro::host::HostWindow;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

// The program's mounts are its own (taken before any thread starts), so that
// a test may mount over a folder of its home without touching the machine's.
const bool kOwnMounts = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

// A folder mounted over for one test, unmounted at its end: once the
// services have let go of what they held open in it (the import ends on the
// page before the device service has closed its last file), else detached,
// so that a failed test leaves the folder to the next as it was.
class MountedOver {
public:
    explicit MountedOver(std::string folder) : folder_(std::move(folder)) {}
    MountedOver(const MountedOver&) = delete;
    MountedOver& operator=(const MountedOver&) = delete;
    ~MountedOver() {
        if (mounted_) {
            umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    // Whether the folder is free again within the limit.
    bool unmount() {
        mounted_ = !pagetest::waitFor([&] { return umount(folder_.c_str()) == 0; }, 30000);
        return !mounted_;
    }

private:
    std::string folder_;
    bool mounted_ = true;
};

// The pid of the running bundle program of that file name that this
// program's launcher started (other tests' hosts run the same bundle at the
// same time), 0 when none.
pid_t ServicePid(const std::string& program) {
    const std::string path = std::string(BUNDLE_ROOT "/Services/") + program;
    const std::string ours = "KAVRO_LAUNCHER_PID=" + std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        std::error_code ec;
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            fs::read_symlink(entry.path() / "exe", ec).string() != path || ec) {
            continue;
        }
        std::istringstream environment(kt::readFile((entry.path() / "environ").string()));
        for (std::string word; std::getline(environment, word, '\0');) {
            if (word == ours) {
                return static_cast<pid_t>(std::stol(pid));
            }
        }
    }
    return 0;
}

// "sha256 name" of every regular file below folder (hidden part files left
// out), sorted.
std::vector<std::string> Sums(const std::string& folder) {
    const auto r = kt::run({"sh", "-c",
                            "find \"$1\" -type f ! -name '.*' -exec sha256sum {} + | "
                            "while read s p; do echo \"$s ${p##*/}\"; done | sort",
                            "sums", folder});
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        out.push_back(line);
    }
    return out;
}

class Recovery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!playertest::XEnvironment::up()) {
            return;
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (geteuid() == 0) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        }
        pagetest::ensureApplication();
        sHome = new kt::TempHome;
        sBroker = new kavro::host::Broker;
        if (sBroker->start(0, true) != kavro::host::kBrokerSuccess) {
            return;
        }
        setenv(PVMessageBus::kBusCredentialsVariable, sBroker->credentialsFile().c_str(), 1);
        sKeeper = new kavro::host::BrokerKeeper(*sBroker, {});
        sKeeper->start();
        sBus = new PVMsgBus("tka", "127.0.0.1", sBroker->port());
        const std::string folder = kavro::host::DemoFolder();
        if (kavro::host::SeedDemo(folder) != kavro::host::kDemoSuccess ||
            !kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=24", "-frames:v", "24", "-start_number", "3",
                         folder + "/volumes/KAVRO_CAM/DCIM/100KAVRO/KAV%05d.JPG"})) {
            return;
        }
        auto words = kavro::host::DemoServiceWords(folder);
        words["device"].push_back("--step-ms=300");
        sWindow = new std::unique_ptr<HostWindow>(std::make_unique<HostWindow>(sBus));
        (*sWindow)->storeDefaultImportFolder();
        sLauncher = new std::unique_ptr<kavro::host::Launcher>(std::make_unique<kavro::host::Launcher>(
            *sBus, sBroker->port(), kavro::host::FindServicePrograms(BUNDLE_ROOT "/Services"), words));
        (*sLauncher)->attach();
        if (sBus->connect() != 0) {
            return;
        }
        StartDemoHost(*sBus, **sLauncher, **sWindow, folder, sBroker->port());
        sReady = pagetest::waitForScript(
            frame("KavroHalvanePlugin"),
            QStringLiteral("!!window.jQuery && $('.sidebar-devices--list .sidebar-items--item').length > 0"), 30000);
    }
    static void TearDownTestSuite() {
        if (sWindow) {
            StopDemoHost(*sWindow, *sLauncher);
            delete sWindow;
            delete sLauncher;
        }
        if (sBus) {
            sBus->disconnect();
        }
        delete sBus;
        delete sKeeper;
        delete sBroker;
        delete sHome;
    }
    void SetUp() override {
        if (!sHome) {
            GTEST_SKIP() << "no Xvfb";
        }
        ASSERT_TRUE(sReady);
    }

    static HostWindow& window() { return **sWindow; }
    static QWebView* view(const char* pluginName) {
        KavroPlugin* plugin = window().plugin(window().pageOf(QString::fromLatin1(pluginName)));
        return plugin ? qobject_cast<QWebView*>(plugin->getWidget()) : nullptr;
    }
    static QWebFrame* frame(const char* pluginName) { return view(pluginName)->page()->mainFrame(); }
    static std::string card() { return kavro::host::DemoFolder() + "/volumes/KAVRO_CAM/DCIM"; }
    // The camera's folder in the default import folder.
    static std::string imports() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(sHome->home() + "/Pictures", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory() && it->path().filename() == "100KAVRO") {
                return it->path().parent_path().string();
            }
        }
        return std::string();
    }
    static size_t copies() {
        const std::string folder = imports();
        return folder.empty() ? 0 : Sums(folder).size();
    }
    // The paths the media library's state file names.
    static std::set<std::string> library() {
        const std::string state =
            kt::readFile(sHome->home() + "/.local/share/com.Kavro.kavroapp/services/media/state.json");
        std::set<std::string> out;
        for (const QJsonValue& item : QJsonDocument::fromJson(QByteArray::fromStdString(state))
                                          .object()[QStringLiteral("media")]
                                          .toArray()) {
            out.insert(item.toObject()[QStringLiteral("Url")].toString().toStdString());
        }
        return out;
    }
    // Starts an import on the devices page as a user does.
    static void startImport() {
        window().pageAction(window().pageOf(QStringLiteral("KavroDevicesPlugin")))->trigger();
        QWebFrame* devices = frame("KavroDevicesPlugin");
        ASSERT_TRUE(pagetest::waitForScript(devices, QStringLiteral("$('.import-button').is(':visible')"), 30000));
        ASSERT_TRUE(pagetest::clickSelector(view("KavroDevicesPlugin"), QStringLiteral(".import-button")));
        const QString first = QStringLiteral(".KavroUICameraFirstTimeImportModalCancelButton > *");
        const int library = window().pageOf(QStringLiteral("KavroHalvanePlugin"));
        ASSERT_TRUE(pagetest::waitFor(
            [&] {
                return window().currentPage() == library ||
                       devices->evaluateJavaScript(QStringLiteral("$('%1').is(':visible')").arg(first)).toBool();
            },
            20000));
        if (window().currentPage() != library) {
            ASSERT_TRUE(pagetest::clickSelector(view("KavroDevicesPlugin"), first));
        }
    }
    // Kills the service once the import folder holds at least `after` copies,
    // and waits for its new process.
    static void killDuringImport(const std::string& program, size_t after) {
        ASSERT_TRUE(pagetest::waitFor([&] { return copies() >= after; }, 60000)) << copies();
        const pid_t old = ServicePid(program);
        ASSERT_GT(old, 0);
        ASSERT_EQ(kill(old, SIGKILL), 0);
        ASSERT_TRUE(pagetest::waitFor(
            [&] {
                const pid_t now = ServicePid(program);
                return now != 0 && now != old;
            },
            20000))
            << program << " was not started again";
    }
    // Kills the host's broker once the import folder holds at least `after`
    // copies, and waits for it to be started again: meanwhile the window's
    // title tells that the bus is down, and then no more.
    static void killBrokerDuringImport(size_t after) {
        ASSERT_TRUE(pagetest::waitFor([&] { return copies() >= after; }, 60000)) << copies();
        std::vector<QString> titles;
        const QMetaObject::Connection seen = QObject::connect(
            &window(), &QWidget::windowTitleChanged, [&titles](const QString& title) { titles.push_back(title); });
        const pid_t old = sBroker->pid();
        ASSERT_GT(old, 0);
        ASSERT_EQ(kill(old, SIGKILL), 0);
        EXPECT_TRUE(pagetest::waitFor(
            [&] { return sBroker->pid() > 0 && sBroker->pid() != old && titles.size() >= 2; }, 30000));
        QObject::disconnect(seen);
        EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Kavro (reconnecting)"), QStringLiteral("Kavro")}));
        EXPECT_EQ(window().windowTitle(), QStringLiteral("Kavro"));
    }
    // The library, in front, tells of the failed import with the error
    // modal's header and text; the user closes it.
    static void expectImportErrorInFront(const std::string& header, const std::string& text) {
        QWebFrame* library = frame("KavroHalvanePlugin");
        EXPECT_TRUE(pagetest::waitForScript(
            library, QStringLiteral("$('#camera-import-error-modal').is(':visible')"), 60000));
        const auto shown = [library](const char* part) {
            return library
                ->evaluateJavaScript(QStringLiteral("$('#camera-import-error-modal %1').text()").arg(QLatin1String(part)))
                .toString()
                .toStdString();
        };
        EXPECT_EQ(shown(".modal-header"), header);
        EXPECT_EQ(shown(".modal-subheader"), text);
        EXPECT_EQ(window().currentPage(), window().pageOf(QStringLiteral("KavroHalvanePlugin")));
        pagetest::clickSelector(view("KavroHalvanePlugin"),
                                QStringLiteral("#camera-import-error-modal .modal-footer-action"));
    }
    // The part files left below folder.
    static std::string parts(const std::string& folder) {
        return kt::run({"find", folder, "-name", ".*.offload.part"}).out;
    }
    // The import ends on the pages (the devices page's camera imports no
    // more and its import finished; the library's sidebar shows no import
    // progress), the copies equal the card by sha256sum and the library
    // names each copy.
    static void expectImportedWhole() {
        const QString devices = QStringLiteral("JSON.stringify(KavroApp.cameraController._models.camera.devices)");
        EXPECT_TRUE(pagetest::waitForScript(
            frame("KavroDevicesPlugin"),
            QStringLiteral("(function () { var d = KavroApp.cameraController._models.camera.devices;"
                           " return Object.keys(d).length > 0 && Object.keys(d).every(function (id) {"
                           " return !d[id].importing && !!d[id].import_finished; }); })()"),
            90000))
            << frame("KavroDevicesPlugin")->evaluateJavaScript(devices).toString().toStdString();
        EXPECT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"),
                                            QStringLiteral("$('.sidebar-camera .import-progress').length > 0 &&"
                                                           " $('.sidebar-camera .import-progress:visible').length === 0"),
                                            20000));
        EXPECT_TRUE(pagetest::waitFor([&] { return Sums(imports()) == Sums(card()); }, 30000));
        EXPECT_EQ(Sums(imports()), Sums(card()));
        std::set<std::string> expected;
        for (const auto& entry : fs::recursive_directory_iterator(imports())) {
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                expected.insert(entry.path().string());
            }
        }
        const auto inLibrary = [&] {
            const std::set<std::string> known = library();
            return std::includes(known.begin(), known.end(), expected.begin(), expected.end());
        };
        EXPECT_TRUE(pagetest::waitFor(inLibrary, 60000)) << "copies missing from the library: " << [&] {
            std::string missing;
            const std::set<std::string> known = library();
            for (const std::string& path : expected) {
                missing += known.count(path) != 0 ? "" : " " + path;
            }
            return missing;
        }();
    }

    static kt::TempHome* sHome;
    static kavro::host::Broker* sBroker;
    static kavro::host::BrokerKeeper* sKeeper;
    static PVMsgBus* sBus;
    static std::unique_ptr<HostWindow>* sWindow;
    static std::unique_ptr<kavro::host::Launcher>* sLauncher;
    static bool sReady;
};

kt::TempHome* Recovery::sHome = nullptr;
kavro::host::Broker* Recovery::sBroker = nullptr;
kavro::host::BrokerKeeper* Recovery::sKeeper = nullptr;
PVMsgBus* Recovery::sBus = nullptr;
std::unique_ptr<HostWindow>* Recovery::sWindow = nullptr;
std::unique_ptr<kavro::host::Launcher>* Recovery::sLauncher = nullptr;
bool Recovery::sReady = false;

// An import into a folder that cannot be written to (mounted read-only)
// hands the user to the library as any import does, and the library, in
// front, tells that the files could not be imported and names the folder.
// (First: the import after it needs the folder back.)
TEST_F(Recovery, AFailedImportIsToldOnTheLibraryPageNamingTheFolder) {
    if (!kOwnMounts) {
        GTEST_SKIP() << "no mount namespace of the program's own";
    }
    const std::string folder = sHome->home() + "/Pictures/Kavro";
    ASSERT_TRUE(fs::is_directory(folder));
    ASSERT_EQ(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
    MountedOver mounted(folder);
    ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    startImport();
    expectImportErrorInFront("Files Could Not Be Imported",
                             "We couldn't write to " + folder +
                                 ". Check that the folder can be written to, or choose another in Settings. Your "
                                 "files are still on the camera.");
    EXPECT_TRUE(mounted.unmount());
    EXPECT_EQ(copies(), 0u);
}

// The import folder on a disk of its own that fills during an import (the
// test takes what space is left once the first copies are there): the
// import ends with the full disk told on the library page in front, no part
// file is left, and every copy made is whole. (Before the imports that need
// the folder back.)
TEST_F(Recovery, ADiskThatFillsDuringAnImportIsToldOnThePageInFront) {
    if (!kOwnMounts) {
        GTEST_SKIP() << "no mount namespace of the program's own";
    }
    const std::string folder = sHome->home() + "/Pictures/Kavro";
    ASSERT_TRUE(fs::is_directory(folder));
    // Room for the whole card (the import looks before it copies), and a
    // little more.
    uintmax_t card = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Recovery::card())) {
        card += entry.is_regular_file() ? entry.file_size() : 0;
    }
    const std::string size = "size=" + std::to_string(card + (4u << 20));
    ASSERT_EQ(mount("kavro-import", folder.c_str(), "tmpfs", 0, size.c_str()), 0);
    MountedOver mounted(folder);
    startImport();
    ASSERT_TRUE(pagetest::waitFor([&] { return copies() >= 3; }, 60000)) << copies();
    {
        std::ofstream filler(folder + "/filler", std::ios::binary);
        const std::vector<char> block(1 << 16, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    expectImportErrorInFront("Need. More. Space.", "Try clearing space on your hard drive.");
    EXPECT_EQ(parts(folder), "");
    const std::vector<std::string> copied = Sums(imports());
    const std::vector<std::string> all = Sums(Recovery::card());
    EXPECT_GE(copied.size(), 3u);
    EXPECT_LT(copied.size(), all.size());
    EXPECT_TRUE(std::includes(all.begin(), all.end(), copied.begin(), copied.end()))
        << "a copy differs from its card file";
    EXPECT_TRUE(mounted.unmount());
    EXPECT_EQ(copies(), 0u);
}

// The device service killed after five copies of 26, the media service
// after twelve: the launcher starts each again, the device service's new run
// goes on with the import to its end, and the copies made while the media
// service was down reach the library.
TEST_F(Recovery, AnImportGoesOnAfterTheDeviceAndTheMediaServicesAreKilled) {
    ASSERT_EQ(Sums(card()).size(), 26u);
    startImport();
    killDuringImport("kavro_device_service", 5);
    killDuringImport("kavro_media_service", 12);
    expectImportedWhole();
}

// The host's broker killed twice during an import (after the third new copy,
// and after the twelfth) of 24 more photos, put on the card while the camera
// was unplugged: the host starts the broker again each time, every part
// comes back on the bus, and the import ends on the pages with every card
// file copied whole and named by the library.
TEST_F(Recovery, AnImportGoesOnAfterTheHostsBrokerIsKilledTwice) {
    const std::string volume = kavro::host::DemoFolder() + "/volumes/KAVRO_CAM";
    const std::string unplugged = kavro::host::DemoFolder() + "/unplugged";
    fs::rename(volume, unplugged);
    ASSERT_TRUE(pagetest::waitForScript(
        frame("KavroDevicesPlugin"),
        QStringLiteral("Object.keys(KavroApp.cameraController._models.camera.devices).length === 0"), 30000));
    fs::create_directories(unplugged + "/DCIM/101KAVRO");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=24", "-frames:v", "24", "-start_number",
                            "50", unplugged + "/DCIM/101KAVRO/KAV%05d.JPG"}));
    fs::rename(unplugged, volume);
    const size_t before = copies();
    startImport();
    killBrokerDuringImport(before + 3);
    killBrokerDuringImport(before + 12);
    expectImportedWhole();
}

}  // namespace
