// Starting programs that outlive their launcher.
//
// Threading: forks; the child makes only async-signal-safe calls, so it may
// be called while other threads run.
#pragma once

#include <string>
#include <vector>

namespace kavro::compat {

// Starts `executable` with `arguments` (after the program name) in a session
// of its own, through an intermediate process that ends at once and is
// reaped here: the program is never this process's child and nothing is left
// to wait for. `environment` ("NAME=value" items) replaces the environment
// when not null. With `isolate`, standard input, output and error go to
// /dev/null, the folder is "/" and the signal mask is cleared.
// Returns: true when the program was executed; false when it could not be
// (missing, not executable) or a process could not be made.
bool StartDetached(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::vector<std::string>* environment, bool isolate);

}  // namespace kavro::compat
