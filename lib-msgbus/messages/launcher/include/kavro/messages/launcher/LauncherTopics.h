// The bus topics of the launcher messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
// The application's quit and every component's presence are the launcher's too.
#pragma once

namespace kavro::topics::launcher {

inline constexpr char kServicesRequired[] = "kavro/launcher/command/servicesRequired";
inline constexpr char kServicesResponse[] = "kavro/launcher/command/servicesResponse";
inline constexpr char kAnyPresence[] = "kavro/+/status/presence";
inline constexpr char kReady[] = "kavro/launcher/command/ready";
inline constexpr char kSync[] = "kavro/launcher/event/sync";
inline constexpr char kTkaAppquit[] = "kavro/tka/command/appquit";

}  // namespace kavro::topics::launcher
