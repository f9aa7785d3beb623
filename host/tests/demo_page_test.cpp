// The demonstration as the host window runs it, in the real web kit
// (offscreen): the media seeded into a temporary home, the bundle's device
// stand-in started with the demonstration's words on a real broker, its
// retained device list already out before any page loads (as the program
// waits for its services first), then the bundle's plug-in of the first
// page in the host window, its console logged. What the page lists is read
// from the page.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Demo.h"
#include "HostWindow.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;
namespace fs = std::filesystem;

// Whether the retained device list names a camera that is ready.
bool retainedListReady(int port) {
    const kt::ProcessResult r = kt::run(
        kt::busTool("mosquitto_sub", port, {"-t", "kavro/device/status/connectedDevices", "-C", "1", "-W", "2"}));
    static const std::regex ready(R"re("DeviceState"\s*:\s*"Ready")re");
    return r.exitCode == 0 && std::regex_search(r.out, ready);
}

TEST(DemoPage, TheFirstPageListsTheDemonstrationCameraWhoseListCameBeforeThePage) {
    pagetest::ensureApplication();
    kt::TempHome home;
    kt::TempDir plugins;
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    const std::string folder = kavro::host::DemoFolder();
    ASSERT_EQ(kavro::host::SeedDemo(folder), kavro::host::kDemoSuccess);

    // The stand-in gets the words the launcher gives it: everyone's, then its own.
    std::map<std::string, std::vector<std::string>> words = kavro::host::DemoServiceWords(folder);
    std::vector<std::string> args = words[""];
    args.insert(args.end(), words["device"].begin(), words["device"].end());
    kavro::services::testing::ServiceProcess device(std::string(BUNDLE_SERVICES) + "/kavro_device_service",
                                                    broker.port(), args);
    ASSERT_TRUE(device.started());
    ASSERT_TRUE(kt::eventually([&] { return retainedListReady(broker.port()); }, 20000));

    // The page in front at start is the first plug-in file by name; it
    // loads the media library's bundle as well, which that plug-in's
    // registration provides.
    const QStringList files =
        QDir(QStringLiteral(BUNDLE_ROOT "/Plugins")).entryList({QStringLiteral("*.kavro")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const std::string& file : {files.front().toStdString(), std::string("halvane.kavro")}) {
        fs::copy_file(std::string(BUNDLE_ROOT) + "/Plugins/" + file, plugins.file(file));
    }

    PVMsgBus hostBus("tka", "127.0.0.1", broker.port());
    ASSERT_EQ(hostBus.connect(), 0);
    {
        kavro::host::HostWindow window(&hostBus);
        ASSERT_EQ(window.loadPlugins(QString::fromStdString(plugins.path())), 2);
        ASSERT_STREQ(window.plugin(0)->getPluginName(), "KavroDevicesPlugin");
        window.resize(1280, 800);
        window.show();
        char name[] = "kavro-host";
        char demo[] = "--demo";
        char* argv[] = {name, demo, nullptr};
        window.setLogPageConsole(true);
        window.start(2, argv, broker.port());

        auto* view = qobject_cast<QWebView*>(window.plugin(0)->getWidget());
        ASSERT_NE(view, nullptr);
        QWebFrame* frame = view->page()->mainFrame();
        const QString sidebar = QStringLiteral("$('.sidebar-devices--list .sidebar-items--title').text()");
        const bool listed = pagetest::waitForScript(
            frame, QStringLiteral("!!window.jQuery && %1.indexOf('Kavro Trail 4') >= 0").arg(sidebar), 20000);
        EXPECT_TRUE(listed) << frame->evaluateJavaScript(sidebar).toString().toStdString();
        // The camera is the one in view, too.
        EXPECT_TRUE(pagetest::waitForScript(
            frame, QStringLiteral("$('.KavroUICamera').text().indexOf('Kavro Trail 4') >= 0"), 5000));

        // The demonstration camera's firmware can be updated from the page:
        // the catalogue's newer version is offered, and after the consent and
        // the stand-in's phases the camera reports it.
        const QJsonObject release = QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(
                                                                folder + "/firmware/catalogue.json")))
                                        .object()[QStringLiteral("Kavro Trail 4")]
                                        .toObject();
        const QString version = release[QStringLiteral("version")].toString();
        ASSERT_FALSE(version.isEmpty());
        const std::string image = release[QStringLiteral("update_url")].toString().toStdString();
        ASSERT_EQ(image.rfind("file://" + folder + "/firmware/", 0), 0u) << image;
        EXPECT_TRUE(fs::file_size(image.substr(7)) > 0);
        const auto visible = [&](const char* selector, int timeoutMs) {
            return pagetest::waitForScript(frame, QStringLiteral("$(\"%1\").is(':visible')").arg(selector), timeoutMs);
        };
        ASSERT_TRUE(visible(".KavroUICamera #firmware-update-modal-button", 20000));
        ASSERT_TRUE(pagetest::clickSelector(view, QStringLiteral("#firmware-update-modal-button")));
        ASSERT_TRUE(visible(".KavroUICameraFirmwareUpdateModalAccept", 5000));
        ASSERT_TRUE(pagetest::clickSelector(view, QStringLiteral("#firmware-accept-checkbox")));
        ASSERT_TRUE(pagetest::clickSelector(view, QStringLiteral("#pvFirmwareConfirmButton")));
        ASSERT_TRUE(visible(".KavroUICameraFirmwareUpdateModalComplete", 30000));
        EXPECT_EQ(frame->evaluateJavaScript(QStringLiteral(
                      "$('.KavroUICameraFirmwareUpdateModalComplete .KavroJSCompleteHeader').text()")),
                  QStringLiteral("Success!"));
        EXPECT_TRUE(pagetest::waitForScript(
            frame,
            QStringLiteral("KavroApp.cameraController._models.camera.devices.KAV0000DEMO1.firmware.current_version "
                           "=== '%1'")
                .arg(version),
            10000));

        // The page's console reaches stderr, naming the plug-in.
        ::testing::internal::CaptureStderr();
        frame->evaluateJavaScript(QStringLiteral("console.log('console probe ' + (6 * 7))"));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("kavro-host: page KavroDevicesPlugin: "), std::string::npos) << err;
        EXPECT_NE(err.find(": console probe 42\n"), std::string::npos) << err;
        window.stop();
    }
    hostBus.disconnect();
}

}  // namespace
