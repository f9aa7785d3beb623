// Page tests' requests to the stand-in media service over a test's own bus
// client: media added from a file (with a subtype and Spotmarks), each
// request answered on the service's info topic.
// Threading: the caller's thread; the observer's client delivers on its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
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

// Publishes a request and waits for its answer: the first payload on the
// info topic after it that `accepts` takes (any payload by default; the
// page's own requests are answered on the same topic). Returns: that
// payload, empty when none came within 20 s.
inline std::string Ask(bustest::MqttObserver& obs, PVMessageBus::PVMsgBase& request,
                       const std::function<bool(const std::string&)>& accepts = nullptr) {
    size_t seen = obs.matching(InfoTopic()).size();
    if (!obs.publish(request.Topic(), kavro::services::testing::Wire(request))) {
        return std::string();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())
                                 .count());
        const auto got = obs.waitFor(InfoTopic(), seen + 1, std::max(left, 1));
        for (size_t i = seen; i < got.size(); ++i) {
            if (!accepts || accepts(got[i].payload)) {
                return got[i].payload;
            }
        }
        seen = std::max(seen, got.size());
    }
    return std::string();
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
    const auto isAdded = [&](const std::string& payload) {
        PVMsgMediaAdded reply;
        // (A cloud proxy's record keeps the file among its other addresses.)
        return ReadAs(payload, &reply) && (reply.Media.URL() == path || payload.find(path) != std::string::npos);
    };
    if (!ReadAs(Ask(obs, add, isAdded), &added)) {
        return std::string();
    }
    const std::string kumi = added.Media.Kumi();
    for (int i = 0; i < spotmarks; ++i) {
        PVMsgAddSpotmarkReq mark;
        mark.SetKumi(kumi);
        mark.SetTag(1000 * (i + 1));
        PVMsgMediaUpdated updated;
        const auto isUpdated = [&](const std::string& payload) {
            PVMsgMediaUpdated reply;
            return ReadAs(payload, &reply) && payload.find(kumi) != std::string::npos;
        };
        if (!ReadAs(Ask(obs, mark, isUpdated), &updated)) {
            return std::string();
        }
    }
    return kumi;
}

}  // namespace mediastandin
