// The HID link of one vorten accessory. It opens the device by serial number
// (exactly one must match), tells its mode from the vendor and product id,
// and serves it with two threads: a listener that reads input reports (with
// a short time-out, so it sees its stop flag) and moves posted events on, and
// a dispatch thread that hands each input report to the one waiting callback
// and the moved events to their operation handler. An event posted through
// launchEvent reaches its handler only after every input report received
// before it that has a callback waiting. Feature report 2 is read on a reader
// thread of its own, guarded by a timer: exactly one of the two delivers.
//
// Answers are matched to the commands that asked for them. The device answers
// the commands of output report 1 in the order they were sent, each with
// "still working" reports and then one final answer, and its answers name no
// command; so the handler keeps the commands sent on the link in order, and
// gives each input report to the oldest command whose final answer has not
// come. A command is over once the next one is sent or its waiting callback
// is withdrawn (a time-out, or the request going); the answers it still gets,
// late as they may come, are dropped rather than taken for a later command's.
// A report received before the command now waited for was sent answers none
// of the commands waiting and is dropped too. Reports that come while no
// command has been sent on the link go to the waiting callbacks in turn.
//
// A device may also drop a command and never answer it; then the answers of
// the commands after it would be taken for that one's for good. So the link
// comes back in step two ways. A command that is over is owed its late
// answer for one more answer limit (kCommandAnswerSeconds) after it went
// over, counted again from each "still working" report it gets; after that
// it is taken as lost, and what comes goes to the commands after it. And
// when the command waited for reaches its own limit, and the one final
// answer that came since it was sent was taken for an older command that was
// over, with nothing after it, the older command was the lost one: that
// answer is this command's, and is delivered to it in place of its time-out.
// What is given up: a device that answers two commands in a row later than
// their limits has the first one's answer taken for the second's.
//
// Ownership: owned by the operation handler. The open device belongs to the
// handler; a feature read's state is shared with its reader thread, and
// stopping the link waits for an outstanding reader before the device is
// closed (the platform's read returns within the kernel's control-transfer
// time-out), so a late answer never reaches freed memory; it is dropped.
//
// Threading: every call may come from any thread except the handler's own
// threads calling handleDisconnected or the destructor. Locks: mutex_ (the
// handler lock) guards the queues, the pending callback, stopped and mode, and
// is held while a feature report is set and while dispatch events are handed
// on (the work-queue lock is taken inside it). Input-report callbacks run with
// no handler lock held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kavro/tarnwell/DeviceManager.h"
#include "kavro/tarnwell/vorten/HidTransport.h"
#include "kavro/tarnwell/vorten/Reports.h"

namespace kavro::tarnwell::vorten {

class Event;

// The device's modes, told by vendor and product id.
enum DeviceMode : int32_t {
    MODE_NONE = 0,              // not open, or not a vorten mode
    MODE_FIRMWARE_UPGRADE = 1,  // 0x0A12:0x1012, normal mode
    MODE_DRIVERLESS_DFU = 2,    // 0x0A12:0xFF12, the chip's DFU mode
};

class DeviceHandler {
public:
    enum FeatureReportStatus : int32_t {
        FEATURE_REPORT_READ = 0,
        FEATURE_REPORT_FAILED = 1,
        FEATURE_REPORT_TIMEOUT = 2,
    };
    using FeatureResultFunction = std::function<void(FeatureReportStatus, unsigned long)>;
    using PostFunction = std::function<void(std::function<void()>)>;
    using InputReportCallback = std::function<void(std::shared_ptr<InputReportDescription>)>;

    // How long the listener waits for an input report before it looks at its
    // stop flag and the posted events again.
    static constexpr int kListenerPollMilliseconds = 5;

    DeviceHandler();
    ~DeviceHandler();
    DeviceHandler(const DeviceHandler&) = delete;
    DeviceHandler& operator=(const DeviceHandler&) = delete;

    // Opens the device named by the identifier's serial number and starts
    // serving it; a link that is being served is stopped first. Returns false
    // (and leaves the handler stopped) when it cannot.
    bool handleConnected(const std::shared_ptr<DeviceIdentifier>& identifier);
    // Stops serving and closes the device; nothing while stopped.
    void handleDisconnected();
    // Ends everything for good before the handler goes: an outstanding feature
    // read's result is dropped, the link is stopped without handing waiting
    // events on, and reader threads that are delivering finish. The owner
    // calls it while the event queue still exists; the destructor repeats it.
    void shutdown();
    // Returns the mode (0 while stopped).
    DeviceMode mode();
    std::string getSerialNumber();

    // Posts the event behind the input reports received so far. While the
    // link is stopped there are no reports to wait for: it goes on at once.
    void launchEvent(std::shared_ptr<Event> event);
    // Makes `callback` the one waiting for the next input report (replacing
    // an earlier one): the next answer to the command sent last. It is called
    // once, on the dispatch thread.
    void getInputReport(InputReportCallback callback);
    // Returns true when a callback was waiting: it is dropped, the command it
    // waited for is over, and the queued reports are dropped. Returns false
    // when none was waiting, or when the answer taken for a lost command (see
    // above) is the waiting command's after all: it is then being delivered.
    bool cancelGetInputReport();

    // Each writes the report id into byte 0 and sends the report. Returns
    // whether the platform accepted it. An output report is a command: the
    // commands sent before it are over.
    bool sendOutputReport(const std::shared_ptr<OutputReport>& report);
    bool sendFeatureReport(const std::shared_ptr<DownloadReport>& report);
    bool sendFeatureReport(const std::shared_ptr<ControlReport>& report);
    // Starts one read of feature report 2 into `report`, guarded by a timer of
    // `seconds`. `result` gets (status, bytes read) exactly once: through
    // `post` when it is set, else on the reader or timer thread. Status 2
    // with 0 bytes when the timer fires first; the late answer is dropped.
    void getFeatureReport(const std::shared_ptr<StatusReport>& report, FeatureResultFunction result, PostFunction post,
                          unsigned int seconds);

    struct FeatureRead;
    struct ReaderCount;

private:
    template <typename Report>
    bool sendFeature(const std::shared_ptr<Report>& report);
    // Stops serving and closes the device; events still waiting go on to
    // their handler (`handOn`) or are dropped (the handler is going).
    void stop(bool handOn);
    void listen(std::shared_ptr<HidDevice> device);
    void dispatch();
    bool dispatchPass();
    // Moves the posted events behind the reports read so far (listener).
    void movePostedEvents(HidDevice& device);
    // Reads one input report into the queue. Returns the byte count, 0 for
    // none, or a negative HidResult.
    int readInputReport(HidDevice& device, int milliseconds);
    // Drops the queued reports that answer no command waiting for its answer,
    // and forgets the commands that are over whose answer is taken as lost
    // (the caller holds mutex_).
    void dropStaleReports();
    // Marks every command sent as over (the caller holds mutex_).
    void markCommandsOver();

    // A command sent on the link whose final answer has not come.
    struct SentCommand {
        uint64_t id;
        unsigned char code;
        bool over;                                      // its answers are dropped
        std::chrono::steady_clock::time_point awaited;  // while over: its answer is awaited until then
    };
    // A received input report and the id of the last command sent then.
    struct ReceivedReport {
        std::shared_ptr<InputReportDescription> report;
        uint64_t after;
    };

    std::mutex mutex_;  // the handler lock
    std::condition_variable condition_;
    std::deque<ReceivedReport> inputReports_;  // guarded by mutex_
    std::deque<SentCommand> commands_;         // guarded by mutex_; oldest first
    uint64_t lastCommand_ = 0;                 // guarded by mutex_
    // The last final answer taken for a command that was over since the
    // command waited for (unclaimedFor_) was sent; guarded by mutex_.
    std::shared_ptr<InputReportDescription> unclaimed_;
    uint64_t unclaimedFor_ = 0;                              // guarded by mutex_
    std::deque<std::shared_ptr<Event>> dispatchEvents_;      // guarded by mutex_
    std::deque<std::shared_ptr<Event>> postedEvents_;        // guarded by mutex_
    InputReportCallback pendingCallback_;                    // guarded by mutex_
    bool stopped_ = true;                                    // guarded by mutex_
    DeviceMode mode_ = MODE_NONE;                            // guarded by mutex_
    std::string serialNumber_;                               // guarded by mutex_
    std::shared_ptr<HidDevice> device_;                      // guarded by mutex_
    std::shared_ptr<InputReportDescription> receiveBuffer_;  // the listener's
    std::atomic<bool> listenerStop_{false};
    std::thread dispatchThread_;  // started and joined by the threads that start and stop the link
    std::thread listenerThread_;  // started and joined by the dispatch thread

    std::mutex featureMutex_;                   // guards currentRead_
    std::shared_ptr<FeatureRead> currentRead_;  // guarded by featureMutex_
    std::shared_ptr<ReaderCount> readers_;      // outstanding reader threads
};

}  // namespace kavro::tarnwell::vorten
