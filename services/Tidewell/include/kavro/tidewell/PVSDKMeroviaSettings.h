// The cloud client's settings kept in step with the identity service.
//
// PVSDKMerovia::Settings caches every value handed to it and creates the
// cloud client's settings object (pvsdk_merovia.h) as soon as both the base
// URL and the user agent are known; from then on each setter also writes its
// value into that object. SettingsMsgBus adds the bus side: it fills the
// settings from the identity service's authentication statuses and replaces
// the cloud client's own token refresh by a token-refresh request to the
// identity service, waited for up to 10 000 ms.
//
// Ownership: Settings owns its settings object (destroyed with it);
// SettingsMsgBus owns its identity proxy. The bus is the caller's and must
// outlive the bridge.
//
// Threading: the cache is guarded by its own lock, so the setters and
// getters may be called from any thread (the push client's, the proxy's
// event thread, a request that refreshes). refreshTokens blocks its caller;
// notifyNewAuthenticationStatus runs on the proxy's event thread. Lock order:
// the bridge's mutex, gSslMutex (in applyNewSettings), the cache lock, the
// settings object's lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kavro/kcore/KCoreCondition.h"
#include "kavro/kcore/KCoreMutex.h"
#include "kavro/merovia/pvsdk_merovia.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/proxies/IdentityMsgBusProxy.h"

// The process-wide lock of the TLS library's set-up, defined by the bus
// client; the bridge holds it while it changes the cloud client's settings.
extern kcore::Mutex gSslMutex;

// The client name handed to the refresh proxy.
extern const char* const kMeroviaRefreshTokenClient;

namespace PVSDKMerovia {

class Settings {
public:
    // The refresh modes value that means "not set": the store keeps its own.
    static constexpr unsigned kRefreshModesUnset = 128;

    Settings();
    virtual ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Each stores the value, creates the settings object when it can and,
    // when the object existed before the call, writes the value into it.
    // Returns: 0.
    int setUserAgentString(const std::string& text);
    int setOauthClientId(const std::string& text);
    int setOauthClientSecret(const std::string& text);
    int setOauthClientInfo(const std::string& id, const std::string& secret);
    int setServerBaseURL(const std::string& text);
    int setDeviceId(const std::string& text);
    int setDeviceToken(const std::string& text);
    // Store in the cache and hand both tokens to the settings object (an
    // empty one as none, so that the object keeps its own). Returns: 0.
    int setOauthAccessToken(const std::string& text);
    int setOauthRefreshToken(const std::string& text);
    int setOauthTokens(const std::string& access, const std::string& refresh);
    void setTokens();
    void clearOauthTokens();
    // Returns: the settings object's result, or 0 without one.
    int setOauthRefreshModes(unsigned modes);
    int setHttpConnectionTimeout(int seconds);
    void setUserId(const std::string& text);
    void setEmailAddress(const std::string& text);

    // The settings object's value when it holds a non-empty one (it then
    // replaces the cached one), else the cached one.
    std::string getUserAgentString();
    std::string getOauthClientId();
    std::string getOauthClientSecret();
    std::string getOauthAccessToken();
    std::string getOauthRefreshToken();
    void getOauthClientInfo(std::string& id, std::string& secret);
    std::string getDeviceId();
    std::string getDeviceToken();
    // Returns: 0, or the settings object's failure.
    int getDeviceId(std::string& out);
    int getDeviceToken(std::string& out);
    unsigned getOauthRefreshModes();
    // The cached values.
    void getOauthTokens(std::string& access, std::string& refresh);
    std::string getServerBaseURL();
    std::string getUserId();
    std::string getEmailAddress();
    int getHttpConnectionTimeout();
    // Null until both the base URL and the user agent were set.
    pvsdk_merovia_settings* getMeroviaSettingsHandle();

    // The settings object's token function: caches both tokens. Returns: 0.
    static int tokenRefreshCallback(void* userdata, const char* access, const char* refresh, long expiry);

protected:
    // Creates the settings object once the base URL and the user agent are
    // known, with every cached value.
    virtual void createSettingsInternal();

    // Guards every member below; recursive, so that a setter may create the
    // settings object under it.
    std::recursive_mutex mCacheLock;

private:
    struct HandleDeleter {
        void operator()(pvsdk_merovia_settings* s) const { pvsdk_merovia_settings_destroy(s); }
    };
    // A text of the settings object through its length and copy functions;
    // false when there is none or it is empty.
    bool readStore(int (*length)(pvsdk_merovia_settings*, int*), int (*copy)(pvsdk_merovia_settings*, char*, int),
                   std::string& out, int* failure = nullptr);

    std::string mUserAgent;
    std::string mClientId, mClientSecret;
    std::string mAccessToken, mRefreshToken;
    std::string mBaseURL;
    std::string mDeviceId, mDeviceToken;
    unsigned mRefreshModes = kRefreshModesUnset;
    std::string mUserId;
    std::string mEmail;
    std::unique_ptr<pvsdk_merovia_settings, HandleDeleter> mHandle;
    bool mJustCreated = false;
    int mConnectionTimeout = 0;
};

class SettingsMsgBus;

}  // namespace PVSDKMerovia

// The identity proxy of the bridge: keeps the last authentication status
// and tells the bridge about each one. Build it before the bus connects.
class IdentityMsgBusProxyRefresh : public IdentityServiceCallbackInterface, public IdentityMsgBusProxy {
public:
    IdentityMsgBusProxyRefresh(PVMsgBus* bus, const std::string& clientName, PVSDKMerovia::SettingsMsgBus* bridge);
    ~IdentityMsgBusProxyRefresh() override;

    void onAuthenticationStatus(PVMessageBus::Authentication::PVMsgAuthenticationResp& status) override;
    // A copy of the last status.
    PVMessageBus::Authentication::PVMsgAuthenticationResp lastStatus();

private:
    PVSDKMerovia::SettingsMsgBus* mBridge;
    std::mutex mStatusLock;
    PVMessageBus::Authentication::PVMsgAuthenticationResp mLastStatus;  // guarded by mStatusLock
};

namespace PVSDKMerovia {

class SettingsMsgBus : public Settings {
public:
    // The longest refreshTokens waits for the identity service's answer.
    static constexpr int kRefreshWaitMs = 10000;

    explicit SettingsMsgBus(PVMsgBus* bus);
    ~SettingsMsgBus() override;

    // The settings object's refresh action (see the request core): asks the
    // identity service unless another refresh already replaced the stale
    // token. Returns: refreshTokens' result; -3 without user data; -17 when
    // the cached access token is empty; the settings object's result.
    static int token_refresh_action_callback(void* userdata, const char* staleToken, pvsdk_merovia_settings* store);
    // Asks the identity service for new tokens and waits for its status.
    // Returns: 0 when a status with code 0 came and was applied; -1 when
    // none came in time, its code was not 0, or the request was not sent.
    int refreshTokens();
    // The proxy's call for every authentication status: wakes a waiting
    // refresh, or applies the status at once.
    void notifyNewAuthenticationStatus();
    // Writes the status's deciphered members into the settings.
    void applyNewSettings(PVMessageBus::Authentication::PVMsgAuthenticationResp& status);

protected:
    void createSettingsInternal() override;

private:
    std::unique_ptr<IdentityMsgBusProxyRefresh> mProxy;
    bool mWaitingForRefresh = false;  // guarded by mMutex
    bool mStatusArrived = false;      // guarded by mMutex

protected:
    // Signalled by notifyNewAuthenticationStatus; a wake-up without
    // mStatusArrived is no answer.
    kcore::Condition mCondition;
    kcore::Mutex mMutex;
};

}  // namespace PVSDKMerovia
