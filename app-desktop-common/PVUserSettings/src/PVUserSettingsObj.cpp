#include "kavro/appcommon/PVUserSettingsObj.h"

#include "PVUserSettings_Linux.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/compat/Bundle.h"

std::mutex PVUserSettingsObj::sInstancesLock;
std::unordered_map<std::string, std::shared_ptr<PVUserSettingsObj>> PVUserSettingsObj::mAppInstances;

std::shared_ptr<PVUserSettingsObj> PVUserSettingsObj::SpecificSettings(const std::string& suite) {
    std::lock_guard<std::mutex> hold(sInstancesLock);
    auto found = mAppInstances.find(suite);
    if (found != mAppInstances.end()) {
        return found->second;
    }
    std::shared_ptr<PVUserSettingsObj> made = CreatePlatformUserSetting(suite);
    mAppInstances.emplace(suite, made);
    return made;
}

std::shared_ptr<PVUserSettingsObj> PVUserSettingsObj::DefaultSettings() {
    return SpecificSettings(DefaultHostName());
}

std::string PVUserSettingsObj::DefaultHostName() {
    const std::string id = kavro::compat::MainBundle().identifier;
    return id.empty() ? std::string("Kavro.UnitTest") : id;
}

std::shared_ptr<PVUserSettingsObj> PVUserSettingsObj::CreatePlatformUserSetting(const std::string& suite) {
    return std::make_shared<PVUserSettings_Linux>(suite);
}

std::shared_ptr<PVUserSettingsObj> GetActiveSettingsObj() {
    return PVUserSettingsObj::SpecificSettings(kSettings_MacSuiteName);
}
