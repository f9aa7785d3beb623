/*
 * Passes device events from a source to a delegate, and implements a source that the program fills
 * itself. The initial list and the later handle() results both go through deliver(), which filters
 * them by the mask. In the queued source, push() stores an event under the mutex and then raises
 * an eventfd, so that a poller wakes and handle() takes the whole queue.
 */
#include "kavro/compat/ImageCapture.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace kavro::compat {

const char* const ICCameraDeviceCanAcceptPTPCommands = "ICCameraDeviceCanAcceptPTPCommands";

bool ICDevice::hasCapability(const std::string& capability) const {
    for (const std::string& c : capabilities) {
        if (c == capability) {
            return true;
        }
    }
    return false;
}

ICDeviceBrowser::ICDeviceBrowser(std::unique_ptr<ICDeviceEventSource> source) : source_(std::move(source)) {}

ICDeviceBrowser::~ICDeviceBrowser() {
    stop();
}

bool ICDeviceBrowser::start() {
    if (browsing_) {
        return true;
    }
    std::vector<ICDeviceEvent> present;
    // A browser without a source fails here, so browsing_ stays false and the other methods never
    // reach the null pointer.
    if (!source_ || !source_->start(present)) {
        return false;
    }
    // Set before the delivery, because deliver() reports nothing while browsing_ is false.
    browsing_ = true;
    deliver(present);
    return true;
}

void ICDeviceBrowser::stop() {
    if (browsing_) {
        browsing_ = false;
        source_->stop();
    }
}

std::vector<ICDeviceEventSource::Watch> ICDeviceBrowser::watches() const {
    return browsing_ ? source_->watches() : std::vector<ICDeviceEventSource::Watch>();
}

void ICDeviceBrowser::handle(int fd, short revents) {
    if (browsing_) {
        deliver(source_->handle(fd, revents));
    }
}

// Both halves must match: with the default mask 0x101 a local scanner, 0x102, shares only the
// location bit and is hidden. A mask without location bits hides everything.
bool ICDeviceBrowser::browsed(const ICDevice& device) const {
    return (device.type & mask_ & ICDeviceTypeMask) != 0 && (device.type & mask_ & ICDeviceLocationTypeMask) != 0;
}

void ICDeviceBrowser::deliver(const std::vector<ICDeviceEvent>& events) {
    std::vector<const ICDeviceEvent*> shown;
    for (const ICDeviceEvent& e : events) {
        if (browsed(e.device)) {
            shown.push_back(&e);
        }
    }
    // The conditions are checked again for each event, since a delegate may call stop() or unset
    // itself during a callback. For Added, Added, Removed the flag is true, false, false.
    for (size_t i = 0; i < shown.size() && browsing_ && delegate_ != nullptr; ++i) {
        // More arrivals (or departures) of this batch follow.
        bool more = false;
        for (size_t j = i + 1; j < shown.size(); ++j) {
            more = more || shown[j]->kind == shown[i]->kind;
        }
        if (shown[i]->kind == ICDeviceEvent::Kind::Added) {
            delegate_->deviceBrowserDidAddDevice(*this, shown[i]->device, more);
        } else {
            delegate_->deviceBrowserDidRemoveDevice(*this, shown[i]->device, more);
        }
    }
}

QueuedDeviceEventSource::QueuedDeviceEventSource() : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

QueuedDeviceEventSource::~QueuedDeviceEventSource() {
    if (eventFd_ >= 0) {
        close(eventFd_);
    }
}

void QueuedDeviceEventSource::push(ICDeviceEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(event));
    }
    if (eventFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(eventFd_, &one, sizeof one);
    }
}

void QueuedDeviceEventSource::add(const ICDevice& device) {
    push(ICDeviceEvent{ICDeviceEvent::Kind::Added, device});
}

void QueuedDeviceEventSource::remove(const ICDevice& device) {
    push(ICDeviceEvent{ICDeviceEvent::Kind::Removed, device});
}

bool QueuedDeviceEventSource::start(std::vector<ICDeviceEvent>& present) {
    // Devices queued before the start are not listed as present; they stay queued and come through
    // handle().
    present.clear();
    return eventFd_ >= 0;
}

std::vector<ICDeviceEventSource::Watch> QueuedDeviceEventSource::watches() const {
    return {Watch{eventFd_, POLLIN}};
}

std::vector<ICDeviceEvent> QueuedDeviceEventSource::handle(int fd, short) {
    std::vector<ICDeviceEvent> events;
    if (fd != eventFd_) {
        return events;
    }
    uint64_t count = 0;
    // The counter is cleared before the queue is taken. An event pushed in between costs at most
    // an empty wake-up; in the opposite order its wake-up could be lost and the event would wait
    // for the next push.
    [[maybe_unused]] ssize_t n = read(eventFd_, &count, sizeof count);
    std::lock_guard<std::mutex> lock(mutex_);
    events.swap(queue_);
    return events;
}

void QueuedDeviceEventSource::stop() {}

}  // namespace kavro::compat
