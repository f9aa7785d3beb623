#include "kavro/compat/Bundle.h"

#include <unistd.h>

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

}  // namespace kavro::compat
