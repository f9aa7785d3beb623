#include "kavro/compat/UserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cmath>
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

// The suite's object; an empty object when the file is missing or unreadable.
void load(const std::string& path, Document& doc) {
    doc.SetObject();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::string text;
    const bool ok = ReadAll(fd, text);
    close(fd);
    Document parsed;
    if (ok &&
        !parsed.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size())
             .HasParseError() &&
        parsed.IsObject()) {
        doc.Swap(parsed);
    }
}

std::optional<DefaultsValue> decode(const rapidjson::Value& v) {
    if (v.IsBool()) {
        return DefaultsValue::Bool(v.GetBool());
    }
    if (v.IsInt64()) {
        return DefaultsValue::Int(v.GetInt64());
    }
    if (v.IsNumber()) {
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
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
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
    auto m = doc.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
    return m == doc.MemberEnd() ? std::nullopt : decode(m->value);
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
        load(path, doc);
        bool changed = false;
        if (change(doc, changed)) {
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
