#include "kavro/messages/identity/PVMsgAuthentication.h"

#include "kavro/messages/identity/IdentityTopics.h"

#include "IdentityKeys.h"

namespace PVMessageBus {
namespace Authentication {

namespace {

const char* const kAuthenticationStatusTopic = kavro::topics::identity::kAuthentication;

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

// ------------------------------------------------------------------ sign in

PVMsgAuthentication::PVMsgAuthentication()
    : mUsername("Username"), mPassword("Password"), mProvider("Provider"), mToken("Token"), mExpire("Expire") {
    SetSecretKeys({"Username", "Password", "Provider", "Token", "Expire"});
}
std::string PVMsgAuthentication::GetMsgGuid() {
    return "Authentication::PVMsgAuthentication";
}
std::string PVMsgAuthentication::Topic() {
    return kavro::topics::identity::kLogin;
}
std::vector<SerializableObj*> PVMsgAuthentication::members() {
    return {&mUsername, &mPassword, &mProvider, &mToken, &mExpire};
}
void PVMsgAuthentication::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), members());
}
void PVMsgAuthentication::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), members());
}

// ------------------------------------------------------------ token refresh

PVMsgTokenRefresh::PVMsgTokenRefresh() : mRefreshToken("RefreshToken") {
    SetSecretKeys({"RefreshToken"});
}
std::string PVMsgTokenRefresh::GetMsgGuid() {
    return "Authentication::PVMsgTokenRefresh";
}
std::string PVMsgTokenRefresh::Topic() {
    return kavro::topics::identity::kRefreshToken;
}
void PVMsgTokenRefresh::SerializeUniqueFields(void* jsonObject) {
    mRefreshToken.serialize(jsonObject);
}
void PVMsgTokenRefresh::DeserializeUniqueFields(void* jsonObject) {
    mRefreshToken.deserialize(jsonObject);
}

// ---------------------------------------------------- authentication status

PVMsgAuthenticationResp::PVMsgAuthenticationResp()
    : mTopic(kAuthenticationStatusTopic),
      mServerURL("server_url"),
      mUserAgent("user_agent"),
      mClientId("client_id"),
      mClientSecret("client_secret"),
      mAccessToken(identitykeys::kAccessToken),
      mRefreshToken(identitykeys::kRefreshToken),
      mKavroUserId("kavro_userid"),
      mAvatarURL("avatar_url"),
      mFirstName(identitykeys::kFirstName),
      mLastName(identitykeys::kLastName),
      mNickName("nick_name"),
      mEmail("email"),
      mLoggedIn("logged_in"),
      mLastAction("last_action"),
      mPublicKey("public_encryption_key"),
      mPrivateKey(identitykeys::kPrivateEncryptionKey),
      mIotCertificate("iot_certificate"),
      mIotRootCertificate("iot_root_certificate"),
      mDeviceId(identitykeys::kDeviceId),
      mIotEndpoint(identitykeys::kIotEndpoint),
      mAccountType(identitykeys::kAccountType) {
    // The enciphered members, and the linked services' secrets.
    std::vector<std::string> secrets;
    for (StringValueObj* member :
         {&mServerURL, &mUserAgent, &mClientId, &mClientSecret, &mAccessToken, &mRefreshToken, &mKavroUserId,
          &mAvatarURL, &mFirstName, &mLastName, &mNickName, &mEmail, &mPrivateKey, &mIotCertificate,
          &mIotRootCertificate, &mDeviceId, &mIotEndpoint, &mAccountType})
        secrets.push_back(member->ValueName());
    secrets.push_back(identitykeys::kClientSecret);
    SetSecretKeys(std::move(secrets));
}
std::string PVMsgAuthenticationResp::GetMsgGuid() {
    return "Authentication::PVMsgAuthenticationResp";
}
std::string PVMsgAuthenticationResp::Topic() {
    return mTopic;
}
std::vector<SerializableObj*> PVMsgAuthenticationResp::members() {
    return {&mServerURL,    &mUserAgent,   &mClientId,       &mClientSecret,       &mAccessToken,
            &mRefreshToken, &mKavroUserId, &mAvatarURL,      &mFirstName,          &mLastName,
            &mNickName,     &mEmail,       &mLoggedIn,       &mLastAction,         &externalServicesCredentialsInfo,
            &mPublicKey,    &mPrivateKey,  &mIotCertificate, &mIotRootCertificate, &mDeviceId,
            &mIotEndpoint,  &mAccountType, &ReturnCode};
}
void PVMsgAuthenticationResp::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), members());
}
void PVMsgAuthenticationResp::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), members());
}

// ------------------------------------------------------- stored credentials

PVMsgAuthenticationCredentialsStored::PVMsgAuthenticationCredentialsStored()
    : mCredentialsStored("credentialsStored") {}
std::string PVMsgAuthenticationCredentialsStored::GetMsgGuid() {
    return "Authentication::PVMsgAuthenticationCredentialsStored";
}
std::string PVMsgAuthenticationCredentialsStored::Topic() {
    return kavro::topics::identity::kIsCredentialsStored;
}
void PVMsgAuthenticationCredentialsStored::SerializeUniqueFields(void* jsonObject) {
    mCredentialsStored.serialize(jsonObject);
}
void PVMsgAuthenticationCredentialsStored::DeserializeUniqueFields(void* jsonObject) {
    mCredentialsStored.deserialize(jsonObject);
}

}  // namespace Authentication
}  // namespace PVMessageBus
