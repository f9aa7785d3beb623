// The update service's messages: the check for a newer version of the
// desktop application and its answer, and the request and answer of the
// settings the maker keeps remotely. Built, published and destroyed by one
// thread; a received one is read on the receiving client's event thread.
// Unset members are not written; another class's "msgGUID" is refused.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/msgbus/PVMsgBase.h"

namespace PVMessageBus {
namespace UpdateService {

// Ask for a version check now, on "kavro/update/command/checkrequest".
// Identity "UpdateService::PVMsgUpdateCheckNowRequest". Both members are set
// from construction ("0.0.0.0" and false), so always written.
class PVMsgUpdateTKACheckNowRequest : public PVMsgBase {
public:
    PVMsgUpdateTKACheckNowRequest();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    // The running application's version.
    void SetCurrentVersion(std::string value) { mCurrentVersion.setVal(std::move(value)); }
    std::string GetCurrentVersion() const { return mCurrentVersion.getVal(); }
    // Whether the user lets the application update itself.
    void SetAutoUpdateFlag(bool value) { mAutoUpdate.setVal(value); }
    bool GetAutoUpdateFlag() const { return mAutoUpdate.getVal(); }

private:
    StringValueObj mCurrentVersion;
    BoolValueObj mAutoUpdate;
};

// The newest version the update service knows, on
// "kavro/update/command/checkresponse"; "0.0.0.0" from construction.
// Identity "UpdateService::PVMsgUpdateCheckNowResponse".
class PVMsgUpdateTKACheckNowResponse : public PVMsgBase {
public:
    PVMsgUpdateTKACheckNowResponse();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetServerVersion(std::string value) { mServerVersion.setVal(std::move(value)); }
    std::string GetServerVersion() const { return mServerVersion.getVal(); }

private:
    StringValueObj mServerVersion;
};

// Ask for the remote settings, on "kavro/update/command/fetchsettingsrequest":
// the header only. Identity "TKA::PVMsgFetchRemoteSettingsRequest".
class PVMsgFetchRemoteSettingsRequest : public PVMsgBase {
public:
    PVMsgFetchRemoteSettingsRequest() = default;
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

// The remote settings as one text and how long they stay valid, on
// "kavro/update/command/fetchsettingsresponse". Identity
// "TKA::PVMsgFetchRemoteSettingsResponse".
class PVMsgFetchRemoteSettingsResponse : public PVMsgBase {
public:
    PVMsgFetchRemoteSettingsResponse();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetRemoteSettings(std::string value) { mRemoteSettings.setVal(std::move(value)); }
    std::string GetRemoteSettings() const { return mRemoteSettings.getVal(); }
    // Widens the value to 64 bits with its sign.
    void SetTtl(int value) { mTtl.setVal(static_cast<int64_t>(value)); }
    int64_t GetTtl() const { return mTtl.getVal(); }

private:
    StringValueObj mRemoteSettings;
    Int64ValueObj mTtl;
};

}  // namespace UpdateService
}  // namespace PVMessageBus
