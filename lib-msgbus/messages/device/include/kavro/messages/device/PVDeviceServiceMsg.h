// Base of the device service's bus messages. The device service runs
// outside this system; it reports connected cameras, cards and accessories,
// offloads and deletes their media and updates their firmware, and the
// plug-ins command it with these messages.
//
// Each class fixes its identity and topic at construction and lists its own
// members in JSON order; they are written after the header, each only when
// set, and read by key (a missing key or a JSON null leaves a member as it
// was). Messages are values: a copy keeps every member with its set flag.
// A message is used by one thread at a time; nothing here talks to the bus.
#pragma once

#include <string>
#include <vector>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {
namespace DeviceService {

// Codes the device service puts into "ErrorCode": 11000 plus a number of the
// service. These are the ones the devices page tells apart; any other
// non-zero code is a failure without further detail.
enum DeviceServiceError : unsigned int {
    DeviceErrorNone = 0,
    DeviceErrorNoCard = 11017,
    DeviceErrorUnplugged = 11018,
    DeviceErrorSomeFilesNotTransferred = 11019,
    DeviceErrorDestinationFull = 11020,
    DeviceErrorSomeFilesNotDeleted = 11023,
    DeviceErrorOffloadCancelled = 11025,
    DeviceErrorNoDestinationFolder = 11026,
    DeviceErrorVolumeInterface = 11051,
    DeviceErrorBatteryLow = 11055,
    DeviceErrorCardLocked = 11056,  // locked or write-protected
    // A success: the firmware update was placed on the card, and the camera
    // installs it from there.
    DeviceFirmwareUpdatePlacedOnCard = 11064,
    DeviceErrorCardFullDeleteOffered = 11065,
    DeviceErrorCardFull = 11066,
};

class PVDeviceServiceMsg : public PVMsgBase {
public:
    std::string GetMsgGuid() override { return mGuid; }
    std::string Topic() override { return mTopic; }
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

protected:
    // Both texts are constants that outlive every message.
    PVDeviceServiceMsg(const char* guid, const char* topic) : mGuid(guid), mTopic(topic) {}

    // The class's own members, in the order they are written and read.
    virtual std::vector<SerializableObj*> members() = 0;

private:
    const char* mGuid;
    const char* mTopic;
};

// A message whose only member names a device: "DeviceId".
class PVDeviceIdMsg : public PVDeviceServiceMsg {
public:
    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }

protected:
    PVDeviceIdMsg(const char* guid, const char* topic);
    std::vector<SerializableObj*> members() override { return {&mDeviceId}; }

    StringValueObj mDeviceId;
};

}  // namespace DeviceService
}  // namespace PVMessageBus
