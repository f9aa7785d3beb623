// Whole reads and writes on file descriptors, retried on interruption;
// damaged files kept aside.
#pragma once

#include <cstddef>
#include <string>

namespace kavro::compat {

// Writes all `length` bytes; false on any error.
bool WriteAll(int fd, const void* data, size_t length);
// Reads until end of file into `out`; false on any error.
bool ReadAll(int fd, std::string& out);

// Moves a file that could not be read as what it should hold out of the
// way of the next write, to "<path>.damaged-<UTC time, 20261230T213914Z>"
// ("-2", "-3"... added when that name is taken), so that it is kept.
// Returns: the name it has now; empty when it could not be moved.
std::string KeepAside(const std::string& path);

}  // namespace kavro::compat
