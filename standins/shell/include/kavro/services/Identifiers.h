// Fresh identifiers for the stand-in services' records and jobs.
//
// Threading: may be called from any thread.
#pragma once

#include <string>

namespace kavro::services {

// Returns: a random (version 4) UUID in upper-case text,
// "XXXXXXXX-XXXX-4XXX-XXXX-XXXXXXXXXXXX".
std::string NewUuidText();

// Returns: the name-based (version 5, SHA-1) UUID of name in the stand-ins'
// own namespace, in the same text form: the same name gives the same UUID.
std::string NameUuidText(const std::string& name);

}  // namespace kavro::services
