// The bus topics of the system status messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
#pragma once

namespace kavro::topics::system {

inline constexpr char kLocation[] = "kavro/system/status/location";
inline constexpr char kPowersource[] = "kavro/system/status/powersource";
inline constexpr char kInternet[] = "kavro/system/status/internet";
inline constexpr char kSleep[] = "kavro/system/status/sleep";
inline constexpr char kLanguage[] = "kavro/system/status/language";

}  // namespace kavro::topics::system
