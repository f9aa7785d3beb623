// The host's routing of Qt's, the sound libraries' and the media libraries'
// messages: the debug and info messages of the
// process (the host's own and the plug-ins') go to the process log at its
// info level, which the logging switch file turns on (see PVLoggerSetup.h),
// and are dropped while no log is configured; warnings and worse go on to
// the handler that was installed before (standard error by default). The
// console messages of web-engine pages (Qt's category "js") go to the log as
// well, or to standard error while the page console is on.
//
// Threads: any thread may send a message once it is installed.
#pragma once

#include <QtCore/QtGlobal>

namespace kavro::host {

// Installs the routing once; later calls do nothing.
void RouteQtMessagesToLog();
// The sound libraries under the player's audio output print their errors
// (no sound card, no default device) on standard error: ALSA's go to the
// process log at its info level, through ALSA's error handler when the
// library is present; OpenAL's go to its own daily file in the "openal" log
// folder unless ALSOFT_LOGFILE names another. Call it once, before any
// thread starts (it sets the environment); later calls do nothing.
void RouteSoundLibraryMessagesToLog();
// The media libraries' messages (libavformat's warnings on opening a file,
// their decoders' notes) go to the process log at its info level, errors
// included: the player reports what fails. Later calls do nothing.
void RouteMediaLibraryMessagesToLog();
// Whether web-engine pages' console messages go to standard error.
void SetPageConsoleOnStderr(bool on);

}  // namespace kavro::host
