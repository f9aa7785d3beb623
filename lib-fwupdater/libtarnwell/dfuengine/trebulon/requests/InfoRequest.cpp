#include <cstring>

#include "kavro/tarnwell/trebulon/Requests.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

InfoRequest::InfoRequest(DeviceHandler& deviceHandler, std::function<void()> timeout, InfoCallback info,
                         TrebulonUtils::Message request, TrebulonUtils::Message expectedAcknowledgement)
    : Request(deviceHandler, std::move(timeout)), info_(std::move(info)) {
    ScopeTrace trace("trebulon::InfoRequest::InfoRequest");
    message_[0] = static_cast<char>(request);
    message_[1] = static_cast<char>(expectedAcknowledgement);
}

InfoRequest::~InfoRequest() {
    ScopeTrace trace("trebulon::InfoRequest::~InfoRequest");
}

void InfoRequest::send() {
    ScopeTrace trace("trebulon::InfoRequest::send");
    deviceHandler_.requestWrite(&message_[0], 1, [this] { requestForAcknowledgement(); });
}

void InfoRequest::requestForAcknowledgement() {
    ScopeTrace trace("trebulon::InfoRequest::requestForAcknowledgement");
    startTimer(kAnswerWaitSeconds);
    deviceHandler_.requestRead(&message_[2], 1, [this] { handleAcknowledgement(); });
}

void InfoRequest::handleAcknowledgement() {
    ScopeTrace trace("trebulon::InfoRequest::handleAcknowledgement");
    stopTimer();
    if (message_[2] != message_[1]) {
        trace.line(LOG_WARNING, "Invalid Info Response");
        info_(FAILURE, std::string());
        return;
    }
    trace.line(LOG_INFO, "Valid Info response received");
    // The length byte gets the same wait: a device silent here would hold the
    // request for ever.
    startTimer(kAnswerWaitSeconds);
    deviceHandler_.requestRead(&message_[3], 1, [this] { readInfo(); });
}

void InfoRequest::readInfo() {
    ScopeTrace trace("trebulon::InfoRequest::readInfo");
    stopTimer();
    const unsigned length = static_cast<unsigned char>(message_[3]);
    if (length == 0) {
        trace.line(LOG_WARNING, "Empty Version String");
        info_(EMPTY_VERSION, std::string());
        return;
    }
    trace.line(LOG_INFO, "Info length: " + std::to_string(length));
    startTimer(kAnswerWaitSeconds);
    deviceHandler_.requestRead(&message_[4], length, [this] { reportInfo(); });
}

void InfoRequest::reportInfo() {
    ScopeTrace trace("trebulon::InfoRequest::reportInfo");
    stopTimer();
    const unsigned length = static_cast<unsigned char>(message_[3]);
    message_[4 + length] = '\0';
    std::string text(&message_[4], ::strnlen(&message_[4], length));
    trace.line(LOG_INFO, "Info: " + text);
    if (text.empty()) {
        trace.line(LOG_WARNING, "Empty Version String");
        info_(EMPTY_VERSION, text);
        return;
    }
    info_(SUCCESS, text);
}

}  // namespace kavro::tarnwell::trebulon
