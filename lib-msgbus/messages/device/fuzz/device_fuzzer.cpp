// Arbitrary text read into every device-service message class. An accepted
// message has every getter called (on each device, firmware and card record
// of its lists too), is written out, read back into a fresh message and
// copied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "kavro/messages/device/PVDeviceRecords.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::DeviceService;

// Keeps the getters' results alive.
volatile uint64_t gSink;

// Reduces a value to a number and adds it to the volatile sink, so the compiler cannot drop the
// read. Strings and string lists count by size. Floating values are only compared, because
// converting a NaN or an out-of-range one to an integer is undefined; a NaN fails the comparison
// and adds 2. Everything else is cast, and a negative integer wraps, -1 becoming the largest
// uint64_t.
template <typename T>
void keepOne(const T& value) {
    // The branch must be chosen at compile time: a string has no cast to uint64_t, so the last
    // branch would not compile for it.
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::string>>)
        gSink = gSink + value.size();
    else if constexpr (std::is_floating_point_v<T>)
        gSink = gSink + (value > 0 ? 1 : 2);
    else
        gSink = gSink + static_cast<uint64_t>(value);
}

// The getters have all run before this body starts, in no fixed order. Results returned by value
// live until the whole call ends, so the references stay valid.
template <typename... T>
void keep(const T&... values) {
    (keepOne(values), ...);
}

// The getters overloads build on each other from the innermost record outwards, so a record's
// overload has to stand above those that call it.
void getters(const PVFirmwareInfoMsg& f) {
    keep(f.GetHasUpdate(), f.GetIsDownloaded(), f.GetCurrentFirmwareVersionString(), f.GetLatestFirmwareVersionString(),
         f.GetIsCritical(), f.GetReleaseNotes(), f.GetReleaseDate(), f.GetLicense(), f.GetUpdateType(),
         f.GetInstallFootprint(), f.GetHasInstallSpace(), f.GetUpdateURL(), f.GetUpdateRequiredToDelete(), f.isSet());
}

// An empty list does nothing; size() is the only bound on the index.
void getters(const PVSerializableFirmwareArray& list) {
    for (size_t i = 0; i < list.size(); ++i)
        getters(list[i]);
}

void getters(const PVCardInfoMsg& c) {
    keep(c.GetDeviceId(), c.GetCapacityMB(), c.GetUsedMB(), c.GetFilesToOffloadCount(), c.GetFilesToDeleteCount());
}

// The firmware list and the card are public members rather than getter results, so they are walked
// separately after the plain values.
void getters(const PVDeviceInfo& d) {
    keep(d.GetDeviceId(), d.GetDeviceIsNew(), d.GetDeviceIsPTP(), d.GetDeviceType(), d.GetFriendlyName(),
         d.GetCameraModel(), d.GetCameraVersion(), d.GetOffloadLocation(), d.GetManufacturer(), d.GetSerialNumber(),
         d.GetAutoOffload(), d.GetAutoDelete(), d.GetPreviousDeviceState(), d.GetDeviceState(), d.HasFirmwareInfo(),
         d.GetCameraClockTimeLoaded(), d.GetCameraClockSecondsOffset(), d.GetDeviceFWUpdateRequiresCard(),
         d.GetDeviceHasMedia(), d.isSet());
    getters(d.FirmwareArray);
    getters(d.CardInfo);
}

void getters(const PVDeviceListMsg& m) {
    for (size_t i = 0; i < m.DeviceArray.size(); ++i)
        getters(m.DeviceArray[i]);
}

void getters(const PVEnumerationProgressMsg& m) {
    keep(m.GetDeleteCount(), m.GetDeviceId(), m.GetMediaBytes(), m.GetMediaCount(), m.GetTotalBytes(),
         m.GetTotalItems());
}

void getters(const PVDeviceIdMsg& m) {
    keep(m.GetDeviceId());
}

void getters(const PVDeviceWorkProgressMsg& m) {
    keep(m.GetDeviceId(), m.GetFileNumber(), m.GetTotalFiles(), m.GetProgressPercent());
}

void getters(const PVOffloadCompleteMsg& m) {
    keep(m.GetDeviceId(), m.GetFilesOffloadedCount(), m.GetFilesRemainingForOffloadCount(),
         m.GetFilesRemainingForDeleteCount(), m.GetErrorCode(), m.GetErrorFiles());
}

void getters(const PVDeleteCompletedMsg& m) {
    keep(m.GetDeviceId(), m.GetTotalFiles(), m.GetFilesForImport(), m.GetFilesForDelete(), m.GetMassStorageUsed(),
         m.GetErrorCode());
}

void getters(const PVFirmwareUpdateMsg& m) {
    keep(m.GetDeviceId(), m.GetFirmwareVersion());
}

void getters(const PVFirmwareUpdateProgressMsg& m) {
    keep(m.GetDeviceId(), m.GetDeviceType(), m.GetDeviceFriendlyName(), m.GetTransferPhase(), m.GetProgressPercent());
}

void getters(const PVFirmwareUpdateCompletedMsg& m) {
    keep(m.GetDeviceId(), m.GetDeviceType(), m.GetDeviceFriendlyName(), m.GetErrorCode());
}

void getters(const PVFirmwareUpdateDownloadedMsg& m) {
    keep(m.GetFirmwareVersion(), m.GetErrorCode());
}

void getters(const PVFirmwareUpdateDownloadedStatusMsg& m) {
    keep(m.GetFirmwareVersion(), m.GetDeviceId(), m.GetErrorCode());
}

void getters(const PVFirmwareDataMsg& m) {
    keep(m.GetDeviceId(), m.GetDeviceIsPTP());
    getters(m.FirmwareArray);
}

void getters(const PVUpdateFirmwareToDeleteResponseMsg& m) {
    keep(m.GetUpdateFirmwareNow(), m.GetDeviceId());
}

// readAs calls getters for its message type unconditionally, so this request needs an overload
// even though there is nothing to read.
void getters(const PVAllDevicesRequestMsg&) {}

void getters(const PVCameraSettingsUpdateMsg& m) {
    keep(m.GetDeviceId(), m.GetFriendlyName(), m.GetAutoOffload(), m.GetAutoDelete());
}

void getters(const PVOffloadSettingsChanged& m) {
    keep(m.GetKey());
}

void getters(const PVCameraTimeSyncDialog& m) {
    keep(m.GetDeviceId(), m.GetFriendlyName(), m.GetTimeDiffInSeconds(), m.GetUserAutoSyncTimeFlag());
}

void getters(const PVDeviceBatteryLevelMsg& m) {
    keep(m.GetDeviceId(), m.GetCameraBatteryDisplayLevel(), m.GetCameraBatteryLevelLoaded(), m.GetCameraBatteryLevel());
}

// Takes one class through reading, getters, writing, reading again and copying. Nothing is
// compared: a run fails by crashing or by a sanitizer report, not by a difference between texts. A
// class without its own getters overload uses one that accepts its base class. New overloads must
// stand above this template, because argument-dependent lookup does not search this unnamed
// namespace for them later.
template <typename Message>
void readAs(const std::string& text) {
    Message message;
    // Refused text ends the round here, so the getters do not run on a message left half filled.
    if (!message.DeserializeString(text))
        return;
    getters(message);
    Message again;
    // The result is ignored on purpose of the flow: whatever state this read leaves is still
    // copied and read below.
    again.DeserializeString(message.SerializeAsString());
    // Both objects are alive while the copy is used, and the copy is destroyed first, so storage
    // wrongly shared between them would show up as a double release or a use after release.
    Message copy(again);
    getters(copy);
    keep(copy.SerializeAsString());
}

// Runs the classes in the order listed. Each starts from a fresh message and the same unchanged
// text, so one class's outcome does not affect the next.
template <typename... Messages>
void readAsEach(const std::string& text) {
    (readAs<Messages>(text), ...);
}

}  // namespace

// The entry point libFuzzer calls once per input. The input has no terminating zero, so the size
// is passed along; zero bytes inside it stay in the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A message class is exercised only if it is listed here, so a new one needs an entry as well
    // as a getters overload that accepts it.
    readAsEach<PVConnectedDevicesMsg, PVAllDevicesResponseMsg, PVCardInfoMsg, PVEnumerationProgressMsg, PVOffloadAllMsg,
               PVOffloadCancelledMsg, PVDeleteAllMsg, PVDeleteCancelledMsg, PVOffloadProgressMsg, PVDeleteProgressMsg,
               PVOffloadCompleteMsg, PVDeleteCompletedMsg, PVFirmwareUpdateMsg, PVFirmwareUpdateProgressMsg,
               PVFirmwareUpdateCompletedMsg, PVFirmwareUpdateDownloadedMsg, PVFirmwareUpdateDownloadedStatusMsg,
               PVFirmwareDataMsg, PVUpdateFirmwareToDeleteResponseMsg, PVAllDevicesRequestMsg,
               PVCameraSettingsUpdateMsg, PVOffloadSettingsChanged, PVCameraTimeSyncDialog, PVCameraTimeSyncResponse,
               PVDeviceBatteryLevelMsg>(text);
    // libFuzzer expects 0 for an input that was run normally, whether or not a class accepted it.
    return 0;
}
