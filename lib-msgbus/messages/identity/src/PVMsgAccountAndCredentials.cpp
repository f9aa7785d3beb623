#include "kavro/messages/identity/PVMsgAccountAndCredentials.h"

#include "kavro/messages/identity/IdentityTopics.h"

#include "IdentityKeys.h"

namespace PVMessageBus {

namespace {

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

const char* const kUserNameKey = "username";
const char* const kNewsletterKey = "newsletter_signup";

}  // namespace

namespace Authentication {

// ------------------------------------------------------------ create user

PVMsgCreateUser::PVMsgCreateUser()
    : mFirstName(identitykeys::kFirstName),
      mLastName(identitykeys::kLastName),
      mUserName(kUserNameKey),
      mPassword("password"),
      mNewsletter(kNewsletterKey),
      mCountry("country"),
      mLanguage("language"),
      mProvider("provider"),
      mToken("token"),
      mExpire("expire") {
    std::vector<std::string> secrets;
    for (StringValueObj* member : {&mFirstName, &mLastName, &mUserName, &mPassword, &mProvider, &mToken, &mExpire})
        secrets.push_back(member->ValueName());
    SetSecretKeys(std::move(secrets));
}
std::string PVMsgCreateUser::GetMsgGuid() {
    return "Authentication::PVMsgCreateUser";
}
std::string PVMsgCreateUser::Topic() {
    return kavro::topics::identity::kCreateUserCommand;
}
std::vector<SerializableObj*> PVMsgCreateUser::members() {
    return {&mFirstName, &mLastName, &mUserName, &mPassword, &mNewsletter,
            &mCountry,   &mLanguage, &mProvider, &mToken,    &mExpire};
}
void PVMsgCreateUser::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), members());
}
void PVMsgCreateUser::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), members());
}

// ----------------------------------------------------- create user status

PVMsgCreateUserStatus::PVMsgCreateUserStatus()
    : mFirstName(identitykeys::kFirstName),
      mLastName(identitykeys::kLastName),
      mUserName(kUserNameKey),
      mAccountType(identitykeys::kAccountType),
      mNewsletter(kNewsletterKey) {}
std::string PVMsgCreateUserStatus::GetMsgGuid() {
    return "Authentication::PVMsgCreateUserStatus";
}
std::string PVMsgCreateUserStatus::Topic() {
    return kavro::topics::identity::kCreateUserStatus;
}
std::vector<SerializableObj*> PVMsgCreateUserStatus::members() {
    return {&mFirstName, &mLastName, &mUserName, &mNewsletter, &ReturnCode, &mAccountType};
}
void PVMsgCreateUserStatus::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), members());
}
void PVMsgCreateUserStatus::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), members());
}

// --------------------------------------------------- set external credentials

namespace SetExternalCredentials {

PVMsgSetExternalCredentials::PVMsgSetExternalCredentials() {
    SetSecretKeys({identitykeys::kAccessToken, identitykeys::kRefreshToken});
}
std::string PVMsgSetExternalCredentials::GetMsgGuid() {
    return "SetExternalCredentials::PVMsgSetExternalCredentials";
}
std::string PVMsgSetExternalCredentials::Topic() {
    return kavro::topics::identity::kSetExternalCredentials;
}
void PVMsgSetExternalCredentials::SerializeUniqueFields(void* jsonObject) {
    mCredentials.serialize(jsonObject);
}
void PVMsgSetExternalCredentials::DeserializeUniqueFields(void* jsonObject) {
    mCredentials.deserialize(jsonObject);
}

}  // namespace SetExternalCredentials
}  // namespace Authentication

// ------------------------------------------------- clear external credentials

namespace ClearExternalCredentials {

PVMsgClearExternalCredentials::PVMsgClearExternalCredentials() : mServiceName("ServiceName") {}
std::string PVMsgClearExternalCredentials::GetMsgGuid() {
    return "ClearExternalCredentials::PVMsgClearExternalCredentials";
}
std::string PVMsgClearExternalCredentials::Topic() {
    return kavro::topics::identity::kClearExternalCredentials;
}
void PVMsgClearExternalCredentials::SerializeUniqueFields(void* jsonObject) {
    mServiceName.serialize(jsonObject);
}
void PVMsgClearExternalCredentials::DeserializeUniqueFields(void* jsonObject) {
    mServiceName.deserialize(jsonObject);
}

}  // namespace ClearExternalCredentials
}  // namespace PVMessageBus
