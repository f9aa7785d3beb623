#include "kavro/msgbus/PVMsgBase.h"

#include <strings.h>

namespace PVMessageBus {

namespace {

bool isSecretKey(const char* key, const std::vector<std::string>& secretKeys) {
    if (!key)
        return false;
    for (const std::string& secret : secretKeys) {
        if (strcasecmp(key, secret.c_str()) == 0)
            return true;
    }
    return false;
}

// The string "***" under the key of `member`.
cJSON* maskedMember(const cJSON* member) {
    cJSON* holder = cJSON_CreateObject();
    if (!holder)
        return nullptr;
    cJSON_AddItemToObject(holder, member->string, cJSON_CreateString("***"));
    cJSON* masked = cJSON_DetachItemFromArray(holder, 0);
    cJSON_Delete(holder);
    return masked;
}

// Replaces the values of secret members in the object or array, and in
// every object and array below it.
void maskSecrets(cJSON* item, const std::vector<std::string>& secretKeys) {
    const bool isObject = (item->type & 0xFF) == cJSON_Object;
    int index = 0;
    for (cJSON* child = item->child; child; ++index) {
        cJSON* next = child->next;
        if (isObject && isSecretKey(child->string, secretKeys)) {
            if (cJSON* masked = maskedMember(child)) {
                cJSON_ReplaceItemInArray(item, index, masked);
            } else {
                // Out of memory: drop the member rather than show it.
                cJSON_DeleteItemFromArray(item, index--);
            }
        } else {
            maskSecrets(child, secretKeys);
        }
        child = next;
    }
}

}  // namespace

PVMsgBase::PVMsgBase()
    : mSender("sender"), mMsgId("id"), mReplyTopic("replyTopic"), mVersion("version"), mPriority("priority") {}

void PVMsgBase::SerializeFields(void* jsonObject) {
    cJSON* object = static_cast<cJSON*>(jsonObject);
    if (!object)
        return;
    std::string guid = GetMsgGuid();
    if (!guid.empty())
        cJSON_AddItemToObject(object, "msgGUID", cJSON_CreateString(guid.c_str()));
    for (StringValueObj* header : {&mMsgId, &mSender, &mReplyTopic, &mVersion}) {
        if (!header->getVal().empty())
            header->serialize(object);
    }
    mPriority.serialize(object);
    SerializeUniqueFields(object);
}

bool PVMsgBase::DeserializeFields(void* jsonObject) {
    cJSON* object = static_cast<cJSON*>(jsonObject);
    if (!object)
        return false;
    mMsgId.deserialize(object);
    mSender.deserialize(object);
    mReplyTopic.deserialize(object);
    mVersion.deserialize(object);
    mPriority.deserialize(object);

    cJSON* guid = cJSON_GetObjectItem(object, "msgGUID");
    if (guid) {
        if ((guid->type & 0xFF) != cJSON_String)
            return false;
        if (GetMsgGuid() != guid->valuestring)
            return false;
    }
    DeserializeUniqueFields(object);
    return true;
}

std::string PVMsgBase::LogString() {
    cJSON* root = cJSON_CreateObject();
    if (!root)
        return std::string();
    {
        // The secrets are found in the tree: every value is made in it.
        SerializableObj::InPlacePrinting tree(false);
        SerializeFields(root);
    }
    maskSecrets(root, mSecretKeys);
    return printAndDelete(root);
}

std::string PVMsgBase::ReplyTopic() {
    return mReplyTopic.getVal();
}
void PVMsgBase::SetReplyTopic(std::string topic) {
    mReplyTopic.setVal(std::move(topic));
}
std::string PVMsgBase::GetVersion() {
    return mVersion.getVal();
}
void PVMsgBase::SetVersion(std::string version) {
    mVersion.setVal(std::move(version));
}
int PVMsgBase::GetPriority() {
    return mPriority.getVal();
}
void PVMsgBase::SetPriority(int priority) {
    mPriority.setVal(priority);
}
void PVMsgBase::SerializeUniqueFields(void*) {}
void PVMsgBase::DeserializeUniqueFields(void*) {}

}  // namespace PVMessageBus
