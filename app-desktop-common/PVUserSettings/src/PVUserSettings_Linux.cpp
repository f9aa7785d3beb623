#include "PVUserSettings_Linux.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

using kavro::compat::DefaultsValue;

namespace PVUserSettingsConvert {

namespace {

// Skips leading blanks of a text.
size_t skipBlanks(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    return i;
}

int clampToInt(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    if (d >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (d <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(d);
}

// The leading number of a text ("12.5kg" gives 12.5), 0 when there is none.
double leadingReal(const std::string& s) {
    size_t i = skipBlanks(s);
    if (i < s.size() && s[i] == '+') {
        ++i;
    }
    double d = 0.0;
    const std::from_chars_result r = std::from_chars(s.data() + i, s.data() + s.size(), d);
    return r.ec == std::errc() ? d : 0.0;
}

// A double as a float; beyond the float range the result is infinite.
float narrow(double d) {
    if (d > static_cast<double>(FLT_MAX)) {
        return INFINITY;
    }
    if (d < -static_cast<double>(FLT_MAX)) {
        return -INFINITY;
    }
    return static_cast<float>(d);
}

std::string shortest(double d) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, d);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace

bool ToBool(const DefaultsValue& v) {
    switch (v.kind) {
        case DefaultsValue::Kind::Bool:
            return v.boolean;
        case DefaultsValue::Kind::Int:
            return v.integer != 0;
        case DefaultsValue::Kind::Real:
            return v.real != 0.0;
        case DefaultsValue::Kind::Text: {
            // "YES", "true", "1", "+007" are true; "NO", "0", "" are not.
            const std::string& s = v.text;
            size_t i = skipBlanks(s);
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
                ++i;
            }
            while (i < s.size() && s[i] == '0') {
                ++i;
            }
            return i < s.size() &&
                   (s[i] == 'Y' || s[i] == 'y' || s[i] == 'T' || s[i] == 't' || (s[i] >= '1' && s[i] <= '9'));
        }
        case DefaultsValue::Kind::Data:
            return false;
    }
    return false;
}

int ToInt(const DefaultsValue& v) {
    switch (v.kind) {
        case DefaultsValue::Kind::Bool:
            return v.boolean ? 1 : 0;
        case DefaultsValue::Kind::Int:
            return v.integer > INT_MAX ? INT_MAX : (v.integer < INT_MIN ? INT_MIN : static_cast<int>(v.integer));
        case DefaultsValue::Kind::Real:
            return clampToInt(v.real);
        case DefaultsValue::Kind::Text: {
            const std::string& s = v.text;
            size_t i = skipBlanks(s);
            bool negative = false;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
                negative = s[i] == '-';
                ++i;
            }
            long long n = 0;
            for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
                n = n * 10 + (s[i] - '0');
                if (n > static_cast<long long>(INT_MAX) + 1) {
                    n = static_cast<long long>(INT_MAX) + 1;
                }
            }
            n = negative ? -n : n;
            return n > INT_MAX ? INT_MAX : static_cast<int>(n);
        }
        case DefaultsValue::Kind::Data:
            return 0;
    }
    return 0;
}

float ToFloat(const DefaultsValue& v) {
    switch (v.kind) {
        case DefaultsValue::Kind::Bool:
            return v.boolean ? 1.0f : 0.0f;
        case DefaultsValue::Kind::Int:
            return static_cast<float>(v.integer);
        case DefaultsValue::Kind::Real:
            return narrow(v.real);
        case DefaultsValue::Kind::Text:
            return narrow(leadingReal(v.text));
        case DefaultsValue::Kind::Data:
            return 0.0f;
    }
    return 0.0f;
}

std::string ToString(const DefaultsValue& v) {
    switch (v.kind) {
        case DefaultsValue::Kind::Bool:
            return v.boolean ? "1" : "0";
        case DefaultsValue::Kind::Int:
            return std::to_string(v.integer);
        case DefaultsValue::Kind::Real:
            return shortest(v.real);
        case DefaultsValue::Kind::Text:
            return v.text;
        case DefaultsValue::Kind::Data:
            return std::string();
    }
    return std::string();
}

// A float as the real number of its shortest decimal text, so that 0.1f is
// stored (and reads back as text) as 0.1.
DefaultsValue FromFloat(float f) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    if (r.ec == std::errc()) {
        std::from_chars(buf, r.ptr, d);
    }
    return DefaultsValue::Real(d);
}

}  // namespace PVUserSettingsConvert

namespace Convert = PVUserSettingsConvert;

PVUserSettings_Linux::PVUserSettings_Linux(const std::string& suite) : PVUserSettingsObj(suite), mDefaults(suite) {}

PVUserSettings_Linux::PVUserSettings_Linux() : PVUserSettings_Linux(DefaultHostName()) {}

// Changes are written through at once; nothing is held back.
void PVUserSettings_Linux::Synchronize() {}

// Nothing is cached in the process.
void PVUserSettings_Linux::Reset() {}

void PVUserSettings_Linux::RemoveValueForKey(const std::string& key) {
    mDefaults.Remove(key);
}

bool PVUserSettings_Linux::ValueExistsForKey(const std::string& key) {
    return mDefaults.Get(key).has_value();
}

bool PVUserSettings_Linux::ValueForKeyBool(const std::string& key) {
    auto v = mDefaults.Get(key);
    return v ? Convert::ToBool(*v) : false;
}

void PVUserSettings_Linux::SetValueForKey(const std::string& key, bool value) {
    mDefaults.Set(key, DefaultsValue::Bool(value));
}

void PVUserSettings_Linux::SetDefaultValueForKey(const std::string& key, bool value) {
    mDefaults.SetIfAbsent(key, DefaultsValue::Bool(value));
}

int PVUserSettings_Linux::ValueForKeyInt(const std::string& key) {
    auto v = mDefaults.Get(key);
    return v ? Convert::ToInt(*v) : 0;
}

void PVUserSettings_Linux::SetValueForKey(const std::string& key, int value) {
    mDefaults.Set(key, DefaultsValue::Int(value));
}

void PVUserSettings_Linux::SetDefaultValueForKey(const std::string& key, int value) {
    mDefaults.SetIfAbsent(key, DefaultsValue::Int(value));
}

float PVUserSettings_Linux::ValueForKeyFloat(const std::string& key) {
    auto v = mDefaults.Get(key);
    return v ? Convert::ToFloat(*v) : 0.0f;
}

void PVUserSettings_Linux::SetValueForKey(const std::string& key, float value) {
    mDefaults.Set(key, Convert::FromFloat(value));
}

void PVUserSettings_Linux::SetDefaultValueForKey(const std::string& key, float value) {
    mDefaults.SetIfAbsent(key, Convert::FromFloat(value));
}

std::string PVUserSettings_Linux::ValueForKeyString(const std::string& key) {
    auto v = mDefaults.Get(key);
    return v ? Convert::ToString(*v) : std::string();
}

void PVUserSettings_Linux::SetValueForKey(const std::string& key, const std::string& value) {
    mDefaults.Set(key, DefaultsValue::Text(value));
}

void PVUserSettings_Linux::SetDefaultValueForKey(const std::string& key, const std::string& value) {
    mDefaults.SetIfAbsent(key, DefaultsValue::Text(value));
}

const unsigned char* PVUserSettings_Linux::ValueForKeyData(const std::string& key, unsigned long* length) {
    // The bytes handed out stay with the calling thread until it reads the
    // same key of the same object again.
    thread_local std::map<std::pair<const void*, std::string>, std::vector<unsigned char>> held;
    if (length != nullptr) {
        *length = 0;
    }
    auto v = mDefaults.Get(key);
    if (!v || v->kind != DefaultsValue::Kind::Data) {
        return nullptr;
    }
    std::vector<unsigned char>& bytes = held[{this, key}];
    bytes = std::move(v->data);
    if (length != nullptr) {
        *length = bytes.size();
    }
    // An empty value still gives a valid pointer.
    static const unsigned char kEmpty = 0;
    return bytes.empty() ? &kEmpty : bytes.data();
}

void PVUserSettings_Linux::SetValueForKey(const std::string& key, unsigned long length, const void* bytes) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    mDefaults.Set(key,
                  DefaultsValue::Data(p != nullptr ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>()));
}

void PVUserSettings_Linux::SetDefaultValueForKey(const std::string& key, unsigned long length, const void* bytes) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    mDefaults.SetIfAbsent(
        key, DefaultsValue::Data(p != nullptr ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>()));
}
