// The bus topics of the worker messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
// The dispatcher's topic and the exporter's quit, which the launcher sends.
#pragma once

namespace kavro::topics::worker {

inline constexpr char kJobDispatcherDispatch[] = "kavro/jobDispatcher/command/dispatch";
inline constexpr char kExporterQuit[] = "kavro/exporter/command/quit";

}  // namespace kavro::topics::worker
