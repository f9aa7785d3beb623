// What a component asks of the identity service, and what the service tells
// every listening component. The plain identity proxy implements the
// interface; the page-facing identity object drives it and implements the
// callback. The push service drives a proxy of its own.
//
// Neither is ever deleted through these interfaces: their destructors are
// protected and not virtual, and the virtual operations are exactly those
// listed, in this order.
#pragma once

#include <string>

#include "kavro/messages/identity/PVMsgAccountAndCredentials.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/messages/identity/PVSerializableExternCredentials.h"

// Every operation returns 0 when its request was handed to the bus; the
// implementation says what it returns otherwise. The outcome comes back as
// a status through the callback, never as an answer to the call.
class IdentityServiceInterface {
public:
    // Sign in with e-mail address and password.
    virtual int login(std::string username, std::string password) = 0;
    // New tokens for the account signed in.
    virtual int refreshAuthTokens(std::string refreshToken) = 0;
    virtual int logout() = 0;
    // Create an account; country and language as the user's system states.
    virtual int createUser(std::string firstName, std::string lastName, std::string username, std::string password,
                           bool newsletter, std::string country, std::string language) = 0;
    // Hand over, or make the service forget, the user's credentials at an
    // outside service.
    virtual int setExternalCredentials(PVMessageBus::Authentication::PVSerializableExternCredentials credentials) = 0;
    virtual int clearExternalCredentials(std::string serviceName) = 0;

protected:
    ~IdentityServiceInterface() = default;
};

// Called on the identity proxy's event thread, one message at a time; the
// messages belong to the caller and live for the call only. Every operation
// but onAuthenticationStatus does nothing unless overridden.
class IdentityServiceCallbackInterface {
public:
    // The outcome of a sign-in through a social provider.
    virtual void onSocialLinkStatus(PVMessageBus::Authentication::PVMsgAuthenticationResp&) {}
    // Every authentication status (sign-in, token refresh, sign-out).
    virtual void onAuthenticationStatus(PVMessageBus::Authentication::PVMsgAuthenticationResp& status) = 0;
    // The outcome of an account creation.
    virtual void onCreateUserStatus(PVMessageBus::Authentication::PVMsgCreateUserStatus&) {}
    // Whether the service holds stored credentials of a user.
    virtual void onIsCredentialsStored(PVMessageBus::Authentication::PVMsgAuthenticationCredentialsStored&) {}
    // The computer's internet state.
    virtual void onNetworkConnectionStatus(bool) {}

protected:
    ~IdentityServiceCallbackInterface() = default;
};
