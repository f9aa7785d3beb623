#include <algorithm>
#include <cstring>

#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/Requests.h"

namespace kavro::tarnwell::vorten {

unsigned int PollWaitSeconds(unsigned int milliseconds) {
    unsigned int seconds = milliseconds / 1000 + (milliseconds % 1000 != 0 ? 1 : 0);
    return std::min(seconds, kMaxPollWaitSeconds);
}

GetStatusRequest::GetStatusRequest(DeviceHandler& deviceHandler, ConditionCallback condition, RequestPostFunction post,
                                   bool retry)
    : Request(deviceHandler),
      condition_(std::move(condition)),
      post_(std::move(post)),
      report_(std::make_shared<StatusReport>()),
      attemptsLeft_(retry ? attemptsWhenRetrying_ : 1) {
    LOG(LOG_TRACE, "vorten::GetStatusRequest::GetStatusRequest : Status Fetch will be attempted " +
                       std::to_string(attemptsLeft_) + " times");
}

GetStatusRequest::~GetStatusRequest() {
    busyTimer_.reset();  // cancels a busy wait
}

void GetStatusRequest::send() {
    ScopeTrace trace("vorten::GetStatusRequest::send");
    --attemptsLeft_;
    DeviceHandler::PostFunction through;
    if (post_) {
        // Runs on the reader or timer thread, where this request may be gone:
        // `this` only names the target, and the action checks the request's life.
        RequestPostFunction post = post_;
        std::weak_ptr<char> life = this->life();
        through = [this, post, life](std::function<void()> deliver) {
            post(this, [life, deliver] {
                if (!life.expired()) {
                    deliver();
                }
            });
        };
    }
    deviceHandler_.getFeatureReport(
        report_,
        [this](DeviceHandler::FeatureReportStatus status, unsigned long length) { handleReport(status, length); },
        through, readTimeout_);
}

void GetStatusRequest::handleReport(DeviceHandler::FeatureReportStatus status, unsigned long /*length*/) {
    ScopeTrace trace("vorten::GetStatusRequest::handleReport");
    trace.line(LOG_TRACE, "Status received? " + std::to_string(status));
    if (status != DeviceHandler::FEATURE_REPORT_READ) {
        condition_(CONDITION_OTHER, 0);
        return;
    }
    handleStatus();
}

void GetStatusRequest::handleStatus() {
    ScopeTrace trace("vorten::GetStatusRequest::handleStatus");
    const unsigned char status = report_->data[StatusAnswer::kStatusOffset];
    const unsigned char state = report_->data[StatusAnswer::kStateOffset];
    const unsigned int pollTimeout = toggleEndianess(&report_->data[StatusAnswer::kPollTimeoutOffset]);
    trace.line(LOG_TRACE, "status: " + std::to_string(status));
    trace.line(LOG_TRACE, "state: " + std::to_string(state));
    if (status == DFU_STATUS_ERR_FIRMWARE) {
        condition_(CONDITION_FIRMWARE_ERROR, 0);
    } else if (status == DFU_STATUS_OK && state == DFU_STATE_DNBUSY) {
        trace.line(LOG_TRACE, "Device Busy: Available attempts: " + std::to_string(attemptsLeft_));
        if (attemptsLeft_ > 0) {
            // The expired timer stays until the next wait or the destructor.
            busyTimer_ = std::make_shared<Timer>(PollWaitSeconds(pollTimeout), [this] { handleTimeout(); });
        } else {
            condition_(CONDITION_BUSY, pollTimeout);
        }
    } else if (status == DFU_STATUS_OK &&
               (state == DFU_STATE_APP_IDLE || state == DFU_STATE_IDLE || state == DFU_STATE_DNLOAD_IDLE)) {
        condition_(CONDITION_READY, pollTimeout);
    } else {
        condition_(CONDITION_OTHER, 0);
    }
}

void GetStatusRequest::handleTimeout() {
    ScopeTrace trace("vorten::GetStatusRequest::handleTimeout");
    send();
}

InternalDownloadRequest::InternalDownloadRequest(DeviceHandler& deviceHandler, CompletionCallback completion,
                                                 RequestPostFunction post, std::function<void()> timeout,
                                                 std::shared_ptr<Firmware> firmware,
                                                 const DownloadProgressCallback& callbacks)
    : Request(deviceHandler),
      completion_(std::move(completion)),
      post_(std::move(post)),
      timeout_(std::move(timeout)),
      firmware_(std::move(firmware)),
      imageSize_(firmware_->data.size()),
      callbacks_(callbacks),
      empty_(imageSize_ == 0) {
    if (!empty_) {
        report_ = std::make_shared<DownloadReport>();
    }
}

InternalDownloadRequest::~InternalDownloadRequest() {
    endTimer_.reset();
    statusRequest_.reset();
}

void InternalDownloadRequest::send() {
    ScopeTrace trace("vorten::InternalDownloadRequest::send");
    if (empty_) {
        completion_(FAILURE);
        return;
    }
    sendChunk();
}

void InternalDownloadRequest::handleEvent(Request* target, std::function<void()> function) {
    if (target == this) {
        if (function) {
            function();
        }
    } else if (statusRequest_) {
        statusRequest_->handleEvent(target, std::move(function));
    }
}

void InternalDownloadRequest::sendChunk() {
    ScopeTrace trace("vorten::InternalDownloadRequest::sendChunk");
    const uint64_t length = std::min<uint64_t>(imageSize_ - bytesSent_, DownloadBlock::kMaxData);
    auto& data = report_->data;
    data[DownloadBlock::kRequestOffset] = DownloadBlock::kDnloadRequest;
    data[DownloadBlock::kBlockOffset] = static_cast<unsigned char>(blockNumber_ & 0xFF);
    data[DownloadBlock::kBlockOffset + 1] = static_cast<unsigned char>(blockNumber_ >> 8);
    data[DownloadBlock::kLengthOffset] = static_cast<unsigned char>(length & 0xFF);
    data[DownloadBlock::kLengthOffset + 1] = static_cast<unsigned char>(length >> 8);
    std::fill(data.begin() + DownloadBlock::kDataOffset, data.end(), 0);
    std::memcpy(data.data() + DownloadBlock::kDataOffset, firmware_->data.data() + bytesSent_, length);
    if (!deviceHandler_.sendFeatureReport(report_)) {
        trace.line(LOG_TRACE, "Failure in sending data");
        completion_(COMMUNICATION_FAILURE);
        return;
    }
    statusRequest_ = std::make_shared<GetStatusRequest>(
        deviceHandler_, [this](VortenCondition c, unsigned int v) { handleStatus(c, v); }, post_, true);
    bytesSent_ += length;
    ++blockNumber_;  // 16 bits: wraps after 65535 as the block number does on the wire
    statusRequest_->send();
}

void InternalDownloadRequest::handleStatus(VortenCondition condition, unsigned int value) {
    ScopeTrace trace("vorten::InternalDownloadRequest::handleStatus");
    trace.line(LOG_TRACE, "condition: " + std::to_string(condition));
    switch (condition) {
        case CONDITION_READY: {
            const uint32_t percent = static_cast<uint32_t>(bytesSent_ * 100 / imageSize_);
            if (lastProgress_.status != IN_PROGRESS || lastProgress_.percent != percent) {
                lastProgress_ = OperationStatus{IN_PROGRESS, percent};
                if (callbacks_.progress) {
                    callbacks_.progress(lastProgress_);
                }
            }
            pollTimeout_ = value;
            if (bytesSent_ < imageSize_) {
                sendChunk();
            } else {
                sendEndUpgrade();
            }
            break;
        }
        case CONDITION_BUSY:
            timeout_();
            break;
        default:
            completion_(DEVICE_ERROR);
            break;
    }
}

void InternalDownloadRequest::sendEndUpgrade() {
    ScopeTrace trace("vorten::InternalDownloadRequest::sendEndUpgrade");
    auto& data = report_->data;
    data[DownloadBlock::kRequestOffset] = DownloadBlock::kDnloadRequest;
    data[DownloadBlock::kBlockOffset] = static_cast<unsigned char>(blockNumber_ & 0xFF);
    data[DownloadBlock::kBlockOffset + 1] = static_cast<unsigned char>(blockNumber_ >> 8);
    std::fill(data.begin() + DownloadBlock::kLengthOffset, data.end(), 0);
    if (!deviceHandler_.sendFeatureReport(report_)) {
        LOG(LOG_TRACE, "vorten::InternalDownloadRequest::sendChunk : Failure in sending data");
        completion_(COMMUNICATION_FAILURE);
        return;
    }
    endTimer_ = std::make_shared<Timer>(PollWaitSeconds(pollTimeout_), [this] { handleTimeout(); });
}

void InternalDownloadRequest::handleTimeout() {
    ScopeTrace trace("vorten::InternalDownloadRequest::handleTimeout");
    post_(this, guard([this] { getEndUpgradeStatus(); }));
}

void InternalDownloadRequest::getEndUpgradeStatus() {
    ScopeTrace trace("vorten::InternalDownloadRequest::getEndUpgradeStatus");
    statusRequest_ = std::make_shared<GetStatusRequest>(
        deviceHandler_, [this](VortenCondition c, unsigned int v) { handleEndUpgradeStatus(c, v); }, post_, true);
    statusRequest_->send();
}

void InternalDownloadRequest::handleEndUpgradeStatus(VortenCondition condition, unsigned int /*value*/) {
    ScopeTrace trace("vorten::InternalDownloadRequest::handleEndUpgradeStatus");
    trace.line(LOG_TRACE, "condition: " + std::to_string(condition));
    if (condition == CONDITION_BUSY) {
        timeout_();
    } else {
        completion_(condition == CONDITION_READY ? SUCCESS : DEVICE_ERROR);
    }
}

ClearStatusRequest::ClearStatusRequest(DeviceHandler& deviceHandler, CompletionCallback completion,
                                       RequestPostFunction post, std::function<void()> timeout)
    : Request(deviceHandler),
      completion_(std::move(completion)),
      post_(std::move(post)),
      timeout_(std::move(timeout)) {}

ClearStatusRequest::~ClearStatusRequest() {
    statusRequest_.reset();
}

void ClearStatusRequest::send() {
    ScopeTrace trace("vorten::ClearStatusRequest::send");
    statusRequest_ = std::make_shared<GetStatusRequest>(
        deviceHandler_, [this](VortenCondition c, unsigned int v) { handleStatus(c, v); }, post_, true);
    statusRequest_->send();
}

void ClearStatusRequest::handleEvent(Request* target, std::function<void()> function) {
    if (target == this) {
        if (function) {
            function();
        }
    } else if (statusRequest_) {
        statusRequest_->handleEvent(target, std::move(function));
    }
}

void ClearStatusRequest::handleStatus(VortenCondition condition, unsigned int /*value*/) {
    ScopeTrace trace("vorten::ClearStatusRequest::handleStatus");
    trace.line(LOG_TRACE, "Device Condition: " + std::to_string(condition));
    switch (condition) {
        case CONDITION_READY:
            completion_(SUCCESS);
            break;
        case CONDITION_BUSY:
            timeout_();
            break;
        case CONDITION_FIRMWARE_ERROR:
            clearStatus();
            break;
        default:
            completion_(DEVICE_ERROR);
            break;
    }
}

void ClearStatusRequest::clearStatus() {
    ScopeTrace trace("vorten::ClearStatusRequest::clearStatus");
    ReportUtils::clearInternalStatus(deviceHandler_);  // the status read that follows decides
    statusRequest_ = std::make_shared<GetStatusRequest>(
        deviceHandler_, [this](VortenCondition c, unsigned int v) { handleStatusAfterClear(c, v); }, post_, true);
    statusRequest_->send();
}

void ClearStatusRequest::handleStatusAfterClear(VortenCondition condition, unsigned int /*value*/) {
    ScopeTrace trace("vorten::ClearStatusRequest::handleStatusAfterClear");
    trace.line(LOG_TRACE, "Device Condition: " + std::to_string(condition));
    if (condition == CONDITION_READY) {
        completion_(SUCCESS);
    } else if (condition == CONDITION_BUSY) {
        timeout_();
    } else {
        completion_(DEVICE_ERROR);
    }
}

}  // namespace kavro::tarnwell::vorten
