// What the watch-folder tests share: a location's encoded form as the
// base64 command line writes it, which is how a message text carries it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/testing/Support.h"

namespace watchtest {

// The Base64 text of the location's encoded bytes (empty when it has none).
inline std::string base64Location(const KavroFileURIRef& location) {
    unsigned long length = 0;
    void* bytes = location->EncodeURI(&length);
    kavro::testing::TempDir dir;
    const std::string file = dir.file("bytes");
    EXPECT_TRUE(kavro::testing::writeFile(file, std::string(static_cast<const char*>(bytes), length)));
    std::free(bytes);
    const kavro::testing::ProcessResult r = kavro::testing::run({"base64", "-w0", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace watchtest
