// Whole reads and writes on file descriptors, retried on interruption.
#pragma once

#include <cstddef>
#include <string>

namespace kavro::compat {

// Writes all `length` bytes; false on any error.
bool WriteAll(int fd, const void* data, size_t length);
// Reads until end of file into `out`; false on any error.
bool ReadAll(int fd, std::string& out);

}  // namespace kavro::compat
