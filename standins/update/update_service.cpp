// The update stand-in. A version check ("kavro/update/command/checkrequest")
// is answered on "kavro/update/command/checkresponse" with the configured
// server version ("--server-version", "0.0.0.0" by default); a remote-settings
// request ("kavro/update/command/fetchsettingsrequest") on
// "kavro/update/command/fetchsettingsresponse" with the configured text
// ("--remote-settings", "{}" by default) and TTL in seconds ("--ttl", 86400).
// The last check (the client's version and automatic-update choice) is kept
// in the state file under "last_check".
#include <climits>
#include <mutex>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/messages/update/PVMsgUpdateService.h"
#include "kavro/messages/update/UpdateTopics.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"

namespace {

using namespace PVMessageBus::UpdateService;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

class UpdateClient : public ServiceClient {
public:
    explicit UpdateClient(ServiceShell& shell)
        : ServiceClient(&shell.bus(), shell.name()),
          mShell(shell),
          mServerVersion(shell.option("server-version", "0.0.0.0")),
          mRemoteSettings(shell.option("remote-settings", "{}")) {
        const long long ttl = shell.numberOption("ttl", 86400);
        mTtl = ttl < INT_MIN || ttl > INT_MAX ? 86400 : static_cast<int>(ttl);
        handle(kavro::topics::update::kCheckrequest, [this](const std::string&, const std::string& t) { onCheck(t); });
        handle(kavro::topics::update::kFetchsettingsrequest,
               [this](const std::string&, const std::string& t) { onFetch(t); });
    }

private:
    void onCheck(const std::string& text) {
        PVMsgUpdateTKACheckNowRequest request;
        if (!request.DeserializeString(text)) {
            mShell.log(4, "a check request that does not read was dropped");
            return;
        }
        remember(request);
        PVMsgUpdateTKACheckNowResponse response;
        response.SetServerVersion(mServerVersion);
        send(response);
    }

    void onFetch(const std::string& text) {
        PVMsgFetchRemoteSettingsRequest request;
        if (!request.DeserializeString(text)) {
            mShell.log(4, "a remote-settings request that does not read was dropped");
            return;
        }
        PVMsgFetchRemoteSettingsResponse response;
        response.SetRemoteSettings(mRemoteSettings);
        response.SetTtl(mTtl);
        send(response);
    }

    void remember(PVMsgUpdateTKACheckNowRequest& request) {
        std::lock_guard<std::mutex> lock(mStateMutex);
        cJSON* state = mShell.loadState();
        cJSON* check = cJSON_CreateObject();
        cJSON_AddStringToObject(check, "sender", request.Sender().c_str());
        cJSON_AddStringToObject(check, "currentversion", request.GetCurrentVersion().c_str());
        cJSON_AddBoolToObject(check, "autoupdateflag", request.GetAutoUpdateFlag());
        cJSON_DeleteItemFromObject(state, "last_check");
        cJSON_AddItemToObject(state, "last_check", check);
        if (mShell.saveState(state) != 0) {
            mShell.log(1, "the state file cannot be written");
        }
        cJSON_Delete(state);
    }

    ServiceShell& mShell;
    const std::string mServerVersion;
    const std::string mRemoteSettings;
    int mTtl = 86400;
    std::mutex mStateMutex;  // one read-modify-write of the state file at a time
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("update", argc, argv);
    UpdateClient client(shell);
    return shell.run({&client});
}
