// camwatch: starts the host application when one of the maker's cameras or
// its memory card is attached. Runs until SIGTERM or SIGINT.
#include <syslog.h>

#include <memory>

#include "kavro/camwatch/AppDelegate.h"
#include "kavro/compat/Application.h"

int main() {
    // The log line also goes to standard error, where a terminal or the
    // session's journal sees it.
    openlog("camwatch", LOG_PID | LOG_PERROR, LOG_USER);
    const int result = kavro::compat::ApplicationMain(
        [](kavro::compat::Application&) { return std::make_unique<kavro::camwatch::AppDelegate>(); });
    closelog();
    return result;
}
