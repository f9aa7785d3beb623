// The bus topics of the music messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
// The music messages' topics are the stem followed by the message's name.
#pragma once

namespace kavro::topics::music {

inline constexpr char kCommandStem[] = "kavro/music/command/";
inline constexpr char kReady[] = "kavro/music/command/ready";

}  // namespace kavro::topics::music
