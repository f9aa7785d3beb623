// A suite file's bytes as found on disk, then one key written: every other
// key must read afterwards exactly as it read before.
//
// Input: the first byte picks the key written (one of the file's own keys or
// a new one) and the kind of its value; the rest is the suite file.
#include <dirent.h>
#include <rapidjson/document.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kavro/compat/UserDefaults.h"

using kavro::compat::DefaultsValue;
using kavro::compat::UserDefaultsSuite;

namespace {

const char* const kSuite = "fuzz-suite";

bool sameValue(const std::optional<DefaultsValue>& a, const std::optional<DefaultsValue>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        return true;
    }
    if (a->kind != b->kind) {
        return false;
    }
    switch (a->kind) {
        case DefaultsValue::Kind::Bool:
            return a->boolean == b->boolean;
        case DefaultsValue::Kind::Int:
            return a->integer == b->integer;
        case DefaultsValue::Kind::Real:
            // Bit for bit: a zero must keep its sign.
            return std::memcmp(&a->real, &b->real, sizeof(double)) == 0;
        case DefaultsValue::Kind::Text:
            return a->text == b->text;
        case DefaultsValue::Kind::Data:
            return a->data == b->data;
    }
    return false;
}

// The top-level member names of the bytes, when they hold an object: read
// here with numbers kept as text, so that the list does not depend on how
// the suite reads numbers.
std::vector<std::string> memberNames(const std::string& text) {
    std::vector<std::string> names;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (!doc.HasParseError() && doc.IsObject()) {
        for (const auto& m : doc.GetObject()) {
            names.emplace_back(m.name.GetString(), m.name.GetStringLength());
        }
    }
    // Keys the file might hold in a form this reading missed.
    names.emplace_back("a");
    names.emplace_back("b");
    return names;
}

DefaultsValue valueOfKind(uint8_t pick) {
    switch (pick % 5) {
        case 0:
            return DefaultsValue::Bool(true);
        case 1:
            return DefaultsValue::Int(-9007199254740993LL);
        case 2:
            return DefaultsValue::Real(1.8446744073709552e20);
        case 3:
            return DefaultsValue::Text(std::string("t\0\xff", 3));
        default:
            return DefaultsValue::Data({0, 0xff});
    }
}

// Empties the suite's folder: files a change kept aside, and locks.
void clearFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The suites live in a private folder in memory.
    static char folder[] = "/dev/shm/kavro-suite-fuzz.XXXXXX";
    if (!mkdtemp(folder) || setenv("XDG_CONFIG_HOME", folder, 1) != 0) {
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    // A first change makes the suite's folder.
    UserDefaultsSuite(kSuite).Remove("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t pick = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    UserDefaultsSuite suite(kSuite);
    const std::string path = suite.FilePath();
    clearFolder(path.substr(0, path.rfind('/')));
    writeFile(path, bytes);

    const std::vector<std::string> names = memberNames(bytes);
    const size_t which = pick >> 3;
    const std::string written = which < names.size() ? names[which] : std::string("~new");

    std::vector<std::optional<DefaultsValue>> before;
    for (const auto& name : names) {
        before.push_back(suite.Get(name));
    }
    const DefaultsValue value = valueOfKind(pick);
    if (!suite.Set(written, value)) {
        std::abort();
    }
    if (!sameValue(suite.Get(written), value)) {
        std::fprintf(stderr, "the written key does not read as written\n");
        std::abort();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const auto after = suite.Get(names[i]);
        if (names[i] != written && !sameValue(after, before[i])) {
            std::fprintf(stderr, "key %zu of the file changed (kind %d to %d) when another was written\n", i,
                         before[i] ? static_cast<int>(before[i]->kind) : -1,
                         after ? static_cast<int>(after->kind) : -1);
            std::abort();
        }
    }
    return 0;
}
