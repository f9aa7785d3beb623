/*
 * Turns the path of an existing item into bookmark bytes and finds the item again from them. Make
 * stores the path with the device and inode numbers, plus a relative path if a base is given;
 * Resolve checks the bytes strictly, tries the absolute path first and then the relative one, and
 * compares the numbers to report a stale result.
 */
#include "Linux/KavroBookmark.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kavro/json/cJSON.h"

namespace KavroBookmark {

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Finds a member by its exact, case-sensitive name. A missing member and one that is not a string
// both give an empty text, which the callers reject.
std::string member(const cJSON* object, const char* name) {
    for (const cJSON* c = object->child; c != nullptr; c = c->next) {
        if (c->string != nullptr && std::strcmp(c->string, name) == 0) {
            return (c->type & 0xFF) == cJSON_String && c->valuestring != nullptr ? c->valuestring : "";
        }
    }
    return std::string();
}

bool parseNumber(const std::string& text, unsigned long long& value) {
    // strtoull alone would accept leading spaces and signs, so only digits pass. The largest
    // 64-bit value has 20 digits; a 20-digit number beyond it is caught through errno.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

}  // namespace

std::string RelativePath(const std::string& base, const std::string& path) {
    const std::vector<std::string> from = PathComponents(base);
    const std::vector<std::string> to = PathComponents(path);
    size_t common = 0;
    // Skips the shared leading components. From /a/b to /a/c/d that is a: the remaining b turns
    // into one step up, then c/d is appended, giving ../c/d. Equal paths give a single dot.
    while (common < from.size() && common < to.size() && from[common] == to[common]) {
        ++common;
    }
    std::string rel;
    for (size_t i = common; i < from.size(); ++i) {
        rel += rel.empty() ? ".." : "/..";
    }
    for (size_t i = common; i < to.size(); ++i) {
        rel += (rel.empty() ? "" : "/") + to[i];
    }
    return rel.empty() ? "." : rel;
}

std::vector<uint8_t> Make(const std::string& path, const std::string& relativeTo) {
    struct stat st {};
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0) {
        return {};
    }
    JsonPtr root(cJSON_CreateObject(), &cJSON_Delete);
    if (!root) {
        return {};
    }
    cJSON_AddItemToObject(root.get(), "path", cJSON_CreateString(path.c_str()));
    // Written as text, because cJSON keeps numbers as doubles, which are exact only up to 2^53.
    cJSON_AddItemToObject(root.get(), "device", cJSON_CreateString(std::to_string(st.st_dev).c_str()));
    cJSON_AddItemToObject(root.get(), "inode", cJSON_CreateString(std::to_string(st.st_ino).c_str()));
    if (!relativeTo.empty()) {
        cJSON_AddItemToObject(root.get(), "relative", cJSON_CreateString(RelativePath(relativeTo, path).c_str()));
    }
    char* text = cJSON_PrintUnformatted(root.get());
    if (text == nullptr) {
        return {};
    }
    std::vector<uint8_t> bytes(kMagic, kMagic + std::strlen(kMagic));
    bytes.insert(bytes.end(), text, text + std::strlen(text));
    std::free(text);
    return bytes;
}

KavroFileURLRef Resolve(const uint8_t* bytes, size_t length, const std::string& relativeTo, bool* stale) {
    // Cleared before any check, so each null result below also reports not stale.
    if (stale != nullptr) {
        *stale = false;
    }
    const size_t magicLength = std::strlen(kMagic);
    if (bytes == nullptr || length <= magicLength || std::memcmp(bytes, kMagic, magicLength) != 0) {
        return nullptr;
    }
    const std::string text(reinterpret_cast<const char*>(bytes) + magicLength, length - magicLength);
    // The parser stops at a zero byte, so anything behind one would go unnoticed.
    if (text.find('\0') != std::string::npos) {
        return nullptr;
    }
    // The last argument demands that the text end right after the JSON value, which rejects
    // trailing characters.
    JsonPtr root(cJSON_ParseWithOpts(text.c_str(), nullptr, 1), &cJSON_Delete);
    if (!root || (root->type & 0xFF) != cJSON_Object) {
        return nullptr;
    }
    const std::string path = member(root.get(), "path");
    unsigned long long device = 0;
    unsigned long long inode = 0;
    if (path.empty() || path[0] != '/' || !parseNumber(member(root.get(), "device"), device) ||
        !parseNumber(member(root.get(), "inode"), inode)) {
        return nullptr;
    }
    std::string found = path;
    struct stat st {};
    if (stat(found.c_str(), &st) != 0) {
        const std::string rel = member(root.get(), "relative");
        if (relativeTo.empty() || rel.empty()) {
            return nullptr;
        }
        // Reached only when nothing is found at the absolute path, for example after the base and
        // the item were moved together.
        found = relativeTo + "/" + rel;
        if (stat(found.c_str(), &st) != 0) {
            return nullptr;
        }
    }
    if (stale != nullptr) {
        *stale = st.st_dev != device || st.st_ino != inode;
    }
    return KavroFileURL::FileURLWithPath(found);
}

}  // namespace KavroBookmark
