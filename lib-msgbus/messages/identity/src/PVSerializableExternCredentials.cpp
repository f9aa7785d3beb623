#include "kavro/messages/identity/PVSerializableExternCredentials.h"

#include "IdentityKeys.h"

namespace PVMessageBus {
namespace Authentication {

namespace {

const char* const kServiceNameKey = identitykeys::kServiceName;
const char* const kUserIDKey = "UserID";
const char* const kAccessTokenKey = identitykeys::kAccessToken;
const char* const kRefreshTokenKey = identitykeys::kRefreshToken;
const char* const kCredentialUsageKey = "CredentialUsage";
const char* const kClientIDKey = "clientID";
const char* const kClientSecretKey = identitykeys::kClientSecret;
const char* const kInfoListKey = "externalServicesCredentialsInfo";
const char* const kDeviceCredentialsKey = "deviceCredentials";
const char* const kDeviceIDKey = identitykeys::kDeviceId;
const char* const kPrivateKeyKey = identitykeys::kPrivateEncryptionKey;
const char* const kIotEndpointKey = identitykeys::kIotEndpoint;
const char* const kCredentialsListKey = "externalCredentialsList";

bool isObject(const cJSON* item) {
    return (item->type & 0xFF) == cJSON_Object;
}

}  // namespace

PVSerializableExternCredentials::PVSerializableExternCredentials(MemberName recordName)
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

PVSerializableExternCredentialsInfo::PVSerializableExternCredentialsInfo(MemberName recordName)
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

PVSerializableExtCredInfoArray::PVSerializableExtCredInfoArray()
    : CountedRecordArrayValueObj<PVSerializableExternCredentialsInfo>(kInfoListKey) {}

PVSerializableDeviceCredentials::PVSerializableDeviceCredentials()
    : SerializableObj(kDeviceCredentialsKey),
      mDeviceID(kDeviceIDKey),
      mPrivateKey(kPrivateKeyKey),
      mIotEndpoint(kIotEndpointKey) {}

std::vector<SerializableObj*> PVSerializableDeviceCredentials::members() {
    return {&mDeviceID, &mPrivateKey, &mIotEndpoint};
}

void PVSerializableDeviceCredentials::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

void PVSerializableDeviceCredentials::onDeserialize(cJSON* object) {
    if (!isObject(object))
        return;
    cJSON* record = cJSON_GetObjectItem(object, kDeviceCredentialsKey);
    if (record && isObject(record))
        deserializeMembers(record, members());
}

void PVSerializableDeviceCredentials::SerializeFields(void* jsonObject) {
    serialize(jsonObject);
}

bool PVSerializableDeviceCredentials::DeserializeFields(void* jsonObject) {
    if (jsonObject)
        onDeserialize(static_cast<cJSON*>(jsonObject));
    return true;
}

PVSerializableExtCredArray::PVSerializableExtCredArray()
    : RecordArrayValueObj<PVSerializableExternCredentials>(kCredentialsListKey) {}

void PVSerializableExtCredArray::SerializeFields(void* jsonObject) {
    if (jsonObject)
        onSerialize(static_cast<cJSON*>(jsonObject));
}

bool PVSerializableExtCredArray::DeserializeFields(void* jsonObject) {
    if (jsonObject)
        deserialize(jsonObject);
    return true;
}

}  // namespace Authentication
}  // namespace PVMessageBus
