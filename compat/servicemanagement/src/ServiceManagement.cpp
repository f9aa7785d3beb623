#include "kavro/compat/ServiceManagement.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "kavro/compat/Bundle.h"
#include "kavro/compat/Folders.h"

namespace kavro::compat {

namespace {

// The bundle with that identifier among <root>/Library/LoginItems/*.app.
std::optional<BundleInfo> findHelper(const std::string& identifier) {
    const std::string folder = ApplicationRoot() + "/Library/LoginItems";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<BundleInfo> found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".app") != 0)
            continue;
        std::optional<BundleInfo> bundle = OpenBundle(folder + "/" + name);
        if (bundle && bundle->identifier == identifier) {
            found = bundle;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string entryPath(const std::string& identifier) {
    return ConfigFolder() + "/autostart/" + identifier + ".desktop";
}

// The folder name of a bundle without its ".app".
std::string displayName(const BundleInfo& bundle) {
    std::string name = bundle.path.substr(bundle.path.rfind('/') + 1);
    return name.substr(0, name.size() - 4);
}

// The text of a string value: backslashes, line breaks and tabs escaped.
std::string escapeString(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Writes the whole text to a temporary file beside path and renames it
// over path, so a reader never sees half an entry.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == text.size() && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string AutostartExecValue(const std::string& program) {
    // Inside the quotes '"', '`', '$' and '\' take a backslash; then the
    // whole value is escaped as a string, and '%' (a field code) doubled.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : escapeString(quoted))
        out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

bool SMLoginItemSetEnabled(const std::string& identifier, bool enabled) {
    const std::optional<BundleInfo> helper = findHelper(identifier);
    if (!helper)
        return false;
    const std::string path = entryPath(identifier);
    if (!enabled)
        return unlink(path.c_str()) == 0 || errno == ENOENT;
    if (helper->executable.empty() || !MakeFolders(ConfigFolder() + "/autostart"))
        return false;
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + escapeString(displayName(*helper)) +
                             "\nExec=" + AutostartExecValue(helper->executable) +
                             "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return writeWhole(path, text);
}

}  // namespace kavro::compat
