// Plug-in tests through the host's own window: a private broker, the host's
// bus and window, the plug-in files of one folder loaded and started with
// the given options, as kavro-host does; the page of a plug-in read through
// its web view; a publisher that keeps service replies coming on the bus.
// Settings, logs and the Pictures folder live in a temporary home.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QVariant>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "HostWindow.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/testing/Support.h"

namespace pluginhost {

namespace kt = kavro::testing;

// The one application of the test program; offscreen unless the caller
// chose a platform first.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "plugin_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// Runs the event loop until condition holds or timeoutMs passed.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Lets the event loop run for ms.
inline void Spin(int ms) {
    WaitFor([] { return false; }, ms);
}

class Host {
public:
    // folder: where the plug-in files are. args: the program's options
    // after its name. prepare, when given, gets the temporary home before
    // the plug-ins are loaded.
    Host(const std::string& folder, const std::vector<std::string>& args,
         const std::function<void(const std::string& home)>& prepare = nullptr)
        : mArgs(args) {
        EnsureApplication();
        if (prepare) {
            prepare(mHome.home());
        }
        mArgs.insert(mArgs.begin(), "kavro-host");
        if (!mBroker.running()) {
            return;
        }
        mBus = std::make_unique<PVMsgBus>("tka", "127.0.0.1", mBroker.port());
        mWindow = std::make_unique<kavro::host::HostWindow>(mBus.get());
        if (mBus->connect() != 0) {
            return;
        }
        mLoaded = mWindow->loadPlugins(QString::fromStdString(folder));
        mWindow->resize(800, 600);
        mWindow->show();
    }
    ~Host() {
        if (mWindow) {
            mWindow->stop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            mWindow.reset();
        }
        if (mBus) {
            mBus->disconnect();
        }
    }

    // Drives the plug-ins to their first page and waits until page 0 has
    // loaded its document.
    bool start() {
        std::vector<char*> argv;
        for (std::string& a : mArgs) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        mWindow->start(static_cast<int>(mArgs.size()), argv.data(), mBroker.port());
        return WaitFor([&] { return view() && eval("document.readyState").toString() == "complete"; });
    }

    bool ready() const { return mBroker.running() && mWindow && mLoaded == 1; }
    kavro::host::HostWindow& window() { return *mWindow; }
    KavroPlugin* plugin() { return mWindow->plugin(0); }
    QWebView* view() { return plugin() ? qobject_cast<QWebView*>(plugin()->getWidget()) : nullptr; }
    int port() const { return mBroker.port(); }
    const std::string& home() const { return mHome.home(); }
    kt::MosquittoBroker& broker() { return mBroker; }
    // The resource root the host recorded for key.
    QString root(const QString& key) {
        const auto& roots = mWindow->resourceRoots();
        const auto found = roots.find(key);
        return found == roots.end() ? QString() : found->second;
    }
    QVariant eval(const QString& script) { return view()->page()->mainFrame()->evaluateJavaScript(script); }
    // A page value as compact JSON.
    std::string json(const QString& script) {
        return eval(QStringLiteral("JSON.stringify(%1)").arg(script)).toString().toStdString();
    }

private:
    kt::TempHome mHome;
    kt::MosquittoBroker mBroker;
    std::vector<std::string> mArgs;
    std::unique_ptr<PVMsgBus> mBus;
    std::unique_ptr<kavro::host::HostWindow> mWindow;
    int mLoaded = 0;
};

// Publishes replies of the services, round after round, on its own thread
// until destroyed: each (topic, payload) is sent with its NUL byte.
class ReplyStream {
public:
    ReplyStream(int port, std::vector<std::pair<std::string, std::string>> replies)
        : mObserver(port), mReplies(std::move(replies)) {
        mThread = std::thread([this] {
            while (!mStop) {
                for (const auto& reply : mReplies) {
                    std::string bytes = reply.second;
                    bytes.push_back('\0');
                    if (mObserver.publish(reply.first, bytes, 2)) {
                        ++mSent;
                    }
                }
            }
        });
    }
    ~ReplyStream() {
        mStop = true;
        mThread.join();
    }
    int sent() const { return mSent; }

private:
    bustest::MqttObserver mObserver;
    std::vector<std::pair<std::string, std::string>> mReplies;
    std::atomic<bool> mStop{false};
    std::atomic<int> mSent{0};
    std::thread mThread;
};

// The plug-in of folder started with args, then ended while the replies
// keep arriving: through the host's shutdown (cleanup first), and destroyed
// by the host without cleanup.
inline void EndWhileRepliesArrive(const std::string& folder, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& replies) {
    for (bool withCleanup : {true, false}) {
        SCOPED_TRACE(withCleanup ? "cleanup first" : "destroyed at once");
        Host host(folder, args);
        ASSERT_TRUE(host.ready());
        ASSERT_TRUE(host.start());
        ReplyStream stream(host.port(), replies);
        ASSERT_TRUE(kt::eventually([&] { return stream.sent() > 20; }));
        if (withCleanup) {
            host.window().stop();
        } else {
            delete host.view();
        }
        EXPECT_EQ(host.plugin(), nullptr);
        ASSERT_TRUE(kt::eventually([&, before = stream.sent()] { return stream.sent() > before + 20; }));
    }
}

// Python's json reading of a text, printed back by Python as compact JSON
// with sorted keys; empty when Python refuses it. expression picks what is
// printed from the document m (such as "json.loads(m['payload'])").
inline std::string PythonJson(const std::string& text, const std::string& expression = "m") {
    kt::TempDir dir;
    const std::string file = dir.file("text.json");
    kt::writeFile(file, text);
    const kt::ProcessResult r = kt::run({"python3", "-c",
                                         "import json,sys;m=json.load(open(sys.argv[1]));"
                                         "print(json.dumps(eval(sys.argv[2]),sort_keys=True,separators=(',',':')))",
                                         file, expression});
    if (r.exitCode != 0) {
        return std::string();
    }
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace pluginhost
