/*
 * Keeps a list of media records in memory, answers lookups and filtered queries over it, and moves
 * it to and from the "media" list of a cJSON state object. Both directions pass through withTexts,
 * because a path may hold bytes that JSON text cannot carry; save wraps such texts and recordsOf
 * unwraps them. When a state file is damaged, salvage cuts out the records that are still whole
 * and feeds each through recordsOf, as load does. Records it cannot confirm on disk go to
 * mSalvaged, where kumiFor finds their ids again. Since load replaces the whole list, salvage has
 * to run after it, and before kumiFor if old ids are to be reused.
 */
#include "MediaLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "kavro/json/cJSON.h"
#include "kavro/msgbus/BinaryData.h"
#include "kavro/services/Identifiers.h"

namespace kavro::services::media {

namespace {

const char kStateKey[] = "media";

// Compares whole items exactly, with no trimming: "a, b" holds "a" and " b", not "b".
bool inList(const std::string& commaList, const std::string& value) {
    std::istringstream items(commaList);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item == value) {
            return true;
        }
    }
    return false;
}

// All conditions must hold; an empty text, a zero size or a false flag in the filter switches its
// condition off. The parent test is the exception, as it also acts when ParentKumi is empty.
bool matches(const PVSerializableMedia& m, const PVMsgMediaFilter& f, const std::string& recentSince) {
    if (!f.Type().empty() && m.MediaType() != f.Type()) {
        return false;
    }
    if (!f.Subtype().empty() && !inList(f.Subtype(), m.Subtype())) {
        return false;
    }
    if (f.Spotmarks() && m.SpotmarkCount() <= 0) {
        return false;
    }
    // With a parent given, only its children pass. Without one, records that have a parent are
    // left out unless IgnoreParent is set.
    if (!f.ParentKumi().empty() ? m.ParentKumi() != f.ParentKumi() : (!f.IgnoreParent() && !m.ParentKumi().empty())) {
        return false;
    }
    // Dates are compared as text here and below, which follows time order only if both sides use
    // one format with the largest unit first and fixed widths.
    if (f.RecentlyAdded() && m.ImportDate() < recentSince) {
        return false;
    }
    if (!f.BatchId().empty() && m.BatchId() != f.BatchId()) {
        return false;
    }
    if (!f.CameraModel().empty() && m.CameraModel() != f.CameraModel()) {
        return false;
    }
    if (!f.DrivePath().empty() && !IsBelow(LocalPath(m), f.DrivePath())) {
        return false;
    }
    // Both ends of each range are included. A record with an empty date fails any start bound but
    // passes an end bound, because an empty text sorts first.
    if ((!f.StartCreationDate().empty() && m.CreationDate() < f.StartCreationDate()) ||
        (!f.EndCreationDate().empty() && m.CreationDate() > f.EndCreationDate()) ||
        (!f.StartImportDate().empty() && m.ImportDate() < f.StartImportDate()) ||
        (!f.EndImportDate().empty() && m.ImportDate() > f.EndImportDate())) {
        return false;
    }
    if ((f.SizeLow() != 0 && m.Size() < f.SizeLow()) || (f.SizeHigh() != 0 && m.Size() > f.SizeHigh())) {
        return false;
    }
    return true;
}

// A text that is not UTF-8 (a file name's bytes may be anything) is kept
// in the state file as {"base64": <its bytes>, "text": <the text with
// U+FFFD for each byte that is not UTF-8>}, which every JSON reader takes.
const char kBytesKey[] = "base64";
const char kReadableKey[] = "text";

// Returns: the length of the UTF-8 sequence at s (a shortest form of a
// scalar value), or 0.
size_t utf8Sequence(const unsigned char* s) {
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    size_t length = 0;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin an overlong form of
    // an ASCII character, so none of them may start a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    unsigned value = c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;  // also at the text's end: NUL is no continuation byte
        }
        value = value << 6 | (s[i] & 0x3F);
    }
    // The smallest value that needs this length; E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    const unsigned lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return value >= lowest && value <= 0x10FFFF && !surrogate ? length : 0;
}

bool isUtf8(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const size_t n = utf8Sequence(s);
        if (n == 0) {
            return false;
        }
        s += n;
    }
    return true;
}

// After a bad byte it moves on by one byte only, so good text behind it survives: 'a', 0xFF, 'b'
// becomes 'a', U+FFFD, 'b'.
std::string readable(const char* text) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const size_t n = utf8Sequence(s);
        out.append(n ? reinterpret_cast<const char*>(s) : "\xEF\xBF\xBD", n ? n : 3);
        s += n ? n : 1;
    }
    return out;
}

// The caller owns the result. The base64 item must be added first, since unwrappedText checks the
// two keys by position.
cJSON* wrappedText(const char* text) {
    const BinaryData bytes(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
    cJSON* wrapped = cJSON_CreateObject();
    if (wrapped != nullptr) {
        cJSON_AddItemToObject(wrapped, kBytesKey, cJSON_CreateString(sBase64Encoder.encodeData(bytes).c_str()));
        cJSON_AddItemToObject(wrapped, kReadableKey, cJSON_CreateString(readable(text).c_str()));
        // cJSON adds nothing when the item passed is null, so a count other than 2 reveals a
        // failed allocation.
        if (cJSON_GetArraySize(wrapped) != 2) {
            cJSON_Delete(wrapped);
            wrapped = nullptr;
        }
    }
    return wrapped;
}

// Returns: the text an object made by wrappedText stands for; false for any
// other value.
bool unwrappedText(const cJSON* item, std::string* text) {
    // The mask drops the flag bits that cJSON keeps above the type. The size check also guarantees
    // that the child and its next sibling, read below, exist.
    if ((item->type & 0xFF) != cJSON_Object || cJSON_GetArraySize(item) != 2) {
        return false;
    }
    const cJSON* bytes = item->child;
    const cJSON* shown = bytes->next;
    if (std::strcmp(bytes->string, kBytesKey) != 0 || std::strcmp(shown->string, kReadableKey) != 0 ||
        (bytes->type & 0xFF) != cJSON_String || (shown->type & 0xFF) != cJSON_String) {
        return false;
    }
    const std::unique_ptr<BinaryData> decoded(sBase64Encoder.decodeData(bytes->valuestring));
    if (!decoded) {
        return false;
    }
    // The length is passed explicitly so that a NUL among the decoded bytes is kept and can be
    // refused below; a C string would end there.
    text->assign(reinterpret_cast<const char*>(decoded->getData()), static_cast<size_t>(decoded->getSize()));
    // Only texts that are not UTF-8 are wrapped.
    return text->find('\0') == std::string::npos && !isUtf8(text->c_str());
}

// A copy of item (without its key) with every text that is not UTF-8
// wrapped (or, reading, every wrapped text unwrapped). Returns: null when
// memory runs out.
cJSON* withTexts(const cJSON* item, bool wrap) {
    const int kind = item->type & 0xFF;
    std::string text;
    if (wrap && kind == cJSON_String && !isUtf8(item->valuestring)) {
        return wrappedText(item->valuestring);
    }
    // An object that merely resembles a wrapper, such as one whose bytes decode to valid UTF-8, is
    // not unwrapped and is copied as an ordinary object.
    if (!wrap && unwrappedText(item, &text)) {
        return cJSON_CreateString(text.c_str());
    }
    if (kind != cJSON_Object && kind != cJSON_Array) {
        return cJSON_Duplicate(item, 0);
    }
    // If this allocation fails, the loop is skipped and null is returned. A null from any depth
    // deletes the partial copy at each level on the way up, so no shortened list is handed out.
    cJSON* copy = kind == cJSON_Object ? cJSON_CreateObject() : cJSON_CreateArray();
    for (const cJSON* child = item->child; child != nullptr && copy != nullptr; child = child->next) {
        cJSON* part = withTexts(child, wrap);
        if (part == nullptr) {
            cJSON_Delete(copy);
            return nullptr;
        }
        if (kind == cJSON_Object) {
            cJSON_AddItemToObject(copy, child->string, part);
        } else {
            cJSON_AddItemToArray(copy, part);
        }
    }
    return copy;
}

// The records of a state object's "media" list, texts unwrapped.
std::vector<PVSerializableMedia> recordsOf(const cJSON* state) {
    const cJSON* stored = cJSON_GetObjectItem(state, kStateKey);
    cJSON* plain = cJSON_CreateObject();
    cJSON* list = stored != nullptr ? withTexts(stored, false) : nullptr;
    if (plain == nullptr || list == nullptr) {
        cJSON_Delete(plain);
        cJSON_Delete(list);
        return {};
    }
    // From here plain owns list, so deleting plain frees both.
    cJSON_AddItemToObject(plain, kStateKey, list);
    PVMessageBus::PVSerializableMediaArray records(kStateKey);
    records.deserialize(plain);
    cJSON_Delete(plain);
    std::vector<PVSerializableMedia> media = records.getVal();
    // Records without an id or URL are dropped: find and findByPath treat an empty key as no
    // match, so they could not be looked up.
    media.erase(std::remove_if(media.begin(), media.end(),
                               [](const PVSerializableMedia& m) { return m.Kumi().empty() || m.URL().empty(); }),
                media.end());
    return media;
}

// The texts of the JSON objects that are elements of a list at depth 2
// (the records of {"media": [...]}) and are closed, in damaged text: the
// brackets are counted outside strings only.
std::vector<std::string> wholeRecordTexts(const std::string& text) {
    std::vector<std::string> found;
    std::string open;  // the brackets open at each depth
    size_t start = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Inside {"media": [ the open brackets are "{[", so a brace met now begins a record.
            // Braces nested in the record meet a longer stack and leave start alone.
            if (c == '{' && open.size() == 2 && open[1] == '[') {
                start = i;
            }
            open.push_back(c);
        } else if ((c == '}' || c == ']') && !open.empty()) {
            if (open.back() != (c == '}' ? '{' : '[')) {
                open.clear();  // lost: only what opens afresh counts
                continue;
            }
            open.pop_back();
            // The stack is back to "{[" after the pop, so this brace closes the record begun at
            // start. From {"media": [{"a": 1}, {"b": only {"a": 1} is returned.
            if (c == '}' && open.size() == 2 && open[1] == '[') {
                found.push_back(text.substr(start, i + 1 - start));
            }
        }
    }
    return found;
}

}  // namespace

// Compares text only, without resolving links or "..". Trailing slashes of the folder are ignored,
// but "/" itself is kept. The character after the prefix must be a slash, so "/a/bc" is not below
// "/a/b". An empty folder contains nothing.
bool IsBelow(const std::string& path, const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') {
        f.pop_back();
    }
    if (f.empty() || path.compare(0, f.size(), f) != 0) {
        return false;
    }
    // Below it, not the folder itself: a file's own path holds no file.
    return path.size() > f.size() && (f == "/" || path[f.size()] == '/');
}

// For a proxy with alternate URLs the first of them is used; otherwise the record's own URL.
std::string LocalPath(const PVSerializableMedia& media) {
    if (media.isProxy() && media.AlternateURLS.size() > 0) {
        return media.AlternateURLS[0];
    }
    return media.URL();
}

// Replaces the whole list, so pointers from find or findByPath become invalid. A state without a
// "media" list leaves the library empty.
void MediaLibrary::load(const cJSON* state) {
    mMedia = recordsOf(state);
}

// Reuses the id of a salvaged record if both path and size agree; otherwise the id is computed
// from those two values.
std::string MediaLibrary::kumiFor(const std::string& path, unsigned long long size) const {
    auto known = mSalvaged.find(path);
    std::string kumi;
    if (known != mSalvaged.end() && known->second.first == size) {
        kumi = known->second.second;
    } else {
        // The NUL keeps path and size apart: without it, "/a1" with size 2 and "/a" with size 12
        // would both give "/a12". It is built as a one-character string because a "\0" literal
        // would append nothing.
        kumi = kavro::services::NameUuidText(path + std::string(1, '\0') + std::to_string(size));
    }
    // Ids must stay unique in the list, so one already in use is replaced by a new one.
    const bool taken =
        std::any_of(mMedia.begin(), mMedia.end(), [&](const PVSerializableMedia& m) { return m.Kumi() == kumi; });
    return taken ? kavro::services::NewUuidText() : kumi;
}

// Returns the number of records added to the list, not counting those merely remembered in
// mSalvaged. A file that cannot be opened yields no text and so 0.
size_t MediaLibrary::salvage(const std::string& damagedFile) {
    std::ifstream in(damagedFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    size_t taken = 0;
    // Each record gets a small state object of its own, so one that fails to parse does not cost
    // the others.
    for (const std::string& record : wholeRecordTexts(text.str())) {
        cJSON* state = cJSON_CreateObject();
        cJSON* list = cJSON_CreateArray();
        cJSON* item = cJSON_ParseWithOpts(record.c_str(), nullptr, 1);
        if (state == nullptr || list == nullptr || item == nullptr) {
            cJSON_Delete(state);
            cJSON_Delete(list);
            cJSON_Delete(item);
            continue;
        }
        cJSON_AddItemToArray(list, item);
        cJSON_AddItemToObject(state, kStateKey, list);
        for (const PVSerializableMedia& media : recordsOf(state)) {
            const std::string path = LocalPath(media);
            // Records already in the list win, whether they were loaded or came earlier in the
            // damaged file.
            if (find(media.Kumi()) != nullptr || findByPath(media.URL()) != nullptr ||
                (!path.empty() && findByPath(path) != nullptr)) {
                continue;
            }
            // A record is taken back only if its path is a regular file of the recorded size.
            // Otherwise its id is kept under the path, for kumiFor to use if a file with that path
            // and size turns up later.
            struct stat st {};
            if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<unsigned long long>(st.st_size) == media.Size()) {
                mMedia.push_back(media);
                ++taken;
            } else {
                mSalvaged[path] = {media.Size(), media.Kumi()};
            }
        }
        cJSON_Delete(state);
    }
    return taken;
}

// The new list is built completely before state is touched, so a false return leaves the former
// "media" list in place.
bool MediaLibrary::save(cJSON* state) const {
    PVMessageBus::PVSerializableMediaArray records(kStateKey);
    records.setVal(mMedia);
    cJSON* plain = cJSON_CreateObject();
    if (plain == nullptr) {
        return false;
    }
    records.serialize(plain);
    const cJSON* list = cJSON_GetObjectItem(plain, kStateKey);
    cJSON* stored = list != nullptr ? withTexts(list, true) : cJSON_CreateArray();
    cJSON_Delete(plain);
    if (stored == nullptr) {
        return false;
    }
    // cJSON appends an item even when its key already exists, so the old list must go first or the
    // object would hold "media" twice.
    cJSON_DeleteItemFromObject(state, kStateKey);
    cJSON_AddItemToObject(state, kStateKey, stored);
    return true;
}

// The pointer leads into mMedia and is valid only until records are added, erased or loaded.
PVSerializableMedia* MediaLibrary::find(const std::string& kumi) {
    for (auto& m : mMedia) {
        if (!kumi.empty() && m.Kumi() == kumi) {
            return &m;
        }
    }
    return nullptr;
}

// A proxy is found by its own URL as well as by its local path. The result has the same short
// validity as that of find.
PVSerializableMedia* MediaLibrary::findByPath(const std::string& path) {
    for (auto& m : mMedia) {
        if (!path.empty() && (m.URL() == path || LocalPath(m) == path)) {
            return &m;
        }
    }
    return nullptr;
}

// The record is copied out before it is erased, as the iterator is invalid afterwards. If no id
// matches, removed is left unchanged.
bool MediaLibrary::erase(const std::string& kumi, PVSerializableMedia* removed) {
    for (auto it = mMedia.begin(); it != mMedia.end(); ++it) {
        if (it->Kumi() == kumi) {
            if (removed != nullptr) {
                *removed = *it;
            }
            mMedia.erase(it);
            return true;
        }
    }
    return false;
}

// Returns copies in list order, so later changes to the library do not affect them. recentSince
// matters only when the filter asks for recently added media.
std::vector<PVSerializableMedia> MediaLibrary::select(const PVMsgMediaFilter& filter,
                                                      const std::string& recentSince) const {
    std::vector<PVSerializableMedia> chosen;
    for (const auto& m : mMedia) {
        if (matches(m, filter, recentSince)) {
            chosen.push_back(m);
        }
    }
    return chosen;
}

// Gives ids instead of pointers, so a caller can erase the records one by one while walking the
// result.
std::vector<std::string> MediaLibrary::below(const std::string& folder) const {
    std::vector<std::string> kumis;
    for (const auto& m : mMedia) {
        if (IsBelow(LocalPath(m), folder)) {
            kumis.push_back(m.Kumi());
        }
    }
    return kumis;
}

}  // namespace kavro::services::media
