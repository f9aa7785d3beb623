// The identity service's account-creation command and status, and the
// commands that hand it, or make it forget, the user's credentials at an
// outside service.
//
// As the sign-in messages: built, published and destroyed by one thread;
// unset members are not written; wrongly typed keys leave members as they
// were; another class's "msgGUID" is refused. Members marked enciphered carry
// EncryptString output as given. The enciphered members and the outside
// service's tokens are masked in LogString(): log only that form.
#pragma once

#include <string>

#include "kavro/messages/identity/PVSerializableExternCredentials.h"
#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgReturnCode.h"

namespace PVMessageBus {
namespace Authentication {

// Create an account, on "kavro/identity/command/createUser". A plain account
// sets the first seven members, one made through a social provider also
// "provider", "token" and "expire". Keys are lower case; the names, user
// name, password, provider, token and expiry are enciphered.
class PVMsgCreateUser : public PVMsgBase {
public:
    PVMsgCreateUser();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string GetFirstName() const { return mFirstName.getVal(); }
    void SetFirstName(std::string value) { mFirstName.setVal(std::move(value)); }
    std::string GetLastName() const { return mLastName.getVal(); }
    void SetLastName(std::string value) { mLastName.setVal(std::move(value)); }
    std::string GetUserName() const { return mUserName.getVal(); }
    void SetUserName(std::string value) { mUserName.setVal(std::move(value)); }
    std::string GetPassword() const { return mPassword.getVal(); }
    void SetPassword(std::string value) { mPassword.setVal(std::move(value)); }
    bool GetNewsLetterSignUp() const { return mNewsletter.getVal(); }
    void SetNewsLetterSignUp(bool value) { mNewsletter.setVal(value); }
    std::string GetCountry() const { return mCountry.getVal(); }
    void SetCountry(std::string value) { mCountry.setVal(std::move(value)); }
    std::string GetLanguage() const { return mLanguage.getVal(); }
    void SetLanguage(std::string value) { mLanguage.setVal(std::move(value)); }
    std::string GetProvider() const { return mProvider.getVal(); }
    void SetProvider(std::string value) { mProvider.setVal(std::move(value)); }
    std::string GetToken() const { return mToken.getVal(); }
    void SetToken(std::string value) { mToken.setVal(std::move(value)); }
    std::string GetExpire() const { return mExpire.getVal(); }
    void SetExpire(std::string value) { mExpire.setVal(std::move(value)); }

private:
    std::vector<SerializableObj*> members();

    StringValueObj mFirstName;
    StringValueObj mLastName;
    StringValueObj mUserName;
    StringValueObj mPassword;
    BoolValueObj mNewsletter;
    StringValueObj mCountry;
    StringValueObj mLanguage;
    StringValueObj mProvider;
    StringValueObj mToken;
    StringValueObj mExpire;
};

// The outcome of an account creation, on "kavro/identity/status/createUser",
// in plain text. Written as the names, user name and newsletter choice, then
// "ReturnCode" (when any of its members is set), then "account_type".
// Without a return code it reads as code 0.
class PVMsgCreateUserStatus : public PVMsgBase {
public:
    PVMsgCreateUserStatus();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVMsgReturnCode ReturnCode;

    std::string GetFirstName() const { return mFirstName.getVal(); }
    void SetFirstName(std::string value) { mFirstName.setVal(std::move(value)); }
    std::string GetLastName() const { return mLastName.getVal(); }
    void SetLastName(std::string value) { mLastName.setVal(std::move(value)); }
    std::string GetUserName() const { return mUserName.getVal(); }
    void SetUserName(std::string value) { mUserName.setVal(std::move(value)); }
    std::string GetAccountType() const { return mAccountType.getVal(); }
    void SetAccountType(std::string value) { mAccountType.setVal(std::move(value)); }
    bool GetNewsLetterSignUp() const { return mNewsletter.getVal(); }
    void SetNewsLetterSignUp(bool value) { mNewsletter.setVal(value); }

private:
    std::vector<SerializableObj*> members();

    StringValueObj mFirstName;
    StringValueObj mLastName;
    StringValueObj mUserName;
    StringValueObj mAccountType;
    BoolValueObj mNewsletter;
};

namespace SetExternalCredentials {

// Store the user's credentials at an outside service, on
// "kavro/identity/command/setExternalCredentials". The record is always
// written, as an empty object when none of its members is set; its tokens
// are plain text.
class PVMsgSetExternalCredentials : public PVMsgBase {
public:
    PVMsgSetExternalCredentials();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVSerializableExternCredentials GetExternCredentials() const { return mCredentials; }
    // A member-wise copy, set flags included.
    void SetExternCredentials(const PVSerializableExternCredentials& credentials) { mCredentials = credentials; }

private:
    PVSerializableExternCredentials mCredentials;
};

}  // namespace SetExternalCredentials
}  // namespace Authentication

namespace ClearExternalCredentials {

// Make the identity service forget one outside service's credentials, on
// "kavro/identity/command/clearExternalCredentials". The key is
// "ServiceName", with a capital S.
class PVMsgClearExternalCredentials : public PVMsgBase {
public:
    PVMsgClearExternalCredentials();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string GetServiceName() const { return mServiceName.getVal(); }
    void SetServiceName(std::string value) { mServiceName.setVal(std::move(value)); }

private:
    StringValueObj mServiceName;
};

}  // namespace ClearExternalCredentials
}  // namespace PVMessageBus
