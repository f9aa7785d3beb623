#include <poll.h>

#include <gtest/gtest.h>

#include "DeviceEvents.h"
#include "kavro/compat/ImageCapture.h"
#include "kavro/compat/MountInfo.h"

namespace kc = kavro::compat;

namespace {

TEST(UsbIds, ParsesFourHexDigitsOnly) {
    struct Case {
        const char* text;
        std::optional<uint32_t> want;
    } cases[] = {{"2a1e", 0x2A1E},      {"04A9", 0x04A9},        {"ffff", 0xFFFF},       {"", std::nullopt},
                 {"2a1", std::nullopt}, {"2a1e0", std::nullopt}, {"0x2a", std::nullopt}, {"zz00", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kc::ParseUsbId(c.text), c.want);
    }
}

kc::UsbInterfaceRecord interface(const std::string& cls, const std::string& vendor, const std::string& device) {
    return kc::UsbInterfaceRecord{cls, device, vendor, "Action Cam", "Maker"};
}

TEST(UsbCameras, StillImageInterfacesAreCamerasThatSpeakPtp) {
    std::optional<kc::ICDevice> cam = kc::StillImageCamera(interface("06", "2a1e", "/sys/devices/usb1/1-2"));
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->type, kc::ICDeviceTypeCamera | kc::ICDeviceLocationTypeLocal);
    EXPECT_TRUE(cam->hasCapability(kc::ICCameraDeviceCanAcceptPTPCommands));
    EXPECT_EQ(cam->usbVendorID, 0x2A1Eu);
    EXPECT_EQ(cam->name, "Action Cam");
    EXPECT_TRUE(cam->volumePath.empty());

    EXPECT_FALSE(kc::StillImageCamera(interface("08", "2a1e", "/sys/d")));  // mass storage
    EXPECT_FALSE(kc::StillImageCamera(interface("6", "2a1e", "/sys/d")));
    EXPECT_FALSE(kc::StillImageCamera(interface("06", "", "/sys/d")));
    EXPECT_FALSE(kc::StillImageCamera(interface("06", "2a1e", "")));
}

TEST(UsbCameras, TrackerReportsEachDeviceOnceAndItsDeparture) {
    kc::UsbTracker tracker;
    EXPECT_TRUE(tracker.added(interface("06", "2a1e", "/sys/u/1-2")));
    EXPECT_FALSE(tracker.added(interface("06", "2a1e", "/sys/u/1-2")));  // second interface, or listed and watched
    EXPECT_FALSE(tracker.added(interface("03", "2a1e", "/sys/u/1-3")));
    EXPECT_FALSE(tracker.removed("/sys/u/1-3"));
    std::optional<kc::ICDeviceEvent> gone = tracker.removed("/sys/u/1-2");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, kc::ICDeviceEvent::Kind::Removed);
    EXPECT_EQ(gone->device.identifier, "/sys/u/1-2");
    EXPECT_TRUE(tracker.added(interface("06", "2a1e", "/sys/u/1-2")));  // plugged in again
}

const char* kTable =
    "22 1 0:21 / /proc rw,nosuid shared:5 - proc proc rw\n"
    "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 25 0:30 / /run rw shared:7 - tmpfs tmpfs rw\n";

TEST(Volumes, MountTableChangesBecomeArrivalsWithDecodedMountPoints) {
    kc::MountTracker tracker;
    std::vector<kc::ICDeviceEvent> first = tracker.update(KavroMountInfo::Parse(kTable));
    ASSERT_EQ(first.size(), 1u);  // proc and tmpfs are not volumes
    EXPECT_EQ(first[0].device.volumePath, "/");

    const std::string withCard =
        std::string(kTable) + "41 25 8:17 / /media/user/CARD\\040ONE rw shared:9 - vfat /dev/sdb1 rw\n";
    std::vector<kc::ICDeviceEvent> arrived = tracker.update(KavroMountInfo::Parse(withCard));
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].kind, kc::ICDeviceEvent::Kind::Added);
    EXPECT_EQ(arrived[0].device.volumePath, "/media/user/CARD ONE");
    EXPECT_EQ(arrived[0].device.name, "CARD ONE");
    EXPECT_EQ(arrived[0].device.type, kc::ICDeviceTypeCamera | kc::ICDeviceLocationTypeLocal);
    EXPECT_FALSE(arrived[0].device.hasCapability(kc::ICCameraDeviceCanAcceptPTPCommands));
    EXPECT_TRUE(tracker.update(KavroMountInfo::Parse(withCard)).empty());

    std::vector<kc::ICDeviceEvent> gone = tracker.update(KavroMountInfo::Parse(kTable));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].kind, kc::ICDeviceEvent::Kind::Removed);
    EXPECT_EQ(gone[0].device.volumePath, "/media/user/CARD ONE");
}

struct Recorder : kc::ICDeviceBrowserDelegate {
    std::vector<std::pair<std::string, bool>> added;
    std::vector<std::string> removed;
    void deviceBrowserDidAddDevice(kc::ICDeviceBrowser&, const kc::ICDevice& d, bool more) override {
        added.emplace_back(d.name, more);
    }
    void deviceBrowserDidRemoveDevice(kc::ICDeviceBrowser&, const kc::ICDevice& d, bool) override {
        removed.push_back(d.name);
    }
};

kc::ICDevice device(const std::string& name, uint32_t type) {
    kc::ICDevice d;
    d.name = name;
    d.type = type;
    return d;
}

// Polls the browser's descriptors once and hands what is ready to it.
void pump(kc::ICDeviceBrowser& browser) {
    for (const auto& w : browser.watches()) {
        pollfd p{w.fd, w.events, 0};
        if (poll(&p, 1, 1000) > 0) {
            browser.handle(w.fd, p.revents);
        }
    }
}

TEST(Browser, ReportsBrowsedTypesInBatchesUntilStopped) {
    auto owned = std::make_unique<kc::QueuedDeviceEventSource>();
    kc::QueuedDeviceEventSource* source = owned.get();
    kc::ICDeviceBrowser browser(std::move(owned));
    Recorder r;
    browser.setDelegate(&r);
    browser.setBrowsedDeviceTypeMask(0x101);
    EXPECT_TRUE(browser.watches().empty());
    ASSERT_TRUE(browser.start());

    source->add(device("cam1", 0x101));
    source->add(device("scanner", 0x102));
    source->add(device("shared cam", 0x201));
    source->add(device("cam2", 0x101));
    source->remove(device("cam1", 0x101));
    pump(browser);
    ASSERT_EQ(r.added.size(), 2u);
    EXPECT_EQ(r.added[0], std::make_pair(std::string("cam1"), true));
    EXPECT_EQ(r.added[1], std::make_pair(std::string("cam2"), false));
    EXPECT_EQ(r.removed, std::vector<std::string>{"cam1"});

    browser.stop();
    EXPECT_FALSE(browser.isBrowsing());
    source->add(device("late", 0x101));
    browser.handle(0, POLLIN);
    EXPECT_EQ(r.added.size(), 2u);
}

TEST(Browser, SystemSourceStartsOnThisMachineAndStops) {
    kc::ICDeviceBrowser browser(std::make_unique<kc::SystemDeviceEventSource>());
    Recorder r;
    browser.setDelegate(&r);
    ASSERT_TRUE(browser.start());  // the mount table is always readable
    EXPECT_FALSE(browser.watches().empty());
    // Every volume mounted now is reported as present, nothing more.
    const size_t present = r.added.size();
    for (const auto& w : browser.watches()) {
        pollfd p{w.fd, w.events, 0};
        if (poll(&p, 1, 0) > 0) {
            browser.handle(w.fd, p.revents);
        }
    }
    EXPECT_EQ(r.added.size(), present);
    browser.stop();
    EXPECT_TRUE(browser.watches().empty());
}

}  // namespace
