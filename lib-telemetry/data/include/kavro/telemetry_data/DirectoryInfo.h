// A folder named by its absolute path, as the overlay engine and the folder
// utilities hand it around. Plain value; no shared state.
#pragma once

#include <string>

namespace Kinetra {

class DirectoryInfo {
public:
    // Stores the absolute form of the path: a relative path is joined to
    // the current folder (one "/" between), without normalising "." or ".."
    // and without checking that anything exists. Throws the file-system
    // library's exception when the current folder cannot be read.
    explicit DirectoryInfo(const std::string& path);

    // Returns: the absolute path.
    const std::string& getFullName() const { return path_; }
    // Returns: the last element of the path ("." for a path ending in "/").
    std::string getName() const;

private:
    std::string path_;
};

}  // namespace Kinetra
