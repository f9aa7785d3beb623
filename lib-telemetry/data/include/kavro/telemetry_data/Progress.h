// Progress lines of the telemetry library (the folders and files it loads
// at start): they go to the process log at its info level, which the
// logging switch file turns on, and never to standard output; notices (a
// part of the shipped data that is missing) at its notice level. Without a
// configured log they are dropped. Threads: any (the log has its own lock).
#pragma once

#include <string>

namespace Kinetra {

class Progress {
public:
    // Logs the text as one line. Never throws.
    static void WriteLine(const std::string& text);
    // Logs the text as one line at the log's notice level (what the user's
    // data lacks, for instance): on whenever the log is. Never throws.
    static void Notice(const std::string& text);
};

}  // namespace Kinetra
