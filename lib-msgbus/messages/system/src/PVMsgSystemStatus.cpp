#include "kavro/messages/system/PVMsgSystemStatus.h"

#include "kavro/messages/system/SystemTopics.h"

namespace PVMessageBus {

namespace {

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

const char* const PVMsgSystemLocation::msgGUID = "System::PVMsgSystemStatus::Location";
const char* const PVMsgSystemPowerSource::msgGUID = "System::PVMsgSystemStatus::Power";
const char* const PVMsgSystemPowerSource::BATTERY = "BATTERY";
const char* const PVMsgSystemPowerSource::AC = "AC";
const char* const PVMsgInternetConnected::msgGUID = "System::PVMsgSystemStatus::Internet";
const char* const PVMsgSleepStateChanged::msgGUID = "System::PVMsgSystemStatus::Sleep";

PVMsgSystemLocation::PVMsgSystemLocation() : mCountryName("CountryName"), mISOCountry("ISOCountry") {}
std::string PVMsgSystemLocation::GetMsgGuid() {
    return msgGUID;
}
std::string PVMsgSystemLocation::Topic() {
    return kavro::topics::system::kLocation;
}
void PVMsgSystemLocation::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mCountryName, &mISOCountry});
}
void PVMsgSystemLocation::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mCountryName, &mISOCountry});
}

PVMsgSystemPowerSource::PVMsgSystemPowerSource() : mPowerSource("PowerSource") {}
std::string PVMsgSystemPowerSource::GetMsgGuid() {
    return msgGUID;
}
std::string PVMsgSystemPowerSource::Topic() {
    return kavro::topics::system::kPowersource;
}
void PVMsgSystemPowerSource::SerializeUniqueFields(void* jsonObject) {
    mPowerSource.serialize(jsonObject);
}
void PVMsgSystemPowerSource::DeserializeUniqueFields(void* jsonObject) {
    mPowerSource.deserialize(jsonObject);
}

PVMsgInternetConnected::PVMsgInternetConnected() : InternetConnected("InternetConnected") {}
std::string PVMsgInternetConnected::GetMsgGuid() {
    return msgGUID;
}
std::string PVMsgInternetConnected::Topic() {
    return kavro::topics::system::kInternet;
}
void PVMsgInternetConnected::SerializeUniqueFields(void* jsonObject) {
    InternetConnected.serialize(jsonObject);
}
void PVMsgInternetConnected::DeserializeUniqueFields(void* jsonObject) {
    InternetConnected.deserialize(jsonObject);
}

PVMsgSleepStateChanged::PVMsgSleepStateChanged() : mDidWake("DidWake") {}
std::string PVMsgSleepStateChanged::GetMsgGuid() {
    return msgGUID;
}
std::string PVMsgSleepStateChanged::Topic() {
    return kavro::topics::system::kSleep;
}
void PVMsgSleepStateChanged::SerializeUniqueFields(void* jsonObject) {
    mDidWake.serialize(jsonObject);
}
void PVMsgSleepStateChanged::DeserializeUniqueFields(void* jsonObject) {
    mDidWake.deserialize(jsonObject);
}

PVMsgSystemLanguage::PVMsgSystemLanguage() : mUILanguage("UILanguage") {}
std::string PVMsgSystemLanguage::GetMsgGuid() {
    return "System::PVMsgSystemLanguage";
}
std::string PVMsgSystemLanguage::Topic() {
    return kavro::topics::system::kLanguage;
}
void PVMsgSystemLanguage::SerializeUniqueFields(void* jsonObject) {
    mUILanguage.serialize(jsonObject);
}
void PVMsgSystemLanguage::DeserializeUniqueFields(void* jsonObject) {
    mUILanguage.deserialize(jsonObject);
}

}  // namespace PVMessageBus
