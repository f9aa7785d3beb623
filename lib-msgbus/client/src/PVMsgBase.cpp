#include "kavro/msgbus/PVMsgBase.h"

namespace PVMessageBus {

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
