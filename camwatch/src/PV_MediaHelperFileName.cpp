#include "kavro/camwatch/PV_MediaHelperFileName.h"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "kavro/camwatch/PVLimitedDirectoryEnumerator.h"

namespace kavro::camwatch {

namespace {

// How deep filterAndFlattenURLs() walks below a folder it is given.
constexpr long kFlattenDepthLimit = 6;

// Names are UTF-8: a character is a byte that does not continue another.
bool continuesCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t characterCount(const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !continuesCharacter(c); }));
}

// The byte offset of character `index` (0-based), or s.size().
size_t characterOffset(const std::string& s, size_t index) {
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!continuesCharacter(s[i])) {
            if (seen == index) {
                return i;
            }
            ++seen;
        }
    }
    return s.size();
}

// Characters [first, first + count) (0-based).
std::string characters(const std::string& s, size_t first, size_t count) {
    const size_t begin = characterOffset(s, first);
    const size_t end = characterOffset(s, first + count);
    return s.substr(begin, end - begin);
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

bool startsWithIgnoringCase(const std::string& s, const char* prefix) {
    const std::string p = prefix;
    return s.size() >= p.size() && equalsIgnoringCase(s.substr(0, p.size()), p);
}

// The text after the last dot; "" without one.
std::string nameExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// An integer scan of the whole text succeeds: white space skipped, an
// optional sign, then at least one decimal digit.
bool startsWithInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// The shared frame of the file-name tests: 12 characters and the extension.
bool cameraFileName(const std::string& name, const char* extension) {
    return characterCount(name) == 12 && equalsIgnoringCase(nameExtension(name), extension);
}

std::string lastComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first file of a recording starts with one of these; any other MP4
// name is a chapter continuation (PV01 in PV010001.MP4).
bool isChapterContinuation(const std::string& name) {
    return !(startsWithIgnoringCase(name, "KVRO") || startsWithIgnoringCase(name, "3D_L") ||
             startsWithIgnoringCase(name, "3D_R"));
}

// A total sort key, compared field by field.
struct MediaKey {
    std::string extension;  // lower case
    std::string group;      // MP4: the folder with a trailing "/"; others: the path
    int shape = 0;          // MP4: 0 for names under 9 characters, 1 otherwise
    std::string recording;  // characters 5 to 8, or the short name
    int chapter = 0;        // 0 for a recording's first file, 1 for a continuation
    std::string prefix;     // the first four characters
    std::string path;       // lower-case path, then the exact one, break ties
    std::string exactPath;

    bool operator<(const MediaKey& o) const {
        return std::tie(extension, group, shape, recording, chapter, prefix, path, exactPath) <
               std::tie(o.extension, o.group, o.shape, o.recording, o.chapter, o.prefix, o.path, o.exactPath);
    }
};

MediaKey keyOf(const KavroFileURL& url) {
    MediaKey k;
    k.exactPath = url.Path();
    k.path = lower(k.exactPath);
    k.extension = lower(url.PathExtension());
    if (k.extension != "mp4") {
        k.group = k.path;
        return k;
    }
    const std::string name = lower(lastComponent(k.exactPath));
    k.group = lower(folderOf(k.exactPath)) + "/";
    if (characterCount(name) < 9) {
        k.recording = name;
        return k;
    }
    k.shape = 1;
    k.recording = characters(name, 4, 4);
    k.chapter = isChapterContinuation(name) ? 1 : 0;
    k.prefix = characters(name, 0, 4);
    return k;
}

template <typename Walk>
void appendListed(const KavroFileURLRef& folder, const std::vector<std::string>& extensions, Walk&& append) {
    PVLimitedDirectoryEnumerator files(folder, kFlattenDepthLimit);
    while (KavroFileURLRef f = files.nextObject()) {
        if (PV_MediaHelperFileName::fileURLHasExtension(f, extensions)) {
            append(f);
        }
    }
}

}  // namespace

bool PV_MediaHelperFileName::isKavroVideoFileName(const char* name) {
    return name != nullptr && isKavroVideoFileName(std::string(name));
}

bool PV_MediaHelperFileName::isKavroVideoFileName(const std::string& name) {
    if (!cameraFileName(name, "mp4")) {
        return false;
    }
    if (startsWithIgnoringCase(name, "KVRO") || startsWithIgnoringCase(name, "K00") ||
        startsWithIgnoringCase(name, "3D_L") || startsWithIgnoringCase(name, "3D_R")) {
        return true;
    }
    if (startsWithIgnoringCase(name, "PV") || startsWithIgnoringCase(name, "3L") ||
        startsWithIgnoringCase(name, "3R")) {
        return startsWithInteger(characters(name, 2, 2));
    }
    return false;
}

bool PV_MediaHelperFileName::isKavroPhotoFileName(const char* name) {
    return name != nullptr && isKavroPhotoFileName(std::string(name));
}

bool PV_MediaHelperFileName::isKavroPhotoFileName(const std::string& name) {
    return cameraFileName(name, "jpg") &&
           (startsWithIgnoringCase(name, "KVRO") || startsWithIgnoringCase(name, "3D_L") ||
            startsWithIgnoringCase(name, "3D_R"));
}

bool PV_MediaHelperFileName::isKavroPhotoSequenceFileName(const char* name) {
    return name != nullptr && isKavroPhotoSequenceFileName(std::string(name));
}

bool PV_MediaHelperFileName::isKavroPhotoSequenceFileName(const std::string& name) {
    if (!cameraFileName(name, "jpg")) {
        return false;
    }
    if (startsWithIgnoringCase(name, "K") || startsWithIgnoringCase(name, "L") || startsWithIgnoringCase(name, "R")) {
        return startsWithInteger(characters(name, 1, 3));
    }
    return false;
}

bool PV_MediaHelperFileName::isKavroFolderName(const char* name) {
    return name != nullptr && isKavroFolderName(std::string(name));
}

bool PV_MediaHelperFileName::isKavroFolderName(const std::string& name) {
    if (name == "0x00010001") {
        return true;
    }
    if (name.size() != 8 || !std::all_of(name.begin(), name.begin() + 3, [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int number = std::stoi(name.substr(0, 3));
    const std::string suffix = name.substr(3);
    return number >= 100 && number <= 999 &&
           (suffix == "KAVRO" || suffix == "M3D_R" || suffix == "S3D_L" || suffix == "K3D_R" || suffix == "K3D_L");
}

bool PV_MediaHelperFileName::fileURLHasExtension(const KavroFileURLRef& url,
                                                 const std::vector<std::string>& extensions) {
    if (!url) {
        return false;
    }
    const std::string extension = url->PathExtension();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& e) { return equalsIgnoringCase(e, extension); });
}

std::unique_ptr<std::vector<KavroFileURLRef>> PV_MediaHelperFileName::filterAndFlattenURLs(
    const std::vector<MediaItem>& items, const std::vector<std::string>& extensions) {
    if (items.empty()) {
        return nullptr;
    }
    auto result = std::make_unique<std::vector<KavroFileURLRef>>();
    result->reserve(items.size());
    auto append = [&](const KavroFileURLRef& f) { result->push_back(f); };
    for (const MediaItem& item : items) {
        KavroFileURLRef url;
        if (item.kind == MediaItem::Kind::Location) {
            url = KavroFileURL::URLWithString(item.text);  // null for anything but a file URL
        } else if (item.kind == MediaItem::Kind::Path) {
            url = KavroFileURL::FileURLWithPath(item.text);
        }
        if (!url) {
            continue;
        }
        if (isFolder(url->Path())) {
            appendListed(url, extensions, append);
        } else if (fileURLHasExtension(url, extensions)) {
            append(url);
        }
    }
    sortInMediaOrder(*result);
    collapsePhotoSequences(*result);
    return result;
}

void PV_MediaHelperFileName::sortInMediaOrder(std::vector<KavroFileURLRef>& urls) {
    std::vector<std::pair<MediaKey, KavroFileURLRef>> keyed;
    keyed.reserve(urls.size());
    for (const KavroFileURLRef& u : urls) {
        if (u) {
            keyed.emplace_back(keyOf(*u), u);
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    urls.clear();
    for (auto& k : keyed) {
        urls.push_back(std::move(k.second));
    }
}

void PV_MediaHelperFileName::collapsePhotoSequences(std::vector<KavroFileURLRef>& urls) {
    std::string held;  // the path of the last kept JPG
    std::vector<bool> dropped(urls.size(), false);
    for (size_t i = 0; i < urls.size(); ++i) {
        if (!urls[i] || !equalsIgnoringCase(urls[i]->PathExtension(), "jpg")) {
            continue;
        }
        const std::string& path = urls[i]->Path();
        if (!equalsIgnoringCase(folderOf(path), folderOf(held))) {
            held = path;
            continue;
        }
        const std::string name = lastComponent(path);
        const std::string heldName = lastComponent(held);
        if (characterCount(name) >= 9 && characterCount(heldName) >= 9 &&
            equalsIgnoringCase(characters(name, 0, 4), characters(heldName, 0, 4))) {
            dropped[i] = true;
        } else {
            held = path;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < urls.size(); ++i) {
        if (!dropped[i]) {
            urls[kept++] = std::move(urls[i]);
        }
    }
    urls.resize(kept);
}

}  // namespace kavro::camwatch
