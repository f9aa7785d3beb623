// Fresh identifiers for the stand-in services' records and jobs.
//
// Threading: may be called from any thread.
#pragma once

#include <string>

namespace kavro::services {

// Returns: a random (version 4) UUID in upper-case text,
// "XXXXXXXX-XXXX-4XXX-XXXX-XXXXXXXXXXXX".
std::string NewUuidText();

}  // namespace kavro::services
