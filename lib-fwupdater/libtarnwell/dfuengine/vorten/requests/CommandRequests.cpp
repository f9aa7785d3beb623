#include <algorithm>
#include <cstring>

#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/Requests.h"

namespace kavro::tarnwell::vorten {

namespace {

using Payload = std::shared_ptr<std::vector<unsigned char>>;

Payload OneByte(int32_t value) {
    return std::make_shared<std::vector<unsigned char>>(1, static_cast<unsigned char>(value & 0xFF));
}

}  // namespace

ExternalFlashRequest::ExternalFlashRequest(DeviceHandler& deviceHandler, CommandResultCallback result,
                                           std::function<void()> timeout, const ExternalCommand& command,
                                           const Payload& payload)
    : Request(deviceHandler),
      result_(std::move(result)),
      timeoutCallback_(std::move(timeout)),
      report_(std::make_shared<OutputReport>()),
      anchor_(std::make_shared<RequestAnchor>()) {
    report_->data[OutputReport::kCommandOffset] = command;
    if (payload && payload->size() > OutputReport::kMaxPayload) {
        tooLong_ = true;
        return;
    }
    if (payload && !payload->empty()) {
        std::memcpy(report_->data.data() + OutputReport::kPayloadOffset, payload->data(), payload->size());
    }
}

ExternalFlashRequest::~ExternalFlashRequest() {
    anchor_->retire();  // an answer being delivered on another thread ends first
    deviceHandler_.cancelGetInputReport();
    timer_.reset();
}

void ExternalFlashRequest::send() {
    ScopeTrace trace("vorten::ExternalFlashRequest::send");
    if (tooLong_) {
        result_(FAILURE, nullptr);
        return;
    }
    bool sent = deviceHandler_.sendOutputReport(report_);
    trace.line(LOG_TRACE, std::string("successfully send? ") + (sent ? "1" : "0"));
    if (!sent) {
        result_(COMMUNICATION_FAILURE, nullptr);
        return;
    }
    timer_ = std::make_shared<Timer>(timeout_, [this] { handleTimeout(); });
    waitForAnswer();
}

void ExternalFlashRequest::waitForAnswer() {
    std::shared_ptr<RequestAnchor> anchor = anchor_;
    deviceHandler_.getInputReport([anchor, this](std::shared_ptr<InputReportDescription> report) {
        anchor->reach([&] { handleStatus(report); });
    });
}

void ExternalFlashRequest::timedOutOutcome() {
    if (timeoutCallback_) {
        timeoutCallback_();
    } else {
        result_(TIMEOUT, nullptr);
    }
}

void ExternalFlashRequest::handleStatus(const std::shared_ptr<InputReportDescription>& report) {
    ScopeTrace trace("vorten::ExternalFlashRequest::handleStatus");
    Status status;
    AnswerData data;
    {
        std::lock_guard<std::mutex> hold(exchangeMutex_);
        const size_t received = std::min(report->length, InputReportDescription::kLength);
        if (received <= InputReportDescription::kStatusOffset) {
            // Too short to hold a status byte: a device error, never a success.
            trace.line(LOG_TRACE, "Received report of " + std::to_string(received) + " bytes");
            status = DEVICE_ERROR;
        } else {
            const unsigned char byte = report->data[InputReportDescription::kStatusOffset];
            trace.line(LOG_TRACE, "Received status: " + std::to_string(byte));
            if (byte == 1) {
                if (timedOut_) {
                    timedOutOutcome();
                } else {
                    waitForAnswer();  // still working; the answer limit runs on
                }
                return;
            }
            status = byte == 0 ? SUCCESS : DEVICE_ERROR;
            // Only the bytes actually received count as answer data.
            data = std::make_shared<std::vector<unsigned char>>(
                report->data.begin() + InputReportDescription::kDataOffset, report->data.begin() + received);
        }
    }
    timer_.reset();  // outside the lock: a time-out waiting for it can finish
    result_(status, data);
}

void ExternalFlashRequest::handleTimeout() {
    ScopeTrace trace("vorten::ExternalFlashRequest::handleTimeout");
    std::lock_guard<std::mutex> hold(exchangeMutex_);
    timedOut_ = true;
    if (deviceHandler_.cancelGetInputReport()) {
        trace.line(LOG_TRACE, "get request cancelled");
        timedOutOutcome();
    } else {
        trace.line(LOG_TRACE, "get request already processed: ignoring");
    }
}

CommandRequest::CommandRequest(DeviceHandler& deviceHandler)
    : Request(deviceHandler), anchor_(std::make_shared<RequestAnchor>()) {}

CommandRequest::~CommandRequest() {
    retire();
}

void CommandRequest::retire() {
    anchor_->retire();
    subRequest_.reset();
}

void CommandRequest::passOn(Request* target, std::function<void()> function) {
    if (target == this) {
        if (function) {
            function();
        }
        return;
    }
    // The sub-request is replaced on the dispatch thread under the anchor.
    anchor_->reach([&] {
        if (subRequest_) {
            subRequest_->handleEvent(target, std::move(function));
        }
    });
}

void CommandRequest::sendCommand(ExternalCommand command, Payload payload,
                                 std::function<void(Status, AnswerData)> onResult, std::function<void()> onTimeout) {
    std::shared_ptr<RequestAnchor> anchor = anchor_;
    CommandResultCallback result = [anchor, onResult](Status status, AnswerData data) {
        anchor->reach([&] { onResult(status, data); });
    };
    std::function<void()> timeout;
    if (onTimeout) {
        timeout = [anchor, onTimeout] { anchor->reach([&] { onTimeout(); }); };
    }
    // Releasing the previous exchange inside its own result is safe: it
    // touches nothing of itself after calling it.
    subRequest_ = std::make_shared<ExternalFlashRequest>(deviceHandler_, result, timeout, command, payload);
    subRequest_->send();
}

VersionRequest::VersionRequest(DeviceHandler& deviceHandler, ResultCallback result, std::function<void()> timeout,
                               FirmwareType type)
    : CommandRequest(deviceHandler),
      result_(std::move(result)),
      timeout_(std::move(timeout)),
      command_(type == FIRMWARE_INTERNAL ? INTERNAL_VERSION : EXTERNAL_VERSION),
      validType_(type == FIRMWARE_INTERNAL || type == FIRMWARE_EXTERNAL) {
    LOG(LOG_TRACE, "vorten::VersionRequest::VersionRequest : Requested type: " + std::to_string(type));
}

VersionRequest::~VersionRequest() {
    retire();
}

void VersionRequest::send() {
    ScopeTrace trace("vorten::VersionRequest::send");
    if (!validType_) {
        result_(FAILURE, "");
        return;
    }
    sendCommand(
        static_cast<ExternalCommand>(command_), nullptr,
        [this](Status status, AnswerData data) { handleStatus(status, data); }, [this] { handleTimeout(); });
}

void VersionRequest::handleStatus(Status status, const AnswerData& data) {
    ScopeTrace trace("vorten::VersionRequest::handleStatus");
    const size_t size = data ? data->size() : 0;
    trace.line(LOG_TRACE, "status: " + std::to_string(status));
    trace.line(LOG_TRACE, "Data Size: " + std::to_string(size));
    if (status != SUCCESS || size < expectedDataSize_) {
        result_(DEVICE_ERROR, "");
        return;
    }
    std::string text;
    for (size_t i = 0; i < expectedDataSize_; ++i) {
        text += (i > 0 ? "." : "") + std::to_string((*data)[i]);
    }
    result_(SUCCESS, text);
}

void VersionRequest::handleTimeout() {
    ScopeTrace trace("vorten::VersionRequest::handleTimeout");
    if (timeout_) {
        timeout_();
    } else {
        result_(DEVICE_ERROR, "");
    }
}

SimpleCommandRequest::SimpleCommandRequest(DeviceHandler& deviceHandler, CompletionCallback result,
                                           std::function<void()> timeout, ExternalCommand command, Payload payload)
    : CommandRequest(deviceHandler),
      result_(std::move(result)),
      timeout_(std::move(timeout)),
      command_(command),
      payload_(std::move(payload)) {}

SimpleCommandRequest::~SimpleCommandRequest() {
    retire();
}

void SimpleCommandRequest::send() {
    ScopeTrace trace("vorten::SimpleCommandRequest::send");
    CompletionCallback result = result_;
    // The request's own time-out callback goes to the exchange unchanged;
    // without one the exchange answers 10 itself.
    sendCommand(
        command_, payload_, [result](Status status, AnswerData) { result(status); }, timeout_);
}

SetVersionRequest::SetVersionRequest(DeviceHandler& deviceHandler, CompletionCallback result,
                                     std::function<void()> timeout)
    : SimpleCommandRequest(deviceHandler, std::move(result), std::move(timeout), SET_VERSION, nullptr) {}

SetTargetModeRequest::SetTargetModeRequest(DeviceHandler& deviceHandler, CompletionCallback result,
                                           std::function<void()> timeout, const TargetMode& mode)
    : SimpleCommandRequest(deviceHandler, std::move(result), std::move(timeout), SET_TARGET_MODE, OneByte(mode)) {}

EraseExternalFlashRequest::EraseExternalFlashRequest(DeviceHandler& deviceHandler, CompletionCallback result,
                                                     std::function<void()> timeout)
    : SimpleCommandRequest(deviceHandler, std::move(result), std::move(timeout), EXTERNAL_ERASE, OneByte(0)) {}

ExternalRebootRequest::ExternalRebootRequest(DeviceHandler& deviceHandler, CompletionCallback result,
                                             std::function<void()> timeout, const RebootTargetMode& mode)
    : SimpleCommandRequest(deviceHandler, std::move(result), std::move(timeout), EXTERNAL_REBOOT, OneByte(mode)) {}

ExternalDownloadRequest::ExternalDownloadRequest(DeviceHandler& deviceHandler, CompletionCallback result,
                                                 std::function<void()> timeout, std::shared_ptr<Firmware> firmware,
                                                 const DownloadProgressCallback& callbacks)
    : CommandRequest(deviceHandler),
      result_(std::move(result)),
      timeout_(std::move(timeout)),
      firmware_(std::move(firmware)),
      imageSize_(firmware_->data.size()),
      callbacks_(callbacks),
      invalid_(imageSize_ == 0 || imageSize_ % 2 != 0) {}

ExternalDownloadRequest::~ExternalDownloadRequest() {
    retire();
}

void ExternalDownloadRequest::send() {
    ScopeTrace trace("vorten::ExternalDownloadRequest::send");
    if (invalid_) {
        result_(INVALID_FIRMWARE);
        return;
    }
    sendChunk();
}

void ExternalDownloadRequest::handleEvent(Request* target, std::function<void()> function) {
    passOn(target, std::move(function));
}

void ExternalDownloadRequest::sendChunk() {
    ScopeTrace trace("vorten::ExternalDownloadRequest::sendChunk");
    const uint64_t length = std::min<uint64_t>(imageSize_ - bytesSent_, kMaxChunk + 1) & ~uint64_t{1};
    auto payload = std::make_shared<std::vector<unsigned char>>();
    payload->reserve(2 + length);
    payload->push_back(static_cast<unsigned char>(length >> 8));
    payload->push_back(static_cast<unsigned char>(length & 0xFF));
    payload->insert(payload->end(), firmware_->data.begin() + static_cast<std::ptrdiff_t>(bytesSent_),
                    firmware_->data.begin() + static_cast<std::ptrdiff_t>(bytesSent_ + length));
    bytesSent_ += length;
    sendCommand(
        EXTERNAL_DOWNLOAD, payload, [this](Status status, AnswerData) { handleStatus(status); },
        [this] { handleTimeout(); });
}

void ExternalDownloadRequest::handleStatus(Status status) {
    ScopeTrace trace("vorten::ExternalDownloadRequest::handleStatus");
    trace.line(LOG_TRACE, "status: " + std::to_string(status));
    if (status != SUCCESS) {
        result_(status);
        return;
    }
    const uint32_t percent = static_cast<uint32_t>(bytesSent_ * 100 / imageSize_);
    if (lastProgress_.status != IN_PROGRESS || lastProgress_.percent != percent) {
        lastProgress_ = OperationStatus{IN_PROGRESS, percent};
        if (callbacks_.progress) {
            callbacks_.progress(lastProgress_);
        }
    }
    if (bytesSent_ < imageSize_) {
        sendChunk();
    } else {
        result_(SUCCESS);
    }
}

void ExternalDownloadRequest::handleTimeout() {
    ScopeTrace trace("vorten::ExternalDownloadRequest::handleTimeout");
    if (timeout_) {
        timeout_();
    } else {
        result_(TIMEOUT);
    }
}

ExternalVerifyRequest::ExternalVerifyRequest(DeviceHandler& deviceHandler, CompletionCallback result,
                                             std::function<void()> timeout, std::shared_ptr<Firmware> firmware)
    : CommandRequest(deviceHandler),
      result_(std::move(result)),
      timeout_(std::move(timeout)),
      firmware_(std::move(firmware)) {}

ExternalVerifyRequest::~ExternalVerifyRequest() {
    retire();
}

void ExternalVerifyRequest::send() {
    ScopeTrace trace("vorten::ExternalVerifyRequest::send");
    const uint32_t crc = firmware_->crc;
    auto payload = std::make_shared<std::vector<unsigned char>>(std::vector<unsigned char>{
        0x00, 0x04, static_cast<unsigned char>(crc & 0xFF), static_cast<unsigned char>((crc >> 8) & 0xFF),
        static_cast<unsigned char>((crc >> 16) & 0xFF), static_cast<unsigned char>(crc >> 24)});
    sendCommand(
        EXTERNAL_VERIFY_CHECKSUM, payload, [this](Status status, AnswerData) { handleChecksumSendStatus(status); },
        [this] { handleTimeout(); });
}

void ExternalVerifyRequest::handleEvent(Request* target, std::function<void()> function) {
    passOn(target, std::move(function));
}

void ExternalVerifyRequest::handleChecksumSendStatus(Status status) {
    ScopeTrace trace("vorten::ExternalVerifyRequest::handleChecksumSendStatus");
    trace.line(LOG_TRACE, "status: " + std::to_string(status));
    if (status != SUCCESS) {
        result_(status);
        return;
    }
    CompletionCallback result = result_;
    sendCommand(
        EXTERNAL_VERIFY_VALIDATE, OneByte(0x02), [result](Status validation, AnswerData) { result(validation); },
        [this] { handleTimeout(); });
}

void ExternalVerifyRequest::handleTimeout() {
    ScopeTrace trace("vorten::ExternalVerifyRequest::handleTimeout");
    if (timeout_) {
        timeout_();
    } else {
        result_(TIMEOUT);
    }
}

RebootRequest::RebootRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout,
                             const RebootTargetMode& mode)
    : Request(deviceHandler),
      result_(std::move(result)),
      timeoutCallback_(std::move(timeout)),
      report_(std::make_shared<OutputReport>()),
      anchor_(std::make_shared<RequestAnchor>()) {
    report_->data[OutputReport::kCommandOffset] = EXTERNAL_REBOOT_TO_MODE;
    report_->data[OutputReport::kPayloadOffset] = static_cast<unsigned char>(mode & 0xFF);
}

RebootRequest::~RebootRequest() {
    anchor_->retire();
    deviceHandler_.cancelGetInputReport();
    timer_.reset();
}

void RebootRequest::send() {
    ScopeTrace trace("vorten::RebootRequest::send");
    bool sent = deviceHandler_.sendOutputReport(report_);
    trace.line(LOG_TRACE, std::string("successfully send? ") + (sent ? "1" : "0"));
    if (!sent) {
        result_(COMMUNICATION_FAILURE);
        return;
    }
    timer_ = std::make_shared<Timer>(timeout_, [this] { handleTimeout(); });
    std::shared_ptr<RequestAnchor> anchor = anchor_;
    deviceHandler_.getInputReport([anchor, this](std::shared_ptr<InputReportDescription> report) {
        anchor->reach([&] { handleStatus(report); });
    });
}

void RebootRequest::handleStatus(const std::shared_ptr<InputReportDescription>& report) {
    ScopeTrace trace("vorten::RebootRequest::handleStatus");
    Status status;
    {
        std::lock_guard<std::mutex> hold(exchangeMutex_);
        if (ended_) {
            return;
        }
        ended_ = true;
        const bool complete = report->length > InputReportDescription::kStatusOffset;
        const unsigned char byte = complete ? report->data[InputReportDescription::kStatusOffset] : 0;
        trace.line(LOG_TRACE, "receivedStatus: " + std::to_string(byte));
        status = complete && byte == 1 ? SUCCESS : DEVICE_ERROR;
    }
    timer_.reset();
    result_(status);
}

void RebootRequest::handleTimeout() {
    ScopeTrace trace("vorten::RebootRequest::handleTimeout");
    std::lock_guard<std::mutex> hold(exchangeMutex_);
    if (ended_) {
        return;
    }
    if (deviceHandler_.cancelGetInputReport()) {
        ended_ = true;
        trace.line(LOG_TRACE, "get input report cancelled");
        if (timeoutCallback_) {
            timeoutCallback_();
        } else {
            result_(TIMEOUT);
        }
    } else {
        trace.line(LOG_TRACE, "Input report already received. Ignoring.");
    }
}

}  // namespace kavro::tarnwell::vorten
