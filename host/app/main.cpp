// kavro-host: the application. Starts or finds the local broker, starts the
// bundle's stand-in services, loads the plug-ins into one window and, at the
// end, stops everything it started.
//
// Usage: kavro-host [--demo] [--port N] [--private-broker] [--size WxH]
//                   [--screenshot FILE] [--quit-after SECONDS] [--page-console]
//                   [plug-in options]
// --page-console writes the pages' console messages and script errors to
// stderr. Every argument also goes to the plug-ins, which take the options
// they know.
// One host runs per user and display: a later start hands its arguments to
// the running host, which raises its window, and ends with 0. At start a
// host ends what a host of the same user left running when it did not end
// in order (its broker, its services).
// Exit codes: 0, 2 bad option, 3 no broker, 4 demonstration seeding failed,
// 5 the broker refused the host's connection, 6 the screenshot failed,
// 7 a host runs on this display but did not take the arguments.
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Broker.h"
#include "BrokerKeeper.h"
#include "Demo.h"
#include "HostLog.h"
#include "HostRecord.h"
#include "HostWindow.h"
#include "Launcher.h"
#include "SingleHost.h"
#include "kavro/compat/Bundle.h"
#include "kavro/compat/Folders.h"
#include "kavro/msgbus/BusCredentials.h"
#include "kavro/msgbus/PVMsgBus.h"

namespace {

struct Options {
    bool demo = false;
    int port = 1883;
    bool privateBroker = false;
    int width = 1280;
    int height = 800;
    QString screenshot;
    double quitAfter = -1;
    bool pageConsole = false;
};

int usage(const char* problem) {
    std::fprintf(stderr,
                 "kavro-host: %s\n"
                 "usage: kavro-host [--demo] [--port N] [--private-broker] [--size WxH]\n"
                 "                  [--screenshot FILE] [--quit-after SECONDS] [--page-console]\n"
                 "                  [plug-in options]\n",
                 problem);
    return 2;
}

// Returns: 0, or the usage exit code after a message.
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--demo") {
            o.demo = true;
        } else if (a == "--private-broker") {
            o.privateBroker = true;
        } else if (a == "--page-console") {
            o.pageConsole = true;
        } else if (a == "--port" || a == "--size" || a == "--screenshot" || a == "--quit-after") {
            if (!hasValue) {
                return usage(("missing value of " + a).c_str());
            }
            const std::string v = argv[++i];
            char* end = nullptr;
            if (a == "--port") {
                const long p = std::strtol(v.c_str(), &end, 10);
                if (*end || p <= 0 || p > 65535) {
                    return usage("--port needs a port number");
                }
                o.port = static_cast<int>(p);
            } else if (a == "--size") {
                int w = 0;
                int h = 0;
                char extra = 0;
                if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 200 || h < 150 || w > 8192 ||
                    h > 8192) {
                    return usage("--size needs WIDTHxHEIGHT (at least 200x150)");
                }
                o.width = w;
                o.height = h;
            } else if (a == "--screenshot") {
                o.screenshot = QString::fromLocal8Bit(v.c_str());
            } else {
                const QString text = QString::fromStdString(v);
                bool ok = false;
                const double s = text.toDouble(&ok);  // QString reads '.' whatever the locale
                if (!ok || s < 0) {
                    return usage("--quit-after needs a number of seconds");
                }
                o.quitAfter = s;
            }
        }
    }
    if (!o.screenshot.isEmpty() && o.quitAfter < 0) {
        return usage("--screenshot needs --quit-after");
    }
    return 0;
}

// Stop signals (SIGTERM, SIGINT, SIGHUP) are caught from the first line of
// main() on: one that comes while the broker starts or the demonstration is
// seeded is noted, the start-up goes no further, and everything started so
// far is stopped in order. Once the run loop runs, the pipe's notifier ends
// it. The handler only notes and writes (the write end does not block);
// SA_RESTART lets the waits for ffmpeg and mosquitto go on.
int gSignalPipe[2] = {-1, -1};
volatile sig_atomic_t gStopRequested = 0;

void onSignal(int) {
    gStopRequested = 1;
    const char c = 1;
    ssize_t ignored = write(gSignalPipe[1], &c, 1);
    (void)ignored;
}

void catchStopSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(sig, &sa, nullptr);
    }
}

bool stopRequested() {
    return gStopRequested != 0;
}

void onQuitTopic(void*, std::string&, PVMsgBusMessage&, int) {
    QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}

// The OpenGL driver that the shared context loaded (a Mesa "*_dri.so") stays
// loaded to the end. Closing the display unloads it when no page holds it, and
// with it the data it made once per process: the leak checker of sanitizer
// builds then sees that memory as lost, from a library it can no longer name.
int markDriverResident(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    const size_t n = name ? std::strlen(name) : 0;
    if (n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0) {
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

void keepGlDriverLoaded() {
    dl_iterate_phdr(markDriverResident, nullptr);
}

// A later start on a display that has its host. Returns: the exit code, or
// -1 when that host has gone meanwhile and this one is the display's now.
int handOver(kavro::host::SingleHost& single, int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    long long pid = 0;
    std::string problem;
    switch (single.handOver(arguments, 60000, &pid, &problem)) {
        case kavro::host::SingleHost::HandOver::Handed:
            std::printf("kavro-host: a host already runs on this display (pid %lld); the arguments went to it\n", pid);
            return 0;
        case kavro::host::SingleHost::HandOver::Claimed:
            return -1;
        case kavro::host::SingleHost::HandOver::Failed:
            break;
    }
    std::fprintf(stderr, "kavro-host: a host already runs on this display, but %s\n", problem.c_str());
    return 7;
}

// The window comes to the front for a later start's arguments.
void raiseFor(QWidget& window, const QStringList& arguments) {
    std::printf("kavro-host: a later start handed over: %s\n",
                arguments.join(QLatin1Char(' ')).toLocal8Bit().constData());
    std::fflush(stdout);
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
    catchStopSignals();
    Options options;
    if (int bad = parse(argc, argv, options)) {
        return bad;
    }
    kavro::host::RouteQtMessagesToLog();
    kavro::host::RouteSoundLibraryMessagesToLog();
    kavro::host::RouteMediaLibraryMessagesToLog();
    // A web-engine plug-in page shares the window's OpenGL contexts; the
    // engine asks for this before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    keepGlDriverLoaded();
    QApplication::setApplicationName(QStringLiteral("Kavro"));
    const std::string root = kavro::compat::ApplicationRoot();

    kavro::host::SingleHost single(kavro::host::CurrentDisplay());
    kavro::host::SingleHost::Claim claim = single.claim();
    if (claim == kavro::host::SingleHost::Claim::Taken) {
        const int code = handOver(single, argc, argv);
        if (code >= 0) {
            return code;
        }
        claim = kavro::host::SingleHost::Claim::Claimed;
    }
    if (claim == kavro::host::SingleHost::Claim::Unavailable) {
        std::fprintf(stderr, "kavro-host: no runtime folder: other hosts are not looked for\n");
    } else if (!single.listen()) {
        std::fprintf(stderr, "kavro-host: later starts on this display cannot reach this host\n");
    }
    // What a host that did not end in order left, before its broker's port
    // or its services' client ids are looked at.
    const std::string runtime = kavro::compat::RuntimeFolder();
    const kavro::host::Leftovers left = kavro::host::EndLeftovers(runtime);
    if (left.ended > 0) {
        std::fprintf(stderr, "kavro-host: ended %d process(es) left by a host that did not end in order\n", left.ended);
    }
    kavro::host::HostRecord record(runtime);

    kavro::host::Broker broker;
    if (int r = broker.start(options.port, options.privateBroker)) {
        std::fprintf(stderr, "kavro-host: no broker: %s\n", kavro::host::BrokerResultText(r));
        return 3;
    }
    if (broker.started()) {
        record.setBroker(broker.pid(), broker.folder());
    }
    // Every bus client of this process and of those it starts logs in with
    // the broker's credentials file (a path; the password stays in the file).
    setenv(PVMessageBus::kBusCredentialsVariable, broker.credentialsFile().c_str(), 1);
    const int port = broker.port();
    std::printf("kavro-host: broker on 127.0.0.1:%d (%s)\n", port, broker.started() ? "started" : "already running");
    std::fflush(stdout);
    if (stopRequested()) {
        return 0;  // the broker goes with its object
    }

    std::map<std::string, std::vector<std::string>> words;
    std::string demoFolder;
    if (options.demo) {
        const std::string folder = kavro::host::DemoFolder();
        const int seeded = kavro::host::SeedDemo(folder);
        if (stopRequested()) {
            return 0;  // ffmpeg may have been stopped by the same Ctrl-C
        }
        if (int r = seeded) {
            std::fprintf(stderr, "kavro-host: demonstration mode: %s\n", kavro::host::DemoResultText(r));
            return 4;
        }
        words = kavro::host::DemoServiceWords(folder);
        demoFolder = folder;
        std::printf("kavro-host: demonstration media in %s\n", folder.c_str());
    }

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (gSignalPipe[0] >= 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }

    int result = 0;
    PVMsgBus bus("tka", "127.0.0.1", port);
    {
        kavro::host::HostWindow window(&bus);
        window.storeDefaultImportFolder();
        kavro::host::Launcher launcher(bus, port, kavro::host::FindServicePrograms(root + "/Services"), words);
        launcher.setStartedHook([&record](const std::string& name, pid_t pid) { record.setService(name, pid); });
        // The user hears of a service that keeps dying from the window.
        launcher.setStoppedHook([&window](const std::string& name) {
            QMetaObject::invokeMethod(&window, [&window, name] { window.showServiceStopped(name); },
                                      Qt::QueuedConnection);
        });
        launcher.attach();
        bus.subscribe(bus.QuitTopic(), onQuitTopic, nullptr, 2);
        if (bus.connect() != 0) {
            std::fprintf(stderr, "kavro-host: the broker on port %d refused the connection\n", port);
            return 5;
        }
        const std::vector<std::string> failed = launcher.startAll();
        const std::vector<std::string> absent = launcher.waitForPresence(5000);
        for (const std::string& name : absent) {
            std::fprintf(stderr, "kavro-host: service \"%s\" has not come up\n", name.c_str());
        }
        if (!demoFolder.empty() && kavro::host::AnnounceDemoWatchFolder(bus, demoFolder) != 0) {
            std::fprintf(stderr, "kavro-host: the demonstration watch folder could not be announced\n");
        }
        // A stop asked for while the services came up ends the run here.
        if (!stopRequested()) {
            window.loadPlugins(QString::fromStdString(root + "/Plugins"));
            std::printf("kavro-host: %d plug-in(s) from %s/Plugins\n", window.pluginCount(), root.c_str());
            std::fflush(stdout);
            window.resize(options.width, options.height);
            window.show();
            window.setLogPageConsole(options.pageConsole);
            window.start(argc, argv, port);

            // A broker of ours that was killed or crashed is started again on
            // its port: every bus client reconnects to it by itself, and the
            // window tells the user while the bus is down.
            kavro::host::BrokerKeeper keeper(
                broker, {[] { std::fprintf(stderr, "kavro-host: the broker ended; starting it again\n"); },
                         [&broker, &record] {
                             record.setBroker(broker.pid(), broker.folder());
                             std::fprintf(stderr, "kavro-host: the broker runs again on port %d\n", broker.port());
                         }});
            keeper.start();

            if (options.quitAfter >= 0) {
                QTimer::singleShot(static_cast<int>(options.quitAfter * 1000), &window, [&] {
                    if (!options.screenshot.isEmpty()) {
                        const QPixmap picture = window.grab();
                        if (!picture.save(options.screenshot, "PNG")) {
                            std::fprintf(stderr, "kavro-host: the screenshot could not be written\n");
                            result = 6;
                        } else {
                            std::printf("kavro-host: screenshot %dx%d written\n", picture.width(), picture.height());
                        }
                    }
                    QApplication::quit();
                });
            }
            single.setHandler([&window](const QStringList& arguments) { raiseFor(window, arguments); });
            const int code = app.exec();
            single.stopListening();
            single.setHandler(nullptr);
            if (result == 0) {
                result = code;
            }
        }
        window.stop();
        launcher.shutdown();
    }
    bus.disconnect();
    broker.stop();
    return result;
}
