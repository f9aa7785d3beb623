// Base of every bus message: the fixed header and the class identity.
#pragma once

#include <string>
#include <vector>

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

    // True for a class whose text carries secrets (tokens, passwords, account
    // data): the bus client logs its LogString() in place of its text.
    bool HasSecretMembers() const { return !mSecretKeys.empty(); }
    // The text as SerializeAsString() writes it, with the value of every
    // member named by a secret key, at any depth (nested records and list
    // elements too), shown as the string "***". Keys compare ignoring case,
    // as the readers do.
    std::string LogString();

protected:
    // The keys of the class's secret members; the wire text is unchanged.
    void SetSecretKeys(std::vector<std::string> keys) { mSecretKeys = std::move(keys); }

    StringValueObj mSender;
    StringValueObj mMsgId;
    StringValueObj mReplyTopic;
    StringValueObj mVersion;
    IntValueObj mPriority;
    std::vector<std::string> mSecretKeys;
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
