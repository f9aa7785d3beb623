// JSON keys that more than one identity record or message uses.
#pragma once

namespace PVMessageBus {
namespace Authentication {
namespace identitykeys {

const char* const kServiceName = "serviceName";
const char* const kAccessToken = "access_token";
const char* const kRefreshToken = "refresh_token";
const char* const kClientSecret = "clientSecret";
const char* const kFirstName = "first_name";
const char* const kLastName = "last_name";
const char* const kAccountType = "account_type";
const char* const kDeviceId = "device_id";
const char* const kPrivateEncryptionKey = "private_encryption_key";
const char* const kIotEndpoint = "iot_endpoint";

}  // namespace identitykeys
}  // namespace Authentication
}  // namespace PVMessageBus
