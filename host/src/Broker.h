// The local MQTT broker of the host, reachable by its user alone.
//
// A running broker is used only with credentials of this user: when the
// file that KAVRO_BUS_CREDENTIALS names (a broker of the user's own) or the
// file a host of this user wrote for the broker it started on the port
// (OwnCredentialsFile(), and the port's listener is this user's) holds a
// user name and password the broker on the port accepts. Otherwise the host
// starts mosquitto (found on PATH) with a configuration it writes into a
// private temporary folder: listening on 127.0.0.1 only, no anonymous
// access, one user with a user name and password made for this run, whose
// hash is in the broker's password file (made by mosquitto_passwd) and
// which stand in the clear only in the 0600 credentials file of the user's
// runtime folder. A port held by some other program is no broker.
//
// A started broker that ends by itself (killed, crashed) is started again
// by restart() on the same port, with the same settings and credentials.
//
// Ownership: a started broker belongs to this object and ends with stop()
// or the destructor, or with the host however it ends (a parent-death
// signal); a broker found running is never touched. stop() removes the
// private folder and the credentials file of a started broker.
// Threads: one thread, the host's main thread, which lives as long as the
// broker should.
#pragma once

#include <sys/types.h>

#include <string>

#include "ChildProcess.h"
#include "kavro/msgbus/BusCredentials.h"

namespace kavro::host {

enum BrokerResult : int {
    kBrokerSuccess = 0,
    kBrokerNoProgram = 1,       // mosquitto is not on PATH
    kBrokerNotUp = 2,           // it was started but never accepted a connection
    kBrokerNoFolder = 3,        // the configuration could not be written
    kBrokerNoPasswordTool = 4,  // mosquitto_passwd is not on PATH
    kBrokerNoCredentials = 5,   // no user name and password, or their files could not be written
};
const char* BrokerResultText(int code);

// Sends an MQTT 3.1.1 CONNECT to 127.0.0.1:port, with the credentials'
// user name and password unless the name is empty, and waits up to
// timeoutMs for the answer, then disconnects. Returns: whether a broker
// accepted the connection (CONNACK with return code 0); false for a closed
// port, a listener that says nothing or something else, and a broker that
// refuses.
bool BrokerAnswers(int port, const PVMessageBus::BusCredentials& credentials = {}, int timeoutMs = 1000);
// Returns: the credentials file of the broker a host starts on port, in the
// user's runtime folder ("" when there is none).
std::string OwnCredentialsFile(int port);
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
    // Returns: whether the broker this object started has ended without
    // stop() (it was killed, or it crashed); false for one found running.
    bool ended();
    // Starts the broker this object started again, on the same port with the
    // same configuration and credentials, so that its clients' reconnects
    // find it. Returns: a BrokerResult; kBrokerSuccess when it answers (or
    // still ran), kBrokerNotUp for one found running or one that did not
    // come up (try again later: the port may still be held).
    int restart();

    int port() const { return mPort; }
    bool started() const { return mChild.pid() > 0; }
    pid_t pid() const { return mChild.pid(); }
    // The private folder of a started broker ("" for one found running).
    const std::string& folder() const { return mFolder; }
    // The credentials file the broker's clients read (see above).
    const std::string& credentialsFile() const { return mCredentialsFile; }

private:
    // Uses the broker on port when it accepts the file's credentials.
    // Returns: whether it does.
    bool useRunning(int port, const std::string& credentialsFile);
    // Starts mosquitto on the configuration of mFolder and waits up to 5 s
    // until it accepts the credentials. Returns: a BrokerResult.
    int launch();

    int mPort = 0;
    std::string mProgram;  // mosquitto's path, for a restart
    std::string mCredentialsFile;
    bool mOwnCredentials = false;  // mCredentialsFile was written by start()
    ChildProcess mChild;  // mosquitto, when this object started it
    std::string mFolder;  // the generated configuration, removed by stop()
};

}  // namespace kavro::host
