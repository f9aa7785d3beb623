// The overlay engine's display texts in several languages: one table of
// key and text pairs per two-letter language code, read from the JSON files
// "KavroTelemetry.i18n.<code>_XX.json" in the engine's settings folder.
//
// One instance per process, made on first use and never destroyed. No lock:
// Initialize runs during the engine's start-up, before any lookup; lookups
// only read.
#pragma once

#include <map>
#include <string>

namespace Kinetra {

class LocalizationManager {
public:
    using Table = std::map<std::string, std::string>;

    static LocalizationManager& getSingleton();

    // Empties the tables and reads every localization file of the settings
    // folder in the order the file system lists them; a later file's text
    // replaces an earlier one of the same language and key. A file that
    // cannot be opened, parsed, or is not a JSON object, and every member
    // that is not a string, is skipped with a trace line. Throws KTException
    // ("LocalizationManager::Initialize() failed: ...") when listing or
    // reading raises a standard exception.
    void Initialize();

    // Returns: the text stored for the key in the language's table; the
    // fallback when the language or the key is empty or white space only,
    // the language has no table, or its table has no such key. Returned by
    // value: callers pass temporaries as the fallback.
    std::string GetLocalizedString(const std::string& language, const std::string& key,
                                   const std::string& fallback) const;

    // Returns: the tables, by language code.
    const std::map<std::string, Table>& getTables() const { return tables_; }

private:
    LocalizationManager() = default;

    std::map<std::string, Table> tables_;
};

}  // namespace Kinetra
