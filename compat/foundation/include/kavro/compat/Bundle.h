// Application bundles on Linux: a folder named *.app or *.xpc holding a small
// "bundle.json":
//   {"identifier": "com.Kavro.kavroapp", "executable": "bin/kavroapp",
//    "resources": "Resources"}
// "executable" and "resources" are relative to the bundle folder;
// "resources" defaults to "Resources".
//
// The running program's bundle is its application root: KAVRO_APP_ROOT, else
// the folder two levels above the executable (<root>/bin/<program>).
#pragma once

#include <optional>
#include <string>

namespace kavro::compat {

struct BundleInfo {
    std::string path;        // the bundle folder
    std::string identifier;  // empty when the bundle has none
    std::string executable;  // absolute; empty when the bundle names none
    std::string resources;   // absolute resource folder
};

// The application root of the running program.
std::string ApplicationRoot();

// The bundle at `path`; nothing when it has no readable bundle.json holding a
// JSON object.
std::optional<BundleInfo> OpenBundle(const std::string& path);

// The running program's bundle. Without a bundle.json at the application root
// the identifier is empty, the executable is the running program and the
// resources are <root>/Resources.
BundleInfo MainBundle();

// The path of the bundle with that identifier: the running application's
// outermost "*.app" folder (or its application root when there is none) or a
// "*.app" / "*.xpc" bundle anywhere below it, searched in name order at most
// six folders deep without following links; "" when none matches.
std::string FindBundle(const std::string& identifier);

// The executable of the bundle FindBundle finds; "" when there is no such
// bundle or it names no executable.
std::string FindBundleExecutable(const std::string& identifier);

}  // namespace kavro::compat
