// The four exchanges of the trebulon protocol. An operation makes a request
// and hands it to Operation::sendRequest; each step after send() runs on the
// device handler's I/O thread as the completion of the previous write or read,
// and each wait runs on a Timer started when the write has completed.
//
// Ownership: owned by the operation. Threading: send() on the event thread,
// answer handlers on the I/O thread, ModeRequest::handleTimeout on a timer
// thread; each step starts the next, so one thread at a time touches a request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kavro/tarnwell/trebulon/OperationHandler.h"

namespace kavro::tarnwell::trebulon {

// Every wait for an answer byte, in seconds.
constexpr unsigned int kAnswerWaitSeconds = 20;

// Asks the device's mode; two attempts.
class ModeRequest : public Request {
public:
    using ModeCallback = std::function<void(TrebulonMode)>;
    using RequestEventFunction = std::function<void(Request*, std::function<void()>)>;

    // Reports exactly once: the mode callback with 0, 1 or 2, or (no answer to
    // either attempt) the request-event function with this request and the
    // time-out callback.
    ModeRequest(DeviceHandler& deviceHandler, std::function<void()> timeout, ModeCallback mode,
                RequestEventFunction requestEvent);
    ~ModeRequest() override;
    void send() override;

private:
    void waitForResponse();
    void handleResponse();
    void handleTimeout();

    const uint32_t attempts_ = 2;
    char message_[2] = {TrebulonUtils::TREBULON_MODE, 0};
    ModeCallback mode_;
    uint32_t attemptsLeft_;
    RequestEventFunction requestEvent_;
    std::function<void()> operationTimeout_;
};

// Asks one information item (a version or a serial number).
class InfoRequest : public Request {
public:
    using InfoCallback = std::function<void(Status, const std::string&)>;

    // Reports once: 0 with the text, 2 (wrong acknowledgement) or 12 (empty
    // text) with an empty text, or a time-out.
    InfoRequest(DeviceHandler& deviceHandler, std::function<void()> timeout, InfoCallback info,
                TrebulonUtils::Message request, TrebulonUtils::Message expectedAcknowledgement);
    ~InfoRequest() override;
    void send() override;

private:
    void requestForAcknowledgement();
    void handleAcknowledgement();
    void readInfo();
    void reportInfo();

    // Request, expected acknowledgement, acknowledgement, length, text (with
    // room for 255 bytes and a zero).
    char message_[4 + 268] = {};
    InfoCallback info_;
};

// Sends the update start of an image type.
class UpdateFirmwareRequest : public Request {
public:
    using ResponseCallback = std::function<void(Status)>;

    // Reports once: 0 or 2, or a time-out.
    UpdateFirmwareRequest(DeviceHandler& deviceHandler, std::function<void()> timeout, ResponseCallback response,
                          TrebulonUtils::Message start, TrebulonUtils::Message expected);
    ~UpdateFirmwareRequest() override;
    void send() override;

private:
    void waitForResponse();
    void handleResponse();

    char message_[3] = {};
    ResponseCallback response_;
};

// Sends the device header, the image in 128-byte chunks (in writes of at most
// 32 bytes) and waits for the final answer, reporting progress once per whole
// percent.
class FirmwareDownloadRequest : public Request {
public:
    using CompletionCallback = std::function<void(Status)>;

    // Reports progress, then once: 0, 2 (header refused) or 15 (chunk or
    // final answer wrong), or a time-out.
    FirmwareDownloadRequest(DeviceHandler& deviceHandler, std::shared_ptr<Firmware> firmware,
                            const DownloadProgressCallback& callbacks, std::function<void()> timeout,
                            CompletionCallback completion, TrebulonUtils::Message expectedFinal);
    ~FirmwareDownloadRequest() override;
    void send() override;

private:
    void sendData(const unsigned char* data, uint64_t length, std::function<void()> next);
    void requestForHeaderAck();
    void handleHeaderAck();
    void sendChunck();
    void requestForChunckAck();
    void handleChunckAck();
    void requestForCompletionAck();
    void handleCompletionAck();

    const uint64_t writeSize_ = 32;
    const uint64_t chunkSize_ = 128;
    char answers_[4] = {};
    std::shared_ptr<Firmware> firmware_;
    uint64_t bytesSent_ = 0;
    DownloadProgressCallback callbacks_;
    CompletionCallback completion_;
    OperationStatus lastProgress_{UNSET, 0};
};

}  // namespace kavro::tarnwell::trebulon
