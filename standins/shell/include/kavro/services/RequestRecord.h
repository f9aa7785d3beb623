// The test record of the requests a stand-in service took: one JSON object
// per line, appended to a file that is made for its user alone, so that a
// test reads what the service really received (after deciphering, where
// the request carried secrets).
//
// Threads: add() may be called from any thread; every line is one append.
#pragma once

#include <map>
#include <string>

namespace kavro::services {

class RequestRecord {
public:
    // path: the record file; empty records nothing.
    explicit RequestRecord(std::string path) : mPath(std::move(path)) {}

    // Appends {"request": kind, key: value, ...}: the texts as JSON strings,
    // the flags as JSON booleans. Nothing without a file.
    void add(const char* kind, const std::map<std::string, std::string>& texts,
             const std::map<std::string, bool>& flags = {}) const;

private:
    const std::string mPath;
};

}  // namespace kavro::services
