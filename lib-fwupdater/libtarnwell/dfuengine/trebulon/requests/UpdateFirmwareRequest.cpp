#include "kavro/tarnwell/trebulon/Requests.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

UpdateFirmwareRequest::UpdateFirmwareRequest(DeviceHandler& deviceHandler, std::function<void()> timeout,
                                             ResponseCallback response, TrebulonUtils::Message start,
                                             TrebulonUtils::Message expected)
    : Request(deviceHandler, std::move(timeout)), response_(std::move(response)) {
    ScopeTrace trace("trebulon::UpdateFirmwareRequest::UpdateFirmwareRequest");
    message_[0] = static_cast<char>(start);
    message_[2] = static_cast<char>(expected);
}

UpdateFirmwareRequest::~UpdateFirmwareRequest() {
    ScopeTrace trace("trebulon::UpdateFirmwareRequest::~UpdateFirmwareRequest");
}

void UpdateFirmwareRequest::send() {
    ScopeTrace trace("trebulon::UpdateFirmwareRequest::send");
    deviceHandler_.requestWrite(&message_[0], 1, [this] { waitForResponse(); });
}

void UpdateFirmwareRequest::waitForResponse() {
    ScopeTrace trace("trebulon::UpdateFirmwareRequest::waitForResponse");
    startTimer(kAnswerWaitSeconds);
    deviceHandler_.requestRead(&message_[1], 1, [this] { handleResponse(); });
}

void UpdateFirmwareRequest::handleResponse() {
    ScopeTrace trace("trebulon::UpdateFirmwareRequest::handleResponse");
    stopTimer();
    if (message_[1] == message_[2]) {
        trace.line(LOG_INFO, "Firmware Update Start ACK");
        response_(SUCCESS);
        return;
    }
    trace.line(LOG_WARNING, "Unknown message");
    response_(FAILURE);
}

}  // namespace kavro::tarnwell::trebulon
