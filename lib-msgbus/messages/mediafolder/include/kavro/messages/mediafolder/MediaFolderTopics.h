// The bus topics of the media-folder messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
#pragma once

namespace kavro::topics::mediafolder {

inline constexpr char kGetWatchList[] = "kavro/mediafolder/command/getWatchList";
inline constexpr char kFolderList[] = "kavro/mediafolder/status/folderList";
inline constexpr char kAddWatch[] = "kavro/mediafolder/command/addWatch";
inline constexpr char kDeleteWatch[] = "kavro/mediafolder/command/deleteWatch";
inline constexpr char kIndexFolder[] = "kavro/mediafolder/command/indexFolder";
inline constexpr char kIndexStart[] = "kavro/mediafolder/status/indexStart";
inline constexpr char kIndexProgress[] = "kavro/mediafolder/status/indexProgress";
inline constexpr char kIndexFinished[] = "kavro/mediafolder/status/indexFinished";
inline constexpr char kReady[] = "kavro/mediafolder/status/ready";

}  // namespace kavro::topics::mediafolder
