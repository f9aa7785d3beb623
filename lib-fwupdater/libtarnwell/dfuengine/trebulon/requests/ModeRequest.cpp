#include "kavro/tarnwell/trebulon/Requests.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

ModeRequest::ModeRequest(DeviceHandler& deviceHandler, std::function<void()> timeout, ModeCallback mode,
                         RequestEventFunction requestEvent)
    : Request(deviceHandler, [this] { handleTimeout(); }),
      mode_(std::move(mode)),
      attemptsLeft_(attempts_),
      requestEvent_(std::move(requestEvent)),
      operationTimeout_(std::move(timeout)) {
    ScopeTrace trace("trebulon::ModeRequest::ModeRequest");
}

ModeRequest::~ModeRequest() {
    ScopeTrace trace("trebulon::ModeRequest::~ModeRequest");
    stopTimer();  // before the members its callback uses go
}

void ModeRequest::send() {
    ScopeTrace trace("trebulon::ModeRequest::send");
    deviceHandler_.requestWrite(&message_[0], 1, [this] { waitForResponse(); });
}

void ModeRequest::waitForResponse() {
    ScopeTrace trace("trebulon::ModeRequest::waitForResponse");
    attemptsLeft_ -= 1;
    startTimer(kAnswerWaitSeconds);
    deviceHandler_.requestRead(&message_[1], 1, [this] { handleResponse(); });
}

void ModeRequest::handleResponse() {
    ScopeTrace trace("trebulon::ModeRequest::handleResponse");
    stopTimer();
    TrebulonMode mode = TREBULON_MODE_UNKNOWN;
    switch (static_cast<unsigned char>(message_[1])) {
        case TrebulonUtils::TREBULON_MODE_APPLICATION_ANSWER:
            trace.line(LOG_INFO, "TREBULON_MODE_APPLICATION");
            mode = TREBULON_MODE_APPLICATION;
            break;
        case TrebulonUtils::TREBULON_MODE_BOOTLOADER_ANSWER:
            trace.line(LOG_INFO, "TREBULON_MODE_BOOTLOADER");
            mode = TREBULON_MODE_BOOTLOADER;
            break;
        default:
            trace.line(LOG_INFO, "TREBULON_MODE_UNKNOWN");
            break;
    }
    mode_(mode);
}

void ModeRequest::handleTimeout() {
    ScopeTrace trace("trebulon::ModeRequest::handleTimeout");
    if (attemptsLeft_ != 0) {
        send();  // the second attempt's read replaces the first's
        return;
    }
    requestEvent_(this, operationTimeout_);
}

}  // namespace kavro::tarnwell::trebulon
