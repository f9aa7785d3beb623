// Copying, moving and removing files and whole folder trees. Results are
// kFileStatusOk or the system's error number. Nothing existing is ever
// replaced.
#pragma once

#include <string>

namespace KavroFileTree {

// Copies a file, symbolic link or folder tree to `destination`, the full
// path of the new item, keeping modes and times. EEXIST when the destination
// exists, EINVAL when it lies inside the source; a failed copy leaves no
// partial destination.
int Copy(const std::string& source, const std::string& destination);
// Renames, or copies and removes across file systems. EEXIST when the
// destination exists.
int Move(const std::string& source, const std::string& destination);
// Removes a file, a symbolic link (not its target) or a folder tree.
int Remove(const std::string& path);

}  // namespace KavroFileTree
