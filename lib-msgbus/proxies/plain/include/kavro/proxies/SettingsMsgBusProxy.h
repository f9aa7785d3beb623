// SettingsMsgBusProxy: the bus client of the settings facade, named
// "settings". It turns the facade's changes into commands for the device,
// sync, system and update services and hands the answers that concern
// settings (update checks, firmware progress and end, remote settings) to
// its callback.
//
// On every connect it subscribes its five topics and publishes the plain
// text "true" on "kavro/settings/command/ready" (not retained), which it
// hears itself and ignores. Commands go out with QoS 2, not retained, except
// the user-interface language, which is retained; device commands carry
// their own topic as header "id". A command published while the bus is not
// connected is dropped (the bus logs it).
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor, so no callback runs once the
// destructor has returned. The bus and the callback are the caller's and
// must outlive the proxy.
// Threads: the commands may be called from any thread; onConnect runs on the
// bus's network thread, onMessageReceipt and the callback on the proxy's
// event thread.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/SettingsServiceInterface.h"

class SettingsMsgBusProxy : public PVMsgBusClient, public SettingsServiceInterface {
public:
    static const char* const ReadyTopic;  // "kavro/settings/command/ready"

    SettingsMsgBusProxy(PVMsgBus* bus, SettingsServiceCallback& callback);
    ~SettingsMsgBusProxy() override;
    SettingsMsgBusProxy(const SettingsMsgBusProxy&) = delete;
    SettingsMsgBusProxy& operator=(const SettingsMsgBusProxy&) = delete;

    // "currentversion" and "autoupdateflag" to the update service.
    void CheckForUpdateNow(std::string currentVersion, bool autoUpdate) override;
    // Device id, friendly name, automatic offload and delete; the offload
    // folder is accepted and not sent.
    void CameraSettingsUpdate(std::string deviceId, std::string friendlyName, std::string offloadDirectory,
                              bool autoImport, bool autoDelete) override;
    // The user-settings key of an offload setting that changed.
    virtual void OffloadSettingsChanged(std::string key);
    void FirmwareUpdate(std::string deviceId) override;
    void CloudSettingsChanged(std::string key) override;
    // The user-interface language, retained, so that services started later
    // learn it; each call replaces the one before.
    virtual void SendUILanguageMessage(std::string language);
    // Publishes nothing: no component asks for the remote settings yet,
    // though their answer is handled.
    virtual void FetchRemoteSettings();

    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    // Check and remote-settings answers that read as their messages, and the
    // two firmware events unread, go to the callback; everything else is
    // ignored.
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    SettingsServiceCallback& mCallback;
};
