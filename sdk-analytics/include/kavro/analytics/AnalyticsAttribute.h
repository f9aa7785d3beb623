// One typed attribute of an analytics event (name, value as text, type) and
// the ordered list a report operation builds from its parameters. Plain
// values: copied freely, owned by whoever holds them, one thread at a time.
#pragma once

#include <string>
#include <vector>

namespace Kavro {
namespace Analytics {
namespace Desktop {

// The type codes of an attribute's value text.
enum AnalyticsAttributeType : int {
    kAttributeBool = 0,    // "true" (any letter case) or anything else for false
    kAttributeDouble = 1,  // fixed notation, six decimals
    kAttributeInt = 2,     // decimal digits, "-" when negative
    kAttributeString = 3,  // the text itself
    kAttributeUInt64 = 4,  // decimal digits, an unsigned 64-bit count
};

class AnalyticsAttribute {
public:
    AnalyticsAttribute() = default;
    AnalyticsAttribute(std::string name, std::string value, int type)
        : mName(std::move(name)), mValue(std::move(value)), mType(type) {}

    // Lower-cased copies (ASCII capitals become small letters under the
    // classic locale; see ToLower). The stored texts keep their case.
    std::string GetName() const;
    std::string GetValue() const;
    int GetType() const { return mType; }

    // The texts as stored.
    const std::string& Name() const { return mName; }
    const std::string& Value() const { return mValue; }

private:
    std::string mName;
    std::string mValue;
    int mType = kAttributeString;
};

// Attributes in the order they were appended.
using AnalyticsAttributeList = std::vector<AnalyticsAttribute>;

// A copy of text lower-cased with the process-wide C++ locale as it was at
// the first call (the classic locale unless the program set another before):
// under the classic locale only the ASCII capitals change.
std::string ToLower(const std::string& text);

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro
