// Typed key/value user settings, grouped in named suites and kept in the
// user's preferences. Every read goes to storage and every change is written
// at once, so all components (and processes) of a user see one another's
// settings. Absent values read as false, 0, 0.0, empty text or no data.
//
// One shared object per suite: SpecificSettings (and GetActiveSettingsObj for
// the desktop suite) always return the same object for a suite name.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class PVUserSettingsObj {
public:
    explicit PVUserSettingsObj(std::string appName) : mAppName(std::move(appName)) {}
    virtual ~PVUserSettingsObj() = default;

    PVUserSettingsObj(const PVUserSettingsObj&) = delete;
    PVUserSettingsObj& operator=(const PVUserSettingsObj&) = delete;

    // Writes pending changes to storage (changes are written at once anyway).
    virtual void Synchronize() = 0;
    // Drops anything the process holds in memory; stored values stay.
    virtual void Reset() = 0;
    virtual void RemoveValueForKey(const std::string& key) = 0;
    virtual bool ValueExistsForKey(const std::string& key) = 0;

    virtual bool ValueForKeyBool(const std::string& key) = 0;
    virtual void SetValueForKey(const std::string& key, bool value) = 0;
    virtual void SetDefaultValueForKey(const std::string& key, bool value) = 0;

    virtual int ValueForKeyInt(const std::string& key) = 0;
    virtual void SetValueForKey(const std::string& key, int value) = 0;
    virtual void SetDefaultValueForKey(const std::string& key, int value) = 0;

    virtual float ValueForKeyFloat(const std::string& key) = 0;
    virtual void SetValueForKey(const std::string& key, float value) = 0;
    virtual void SetDefaultValueForKey(const std::string& key, float value) = 0;

    // A stored number reads as its decimal text; empty for other kinds.
    virtual std::string ValueForKeyString(const std::string& key) = 0;
    virtual void SetValueForKey(const std::string& key, const std::string& value) = 0;
    virtual void SetDefaultValueForKey(const std::string& key, const std::string& value) = 0;

    // The stored bytes and their length (null and 0 when absent). The bytes
    // stay valid until the same thread reads the same key of this object
    // again.
    virtual const unsigned char* ValueForKeyData(const std::string& key, unsigned long* length) = 0;
    virtual void SetValueForKey(const std::string& key, unsigned long length, const void* bytes) = 0;
    virtual void SetDefaultValueForKey(const std::string& key, unsigned long length, const void* bytes) = 0;

    // A text literal is text, not a bool.
    void SetValueForKey(const std::string& key, const char* value) { SetValueForKey(key, std::string(value)); }
    void SetDefaultValueForKey(const std::string& key, const char* value) {
        SetDefaultValueForKey(key, std::string(value));
    }

    const std::string& AppName() const { return mAppName; }

    // The shared object of a suite, made on first request.
    static std::shared_ptr<PVUserSettingsObj> SpecificSettings(const std::string& suite);
    // SpecificSettings(DefaultHostName()).
    static std::shared_ptr<PVUserSettingsObj> DefaultSettings();
    // The running bundle's identifier, or "Kavro.UnitTest" without one.
    static std::string DefaultHostName();
    // A new object of the suite, not shared.
    static std::shared_ptr<PVUserSettingsObj> CreatePlatformUserSetting(const std::string& suite);

protected:
    std::string mAppName;

private:
    static std::mutex sInstancesLock;
    static std::unordered_map<std::string, std::shared_ptr<PVUserSettingsObj>> mAppInstances;
};

// The shared settings of the desktop suite (kSettings_MacSuiteName).
std::shared_ptr<PVUserSettingsObj> GetActiveSettingsObj();
