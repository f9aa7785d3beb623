// Progress lines of the telemetry library (the folders and files it loads
// at start): they go to the process log at its info level, which the
// logging switch file turns on, and never to standard output; without a
// configured log they are dropped. Threads: any (the log has its own lock).
#pragma once

#include <string>

namespace Kinetra {

class Progress {
public:
    // Logs the text as one line. Never throws.
    static void WriteLine(const std::string& text);
};

}  // namespace Kinetra
