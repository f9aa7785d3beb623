// The serial link of a trebulon device. One I/O thread owns the port: it
// carries out each read and write that a request asks for and the commands
// that other threads send it as single bytes through a self-pipe, in order,
// serving port data before commands. It opens the port when asked for a reset
// and passes the connect and disconnect indications through, so that they
// reach the operation in order with the I/O.
//
// Ownership: owned by the operation handler. Buffers given to requestRead and
// requestWrite stay the caller's and must live until `done` runs or the read
// is dropped.
//
// Threading: every request* and indicate* may be called from any thread;
// their callbacks run on the I/O thread. The I/O thread ends after calling the
// terminated callback and touches nothing of the handler afterwards; stop()
// (and so the destructor) waits for a terminated callback that is running on
// another thread, since the callback reaches the owner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kavro/tarnwell/DeviceManager.h"
#include "kavro/tarnwell/utils/Socket.h"

namespace kavro::tarnwell::trebulon {

class DeviceHandler {
public:
    enum Command : char {
        READ = 0,
        WRITE = 1,
        TERMINATE = 2,
        ABORT = 3,
        RESET = 4,
        DISCONNECT = 5,
        CONNECT = 6,
    };

    class CallbackCommandData {
    public:
        void configure(std::function<void()> callback);
        void reset();
        void invokeCallback();

    private:
        std::mutex mutex_;
        std::function<void()> callback_;  // guarded by mutex_
    };
    class ResetCommandData {
    public:
        void configure(std::function<void()> callback, std::shared_ptr<Socket> port);
        void reset();
        // Moves the new port into `port`, then calls the callback.
        void resetDeviceFile(std::shared_ptr<Socket>& port);

    private:
        std::mutex mutex_;
        std::function<void()> callback_;  // guarded by mutex_
        std::shared_ptr<Socket> port_;    // guarded by mutex_
    };
    class ConnectedIndicationComamndData {
    public:
        void configure(std::function<void(std::shared_ptr<DeviceIdentifier>)> callback,
                       std::shared_ptr<DeviceIdentifier> identifier);
        void reset();
        void invokeCallback();

    private:
        std::mutex mutex_;
        std::function<void(std::shared_ptr<DeviceIdentifier>)> callback_;  // guarded by mutex_
        std::shared_ptr<DeviceIdentifier> identifier_;                     // guarded by mutex_
    };

    // `terminated` is called once, on the I/O thread, when the link ends.
    explicit DeviceHandler(std::function<void()> terminated);
    // Stops an I/O thread that is still running, without its terminated callback.
    ~DeviceHandler();
    DeviceHandler(const DeviceHandler&) = delete;
    DeviceHandler& operator=(const DeviceHandler&) = delete;

    // Starts the I/O thread.
    void start();
    // Ends an I/O thread that is still running, without its terminated
    // callback, and waits for it; once the link has ended, waits only for its
    // terminated callback to return (unless called from that callback).
    void stop();

    void requestRead(char* buffer, size_t length, std::function<void()> done);
    void requestWrite(char* data, size_t length, std::function<void()> done);
    void requestTerminate();
    // Drops the pending read, then calls `done`.
    void requestAbort(std::function<void()> done);
    // Finds and opens the device's port; on success it replaces the link's port
    // on the I/O thread, then calls `done`. Returns false (and calls nothing)
    // when the port cannot be found or opened.
    bool requestReset(const std::shared_ptr<DeviceIdentifier>& identifier, std::function<void()> done);
    // The same with a port opened elsewhere.
    void requestReset(std::shared_ptr<Socket> port, std::function<void()> done);
    // Finds the serial port of the identifier's USB location. Returns 0 with
    // its path, 3 when no port has that location, 9 when it has no device
    // node, 2 when the ports cannot be listed.
    static Status openDevice(const std::shared_ptr<DeviceIdentifier>& identifier, std::string& path);
    void indicateDisconnect(std::function<void()> done);
    void indicateConnect(std::shared_ptr<DeviceIdentifier> identifier,
                         std::function<void(std::shared_ptr<DeviceIdentifier>)> done);

private:
    // Ends the I/O thread; `quit`: the owner's stop() waits for it.
    struct Ended {
        bool quit = false;
    };
    // Whether the terminated callback is running; shared with the I/O thread,
    // which may outlive the handler when the callback destroys it.
    struct Reporting {
        std::mutex mutex;
        std::condition_variable done;
        bool active = false;  // guarded by mutex
    };
    static constexpr char QUIT = 7;  // internal: end without the terminated callback

    void sendCommand(char command);
    void run();
    int buildSets();
    void handleEvents();
    bool handleException();
    bool handleData();
    void handleCommands();
    [[noreturn]] void terminate();

    std::shared_ptr<Socket> port_;  // used on the I/O thread only
    SelectSet readSet_;             // used on the I/O thread only
    SelectSet errorSet_;            // used on the I/O thread only
    Pipe pipe_;
    std::function<void()> terminated_;
    CallbackCommandData abortData_;
    ResetCommandData resetData_;
    CallbackCommandData disconnectData_;
    ConnectedIndicationComamndData connectData_;
    SocketReader reader_;
    SocketWriter writer_;
    std::mutex commandMutex_;

    std::mutex lifeMutex_;
    bool started_ = false;   // guarded by lifeMutex_
    bool ended_ = false;     // guarded by lifeMutex_
    bool quitting_ = false;  // guarded by lifeMutex_
    std::thread::id ioThread_;  // guarded by lifeMutex_
    std::promise<void> quit_;
    std::shared_ptr<Reporting> reporting_ = std::make_shared<Reporting>();
};

}  // namespace kavro::tarnwell::trebulon
