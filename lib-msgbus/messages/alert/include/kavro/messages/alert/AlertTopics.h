// The bus topics of the alert messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
#pragma once

namespace kavro::topics::alert {

inline constexpr char kAlertrequest[] = "kavro/alert/command/alertrequest";
inline constexpr char kAlertresponse[] = "kavro/alert/command/alertresponse";
inline constexpr char kUiready[] = "kavro/alert/command/uiready";

}  // namespace kavro::topics::alert
