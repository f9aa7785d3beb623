// Real folders for the media-folder messages' tests, and the coreutils
// base64 tool as the outside reference for the Base64 text of bookmarks.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/testing/Support.h"

namespace msgtest {

// A folder made under `parent`; its path.
inline std::string makeFolder(const kavro::testing::TempDir& parent, const std::string& name) {
    const std::string path = parent.file(name);
    mkdir(path.c_str(), 0700);
    return path;
}

// The location's bookmark bytes, as EncodeURI gives them.
inline std::string bookmarkOf(const KavroFileURIObj& location) {
    unsigned long length = 0;
    void* bytes = location.EncodeURI(&length);
    std::string out(static_cast<const char*>(bytes), bytes ? length : 0);
    std::free(bytes);
    return out;
}

// Base64 text as `base64 -w0` writes it, or the bytes `base64 -d` decodes.
inline std::string base64Tool(const std::string& input, bool decode) {
    kavro::testing::TempDir dir;
    std::ofstream(dir.file("in"), std::ios::binary) << input;
    auto r = kavro::testing::run(
        {"sh", "-c", std::string("base64 ") + (decode ? "-d" : "-w0") + " < '" + dir.file("in") + "'"});
    return r.exitCode == 0 ? r.out : std::string("<base64 failed>");
}

}  // namespace msgtest
