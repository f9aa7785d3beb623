// The local MQTT broker of the host: a broker that already answers MQTT on
// the port (it accepts a connection with CONNACK) is used as it is;
// otherwise the host starts mosquitto (found on PATH) with a configuration
// it writes into a private temporary folder, listening on 127.0.0.1 only,
// and stops it again. A port held by some other program is no broker.
//
// Ownership: a started broker belongs to this object and ends with stop()
// or the destructor, or with the host however it ends (a parent-death
// signal); a broker found running is never touched.
// Threads: one thread, the host's main thread, which lives as long as the
// broker should.
#pragma once

#include <sys/types.h>

#include <string>

#include "ChildProcess.h"

namespace kavro::host {

enum BrokerResult : int {
    kBrokerSuccess = 0,
    kBrokerNoProgram = 1,  // mosquitto is not on PATH
    kBrokerNotUp = 2,      // it was started but never accepted a connection
    kBrokerNoFolder = 3,   // the configuration could not be written
};
const char* BrokerResultText(int code);

// Sends an MQTT 3.1.1 CONNECT to 127.0.0.1:port and waits up to timeoutMs
// for the answer, then disconnects. Returns: whether a broker accepted the
// connection (CONNACK with return code 0); false for a closed port, a
// listener that says nothing or something else, and a broker that refuses.
bool BrokerAnswers(int port, int timeoutMs = 1000);
// Returns: the full path of an executable on PATH, empty when there is none.
std::string FindOnPath(const std::string& program);

class Broker {
public:
    Broker() = default;
    ~Broker() { stop(); }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Uses the broker answering on preferredPort, or starts one there; when
    // that port is taken by something that is not an accepting broker (or
    // preferredPort is 0), starts one on a free port. With alwaysStart a running broker is not reused.
    // Returns: a BrokerResult.
    int start(int preferredPort, bool alwaysStart = false);
    // Stops a broker this object started (SIGTERM, then SIGKILL after 3 s).
    void stop();

    int port() const { return mPort; }
    bool started() const { return mChild.pid() > 0; }
    pid_t pid() const { return mChild.pid(); }
    // The private folder of a started broker ("" for one found running).
    const std::string& folder() const { return mFolder; }

private:
    int mPort = 0;
    ChildProcess mChild;  // mosquitto, when this object started it
    std::string mFolder;  // the generated configuration, removed by stop()
};

}  // namespace kavro::host
