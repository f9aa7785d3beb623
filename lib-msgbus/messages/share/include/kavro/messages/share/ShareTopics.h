// The bus topics of the share messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
#pragma once

namespace kavro::topics::share {

inline constexpr char kControl[] = "kavro/share/command/control";
inline constexpr char kShareFile[] = "kavro/share/command/shareFile";
inline constexpr char kShareCollection[] = "kavro/share/command/shareCollection";
inline constexpr char kCreateCollection[] = "kavro/share/command/createCollection";
inline constexpr char kSetCredentials[] = "kavro/share/command/setCredentials";
inline constexpr char kCancel[] = "kavro/share/command/cancel";
inline constexpr char kRetry[] = "kavro/share/command/retry";
inline constexpr char kLogItems[] = "kavro/share/command/logItems";
inline constexpr char kUploadStatus[] = "kavro/share/status/uploadStatus";
inline constexpr char kShareServiceState[] = "kavro/share/status/shareServiceState";
inline constexpr char kShareServicePauseState[] = "kavro/share/status/shareServicePauseState";
inline constexpr char kCollectionCreated[] = "kavro/share/status/collectionCreated";

}  // namespace kavro::topics::share
