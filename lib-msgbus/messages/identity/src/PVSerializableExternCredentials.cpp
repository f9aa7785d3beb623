#include "kavro/messages/identity/PVSerializableExternCredentials.h"

namespace PVMessageBus {
namespace Authentication {

namespace {

const char* const kServiceNameKey = "serviceName";
const char* const kUserIDKey = "UserID";
const char* const kAccessTokenKey = "access_token";
const char* const kRefreshTokenKey = "refresh_token";
const char* const kCredentialUsageKey = "CredentialUsage";
const char* const kClientIDKey = "clientID";
const char* const kClientSecretKey = "clientSecret";

bool isObject(const cJSON* item) {
    return (item->type & 0xFF) == cJSON_Object;
}

}  // namespace

PVSerializableExternCredentials::PVSerializableExternCredentials(std::string recordName)
    : SerializableObj(std::move(recordName)),
      mServiceName(kServiceNameKey),
      mUserID(kUserIDKey),
      mAccessToken(kAccessTokenKey),
      mRefreshToken(kRefreshTokenKey),
      mCredentialUsage(kCredentialUsageKey) {}

std::vector<SerializableObj*> PVSerializableExternCredentials::members() {
    return {&mServiceName, &mUserID, &mAccessToken, &mRefreshToken, &mCredentialUsage};
}

void PVSerializableExternCredentials::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

void PVSerializableExternCredentials::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, members());
}

void PVSerializableExternCredentials::SerializeFields(void* jsonObject) {
    serialize(jsonObject);
}

bool PVSerializableExternCredentials::DeserializeFields(void* jsonObject) {
    if (jsonObject)
        deserializeMembers(static_cast<cJSON*>(jsonObject), members());
    return true;
}

PVSerializableExternCredentialsInfo::PVSerializableExternCredentialsInfo(std::string recordName)
    : SerializableObj(std::move(recordName)),
      mServiceName(kServiceNameKey),
      mClientID(kClientIDKey),
      mClientSecret(kClientSecretKey) {}

bool PVSerializableExternCredentialsInfo::isSet() const {
    return mClientID.isSet() && mClientSecret.isSet();
}

std::vector<SerializableObj*> PVSerializableExternCredentialsInfo::members() {
    return {&mServiceName, &mClientID, &mClientSecret, &externalCredentials};
}

void PVSerializableExternCredentialsInfo::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

void PVSerializableExternCredentialsInfo::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, members());
}

}  // namespace Authentication
}  // namespace PVMessageBus
