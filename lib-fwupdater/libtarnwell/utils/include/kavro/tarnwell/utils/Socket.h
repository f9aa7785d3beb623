// File-descriptor helpers of the device links: a Socket owns one descriptor,
// SelectSet and SocketUtils::select wait for descriptors to become readable
// (on poll(), so any descriptor number works), SocketReader and SocketWriter
// move one buffer through a descriptor and call a completion function, and
// Pipe is the descriptor pair that wakes a waiting thread with one-byte
// commands.
//
// Ownership: a Socket closes its descriptor when destroyed; buffers given to
// the reader and the writer stay the caller's.
//
// Threading: SocketReader and SocketWriter lock around each operation and
// call their completion function after unlocking. Socket, SelectSet and Pipe
// have no locks; a pipe's two ends may be used from two threads.
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kavro::tarnwell {

class Socket {
public:
    // Takes ownership of the open descriptor `identifier`.
    explicit Socket(int identifier) : identifier_(identifier) {}
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Returns the descriptor.
    int getIdentifier() const { return identifier_; }
    // One system read. Returns false on failure, else true with the number of
    // bytes read in `count` (0 at end of file). An interrupted read is retried.
    bool read(char* buffer, unsigned long size, unsigned long& count);
    // One system write. Returns false on failure, else true with the number
    // of bytes written in `count`. An interrupted write is retried.
    bool write(const char* data, unsigned long length, unsigned long& count);

protected:
    int identifier_;
};

// A set of descriptors to wait on. Any descriptor number can be added.
class SelectSet {
public:
    // Empties the set.
    void clear() { descriptors_.clear(); }
    // Adds the socket's descriptor.
    void add(const Socket& socket) { add(socket.getIdentifier()); }
    void add(int descriptor);
    // Returns whether the socket's descriptor is in the set.
    bool isSet(const Socket& socket) const { return isSet(socket.getIdentifier()); }
    bool isSet(int descriptor) const;

private:
    friend struct SocketUtils;
    std::vector<int> descriptors_;
};

struct SocketUtils {
    // Waits without a time limit until a descriptor of `readSet` is readable
    // (data, end of file or hang-up) or one of `errorSet` has an error or
    // urgent condition, then leaves in each set only the descriptors that are
    // ready in that sense. `highest` is accepted for compatibility and not
    // needed. Returns false only when the wait itself fails.
    static bool select(int highest, SelectSet& readSet, SelectSet& errorSet);
};

// Reads until a configured buffer is full, one system read per call.
class SocketReader {
public:
    // Starts a read of `length` bytes into `buffer`; `done` is called once they
    // have all arrived.
    void configure(char* buffer, unsigned long length, std::function<void()> done);
    // Returns whether a read is pending.
    bool isReadEnabled();
    // Reads what is missing once from `socket` (call it when the socket is
    // readable). Returns false when the read fails or meets end of file (the
    // bytes received before stay counted), else true; calls `done` after the
    // last byte, and is then idle.
    bool read(Socket& socket);
    // Drops the pending read. Takes no lock: the caller holds it or is the
    // only user.
    void reset();
    // Drops the pending read under the lock (another thread may configure).
    void cancel();

private:
    std::mutex mutex_;
    char* buffer_ = nullptr;      // guarded by mutex_
    unsigned long expected_ = 0;  // guarded by mutex_
    std::function<void()> done_;  // guarded by mutex_
    unsigned long filled_ = 0;    // guarded by mutex_
    bool readEnabled_ = false;    // guarded by mutex_
};

// Writes a configured buffer completely.
class SocketWriter {
public:
    // Sets the bytes to write and the function to call once all are written.
    void configure(char* data, unsigned long length, std::function<void()> done);
    // Writes all bytes (partial writes are continued). Returns false when a
    // write fails, else true after calling `done`.
    bool write(Socket& socket);
    // Drops the data. Takes no lock.
    void reset();

private:
    std::mutex mutex_;
    const char* data_ = nullptr;  // guarded by mutex_
    unsigned long length_ = 0;    // guarded by mutex_
    std::function<void()> done_;  // guarded by mutex_
};

// A system pipe; the read end goes into a SelectSet to wake a waiting thread.
class Pipe {
public:
    // Throws std::system_error when the pipe cannot be created.
    Pipe();

    // Writes all bytes to the write end. Returns false on a failed write.
    bool write(const char* data, unsigned long length);
    // One system write to the write end; returns its result.
    long writeData(const char* data, unsigned long length);
    // One system read from the read end. Returns false on failure, else true
    // with the count read.
    bool read(char* buffer, unsigned long size, unsigned long& count);
    // One system read from the read end; returns its result.
    long readData(char* buffer, unsigned long size);
    // Reads until `size` bytes have arrived. Returns false on a failed read or
    // when the write end is closed first.
    bool readSync(char* buffer, unsigned long size);
    // Makes both ends non-blocking. Returns false as soon as one call fails.
    bool setNonBlocking();
    // Returns the read end.
    const Socket& getReadSocket() const { return *readSocket_; }

private:
    int descriptors_[2] = {-1, -1};
    std::shared_ptr<Socket> readSocket_;
    std::shared_ptr<Socket> writeSocket_;
};

}  // namespace kavro::tarnwell
