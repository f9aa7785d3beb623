// The analytics stand-in. Every event payload ("kavro/analytics/command/event")
// and camera event ("kavro/analytics/command/camera") becomes one compact JSON
// line of "events.jsonl" in the service's data folder:
//   {"kind":"event","sender":S,"received":T,"payload":P}
//   {"kind":"camera","sender":S,"received":T,"camera_serial_number":N,"payload_base64":B}
// where P is the payload's JSON value (its text when it is not JSON) and T the
// UTC receipt time. At start the service announces a fresh uuid, retained, on
// "kavro/analytics/status/status". A request with a reply topic is answered
// there with PVMsgAnalyticsResponse (code 0) once its line is written; the
// analytics quit request on "kavro/analytics/command/quit" is such a request
// and leaves the service running, while any other text on that topic (the
// launcher's quit) ends it.
#include <uuid/uuid.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "kavro/messages/analytics/AnalyticsMessages.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/analytics/AnalyticsTopics.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"

namespace {

using namespace PVMessageBus::TKA;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

std::string newUuid() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    char text[37];
    uuid_unparse_lower(bytes, text);
    return text;
}

std::string utcNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc;
    gmtime_r(&now.tv_sec, &utc);
    char text[40];
    const size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    snprintf(text + n, sizeof text - n, ".%06ldZ", now.tv_nsec / 1000);
    return text;
}

class AnalyticsClient : public ServiceClient {
public:
    explicit AnalyticsClient(ServiceShell& shell)
        : ServiceClient(&shell.bus(), shell.name()), mShell(shell), mUuid(newUuid()) {
        handle(kavro::topics::analytics::kEvent, [this](const std::string&, const std::string& t) { onEvent(t); });
        handle(kavro::topics::analytics::kCamera, [this](const std::string&, const std::string& t) { onCamera(t); });
        handle(shell.quitTopic(), [this](const std::string&, const std::string& t) { onQuitRequest(t); });
    }
    ~AnalyticsClient() override {
        if (mFile != nullptr) {
            fclose(mFile);
        }
    }

protected:
    void onReady() override {
        PVMsgAnalyticsStatus status;
        status.SetUuid(mUuid);
        send(status, true);
    }

private:
    void onEvent(const std::string& text) {
        PVMsgAnalyticsEvent event;
        if (!event.DeserializeString(text)) {
            mShell.log(4, "an event that does not read was dropped");
            return;
        }
        cJSON* line = lineFor("event", event.Sender());
        const std::string payload = event.GetPayload();
        cJSON* value = cJSON_Parse(payload.c_str());
        cJSON_AddItemToObject(line, "payload", value != nullptr ? value : cJSON_CreateString(payload.c_str()));
        append(line);
        answer(event.ReplyTopic());
    }

    void onCamera(const std::string& text) {
        PVMsgCameraAnalyticsEvent event;
        if (!event.DeserializeString(text)) {
            mShell.log(4, "a camera event that does not read was dropped");
            return;
        }
        cJSON* line = lineFor("camera", event.Sender());
        cJSON_AddStringToObject(line, "camera_serial_number", event.GetCameraSerialNumber().c_str());
        std::string base64 = KavroEncryption::Base64Encode(event.GetPayload(), static_cast<size_t>(event.GetPayloadLength()));
        std::string compact;
        for (char c : base64) {
            if (c != '\r' && c != '\n') {
                compact += c;
            }
        }
        cJSON_AddStringToObject(line, "payload_base64", compact.c_str());
        append(line);
        answer(event.ReplyTopic());
    }

    void onQuitRequest(const std::string& text) {
        PVMsgAnalyticsQuit quit;
        if (quit.DeserializeString(text) && !quit.ReplyTopic().empty()) {
            answer(quit.ReplyTopic());
            return;
        }
        mShell.log(8, "quit");
        mShell.stop();
    }

    cJSON* lineFor(const char* kind, const std::string& sender) {
        cJSON* line = cJSON_CreateObject();
        cJSON_AddStringToObject(line, "kind", kind);
        cJSON_AddStringToObject(line, "sender", sender.c_str());
        cJSON_AddStringToObject(line, "received", utcNow().c_str());
        return line;
    }

    // Appends line (taking it) to the events file and flushes it.
    void append(cJSON* line) {
        char* printed = cJSON_PrintUnformatted(line);
        cJSON_Delete(line);
        if (printed == nullptr) {
            return;
        }
        std::lock_guard<std::mutex> lock(mFileMutex);
        if (mFile == nullptr) {
            const std::string folder = mShell.dataFolder();
            mFile = folder.empty() ? nullptr : fopen((folder + "/events.jsonl").c_str(), "ae");
        }
        if (mFile == nullptr || fprintf(mFile, "%s\n", printed) < 0 || fflush(mFile) != 0) {
            mShell.log(1, "the events file cannot be written");
        }
        cJSON_free(printed);
    }

    void answer(const std::string& replyTopic) {
        if (replyTopic.empty()) {
            return;
        }
        PVMsgAnalyticsResponse reply;
        reply.ReturnCode().SetCode(0);
        sendReply(replyTopic, reply);
    }

    ServiceShell& mShell;
    const std::string mUuid;
    std::mutex mFileMutex;
    FILE* mFile = nullptr;  // guarded by mFileMutex
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("analytics", argc, argv);
    shell.handleQuitTopicItself();
    AnalyticsClient client(shell);
    return shell.run({&client});
}
