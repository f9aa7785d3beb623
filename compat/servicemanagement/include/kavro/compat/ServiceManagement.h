// Login items: a helper program inside the application that the user's
// session starts at login. An enabled item is an XDG autostart entry,
// ${XDG_CONFIG_HOME:-~/.config}/autostart/<identifier>.desktop, whose Exec
// is the helper's executable. The helper is the bundle with that identifier
// among the bundles in <application root>/Library/LoginItems/.
//
// The environment (XDG_CONFIG_HOME, HOME, KAVRO_APP_ROOT) is read at each
// call. Any thread may call it; two calls for one identifier at once leave
// one of the two entries whole.
#pragma once

#include <string>

namespace kavro::compat {

// Writes (enabled) or removes (not enabled) the autostart entry of the
// helper bundle `identifier`. Returns: true on success; false when no helper
// bundle has that identifier or it names no executable, when the entry
// cannot be written, or when an existing entry cannot be removed (an entry
// that is already absent counts as removed).
bool SMLoginItemSetEnabled(const std::string& identifier, bool enabled);

// The Exec value that starts `program` with no arguments: the path quoted,
// with the characters the entry format reserves escaped.
std::string AutostartExecValue(const std::string& program);

}  // namespace kavro::compat
