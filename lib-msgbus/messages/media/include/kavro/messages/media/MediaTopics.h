// The bus topics of the media messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
#pragma once

namespace kavro::topics::media {

inline constexpr char kMediaadd[] = "kavro/media/command/mediaadd";
inline constexpr char kSwapphotothumb[] = "kavro/media/command/swapphotothumb";
inline constexpr char kMediainfo[] = "kavro/media/command/mediainfo";
inline constexpr char kMediareq[] = "kavro/media/command/mediareq";
inline constexpr char kMediadrive[] = "kavro/media/command/mediadrive";
inline constexpr char kMediamove[] = "kavro/media/command/mediamove";
inline constexpr char kReady[] = "kavro/media/command/ready";
// The media service's presence record, which its bus client keeps.
inline constexpr char kPresence[] = "kavro/media/status/presence";

}  // namespace kavro::topics::media
