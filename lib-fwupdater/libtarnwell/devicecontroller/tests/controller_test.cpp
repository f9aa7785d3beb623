// The USB watchers over a queued event source: which serial ports and HID
// devices they report, with which identifiers, and their departures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "kavro/tarnwell/devicecontroller/DeviceController.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell {
namespace {

struct Report {
    bool arrival;
    std::shared_ptr<DeviceIdentifier> identifier;
    DeviceType type;
};

struct Recorder : DeviceConnectedEventsCallback {
    void connected(DeviceInfo info) override {
        std::lock_guard<std::mutex> hold(mutex);
        reports.push_back({true, info.identifier, info.type});
    }
    void disconnected(std::shared_ptr<DeviceIdentifier> identifier) override {
        std::lock_guard<std::mutex> hold(mutex);
        reports.push_back({false, identifier, DEVICE_TYPE_TREBULON});
    }
    std::vector<Report> take(size_t count) {
        kavro::testing::eventually(
            [&] {
                std::lock_guard<std::mutex> hold(mutex);
                return reports.size() >= count;
            },
            5000);
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<Report> out;
        out.swap(reports);
        return out;
    }
    std::mutex mutex;
    std::vector<Report> reports;  // guarded by mutex
};

DeviceEntry serialPort(const std::string& syspath, const std::string& product, const std::string& busnum,
                       const std::string& devpath, const std::string& serial = "") {
    DeviceEntry entry{syspath, "tty", "/dev/" + syspath.substr(syspath.rfind('/') + 1), {}};
    entry.usb = {{"idVendor", "1234"}, {"idProduct", product}, {"busnum", busnum}, {"devpath", devpath}};
    if (!serial.empty()) {
        entry.usb["serial"] = serial;
    }
    return entry;
}

DeviceEntry hid(const std::string& syspath, const std::string& product, const std::string& serial) {
    DeviceEntry entry{syspath, "hidraw", "/dev/hidraw0", {{"idVendor", "0a12"}, {"idProduct", product}}};
    if (!serial.empty()) {
        entry.usb["serial"] = serial;
    }
    return entry;
}

unsigned locationOf(const std::shared_ptr<DeviceIdentifier>& id) {
    return static_cast<DeviceIDImpl<unsigned int>&>(*id).value_;
}

// One device-event thread per process: the fixture starts it once, with a
// trebulon port that is present before the start.
QueuedDeviceEventSource* source = nullptr;
Recorder* recorder = nullptr;

class ControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("TARNWELL_VENDOR_ID", "0x1234", 1);
        auto queued = std::make_unique<QueuedDeviceEventSource>();
        source = queued.get();
        source->arrive(serialPort("/sys/t/ttyACM0", "0024", "20", "1.2", "GRIP-1"));
        DeviceController::setEventSource(std::move(queued));
        recorder = new Recorder();
        DeviceController::getInstance()->registerForDeviceEvents(
            {{DEVICE_TYPE_TREBULON, recorder}, {DEVICE_TYPE_VORTEN, recorder}});
    }
};

TEST_F(ControllerTest, TrebulonPortsAreMatchedByVendorAndProduct) {
    // The port present at start is reported once, although its arrival is
    // also queued.
    auto first = recorder->take(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].arrival);
    EXPECT_EQ(first[0].type, DEVICE_TYPE_TREBULON);
    EXPECT_EQ(locationOf(first[0].identifier), 0x14120000u);
    EXPECT_EQ(first[0].identifier->serialNumber_, "GRIP-1");

    source->arrive(serialPort("/sys/t/ttyACM1", "0025", "1", "3"));  // another product
    DeviceEntry noIds{"/sys/t/ttyS0", "tty", "/dev/ttyS0", {}};
    source->arrive(noIds);
    source->arrive(serialPort("/sys/t/ttyACM2", "0024", "1", "x"));  // location unreadable
    source->change(serialPort("/sys/t/ttyACM0", "0024", "20", "1.2", "GRIP-1"));
    source->depart("/sys/t/ttyUnknown");
    source->arrive(serialPort("/sys/t/ttyACM3", "24", "3", "4.1.15"));  // no serial
    auto next = recorder->take(1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(locationOf(next[0].identifier), 0x0341F000u);
    EXPECT_EQ(next[0].identifier->serialNumber_, "");

    source->depart("/sys/t/ttyACM0");
    auto gone = recorder->take(1);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_FALSE(gone[0].arrival);
    EXPECT_TRUE(gone[0].identifier == first[0].identifier);
}

TEST_F(ControllerTest, VortenDevicesInBothModesShareTheirSerial) {
    source->arrive(hid("/sys/h/hidraw1", "ff12", "VOR-7"));  // driverless DFU mode
    source->arrive(hid("/sys/h/hidraw2", "1013", "VOR-8"));  // not a vorten mode
    source->arrive(hid("/sys/h/hidraw3", "1012", ""));       // no serial
    source->depart("/sys/h/hidraw1");
    source->arrive(hid("/sys/h/hidraw4", "1012", "VOR-7"));  // back in firmware-upgrade mode
    auto reports = recorder->take(3);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].arrival);
    EXPECT_FALSE(reports[1].arrival);
    EXPECT_TRUE(reports[2].arrival);
    std::shared_ptr<DeviceIdentifier> serial = std::make_shared<DeviceIDImpl<std::string>>("VOR-7");
    for (const auto& report : reports) {
        EXPECT_TRUE(report.identifier == serial);
    }
    EXPECT_EQ(reports[0].type, DEVICE_TYPE_VORTEN);
    EXPECT_EQ(reports[2].type, DEVICE_TYPE_VORTEN);
    EXPECT_EQ(reports[2].identifier->serialNumber_, "VOR-7");
    EXPECT_EQ(DeviceController::eventSource(), source);
}

TEST(DeviceUtilsTest, ReadsIdsLocationsAndTexts) {
    struct Case {
        std::string busnum, devpath;
        bool ok;
        unsigned location;
    };
    const Case cases[] = {
        {"1", "1", true, 0x01100000},
        {"20", "1.2", true, 0x14120000},
        {"255", "1.2.3.4.5.6", true, 0xFF123456},
        {"2", "1.2.3.4.5.6.7", true, 0x02123456},
        {"2", "17", true, 0x02100000},
        {"256", "1", false, 0},
        {"2", "", false, 0},
        {"2", "1..2", false, 0},
        {"x", "1", false, 0},
        {"2", "0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busnum + " " + c.devpath);
        DeviceEntry entry{"/s", "tty", "/dev/ttyACM0", {{"busnum", c.busnum}, {"devpath", c.devpath}}};
        unsigned location = 0;
        EXPECT_EQ(DeviceUtils::getLocationID(entry, location), c.ok);
        if (c.ok) {
            EXPECT_EQ(location, c.location);
        }
    }
    DeviceEntry entry{"/s", "tty", "/dev/ttyACM0", {{"idVendor", "0a12"}, {"idProduct", "zz"}, {"product", "Grip"}}};
    int number = 0;
    EXPECT_TRUE(DeviceUtils::getVendorId(entry, number));
    EXPECT_EQ(number, 0x0A12);
    EXPECT_FALSE(DeviceUtils::getProductId(entry, number));
    std::string text = "stale";
    EXPECT_FALSE(DeviceUtils::getSerialNumber(entry, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(DeviceUtils::getHIDSerialNumber(entry, text));
    EXPECT_TRUE(DeviceUtils::getProductName(entry, text));
    EXPECT_EQ(text, "Grip");
    EXPECT_TRUE(DeviceUtils::getDeviceFilePath(entry, text));
    EXPECT_EQ(text, "/dev/ttyACM0");
}

}  // namespace
}  // namespace kavro::tarnwell
