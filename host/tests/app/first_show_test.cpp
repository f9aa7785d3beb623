// The host's first shows, in the host as kavro-host runs it (a private Xvfb,
// a private broker, the bundle's stand-in services but the device one, its
// plug-ins, the demonstration folder): the host shows a page as soon as it has started
// loading it, before the page's script listens. The start-up page and a
// page switched to at once must still hear their show, once, with its data.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AppStart.h"
#include "Demo.h"
#include "HostWindow.h"
#include "Launcher.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"
#include "kavro/testing/Xvfb.h"

namespace {

namespace kt = kavro::testing;
using kavro::host::HostWindow;

class FirstShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sX = new kt::XvfbServer;
        if (!sX->start("1280x1024x24")) {
            return;
        }
        setenv("DISPLAY", sX->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        if (geteuid() == 0) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        }
        sHome = new kt::TempHome;
        pagetest::ensureApplication();
    }
    static void TearDownTestSuite() {
        delete sHome;
        sHome = nullptr;
        delete sX;
        sX = nullptr;
    }
    void SetUp() override {
        if (!sHome) {
            GTEST_SKIP() << "no Xvfb";
        }
    }
    void TearDown() override {
        StopDemoHost(mWindow, mLauncher);
        if (mBus) {
            mBus->disconnect();
        }
    }

    // Starts the host as kavro-host --demo does; the host shows its first
    // page at once.
    bool startHost() {
        if (!mBroker.running() || kavro::host::SeedDemo(kavro::host::DemoFolder()) != kavro::host::kDemoSuccess) {
            return false;
        }
        const std::string folder = kavro::host::DemoFolder();
        mBus = std::make_unique<PVMsgBus>("tka", "127.0.0.1", mBroker.port());
        mWindow = std::make_unique<HostWindow>(mBus.get());
        const std::vector<kavro::host::ServiceProgram> services = BundleServicesBut("kavro_device_service");
        mLauncher = std::make_unique<kavro::host::Launcher>(*mBus, mBroker.port(), services,
                                                            kavro::host::DemoServiceWords(folder));
        mLauncher->attach();
        if (mBus->connect() != 0) {
            return false;
        }
        StartDemoHost(*mBus, *mLauncher, *mWindow, folder, mBroker.port());
        return true;
    }

    QWebFrame* frame(const char* pluginName) {
        KavroPlugin* plugin = mWindow->plugin(mWindow->pageOf(QString::fromLatin1(pluginName)));
        auto* view = plugin ? qobject_cast<QWebView*>(plugin->getWidget()) : nullptr;
        return view ? view->page()->mainFrame() : nullptr;
    }
    bool inFront(const char* pluginName) {
        const int index = mWindow->pageOf(QString::fromLatin1(pluginName));
        return mWindow->currentPage() == index && mWindow->pageAction(index)->isChecked();
    }
    // The host's page menu item of that name as it offers it now.
    QAction* pageItem(const char* name) {
        auto* menu = mWindow->findChild<QMenu*>(QStringLiteral("pageMenu"));
        for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
            if (action->objectName() == QLatin1String(name)) {
                return action;
            }
        }
        return nullptr;
    }

    static kt::XvfbServer* sX;
    static kt::TempHome* sHome;
    kt::MosquittoBroker mBroker;
    std::unique_ptr<PVMsgBus> mBus;
    std::unique_ptr<HostWindow> mWindow;
    std::unique_ptr<kavro::host::Launcher> mLauncher;
};

kt::XvfbServer* FirstShow::sX = nullptr;
kt::TempHome* FirstShow::sHome = nullptr;

// The devices page, which the host shows at start, takes that show once its
// page is ready: its view counts itself in front.
TEST_F(FirstShow, TheStartUpPageHearsItsShow) {
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(inFront("KavroDevicesPlugin"));
    QWebFrame* devices = frame("KavroDevicesPlugin");
    ASSERT_NE(devices, nullptr);
    EXPECT_TRUE(pagetest::waitForScript(
        devices, QStringLiteral("!!(KavroApp.cameraController && KavroApp.cameraController._views.camera._foreground)"),
        30000))
        << "the devices page never heard the host's first show";
}

// A page switched to right after start, long before it has loaded, takes
// its show with the data once ready: the library comes up in the view asked
// for and sets its host menu. The start-up page, hidden before it could
// hear its show, is not told it was shown.
TEST_F(FirstShow, APageSwitchedToBeforeItLoadedTakesItsShow) {
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(
        mWindow->switchTo(QStringLiteral("KavroHalvanePlugin"), QStringLiteral("{\"view\":\"recently_added\"}")));
    ASSERT_TRUE(inFront("KavroHalvanePlugin"));
    QWebFrame* library = frame("KavroHalvanePlugin");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(pagetest::waitForScript(
        library,
        QStringLiteral("!!window.jQuery && $('.sidebar-items--item[data-view=recently_added]').hasClass('is-active')"),
        30000))
        << "the library did not take the view of its show";
    EXPECT_TRUE(pagetest::waitFor([this] { return pageItem("IMPORT") != nullptr; }, 30000))
        << "the library set no host menu";

    QWebFrame* devices = frame("KavroDevicesPlugin");
    ASSERT_TRUE(pagetest::waitForScript(devices,
                                        QStringLiteral("!!(window.KavroApp && KavroApp.cameraController && "
                                                       "KavroApp.cameraController._ready)"),
                                        30000));
    EXPECT_EQ(devices->evaluateJavaScript(QStringLiteral("KavroApp.cameraController._views.camera._foreground")),
              QVariant(false));
    EXPECT_TRUE(inFront("KavroHalvanePlugin"));
}

}  // namespace
