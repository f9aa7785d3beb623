#include "kavro/compat/Bundle.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "kavro/json/cJSON.h"

namespace kavro::compat {

namespace {

std::string selfExecutable() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string stringMember(const cJSON* object, const char* name) {
    for (const cJSON* c = object->child; c != nullptr; c = c->next) {
        if (c->string != nullptr && std::strcmp(c->string, name) == 0 && (c->type & 0xFF) == cJSON_String &&
            c->valuestring != nullptr) {
            return c->valuestring;
        }
    }
    return std::string();
}

std::string join(const std::string& folder, const std::string& rel) {
    if (!rel.empty() && rel[0] == '/') {
        return rel;
    }
    return folder == "/" ? "/" + rel : folder + "/" + rel;
}

// How deep the bundle search descends below the application folder.
constexpr int kBundleSearchDepth = 6;

std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::vector<std::string> sortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string findBundleBelow(const std::string& folder, const std::string& identifier, int depth) {
    if (depth > kBundleSearchDepth) {
        return std::string();
    }
    for (const std::string& name : sortedEntries(folder)) {
        const std::string item = folder + "/" + name;
        struct stat st {};
        if (lstat(item.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        const std::string ext = extensionOf(name);
        if (ext == "app" || ext == "xpc") {
            std::optional<BundleInfo> b = OpenBundle(item);
            if (b && b->identifier == identifier) {
                return item;
            }
        }
        std::string found = findBundleBelow(item, identifier, depth + 1);
        if (!found.empty()) {
            return found;
        }
    }
    return std::string();
}

}  // namespace

std::string ApplicationRoot() {
    const char* root = std::getenv("KAVRO_APP_ROOT");
    if (root != nullptr && root[0] != '\0') {
        std::string r = root;
        while (r.size() > 1 && r.back() == '/') {
            r.pop_back();
        }
        return r;
    }
    const std::string exe = selfExecutable();
    return exe.empty() ? std::string("/") : parentOf(parentOf(exe));
}

std::optional<BundleInfo> OpenBundle(const std::string& path) {
    std::ifstream f(join(path, "bundle.json"));
    if (!f) {
        return std::nullopt;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.c_str()), &cJSON_Delete);
    if (!root || (root->type & 0xFF) != cJSON_Object) {
        return std::nullopt;
    }
    BundleInfo b;
    b.path = path;
    b.identifier = stringMember(root.get(), "identifier");
    const std::string exe = stringMember(root.get(), "executable");
    b.executable = exe.empty() ? std::string() : join(path, exe);
    const std::string res = stringMember(root.get(), "resources");
    b.resources = join(path, res.empty() ? std::string("Resources") : res);
    return b;
}

BundleInfo MainBundle() {
    const std::string root = ApplicationRoot();
    if (std::optional<BundleInfo> b = OpenBundle(root)) {
        return *b;
    }
    BundleInfo b;
    b.path = root;
    b.executable = selfExecutable();
    b.resources = join(root, "Resources");
    return b;
}

std::string FindBundle(const std::string& identifier) {
    const std::string running = MainBundle().path;
    // The outermost application bundle holding the running program.
    std::string outer;
    size_t start = 1;
    while (start <= running.size()) {
        size_t end = running.find('/', start);
        if (end == std::string::npos) {
            end = running.size();
        }
        if (strcasecmp(extensionOf(running.substr(start, end - start)).c_str(), "app") == 0) {
            outer = running.substr(0, end);
            break;
        }
        start = end + 1;
    }
    if (outer.empty()) {
        outer = running;
    }
    std::optional<BundleInfo> b = OpenBundle(outer);
    if (b && b->identifier == identifier) {
        return outer;
    }
    return findBundleBelow(outer, identifier, 0);
}

std::string FindBundleExecutable(const std::string& identifier) {
    const std::string path = FindBundle(identifier);
    if (path.empty()) {
        return std::string();
    }
    std::optional<BundleInfo> b = OpenBundle(path);
    return b ? b->executable : std::string();
}

}  // namespace kavro::compat
