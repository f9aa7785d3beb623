// Switch files: a named file in a folder (by default the user's Pictures
// folder) whose presence, and optionally its JSON content, changes how a
// component behaves.
#pragma once

#include <memory>
#include <string>

#include "kavro/json/cJSON.h"

static const char kDefaultDebugFileName[] = "com.kavro.testlocations.json";

// The parsed JSON content of a switch file. It owns its tree; copies are
// deep.
class DebugSetting {
public:
    // Takes ownership of `json` (may be null).
    explicit DebugSetting(cJSON* json = nullptr) : mJSON(json) {}
    ~DebugSetting();
    DebugSetting(const DebugSetting& other);
    DebugSetting& operator=(const DebugSetting& other);
    DebugSetting(DebugSetting&& other) noexcept;
    DebugSetting& operator=(DebugSetting&& other) noexcept;

    // The text value of the member `key`; "" when there is no JSON object, no
    // such member, or the member is not text.
    std::string getVal(const std::string& key) const;
    // The tree (null when the file held no JSON); it stays owned by this.
    cJSON* getJSONObject() const { return mJSON; }

private:
    cJSON* mJSON;
};

class PVDebugFile {
public:
    PVDebugFile(const std::string& debugFile, const std::string& filePath);
    // In the folder defaultDebugFilePath().
    explicit PVDebugFile(const std::string& debugFile);

    // The user's Pictures folder.
    static std::string defaultDebugFilePath();

    // folder + "/" + file name
    std::string getFullDebugFilePath() const;
    // True when the file can be opened for reading.
    bool exist() const;
    // The file's lines joined without their line breaks; "" when it cannot be
    // opened.
    std::string readDebugFile() const;
    // The file's content parsed as JSON (the tree is null for other text).
    std::unique_ptr<DebugSetting> parseDebugFile() const;

    void setFilePath(const std::string& folder) { mFilePath = folder; }
    void setDebugFile(const std::string& name) { mDebugFile = name; }

private:
    std::string mDebugFile;
    std::string mFilePath;
};
