// How the in-process host tests start and stop the host as kavro-host --demo
// does, once the launcher is attached and the bus connected.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QString>
#include <algorithm>
#include <memory>
#include <functional>
#include <string>
#include <vector>
#include "Demo.h"
#include "HostWindow.h"
#include "Launcher.h"
#include "kavro/msgbus/PVMsgBus.h"

// The bundle's services but the one whose program's path holds `left`.
// Without the device stand-in (kavro_device_service), for one: its
// demonstration camera, new to the library's first device list, would hand
// a library in front over to the devices page whenever that list comes.
inline std::vector<kavro::host::ServiceProgram> BundleServicesBut(const std::string& left) {
    std::vector<kavro::host::ServiceProgram> services = kavro::host::FindServicePrograms(BUNDLE_ROOT "/Services");
    services.erase(std::remove_if(services.begin(), services.end(),
                                  [&](const kavro::host::ServiceProgram& service) {
                                      return service.path.find(left) != std::string::npos;
                                  }),
                   services.end());
    return services;
}

// Starts the services, announces the demonstration's watch folder, loads the
// bundle's plug-ins and shows the window, which shows its first page at once.
// `loaded`, when given, runs once the plug-ins are loaded, before their pages.
inline void StartDemoHost(PVMsgBus& bus, kavro::host::Launcher& launcher, kavro::host::HostWindow& window,
                          const std::string& folder, int brokerPort, const std::function<void()>& loaded = {}) {
    launcher.startAll();
    launcher.waitForPresence(10000);
    kavro::host::AnnounceDemoWatchFolder(bus, folder);
    window.loadPlugins(QStringLiteral(BUNDLE_ROOT "/Plugins"));
    if (loaded) {
        loaded();
    }
    window.resize(1280, 800);
    window.show();
    static char name[] = "kavro-host";
    static char demo[] = "--demo";
    static char* argv[] = {name, demo, nullptr};
    window.start(2, argv, brokerPort);
}

// What kavro-host does once its window has closed: the window stops and goes,
// then the services.
inline void StopDemoHost(std::unique_ptr<kavro::host::HostWindow>& window, std::unique_ptr<kavro::host::Launcher>& launcher) {
    if (window) {
        window->stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
    }
    if (launcher) {
        launcher->shutdown();
        launcher.reset();
    }
}
