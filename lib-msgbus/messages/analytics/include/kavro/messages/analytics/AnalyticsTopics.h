// The bus topics of the analytics messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
#pragma once

namespace kavro::topics::analytics {

inline constexpr char kStatus[] = "kavro/analytics/status/status";
inline constexpr char kEvent[] = "kavro/analytics/command/event";
inline constexpr char kCamera[] = "kavro/analytics/command/camera";
inline constexpr char kQuitCommand[] = "kavro/analytics/command/quit";
inline constexpr char kQuitResponse[] = "kavro/analytics/response/quit";

}  // namespace kavro::topics::analytics
