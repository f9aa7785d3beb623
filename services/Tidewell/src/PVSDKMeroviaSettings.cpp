// The cloud client's settings wrapper and its bridge to the identity service.
#include "kavro/tidewell/PVSDKMeroviaSettings.h"

#include <sys/time.h>

#include <vector>

#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/kcore/KCoreAutoLock.h"

using PVMessageBus::Authentication::PVMsgAuthenticationResp;

const char* const kMeroviaRefreshTokenClient = "MeroviaTokenRefresh";

namespace PVSDKMerovia {

namespace {

const char* orNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

Settings::Settings() = default;
Settings::~Settings() = default;

void Settings::createSettingsInternal() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    mJustCreated = false;
    if (mHandle || mBaseURL.empty() || mUserAgent.empty())
        return;
    mJustCreated = true;
    pvsdk_merovia_settings* created = nullptr;
    if (pvsdk_merovia_settings_create(&created, mBaseURL.c_str(), orNull(mClientId), orNull(mClientSecret),
                                      mUserAgent.c_str()) != 0 ||
        !created)
        return;
    mHandle.reset(created);
    pvsdk_merovia_settings_set_callback(created, &Settings::tokenRefreshCallback, this);
    if (!mClientSecret.empty())
        pvsdk_merovia_settings_set_client_secret(created, mClientSecret.c_str());
    if (!mDeviceId.empty())
        pvsdk_merovia_settings_set_deviceid(created, mDeviceId.c_str());
    if (!mDeviceToken.empty())
        pvsdk_merovia_settings_set_devicetoken(created, mDeviceToken.c_str());
    if (mRefreshModes != kRefreshModesUnset)
        pvsdk_merovia_settings_set_oauth2_refresh_modes(created, static_cast<int>(mRefreshModes));
    if (mConnectionTimeout != 0)
        pvsdk_merovia_settings_set_timeouts(created, mConnectionTimeout);
    setTokens();
}

namespace {

// Stores the value, creates the settings object when it can and, when it
// existed before, writes the value into it.
template <typename Write>
int setCached(std::recursive_mutex& lock, std::string& cache, const std::string& value, Write write) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    cache = value;
    write();
    return 0;
}

}  // namespace

int Settings::setUserAgentString(const std::string& text) {
    return setCached(mCacheLock, mUserAgent, text, [&] {
        createSettingsInternal();
        if (mHandle && !mJustCreated)
            pvsdk_merovia_settings_set_user_agent_string(mHandle.get(), text.c_str());
    });
}

int Settings::setOauthClientId(const std::string& text) {
    return setCached(mCacheLock, mClientId, text, [&] {
        createSettingsInternal();
        if (mHandle && !mJustCreated)
            pvsdk_merovia_settings_set_client_id(mHandle.get(), text.c_str());
    });
}

int Settings::setOauthClientSecret(const std::string& text) {
    return setCached(mCacheLock, mClientSecret, text, [&] {
        createSettingsInternal();
        if (mHandle && !mJustCreated)
            pvsdk_merovia_settings_set_client_secret(mHandle.get(), text.c_str());
    });
}

int Settings::setOauthClientInfo(const std::string& id, const std::string& secret) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    mClientId = id;
    mClientSecret = secret;
    createSettingsInternal();
    if (mHandle && !mJustCreated) {
        pvsdk_merovia_settings_set_client_id(mHandle.get(), id.c_str());
        pvsdk_merovia_settings_set_client_secret(mHandle.get(), secret.c_str());
    }
    return 0;
}

int Settings::setServerBaseURL(const std::string& text) {
    return setCached(mCacheLock, mBaseURL, text, [&] {
        createSettingsInternal();
        if (mHandle && !mJustCreated)
            pvsdk_merovia_settings_set_baseurl(mHandle.get(), text.c_str());
    });
}

int Settings::setDeviceId(const std::string& text) {
    return setCached(mCacheLock, mDeviceId, text, [&] {
        createSettingsInternal();
        if (mHandle && !mJustCreated)
            pvsdk_merovia_settings_set_deviceid(mHandle.get(), text.c_str());
    });
}

int Settings::setDeviceToken(const std::string& text) {
    return setCached(mCacheLock, mDeviceToken, text, [&] {
        createSettingsInternal();
        if (mHandle && !mJustCreated)
            pvsdk_merovia_settings_set_devicetoken(mHandle.get(), text.c_str());
    });
}

int Settings::setOauthAccessToken(const std::string& text) {
    return setCached(mCacheLock, mAccessToken, text, [&] {
        createSettingsInternal();
        setTokens();
    });
}

int Settings::setOauthRefreshToken(const std::string& text) {
    return setCached(mCacheLock, mRefreshToken, text, [&] {
        createSettingsInternal();
        setTokens();
    });
}

int Settings::setOauthTokens(const std::string& access, const std::string& refresh) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    mAccessToken = access;
    mRefreshToken = refresh;
    createSettingsInternal();
    setTokens();
    return 0;
}

void Settings::setTokens() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    if (mHandle)
        pvsdk_merovia_settings_set_oauth2_tokens(mHandle.get(), orNull(mAccessToken), orNull(mRefreshToken), 0);
}

void Settings::clearOauthTokens() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    mAccessToken.clear();
    mRefreshToken.clear();
    if (mHandle)
        pvsdk_merovia_settings_unset_oauth2_tokens(mHandle.get());
}

int Settings::setOauthRefreshModes(unsigned modes) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    mRefreshModes = modes;
    return mHandle ? pvsdk_merovia_settings_set_oauth2_refresh_modes(mHandle.get(), static_cast<int>(modes)) : 0;
}

int Settings::setHttpConnectionTimeout(int seconds) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    mConnectionTimeout = seconds;
    createSettingsInternal();
    if (mHandle && !mJustCreated)
        pvsdk_merovia_settings_set_timeouts(mHandle.get(), seconds);
    return 0;
}

void Settings::setUserId(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    mUserId = text;
}

void Settings::setEmailAddress(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    mEmail = text;
}

bool Settings::readStore(int (*length)(pvsdk_merovia_settings*, int*), int (*copy)(pvsdk_merovia_settings*, char*, int),
                         std::string& out, int* failure) {
    if (!mHandle)
        return false;
    int size = 0;
    int rc = length(mHandle.get(), &size);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 0) + 1);
    if (rc == 0 && size > 0)
        rc = copy(mHandle.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (failure)
        *failure = rc;
    if (rc != 0 || size <= 0)
        return false;
    out.assign(buffer.data());
    return true;
}

std::string Settings::getUserAgentString() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    readStore(&pvsdk_merovia_settings_get_user_agent_string_len, &pvsdk_merovia_settings_get_user_agent_string,
              mUserAgent);
    return mUserAgent;
}

void Settings::getOauthClientInfo(std::string& id, std::string& secret) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    int idLength = 0, secretLength = 0;
    if (mHandle && pvsdk_merovia_settings_get_client_id_secret_len(mHandle.get(), &idLength, &secretLength) == 0 &&
        idLength > 0 && secretLength > 0) {
        std::vector<char> idBuffer(static_cast<size_t>(idLength) + 1),
            secretBuffer(static_cast<size_t>(secretLength) + 1);
        if (pvsdk_merovia_settings_get_client_id_secret(mHandle.get(), idBuffer.data(), idLength + 1,
                                                        secretBuffer.data(), secretLength + 1) == 0) {
            mClientId = idBuffer.data();
            mClientSecret = secretBuffer.data();
        }
    }
    id = mClientId;
    secret = mClientSecret;
}

std::string Settings::getOauthClientId() {
    std::string id, secret;
    getOauthClientInfo(id, secret);
    return id;
}

std::string Settings::getOauthClientSecret() {
    std::string id, secret;
    getOauthClientInfo(id, secret);
    return secret;
}

std::string Settings::getOauthAccessToken() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    int access = 0, refresh = 0;
    if (mHandle && pvsdk_merovia_settings_get_oauth2_tokens_len(mHandle.get(), &access, &refresh) == 0 && access > 0) {
        std::vector<char> buffer(static_cast<size_t>(access) + 1);
        if (pvsdk_merovia_settings_get_oauth2_tokens(mHandle.get(), buffer.data(), access + 1, nullptr, 0, nullptr) ==
            0)
            mAccessToken = buffer.data();
    }
    return mAccessToken;
}

std::string Settings::getOauthRefreshToken() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    int access = 0, refresh = 0;
    if (mHandle && pvsdk_merovia_settings_get_oauth2_tokens_len(mHandle.get(), &access, &refresh) == 0 && refresh > 0) {
        std::vector<char> buffer(static_cast<size_t>(refresh) + 1);
        if (pvsdk_merovia_settings_get_oauth2_tokens(mHandle.get(), nullptr, 0, buffer.data(), refresh + 1, nullptr) ==
            0)
            mRefreshToken = buffer.data();
    }
    return mRefreshToken;
}

int Settings::getDeviceId(std::string& out) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    int failure = 0;
    readStore(&pvsdk_merovia_settings_get_deviceid_len, &pvsdk_merovia_settings_get_deviceid, mDeviceId, &failure);
    out = mDeviceId;
    return failure;
}

int Settings::getDeviceToken(std::string& out) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    int failure = 0;
    readStore(&pvsdk_merovia_settings_get_devicetoken_len, &pvsdk_merovia_settings_get_devicetoken, mDeviceToken,
              &failure);
    out = mDeviceToken;
    return failure;
}

std::string Settings::getDeviceId() {
    std::string out;
    getDeviceId(out);
    return out;
}

std::string Settings::getDeviceToken() {
    std::string out;
    getDeviceToken(out);
    return out;
}

unsigned Settings::getOauthRefreshModes() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    int modes = 0;
    if (mHandle && pvsdk_merovia_settings_get_oauth2_refresh_modes(mHandle.get(), &modes) == 0)
        return static_cast<unsigned>(modes);
    return mRefreshModes;
}

void Settings::getOauthTokens(std::string& access, std::string& refresh) {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    access = mAccessToken;
    refresh = mRefreshToken;
}

std::string Settings::getServerBaseURL() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    return mBaseURL;
}

std::string Settings::getUserId() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    return mUserId;
}

std::string Settings::getEmailAddress() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    return mEmail;
}

int Settings::getHttpConnectionTimeout() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    return mConnectionTimeout;
}

pvsdk_merovia_settings* Settings::getMeroviaSettingsHandle() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    return mHandle.get();
}

int Settings::tokenRefreshCallback(void* userdata, const char* access, const char* refresh, long) {
    auto* self = static_cast<Settings*>(userdata);
    if (!self || !access || !refresh)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(self->mCacheLock);
    self->mAccessToken = access;
    self->mRefreshToken = refresh;
    return 0;
}

SettingsMsgBus::SettingsMsgBus(PVMsgBus* bus)
    : mProxy(std::make_unique<IdentityMsgBusProxyRefresh>(bus, kMeroviaRefreshTokenClient, this)) {}

SettingsMsgBus::~SettingsMsgBus() {
    // The proxy's event thread ends first, before the mutex and condition go:
    // a status it is delivering meanwhile still finds the proxy here (reset
    // clears the pointer before the proxy's destructor stops the thread).
    mProxy->disconnect();
    mProxy.reset();
}

void SettingsMsgBus::createSettingsInternal() {
    std::lock_guard<std::recursive_mutex> lock(mCacheLock);
    Settings::createSettingsInternal();
    if (pvsdk_merovia_settings* handle = getMeroviaSettingsHandle())
        pvsdk_merovia_settings_set_refresh_action_callback(handle, &SettingsMsgBus::token_refresh_action_callback,
                                                           this);
}

int SettingsMsgBus::token_refresh_action_callback(void* userdata, const char* staleToken,
                                                  pvsdk_merovia_settings* store) {
    auto* self = static_cast<SettingsMsgBus*>(userdata);
    if (!self)
        return -3;
    const std::string current = self->getOauthAccessToken();
    if (!staleToken || current == staleToken)
        return self->refreshTokens();
    // Another refresh already brought a newer token.
    if (current.empty())
        return -17;
    const std::string refresh = self->getOauthRefreshToken();
    return pvsdk_merovia_settings_set_oauth2_tokens(store, current.c_str(), orNull(refresh), 0);
}

int SettingsMsgBus::refreshTokens() {
    kcore::AutoLock lock(&mMutex);
    mWaitingForRefresh = true;
    mStatusArrived = false;
    if (mProxy->refreshAuthTokens(getOauthRefreshToken()) != 0) {
        mWaitingForRefresh = false;
        return -1;
    }
    // Wait for the flag, not for one wake-up: a spurious one is no answer.
    struct timeval now {};
    gettimeofday(&now, nullptr);
    kcore_timespec deadline{};
    kcore_cond_deadline(&now, kRefreshWaitMs, &deadline);
    while (!mStatusArrived) {
        if (mCondition.timedWait(&mMutex, &deadline) == KCORE_COND_TIMEDOUT)
            break;
    }
    const bool answered = mStatusArrived;
    mWaitingForRefresh = false;
    mStatusArrived = false;
    PVMsgAuthenticationResp status = mProxy->lastStatus();
    if (!answered || status.ReturnCode.Code() != 0)
        return -1;
    applyNewSettings(status);
    return 0;
}

void SettingsMsgBus::notifyNewAuthenticationStatus() {
    kcore::AutoLock lock(&mMutex);
    if (mWaitingForRefresh) {
        mStatusArrived = true;
        mCondition.signal();
        return;
    }
    PVMsgAuthenticationResp status = mProxy->lastStatus();
    applyNewSettings(status);
}

void SettingsMsgBus::applyNewSettings(PVMsgAuthenticationResp& status) {
    kcore::AutoLock lock(&gSslMutex);
    setServerBaseURL(DecryptString(status.GetServerURL()));
    setUserAgentString(DecryptString(status.GetUserAgent()));
    setOauthClientId(DecryptString(status.GetClientId()));
    setOauthClientSecret(DecryptString(status.GetClientSecret()));
    setOauthTokens(DecryptString(status.GetAccessToken()), DecryptString(status.GetRefreshToken()));
    setUserId(DecryptString(status.GetKavroUserId()));
}

}  // namespace PVSDKMerovia

IdentityMsgBusProxyRefresh::IdentityMsgBusProxyRefresh(PVMsgBus* bus, const std::string&,
                                                       PVSDKMerovia::SettingsMsgBus* bridge)
    : IdentityServiceCallbackInterface(), IdentityMsgBusProxy(bus, *this), mBridge(bridge) {}

IdentityMsgBusProxyRefresh::~IdentityMsgBusProxyRefresh() {
    // No status may reach this object once its members start to go.
    PVMsgBusClient::disconnect();
}

void IdentityMsgBusProxyRefresh::onAuthenticationStatus(PVMsgAuthenticationResp& status) {
    {
        std::lock_guard<std::mutex> lock(mStatusLock);
        mLastStatus = status;
    }
    if (mBridge)
        mBridge->notifyNewAuthenticationStatus();
}

PVMsgAuthenticationResp IdentityMsgBusProxyRefresh::lastStatus() {
    std::lock_guard<std::mutex> lock(mStatusLock);
    return mLastStatus;
}
