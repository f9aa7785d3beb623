// The system status messages: where the computer is, what powers it,
// whether it reaches the internet, whether it went to sleep or woke, and the
// user-interface language. Status messages on topics under
// "kavro/system/status/" that nobody answers. Built, published and destroyed
// by one thread; a received one is read on the receiving client's event
// thread. Unset members are not written; another class's "msgGUID" is
// refused.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBase.h"

namespace PVMessageBus {

// On "kavro/system/status/location": "CountryName", "ISOCountry".
class PVMsgSystemLocation : public PVMsgBase {
public:
    static const char* const msgGUID;  // "System::PVMsgSystemStatus::Location"

    PVMsgSystemLocation();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string CountryName() const { return mCountryName.getVal(); }
    void SetCountryName(std::string value) { mCountryName.setVal(std::move(value)); }
    std::string ISOCountry() const { return mISOCountry.getVal(); }
    void SetISOCountry(std::string value) { mISOCountry.setVal(std::move(value)); }

private:
    StringValueObj mCountryName;
    StringValueObj mISOCountry;
};

// On "kavro/system/status/powersource": "PowerSource", BATTERY or AC.
class PVMsgSystemPowerSource : public PVMsgBase {
public:
    static const char* const msgGUID;  // "System::PVMsgSystemStatus::Power"
    static const char* const BATTERY;  // "BATTERY"
    static const char* const AC;       // "AC"

    PVMsgSystemPowerSource();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string PowerSource() const { return mPowerSource.getVal(); }
    void SetPowerSource(std::string value) { mPowerSource.setVal(std::move(value)); }

private:
    StringValueObj mPowerSource;
};

// On "kavro/system/status/internet": whether the computer reaches the
// internet. Its users set and read the member directly.
class PVMsgInternetConnected : public PVMsgBase {
public:
    static const char* const msgGUID;  // "System::PVMsgSystemStatus::Internet"

    PVMsgInternetConnected();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    BoolValueObj InternetConnected;  // "InternetConnected"
};

// On "kavro/system/status/sleep": "DidWake" true when the computer has woken,
// false when it goes to sleep.
class PVMsgSleepStateChanged : public PVMsgBase {
public:
    static const char* const msgGUID;  // "System::PVMsgSystemStatus::Sleep"

    PVMsgSleepStateChanged();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    bool DidWake() const { return mDidWake.getVal(); }
    void SetDidWake(bool value) { mDidWake.setVal(value); }

private:
    BoolValueObj mDidWake;
};

// On "kavro/system/status/language" (published retained): "UILanguage", the
// locale name, as "de_DE". Identity "System::PVMsgSystemLanguage".
class PVMsgSystemLanguage : public PVMsgBase {
public:
    PVMsgSystemLanguage();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string UILanguage() const { return mUILanguage.getVal(); }
    void SetUILanguage(std::string value) { mUILanguage.setVal(std::move(value)); }

private:
    StringValueObj mUILanguage;
};

}  // namespace PVMessageBus
