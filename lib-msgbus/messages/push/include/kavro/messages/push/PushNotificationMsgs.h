// The push service's bus messages: the media and billing notifications it
// publishes when the cloud reports one, and the note of another component
// that it handled a media notification.
//
// Value objects: built, published and destroyed by one thread; a received
// one is read on the receiving client's event thread. A member never set is
// not written; a JSON null or an absent key leaves a member as it was; a
// "msgGUID" other than the class identity is refused. QoS 2, not retained.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {
namespace PushNotificationMsgs {

// Every notification: "read" (false) and "priority" (4) after the header,
// before the class's own members. The priority is this member, not the
// header's.
class PVMsgNotificationBase : public PVMsgBase {
public:
    PVMsgNotificationBase();
    int GetPriority() override { return mNotificationPriority.getVal(); }
    void SetPriority(int priority) override { mNotificationPriority.setVal(priority); }
    // The header's "priority" key is this class's member: the header's own
    // stays unset, so that a text read and written again is the same.
    bool DeserializeFields(void* jsonObject) override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;
    bool GetIsRead() const { return mRead.getVal(); }
    void SetIsRead(bool read) { mRead.setVal(read); }

protected:
    BoolValueObj mRead;
    IntValueObj mNotificationPriority;
};

class PVMsgMediaNotification : public PVMsgNotificationBase {
public:
    PVMsgMediaNotification();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    // "id" is the media id, not the header's message id, which stays unset.
    bool DeserializeFields(void* jsonObject) override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;
    std::string GetMediaID() const { return mMediaId.getVal(); }
    void SetMediaID(std::string v) { mMediaId.setVal(std::move(v)); }
    std::string GetKumi() const { return mKumi.getVal(); }
    void SetKumi(std::string v) { mKumi.setVal(std::move(v)); }
    std::string GetResource() const { return mResource.getVal(); }
    void SetResource(std::string v) { mResource.setVal(std::move(v)); }
    // Empty when never set.
    std::string GetSubResource() const { return mSubResource.isSet() ? mSubResource.getVal() : std::string(); }
    void SetSubResource(std::string v) { mSubResource.setVal(std::move(v)); }
    std::string GetOperation() const { return mOperation.getVal(); }
    void SetOperation(std::string v) { mOperation.setVal(std::move(v)); }
    std::string GetDate() const { return mDate.getVal(); }
    void SetDate(std::string v) { mDate.setVal(std::move(v)); }

private:
    StringValueObj mMediaId, mKumi, mResource, mSubResource, mOperation, mDate;
};

// Not a notification: no "read", the header's "priority". Its class
// identity names a media notification; receivers check that exact text.
class PVMsgNotificationHandled : public PVMsgBase {
public:
    PVMsgNotificationHandled();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;
    std::string GetDate() const { return mDate.getVal(); }
    void SetDate(std::string v) { mDate.setVal(std::move(v)); }
    std::string GetTopicHandled() const { return mTopicHandled.getVal(); }
    void SetTopicHandled(std::string v) { mTopicHandled.setVal(std::move(v)); }

private:
    StringValueObj mDate, mTopicHandled;
};

class PVMsgBillingNotificationCreate : public PVMsgNotificationBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

class PVMsgBillingNotificationExpire : public PVMsgNotificationBase {
public:
    PVMsgBillingNotificationExpire();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;
    std::string GetDate() const { return mDate.getVal(); }
    void SetDate(std::string v) { mDate.setVal(std::move(v)); }
    std::string GetExpireDate() const { return mExpireDate.getVal(); }
    void SetExpireDate(std::string v) { mExpireDate.setVal(std::move(v)); }

private:
    StringValueObj mDate, mExpireDate;
};

class PVMsgBillingNotificationCCExpire : public PVMsgNotificationBase {
public:
    PVMsgBillingNotificationCCExpire();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;
    bool GetCancelled() const { return mCancelled.getVal(); }
    void SetCancelled(bool v) { mCancelled.setVal(v); }

private:
    BoolValueObj mCancelled;
};

class PVMsgBillingNotificationSuspended : public PVMsgNotificationBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

class PVMsgBillingNotificationUserCancel : public PVMsgNotificationBase {
public:
    PVMsgBillingNotificationUserCancel();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;
    std::string GetEndDate() const { return mEndDate.getVal(); }
    void SetEndDate(std::string v) { mEndDate.setVal(std::move(v)); }

private:
    StringValueObj mEndDate;
};

class PVMsgBillingNotificationEndSubscription : public PVMsgNotificationBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

class PVMsgBillingNotificationResubscribe : public PVMsgNotificationBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

class PVMsgBillingNotificationUndoCancel : public PVMsgNotificationBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

}  // namespace PushNotificationMsgs
}  // namespace PVMessageBus
