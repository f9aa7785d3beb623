// The byte form of a location: a magic line, then a JSON object with the
// absolute path, the device and inode numbers of the item when the bookmark
// was made and, when made relative to an owning document, the path relative
// to that document's folder. It is decoded only by this implementation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/fileutils/KavroFileURL.h"

namespace KavroBookmark {

constexpr const char* kMagic = "kavro-bookmark 1\n";

// Bookmark bytes of an existing item; empty when the item does not exist.
// `relativeTo` (may be empty) is the owning document's path.
std::vector<uint8_t> Make(const std::string& path, const std::string& relativeTo);

// Resolves bookmark bytes: the item at the stored path; when it is gone and
// `relativeTo` is given, the item at the stored relative path below it. The
// result is stale when the item found is not the one bookmarked (other
// device or inode). Null (not stale) for bytes that are not a bookmark or an
// item that cannot be found.
KavroFileURLRef Resolve(const uint8_t* bytes, size_t length, const std::string& relativeTo, bool* stale);

// The relative path from folder `base` to `path` ("../x" where needed).
std::string RelativePath(const std::string& base, const std::string& path);

}  // namespace KavroBookmark
