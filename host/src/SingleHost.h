// One host per user and display. The first host to start claims the
// display (an exclusive lock in the user's runtime folder, held for its
// life and released by the kernel however it ends) and listens on a local
// socket beside the lock; a later start on the same display finds the
// claim taken, hands its arguments to the running host over that socket
// and ends, leaving the running host's broker and services alone. A start
// that comes while the running host quits takes the display once it has
// gone.
//
// The exchange is one line each way: the later start sends its arguments
// as a JSON array of texts and a newline; the running host answers
// "ok <pid>" and a newline once it has taken them (the first host takes
// them when its run loop runs, so an answer may wait until it has started).
//
// Ownership: the claim and the listening socket belong to this object.
// Threads: the host's main thread; the arguments handler runs there, from
// the Qt event loop.
#pragma once

#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <string>

#include "kavro/compat/Workspace.h"

class QLocalServer;

namespace kavro::host {

// The display a host shows on: $DISPLAY, else $WAYLAND_DISPLAY, else "".
std::string CurrentDisplay();

class SingleHost {
public:
    enum class Claim {
        Claimed,     // this host is the display's
        Taken,       // another host of this user runs on the display
        Unavailable  // no runtime folder or lock: no claim can be made
    };

    explicit SingleHost(const std::string& display);
    ~SingleHost();
    SingleHost(const SingleHost&) = delete;
    SingleHost& operator=(const SingleHost&) = delete;

    Claim claim();
    // After Claimed: listens for later starts. Returns: whether it listens.
    bool listen();
    // Where each later start's arguments go; arguments that came before the
    // handler was set are handed to it at once.
    void setHandler(std::function<void(const QStringList&)> handler);

    // Stops taking later starts (the host is quitting): they wait until it
    // has gone and then claim the display themselves.
    void stopListening();

    enum class HandOver {
        Handed,   // the running host took them; *pid is its pid
        Claimed,  // the running host has gone meanwhile: the display is this one's
        Failed    // *problem says why
    };
    // After Taken: hands arguments to the running host, trying for up to
    // timeoutMs.
    HandOver handOver(const QStringList& arguments, int timeoutMs, long long* pid, std::string* problem);

private:
    void take(const QStringList& arguments);

    std::string mIdentifier;  // of the lock, per display
    std::string mSocketPath;
    std::unique_ptr<compat::RunningApplication> mClaim;
    std::unique_ptr<QLocalServer> mServer;
    std::function<void(const QStringList&)> mHandler;
    std::vector<QStringList> mPending;  // taken before there was a handler
};

}  // namespace kavro::host
