// The push service's bus messages.
#include "kavro/messages/push/PushNotificationMsgs.h"

#include "kavro/messages/push/PushTopics.h"

namespace PVMessageBus {
namespace PushNotificationMsgs {

namespace {

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

PVMsgNotificationBase::PVMsgNotificationBase() : mRead("read"), mNotificationPriority("priority") {
    mRead.setVal(false);
    mNotificationPriority.setVal(4);
}
bool PVMsgNotificationBase::DeserializeFields(void* jsonObject) {
    const bool ok = PVMsgBase::DeserializeFields(jsonObject);
    mPriority = IntValueObj("priority");
    return ok;
}
void PVMsgNotificationBase::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mRead, &mNotificationPriority});
}
void PVMsgNotificationBase::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mRead, &mNotificationPriority});
}

PVMsgMediaNotification::PVMsgMediaNotification()
    : mMediaId("id"),
      mKumi("kumi"),
      mResource("resource"),
      mSubResource("sub_resource"),
      mOperation("operation"),
      mDate("date") {}
std::string PVMsgMediaNotification::GetMsgGuid() {
    return "NotificationService::PVMsgMediaNotification";
}
std::string PVMsgMediaNotification::Topic() {
    return kavro::topics::push::kMediaSync;
}
bool PVMsgMediaNotification::DeserializeFields(void* jsonObject) {
    const bool ok = PVMsgNotificationBase::DeserializeFields(jsonObject);
    mMsgId = StringValueObj("id");
    return ok;
}
void PVMsgMediaNotification::SerializeUniqueFields(void* jsonObject) {
    PVMsgNotificationBase::SerializeUniqueFields(jsonObject);
    serializeMembers(asJson(jsonObject), {&mMediaId, &mKumi, &mResource, &mSubResource, &mOperation, &mDate});
}
void PVMsgMediaNotification::DeserializeUniqueFields(void* jsonObject) {
    PVMsgNotificationBase::DeserializeUniqueFields(jsonObject);
    deserializeMembers(asJson(jsonObject), {&mMediaId, &mKumi, &mResource, &mSubResource, &mOperation, &mDate});
}

PVMsgNotificationHandled::PVMsgNotificationHandled() : mDate("date"), mTopicHandled("topicHandled") {}
std::string PVMsgNotificationHandled::GetMsgGuid() {
    return "NotificationService::PVMsgMediaNotificationHandled";
}
std::string PVMsgNotificationHandled::Topic() {
    return kavro::topics::push::kHandled;
}
void PVMsgNotificationHandled::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mDate, &mTopicHandled});
}
void PVMsgNotificationHandled::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mDate, &mTopicHandled});
}

std::string PVMsgBillingNotificationCreate::GetMsgGuid() {
    return "NotificationService::PVMsgBillingNotificationCreate";
}
std::string PVMsgBillingNotificationCreate::Topic() {
    return kavro::topics::push::kIdentityKavroplusWelcomeNotification;
}

PVMsgBillingNotificationExpire::PVMsgBillingNotificationExpire() : mDate("date"), mExpireDate("expire_date") {}
std::string PVMsgBillingNotificationExpire::GetMsgGuid() {
    return "NotificationService::PVMsgBillingNotificationExpire";
}
std::string PVMsgBillingNotificationExpire::Topic() {
    return kavro::topics::push::kIdentityKavroplusExpiresNDaysNotification;
}
void PVMsgBillingNotificationExpire::SerializeUniqueFields(void* jsonObject) {
    PVMsgNotificationBase::SerializeUniqueFields(jsonObject);
    serializeMembers(asJson(jsonObject), {&mDate, &mExpireDate});
}
void PVMsgBillingNotificationExpire::DeserializeUniqueFields(void* jsonObject) {
    PVMsgNotificationBase::DeserializeUniqueFields(jsonObject);
    deserializeMembers(asJson(jsonObject), {&mDate, &mExpireDate});
}

PVMsgBillingNotificationCCExpire::PVMsgBillingNotificationCCExpire() : mCancelled("cancelled") {}
std::string PVMsgBillingNotificationCCExpire::GetMsgGuid() {
    return "NotificationService::PVMsgBillingNotificationCCExpire";
}
std::string PVMsgBillingNotificationCCExpire::Topic() {
    return kavro::topics::push::kIdentityKavroplusExpiringCCNotification;
}
void PVMsgBillingNotificationCCExpire::SerializeUniqueFields(void* jsonObject) {
    PVMsgNotificationBase::SerializeUniqueFields(jsonObject);
    mCancelled.serialize(jsonObject);
}
void PVMsgBillingNotificationCCExpire::DeserializeUniqueFields(void* jsonObject) {
    PVMsgNotificationBase::DeserializeUniqueFields(jsonObject);
    mCancelled.deserialize(jsonObject);
}

std::string PVMsgBillingNotificationSuspended::GetMsgGuid() {
    return "NotificationService::PVMsgBillingNotificationSuspended";
}
std::string PVMsgBillingNotificationSuspended::Topic() {
    return kavro::topics::push::kIdentityKavroplusSuspendedNotification;
}

PVMsgBillingNotificationUserCancel::PVMsgBillingNotificationUserCancel() : mEndDate("service_end_date") {}
std::string PVMsgBillingNotificationUserCancel::GetMsgGuid() {
    return "NotificationService::PVMsgBillingNotificationUserCancel";
}
std::string PVMsgBillingNotificationUserCancel::Topic() {
    return kavro::topics::push::kIdentityKavroplusUserCancel;
}
void PVMsgBillingNotificationUserCancel::SerializeUniqueFields(void* jsonObject) {
    PVMsgNotificationBase::SerializeUniqueFields(jsonObject);
    mEndDate.serialize(jsonObject);
}
void PVMsgBillingNotificationUserCancel::DeserializeUniqueFields(void* jsonObject) {
    PVMsgNotificationBase::DeserializeUniqueFields(jsonObject);
    mEndDate.deserialize(jsonObject);
}

std::string PVMsgBillingNotificationEndSubscription::GetMsgGuid() {
    return "NotificationService::PVMsgBillingNotificationEndSubscription";
}
std::string PVMsgBillingNotificationEndSubscription::Topic() {
    return kavro::topics::push::kIdentityKavroplusEndSubscription;
}

std::string PVMsgBillingNotificationResubscribe::GetMsgGuid() {
    return "NotificationService::PVMsgBillingNotificationResubscribe";
}
std::string PVMsgBillingNotificationResubscribe::Topic() {
    return kavro::topics::push::kIdentityKavroplusResubscribe;
}

std::string PVMsgBillingNotificationUndoCancel::GetMsgGuid() {
    return "NotificationService::PVMsgBillingNotificationUndoCancel";
}
std::string PVMsgBillingNotificationUndoCancel::Topic() {
    return kavro::topics::push::kIdentityKavroplusUndoCancel;
}

}  // namespace PushNotificationMsgs
}  // namespace PVMessageBus
