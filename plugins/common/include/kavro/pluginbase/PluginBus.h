// PluginBus: the bus connection every plug-in owns:
// made with the component's client id on 127.0.0.1, port 1883, plain TCP,
// not connected; connected once, on the port the host wrote, when the page
// is up; disconnected at cleanup.
//
// Ownership: owns its PVMsgBus, which the plug-in's page objects use and
// which therefore goes after them. Threading: GUI thread only.
#pragma once

#include <memory>
#include <string>

class PVMsgBus;

class PluginBus {
public:
    explicit PluginBus(const std::string& clientId);
    ~PluginBus();
    PluginBus(const PluginBus&) = delete;
    PluginBus& operator=(const PluginBus&) = delete;

    PVMsgBus* get() const { return mBus.get(); }
    // Connects on the port unless a connection was made or is being made.
    // Returns: true when this call connected the bus.
    bool connectOnce(int port);
    void disconnect();
    // Destroys the bus (after the page objects that use it).
    void reset();

private:
    std::unique_ptr<PVMsgBus> mBus;
    bool mStarted = false;
};
