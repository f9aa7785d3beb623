#include "kavro/tarnwell/vorten/DeviceHandler.h"

#include <chrono>

#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/utils/TimeScale.h"
#include "kavro/tarnwell/utils/Timer.h"
#include "kavro/tarnwell/vorten/OperationHandler.h"
#include "kavro/tarnwell/vorten/Requests.h"

namespace kavro::tarnwell::vorten {

namespace {

constexpr int kVendor = 0x0A12;
constexpr int kFirmwareUpgradeProduct = 0x1012;
constexpr int kDriverlessDfuProduct = 0xFF12;

std::string SerialOf(const std::shared_ptr<DeviceIdentifier>& identifier) {
    if (!identifier) {
        return "";
    }
    if (auto* text = dynamic_cast<const DeviceIDImpl<std::string>*>(identifier.get())) {
        return text->value_;
    }
    return identifier->serialNumber_;
}

DeviceMode ModeOf(const HidDeviceInfo& info) {
    if (info.vendorId == kVendor && info.productId == kDriverlessDfuProduct) {
        LOG(LOG_TRACE, "vorten::DeviceHandler::getMode : Mode: DRIVERLESS_DFU");
        return MODE_DRIVERLESS_DFU;
    }
    if (info.vendorId == kVendor && info.productId == kFirmwareUpgradeProduct) {
        LOG(LOG_TRACE, "vorten::DeviceHandler::getMode : Mode: FIRMWARE_UPGRADE");
        return MODE_FIRMWARE_UPGRADE;
    }
    LOG(LOG_TRACE, "vorten::DeviceHandler::getMode : Mode: UNKNOWN");
    return MODE_NONE;
}

// Whether the report ends the command's exchange: any answer to a reboot into
// a mode, else any answer but "still working" (status byte 1), a report too
// short to hold a status byte included.
bool IsFinalAnswer(const InputReportDescription& report, unsigned char command) {
    return command == EXTERNAL_REBOOT_TO_MODE || report.length <= InputReportDescription::kStatusOffset ||
           report.data[InputReportDescription::kStatusOffset] != 1;
}

}  // namespace

// One read of feature report 2, shared by the handler, its reader thread and
// its timer; `done` makes the reader and the timer mutually exclusive.
struct DeviceHandler::FeatureRead {
    std::mutex mutex;
    bool done = false;             // guarded by mutex
    FeatureResultFunction result;  // guarded by mutex
    PostFunction post;             // guarded by mutex
    std::shared_ptr<Timer> timer;  // guarded by mutex

    // Ends the read with this result unless it has ended; delivers outside
    // the lock. Returns whether this call ended it.
    bool finish(FeatureReportStatus status, unsigned long count) {
        FeatureResultFunction deliver;
        PostFunction through;
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (done) {
                return false;
            }
            done = true;
            deliver = std::move(result);
            through = std::move(post);
            result = nullptr;
            post = nullptr;
        }
        if (!deliver) {
            return true;
        }
        if (through) {
            through([deliver, status, count] { deliver(status, count); });
        } else {
            deliver(status, count);
        }
        return true;
    }
    // Ends the read without a result; returns its timer for the caller to
    // drop outside the lock.
    std::shared_ptr<Timer> abandon() {
        std::lock_guard<std::mutex> hold(mutex);
        done = true;
        result = nullptr;
        post = nullptr;
        return std::move(timer);
    }
    std::shared_ptr<Timer> takeTimer() {
        std::lock_guard<std::mutex> hold(mutex);
        return std::move(timer);
    }
};

// The reader threads still running; the device is closed only when none is.
struct DeviceHandler::ReaderCount {
    std::mutex mutex;
    std::condition_variable condition;
    int running = 0;  // guarded by mutex

    void add() {
        std::lock_guard<std::mutex> hold(mutex);
        ++running;
    }
    void remove() {
        std::lock_guard<std::mutex> hold(mutex);
        --running;
        condition.notify_all();
    }
    void waitIdle() {
        std::unique_lock<std::mutex> hold(mutex);
        condition.wait(hold, [this] { return running == 0; });
    }
};

DeviceHandler::DeviceHandler()
    : receiveBuffer_(std::make_shared<InputReportDescription>()), readers_(std::make_shared<ReaderCount>()) {}

DeviceHandler::~DeviceHandler() {
    shutdown();
}

void DeviceHandler::shutdown() {
    ScopeTrace trace("vorten::DeviceHandler::shutdown");
    std::shared_ptr<FeatureRead> read;
    {
        std::lock_guard<std::mutex> hold(featureMutex_);
        read = std::move(currentRead_);
    }
    if (read) {
        read->abandon().reset();  // a late result is dropped; a pending expiry is cancelled
    }
    stop(false);
    readers_->waitIdle();  // a reader that is delivering right now finishes first
}

bool DeviceHandler::handleConnected(const std::shared_ptr<DeviceIdentifier>& identifier) {
    ScopeTrace trace("vorten::DeviceHandler::handleConnected");
    const std::string prefix = "vorten::DeviceHandler::handleConnected : ";
    stop(true);  // a link still served is closed before the device is opened anew
    const std::string serial = SerialOf(identifier);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        serialNumber_ = serial;
    }
    std::shared_ptr<HidTransport> transport = HidTransport::instance();
    if (!transport) {
        LOG(LOG_ERROR, prefix + "Unable to create HID manager");
        return false;
    }
    std::vector<HidDeviceInfo> found = transport->enumerate(serial);
    if (found.size() != 1) {
        LOG(LOG_ERROR, prefix + "Multiple devices found with same serial number");
        return false;
    }
    std::shared_ptr<HidDevice> device = transport->open(found.front());
    if (!device) {
        LOG(LOG_ERROR, prefix + "Error opening device. Status: " + std::to_string(static_cast<int>(HID_ERROR)));
        return false;
    }
    DeviceMode mode = ModeOf(found.front());
    if (mode == MODE_NONE) {
        LOG(LOG_ERROR, prefix + "Unable to determine mode");
        return false;  // `device` closes it
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        device_ = device;
        mode_ = mode;
        stopped_ = false;
        inputReports_.clear();
        commands_.clear();  // a device opened anew owes no answers
        unclaimed_.reset();
        ReportUtils::clearInputReport(receiveBuffer_);
    }
    listenerStop_ = false;
    dispatchThread_ = std::thread(&DeviceHandler::dispatch, this);
    return true;
}

void DeviceHandler::handleDisconnected() {
    ScopeTrace trace("vorten::DeviceHandler::handleDisconnected");
    stop(true);
}

void DeviceHandler::stop(bool handOn) {
    std::deque<std::shared_ptr<Event>> leftover;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopped_) {
            return;
        }
        mode_ = MODE_NONE;
        pendingCallback_ = nullptr;
        inputReports_.clear();
        commands_.clear();
        unclaimed_.reset();
        stopped_ = true;
        condition_.notify_all();
    }
    if (dispatchThread_.joinable()) {
        dispatchThread_.join();  // the listener has ended before it
    }
    readers_->waitIdle();
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        device = std::move(device_);
        leftover = std::move(dispatchEvents_);
        for (auto& event : postedEvents_) {
            leftover.push_back(std::move(event));
        }
        dispatchEvents_.clear();
        postedEvents_.clear();
    }
    device.reset();  // closes the device
    if (handOn) {
        for (const auto& event : leftover) {
            Event::launch(event);
        }
    }
}

DeviceMode DeviceHandler::mode() {
    std::lock_guard<std::mutex> hold(mutex_);
    return mode_;
}

std::string DeviceHandler::getSerialNumber() {
    std::lock_guard<std::mutex> hold(mutex_);
    return serialNumber_;
}

void DeviceHandler::launchEvent(std::shared_ptr<Event> event) {
    ScopeTrace trace("vorten::DeviceHandler::launchEvent");
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!stopped_) {
            postedEvents_.push_back(std::move(event));
            return;
        }
    }
    Event::launch(event);
}

void DeviceHandler::getInputReport(InputReportCallback callback) {
    std::lock_guard<std::mutex> hold(mutex_);
    pendingCallback_ = std::move(callback);
    condition_.notify_all();
}

bool DeviceHandler::cancelGetInputReport() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (pendingCallback_) {
        dropStaleReports();
        if (unclaimed_ && inputReports_.empty() && !commands_.empty() && !commands_.back().over &&
            commands_.back().id == unclaimedFor_) {
            // No answer came in a whole limit after the one taken for an older
            // command: that command was lost, and the answer is this one's.
            LOG(LOG_TRACE, "vorten::DeviceHandler::cancelGetInputReport : Answer taken for a lost command is command " +
                               std::to_string(static_cast<int>(commands_.back().code)) + "'s");
            while (commands_.size() > 1) {
                commands_.pop_front();
            }
            inputReports_.push_back(ReceivedReport{std::move(unclaimed_), unclaimedFor_});
            unclaimed_.reset();
            condition_.notify_all();
            return false;
        }
        pendingCallback_ = nullptr;
        markCommandsOver();
        // The answers among the queued reports settle what their commands
        // owe; what is left answers nothing that waits.
        dropStaleReports();
        inputReports_.clear();
        return true;
    }
    LOG(LOG_TRACE, "vorten::DeviceHandler::cancelGetInputReport : Report already delivered");
    return false;
}

bool DeviceHandler::sendOutputReport(const std::shared_ptr<OutputReport>& report) {
    std::shared_ptr<HidDevice> device;
    uint64_t id = 0;
    {
        // The command is known before the device can answer it.
        std::lock_guard<std::mutex> hold(mutex_);
        device = device_;
        if (device) {
            markCommandsOver();
            id = ++lastCommand_;
            commands_.push_back(SentCommand{id, report->data[OutputReport::kCommandOffset], false, {}});
            unclaimed_.reset();
            dropStaleReports();
        }
    }
    report->data[0] = 1;
    int result = device ? device->writeOutputReport(report->data.data(), report->data.size()) : HID_ERROR;
    if (result < 0) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            for (auto it = commands_.begin(); it != commands_.end(); ++it) {
                if (it->id == id) {
                    commands_.erase(it);  // never reached the device: it owes no answer
                    break;
                }
            }
        }
        LOG(LOG_ERROR,
            "vorten::DeviceHandler::sendOutputReport : Error sending output report. Status: " + std::to_string(result));
        return false;
    }
    return true;
}

template <typename Report>
bool DeviceHandler::sendFeature(const std::shared_ptr<Report>& report) {
    std::lock_guard<std::mutex> hold(mutex_);
    report->data[0] = Report::kId;
    int result = device_ ? device_->sendFeatureReport(report->data.data(), report->data.size()) : HID_ERROR;
    if (result < 0) {
        LOG(LOG_ERROR, "vorten::DeviceHandler::sendFeatureReport<T> : status: " + std::to_string(result));
        return false;
    }
    return true;
}

bool DeviceHandler::sendFeatureReport(const std::shared_ptr<DownloadReport>& report) {
    return sendFeature(report);
}

bool DeviceHandler::sendFeatureReport(const std::shared_ptr<ControlReport>& report) {
    return sendFeature(report);
}

void DeviceHandler::getFeatureReport(const std::shared_ptr<StatusReport>& report, FeatureResultFunction result,
                                     PostFunction post, unsigned int seconds) {
    ScopeTrace trace("vorten::DeviceHandler::getFeatureReport");
    auto read = std::make_shared<FeatureRead>();
    read->result = std::move(result);
    read->post = std::move(post);
    {
        std::lock_guard<std::mutex> hold(featureMutex_);
        currentRead_ = read;  // an earlier read runs on; its own state decides its result
    }
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        device = device_;
    }
    if (!device) {
        LOG(LOG_TRACE,
            "vorten::DeviceHandler::readFeatureReport<T> : result: " + std::to_string(static_cast<int>(HID_ERROR)));
        read->finish(FEATURE_REPORT_FAILED, 0);
        return;
    }
    std::weak_ptr<FeatureRead> weak = read;
    read->timer = std::make_shared<Timer>(seconds, [weak] {
        if (auto expired = weak.lock()) {
            expired->finish(FEATURE_REPORT_TIMEOUT, 0);
        }
    });
    readers_->add();
    std::thread([read, device, report, readers = readers_]() mutable {
        std::array<unsigned char, StatusReport::kLength> buffer{};
        buffer[0] = DFU_GETSTATUS_REPORT;
        int answer = device->getFeatureReport(buffer.data(), buffer.size());
        device.reset();             // the link closes the device once no reader holds it
        read->takeTimer().reset();  // cancels it, or waits for its expiry to end
        bool late;
        {
            std::lock_guard<std::mutex> hold(read->mutex);
            late = read->done;
            if (!late && answer >= 0) {
                report->data = buffer;
            }
        }
        if (late) {
            LOG(LOG_TRACE, "vorten::DeviceHandler::readFeatureReport<T> : Report operation already cancelled.");
        } else if (answer >= 0) {
            read->finish(FEATURE_REPORT_READ, static_cast<unsigned long>(answer));
        } else {
            LOG(LOG_TRACE, "vorten::DeviceHandler::readFeatureReport<T> : result: " + std::to_string(answer));
            read->finish(answer == HID_TIMEOUT ? FEATURE_REPORT_TIMEOUT : FEATURE_REPORT_FAILED, 0);
        }
        readers->remove();
    }).detach();
}

void DeviceHandler::dispatch() {
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        device = device_;
    }
    listenerThread_ = std::thread(&DeviceHandler::listen, this, device);
    while (dispatchPass()) {
    }
    listenerStop_ = true;
    listenerThread_.join();
}

bool DeviceHandler::dispatchPass() {
    {
        std::unique_lock<std::mutex> hold(mutex_);
        condition_.wait(hold, [this] {
            return stopped_ || (!inputReports_.empty() && pendingCallback_) || !dispatchEvents_.empty();
        });
        if (stopped_) {
            return false;
        }
    }
    for (;;) {
        InputReportCallback callback;
        std::shared_ptr<InputReportDescription> report;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            dropStaleReports();
            if (inputReports_.empty() || !pendingCallback_) {
                break;
            }
            callback = std::move(pendingCallback_);
            pendingCallback_ = nullptr;
            report = inputReports_.front().report;
            inputReports_.pop_front();
            // The report answers the command waited for, or no command has
            // been sent.
            if (!commands_.empty() && IsFinalAnswer(*report, commands_.front().code)) {
                commands_.pop_front();
            }
            unclaimed_.reset();  // the command waited for has an answer of its own
        }
        callback(report);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& event : dispatchEvents_) {
        Event::launch(event);
    }
    dispatchEvents_.clear();
    return true;
}

void DeviceHandler::listen(std::shared_ptr<HidDevice> device) {
    while (!listenerStop_) {
        if (readInputReport(*device, kListenerPollMilliseconds) < 0) {
            // The device is gone or failing; its departure is on its way.
            std::this_thread::sleep_for(std::chrono::milliseconds(kListenerPollMilliseconds));
        }
        movePostedEvents(*device);
    }
}

int DeviceHandler::readInputReport(HidDevice& device, int milliseconds) {
    auto& buffer = *receiveBuffer_;
    int count = device.readInputReport(buffer.data.data(), buffer.data.size(), milliseconds);
    if (count <= 0) {
        return count;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    buffer.length = static_cast<size_t>(count);
    inputReports_.push_back(ReceivedReport{std::make_shared<InputReportDescription>(buffer), lastCommand_});
    ReportUtils::clearInputReport(receiveBuffer_);
    dropStaleReports();
    condition_.notify_all();
    return count;
}

void DeviceHandler::markCommandsOver() {
    const auto awaited = std::chrono::steady_clock::now() + scaledSeconds(kCommandAnswerSeconds);
    for (auto& command : commands_) {
        if (!command.over) {
            command.over = true;
            command.awaited = awaited;
        }
    }
}

void DeviceHandler::dropStaleReports() {
    const auto now = std::chrono::steady_clock::now();
    for (;;) {
        while (!commands_.empty() && commands_.front().over && now >= commands_.front().awaited) {
            LOG(LOG_TRACE, "vorten::DeviceHandler::dropStaleReports : Command " +
                               std::to_string(static_cast<int>(commands_.front().code)) +
                               " that is over taken as lost");
            commands_.pop_front();
        }
        if (inputReports_.empty() || commands_.empty()) {
            return;
        }
        const ReceivedReport& next = inputReports_.front();
        SentCommand& oldest = commands_.front();
        if (next.after < oldest.id) {
            // Received before the oldest command waiting was sent: it answers
            // a command whose final answer has already come.
            LOG(LOG_TRACE, "vorten::DeviceHandler::dropStaleReports : Report from before command " +
                               std::to_string(oldest.id) + " dropped");
        } else if (oldest.over) {
            LOG(LOG_TRACE, "vorten::DeviceHandler::dropStaleReports : Answer to command " +
                               std::to_string(static_cast<int>(oldest.code)) + " that is over dropped");
            if (!IsFinalAnswer(*next.report, oldest.code)) {
                oldest.awaited = now + scaledSeconds(kCommandAnswerSeconds);  // still working on it
            } else {
                commands_.pop_front();
                // The waited command's, should the command popped have been lost.
                if (!commands_.empty() && !commands_.back().over && next.after >= commands_.back().id) {
                    unclaimed_ = next.report;
                    unclaimedFor_ = commands_.back().id;
                }
            }
        } else {
            return;  // the answer of the command waited for
        }
        inputReports_.pop_front();
    }
}

void DeviceHandler::movePostedEvents(HidDevice& device) {
    size_t posted;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        posted = postedEvents_.size();
    }
    if (posted == 0) {
        return;
    }
    // Every report that came before these events is read first.
    while (readInputReport(device, 0) > 0) {
    }
    std::lock_guard<std::mutex> hold(mutex_);
    for (size_t i = 0; i < posted && !postedEvents_.empty(); ++i) {
        dispatchEvents_.push_back(std::move(postedEvents_.front()));
        postedEvents_.pop_front();
    }
    condition_.notify_all();
}

bool ReportUtils::clearInternalStatus(DeviceHandler& handler) {
    auto report = std::make_shared<ControlReport>();
    report->data[1] = CONTROL_CLEAR_STATUS;
    return handler.sendFeatureReport(report);
}

bool ReportUtils::resetInternal(DeviceHandler& handler) {
    auto report = std::make_shared<ControlReport>();
    report->data[1] = CONTROL_RESET;
    return handler.sendFeatureReport(report);
}

void ReportUtils::clearInputReport(const std::shared_ptr<InputReportDescription>& report) {
    std::fill(report->data.begin() + 1, report->data.end(), 0);
    report->length = 0;
}

}  // namespace kavro::tarnwell::vorten
