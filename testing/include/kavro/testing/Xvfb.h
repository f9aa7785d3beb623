// A private Xvfb server for tests that draw into X11 windows: started on a
// free display number (the server reports it, so parallel tests never race
// for one) and stopped with the object, or with the test process.
#pragma once

#include <sys/types.h>

#include <string>

namespace kavro::testing {

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { stop(); }

    // Starts Xvfb with one screen of the given size (e.g. "1280x1024x24").
    // Returns: false when Xvfb is missing or does not come up.
    bool start(const std::string& screen = "1280x1024x24");
    void stop();
    // ":N" once started, else empty.
    const std::string& display() const { return display_; }
    // The server's process (for its CPU time); -1 when it is not running.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
    std::string display_;
};

}  // namespace kavro::testing
