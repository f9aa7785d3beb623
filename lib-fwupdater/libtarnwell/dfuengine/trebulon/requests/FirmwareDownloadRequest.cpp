#include <algorithm>

#include "kavro/tarnwell/trebulon/Requests.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

FirmwareDownloadRequest::FirmwareDownloadRequest(DeviceHandler& deviceHandler, std::shared_ptr<Firmware> firmware,
                                                 const DownloadProgressCallback& callbacks,
                                                 std::function<void()> timeout, CompletionCallback completion,
                                                 TrebulonUtils::Message expectedFinal)
    : Request(deviceHandler, std::move(timeout)),
      firmware_(std::move(firmware)),
      callbacks_(callbacks),
      completion_(std::move(completion)) {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::FirmwareDownloadRequest");
    answers_[3] = static_cast<char>(expectedFinal);
}

FirmwareDownloadRequest::~FirmwareDownloadRequest() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::~FirmwareDownloadRequest");
}

void FirmwareDownloadRequest::send() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::send");
    sendData(firmware_->deviceHeader(), firmware_->deviceHeaderLength(), [this] { requestForHeaderAck(); });
}

void FirmwareDownloadRequest::sendData(const unsigned char* data, uint64_t length, std::function<void()> next) {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::sendData");
    // The writer does not change the bytes it sends.
    char* bytes = reinterpret_cast<char*>(const_cast<unsigned char*>(data));
    if (length > writeSize_) {
        deviceHandler_.requestWrite(
            bytes, writeSize_, [this, data, length, next] { sendData(data + writeSize_, length - writeSize_, next); });
        return;
    }
    deviceHandler_.requestWrite(bytes, length, std::move(next));
}

void FirmwareDownloadRequest::requestForHeaderAck() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::requestForHeaderAck");
    startTimer(kAnswerWaitSeconds);
    deviceHandler_.requestRead(&answers_[0], 1, [this] { handleHeaderAck(); });
}

void FirmwareDownloadRequest::handleHeaderAck() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::handleHeaderAck");
    stopTimer();
    if (static_cast<unsigned char>(answers_[0]) == firmware_->expectedHeaderResponse()) {
        trace.line(LOG_INFO, "Successful Header Response");
        sendChunck();
        return;
    }
    trace.line(LOG_WARNING, "unknown message");
    completion_(FAILURE);
}

void FirmwareDownloadRequest::sendChunck() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::sendChunck");
    const uint64_t n = std::min(chunkSize_, firmware_->imageByteCount() - bytesSent_);
    const unsigned char* chunk = firmware_->imageBytes() + bytesSent_;
    bytesSent_ += n;
    sendData(chunk, n, [this] { requestForChunckAck(); });
}

void FirmwareDownloadRequest::requestForChunckAck() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::requestForChunckAck");
    startTimer(kAnswerWaitSeconds);
    deviceHandler_.requestRead(&answers_[1], 1, [this] { handleChunckAck(); });
}

void FirmwareDownloadRequest::handleChunckAck() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::handleChunckAck");
    stopTimer();
    if (static_cast<unsigned char>(answers_[1]) != TrebulonUtils::TREBULON_FWUPDATE_CHUNK_ACK) {
        trace.line(LOG_WARNING, "unknown message");
        completion_(DEVICE_ERROR);
        return;
    }
    trace.line(LOG_INFO, "TREBULON_FWUPDATE_CHUNK_ACK");
    const uint64_t total = firmware_->imageByteCount();
    const uint32_t percent = total == 0 ? 100 : static_cast<uint32_t>(bytesSent_ * 100 / total);
    if (lastProgress_.status != IN_PROGRESS || lastProgress_.percent != percent) {
        lastProgress_ = OperationStatus{IN_PROGRESS, percent};
        if (callbacks_.progress) {
            callbacks_.progress(lastProgress_);
        }
    }
    if (bytesSent_ < total) {
        sendChunck();
    } else {
        requestForCompletionAck();
    }
}

void FirmwareDownloadRequest::requestForCompletionAck() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::requestForCompletionAck");
    startTimer(firmware_->finalResponseWaitDuration());
    deviceHandler_.requestRead(&answers_[2], 1, [this] { handleCompletionAck(); });
}

void FirmwareDownloadRequest::handleCompletionAck() {
    ScopeTrace trace("trebulon::FirmwareDownloadRequest::handleCompletionAck");
    stopTimer();
    if (answers_[2] == answers_[3]) {
        trace.line(LOG_INFO, "Firmware successfully updated");
        completion_(SUCCESS);
        return;
    }
    trace.line(LOG_WARNING, "unknown message");
    completion_(DEVICE_ERROR);
}

}  // namespace kavro::tarnwell::trebulon
