// The identity service's sign-in and token-refresh commands, and its
// authentication and stored-credentials statuses.
//
// A message is built, published and destroyed by its sender's thread; a
// received one is read on the receiving client's event thread. Unset members
// are not written; an absent, null or wrongly typed key leaves a member as it
// was; a "msgGUID" other than the class identity is refused.
//
// Members marked enciphered carry EncryptString output, which the sender
// makes and the receiver deciphers: the classes store the text as given.
// Those members, the refresh token and the linked services' tokens and client
// secrets are the classes' secret members, masked in LogString(): log only
// that form.
#pragma once

#include <string>

#include "kavro/messages/identity/PVSerializableExternCredentials.h"
#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgReturnCode.h"

namespace PVMessageBus {
namespace Authentication {

// What an authentication status reports; the identity service's values, of
// which only the sign-in with external credentials is told apart here.
enum LastAuthenticationAction : int {
    LastActionExternalCredentialsLogin = 4,
};

// Sign in, on "kavro/identity/command/login": either "Username" and
// "Password", or "Provider", "Token" and "Expire" of a social provider. All
// five enciphered.
class PVMsgAuthentication : public PVMsgBase {
public:
    PVMsgAuthentication();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string Username() const { return mUsername.getVal(); }
    void SetUsername(std::string value) { mUsername.setVal(std::move(value)); }
    std::string Password() const { return mPassword.getVal(); }
    void SetPassword(std::string value) { mPassword.setVal(std::move(value)); }
    std::string Provider() const { return mProvider.getVal(); }
    void SetProvider(std::string value) { mProvider.setVal(std::move(value)); }
    std::string Token() const { return mToken.getVal(); }
    void SetToken(std::string value) { mToken.setVal(std::move(value)); }
    std::string Expire() const { return mExpire.getVal(); }
    void SetExpire(std::string value) { mExpire.setVal(std::move(value)); }

private:
    std::vector<SerializableObj*> members();

    StringValueObj mUsername;
    StringValueObj mPassword;
    StringValueObj mProvider;
    StringValueObj mToken;
    StringValueObj mExpire;
};

// Ask for new tokens, on "kavro/identity/command/refreshToken". The refresh
// token travels as plain text, as the sender holds it.
class PVMsgTokenRefresh : public PVMsgBase {
public:
    PVMsgTokenRefresh();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string GetRefreshToken() const { return mRefreshToken.getVal(); }
    void SetRefreshToken(std::string value) { mRefreshToken.setVal(std::move(value)); }

private:
    StringValueObj mRefreshToken;
};

// The authentication status. Its topic is stored: at first
// "kavro/identity/status/authentication"; receivers also read it from
// "kavro/identity/status/socialLink". Every string member but
// "public_encryption_key" is enciphered. The credentials list is written once
// filled (an empty array when no element is complete), the return code last
// when any of its members is set; without one it reads as code 0.
class PVMsgAuthenticationResp : public PVMsgBase {
public:
    PVMsgAuthenticationResp();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SetTopic(std::string topic) { mTopic = std::move(topic); }
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string GetServerURL() const { return mServerURL.getVal(); }
    void SetServerURL(std::string value) { mServerURL.setVal(std::move(value)); }
    std::string GetUserAgent() const { return mUserAgent.getVal(); }
    void SetUserAgent(std::string value) { mUserAgent.setVal(std::move(value)); }
    std::string GetClientId() const { return mClientId.getVal(); }
    void SetClientId(std::string value) { mClientId.setVal(std::move(value)); }
    std::string GetClientSecret() const { return mClientSecret.getVal(); }
    void SetClientSecret(std::string value) { mClientSecret.setVal(std::move(value)); }
    std::string GetAccessToken() const { return mAccessToken.getVal(); }
    void SetAccessToken(std::string value) { mAccessToken.setVal(std::move(value)); }
    std::string GetRefreshToken() const { return mRefreshToken.getVal(); }
    void SetRefreshToken(std::string value) { mRefreshToken.setVal(std::move(value)); }
    std::string GetKavroUserId() const { return mKavroUserId.getVal(); }
    void SetKavroUserId(std::string value) { mKavroUserId.setVal(std::move(value)); }
    std::string GetAvatarPhotoURL() const { return mAvatarURL.getVal(); }
    void SetAvatarPhotoURL(std::string value) { mAvatarURL.setVal(std::move(value)); }
    std::string GetFirstName() const { return mFirstName.getVal(); }
    void SetFirstName(std::string value) { mFirstName.setVal(std::move(value)); }
    std::string GetLastName() const { return mLastName.getVal(); }
    void SetLastName(std::string value) { mLastName.setVal(std::move(value)); }
    std::string GetNickName() const { return mNickName.getVal(); }
    void SetNickName(std::string value) { mNickName.setVal(std::move(value)); }
    std::string GetEmail() const { return mEmail.getVal(); }
    void SetEmail(std::string value) { mEmail.setVal(std::move(value)); }
    bool GetLoggedIn() const { return mLoggedIn.getVal(); }
    void SetLoggedIn(bool value) { mLoggedIn.setVal(value); }
    // A LastAuthenticationAction value, kept as received.
    int GetLastAction() const { return mLastAction.getVal(); }
    void SetLastAction(int value) { mLastAction.setVal(value); }
    std::string GetPublicEncryptionKey() const { return mPublicKey.getVal(); }
    void SetPublicEncryptionKey(std::string value) { mPublicKey.setVal(std::move(value)); }
    std::string GetPrivateEncryptionKey() const { return mPrivateKey.getVal(); }
    void SetPrivateEncryptionKey(std::string value) { mPrivateKey.setVal(std::move(value)); }
    std::string GetIotCertificate() const { return mIotCertificate.getVal(); }
    void SetIotCertificate(std::string value) { mIotCertificate.setVal(std::move(value)); }
    std::string GetIotRootCertificate() const { return mIotRootCertificate.getVal(); }
    void SetIotRootCertificate(std::string value) { mIotRootCertificate.setVal(std::move(value)); }
    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    std::string GetIotEndpoint() const { return mIotEndpoint.getVal(); }
    void SetIotEndpoint(std::string value) { mIotEndpoint.setVal(std::move(value)); }
    std::string GetAccountType() const { return mAccountType.getVal(); }
    void SetAccountType(std::string value) { mAccountType.setVal(std::move(value)); }

    // The outside services linked to the account. Reading appends.
    PVSerializableExtCredInfoArray externalServicesCredentialsInfo;
    PVMsgReturnCode ReturnCode;

private:
    std::vector<SerializableObj*> members();

    std::string mTopic;
    StringValueObj mServerURL;
    StringValueObj mUserAgent;
    StringValueObj mClientId;
    StringValueObj mClientSecret;
    StringValueObj mAccessToken;
    StringValueObj mRefreshToken;
    StringValueObj mKavroUserId;
    StringValueObj mAvatarURL;
    StringValueObj mFirstName;
    StringValueObj mLastName;
    StringValueObj mNickName;
    StringValueObj mEmail;
    BoolValueObj mLoggedIn;
    IntValueObj mLastAction;
    StringValueObj mPublicKey;
    StringValueObj mPrivateKey;
    StringValueObj mIotCertificate;
    StringValueObj mIotRootCertificate;
    StringValueObj mDeviceId;
    StringValueObj mIotEndpoint;
    StringValueObj mAccountType;
};

// Whether the identity service holds stored credentials of a user, on
// "kavro/identity/status/isCredentialsStored".
class PVMsgAuthenticationCredentialsStored : public PVMsgBase {
public:
    PVMsgAuthenticationCredentialsStored();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    bool getCredentialsStored() const { return mCredentialsStored.getVal(); }
    void setCredentialsStored(bool value) { mCredentialsStored.setVal(value); }

private:
    BoolValueObj mCredentialsStored;
};

}  // namespace Authentication
}  // namespace PVMessageBus
