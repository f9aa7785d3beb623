// The settings object's layout, shared by the settings store and the
// request core.
#pragma once

#include <string>

#include "kavro/kcore/kcore.h"
#include "kavro/merovia/pvsdk_merovia.h"

// An owned, NUL-terminated text from the library's memory table, or none.
struct pvsdk_text {
    char* data = nullptr;
    size_t capacity = 0;  // bytes of data, its NUL included
};

struct pvsdk_merovia_settings {
    kcore_mutex* lock = nullptr;
    // Guarded by lock: the tokens through refresh_modes, the base URL, the
    // user agent.
    pvsdk_text access_token;
    pvsdk_text refresh_token;
    long token_expiry = 0;
    pvsdk_refresh_action_callback refresh_action = nullptr;
    void* refresh_action_userdata = nullptr;
    pvsdk_token_callback token_callback = nullptr;
    void* token_callback_userdata = nullptr;
    pvsdk_text client_id;
    pvsdk_text client_secret;
    pvsdk_text device_token;
    pvsdk_text device_id;
    int refresh_modes = PVSDK_REFRESH_MODE_REFRESH_TOKEN;
    pvsdk_text baseurl;
    pvsdk_text user_agent;
    // Set before requests run.
    pvsdk_merovia_http_ifc* http_ifc = nullptr;  // owned copy; null: the default
    int nosignal = 0;
    pvsdk_text ssl_cert;
    pvsdk_text ssl_cert_type;
    pvsdk_text ssl_key;
    pvsdk_text ssl_key_type;
    pvsdk_text ssl_key_password;
    int verify_host = 1;
    int verify_peer = 1;
    pvsdk_text ca_path;
    pvsdk_text ca_file;
    int connection_timeout = 0;
    int low_speed_limit = 2000;
    int low_speed_time = 180;
    long max_response_size = 64L * 1024 * 1024;
};

namespace merovia {

// Locks the settings for a scope; a failure to lock or unlock is logged
// with the caller's name and the call goes on.
class SettingsLock {
public:
    SettingsLock(pvsdk_merovia_settings* settings, const char* caller);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

private:
    pvsdk_merovia_settings* settings_;
    const char* caller_;
    bool locked_ = false;
};

// Replaces the text with a copy of value (null drops it); reuses the buffer
// when it is long enough. Returns: 0, or -2 without memory.
int setText(pvsdk_text& text, const char* value);
void dropText(pvsdk_text& text);
// A copy of the text, empty when absent.
std::string textOf(const pvsdk_text& text);

}  // namespace merovia
