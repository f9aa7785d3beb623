#include "kavro/appcommon/PVDebugFile.h"

#include <cstdio>
#include <fstream>

#include "kavro/fileutils/KavroFileManager.h"

DebugSetting::~DebugSetting() {
    cJSON_Delete(mJSON);
}

DebugSetting::DebugSetting(const DebugSetting& other)
    : mJSON(other.mJSON != nullptr ? cJSON_Duplicate(other.mJSON, 1) : nullptr) {}

DebugSetting& DebugSetting::operator=(const DebugSetting& other) {
    if (this != &other) {
        cJSON* copy = other.mJSON != nullptr ? cJSON_Duplicate(other.mJSON, 1) : nullptr;
        cJSON_Delete(mJSON);
        mJSON = copy;
    }
    return *this;
}

DebugSetting::DebugSetting(DebugSetting&& other) noexcept : mJSON(other.mJSON) {
    other.mJSON = nullptr;
}

DebugSetting& DebugSetting::operator=(DebugSetting&& other) noexcept {
    if (this != &other) {
        cJSON_Delete(mJSON);
        mJSON = other.mJSON;
        other.mJSON = nullptr;
    }
    return *this;
}

std::string DebugSetting::getVal(const std::string& key) const {
    if (mJSON == nullptr || (mJSON->type & 0xFF) != cJSON_Object) {
        return std::string();
    }
    const cJSON* item = cJSON_GetObjectItem(mJSON, key.c_str());
    if (item == nullptr || (item->type & 0xFF) != cJSON_String || item->valuestring == nullptr) {
        return std::string();
    }
    return item->valuestring;
}

PVDebugFile::PVDebugFile(const std::string& debugFile, const std::string& filePath)
    : mDebugFile(debugFile), mFilePath(filePath) {}

PVDebugFile::PVDebugFile(const std::string& debugFile) : PVDebugFile(debugFile, defaultDebugFilePath()) {}

std::string PVDebugFile::defaultDebugFilePath() {
    std::unique_ptr<KavroFileManager> fm = KavroFileManager::CreateFileManager();
    KavroFileURIRef pictures = fm->PicturesDirectory();
    return pictures ? pictures->Path() : std::string();
}

std::string PVDebugFile::getFullDebugFilePath() const {
    return mFilePath + "/" + mDebugFile;
}

bool PVDebugFile::exist() const {
    FILE* f = std::fopen(getFullDebugFilePath().c_str(), "r");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
}

std::string PVDebugFile::readDebugFile() const {
    std::ifstream in(getFullDebugFilePath());
    std::string text;
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        text += line;
    }
    return text;
}

std::unique_ptr<DebugSetting> PVDebugFile::parseDebugFile() const {
    const std::string text = readDebugFile();
    return std::make_unique<DebugSetting>(cJSON_Parse(text.c_str()));
}
