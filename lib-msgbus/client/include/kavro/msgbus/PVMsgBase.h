// Base of every bus message: the fixed header and the class identity.
#pragma once

#include <string>

#include "kavro/msgbus/PVSerializableObj.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {

class PVMsgBase : public PVSerializableObj {
public:
    PVMsgBase();
    ~PVMsgBase() override = default;

    // Writes "msgGUID", "id", "sender", "replyTopic", "version", "priority"
    // (each only when it has a value), then the class's own members.
    void SerializeFields(void* jsonObject) override;
    // Reads the header, checks "msgGUID" against GetMsgGuid() (a missing one
    // passes, one that is not a string or differs fails), then the class's
    // own members.
    bool DeserializeFields(void* jsonObject) override;

    // The class identity: the service word, "::" and the class name.
    virtual std::string GetMsgGuid() = 0;
    // The topic the message is published on.
    virtual std::string Topic() = 0;

    virtual std::string ReplyTopic();
    virtual void SetReplyTopic(std::string topic);
    virtual std::string GetVersion();
    virtual void SetVersion(std::string version);
    virtual int GetPriority();
    virtual void SetPriority(int priority);

    // Each message class writes and reads its own members here.
    virtual void SerializeUniqueFields(void* jsonObject);
    virtual void DeserializeUniqueFields(void* jsonObject);

    std::string GetMsgId() const { return mMsgId.getVal(); }
    void SetMsgId(std::string id) { mMsgId.setVal(std::move(id)); }
    std::string Sender() const { return mSender.getVal(); }
    void SetSender(std::string sender) { mSender.setVal(std::move(sender)); }

    // True for a class whose text carries secrets (tokens, passwords): the
    // bus client publishes it without writing its text to the log.
    bool CarriesSecrets() const { return mCarriesSecrets; }

protected:
    void SetCarriesSecrets(bool secret) { mCarriesSecrets = secret; }

    StringValueObj mSender;
    StringValueObj mMsgId;
    StringValueObj mReplyTopic;
    StringValueObj mVersion;
    IntValueObj mPriority;
    bool mCarriesSecrets = false;
};

// A message whose topic is decided at run time (the reply topic of a request).
class PVMsgReplyBase : public PVMsgBase {
public:
    std::string Topic() override { return mTopic; }
    virtual void SetTopic(std::string topic) { mTopic = std::move(topic); }

protected:
    std::string mTopic;
};

}  // namespace PVMessageBus
