// The exchanges of the vorten family. The DFU requests read and write the
// chip's DFU machine through feature reports: GetStatusRequest reads the
// status (once more after the poll time-out while the device is busy),
// InternalDownloadRequest writes an internal image in 1017-byte blocks with a
// status read after each and a closing empty block, ClearStatusRequest brings
// the machine out of a firmware error. Their results come back to the event
// thread through a post function and are applied only while the request is
// current. The command requests send one output report each (the
// ExternalFlashRequest exchange: a 60-second answer limit, status byte 1 means
// "still working") and act on the answers on the device handler's dispatch
// thread and on their time-outs on a Timer thread; only their outcome reaches
// the event thread, as an event.
//
// Every wait on a device-given poll time-out is capped at kMaxPollWaitSeconds:
// the 24-bit bwPollTimeout could otherwise hold a download for hours per block.
//
// Ownership: the operation owns its current request; a request owns its
// sub-request, its timers and its report buffers. Callbacks that the device
// handler or a sub-request call reach a command request through its anchor,
// which outlives it: the destructor withdraws the waiting input-report
// callback and waits for an answer being delivered on another thread, so a
// late answer touches nothing freed.
//
// Threading: send() on the event thread; see each class for where its
// answers run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/tarnwell/utils/Timer.h"
#include "kavro/tarnwell/vorten/Firmware.h"
#include "kavro/tarnwell/vorten/OperationHandler.h"

namespace kavro::tarnwell::vorten {

// The longest wait the library makes on a device-given poll time-out.
constexpr unsigned int kMaxPollWaitSeconds = 60;
// Every command's answer limit.
constexpr unsigned int kCommandAnswerSeconds = 60;

// Returns the poll time-out in whole seconds, rounded up and capped.
unsigned int PollWaitSeconds(unsigned int milliseconds);

// Lets other threads reach a request that the event thread may destroy. A
// call through reach() runs only while the request lives; retire(), called
// first in the request's destructor, waits for a call running on another
// thread. A call on the destroying thread itself goes on (it may be what
// destroys the request, and touches nothing of it afterwards).
class RequestAnchor {
public:
    template <typename F>
    void reach(F&& call) {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        if (alive_) {
            call();
        }
    }
    void retire() {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        alive_ = false;
    }

private:
    std::recursive_mutex mutex_;
    bool alive_ = true;  // guarded by mutex_
};

using ConditionCallback = std::function<void(VortenCondition, unsigned int)>;
using CompletionCallback = std::function<void(Status)>;
using AnswerData = std::shared_ptr<std::vector<unsigned char>>;
using CommandResultCallback = std::function<void(Status, AnswerData)>;

// DFU_GETSTATUS through feature report 2. Its result arrives through the post
// function on the event thread (or, without one, on the reader or timer
// thread: the owner then keeps it alive until the condition callback).
class GetStatusRequest : public Request {
public:
    // `retry` permits two reads, else one.
    GetStatusRequest(DeviceHandler& deviceHandler, ConditionCallback condition, RequestPostFunction post, bool retry);
    ~GetStatusRequest() override;
    // Starts one read; the condition callback is called exactly once per
    // request (unless it is destroyed first).
    void send() override;

    const uint32_t readTimeout_ = 2;
    const uint32_t attemptsWhenRetrying_ = 2;

private:
    void handleReport(DeviceHandler::FeatureReportStatus status, unsigned long length);
    void handleStatus();
    void handleTimeout();

    ConditionCallback condition_;
    RequestPostFunction post_;
    std::shared_ptr<StatusReport> report_;
    std::shared_ptr<Timer> busyTimer_;
    uint32_t attemptsLeft_;
};

// Writes an internal image as DFU DNLOAD blocks. Ends with one call: the
// completion with 0, 2 (empty image), 14 (a block refused) or 15 (firmware
// error, another state, a failed status read), or the time-out callback (the
// device stayed busy). Reports progress once per whole percent confirmed.
class InternalDownloadRequest : public Request {
public:
    InternalDownloadRequest(DeviceHandler& deviceHandler, CompletionCallback completion, RequestPostFunction post,
                            std::function<void()> timeout, std::shared_ptr<Firmware> firmware,
                            const DownloadProgressCallback& callbacks);
    ~InternalDownloadRequest() override;
    void send() override;
    // Runs the action for this request, else hands it to the status read.
    void handleEvent(Request* target, std::function<void()> function) override;

private:
    void sendChunk();
    void handleStatus(VortenCondition condition, unsigned int value);
    void sendEndUpgrade();
    void handleTimeout();
    void getEndUpgradeStatus();
    void handleEndUpgradeStatus(VortenCondition condition, unsigned int value);

    CompletionCallback completion_;
    RequestPostFunction post_;
    std::function<void()> timeout_;
    std::shared_ptr<Firmware> firmware_;
    uint64_t imageSize_;
    uint64_t bytesSent_ = 0;
    DownloadProgressCallback callbacks_;
    OperationStatus lastProgress_{UNSET, 0};
    uint32_t pollTimeout_ = 0;
    bool empty_;
    std::shared_ptr<DownloadReport> report_;
    std::shared_ptr<Request> statusRequest_;
    uint16_t blockNumber_ = 0;
    std::shared_ptr<Timer> endTimer_;
};

// Reads the status and, on a firmware error, clears it once and reads again.
// Ends with the completion (0 ready, 15 otherwise) or the time-out callback.
class ClearStatusRequest : public Request {
public:
    ClearStatusRequest(DeviceHandler& deviceHandler, CompletionCallback completion, RequestPostFunction post,
                       std::function<void()> timeout);
    ~ClearStatusRequest() override;
    void send() override;
    void handleEvent(Request* target, std::function<void()> function) override;

private:
    void handleStatus(VortenCondition condition, unsigned int value);
    void clearStatus();
    void handleStatusAfterClear(VortenCondition condition, unsigned int value);

    CompletionCallback completion_;
    RequestPostFunction post_;
    std::function<void()> timeout_;
    std::shared_ptr<Request> statusRequest_;
};

// One command through output report 1 and its answer. Ends with exactly one
// call: the result (2 payload too long, 14 refused, 0 or 15 with the 14 data
// bytes), or the time-out callback after 60 seconds (without one, the result
// with 10). Answers run on the dispatch thread, the time-out on a Timer thread.
class ExternalFlashRequest : public Request {
public:
    ExternalFlashRequest(DeviceHandler& deviceHandler, CommandResultCallback result, std::function<void()> timeout,
                         const ExternalCommand& command, const std::shared_ptr<std::vector<unsigned char>>& payload);
    ~ExternalFlashRequest() override;
    void send() override;

    const uint32_t timeout_ = kCommandAnswerSeconds;

private:
    void handleStatus(const std::shared_ptr<InputReportDescription>& report);
    void handleTimeout();
    void waitForAnswer();
    void timedOutOutcome();

    CommandResultCallback result_;
    std::function<void()> timeoutCallback_;
    std::shared_ptr<OutputReport> report_;
    std::shared_ptr<Timer> timer_;
    std::mutex exchangeMutex_;
    bool timedOut_ = false;  // guarded by exchangeMutex_
    bool tooLong_ = false;
    std::shared_ptr<RequestAnchor> anchor_;
};

// The base of the requests built on one ExternalFlashRequest at a time.
class CommandRequest : public Request {
public:
    explicit CommandRequest(DeviceHandler& deviceHandler);
    ~CommandRequest() override;

protected:
    // Makes a new exchange the sub-request (releasing the previous one) and
    // sends it; its outcome reaches `onResult` and `onTimeout` (empty: the
    // exchange answers 10 itself) only while this request lives.
    void sendCommand(ExternalCommand command, std::shared_ptr<std::vector<unsigned char>> payload,
                     std::function<void(Status, AnswerData)> onResult, std::function<void()> onTimeout);
    // Call first in the destructor of a class that sends commands.
    void retire();
    // Runs the action for this request, else hands it to the sub-request.
    void passOn(Request* target, std::function<void()> function);

    std::shared_ptr<RequestAnchor> anchor_;
    std::shared_ptr<Request> subRequest_;
};

// Reads the internal (type 0, command 8) or external (type 1, command 9)
// version: 0 and "a.b.c.d", else 15 (2 for another type) and an empty text.
class VersionRequest : public CommandRequest {
public:
    using ResultCallback = std::function<void(Status, const std::string&)>;
    VersionRequest(DeviceHandler& deviceHandler, ResultCallback result, std::function<void()> timeout,
                   FirmwareType type);
    ~VersionRequest() override;
    void send() override;

private:
    void handleStatus(Status status, const AnswerData& data);
    void handleTimeout();

    ResultCallback result_;
    std::function<void()> timeout_;
    unsigned char command_;
    const uint64_t expectedDataSize_ = 4;
    bool validType_;
};

// A command whose answer is only its status: set version (0x29), set target
// mode (0x2B), erase (2), restart into a mode (6).
class SimpleCommandRequest : public CommandRequest {
public:
    SimpleCommandRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout,
                         ExternalCommand command, std::shared_ptr<std::vector<unsigned char>> payload);
    ~SimpleCommandRequest() override;
    void send() override;

private:
    CompletionCallback result_;
    std::function<void()> timeout_;
    ExternalCommand command_;
    std::shared_ptr<std::vector<unsigned char>> payload_;
};

class SetVersionRequest : public SimpleCommandRequest {
public:
    SetVersionRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout);
};

class SetTargetModeRequest : public SimpleCommandRequest {
public:
    enum TargetMode : int32_t { TARGET_MODE_0 = 0 };
    SetTargetModeRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout,
                         const TargetMode& mode);
};

class EraseExternalFlashRequest : public SimpleCommandRequest {
public:
    EraseExternalFlashRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout);
};

class ExternalRebootRequest : public SimpleCommandRequest {
public:
    enum RebootTargetMode : int32_t { REBOOT_TO_DFU = 1 };
    ExternalRebootRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout,
                          const RebootTargetMode& mode);
};

// Writes an external image in even chunks of at most 1018 bytes, each with
// its length (big-endian) in front. Ends with 0, 6 (empty or odd image,
// nothing sent), a chunk's failure, or the time-out (callback, else 10).
// Progress runs on the dispatch thread.
class ExternalDownloadRequest : public CommandRequest {
public:
    static constexpr uint64_t kMaxChunk = 1018;
    ExternalDownloadRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout,
                            std::shared_ptr<Firmware> firmware, const DownloadProgressCallback& callbacks);
    ~ExternalDownloadRequest() override;
    void send() override;
    void handleEvent(Request* target, std::function<void()> function) override;

private:
    void sendChunk();
    void handleStatus(Status status);
    void handleTimeout();

    CompletionCallback result_;
    std::function<void()> timeout_;
    std::shared_ptr<Firmware> firmware_;
    uint64_t imageSize_;
    uint64_t bytesSent_ = 0;
    DownloadProgressCallback callbacks_;
    OperationStatus lastProgress_{UNSET, 0};
    bool invalid_;
};

// Sends the image checksum (command 4), then asks for the validation
// (command 5). Ends with command 5's status, command 4's failure, or the
// time-out (callback, else 10).
class ExternalVerifyRequest : public CommandRequest {
public:
    ExternalVerifyRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout,
                          std::shared_ptr<Firmware> firmware);
    ~ExternalVerifyRequest() override;
    void send() override;
    void handleEvent(Request* target, std::function<void()> function) override;

private:
    void handleChecksumSendStatus(Status status);
    void handleTimeout();

    CompletionCallback result_;
    std::function<void()> timeout_;
    std::shared_ptr<Firmware> firmware_;
};

// Reboots into a mode (command 1). Any answer ends it: status byte 1 gives 0,
// another 15; 14 when refused; no answer in 60 seconds: the time-out
// callback, else 10.
class RebootRequest : public Request {
public:
    enum RebootTargetMode : int32_t { REBOOT_TO_NORMAL = 2 };
    RebootRequest(DeviceHandler& deviceHandler, CompletionCallback result, std::function<void()> timeout,
                  const RebootTargetMode& mode);
    ~RebootRequest() override;
    void send() override;

    const uint32_t timeout_ = kCommandAnswerSeconds;

private:
    void handleStatus(const std::shared_ptr<InputReportDescription>& report);
    void handleTimeout();

    CompletionCallback result_;
    std::function<void()> timeoutCallback_;
    std::shared_ptr<OutputReport> report_;
    std::shared_ptr<Timer> timer_;
    std::mutex exchangeMutex_;
    bool ended_ = false;  // guarded by exchangeMutex_
    std::shared_ptr<RequestAnchor> anchor_;
};

}  // namespace kavro::tarnwell::vorten
