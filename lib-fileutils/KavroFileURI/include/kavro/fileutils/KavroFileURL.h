// A file URL: an absolute path and whether it names a folder, with the
// "file://" text form (RFC 3986 percent-encoding of the path).
#pragma once

#include <memory>
#include <string>
#include <vector>

class KavroFileURL;
using KavroFileURLRef = std::shared_ptr<const KavroFileURL>;

class KavroFileURL {
public:
    // The URL of a path. A relative path is taken relative to the current
    // folder. Null for an empty path or one holding a NUL byte. Whether it
    // names a folder is read from the disk now, or from a trailing "/".
    static KavroFileURLRef FileURLWithPath(const std::string& path);
    // Parses "file:///p" or "file://localhost/p" (scheme in any case). Null
    // for other schemes, hosts, queries, fragments, bad escapes or "%00".
    static KavroFileURLRef URLWithString(const std::string& text);

    // The file-system path: absolute, without a trailing "/" (except "/").
    const std::string& Path() const { return path_; }
    bool IsDirectory() const { return directory_; }
    // "file://" and the percent-encoded path; folders end with "/".
    std::string AbsoluteString() const;
    std::string LastPathComponent() const;
    // The text after the last "." of the last component; "" when there is
    // none or the component only starts with a "." (".profile").
    std::string PathExtension() const;

    KavroFileURLRef URLByDeletingPathExtension() const;
    // The parent folder; the root stays the root.
    KavroFileURLRef URLByDeletingLastPathComponent() const;
    // Null when the extension holds a "/" or a NUL byte, or for the root.
    KavroFileURLRef URLByAppendingPathExtension(const std::string& extension) const;
    // `name` may hold several components ("a/b"). Null when it holds a NUL.
    KavroFileURLRef URLByAppendingPathComponent(const std::string& name) const;

    KavroFileURL(std::string path, bool directory) : path_(std::move(path)), directory_(directory) {}

private:
    std::string path_;
    bool directory_;
};

// RFC 3986 helpers for paths: every byte outside the unreserved characters,
// the sub-delimiters, ":", "@" and "/" becomes %XX (upper-case hex).
std::string PercentEncodePath(const std::string& path);
// False for a "%" not followed by two hex digits.
bool PercentDecode(const std::string& text, std::string& out);

// The non-empty components of a "/"-separated path.
std::vector<std::string> PathComponents(const std::string& path);
