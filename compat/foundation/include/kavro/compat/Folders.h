// The user's well-known folders. Every function reads the environment (HOME,
// XDG_*, TMPDIR) when it is called, so a changed environment is seen at once.
#pragma once

#include <sys/types.h>

#include <string>

namespace kavro::compat {

// $HOME, else the password database's home folder of the user.
std::string HomeFolder();
// $TMPDIR, else "/tmp". No trailing slash.
std::string TempFolder();
// ${XDG_CONFIG_HOME:-~/.config}
std::string ConfigFolder();
// ${XDG_DATA_HOME:-~/.local/share}
std::string DataFolder();
// ${XDG_STATE_HOME:-~/.local/state}
std::string StateFolder();
// XDG_PICTURES_DIR of ${XDG_CONFIG_HOME}/user-dirs.dirs, else ~/Pictures.
std::string PicturesFolder();
// Where the application keeps its per-user settings: ${XDG_CONFIG_HOME}/KavroApp.
std::string SettingsFolder();
// The base of the per-component log folders: ${XDG_STATE_HOME}/KavroApp.
std::string LogsFolder();
// The application-data folder of a bundle identifier: ${XDG_DATA_HOME}/<id>.
std::string AppDataFolder(const std::string& bundleId);
// The shared folder of an application group: ${XDG_DATA_HOME}/<group id>.
std::string AppGroupFolder(const std::string& groupId);

// A folder only this user can enter: created 0700 when missing; an existing
// one must be a real folder (not a link) owned by this user, and loses any
// group or other permissions. True when it is such a folder afterwards.
bool MakePrivateFolder(const std::string& path);
// The per-user runtime folder: $XDG_RUNTIME_DIR (absolute), else
// /tmp/kavro-<uid> made private with MakePrivateFolder(). No trailing slash;
// "" when the fallback folder cannot be made private.
std::string RuntimeFolder();

// True when the process runs sandboxed: APP_SANDBOX_CONTAINER_ID is set.
bool IsSandboxed();

// Creates a folder and its missing parents; new folders get `mode`.
// True when the folder exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode = 0755);

// The value of a line NAME="value" of a user-dirs.dirs text, with a leading
// "$HOME" replaced by `home`; empty when the name is missing or the value is
// neither absolute nor relative to $HOME.
std::string UserDirFromText(const std::string& text, const std::string& name, const std::string& home);

}  // namespace kavro::compat
