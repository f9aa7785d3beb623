#include "kavro/compat/UserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "kavro/compat/FileIO.h"
#include "kavro/compat/Folders.h"
#include "kavro/compat/Hex.h"

namespace kavro::compat {

namespace {

using Document = rapidjson::Document;

bool validSuiteName(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\0') == std::string::npos;
}

// Deeper nesting makes a suite file unreadable (Python's json gives up
// near the same depth); it also bounds the recursion of the writer.
constexpr int kMaxNesting = 1000;

// The C locale, for reading numbers whatever locale the process runs in.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Builds the suite's document from the reader's events. Numbers arrive as
// their text and are read as Python's json reads them: an integer that fits
// 64 bits exactly, any other number correctly rounded to the nearest double
// (beyond the largest double, an infinity, which reads as no value).
class SuiteBuilder {
public:
    explicit SuiteBuilder(Document& doc) : doc_(doc) {}

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned i) { return doc_.Uint(i); }
    bool Int64(int64_t i) { return doc_.Int64(i); }
    bool Uint64(uint64_t i) { return doc_.Uint64(i); }
    bool Double(double d) { return doc_.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* end = text + length;
        if (std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
            int64_t whole = 0;
            const auto read = std::from_chars(text, end, whole);
            if (read.ec == std::errc() && read.ptr == end) {
                return doc_.Int64(whole);
            }
        }
        const locale_t c = cLocale();
        if (c == static_cast<locale_t>(nullptr)) {
            return false;
        }
        // The reader checked that the text is a JSON number, all of which
        // strtod reads.
        return doc_.Double(strtod_l(std::string(text, length).c_str(), nullptr, c));
    }
    bool String(const char* s, rapidjson::SizeType length, bool copy) { return doc_.String(s, length, copy); }
    bool Key(const char* s, rapidjson::SizeType length, bool copy) { return doc_.Key(s, length, copy); }
    bool StartObject() { return ++depth_ <= kMaxNesting && doc_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth_;
        return doc_.EndObject(members);
    }
    bool StartArray() { return ++depth_ <= kMaxNesting && doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return doc_.EndArray(elements);
    }

private:
    Document& doc_;
    int depth_ = 0;
};

// Writes the suite; an infinity read from a suite file is written as a
// number that reads as an infinity again, so that writing one key leaves
// every other key reading as it did.
class SuiteWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
public:
    using rapidjson::Writer<rapidjson::StringBuffer>::Writer;
    bool Double(double d) {
        if (std::isfinite(d)) {
            return Writer::Double(d);
        }
        const char* text = d > 0 ? "2e308" : "-2e308";
        return RawValue(text, std::strlen(text), rapidjson::kNumberType);
    }
};

// Returns: whether [p, end) is a number as JSON writes numbers.
bool isJsonNumber(const char* p, const char* end) {
    const auto digits = [&] {
        const char* first = p;
        while (p < end && *p >= '0' && *p <= '9') {
            ++p;
        }
        return p > first;
    };
    if (p < end && *p == '-') {
        ++p;
    }
    if (p < end && *p == '0') {
        ++p;
    } else if (p == end || *p < '1' || *p > '9' || !digits()) {
        return false;
    }
    if (p < end && *p == '.' && (++p, !digits())) {
        return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (!digits()) {
            return false;
        }
    }
    return p == end;
}

// Returns: whether the reader refuses the JSON number [p, end) as too
// large, which it does for 300 or so whole digits or an exponent beyond 300
// or so, whatever the value (0e400 is 0).
bool beyondTheReader(const char* p, const char* end) {
    const char* whole = p + (*p == '-');
    const char* wholeEnd = std::find_if(whole, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    const char* exponent = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
    long long power = 0;
    if (exponent < end && exponent[1] != '-') {
        for (const char* d = exponent + 1 + (exponent[1] == '+'); d < end && power < 100000; ++d) {
            power = power * 10 + (*d - '0');
        }
    }
    return wholeEnd - whole >= 300 || power >= 300;
}

// The double's text in a form the reader takes: the shortest that reads
// back as it, with a fraction or exponent so that it stays a real; an
// infinity as 2e308.
std::string readerText(double d) {
    if (!std::isfinite(d)) {
        return d > 0 ? "2e308" : "-2e308";
    }
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, d);
    std::string out(text, written.ptr);
    if (out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    }
    return out;
}

// The text with each number the reader would refuse as too large written
// as the double it stands for, as Python's json reads it (1e400 an
// infinity, 0e400 zero); texts inside strings are left as they are.
std::string withNumbersInReach(const std::string& text, locale_t c) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            size_t j = i + 1;
            while (j < text.size() && text[j] != '"') {
                j += text[j] == '\\' ? 2 : 1;
            }
            j = std::min(j + 1, text.size());
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] != '\0' && std::strchr("+-.eE0123456789", text[j]) != nullptr) {
            ++j;
        }
        if (j == i) {
            out += text[i++];
            continue;
        }
        const char* begin = text.data() + i;
        const char* end = text.data() + j;
        if (isJsonNumber(begin, end) && beyondTheReader(begin, end)) {
            out += readerText(strtod_l(std::string(begin, end).c_str(), nullptr, c));
        } else {
            out.append(begin, end);
        }
        i = j;
    }
    return out;
}

enum class SuiteFile { Missing, Read, Damaged };

// The suite's object in doc (an empty object unless the file was read).
// Returns: Missing when there is no file, Damaged when it cannot be read or
// holds no JSON object.
SuiteFile load(const std::string& path, Document& doc) {
    doc.SetObject();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? SuiteFile::Missing : SuiteFile::Damaged;
    }
    std::string text;
    const bool ok = ReadAll(fd, text);
    close(fd);
    // A NUL byte is never JSON, but the reader would take it for the end.
    if (!ok || text.find('\0') != std::string::npos || cLocale() == static_cast<locale_t>(nullptr)) {
        return SuiteFile::Damaged;
    }
    text = withNumbersInReach(text, cLocale());
    Document parsed;
    bool parsedWhole = false;
    auto generate = [&](Document& handler) {
        SuiteBuilder builder(handler);
        rapidjson::Reader reader;
        rapidjson::MemoryStream bytes(text.data(), text.size());
        parsedWhole =
            !reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(bytes, builder)
                 .IsError();
        return parsedWhole;
    };
    parsed.Populate(generate);
    if (!parsedWhole || !parsed.IsObject()) {
        return SuiteFile::Damaged;
    }
    doc.Swap(parsed);
    return SuiteFile::Read;
}

std::optional<DefaultsValue> decode(const rapidjson::Value& v) {
    if (v.IsBool()) {
        return DefaultsValue::Bool(v.GetBool());
    }
    if (v.IsInt64()) {
        return DefaultsValue::Int(v.GetInt64());
    }
    if (v.IsNumber() && std::isfinite(v.GetDouble())) {
        return DefaultsValue::Real(v.GetDouble());
    }
    if (v.IsString()) {
        return DefaultsValue::Text(std::string(v.GetString(), v.GetStringLength()));
    }
    if (v.IsObject()) {
        auto m = v.FindMember("data");
        std::vector<uint8_t> bytes;
        if (m != v.MemberEnd() && m->value.IsString() &&
            FromHex(m->value.GetString(), m->value.GetStringLength(), bytes)) {
            return DefaultsValue::Data(std::move(bytes));
        }
    }
    return std::nullopt;
}

rapidjson::Value encode(const DefaultsValue& value, Document::AllocatorType& a) {
    rapidjson::Value v;
    switch (value.kind) {
        case DefaultsValue::Kind::Bool:
            v.SetBool(value.boolean);
            break;
        case DefaultsValue::Kind::Int:
            v.SetInt64(value.integer);
            break;
        case DefaultsValue::Kind::Real:
            // JSON has no infinities or NaN.
            v.SetDouble(std::isfinite(value.real) ? value.real : 0.0);
            break;
        case DefaultsValue::Kind::Text:
            v.SetString(value.text.data(), static_cast<rapidjson::SizeType>(value.text.size()), a);
            break;
        case DefaultsValue::Kind::Data: {
            const std::string hex = ToHex(value.data);
            v.SetObject();
            v.AddMember("data", rapidjson::Value(hex.data(), static_cast<rapidjson::SizeType>(hex.size()), a), a);
            break;
        }
    }
    return v;
}

// Erases every member of that name, keeping the others in their order (a
// file's repeated keys read by their order).
// Returns: whether there was one.
bool eraseMembers(Document& doc, const rapidjson::Value& name) {
    bool erased = false;
    for (auto m = doc.MemberBegin(); m != doc.MemberEnd();) {
        if (m->name == name) {
            m = doc.EraseMember(m);
            erased = true;
        } else {
            ++m;
        }
    }
    return erased;
}

const char* const kTemporaryInfix = ".tmp.";

// The process id in a temporary file name of the suite file `base`
// (base ".tmp." pid "." ...), or 0 for any other name.
pid_t temporaryWriter(const std::string& name, const std::string& base) {
    const std::string prefix = base + kTemporaryInfix;
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    size_t at = prefix.size();
    long long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid <= INT32_MAX) {
        pid = pid * 10 + (name[at++] - '0');
    }
    const bool whole = at > prefix.size() && at < name.size() && name[at] == '.';
    return whole && pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files of the suite file that writers killed
// mid-write left behind: those of processes that no longer run. Called
// under the suite's lock.
void removeStaleTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    const std::string base = path.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = temporaryWriter(name, base);
        if (writer > 0 && writer != getpid() && kill(writer, 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(dir), name.c_str(), 0);
        }
    }
    closedir(dir);
}

// Writes the whole suite under a temporary name and renames it into place.
bool store(const std::string& path, const Document& doc) {
    rapidjson::StringBuffer buffer;
    SuiteWriter writer(buffer);
    if (!doc.Accept(writer)) {
        return false;
    }
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::string tmp =
        path + kTemporaryInfix + std::to_string(getpid()) + "." + std::to_string(rd()) + "." + std::to_string(counter++);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, buffer.GetString(), buffer.GetSize()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

}  // namespace

DefaultsValue DefaultsValue::Bool(bool v) {
    DefaultsValue d;
    d.kind = Kind::Bool;
    d.boolean = v;
    return d;
}
DefaultsValue DefaultsValue::Int(int64_t v) {
    DefaultsValue d;
    d.kind = Kind::Int;
    d.integer = v;
    return d;
}
DefaultsValue DefaultsValue::Real(double v) {
    DefaultsValue d;
    d.kind = Kind::Real;
    d.real = v;
    return d;
}
DefaultsValue DefaultsValue::Text(std::string v) {
    DefaultsValue d;
    d.kind = Kind::Text;
    d.text = std::move(v);
    return d;
}
DefaultsValue DefaultsValue::Data(std::vector<uint8_t> v) {
    DefaultsValue d;
    d.kind = Kind::Data;
    d.data = std::move(v);
    return d;
}

UserDefaultsSuite::UserDefaultsSuite(std::string suite) : suite_(std::move(suite)) {}

std::string UserDefaultsSuite::FilePath() const {
    return validSuiteName(suite_) ? SettingsFolder() + "/" + suite_ + ".json" : std::string();
}

std::optional<DefaultsValue> UserDefaultsSuite::Get(const std::string& key) const {
    const std::string path = FilePath();
    if (path.empty()) {
        return std::nullopt;
    }
    Document doc;
    load(path, doc);
    // Of repeated keys the last counts, as in Python's json.
    const rapidjson::Value name(rapidjson::StringRef(key.data(), key.size()));
    const rapidjson::Value* found = nullptr;
    for (const auto& m : doc.GetObject()) {
        if (m.name == name) {
            found = &m.value;
        }
    }
    return found == nullptr ? std::nullopt : decode(*found);
}

template <typename Change>
bool UserDefaultsSuite::modify(Change change) {
    const std::string path = FilePath();
    if (path.empty() || !MakeFolders(SettingsFolder(), 0700)) {
        return false;
    }
    int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        return false;
    }
    int r;
    do {
        r = flock(lock, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    bool ok = false;
    if (r == 0) {
        Document doc;
        const bool damaged = load(path, doc) == SuiteFile::Damaged;
        bool changed = false;
        if (change(doc, changed) && !(changed && damaged && KeepAside(path).empty())) {
            if (changed) {
                removeStaleTemporaries(path);
            }
            ok = !changed || store(path, doc);
        }
        flock(lock, LOCK_UN);
    }
    close(lock);
    return ok;
}

bool UserDefaultsSuite::Set(const std::string& key, const DefaultsValue& value) {
    return modify([&](Document& doc, bool& changed) {
        rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), doc.GetAllocator());
        eraseMembers(doc, name);
        doc.AddMember(name, encode(value, doc.GetAllocator()), doc.GetAllocator());
        changed = true;
        return true;
    });
}

bool UserDefaultsSuite::SetIfAbsent(const std::string& key, const DefaultsValue& value) {
    return modify([&](Document& doc, bool& changed) {
        rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), doc.GetAllocator());
        if (!doc.HasMember(name)) {
            doc.AddMember(name, encode(value, doc.GetAllocator()), doc.GetAllocator());
            changed = true;
        }
        return true;
    });
}

bool UserDefaultsSuite::Remove(const std::string& key) {
    return modify([&](Document& doc, bool& changed) {
        changed = eraseMembers(doc, rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
        return true;
    });
}

}  // namespace kavro::compat
