// Moving items to the trash the freedesktop.org way:
// the home trash ${XDG_DATA_HOME}/Trash for items on its file
// system, otherwise the trash at the top of the item's volume
// ($topdir/.Trash/$uid when $topdir/.Trash is a sticky folder, else
// $topdir/.Trash-$uid). Each trashed item gets a .trashinfo file with its
// original path and the deletion time.
#pragma once

#include <string>

namespace KavroTrash {

// kFileStatusOk, kFileStatusNoTrash when the item's volume has no usable
// trash, else kFileStatusFailed.
int MoveToTrash(const std::string& path);

// The home trash folder (not created).
std::string HomeTrash();

// The trash folder of a volume's top folder, made if needed; "" when the
// volume has none that may be used.
std::string VolumeTrash(const std::string& topdir);

// Moves `path` into the trash folder `trash` (its files/ and info/ are made
// if needed), under a free name that never replaces an existing one. The
// recorded path is absolute, or relative to `topdir` when it is given.
int TrashInto(const std::string& path, const std::string& trash, const std::string& topdir);

}  // namespace KavroTrash
