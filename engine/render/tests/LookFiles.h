// Look files for the shared context's tests, written by Python from a table
// of N^3 RGB float entries in either byte order.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

namespace looktest {

// Writes "<folder>/<name>.look" with the magic of the byte order, the table
// at offset 96, grid size n; entry i holds (i / n^3, 1 - i / n^3, 0.25 + i).
// Returns: whether Python wrote it.
inline bool WriteLook(const std::string& folder, const std::string& name, int n, bool bigEndian) {
    const std::string script =
        "import struct,sys\n"
        "path,n,big=sys.argv[1],int(sys.argv[2]),sys.argv[3]=='1'\n"
        "e='>' if big else '<'\n"
        "head=(b'KLXS' if big else b'SXLK')+b'\\0'*4+struct.pack(e+'II',96,n)\n"
        "head=head.ljust(96,b'\\xaa')\n"
        "count=n**3\n"
        "vals=[]\n"
        "for i in range(count):\n"
        "    vals+= [i/count, 1-i/count, 0.25+i]\n"
        "open(path,'wb').write(head+struct.pack(e+'%df'%len(vals),*vals))\n";
    return kavro::testing::run(
               {"python3", "-c", script, folder + "/" + name + ".look", std::to_string(n), bigEndian ? "1" : "0"})
               .exitCode == 0;
}

// The table of a little-endian look file as floats.
inline std::vector<float> TableOf(const std::string& path) {
    const std::string bytes = kavro::testing::readFile(path);
    std::vector<float> values((bytes.size() - 96) / 4);
    std::memcpy(values.data(), bytes.data() + 96, values.size() * 4);
    return values;
}

}  // namespace looktest
