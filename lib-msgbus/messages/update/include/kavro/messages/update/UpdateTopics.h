// The bus topics of the update messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
// The settings page's own ready announcement sits with the update topics it
// waits for.
#pragma once

namespace kavro::topics::update {

inline constexpr char kCheckrequest[] = "kavro/update/command/checkrequest";
inline constexpr char kCheckresponse[] = "kavro/update/command/checkresponse";
inline constexpr char kFetchsettingsrequest[] = "kavro/update/command/fetchsettingsrequest";
inline constexpr char kFetchsettingsresponse[] = "kavro/update/command/fetchsettingsresponse";
inline constexpr char kSettingsReady[] = "kavro/settings/command/ready";

}  // namespace kavro::topics::update
