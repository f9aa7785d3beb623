// The result record that many replies carry, under "ReturnCode".
#pragma once

#include <string>

#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {

class PVMsgReturnCode : public SerializableObj {
public:
    explicit PVMsgReturnCode(MemberName valueName = "ReturnCode");

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    int Code() const { return mCode.getVal(); }
    void SetCode(int code) { mCode.setVal(code); }
    std::string DebugMessage() const { return mDebugMessage.getVal(); }
    void SetDebugMessage(std::string text) { mDebugMessage.setVal(std::move(text)); }
    std::string CallStack() const { return mCallStack.getVal(); }
    void SetCallStack(std::string text) { mCallStack.setVal(std::move(text)); }

private:
    IntValueObj mCode;
    StringValueObj mDebugMessage;
    StringValueObj mCallStack;
};

}  // namespace PVMessageBus
