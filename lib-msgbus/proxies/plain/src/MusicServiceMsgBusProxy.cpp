#include "kavro/proxies/MusicServiceMsgBusProxy.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "kavro/proxies/ProxyPublish.h"
#include "kavro/messages/music/PVMusicServiceMessages.h"

using kavro::proxies::kProxyNotRetained;
using kavro::proxies::kProxyQos;
using kavro::proxies::kProxyRetained;
using namespace PVMessageBus;
using namespace PVMessageBus::MusicService;

namespace {

// Stamps the request's own topic as its "id" and publishes it.
int publishRequest(PVMsgBusClient& client, PVMsgBase& request, PVMsgBusRetain retain) {
    request.SetMsgId(request.Topic());
    return client.publish(&request, retain, kProxyQos, nullptr);
}

}  // namespace

MusicServiceMsgBusProxy::MusicServiceMsgBusProxy(PVMsgBus* bus, PVMusicServiceCallback& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    setName(getClientId());
    init(nullptr, std::string());
}

MusicServiceMsgBusProxy::~MusicServiceMsgBusProxy() {
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

int MusicServiceMsgBusProxy::DecimalOrZero(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value > INT_MAX) {
        return 0;
    }
    return static_cast<int>(value);
}

int MusicServiceMsgBusProxy::MusicCatalogRequest() {
    PVMusicCatalogRequestMsg request;
    return publishRequest(*this, request, kProxyRetained);
}

int MusicServiceMsgBusProxy::SongTemplateRequest(int songId) {
    PVSongTemplateRequestMsg request;
    request.SetSongId(songId);
    return publishRequest(*this, request, kProxyNotRetained);
}

int MusicServiceMsgBusProxy::DefaultSongRequest() {
    PVDefaultSongRequestMsg request;
    return publishRequest(*this, request, kProxyNotRetained);
}

int MusicServiceMsgBusProxy::WaveformDataRequest(int songId, const std::string& durationSecs,
                                                 const std::string& numSamples, const std::string& offsetStart,
                                                 const std::string& offsetDuration) {
    PVWaveformDataRequestMsg request;
    request.SetSongId(songId);
    request.SetDurationSecs(static_cast<unsigned>(DecimalOrZero(durationSecs)));
    request.SetNumSamples(static_cast<unsigned>(DecimalOrZero(numSamples)));
    request.SetOffsetStart(static_cast<unsigned>(DecimalOrZero(offsetStart)));
    request.SetOffsetDuration(static_cast<unsigned>(DecimalOrZero(offsetDuration)));
    return publishRequest(*this, request, kProxyNotRetained);
}

int MusicServiceMsgBusProxy::VideoCatalogRequest() {
    PVMusicVideoCatalogRequestMsg request;
    return publishRequest(*this, request, kProxyRetained);
}

void MusicServiceMsgBusProxy::onConnect(int) {
    for (const char* name : {"ready", "catalogresponse", "songtemplateresponse", "defaultsongresponse",
                             "waveformdataresponse", "songinfoupdate", "songdownloading", "videocatalogresponse"}) {
        subscribe(std::string(kMusicTopicPrefix) + name, kProxyQos);
    }
}

namespace {

// Reads text as message class M and, when M accepts it, hands it on.
template <class M, class F>
void offer(const std::string& text, F&& handle) {
    M message;
    if (message.DeserializeString(text)) {
        handle(message);
    }
}

}  // namespace

void MusicServiceMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    const std::string prefix = kMusicTopicPrefix;
    if (topic.compare(0, prefix.size(), prefix) != 0) {
        return;
    }
    const std::string name = topic.substr(prefix.size());
    const std::string text = message.getMessageAsString();
    if (name == "ready") {
        // An empty payload only clears a retained notice.
        if (message.getMessageLength() > 0) {
            mCallback.MusicServiceReady();
        }
    } else if (name == PVMusicCatalogResponseMsg::kTopicName) {
        offer<PVMusicCatalogResponseMsg>(
            text, [&](PVMusicCatalogResponseMsg& m) { mCallback.MusicServiceCatalogResponse(m.GetMusicCatalog()); });
    } else if (name == PVSongTemplateResponseMsg::kTopicName) {
        offer<PVSongTemplateResponseMsg>(text, [&](PVSongTemplateResponseMsg& m) {
            mCallback.SongTemplateResponse(std::to_string(m.GetSongId()), m.GetSongFilePath(), m.GetSongTemplate());
        });
    } else if (name == PVDefaultSongResponseMsg::kTopicName) {
        offer<PVDefaultSongResponseMsg>(text, [&](PVDefaultSongResponseMsg& m) {
            mCallback.DefaultSongResponse(std::to_string(m.GetSongId()), m.GetSongFilePath(), m.GetDefaultSong());
        });
    } else if (name == PVWaveformDataResponseMsg::kTopicName) {
        offer<PVWaveformDataResponseMsg>(text, [&](PVWaveformDataResponseMsg& m) {
            mCallback.WaveformDataResponse(std::to_string(m.GetSongId()), m.GetDurationSecs(), m.GetNumSamples(),
                                           m.GetOffsetStart(), m.GetOffsetDuration(), m.GetWaveformData());
        });
    } else if (name == PVSongUpdateMsg::kTopicName) {
        offer<PVSongUpdateMsg>(text, [&](PVSongUpdateMsg& m) {
            std::string info = m.GetSongInfoJSON();
            mCallback.UpdateSongInfo(m.GetSongID(), info);
        });
    } else if (name == PVSongDownloadingMsg::kTopicName) {
        offer<PVSongDownloadingMsg>(text,
                                    [&](PVSongDownloadingMsg& m) { mCallback.SendDownloadingSong(m.GetSongID()); });
    } else if (name == PVMusicVideoCatalogResponseMsg::kTopicName) {
        offer<PVMusicVideoCatalogResponseMsg>(text, [&](PVMusicVideoCatalogResponseMsg& m) {
            mCallback.MusicServiceVideoCatalogResponse(m.GetVideoCatalog());
        });
    }
}
