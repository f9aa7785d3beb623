// One full application-image download with the real waits: the gimbal starts
// in its application, resets into its bootloader, takes the image, restarts
// and reports the new version.
#include <gtest/gtest.h>

#include "../../../../devicemanager/tests/TestEngine.h"
#include "../TrebulonGimbal.h"
#include "../TrebulonImages.h"
#include "kavro/tarnwell/trebulon/Firmware.h"

namespace kavro::tarnwell::trebulon {
namespace {

using namespace test;

TEST(TrebulonDownloadLongTest, ApplicationImageWithRealWaits) {
    auto queued = std::make_unique<QueuedDeviceEventSource>();
    source = queued.get();
    DeviceController::setEventSource(std::move(queued));
    DeviceManager* manager = DeviceManager::getInstance();
    static kavro::tarnwell::test::Connections connections;
    ASSERT_EQ(manager->registerType(DEVICE_TYPE_TREBULON, connections), SUCCESS);

    kavro::testing::TempDir dir;
    std::string path = dir.file("app.bin");
    ASSERT_TRUE(kavro::testing::writeFile(path, ImageFile(0x8C, Payload(5000), 0x01020305)));
    std::shared_ptr<Firmware> image;
    ASSERT_EQ(Firmware::getFirmware(path, image), SUCCESS);

    Simulator::Script first = Application();
    first.resetAfterStart = true;
    Simulator::Script second = Bootloader();
    second.resetAfterFinal = true;
    Gimbal gimbal(5, {first, second, Application({{0x14, image->version()}})});
    ASSERT_TRUE(connections.saw("+" + gimbal.name()));
    kavro::tarnwell::test::Operation operation;
    manager->downloadFirmware(gimbal.id(), path, operation);
    ASSERT_TRUE(operation.saw("completed " + gimbal.name() + " SUCCESS"));
    auto lines = operation.list();
    EXPECT_EQ(lines.front(), "started " + gimbal.name());
    EXPECT_EQ(lines[lines.size() - 2], "progress 100");
    EXPECT_EQ(gimbal.appearances(), 3);
    EXPECT_EQ(connections.count("-" + gimbal.name()), 0);
}

}  // namespace
}  // namespace kavro::tarnwell::trebulon
