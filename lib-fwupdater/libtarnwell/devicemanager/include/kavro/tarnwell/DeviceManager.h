// The client interface of libtarnwell, the firmware updater of the trebulon and
// vorten accessory families: the records the client receives, the result codes,
// the client's callback classes and the process-wide DeviceManager.
//
// Ownership: identifiers are shared (the library makes them, the client may
// keep copies as long as it likes). The library keeps plain references to the
// client's callback objects: a DeviceConnectionCallback until another one is
// registered for its type, a DeviceOperationCallback until its completed() has
// been called.
//
// Threading: every manager operation may be called from any thread. Callbacks
// arrive on the library's own threads (a device's engine thread, or the
// caller's thread for answers given at once); the logger is called from every
// thread of the library, concurrently.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace kavro::tarnwell {

// The device family.
enum DeviceType : int32_t {
    DEVICE_TYPE_TREBULON = 0,  // serial gimbal; identified by its USB location id
    DEVICE_TYPE_VORTEN = 1,    // HID accessory; identified by its serial number
};

// Every result the library reports.
enum Status : int32_t {
    SUCCESS = 0,
    IN_PROGRESS = 1,
    FAILURE = 2,
    NOT_FOUND = 3,
    UNSUPPORTED_TYPE = 4,
    FILE_UNREADABLE = 5,
    INVALID_FIRMWARE = 6,
    NOT_SUPPORTED = 7,
    BUSY = 8,
    DISCONNECTED = 9,
    TIMEOUT = 10,
    BOOTLOADER_MODE = 11,
    EMPTY_VERSION = 12,
    DFU_MODE = 13,
    COMMUNICATION_FAILURE = 14,
    DEVICE_ERROR = 15,
    UNSET = 16,
};

// Returns the enumerator's name ("SUCCESS", "BUSY", ...), or "UNKNOWN" for a
// number outside 0 to 16.
const char* ResultText(Status status);

// The kind of a log line.
enum LogType : int32_t {
    LOG_TRACE = 0,    // start and end of methods, details
    LOG_INFO = 1,     // a good answer from the device
    LOG_WARNING = 2,  // bad input: unreadable or invalid files, bad answers
    LOG_ERROR = 3,    // a failed system call
};

// Base of device identifiers. Two identifiers name the same device when they
// are of the same kind and hold the same value, whatever objects they are.
class DeviceIdentifier {
public:
    virtual ~DeviceIdentifier() = default;
    // Returns true when `other` (of this identifier's kind) holds the same value.
    virtual bool isEqual(const DeviceIdentifier& other) const = 0;
    // Returns true when this identifier's value orders before that of `other`
    // (of this identifier's kind).
    virtual bool isLessThan(const DeviceIdentifier& other) const = 0;

    // Returns false for identifiers of different kinds, else isEqual().
    bool operator==(const DeviceIdentifier& other) const;
    // Returns true when this kind's class id is smaller; for the same kind,
    // isLessThan().
    bool operator<(const DeviceIdentifier& other) const;

    // The next class id to hand to a new kind of identifier; starts at 1.
    static int32_t idClassCount_;

    int32_t classId_ = 0;
    // The device's USB serial number as the library read it (may be empty).
    std::string serialNumber_;
};

// Both compare the identifiers pointed to, never the pointers. A null pointer
// equals only another null pointer and orders before every identifier. Both
// sides must be std::shared_ptr<DeviceIdentifier>: for pointers to a derived
// class the standard library's pointer comparison would be chosen.
// Returns: whether the two name the same device.
bool operator==(const std::shared_ptr<DeviceIdentifier>& a, const std::shared_ptr<DeviceIdentifier>& b);
// Returns: whether `a` orders before `b`.
bool operator<(const std::shared_ptr<DeviceIdentifier>& a, const std::shared_ptr<DeviceIdentifier>& b);

// Orders shared identifier pointers with the free operator< above, for maps
// and sets keyed on identifiers.
struct IdentifierLess {
    bool operator()(const std::shared_ptr<DeviceIdentifier>& a, const std::shared_ptr<DeviceIdentifier>& b) const {
        return a < b;
    }
};

// An identifier whose class id tells its kind apart from other kinds. The
// first kind constructed in the process gets 1, the second 2, and so on.
class DeviceIDType : public DeviceIdentifier {
protected:
    // `kind` names the concrete identifier class.
    explicit DeviceIDType(const std::type_info& kind);
};

// An identifier holding one value: std::string (a vorten serial number) or
// unsigned int (a trebulon USB location id).
template <typename T>
class DeviceIDImpl : public DeviceIDType {
public:
    explicit DeviceIDImpl(T value) : DeviceIDType(typeid(DeviceIDImpl<T>)), value_(std::move(value)) {}
    // Returns whether the values are equal.
    bool isEqual(const DeviceIdentifier& other) const override { return value_ == cast(other).value_; }
    // Returns whether this value is smaller (texts compare bytes as unsigned,
    // a shorter prefix first).
    bool isLessThan(const DeviceIdentifier& other) const override { return value_ < cast(other).value_; }

    T value_;

private:
    static const DeviceIDImpl& cast(const DeviceIdentifier& other) { return static_cast<const DeviceIDImpl&>(other); }
};

// A device as the client sees it.
struct DeviceInfo {
    std::shared_ptr<DeviceIdentifier> identifier;
    DeviceType type = DEVICE_TYPE_TREBULON;
};

// Detail name to text.
using DeviceDetails = std::map<std::string, std::string>;
// Receives a details answer: the device, the result and the details.
using DeviceDetailsFunction =
    std::function<void(const std::shared_ptr<DeviceIdentifier>&, const Status&, const DeviceDetails&)>;
// Receives every log line of the library.
using LoggerFunction = std::function<void(const LogType&, const std::string&)>;

// Progress of a download.
struct OperationStatus {
    Status status = IN_PROGRESS;  // 1 while sending, 3 while waiting for the device
    uint32_t percent = 0;         // 0 to 100
};

// Implemented by the client, registered per device type.
class DeviceConnectionCallback {
public:
    virtual ~DeviceConnectionCallback() = default;
    // The device is open and ready for requests.
    virtual void connected(DeviceInfo info) = 0;
    // The device is gone; its identifier is unknown from now on.
    virtual void terminated(std::shared_ptr<DeviceIdentifier> identifier) = 0;
};

// Implemented by the client, handed to downloadFirmware.
class DeviceOperationCallback {
public:
    virtual ~DeviceOperationCallback() = default;
    // The transfer of image data begins.
    virtual void started(std::shared_ptr<DeviceIdentifier> identifier) = 0;
    virtual void progress(std::shared_ptr<DeviceIdentifier> identifier, const OperationStatus& status) = 0;
    // The download is over; called exactly once per download.
    virtual void completed(std::shared_ptr<DeviceIdentifier> identifier, const Status& status) = 0;
};

// The process-wide device manager.
class DeviceManager {
public:
    // Returns the manager, creating it (and starting to watch USB) on the first
    // call. It is never destroyed.
    static DeviceManager* getInstance();

    virtual ~DeviceManager() = default;
    // Every later log line goes to `logger`; an empty function stops logging.
    virtual void registerLogger(LoggerFunction logger);
    // Registers the callback of a device type and replays the devices of that
    // type that arrived before. Returns 0, or 4 for a type other than 0 and 1
    // (2 in this base).
    virtual Status registerType(const DeviceType& type, DeviceConnectionCallback& callback);
    // Answers through `function` at most once: at once with 3 (unknown device)
    // or 8 (busy), else later from the device's engine.
    virtual void getDeviceDetails(std::shared_ptr<DeviceIdentifier> identifier, const DeviceDetailsFunction& function);
    // Checks the file as an image for the device's family. Returns 0 (and adds
    // the image's version to `details`), 3 for an unknown device, 5 or 6 for
    // an unreadable or invalid file, 4 when the family checks no images (2 in
    // this base).
    virtual Status verifyFirmware(std::shared_ptr<DeviceIdentifier> identifier, const std::string& path,
                                  DeviceDetails& details);
    // Writes the image into the device, reporting through `callback`; its
    // completed() gets 3 or 8 at once for an unknown or busy device.
    virtual void downloadFirmware(std::shared_ptr<DeviceIdentifier> identifier, std::string path,
                                  DeviceOperationCallback& callback);
};

}  // namespace kavro::tarnwell
