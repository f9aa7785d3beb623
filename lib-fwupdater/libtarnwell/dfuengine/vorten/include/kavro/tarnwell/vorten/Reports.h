// The four HID reports of the vorten accessory and the values that travel in
// them. Feature report 1 carries a DFU DNLOAD block, feature report 2 the DFU
// GETSTATUS answer, feature report 3 a two-byte control request (clear status,
// reset), output report 1 a command for the external flash or the device's
// mode, answered with input reports of up to 17 bytes. Multi-byte fields of
// the feature reports are little-endian; offsets count from the report id.
//
// Ownership: reports are shared between the request that fills or reads them
// and the device handler. Threading: none of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavro::tarnwell::vorten {

class DeviceHandler;

enum FeatureReportID : unsigned char {
    DFU_DNLOAD_REPORT = 1,     // host to device, 1023 bytes
    DFU_GETSTATUS_REPORT = 2,  // device to host, 7 bytes
    DFU_CONTROL_REPORT = 3,    // host to device, 2 bytes
};

// The length of the feature report with that id.
template <FeatureReportID ID>
struct FeatureReportLength;
template <>
struct FeatureReportLength<DFU_DNLOAD_REPORT> {
    static constexpr size_t value = 1023;
};
template <>
struct FeatureReportLength<DFU_GETSTATUS_REPORT> {
    static constexpr size_t value = 7;
};
template <>
struct FeatureReportLength<DFU_CONTROL_REPORT> {
    static constexpr size_t value = 2;
};

// One feature report buffer, zero-filled; byte 0 holds the report id once the
// device handler has sent or read it.
template <FeatureReportID ID>
struct FeatureReport {
    static constexpr FeatureReportID kId = ID;
    static constexpr size_t kLength = FeatureReportLength<ID>::value;
    std::array<unsigned char, kLength> data{};
};

using DownloadReport = FeatureReport<DFU_DNLOAD_REPORT>;
using StatusReport = FeatureReport<DFU_GETSTATUS_REPORT>;
using ControlReport = FeatureReport<DFU_CONTROL_REPORT>;

// Layout of feature report 1.
struct DownloadBlock {
    static constexpr size_t kRequestOffset = 1;  // always 1, DFU_DNLOAD
    static constexpr size_t kBlockOffset = 2;    // 16-bit block number
    static constexpr size_t kLengthOffset = 4;   // 16-bit data length
    static constexpr size_t kDataOffset = 6;
    static constexpr size_t kMaxData = DownloadReport::kLength - kDataOffset;  // 1017
    static constexpr unsigned char kDnloadRequest = 1;
};

// Layout of feature report 2.
struct StatusAnswer {
    static constexpr size_t kStatusOffset = 1;       // bStatus
    static constexpr size_t kPollTimeoutOffset = 2;  // 24-bit bwPollTimeout, milliseconds
    static constexpr size_t kStateOffset = 5;        // bState
};

// The DFU values the library tells apart.
enum DfuStatus : unsigned char { DFU_STATUS_OK = 0, DFU_STATUS_ERR_FIRMWARE = 10 };
enum DfuState : unsigned char {
    DFU_STATE_APP_IDLE = 0,
    DFU_STATE_IDLE = 2,
    DFU_STATE_DNBUSY = 4,
    DFU_STATE_DNLOAD_IDLE = 5,
    DFU_STATE_MANIFEST_SYNC = 6,
    DFU_STATE_MANIFEST = 7,
};

// The request byte of feature report 3.
enum ControlRequest : unsigned char { CONTROL_CLEAR_STATUS = 4, CONTROL_RESET = 0xFF };

// The command byte of output report 1.
enum ExternalCommand : unsigned char {
    EXTERNAL_REBOOT_TO_MODE = 0x01,
    EXTERNAL_ERASE = 0x02,
    EXTERNAL_DOWNLOAD = 0x03,
    EXTERNAL_VERIFY_CHECKSUM = 0x04,
    EXTERNAL_VERIFY_VALIDATE = 0x05,
    EXTERNAL_REBOOT = 0x06,
    INTERNAL_VERSION = 0x08,
    EXTERNAL_VERSION = 0x09,
    SET_VERSION = 0x29,
    SET_TARGET_MODE = 0x2B,
};

// Output report 1: id, command, up to 1021 payload bytes, zeros after them.
struct OutputReport {
    static constexpr size_t kLength = 1023;
    static constexpr size_t kCommandOffset = 1;
    static constexpr size_t kPayloadOffset = 2;
    static constexpr size_t kMaxPayload = kLength - kPayloadOffset;  // 1021
    std::array<unsigned char, kLength> data{};
};

// One received input report: up to 17 bytes and the count actually received.
// Byte 2 is the command status, bytes 3 to 16 the answer data.
struct InputReportDescription {
    static constexpr size_t kLength = 17;
    static constexpr size_t kStatusOffset = 2;
    static constexpr size_t kDataOffset = 3;
    static constexpr size_t kDataLength = kLength - kDataOffset;  // 14
    std::array<unsigned char, kLength> data{};
    size_t length = 0;
};

// The reading of one GETSTATUS answer, passed on with an unsigned value (the
// poll time-out for 0 and 1, else 0).
enum VortenCondition : int32_t {
    CONDITION_READY = 0,           // bStatus 0, bState 0, 2 or 5
    CONDITION_BUSY = 1,            // bStatus 0, bState 4, no reads left
    CONDITION_FIRMWARE_ERROR = 2,  // bStatus 10
    CONDITION_OTHER = 3,           // anything else, or a failed read
};

struct ReportUtils {
    // Sends feature report 3 with request 4 (DFU_CLRSTATUS). Returns whether
    // the platform accepted it.
    static bool clearInternalStatus(DeviceHandler& handler);
    // Sends feature report 3 with request 0xFF (reset the chip). Returns
    // whether the platform accepted it.
    static bool resetInternal(DeviceHandler& handler);
    // Zeros bytes 1 to 16 and the received length; byte 0 stays.
    static void clearInputReport(const std::shared_ptr<InputReportDescription>& report);
};

}  // namespace kavro::tarnwell::vorten
