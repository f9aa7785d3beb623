/*
 * Implements file URLs as immutable values: a cleaned absolute path and a folder flag. The
 * factories check their input and, like the methods that derive a new URL, finish in make(), which
 * cleans the path and may look at the disk to set the flag. The queries then rely on that cleaned
 * form, with its leading slash and no trailing one except for the root. Percent coding is applied
 * only at the text boundary, so the stored path is always raw bytes.
 */
#include "kavro/fileutils/KavroFileURL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "kavro/compat/Hex.h"

namespace {

bool isDirectoryOnDisk(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Absolute, single slashes, no trailing slash except for the root.
std::string normalise(const std::string& path) {
    // With the current folder /tmp, "x" becomes "/tmp/x"; "//a///b//" becomes "/a/b". Only slashes
    // are cleaned: "." and ".." components stay as they are, and symbolic links are not resolved.
    std::string abs = path;
    if (abs.empty() || abs[0] != '/') {
        std::vector<char> buf(4096);
        std::string cwd = getcwd(buf.data(), buf.size()) != nullptr ? buf.data() : "/";
        abs = cwd + "/" + abs;
    }
    std::string out;
    out.reserve(abs.size());
    for (char c : abs) {
        if (c == '/' && !out.empty() && out.back() == '/') {
            continue;
        }
        out += c;
    }
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

// Where the last component starts (after the last "/").
size_t lastComponentStart(const std::string& path) {
    // With no slash, rfind gives npos and adding 1 wraps to 0, the start of the string.
    return path.rfind('/') + 1;
}

// Position of the extension's dot in the path, or npos.
size_t extensionDot(const std::string& path) {
    const size_t start = lastComponentStart(path);
    const size_t dot = path.rfind('.');
    // The dot must lie inside the last component, after its first character and before its last.
    // "/a/archive.tar.gz" gives 14; "/a/.profile" (dot at the start), "/a/dot." (nothing after it)
    // and "/a.d/file" (dot in a folder name) give npos.
    if (dot == std::string::npos || dot <= start || dot + 1 == path.size()) {
        return std::string::npos;
    }
    return dot;
}

KavroFileURLRef make(const std::string& path, bool trailingSlash) {
    const std::string p = normalise(path);
    // normalise() strips the trailing slash, so callers pass that hint separately. The disk check
    // can still turn a false hint into true, but never the reverse.
    return std::make_shared<const KavroFileURL>(p, trailingSlash || isDirectoryOnDisk(p));
}

}  // namespace

std::string PercentEncodePath(const std::string& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 127 are valid for isalnum and index the digits correctly: 0xC3
    // becomes "%C3". "%" itself isn't in the kept set and becomes "%25", which lets
    // PercentDecode() restore the text exactly.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::string("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

bool PercentDecode(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "a%2" has size 3 and its "%" at 1, so 1 + 2 >= 3 fails. On
        // failure `out` keeps what was decoded so far.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int hi = kavro::compat::HexDigitValue(text[i + 1]);
        const int lo = kavro::compat::HexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

KavroFileURLRef KavroFileURL::FileURLWithPath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return nullptr;
    }
    return make(path, path.back() == '/');
}

KavroFileURLRef KavroFileURL::URLWithString(const std::string& text) {
    if (text.size() < 7) {
        return nullptr;
    }
    std::string scheme = text.substr(0, 7);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme != "file://") {
        return nullptr;
    }
    std::string rest = text.substr(7);
    if (rest.compare(0, 9, "localhost") == 0) {
        rest.erase(0, 9);
    }
    // Checked before decoding, so an escaped "%3F" or "%23" remains usable in a file name. The NUL
    // check has to wait until after decoding, where "%00" shows up.
    if (rest.empty() || rest[0] != '/' || rest.find_first_of("?#") != std::string::npos) {
        return nullptr;
    }
    std::string path;
    if (!PercentDecode(rest, path) || path.find('\0') != std::string::npos) {
        return nullptr;
    }
    return make(path, path.back() == '/');
}

std::string KavroFileURL::AbsoluteString() const {
    std::string s = "file://" + PercentEncodePath(path_);
    if (directory_ && path_ != "/") {
        s += '/';
    }
    return s;
}

std::string KavroFileURL::LastPathComponent() const {
    if (path_ == "/") {
        return "/";
    }
    return path_.substr(lastComponentStart(path_));
}

std::string KavroFileURL::PathExtension() const {
    const size_t dot = extensionDot(path_);
    return dot == std::string::npos ? std::string() : path_.substr(dot + 1);
}

KavroFileURLRef KavroFileURL::URLByDeletingPathExtension() const {
    const size_t dot = extensionDot(path_);
    return make(dot == std::string::npos ? path_ : path_.substr(0, dot), false);
}

KavroFileURLRef KavroFileURL::URLByDeletingLastPathComponent() const {
    const size_t slash = path_.rfind('/');
    // "/a/b" is cut to "/a". For "/a" the slash is at 0 and the cut would leave an empty path, so
    // the root is given instead.
    return make(slash == 0 ? std::string("/") : path_.substr(0, slash), true);
}

KavroFileURLRef KavroFileURL::URLByAppendingPathExtension(const std::string& extension) const {
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    if (extension.find_first_of(std::string("/\0", 2)) != std::string::npos || path_ == "/") {
        return nullptr;
    }
    if (extension.empty()) {
        return make(path_, false);
    }
    return make(path_ + "." + extension, false);
}

KavroFileURLRef KavroFileURL::URLByAppendingPathComponent(const std::string& name) const {
    if (name.find('\0') != std::string::npos) {
        return nullptr;
    }
    // Joining to the root gives "//x", which normalise() reduces to "/x". An empty name gives the
    // same path, marked as a folder.
    return make(path_ + "/" + name, !name.empty() && name.back() == '/');
}

std::vector<std::string> PathComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) {
            j = path.size();
        }
        // Skips the empty pieces from leading, trailing or doubled slashes: "/a//b/" gives "a" and
        // "b".
        if (j > i) {
            parts.push_back(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return parts;
}
