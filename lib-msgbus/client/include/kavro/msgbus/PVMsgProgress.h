// A progress record: numerator over denominator (1 unless set).
#pragma once

#include <string>

#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {

class PVMsgProgress : public SerializableObj {
public:
    explicit PVMsgProgress(MemberName valueName = "progress");

    // Follows the numerator alone.
    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    double getNumerator() const { return mNumerator.getVal(); }
    void setNumerator(double value) { mNumerator.setVal(value); }
    double getDenominator() const { return mDenominator.getVal(); }
    void setDenominator(double value) { mDenominator.setVal(value); }

private:
    FloatingPtValueObj mNumerator;
    FloatingPtValueObj mDenominator;
};

}  // namespace PVMessageBus
