// Arbitrary bytes read as each of the twelve music classes (an accepted
// message is written out and read back as the same text), and handed as a
// payload to the plain proxy's receipt on every topic it hears.
//
// The first byte chooses: even, the rest is a message text; odd, the rest
// is a payload for every answer topic.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavro/proxies/MusicServiceMsgBusProxy.h"
#include "kavro/messages/music/PVMusicServiceMessages.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MusicService;

template <typename Message>
std::unique_ptr<PVMsgBase> make() {
    return std::make_unique<Message>();
}

const std::vector<std::function<std::unique_ptr<PVMsgBase>()>>& classes() {
    static const std::vector<std::function<std::unique_ptr<PVMsgBase>()>> all = {
        make<PVMusicCatalogRequestMsg>,  make<PVMusicCatalogResponseMsg>,     make<PVSongTemplateRequestMsg>,
        make<PVSongTemplateResponseMsg>, make<PVDefaultSongRequestMsg>,       make<PVDefaultSongResponseMsg>,
        make<PVSongUpdateMsg>,           make<PVSongDownloadingMsg>,          make<PVWaveformDataRequestMsg>,
        make<PVWaveformDataResponseMsg>, make<PVMusicVideoCatalogRequestMsg>, make<PVMusicVideoCatalogResponseMsg>,
    };
    return all;
}

// Sums what it is given, so that nothing is optimised away.
class CountingCallback : public PVMusicServiceCallback {
public:
    bool FetchTrackData(int, const std::string&, int, const std::string&, const std::string&) override { return true; }
    void MusicServiceReady() override { ++sum; }
    void MusicServiceCatalogResponse(const std::string& c) override { sum += c.size(); }
    void SongTemplateResponse(const std::string& id, const std::string& p, const std::string& t) override {
        sum += id.size() + p.size() + t.size();
    }
    void DefaultSongResponse(const std::string& id, const std::string& p, const std::string& d) override {
        sum += id.size() + p.size() + d.size();
    }
    void WaveformDataResponse(const std::string& id, unsigned a, unsigned b, unsigned c, unsigned d,
                              const std::string& w) override {
        sum += id.size() + a + b + c + d + w.size();
    }
    void UpdateSongInfo(int id, std::string& info) override { sum += static_cast<unsigned>(id) + info.size(); }
    void SendDownloadingSong(int id) override { sum += static_cast<unsigned>(id); }
    std::string StartDownloadAnalyticsSession() override { return std::string(); }
    void FinishDownloadAnalyticsSession(const std::string&) override {}
    void MusicServiceVideoCatalogResponse(const std::string& c) override { sum += c.size(); }
    size_t sum = 0;
};

void readAsEveryClass(const std::string& text) {
    for (const auto& makeOne : classes()) {
        std::unique_ptr<PVMsgBase> message = makeOne();
        if (!message->DeserializeString(text)) {
            continue;
        }
        const std::string written = message->SerializeAsString();
        std::unique_ptr<PVMsgBase> again = makeOne();
        if (!again->DeserializeString(written) || again->SerializeAsString() != written) {
            __builtin_trap();
        }
    }
}

void receiveOnEveryTopic(const std::string& payload) {
    static CountingCallback callback;
    // A proxy without a bus: its publishes fail quietly.
    static MusicServiceMsgBusProxy proxy(nullptr, callback);
    PVMsgBusMessage message(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size()), 2, 0);
    for (const char* name :
         {"ready", "catalogresponse", "songtemplateresponse", "defaultsongresponse", "waveformdataresponse",
          "songinfoupdate", "songdownloading", "videocatalogresponse", "catalogrequest", ""}) {
        proxy.onMessageReceipt(std::string(kMusicTopicPrefix) + name, message, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        readAsEveryClass(rest);
    } else {
        receiveOnEveryTopic(rest);
    }
    return 0;
}
