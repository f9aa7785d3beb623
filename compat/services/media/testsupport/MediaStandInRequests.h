// Page tests' requests to the stand-in media service over a test's own bus
// client: media added from a file (with a subtype and Spotmarks), each
// request answered on the service's info topic.
// Threading: the caller's thread; the observer's client delivers on its own.
#pragma once

#include <string>

#include "BusTestSupport.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/services/testing/Wire.h"

namespace mediastandin {

// The topic the media service answers requests on; the observer must be
// subscribed to it.
inline const char* InfoTopic() {
    return "kavro/media/command/mediainfo";
}

// Publishes a request and waits for the next answer. Returns: its payload,
// empty when none came.
inline std::string Ask(bustest::MqttObserver& obs, PVMessageBus::PVMsgBase& request) {
    const size_t before = obs.matching(InfoTopic()).size();
    if (!obs.publish(request.Topic(), kavro::services::testing::Wire(request))) {
        return std::string();
    }
    const auto got = obs.waitFor(InfoTopic(), before + 1, 20000);
    return got.size() > before ? got[before].payload : std::string();
}

// Adds a file to the media stand-in with a subtype (none when empty) and n
// Spotmarks (at 1000, 2000, ... ms). Returns: its kumi, empty on failure.
inline std::string AddMedia(bustest::MqttObserver& obs, const std::string& path, const std::string& subtype,
                            int spotmarks) {
    using namespace PVMessageBus;
    using namespace PVMessageBus::MediaService;
    using kavro::services::testing::ReadAs;
    PVMsgAddMediaReq add;
    add.SetPath(path);
    if (!subtype.empty()) {
        add.SetSubtype(subtype);
    }
    PVMsgMediaAdded added;
    if (!ReadAs(Ask(obs, add), &added)) {
        return std::string();
    }
    const std::string kumi = added.Media.Kumi();
    for (int i = 0; i < spotmarks; ++i) {
        PVMsgAddSpotmarkReq mark;
        mark.SetKumi(kumi);
        mark.SetTag(1000 * (i + 1));
        PVMsgMediaUpdated updated;
        if (!ReadAs(Ask(obs, mark), &updated)) {
            return std::string();
        }
    }
    return kumi;
}

}  // namespace mediastandin
