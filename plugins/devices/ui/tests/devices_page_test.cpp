// The devices page in the real web kit (offscreen) under the host window,
// with the device stand-in as a process on a real broker: cameras are
// volume folders of ffmpeg-made clips that the test plugs in and out. What
// the page shows is compared with what the stand-in really did (find in the
// import folder) and with df's numbers for the cards; the string tables
// with Python's json.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DevicesPageFixture.h"

namespace {

using devicestest::cardFiles;
using devicestest::DevicesPage;
namespace kt = kavro::testing;

TEST_F(DevicesPage, PageStartsWithItsThreeStringTables) {
    startService();
    startPage();
    EXPECT_EQ(eval("typeof KavroApp.cameraController"), "object");
    EXPECT_EQ(eval("[KavroApp.className, KavroApp._MEDIA_PLUGIN_NAME, KavroApp._DEVICE_PLUGIN_NAME]"
                   ".every(KavroApp.localizedStringsReady)"),
              "true");
    EXPECT_EQ(eval("document.title"), "TKA 1.0 Devices");
    EXPECT_TRUE(console->messages.isEmpty()) << consoleText();
}

// A camera arrives: its power level comes before it and is applied once,
// cataloguing begins and finishes, and its panel shows the card as df sees
// the volume's file system.
TEST_F(DevicesPage, ArrivingCameraIsCataloguedAndShowsItsCardAsDfSeesIt) {
    startService({"--battery-level", "0.5"});
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH5 Black", "C5001", cardFiles(3)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "C5001")) << consoleText();

    // The level reached the record before the camera's first connection.
    const auto connections = topicFor("modelConnectCamera", "C5001");
    ASSERT_FALSE(connections.empty());
    EXPECT_EQ(connections[0].toObject()["camera_battery_level"].toDouble(), 0.5);
    EXPECT_EQ(eval("Object.keys(KavroApp.cameraController._models.camera.initial_power_levels).length"), "0");
    // Begin before finish, on the list that reports "Ready" after "Discovering".
    std::vector<std::string> order;
    for (const QJsonValue& r : pagetest::recordedTopics(view->page()->mainFrame())) {
        const QString t = r.toObject()["topic"].toString();
        if ((t == "modelBeginCatalog" || t == "modelFinishCatalog") &&
            r.toObject()["data"].toObject()["device_id"] == "C5001")
            order.push_back(t.toStdString() + ":" + r.toObject()["data"].toObject()["state"].toString().toStdString());
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "modelBeginCatalog:Discovering");
    const auto finish = std::find(order.begin(), order.end(), "modelFinishCatalog:Ready");
    ASSERT_NE(finish, order.end());
    EXPECT_EQ(*(finish - 1), "modelBeginCatalog:Ready");

    ASSERT_TRUE(pagetest::waitForScript(view->page()->mainFrame(), "$('.KavroUICamera').css('display') !== 'none'"));
    EXPECT_EQ(eval("$('.KavroUICamera .device-name').text()"), "ZEPH5 Black");
    EXPECT_EQ(eval("$('.KavroUICamera .KavroUICameraSku').text()"), "ZEPH5 Black");
    EXPECT_EQ(eval("$('.KavroUICamera .device-image--inner').hasClass('device-image--zeph5-black')"), "true");
    EXPECT_EQ(eval("$('.KavroUICameraCatalog').css('display')"), "none");
    EXPECT_EQ(eval("$('.KavroUICameraNoFiles').css('display')"), "none") << "three files to import";

    // Capacity and use as df reports them for the volume, in the service's
    // whole megabytes.
    const auto df = kt::run({"df", "-B1", "--output=size,used", volume("CAM")});
    ASSERT_EQ(df.exitCode, 0);
    unsigned long long size = 0, used = 0;
    ASSERT_EQ(std::sscanf(df.out.substr(df.out.find('\n') + 1).c_str(), "%llu %llu", &size, &used), 2) << df.out;
    const double capacityGb = static_cast<double>(size / 1000000) * 0.001;
    const double usedGb = static_cast<double>(used / 1000000) * 0.001;
    EXPECT_EQ(eval("$('.KavroUICameraStorageTotal').text()").trimmed().toStdString(),
              "SD Card Capacity: " + std::to_string(std::lround(capacityGb)) + " GB");
    const long percent = std::lround(100 * usedGb / capacityGb);
    const int shown = eval("parseInt($('.storage-used--percent').text(), 10)").toInt();
    EXPECT_NEAR(shown, percent, 1) << "others write to the same file system meanwhile";
    EXPECT_EQ(eval("$('.storage-usage-completion').attr('data-value')").toInt(), shown);
    EXPECT_EQ(eval("$('.storage-usage-completion')[0].style.width"), QString::number(shown) + "%");

    // The sidebar lists it under its title.
    EXPECT_EQ(eval("$('.sidebar-devices--title').is(':visible')"), "true");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceC5001 .sidebar-items--title').text()"), "ZEPH5 Black");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceC5001 .sidebar-items--icon').attr('class')"),
              "sidebar-items--icon icon icon-devices fa-fw");
}

}  // namespace
