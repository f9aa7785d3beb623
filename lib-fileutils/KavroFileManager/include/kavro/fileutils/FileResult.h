// Every status code the file manager returns (CopyItem, MoveItem,
// RemoveItem, MoveItemToTrash), with its text for logs. A positive status is
// the system's error number (errno) passed through unchanged. Constants and a
// function without state: safe from any thread.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kFileStatusOk = 0;
// The operation failed with no system error number, or an argument is not a
// platform location.
constexpr int32_t kFileStatusFailed = -1;
// The item's volume has no trash that may be used.
constexpr int32_t kFileStatusNoTrash = -2;

namespace fileutils {

// "success", the two texts of the negative codes, the system's text for an
// error number ("No such file or directory"), or "unknown file status".
std::string ResultText(int32_t code);

}  // namespace fileutils
