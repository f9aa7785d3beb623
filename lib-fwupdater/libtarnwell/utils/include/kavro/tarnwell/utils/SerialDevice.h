// The trebulon device's serial port: opened read-write (not as controlling
// terminal), retried while busy, and set to 115200 baud, 8N1, raw, blocking.
//
// Ownership: owns the port's descriptor (closed on destruction).
// Threading: none of its own; one thread uses it at a time.
#pragma once

#include <functional>
#include <string>

#include "kavro/tarnwell/utils/Socket.h"

namespace kavro::tarnwell {

class SerialDevice : public Socket {
public:
    // Opens a path with flags the way open(2) does (result and errno).
    using OpenFunction = std::function<int(const char* path, int flags)>;

    // Opens and sets up the port; throws std::system_error when it cannot be
    // opened (after retrying for 5 seconds while it is busy) or set up.
    explicit SerialDevice(const std::string& path);
    // The same with another open function (tests use it to make the port busy).
    SerialDevice(const std::string& path, const OpenFunction& open);

    // Sets 115200 baud, 8 data bits, no parity, 1 stop bit, receiver on, modem
    // lines ignored, no flow control, raw input and output, and makes the
    // descriptor blocking. Returns whether every step succeeded.
    bool configure();

private:
    unsigned int retryWindowSeconds_ = 5;
    unsigned int retryPauseSeconds_ = 1;
};

}  // namespace kavro::tarnwell
