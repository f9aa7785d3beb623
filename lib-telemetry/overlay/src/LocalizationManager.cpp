#include "kavro/overlay/LocalizationManager.h"

#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <vector>

#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {
namespace {

constexpr size_t kReadBufferSize = 65536;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string Text(const rapidjson::Value& value) {
    return std::string(value.GetString(), value.GetStringLength());
}

bool Blank(const std::string& text) {
    return StringHelper::Trim(text).empty();
}

// Reads one file into the language's table; trace lines for what is
// skipped.
void ReadFile(const std::string& path, LocalizationManager::Table& table) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        Trace::WriteLine("Could not open localization file '" + path + "'");
        return;
    }
    std::vector<char> buffer(kReadBufferSize);
    rapidjson::FileReadStream stream(file.get(), buffer.data(), buffer.size());
    rapidjson::Document document;
    document.ParseStream(stream);
    if (document.HasParseError() || !document.IsObject()) {
        Trace::WriteLine("Error parsing localization file '" + path + "'");
        return;
    }
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
        const std::string key = Text(it->name);
        if (!it->value.IsString()) {
            Trace::WriteLine("Localization entry \"" + key + "\" value is not a string!");
            continue;
        }
        const std::string text = Text(it->value);
        Debug::WriteLine("\"" + key + "\": \"" + text + "\"");
        table[key] = text;
    }
}

}  // namespace

LocalizationManager& LocalizationManager::getSingleton() {
    static LocalizationManager* manager = new LocalizationManager();
    return *manager;
}

void LocalizationManager::Initialize() {
    tables_.clear();
    try {
        const std::regex pattern("KavroTelemetry\\.i18n\\.([a-z][a-z])_XX\\.json",
                                 std::regex::ECMAScript | std::regex::icase);
        const std::string folder = Settings::ApplicationSettings::getSingleton().getSettingsDir();
        for (const std::string& path : Directory::GetFiles(folder, "")) {
            const std::string name = FileInfo(path).getName();
            std::smatch match;
            if (!std::regex_match(name, match, pattern)) {
                continue;
            }
            LocalizationManager::Table table;
            ReadFile(path, table);
            for (const auto& entry : table) {
                tables_[match[1].str()][entry.first] = entry.second;
            }
        }
    } catch (const std::exception& e) {
        throw KTException("LocalizationManager::Initialize() failed", e);
    } catch (...) {
        // Anything else ends the reading with the tables as far as filled.
    }
}

std::string LocalizationManager::GetLocalizedString(const std::string& language, const std::string& key,
                                                    const std::string& fallback) const {
    if (Blank(language) || Blank(key)) {
        return fallback;
    }
    const auto table = tables_.find(language);
    if (table == tables_.end()) {
        return fallback;
    }
    const auto text = table->second.find(key);
    return text == table->second.end() ? fallback : text->second;
}

}  // namespace Kinetra
