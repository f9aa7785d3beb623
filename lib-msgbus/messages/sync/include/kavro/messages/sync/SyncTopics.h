// The bus topics of the sync messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
#pragma once

namespace kavro::topics::sync {

inline constexpr char kSettings[] = "kavro/sync/status/settings";
inline constexpr char kState[] = "kavro/sync/status/state";
inline constexpr char kDownload[] = "kavro/sync/status/download";
inline constexpr char kControl[] = "kavro/sync/status/control";
inline constexpr char kCheck[] = "kavro/sync/status/check";

}  // namespace kavro::topics::sync
