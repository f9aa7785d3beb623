// Arbitrary payloads offered to the media proxy's dispatcher on each of its
// topics: the media replies (eight candidate classes), the open-batch
// command, the authentication status and the two ready announcements. What
// reaches the callback is written out as the page media JSON.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kavro/proxies/MediaPageText.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"

namespace {

using PVMessageBus::PVMsgReturnCode;
using PVMessageBus::PVSerializableMedia;

class WritingCallback : public PVMediaServiceCallback {
public:
    void MediaServiceReady() override {}
    void MediaAdded(PVMsgReturnCode&, PVSerializableMedia& media) override { write(MediaList{media}); }
    void MediaUpdated(PVMsgReturnCode&, MediaList& media) override { write(media); }
    void MediaDeleted(PVMsgReturnCode&, PVSerializableMedia& media, bool) override { write(MediaList{media}); }
    void MediaRemoved(PVMsgReturnCode&, PVSerializableMedia& media) override { write(MediaList{media}); }
    void MediaInformation(PVMsgReturnCode&, MediaList& media, std::string id, std::string) override {
        write(media, id);
    }
    void RecentlyAddedMedia(PVMsgReturnCode&, MediaList& media, std::string id) override { write(media, id); }
    void ExportedMedia(PVMsgReturnCode&, MediaList& media, std::string id) override { write(media, id); }
    void MediaSet(PVMsgReturnCode&, MediaList& media, std::string id) override { write(media, id); }
    void SetAccessToken(std::string& token) override { mToken = token; }

private:
    void write(const MediaList& media, const std::string& id = "automatic") {
        kavro::proxies::PageMediaJSON(media, id, mToken);
    }
    std::string mToken;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Key tables of the fuzzer's own, so that deciphering never touches the
    // user's settings folder.
    static std::string path = "/tmp/kavro-media-fuzz-tables-" + std::to_string(getpid()) + ".bin";
    std::ofstream(path, std::ios::binary) << std::string(80, '\x5a');
    setenv("KAVRO_SECRET_TABLES_FILE", path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WritingCallback callback;
    // No bus: the dispatcher is called directly, as the event thread would;
    // what the proxy publishes is written and dropped.
    static MediaServiceMsgBusProxy proxy(nullptr, callback);
    static const char* const topics[] = {
        MediaServiceMsgBusProxy::MediaInfoTopic,      MediaServiceMsgBusProxy::OpenBatchTopic,
        MediaServiceMsgBusProxy::AuthenticationTopic, MediaServiceMsgBusProxy::LauncherReadyTopic,
        MediaServiceMsgBusProxy::MediaReadyTopic,
    };
    for (const char* topic : topics) {
        PVMsgBusMessage payload(data, static_cast<int>(size), 2, 0);
        proxy.onMessageReceipt(topic, payload, 0);
    }
    return 0;
}
