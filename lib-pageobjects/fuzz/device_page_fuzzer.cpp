// Arbitrary payloads handed to all eleven callbacks of the page object
// "KavroDeviceService", as its device proxy's event thread would: each is
// read into its message class and, when it reads, turned into the page's
// JSON (the device list with its version, card and firmware choices too)
// and emitted. The bus is named after the devices plug-in, so the firmware
// reports are made as well; it never connects, so nothing leaves the
// process.
#include <cstddef>
#include <cstdint>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"

namespace {

using Callback = void (PVDeviceServiceCallback::*)(PVMsgBusMessage&);

const Callback kCallbacks[] = {
    &PVDeviceServiceCallback::ConnectedDevices,
    &PVDeviceServiceCallback::ImportProgress,
    &PVDeviceServiceCallback::ImportFinish,
    &PVDeviceServiceCallback::DeleteProgress,
    &PVDeviceServiceCallback::DeleteFinish,
    &PVDeviceServiceCallback::FirmwareUpdateProgress,
    &PVDeviceServiceCallback::FirmwareUpdateFinish,
    &PVDeviceServiceCallback::CameraSyncMessage,
    &PVDeviceServiceCallback::EnumerationProgress,
    &PVDeviceServiceCallback::PowerChangeMessage,
    &PVDeviceServiceCallback::FirmwareUpdateDownloadedStatusMessage,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PVMsgBus bus(QtDeviceServiceMsgBusProxy::DevicePluginClientId, "127.0.0.1", 1);
    // No frame: the object is never on a page; its signals go nowhere.
    static QtDeviceServiceMsgBusProxy object(nullptr, &bus);
    PVMsgBusMessage payload(data, static_cast<int>(size), 2, 0);
    for (Callback callback : kCallbacks) {
        PVDeviceServiceCallback& target = object;
        (target.*callback)(payload);
    }
    return 0;
}
