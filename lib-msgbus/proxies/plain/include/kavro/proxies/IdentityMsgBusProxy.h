// IdentityMsgBusProxy: the plain bus client of the identity service.
//
// Each operation becomes one request on "kavro/identity/command/..." (QoS 2,
// not retained, no reply topic); the service answers with statuses on fixed
// topics under "kavro/identity/status/", which the proxy reads and hands to
// its callback together with the computer's internet state. On the
// launcher's first "true" ready announcement it asks, once in its lifetime,
// for the service "identity". Its client name is the bus's client id, so
// every request carries it as "sender".
//
// Secrets (user names, passwords, names, provider tokens) go on the bus only
// as EncryptString output. A request one of whose secrets fails to encipher
// is not sent at all: the operation returns its failure code, as when the
// bus refuses it.
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor, so no callback runs once the
// destructor has returned. The bus and the callback are the caller's and
// must outlive the proxy.
// Threads: the operations may be called from any thread (the bus serializes
// publishing); the callback and the launcher request run on the proxy's
// event thread.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/IdentityServiceInterface.h"

// The results of the identity operations.
enum IdentityRequestResult : int {
    kIdentityRequestSent = 0,
    // Sign-in, token refresh, sign-out and account creation: not sent.
    kIdentityRequestNotSent = 1,
    // The two external-credential requests: not sent.
    kIdentityCredentialsNotSent = -1,
};

class IdentityMsgBusProxy : public PVMsgBusClient, public IdentityServiceInterface {
public:
    // The header "id" of the sign-in, token-refresh, sign-out and
    // account-creation requests: "IdentityProxy".
    static const char* const kClientMessageId;

    // bus may be null: the proxy then sends nothing.
    IdentityMsgBusProxy(PVMsgBus* bus, IdentityServiceCallbackInterface& callback);
    ~IdentityMsgBusProxy() override;
    IdentityMsgBusProxy(const IdentityMsgBusProxy&) = delete;
    IdentityMsgBusProxy& operator=(const IdentityMsgBusProxy&) = delete;

    // "Username" and "Password", enciphered. Returns: 0, or 1 when not sent.
    int login(std::string username, std::string password) override;
    // "Provider", "Token" and "Expire", enciphered. Returns: 0, or 1.
    int loginViaSocial(std::string provider, std::string token, std::string expire);
    // "RefreshToken" as given (plain). Returns: 0, or 1.
    int refreshAuthTokens(std::string refreshToken) override;
    // Returns: 0, or 1.
    int logout() override;
    // Names, user name and password enciphered; newsletter, country and
    // language plain. Returns: 0, or 1.
    int createUser(std::string firstName, std::string lastName, std::string username, std::string password,
                   bool newsletter, std::string country, std::string language) override;
    // As createUser, and "provider", "token" and "expire" enciphered.
    // Returns: 0, or 1.
    int createUserViaSocial(std::string firstName, std::string lastName, std::string username, std::string password,
                            std::string provider, std::string token, std::string expire, bool newsletter,
                            std::string country, std::string language);
    // The record as given (plain), no header "id". Returns: 0, or -1.
    int setExternalCredentials(PVMessageBus::Authentication::PVSerializableExternCredentials credentials) override;
    // "ServiceName", no header "id". Returns: 0, or -1.
    int clearExternalCredentials(std::string serviceName) override;

    // Subscribes, QoS 2, to the four identity statuses, the launcher's two
    // topics and the internet status.
    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    // Reads the message of the topic's class and hands it to the callback;
    // a payload that does not read, and any other topic, is dropped.
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    // QoS 2, not retained. Returns: the bus client's result.
    int publishRequest(PVMessageBus::PVMsgBase& message);
    // The first "true" ready announcement: the launch request for "identity".
    void onLauncherReady(const std::string& text);

    IdentityServiceCallbackInterface& mCallback;
};
