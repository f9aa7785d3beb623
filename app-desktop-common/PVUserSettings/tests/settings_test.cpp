/*
 * Checks the settings objects through their public calls, with a fresh temporary home and
 * application folder for each test. The first test pins down which calls give the same object and
 * that separate objects of one suite see each other's writes. The second covers reads of absent
 * keys and defaults that fill a key only while it has no value. The third reads each stored kind
 * as every other kind, first through a settings object and then straight through
 * PVUserSettingsConvert, which needs no stored value.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PVUserSettings_Linux.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;
using kavro::compat::DefaultsValue;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    TempHome home_;
    TempDir app_;
    // Built from app_.path(), so app_ has to be declared before it. Members are destroyed in
    // reverse order, so env_ goes before the folder it names.
    ScopedEnv env_{{{"KAVRO_APP_ROOT", app_.path()}}};
};

TEST_F(SettingsTest, OneSharedObjectPerSuite) {
    auto active = GetActiveSettingsObj();
    EXPECT_EQ(active->AppName(), "com.kavro.desktop-suite");
    EXPECT_EQ(GetActiveSettingsObj(), active);
    EXPECT_EQ(PVUserSettingsObj::SpecificSettings(kSettings_MacSuiteName), active);
    EXPECT_NE(PVUserSettingsObj::SpecificSettings("other"), active);
    // Unlike SpecificSettings(), which hands back the active object for this suite name, each call
    // here makes a separate object.
    auto fresh = PVUserSettingsObj::CreatePlatformUserSetting(kSettings_MacSuiteName);
    EXPECT_NE(fresh, active);
    EXPECT_NE(PVUserSettingsObj::CreatePlatformUserSetting(kSettings_MacSuiteName), fresh);

    EXPECT_EQ(PVUserSettingsObj::DefaultHostName(), "Kavro.UnitTest");
    EXPECT_EQ(PVUserSettingsObj::DefaultSettings()->AppName(), "Kavro.UnitTest");
    EXPECT_EQ(PVUserSettings_Linux().AppName(), "Kavro.UnitTest");

    // Objects of one suite share the stored values at once.
    active->SetValueForKey(kSettings_TelemetryUnits, "metric");
    EXPECT_EQ(fresh->ValueForKeyString(kSettings_TelemetryUnits), "metric");
    // Compares the whole file, so writing any other key to this suite earlier in the test would
    // break it. No Synchronize() comes first: the value must already be on disk.
    EXPECT_EQ(readFile(home_.home() + "/.config/KavroApp/com.kavro.desktop-suite.json"),
              "{\"TelemetryUnits\":\"metric\"}");
}

TEST_F(SettingsTest, AbsentValuesAndDefaults) {
    auto s = PVUserSettingsObj::CreatePlatformUserSetting("defaults");
    EXPECT_FALSE(s->ValueExistsForKey(kSettings_LaunchCounter));
    EXPECT_FALSE(s->ValueForKeyBool("x"));
    EXPECT_EQ(s->ValueForKeyInt("x"), 0);
    EXPECT_EQ(s->ValueForKeyFloat("x"), 0.0f);
    EXPECT_EQ(s->ValueForKeyString("x"), "");
    // Starts at a value other than 0, so the check below proves that the call sets the length even
    // when it finds nothing.
    unsigned long length = 7;
    EXPECT_EQ(s->ValueForKeyData("x", &length), nullptr);
    EXPECT_EQ(length, 0u);

    s->SetValueForKey(kSettings_LaunchCounter, 2);
    s->SetDefaultValueForKey(kSettings_LaunchCounter, 5);
    EXPECT_EQ(s->ValueForKeyInt(kSettings_LaunchCounter), 2);
    // True comes first because an absent key also reads as false; the other order could not tell a
    // kept default from a lost one.
    s->SetDefaultValueForKey(kSettings_AutoLaunchTKA, true);
    s->SetDefaultValueForKey(kSettings_AutoLaunchTKA, false);
    EXPECT_TRUE(s->ValueForKeyBool(kSettings_AutoLaunchTKA));
    s->SetDefaultValueForKey("zoom", 1.5f);
    s->SetDefaultValueForKey(kSettings_TelemetryUnits, "imperial");
    s->SetDefaultValueForKey(kSettings_TelemetryUnits, std::string("metric"));
    EXPECT_EQ(s->ValueForKeyFloat("zoom"), 1.5f);
    EXPECT_EQ(s->ValueForKeyString(kSettings_TelemetryUnits), "imperial");
    // The leading zero byte would cut the block to nothing if it were handled as a C string, and
    // 0xff is not valid UTF-8. The later one-byte default must leave these three bytes in place.
    const char bytes[] = {'\0', 'b', '\xff'};
    s->SetDefaultValueForKey(kSettings_OffloadDirURI, sizeof bytes, bytes);
    s->SetDefaultValueForKey(kSettings_OffloadDirURI, 1, "z");
    const unsigned char* data = s->ValueForKeyData(kSettings_OffloadDirURI, &length);
    // Has to be an ASSERT: memcmp reads three bytes from data, so a wrong length must end the test
    // first.
    ASSERT_EQ(length, sizeof bytes);
    EXPECT_EQ(std::memcmp(data, bytes, sizeof bytes), 0);

    // Once removed, the key counts as absent again, so the default of 5 that was refused above is
    // now taken.
    s->RemoveValueForKey(kSettings_LaunchCounter);
    EXPECT_FALSE(s->ValueExistsForKey(kSettings_LaunchCounter));
    s->SetDefaultValueForKey(kSettings_LaunchCounter, 5);
    EXPECT_EQ(s->ValueForKeyInt(kSettings_LaunchCounter), 5);
    s->Synchronize();
    // Reset() after Synchronize() must not lose the stored 5.
    s->Reset();
    EXPECT_EQ(s->ValueForKeyInt(kSettings_LaunchCounter), 5);
}

TEST_F(SettingsTest, TypedReadsConvertStoredValues) {
    auto s = PVUserSettingsObj::CreatePlatformUserSetting("types");
    s->SetValueForKey("b", true);
    s->SetValueForKey("i", -42);
    // Bool is not derived from the int reading: 0.1 truncates to 0 yet reads as true. The text
    // must be "0.1", without the extra digits that widening the float to double would show.
    s->SetValueForKey("f", 0.1f);
    // Leading spaces are skipped and reading stops at the first character that is no part of the
    // number, giving 12 and 12.75; the string reading keeps the text unchanged.
    s->SetValueForKey("t", "  12.75kg");
    s->SetValueForKey("d", 2ul, "hi");
    const struct {
        const char* key;
        bool asBool;
        int asInt;
        float asFloat;
        const char* asString;
    } cases[] = {
        {"b", true, 1, 1.0f, "1"},   {"i", true, -42, -42.0f, "-42"},
        {"f", true, 0, 0.1f, "0.1"}, {"t", true, 12, 12.75f, "  12.75kg"},
        {"d", false, 0, 0.0f, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s->ValueForKeyBool(c.key), c.asBool) << c.key;
        EXPECT_EQ(s->ValueForKeyInt(c.key), c.asInt) << c.key;
        EXPECT_EQ(s->ValueForKeyFloat(c.key), c.asFloat) << c.key;
        EXPECT_EQ(s->ValueForKeyString(c.key), c.asString) << c.key;
    }
    unsigned long length = 0;
    EXPECT_EQ(s->ValueForKeyData("t", &length), nullptr);  // text is not data
    EXPECT_EQ(length, 0u);

    // Text read as the other kinds, the way the platform's preferences do.
    const struct {
        // Words such as "YES" count for bool only and give 0 as numbers. Ints clamp instead of
        // wrapping: 5000000000 becomes 2147483647, and -1e300 becomes the lowest int, written as
        // -2147483647 - 1 because 2147483648 does not fit an int. As a float, -1e300 is out of
        // range and becomes minus infinity.
        DefaultsValue v;
        bool asBool;
        int asInt;
        float asFloat;
        const char* asString;
    } values[] = {
        {DefaultsValue::Text("YES"), true, 0, 0.0f, "YES"},
        {DefaultsValue::Text("no"), false, 0, 0.0f, "no"},
        {DefaultsValue::Text("true"), true, 0, 0.0f, "true"},
        {DefaultsValue::Text(" -007x"), true, -7, -7.0f, " -007x"},
        {DefaultsValue::Text("0"), false, 0, 0.0f, "0"},
        {DefaultsValue::Text(""), false, 0, 0.0f, ""},
        {DefaultsValue::Text("99999999999"), true, 2147483647, 99999999999.0f, "99999999999"},
        {DefaultsValue::Text("-99999999999"), true, -2147483647 - 1, -99999999999.0f, "-99999999999"},
        {DefaultsValue::Int(5000000000LL), true, 2147483647, 5e9f, "5000000000"},
        {DefaultsValue::Real(2.0), true, 2, 2.0f, "2"},
        {DefaultsValue::Real(-1e300), true, -2147483647 - 1, -INFINITY, "-1e+300"},
        {DefaultsValue::Real(0.0), false, 0, 0.0f, "0"},
        {DefaultsValue::Bool(false), false, 0, 0.0f, "0"},
    };
    for (const auto& c : values) {
        EXPECT_EQ(PVUserSettingsConvert::ToBool(c.v), c.asBool) << c.asString;
        EXPECT_EQ(PVUserSettingsConvert::ToInt(c.v), c.asInt) << c.asString;
        EXPECT_EQ(PVUserSettingsConvert::ToFloat(c.v), c.asFloat) << c.asString;
        EXPECT_EQ(PVUserSettingsConvert::ToString(c.v), c.asString);
    }
}

}  // namespace
