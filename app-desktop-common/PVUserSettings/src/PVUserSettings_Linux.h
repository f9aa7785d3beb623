// Settings of one suite kept in the user-defaults files of
// kavro/compat/UserDefaults.h.
#pragma once

#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/compat/UserDefaults.h"

class PVUserSettings_Linux : public PVUserSettingsObj {
public:
    explicit PVUserSettings_Linux(const std::string& suite);
    // The suite of DefaultHostName().
    PVUserSettings_Linux();

    using PVUserSettingsObj::SetDefaultValueForKey;
    using PVUserSettingsObj::SetValueForKey;

    void Synchronize() override;
    void Reset() override;
    void RemoveValueForKey(const std::string& key) override;
    bool ValueExistsForKey(const std::string& key) override;
    bool ValueForKeyBool(const std::string& key) override;
    void SetValueForKey(const std::string& key, bool value) override;
    void SetDefaultValueForKey(const std::string& key, bool value) override;
    int ValueForKeyInt(const std::string& key) override;
    void SetValueForKey(const std::string& key, int value) override;
    void SetDefaultValueForKey(const std::string& key, int value) override;
    float ValueForKeyFloat(const std::string& key) override;
    void SetValueForKey(const std::string& key, float value) override;
    void SetDefaultValueForKey(const std::string& key, float value) override;
    std::string ValueForKeyString(const std::string& key) override;
    void SetValueForKey(const std::string& key, const std::string& value) override;
    void SetDefaultValueForKey(const std::string& key, const std::string& value) override;
    const unsigned char* ValueForKeyData(const std::string& key, unsigned long* length) override;
    void SetValueForKey(const std::string& key, unsigned long length, const void* bytes) override;
    void SetDefaultValueForKey(const std::string& key, unsigned long length, const void* bytes) override;

private:
    kavro::compat::UserDefaultsSuite mDefaults;
};

// Conversions of a stored value to the typed reads, as the preferences of
// the platform make them (a text "YES" reads as true, "12abc" as 12, ...).
namespace PVUserSettingsConvert {
bool ToBool(const kavro::compat::DefaultsValue& v);
int ToInt(const kavro::compat::DefaultsValue& v);
float ToFloat(const kavro::compat::DefaultsValue& v);
std::string ToString(const kavro::compat::DefaultsValue& v);
// A float stored as the real number of its shortest decimal text.
kavro::compat::DefaultsValue FromFloat(float f);
}  // namespace PVUserSettingsConvert
