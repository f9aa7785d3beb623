// The record of one analytics event and its JSON: a typed key/value record
// (AnalyticsTPSEntry) held in two typed lists, its event form
// (AnalyticsEvent, object key "event"), the optional sender description
// (AnalyticsHeader), and two small helpers.
//
// Ownership: a record owns its two lists and frees them with itself; records
// are not copyable. Threading: a record belongs to the thread that built it.
//
// Keys and string values of any length are written whole.
#pragma once

#include <string>

#include "kavro/analytics/AnalyticsResult.h"
#include "kavro/ktl/ktl.h"

namespace Kavro {
namespace Analytics {
namespace Desktop {

// The sender's description: "header" and eight texts, all empty at first.
// Only uuid, OS name and version, application name and version and the user
// agent are written to JSON; the two processor types are not.
class AnalyticsHeader {
public:
    const std::string& getName() const { return mName; }

    void setUUID(std::string v) { mUUID = std::move(v); }
    const std::string& getUUID() const { return mUUID; }
    void setUserAgent(std::string v) { mUserAgent = std::move(v); }
    const std::string& getUserAgent() const { return mUserAgent; }
    void setOSName(std::string v) { mOSName = std::move(v); }
    const std::string& getOSName() const { return mOSName; }
    void setOSVersion(std::string v) { mOSVersion = std::move(v); }
    const std::string& getOSVersion() const { return mOSVersion; }
    void setAppName(std::string v) { mAppName = std::move(v); }
    const std::string& getAppName() const { return mAppName; }
    void setAppVersion(std::string v) { mAppVersion = std::move(v); }
    const std::string& getAppVersion() const { return mAppVersion; }
    void setCPUType(std::string v) { mCPUType = std::move(v); }
    const std::string& getCPUType() const { return mCPUType; }
    void setGPUType(std::string v) { mGPUType = std::move(v); }
    const std::string& getGPUType() const { return mGPUType; }

private:
    std::string mName = "header";
    std::string mUUID;
    std::string mUserAgent;
    std::string mOSName;
    std::string mOSVersion;
    std::string mAppName;
    std::string mAppVersion;
    std::string mCPUType;
    std::string mGPUType;
};

// Entries (key, typed value) in insertion order; a key added twice is
// written twice.
class AnalyticsTPSEntry {
public:
    AnalyticsTPSEntry();
    explicit AnalyticsTPSEntry(std::string tableName);
    virtual ~AnalyticsTPSEntry();
    AnalyticsTPSEntry(const AnalyticsTPSEntry&) = delete;
    AnalyticsTPSEntry& operator=(const AnalyticsTPSEntry&) = delete;

    // Append one entry. Returns: kAnalyticsSuccess, or kAnalyticsFailure when
    // either list append failed (memory exhausted, or a list could not be
    // made).
    int addKeyValueString(const std::string& key, const std::string& value);
    int addKeyValueInt(const std::string& key, int value);
    int addKeyValueBool(const std::string& key, bool value);
    int addKeyValueDouble(const std::string& key, double value);

    // The compact JSON text: an optional "header" object, then the entries
    // in an object under the object key. Strings become JSON strings, ints
    // and doubles numbers (integral values without a fraction), bools true or
    // false. Empty when the JSON layer cannot make the top-level object.
    std::string toJSON(const AnalyticsHeader* header) const;

    // The number of entries.
    int size() const;

    const std::string& getTableName() const { return mTableName; }
    void setTableName(std::string name) { mTableName = std::move(name); }
    const std::string& getObjectKey() const { return mObjectKey; }
    void setObjectKey(std::string key) { mObjectKey = std::move(key); }

private:
    std::string mTableName;  // not written to JSON
    std::string mObjectKey;
    ktl_obj* mKeys;    // strings, one per entry
    ktl_obj* mValues;  // typed values parallel to mKeys
};

// One event: the record named after the event type, its entries under
// "event".
class AnalyticsEvent : public AnalyticsTPSEntry {
public:
    explicit AnalyticsEvent(const std::string& eventType);

    const std::string& getKey() const { return mKey; }

private:
    std::string mKey = "event";
};

// Writes the current UTC time as "%Y-%m-%dT%H:%M:%SZ" into buffer (at most
// size bytes, terminated; empty when it does not fit). Returns: 0.
int get_timestamp(char* buffer, int size);

// Returns: true for the apostrophe (character code 39) only.
bool IsInvalidChar(char c);

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro
