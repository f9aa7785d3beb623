// A small service on the shell for the shell's tests. It answers each ping
// on "kavro/echo/command/ping" on the ping's reply topic with the number of
// pings answered so far (kept in its state file, so it survives restarts) and
// the words of its command line after the port; once subscribed it
// publishes "kavro/echo/status/ready" (not retained: a listener hears only
// the start of the service it waits for).
#include <mutex>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"

namespace {

class EchoReply : public PVMessageBus::PVMsgReplyBase {
public:
    std::string GetMsgGuid() override { return "echo::EchoReply"; }
    void SerializeUniqueFields(void* json) override {
        auto* o = static_cast<cJSON*>(json);
        cJSON_AddNumberToObject(o, "count", count);
        cJSON* list = cJSON_CreateArray();
        cJSON_AddItemToObject(o, "words", list);
        for (const auto& w : words) {
            cJSON_AddItemToArray(list, cJSON_CreateString(w.c_str()));
        }
    }
    double count = 0;
    std::vector<std::string> words;
};

class EchoReady : public PVMessageBus::PVMsgBase {
public:
    std::string GetMsgGuid() override { return "echo::EchoReady"; }
    std::string Topic() override { return "kavro/echo/status/ready"; }
};

class Ping : public PVMessageBus::PVMsgBase {
public:
    std::string GetMsgGuid() override { return "echo::Ping"; }
    std::string Topic() override { return "kavro/echo/command/ping"; }
};

class EchoClient : public kavro::services::ServiceClient {
public:
    explicit EchoClient(kavro::services::ServiceShell& shell) : ServiceClient(&shell.bus(), "echo"), mShell(shell) {
        handle("kavro/echo/command/ping", [this](const std::string&, const std::string& text) { onPing(text); });
    }

protected:
    void onReady() override {
        EchoReady ready;
        send(ready);
    }

private:
    void onPing(const std::string& text) {
        Ping ping;
        if (!ping.DeserializeString(text)) {
            return;
        }
        EchoReply reply;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            cJSON* state = mShell.loadState();
            const cJSON* old = cJSON_GetObjectItem(state, "count");
            reply.count = (old != nullptr && (old->type & 0xFF) == cJSON_Number ? old->valuedouble : 0) + 1;
            cJSON_DeleteItemFromObject(state, "count");
            cJSON_AddNumberToObject(state, "count", reply.count);
            mShell.saveState(state);
            cJSON_Delete(state);
        }
        reply.words = mShell.arguments().words;
        mShell.log(8, "ping %d answered", static_cast<int>(reply.count));
        sendReply(ping.ReplyTopic(), reply);
    }

    kavro::services::ServiceShell& mShell;
    std::mutex mMutex;
};

}  // namespace

int main(int argc, char** argv) {
    kavro::services::ServiceShell shell("echo", argc, argv);
    EchoClient client(shell);
    return shell.run({&client});
}
