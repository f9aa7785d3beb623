// Cameras and memory cards as the desktop's image-capture service reports
// them, on Linux.
//
// An ICDeviceBrowser turns the events of an ICDeviceEventSource into calls
// of its delegate. Sources:
//  - SystemDeviceEventSource: USB devices with a still-image interface
//    (class 6, the ones that accept PTP commands) from a libudev monitor,
//    and new volumes from /proc/self/mountinfo (its change notification
//    through poll()); devices present at start are reported first.
//  - QueuedDeviceEventSource: devices handed in by the program (tests).
//
// The browser does not watch by itself: its owner polls the descriptors of
// watches() and calls handle() when one is ready.
//
// Ownership: the browser owns its source; the delegate is not owned.
// Threading: a browser and its source are used from one thread, except
// QueuedDeviceEventSource::add()/remove(), which any thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavro::compat {

// Device type bits (low byte) and location bits (second byte).
enum : uint32_t {
    ICDeviceTypeCamera = 0x00000001,
    ICDeviceTypeScanner = 0x00000002,
    ICDeviceTypeMask = 0x000000FF,
    ICDeviceLocationTypeLocal = 0x00000100,
    ICDeviceLocationTypeShared = 0x00000200,
    ICDeviceLocationTypeMask = 0x0000FF00,
};

// The capability of a camera that speaks PTP over USB.
extern const char* const ICCameraDeviceCanAcceptPTPCommands;

struct ICDevice {
    uint32_t type = 0;                      // type bits | location bits
    std::string name;                       // what the device calls itself
    std::vector<std::string> capabilities;  // ICCameraDeviceCanAcceptPTPCommands, ...
    uint32_t usbVendorID = 0;               // USB devices only
    std::string volumePath;                 // a card's mount point ("" otherwise)
    std::string identifier;                 // unique while the device is attached

    bool hasCapability(const std::string& capability) const;
};

struct ICDeviceEvent {
    enum class Kind { Added, Removed };
    Kind kind = Kind::Added;
    ICDevice device;
};

class ICDeviceEventSource {
public:
    struct Watch {
        int fd;
        short events;  // for poll()
    };
    virtual ~ICDeviceEventSource() = default;
    // Starts watching. Returns: false when nothing at all can be watched;
    // `present` receives the devices already attached, as Added events.
    virtual bool start(std::vector<ICDeviceEvent>& present) = 0;
    // The descriptors to poll while started.
    virtual std::vector<Watch> watches() const = 0;
    // Reads what is ready on `fd`. Returns: the events it brought, in order.
    virtual std::vector<ICDeviceEvent> handle(int fd, short revents) = 0;
    // Stops watching and closes the descriptors.
    virtual void stop() = 0;
};

class ICDeviceBrowser;

class ICDeviceBrowserDelegate {
public:
    virtual ~ICDeviceBrowserDelegate() = default;
    // A device appeared; `moreComing` is true when more arrivals of the same
    // batch follow.
    virtual void deviceBrowserDidAddDevice(ICDeviceBrowser& browser, const ICDevice& device, bool moreComing) = 0;
    virtual void deviceBrowserDidRemoveDevice(ICDeviceBrowser& browser, const ICDevice& device, bool moreGoing) {
        (void)browser;
        (void)device;
        (void)moreGoing;
    }
};

class ICDeviceBrowser {
public:
    explicit ICDeviceBrowser(std::unique_ptr<ICDeviceEventSource> source);
    ~ICDeviceBrowser();
    ICDeviceBrowser(const ICDeviceBrowser&) = delete;
    ICDeviceBrowser& operator=(const ICDeviceBrowser&) = delete;

    void setDelegate(ICDeviceBrowserDelegate* delegate) { delegate_ = delegate; }
    ICDeviceBrowserDelegate* delegate() const { return delegate_; }
    // Devices are reported when one of their type bits and their location
    // bit are in the mask.
    void setBrowsedDeviceTypeMask(uint32_t mask) { mask_ = mask; }
    uint32_t browsedDeviceTypeMask() const { return mask_; }

    // Starts the source and reports the devices already attached. Returns:
    // false when the source could not start (the browser stays stopped).
    bool start();
    // Stops the source; nothing is reported afterwards.
    void stop();
    bool isBrowsing() const { return browsing_; }

    // The descriptors to poll while browsing (empty otherwise).
    std::vector<ICDeviceEventSource::Watch> watches() const;
    // Reads the ready descriptor and reports its events to the delegate.
    void handle(int fd, short revents);

private:
    void deliver(const std::vector<ICDeviceEvent>& events);
    bool browsed(const ICDevice& device) const;

    std::unique_ptr<ICDeviceEventSource> source_;
    ICDeviceBrowserDelegate* delegate_ = nullptr;
    uint32_t mask_ = ICDeviceTypeCamera | ICDeviceLocationTypeLocal;
    bool browsing_ = false;
};

// USB still-image devices (libudev) and new volumes (mount table).
class SystemDeviceEventSource : public ICDeviceEventSource {
public:
    SystemDeviceEventSource();
    ~SystemDeviceEventSource() override;
    bool start(std::vector<ICDeviceEvent>& present) override;
    std::vector<Watch> watches() const override;
    std::vector<ICDeviceEvent> handle(int fd, short revents) override;
    void stop() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Devices handed in by the program; add() and remove() wake the poller
// through an eventfd.
class QueuedDeviceEventSource : public ICDeviceEventSource {
public:
    QueuedDeviceEventSource();
    ~QueuedDeviceEventSource() override;
    // Queue an arrival or a departure. Safe from any thread.
    void add(const ICDevice& device);
    void remove(const ICDevice& device);

    bool start(std::vector<ICDeviceEvent>& present) override;
    std::vector<Watch> watches() const override;
    std::vector<ICDeviceEvent> handle(int fd, short revents) override;
    void stop() override;

private:
    void push(ICDeviceEvent event);

    int eventFd_ = -1;
    std::mutex mutex_;
    std::vector<ICDeviceEvent> queue_;  // guarded by mutex_
};

}  // namespace kavro::compat
