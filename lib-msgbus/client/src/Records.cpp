#include "kavro/msgbus/PVMsgProgress.h"
#include "kavro/msgbus/PVMsgReturnCode.h"

namespace PVMessageBus {

PVMsgReturnCode::PVMsgReturnCode(MemberName valueName)
    : SerializableObj(std::move(valueName)), mCode("Code"), mDebugMessage("DebugMessage"), mCallStack("CallStack") {}

bool PVMsgReturnCode::isSet() const {
    return mCode.isSet() || mDebugMessage.isSet() || mCallStack.isSet();
}

void PVMsgReturnCode::onSerialize(cJSON* parent) {
    cJSON* object = addRecordObject(parent, mValueName);
    mCode.serialize(object);
    mDebugMessage.serialize(object);
    mCallStack.serialize(object);
}

void PVMsgReturnCode::onDeserialize(cJSON* member) {
    if ((member->type & 0xFF) != cJSON_Object)
        return;
    mCode.deserialize(member);
    mDebugMessage.deserialize(member);
    mCallStack.deserialize(member);
}

PVMsgProgress::PVMsgProgress(MemberName valueName)
    : SerializableObj(std::move(valueName)), mNumerator("numerator"), mDenominator("denominator") {
    mDenominator.setVal(1);
}

bool PVMsgProgress::isSet() const {
    return mNumerator.isSet();
}

void PVMsgProgress::onSerialize(cJSON* parent) {
    cJSON* object = addRecordObject(parent, mValueName);
    mNumerator.serialize(object);
    mDenominator.serialize(object);
}

void PVMsgProgress::onDeserialize(cJSON* member) {
    if ((member->type & 0xFF) != cJSON_Object)
        return;
    mNumerator.deserialize(member);
    mDenominator.deserialize(member);
}

}  // namespace PVMessageBus
