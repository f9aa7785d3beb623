// The launcher's messages: a component names the background services it
// needs, and the launcher answers for a service. Built, published and
// destroyed by one thread; a received one is read on the receiving client's
// event thread. Unset members are not written; another class's "msgGUID" is
// refused.
#pragma once

#include <string>
#include <vector>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgReturnCode.h"

namespace PVMessageBus {
namespace Launcher {

extern const char* const msgGUID;      // "Launcher::PVMsgLaunchServices"
extern const char* const respMsgGUID;  // "Launcher::PVMsgLaunchServicesResp"

// The services a component needs, on "kavro/launcher/command/servicesRequired".
// "Services" is written once a name was added.
class PVMsgLaunchServices : public PVMsgBase {
public:
    PVMsgLaunchServices();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    // Appends the name and marks the list set.
    void AddService(std::string name) { mServices.push_back(std::move(name)); }
    // Removes the first entry equal to the name, if any.
    void RemoveService(std::string name) { mServices.remove_val(name); }
    // Whether an entry equals the name, byte by byte.
    bool isServicePresent(std::string name) const;
    std::vector<std::string> GetServices() const { return mServices.getVal(); }

private:
    StringArrayValueObj mServices;
};

// The launcher's answer for one service, on
// "kavro/launcher/command/servicesResponse": "Service", then "ReturnCode"
// (a code other than 0 is a failure, its text in "DebugMessage").
class PVMsgLaunchServicesResp : public PVMsgBase {
public:
    PVMsgLaunchServicesResp();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVMsgReturnCode ReturnCode;

    void SetService(std::string value) { mService.setVal(std::move(value)); }
    std::string Service() const { return mService.getVal(); }

private:
    StringValueObj mService;
};

}  // namespace Launcher
}  // namespace PVMessageBus
