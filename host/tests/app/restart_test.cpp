// What the user did is still done when the host starts again, in the host as
// kavro-host runs it (a private Xvfb, a private broker for each start, the
// bundle's stand-in services but the device one (see BundleServicesBut), its
// plug-ins, the demonstration folder, one temporary home for both starts): a
// user who signed in by the library's header is shown signed in after the
// restart.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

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

// One start of the host on a broker of its own, as kavro-host starts it.
class HostStart {
public:
    HostStart() : mBus("tka", "127.0.0.1", mBroker.port()) {
        if (!mBroker.running() || kavro::host::SeedDemo(kavro::host::DemoFolder()) != kavro::host::kDemoSuccess) {
            return;
        }
        const std::string folder = kavro::host::DemoFolder();
        mWindow = std::make_unique<HostWindow>(&mBus);
        const std::vector<kavro::host::ServiceProgram> services = BundleServicesBut("kavro_device_service");
        mLauncher = std::make_unique<kavro::host::Launcher>(mBus, mBroker.port(), services,
                                                            kavro::host::DemoServiceWords(folder));
        mLauncher->attach();
        if (mBus.connect() != 0) {
            return;
        }
        StartDemoHost(mBus, *mLauncher, *mWindow, folder, mBroker.port());
        mStarted = true;
    }
    ~HostStart() {
        StopDemoHost(mWindow, mLauncher);
        mBus.disconnect();
    }

    bool started() const { return mStarted; }
    HostWindow& window() { return *mWindow; }
    QWebView* view(const char* pluginName) {
        KavroPlugin* plugin = mWindow->plugin(mWindow->pageOf(QString::fromLatin1(pluginName)));
        return plugin ? qobject_cast<QWebView*>(plugin->getWidget()) : nullptr;
    }
    QWebFrame* frame(const char* pluginName) {
        QWebView* v = view(pluginName);
        return v ? v->page()->mainFrame() : nullptr;
    }
    bool waitInFront(const char* pluginName) {
        return pagetest::waitFor([&] { return mWindow->currentPage() == mWindow->pageOf(QString::fromLatin1(pluginName)); },
                                 20000);
    }

private:
    kt::MosquittoBroker mBroker;
    PVMsgBus mBus;
    std::unique_ptr<HostWindow> mWindow;
    std::unique_ptr<kavro::host::Launcher> mLauncher;
    bool mStarted = false;
};

class Restart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mX.start("1280x1024x24")) {
            GTEST_SKIP() << "no Xvfb";
        }
        setenv("DISPLAY", mX.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        if (geteuid() == 0) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        }
        pagetest::ensureApplication();
    }

    kt::XvfbServer mX;
    kt::TempHome mHome;
};

// The account the demonstration's sign-in uses, and the name the header
// shows for it ("First Last", or the e-mail address).
struct DemoAccount {
    QString email, password, name;
};
DemoAccount ReadDemoAccount() {
    const QJsonObject account =
        QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(kavro::host::DemoFolder() + "/demo.json")))
            .object()[QStringLiteral("account")]
            .toObject();
    return {account[QStringLiteral("email")].toString(), account[QStringLiteral("password")].toString(),
            account[QStringLiteral("firstName")].toString() + QLatin1Char(' ') +
                account[QStringLiteral("lastName")].toString()};
}

const QString kHeaderUser = QStringLiteral("$('.header-user').is(':visible')");
const QString kSignInButton = QStringLiteral("$('.KavroUILoginButton').is(':visible')");
const QString kShownName = QStringLiteral("$('.KavroUIHeaderUserInfo .user-name').text()");

// Signed in with real key strokes on the sign-in page, the user quits; in
// the host started again, whose identity stand-in starts from the session
// it kept, the library's header shows the account, not "Sign In".
TEST_F(Restart, ASignedInUserIsShownSignedInAfterTheHostStartsAgain) {
    DemoAccount account;
    {
        HostStart host;
        ASSERT_TRUE(host.started());
        account = ReadDemoAccount();
        ASSERT_FALSE(account.email.isEmpty());
        ASSERT_TRUE(host.window().switchTo(QStringLiteral("KavroHalvanePlugin"), QStringLiteral("{}")));
        ASSERT_TRUE(host.waitInFront("KavroHalvanePlugin"));
        ASSERT_TRUE(pagetest::waitForScript(host.frame("KavroHalvanePlugin"),
                                            QStringLiteral("!!window.jQuery && ") + kSignInButton, 30000));
        ASSERT_TRUE(pagetest::clickSelector(host.view("KavroHalvanePlugin"), QStringLiteral(".KavroUILoginButton")));
        ASSERT_TRUE(host.waitInFront("KavroLoginPlugin"));
        QWebView* login = host.view("KavroLoginPlugin");
        ASSERT_TRUE(pagetest::waitForScript(host.frame("KavroLoginPlugin"),
                                            QStringLiteral("$('#kavro-login-username').is(':visible')"), 20000));
        for (const auto& [field, text] : {std::make_pair(QStringLiteral("#kavro-login-username"), account.email),
                                          std::make_pair(QStringLiteral("#kavro-login-password"), account.password)}) {
            ASSERT_TRUE(pagetest::clickSelector(login, field)) << field.toStdString();
            QTest::keyClicks(login, text);
        }
        QTest::keyClick(login, Qt::Key_Return);
        ASSERT_TRUE(host.waitInFront("KavroHalvanePlugin"));
        ASSERT_TRUE(pagetest::waitForScript(host.frame("KavroHalvanePlugin"), kHeaderUser, 20000));
    }

    HostStart again;
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(again.window().switchTo(QStringLiteral("KavroHalvanePlugin"), QStringLiteral("{}")));
    QWebFrame* library = again.frame("KavroHalvanePlugin");
    EXPECT_TRUE(pagetest::waitForScript(library, QStringLiteral("!!window.jQuery && ") + kHeaderUser, 30000))
        << "the header offers to sign in after the restart";
    EXPECT_FALSE(library->evaluateJavaScript(kSignInButton).toBool());
    const QString shown = library->evaluateJavaScript(kShownName).toString();
    EXPECT_TRUE(shown == account.email || shown == account.name) << shown.toStdString();
}

}  // namespace
