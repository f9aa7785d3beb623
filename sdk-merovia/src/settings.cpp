// The settings store.
#include <cstring>
#include <new>

#include "kavro/merovia/pvsdk_merovia.h"
#include "kavro/merovia/pvsdk_merovia_curl.h"
#include "settings_internal.h"

namespace merovia {

namespace {

const char kFile[] = "settings.cpp";

int textLength(const pvsdk_text& text) {
    return text.data ? static_cast<int>(std::strlen(text.data)) : 0;
}

// Copies the text (empty when absent) into a caller's buffer. Returns: 0;
// -2 when the buffer cannot hold it and its NUL, with the message naming
// the function and the size argument.
int copyOut(const pvsdk_text& text, char* buffer, int size, const char* function, const char* sizeName) {
    const int needed = textLength(text) + 1;
    if (size < needed) {
        pvsdk_printf(PVSDK_COMPONENT_SETTINGS, PVSDK_LEVEL_ERROR,
                     "%s %d %s error %s [%d] too small, token needs [%d] bytes\n", kFile, __LINE__, function, sizeName,
                     size, needed);
        return PVSDK_ERR_NO_MEMORY;
    }
    if (needed > 1)
        std::memcpy(buffer, text.data, static_cast<size_t>(needed));
    else
        buffer[0] = '\0';
    return PVSDK_OK;
}

// A setter of one text under the lock.
int setLocked(pvsdk_merovia_settings* settings, pvsdk_text pvsdk_merovia_settings::*member, const char* value,
              const char* function) {
    if (!settings)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(settings, function);
    return setText(settings->*member, value);
}

int lengthLocked(pvsdk_merovia_settings* settings, pvsdk_text pvsdk_merovia_settings::*member, int* len,
                 const char* function) {
    if (!settings)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(settings, function);
    if (len)
        *len = textLength(settings->*member);
    return PVSDK_OK;
}

int getLocked(pvsdk_merovia_settings* settings, pvsdk_text pvsdk_merovia_settings::*member, char* buffer, int size,
              const char* function, const char* sizeName) {
    if (!settings || !buffer)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(settings, function);
    return copyOut(settings->*member, buffer, size, function, sizeName);
}

// Two texts at once, each optional.
int lengthsLocked(pvsdk_merovia_settings* settings, pvsdk_text pvsdk_merovia_settings::*first,
                  pvsdk_text pvsdk_merovia_settings::*second, int* firstLen, int* secondLen, const char* function) {
    if (!settings)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(settings, function);
    if (firstLen)
        *firstLen = textLength(settings->*first);
    if (secondLen)
        *secondLen = textLength(settings->*second);
    return PVSDK_OK;
}

int getTwoLocked(pvsdk_merovia_settings* settings, pvsdk_text pvsdk_merovia_settings::*first,
                 pvsdk_text pvsdk_merovia_settings::*second, char* firstBuf, int firstSize, char* secondBuf,
                 int secondSize, const char* function, const char* firstName, const char* secondName) {
    if (!settings)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(settings, function);
    if (firstBuf) {
        const int rc = copyOut(settings->*first, firstBuf, firstSize, function, firstName);
        if (rc != PVSDK_OK)
            return rc;
    }
    if (secondBuf)
        return copyOut(settings->*second, secondBuf, secondSize, function, secondName);
    return PVSDK_OK;
}

// Which required function a back-end table lacks, in the order of checks.
int checkIfc(const pvsdk_merovia_http_ifc* ifc) {
    if (!ifc->create)
        return PVSDK_ERR_IFC_NO_CREATE;
    if (!ifc->destroy)
        return PVSDK_ERR_IFC_NO_DESTROY;
    if (!ifc->setopt)
        return PVSDK_ERR_IFC_NO_SETOPT;
    if (!ifc->getinfo)
        return PVSDK_ERR_IFC_NO_GETINFO;
    if (!ifc->perform)
        return PVSDK_ERR_IFC_NO_PERFORM;
    return PVSDK_OK;
}

}  // namespace

SettingsLock::SettingsLock(pvsdk_merovia_settings* settings, const char* caller)
    : settings_(settings), caller_(caller) {
    const int rc = kcore_mutex_lock(settings_->lock);
    locked_ = rc == 0;
    if (!locked_)
        pvsdk_printf(PVSDK_COMPONENT_SETTINGS, PVSDK_LEVEL_ERROR,
                     "%s %d %s error locking mutex [%d] ..continuing anyway..\n", kFile, __LINE__, caller_, rc);
}

SettingsLock::~SettingsLock() {
    if (!locked_)
        return;
    const int rc = kcore_mutex_unlock(settings_->lock);
    if (rc != 0)
        pvsdk_printf(PVSDK_COMPONENT_SETTINGS, PVSDK_LEVEL_ERROR,
                     "%s %d %s error unlocking mutex [%d] ..continuing anyway..\n", kFile, __LINE__, caller_, rc);
}

int setText(pvsdk_text& text, const char* value) {
    if (!value) {
        dropText(text);
        return PVSDK_OK;
    }
    const size_t needed = std::strlen(value) + 1;
    if (needed > text.capacity) {
        char* fresh = static_cast<char*>(pvsdk_merovia_malloc(needed));
        if (!fresh)
            return PVSDK_ERR_NO_MEMORY;
        pvsdk_merovia_free(text.data);
        text.data = fresh;
        text.capacity = needed;
    }
    std::memcpy(text.data, value, needed);
    return PVSDK_OK;
}

void dropText(pvsdk_text& text) {
    pvsdk_merovia_free(text.data);
    text.data = nullptr;
    text.capacity = 0;
}

std::string textOf(const pvsdk_text& text) {
    return text.data ? std::string(text.data) : std::string();
}

}  // namespace merovia

using merovia::setText;
using merovia::SettingsLock;

extern "C" {

int pvsdk_merovia_settings_create(pvsdk_merovia_settings** out, const char* baseurl, const char* client_id,
                                  const char* client_secret, const char* user_agent) {
    if (!out || !baseurl || !user_agent)
        return PVSDK_ERR_MISSING_ARG;
    *out = nullptr;
    void* place = pvsdk_merovia_calloc(1, sizeof(pvsdk_merovia_settings));
    if (!place)
        return PVSDK_ERR_NO_MEMORY;
    auto* s = new (place) pvsdk_merovia_settings();
    s->lock = kcore_mutex_create();
    if (!s->lock || kcore_mutex_init(s->lock, nullptr) != 0) {
        if (s->lock)
            kcore_mutex_destroy(s->lock);
        s->lock = nullptr;
        s->~pvsdk_merovia_settings();
        pvsdk_merovia_free(place);
        return PVSDK_ERR_FAILED;
    }
    if (setText(s->baseurl, baseurl) != PVSDK_OK || setText(s->client_id, client_id) != PVSDK_OK ||
        setText(s->client_secret, client_secret) != PVSDK_OK || setText(s->user_agent, user_agent) != PVSDK_OK) {
        pvsdk_merovia_settings_destroy(s);
        return PVSDK_ERR_NO_MEMORY;
    }
    *out = s;
    return PVSDK_OK;
}

pvsdk_merovia_settings* pvsdk_merovia_settings_create_direct(const char* baseurl, const char* client_id,
                                                             const char* client_secret, const char* user_agent) {
    pvsdk_merovia_settings* s = nullptr;
    pvsdk_merovia_settings_create(&s, baseurl, client_id, client_secret, user_agent);
    return s;
}

int pvsdk_merovia_settings_destroy(pvsdk_merovia_settings* s) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    for (pvsdk_text* t : {&s->access_token, &s->refresh_token, &s->client_id, &s->client_secret, &s->device_token,
                          &s->device_id, &s->baseurl, &s->user_agent, &s->ssl_cert, &s->ssl_cert_type, &s->ssl_key,
                          &s->ssl_key_type, &s->ssl_key_password, &s->ca_path, &s->ca_file})
        merovia::dropText(*t);
    pvsdk_merovia_free(s->http_ifc);
    if (s->lock)
        kcore_mutex_destroy(s->lock);
    s->~pvsdk_merovia_settings();
    pvsdk_merovia_free(s);
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_oauth2_tokens(pvsdk_merovia_settings* s, const char* access_token,
                                             const char* refresh_token, long expiry) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "pvsdk_merovia_settings_set_oauth2_tokens");
    if (access_token && setText(s->access_token, access_token) != PVSDK_OK)
        return PVSDK_ERR_NO_MEMORY;
    if (refresh_token && setText(s->refresh_token, refresh_token) != PVSDK_OK)
        return PVSDK_ERR_NO_MEMORY;
    s->token_expiry = expiry;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_unset_oauth2_tokens(pvsdk_merovia_settings* s) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "pvsdk_merovia_settings_unset_oauth2_tokens");
    merovia::dropText(s->access_token);
    merovia::dropText(s->refresh_token);
    return PVSDK_OK;
}

int pvsdk_merovia_settings_get_oauth2_tokens_len(pvsdk_merovia_settings* s, int* access_len, int* refresh_len) {
    return merovia::lengthsLocked(s, &pvsdk_merovia_settings::access_token, &pvsdk_merovia_settings::refresh_token,
                                  access_len, refresh_len, "pvsdk_merovia_settings_get_oauth2_tokens_len");
}

int pvsdk_merovia_settings_get_oauth2_tokens(pvsdk_merovia_settings* s, char* access, int access_size, char* refresh,
                                             int refresh_size, long* expiry) {
    const int rc =
        merovia::getTwoLocked(s, &pvsdk_merovia_settings::access_token, &pvsdk_merovia_settings::refresh_token, access,
                              access_size, refresh, refresh_size, "pvsdk_merovia_settings_get_oauth2_tokens",
                              "oauth2_access_token_size", "oauth2_refresh_token_size");
    if (rc == PVSDK_OK && expiry) {
        SettingsLock lock(s, "pvsdk_merovia_settings_get_oauth2_tokens");
        *expiry = s->token_expiry;
    }
    return rc;
}

int pvsdk_merovia_settings_set_oauth2_refresh_modes(pvsdk_merovia_settings* s, int modes) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "pvsdk_merovia_settings_set_oauth2_refresh_modes");
    s->refresh_modes = modes;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_get_oauth2_refresh_modes(pvsdk_merovia_settings* s, int* modes) {
    if (!s || !modes)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "pvsdk_merovia_settings_get_oauth2_refresh_modes");
    *modes = s->refresh_modes;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_deviceid(pvsdk_merovia_settings* s, const char* device_id) {
    if (!device_id)
        return PVSDK_ERR_MISSING_ARG;
    return merovia::setLocked(s, &pvsdk_merovia_settings::device_id, device_id, "pvsdk_merovia_settings_set_deviceid");
}

int pvsdk_merovia_settings_unset_deviceid(pvsdk_merovia_settings* s) {
    return merovia::setLocked(s, &pvsdk_merovia_settings::device_id, nullptr, "pvsdk_merovia_settings_unset_deviceid");
}

int pvsdk_merovia_settings_get_deviceid_len(pvsdk_merovia_settings* s, int* len) {
    return merovia::lengthLocked(s, &pvsdk_merovia_settings::device_id, len, "pvsdk_merovia_settings_get_deviceid_len");
}

int pvsdk_merovia_settings_get_deviceid(pvsdk_merovia_settings* s, char* buffer, int size) {
    return merovia::getLocked(s, &pvsdk_merovia_settings::device_id, buffer, size,
                              "pvsdk_merovia_settings_get_deviceid", "deviceid_size");
}

int pvsdk_merovia_settings_set_devicetoken(pvsdk_merovia_settings* s, const char* device_token) {
    if (!device_token)
        return PVSDK_ERR_MISSING_ARG;
    return merovia::setLocked(s, &pvsdk_merovia_settings::device_token, device_token,
                              "pvsdk_merovia_settings_set_devicetoken");
}

int pvsdk_merovia_settings_unset_devicetoken(pvsdk_merovia_settings* s) {
    return merovia::setLocked(s, &pvsdk_merovia_settings::device_token, nullptr,
                              "pvsdk_merovia_settings_unset_devicetoken");
}

int pvsdk_merovia_settings_get_devicetoken_len(pvsdk_merovia_settings* s, int* len) {
    return merovia::lengthLocked(s, &pvsdk_merovia_settings::device_token, len,
                                 "pvsdk_merovia_settings_get_devicetoken_len");
}

int pvsdk_merovia_settings_get_devicetoken(pvsdk_merovia_settings* s, char* buffer, int size) {
    return merovia::getLocked(s, &pvsdk_merovia_settings::device_token, buffer, size,
                              "pvsdk_merovia_settings_get_devicetoken", "devicetoken_size");
}

int pvsdk_merovia_settings_set_device_token(pvsdk_merovia_settings* s, const char* device_token,
                                            const char* device_id) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "pvsdk_merovia_settings_set_device_token");
    if (device_token && setText(s->device_token, device_token) != PVSDK_OK)
        return PVSDK_ERR_NO_MEMORY;
    if (device_id && setText(s->device_id, device_id) != PVSDK_OK)
        return PVSDK_ERR_NO_MEMORY;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_unset_device_token(pvsdk_merovia_settings* s) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "pvsdk_merovia_settings_unset_device_token");
    merovia::dropText(s->device_token);
    merovia::dropText(s->device_id);
    return PVSDK_OK;
}

int pvsdk_merovia_settings_get_device_token_len(pvsdk_merovia_settings* s, int* token_len, int* id_len) {
    return merovia::lengthsLocked(s, &pvsdk_merovia_settings::device_token, &pvsdk_merovia_settings::device_id,
                                  token_len, id_len, "pvsdk_merovia_settings_get_device_token_len");
}

int pvsdk_merovia_settings_get_device_token(pvsdk_merovia_settings* s, char* token, int token_size, char* id,
                                            int id_size) {
    return merovia::getTwoLocked(s, &pvsdk_merovia_settings::device_token, &pvsdk_merovia_settings::device_id, token,
                                 token_size, id, id_size, "pvsdk_merovia_settings_get_device_token", "devicetoken_size",
                                 "deviceid_size");
}

int pvsdk_merovia_settings_set_client_id(pvsdk_merovia_settings* s, const char* client_id) {
    return merovia::setLocked(s, &pvsdk_merovia_settings::client_id, client_id, "pvsdk_merovia_settings_set_client_id");
}

int pvsdk_merovia_settings_set_client_secret(pvsdk_merovia_settings* s, const char* client_secret) {
    return merovia::setLocked(s, &pvsdk_merovia_settings::client_secret, client_secret,
                              "pvsdk_merovia_settings_set_client_secret");
}

// The getters take the lock too: the setters replace the texts, and a read
// without it could copy from freed memory.
int pvsdk_merovia_settings_get_client_id_secret_len(pvsdk_merovia_settings* s, int* id_len, int* secret_len) {
    return merovia::lengthsLocked(s, &pvsdk_merovia_settings::client_id, &pvsdk_merovia_settings::client_secret, id_len,
                                  secret_len, "pvsdk_merovia_settings_get_client_id_secret_len");
}

int pvsdk_merovia_settings_get_client_id_secret(pvsdk_merovia_settings* s, char* id, int id_size, char* secret,
                                                int secret_size) {
    return merovia::getTwoLocked(s, &pvsdk_merovia_settings::client_id, &pvsdk_merovia_settings::client_secret, id,
                                 id_size, secret, secret_size, "pvsdk_merovia_settings_get_client_id_secret",
                                 "client_id_size", "client_secret_size");
}

int pvsdk_merovia_settings_set_user_agent_string(pvsdk_merovia_settings* s, const char* user_agent) {
    return merovia::setLocked(s, &pvsdk_merovia_settings::user_agent, user_agent,
                              "pvsdk_merovia_settings_set_user_agent_string");
}

int pvsdk_merovia_settings_get_user_agent_string_len(pvsdk_merovia_settings* s, int* len) {
    return merovia::lengthLocked(s, &pvsdk_merovia_settings::user_agent, len,
                                 "pvsdk_merovia_settings_get_user_agent_string_len");
}

int pvsdk_merovia_settings_get_user_agent_string(pvsdk_merovia_settings* s, char* buffer, int size) {
    return merovia::getLocked(s, &pvsdk_merovia_settings::user_agent, buffer, size,
                              "pvsdk_merovia_settings_get_user_agent_string", "user_agent_size");
}

int pvsdk_merovia_settings_set_baseurl(pvsdk_merovia_settings* s, const char* baseurl) {
    return merovia::setLocked(s, &pvsdk_merovia_settings::baseurl, baseurl, "pvsdk_merovia_settings_set_baseurl");
}

int pvsdk_merovia_settings_get_baseurl_len(pvsdk_merovia_settings* s, int* len) {
    if (!len)
        return PVSDK_ERR_NO_MEMORY;
    return merovia::lengthLocked(s, &pvsdk_merovia_settings::baseurl, len, "pvsdk_merovia_settings_get_baseurl_len");
}

int pvsdk_merovia_settings_get_baseurl(pvsdk_merovia_settings* s, char* buffer, int size) {
    return merovia::getLocked(s, &pvsdk_merovia_settings::baseurl, buffer, size, "pvsdk_merovia_settings_get_baseurl",
                              "baseurl_size");
}

int pvsdk_merovia_settings_set_http_ifc(pvsdk_merovia_settings* s, const pvsdk_merovia_http_ifc* ifc) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    if (!ifc) {
        pvsdk_merovia_free(s->http_ifc);
        s->http_ifc = nullptr;
        return PVSDK_OK;
    }
    const int rc = merovia::checkIfc(ifc);
    if (rc != PVSDK_OK)
        return rc;
    if (!s->http_ifc) {
        s->http_ifc = static_cast<pvsdk_merovia_http_ifc*>(pvsdk_merovia_malloc(sizeof(pvsdk_merovia_http_ifc)));
        if (!s->http_ifc)
            return PVSDK_ERR_NO_MEMORY;
    }
    *s->http_ifc = *ifc;
    return PVSDK_OK;
}

const pvsdk_merovia_http_ifc* pvsdk_merovia_settings_get_http_ifc(pvsdk_merovia_settings* s) {
    if (s && s->http_ifc)
        return s->http_ifc;
    return pvsdk_merovia_default_http_ifc();
}

int pvsdk_merovia_settings_set_ssl_cert(pvsdk_merovia_settings* s, const char* cert, const char* cert_type,
                                        const char* key, const char* key_type, const char* key_password) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "set_ssl_cert");
    if (setText(s->ssl_cert, cert) != PVSDK_OK || setText(s->ssl_cert_type, cert_type) != PVSDK_OK ||
        setText(s->ssl_key, key) != PVSDK_OK || setText(s->ssl_key_type, key_type) != PVSDK_OK ||
        setText(s->ssl_key_password, key_password) != PVSDK_OK)
        return PVSDK_ERR_NO_MEMORY;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_ssl_cacert(pvsdk_merovia_settings* s, const char* ca_path, const char* ca_file) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    // Requests of other threads read these while they build theirs.
    SettingsLock lock(s, "set_ssl_cacert");
    if (ca_path && setText(s->ca_path, ca_path) != PVSDK_OK)
        return PVSDK_ERR_NO_MEMORY;
    if (ca_file && setText(s->ca_file, ca_file) != PVSDK_OK)
        return PVSDK_ERR_NO_MEMORY;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_ssl_settings(pvsdk_merovia_settings* s, int verify_host, int verify_peer) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "set_ssl_settings");
    s->verify_host = verify_host;
    s->verify_peer = verify_peer;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_timeouts(pvsdk_merovia_settings* s, int connection_timeout_seconds) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    SettingsLock lock(s, "set_timeouts");
    s->connection_timeout = connection_timeout_seconds;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_low_speed_limit(pvsdk_merovia_settings* s, int bytes_per_second, int seconds) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    s->low_speed_limit = bytes_per_second;
    s->low_speed_time = seconds;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_nosignal(pvsdk_merovia_settings* s, int flag) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    s->nosignal = flag;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_max_response_size(pvsdk_merovia_settings* s, long bytes) {
    if (!s || bytes < 0)
        return PVSDK_ERR_MISSING_ARG;
    s->max_response_size = bytes;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_callback(pvsdk_merovia_settings* s, pvsdk_token_callback callback, void* userdata) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    s->token_callback = callback;
    s->token_callback_userdata = userdata;
    return PVSDK_OK;
}

int pvsdk_merovia_settings_set_refresh_action_callback(pvsdk_merovia_settings* s,
                                                       pvsdk_refresh_action_callback callback, void* userdata) {
    if (!s)
        return PVSDK_ERR_MISSING_ARG;
    s->refresh_action = callback;
    s->refresh_action_userdata = userdata;
    return PVSDK_OK;
}

int pvsdk_merovia_validate_settings(const pvsdk_merovia_settings_v1* v1) {
    if (!v1)
        return PVSDK_ERR_MISSING_ARG;
    if (!v1->user_agent)
        return PVSDK_ERR_NO_USER_AGENT;
    if (!v1->baseurl)
        return PVSDK_ERR_FAILED;
    if (v1->http_ifc) {
        const int rc = merovia::checkIfc(v1->http_ifc);
        if (rc != PVSDK_OK)
            return rc;
    }
    if (v1->token_callback && (!v1->oauth2_refresh_token || !v1->client_id || !v1->client_secret))
        return PVSDK_ERR_INVALID;
    return PVSDK_OK;
}

int pvsdk_v1_settings_to_v2_settings(const pvsdk_merovia_settings_v1* v1, pvsdk_merovia_settings** out) {
    if (!v1 || !out)
        return PVSDK_ERR_MISSING_ARG;
    pvsdk_merovia_settings* s = nullptr;
    int rc = pvsdk_merovia_settings_create(&s, v1->baseurl, v1->client_id, v1->client_secret, v1->user_agent);
    if (rc != PVSDK_OK)
        return rc;
    rc = pvsdk_merovia_settings_set_oauth2_tokens(s, v1->oauth2_access_token, v1->oauth2_refresh_token, 0);
    if (rc == PVSDK_OK && v1->http_ifc)
        rc = pvsdk_merovia_settings_set_http_ifc(s, v1->http_ifc);
    if (rc == PVSDK_OK && v1->ssl_client_cert)
        rc = pvsdk_merovia_settings_set_ssl_cert(s, v1->ssl_client_cert, nullptr, nullptr, nullptr, nullptr);
    if (rc == PVSDK_OK)
        rc = pvsdk_merovia_settings_set_timeouts(s, v1->connection_timeout);
    if (rc == PVSDK_OK)
        rc = pvsdk_merovia_settings_set_callback(s, v1->token_callback, v1->token_callback_userdata);
    if (rc != PVSDK_OK) {
        pvsdk_merovia_settings_destroy(s);
        return rc;
    }
    *out = s;
    return PVSDK_OK;
}

}  // extern "C"
