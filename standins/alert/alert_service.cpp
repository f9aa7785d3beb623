// The alert stand-in. It keeps the alerts (in the state file under "alerts",
// in the order they arrived) and serves "kavro/alert/command/alertrequest":
//  - list request: the list of every alert, on "kavro/alert/command/alertresponse";
//  - new request: a complete alert is added, or replaces the kept alert with
//    the same UUID in its place, and is sent back to be displayed
//    (PVMsgAlertNewDisplay); an incomplete one is dropped;
//  - complete: the kept alert with that UUID becomes resolved and no longer
//    waits for a response;
//  - delete: the alert with that UUID goes; delete all: every alert goes.
// Each request is tried as the request classes in turn; the first whose
// class identity matches takes it.
#include <mutex>
#include <string>
#include <vector>

#include "kavro/json/cJSON.h"
#include "kavro/messages/alert/PVMsgAlert.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"

namespace {

using namespace PVMessageBus;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

class AlertClient : public ServiceClient {
public:
    explicit AlertClient(ServiceShell& shell) : ServiceClient(&shell.bus(), shell.name()), mShell(shell) {
        cJSON* state = shell.loadState();
        PVSerializableAlertArray kept;
        kept.deserialize(state);
        cJSON_Delete(state);
        for (const auto& a : kept.getVal()) {
            if (a.isSet()) {
                mAlerts.push_back(a);
            }
        }
        handle(kAlertRequestTopic, [this](const std::string&, const std::string& t) { onRequest(t); });
    }

private:
    void onRequest(const std::string& text) {
        if (PVMsgAlertListRequest list; list.DeserializeString(text)) {
            PVMsgAlertListInfo info;
            std::lock_guard<std::mutex> lock(mMutex);
            info.alerts.setVal(mAlerts);
            send(info);
        } else if (PVMsgAlertNewRequest added; added.DeserializeString(text)) {
            onNew(added.alert);
        } else if (PVMsgAlertComplete done; done.DeserializeString(text)) {
            change(done.alert.AlertUUID(), [](std::vector<PVSerializableAlertData>& all, size_t i) {
                all[i].SetResolved(true);
                all[i].SetResponseRequired(false);
            });
        } else if (PVMsgAlertDelete gone; gone.DeserializeString(text)) {
            change(gone.alert.AlertUUID(),
                   [](std::vector<PVSerializableAlertData>& all, size_t i) { all.erase(all.begin() + i); });
        } else if (PVMsgAlertDeleteAll all; all.DeserializeString(text)) {
            std::lock_guard<std::mutex> lock(mMutex);
            mAlerts.clear();
            save();
        } else {
            mShell.log(4, "an alert request that does not read was dropped");
        }
    }

    void onNew(const PVSerializableAlertData& alert) {
        if (!alert.isSet()) {
            mShell.log(4, "an incomplete alert was dropped");
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        const size_t i = find(alert.AlertUUID());
        if (i < mAlerts.size()) {
            mAlerts[i] = PVSerializableAlertData(alert);
        } else {
            mAlerts.push_back(alert);
        }
        save();
        PVMsgAlertNewDisplay display(alert);
        send(display);
    }

    template <typename Change>
    void change(long long uuid, Change fn) {
        std::lock_guard<std::mutex> lock(mMutex);
        const size_t i = find(uuid);
        if (i >= mAlerts.size()) {
            mShell.log(4, "no alert %lld", uuid);
            return;
        }
        fn(mAlerts, i);
        save();
    }

    // Called with mMutex held. Returns: the index, or the list's size.
    size_t find(long long uuid) const {
        size_t i = 0;
        while (i < mAlerts.size() && mAlerts[i].AlertUUID() != uuid) {
            ++i;
        }
        return i;
    }

    // Called with mMutex held.
    void save() {
        cJSON* state = mShell.loadState();
        cJSON_DeleteItemFromObject(state, "alerts");
        PVSerializableAlertArray kept;
        kept.setVal(mAlerts);
        kept.serialize(state);
        if (mShell.saveState(state) != 0) {
            mShell.log(1, "the state file cannot be written");
        }
        cJSON_Delete(state);
    }

    ServiceShell& mShell;
    std::mutex mMutex;
    std::vector<PVSerializableAlertData> mAlerts;  // guarded by mMutex
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("alert", argc, argv);
    AlertClient client(shell);
    return shell.run({&client});
}
