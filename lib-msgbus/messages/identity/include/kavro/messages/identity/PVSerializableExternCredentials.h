// The credentials of an outside service linked to the user's account: the
// user's tokens at that service, and the client registration that goes with
// them. The identity service's authentication status carries a list of the
// latter; the external-credentials request carries the former on its own.
//
// Records are value objects of the bus's message model: a copy keeps every
// member with its value and set flag, a record is used by one thread at a
// time, nothing here talks to the bus or writes a log. Tokens and secrets are
// carried as plain text: never log the records' JSON (the messages that carry
// them mask them in their LogString()).
#pragma once

#include <string>
#include <vector>

#include "kavro/msgbus/PVSerializableObj.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {
namespace Authentication {

// The user's credentials at one outside service, record name
// "externalCredentials". Always set: written as an empty object when none of
// its members is set. As a text of its own, SerializeFields adds the record
// under its name to the root, while DeserializeFields reads the members from
// the root object itself (returns true).
class PVSerializableExternCredentials : public PVSerializableObj, public SerializableObj {
public:
    explicit PVSerializableExternCredentials(MemberName recordName = "externalCredentials");

    bool isSet() const override { return true; }
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    void SerializeFields(void* jsonObject) override;
    bool DeserializeFields(void* jsonObject) override;

    std::string GetServiceName() const { return mServiceName.getVal(); }
    void SetServiceName(std::string value) { mServiceName.setVal(std::move(value)); }
    // The share object sends an empty text.
    std::string GetUserID() const { return mUserID.getVal(); }
    void SetUserID(std::string value) { mUserID.setVal(std::move(value)); }
    std::string GetAccessToken() const { return mAccessToken.getVal(); }
    void SetAccessToken(std::string value) { mAccessToken.setVal(std::move(value)); }
    std::string GetRefreshToken() const { return mRefreshToken.getVal(); }
    void SetRefreshToken(std::string value) { mRefreshToken.setVal(std::move(value)); }
    std::string GetCredentialUsage() const { return mCredentialUsage.getVal(); }
    void SetCredentialUsage(std::string value) { mCredentialUsage.setVal(std::move(value)); }

private:
    std::vector<SerializableObj*> members();

    StringValueObj mServiceName;
    StringValueObj mUserID;
    StringValueObj mAccessToken;
    StringValueObj mRefreshToken;
    StringValueObj mCredentialUsage;
};

// One linked outside service, record name "externalCredentialsInfo" (the name
// does not show inside a list). Set only when both the client id and the
// client secret are set: a list leaves out an element that lacks either.
// Written as "serviceName", "clientID", "clientSecret", then the nested
// "externalCredentials" object. The copy takes the record name, the nested
// record through its own copy and the three strings with their set flags.
class PVSerializableExternCredentialsInfo : public SerializableObj {
public:
    explicit PVSerializableExternCredentialsInfo(MemberName recordName = "externalCredentialsInfo");

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    std::string GetServiceName() const { return mServiceName.getVal(); }
    void SetServiceName(std::string value) { mServiceName.setVal(std::move(value)); }
    std::string GetClientID() const { return mClientID.getVal(); }
    void SetClientID(std::string value) { mClientID.setVal(std::move(value)); }
    std::string GetClientSecret() const { return mClientSecret.getVal(); }
    void SetClientSecret(std::string value) { mClientSecret.setVal(std::move(value)); }

    // The user's tokens at that service.
    PVSerializableExternCredentials externalCredentials;

private:
    std::vector<SerializableObj*> members();

    StringValueObj mServiceName;
    StringValueObj mClientID;
    StringValueObj mClientSecret;
};

// The authentication status's list of linked services, key
// "externalServicesCredentialsInfo". Written once filled, one object per
// complete element; reading makes a fresh record of every element and
// appends it.
class PVSerializableExtCredInfoArray : public CountedRecordArrayValueObj<PVSerializableExternCredentialsInfo> {
public:
    PVSerializableExtCredInfoArray();
};

// The push link's device credentials, record name "deviceCredentials". No
// message carries it. Always set; written as an object with the members that
// are set. Reading, also as a text of its own, looks for the object
// "deviceCredentials" inside the given one (nothing is read without it).
class PVSerializableDeviceCredentials : public PVSerializableObj, public SerializableObj {
public:
    PVSerializableDeviceCredentials();

    bool isSet() const override { return true; }
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* object) override;

    void SerializeFields(void* jsonObject) override;
    bool DeserializeFields(void* jsonObject) override;

    std::string GetDeviceID() const { return mDeviceID.getVal(); }
    void SetDeviceID(std::string value) { mDeviceID.setVal(std::move(value)); }
    std::string GetPrivateEncryptionKey() const { return mPrivateKey.getVal(); }
    void SetPrivateEncryptionKey(std::string value) { mPrivateKey.setVal(std::move(value)); }
    std::string GetIotEndpoint() const { return mIotEndpoint.getVal(); }
    void SetIotEndpoint(std::string value) { mIotEndpoint.setVal(std::move(value)); }

private:
    std::vector<SerializableObj*> members();

    StringValueObj mDeviceID;
    StringValueObj mPrivateKey;
    StringValueObj mIotEndpoint;
};

// A list of external-credentials records that also stands as a text of its
// own, under the key "externalCredentialsList". No message carries it. As a
// text, the array is written also when empty; a text without the key reads
// as an empty list.
class PVSerializableExtCredArray : public PVSerializableObj,
                                   public RecordArrayValueObj<PVSerializableExternCredentials> {
public:
    PVSerializableExtCredArray();

    void SerializeFields(void* jsonObject) override;
    bool DeserializeFields(void* jsonObject) override;
};

}  // namespace Authentication
}  // namespace PVMessageBus
