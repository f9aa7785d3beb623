// The command-line option every plug-in scans for: its own option (such as
// "-qrc-login") followed by the folder its page bundle is read from.
//
// Threading: no shared state.
#pragma once

#include <QtCore/QString>

// Scans the arguments from argv[1] on and stops at the first one equal to
// option. Returns: the argument after it (UTF-8), or ":/" (the built-in
// resources) when the option is missing or is the last argument.
QString ResourceRootFromArguments(int argc, char** argv, const char* option);
