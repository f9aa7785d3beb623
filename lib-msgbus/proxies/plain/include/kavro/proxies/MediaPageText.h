// The media pages' texts: the page media JSON built from media records (the
// one form in which lists of media reach a page), the display form of a
// date, the sync-status JSON, and the readers of the JSON texts that the
// media pages hand over. The page-facing media object calls these; they
// hold no state, so any thread may call them, and any text is safe to pass.
#pragma once

#include <string>
#include <vector>

#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/messages/media/PVSerializableMedia.h"
#include "kavro/messages/sync/PVMsgSyncService.h"

namespace kavro {
namespace proxies {

// The request id of media that no request asked for.
extern const char* const kAutomaticRequestId;  // "automatic"

// The page media JSON of the list, compact: {"request_id", "total_items",
// "item_index" (0), "media": [one object of 36 keys per record]}. Cloud
// photos (an "http" address) get "?access_token=" and `accessToken`
// appended to their "file_path".
std::string PageMediaJSON(const std::vector<PVMessageBus::PVSerializableMedia>& list, const std::string& requestId,
                          const std::string& accessToken);

// A date's display form: with a space, the part before it (its ":" made
// "-"), "T", and the part after it up to the next space; without a space
// the text unchanged.
std::string FixDate(const std::string& text);

// The compact sync-status JSON of one item: "guid", "kumi",
// "download_status", "path", "count", "file_count", "file_total",
// "progress", "error" (empty texts and zeros for what the update lacks).
std::string SyncStatusJSON(const PVMessageBus::SyncMsgs::PVMsgMediaSyncUpdate& update);

// The string elements of a JSON array, in order; empty for any other text.
std::vector<std::string> StringsOfJSONArray(const std::string& text);

// The media a delete text names: an object's "guid", or its "kumi" when it
// has no "guid" at all; an array's elements each so. Only string values
// count.
std::vector<std::string> KumisToDelete(const std::string& text);

// Fills an update request from the page's media JSON ("file_path" without a
// leading "file:///", the user texts, "kumi" or else "guid",
// "telemetry_metadata", "generateThumbs" when true or 1). Returns: false
// when the text does not parse (nothing should be sent).
bool ReadMediaUpdate(const std::string& text, PVMessageBus::MediaService::PVMsgUpdateMediaReq& request);

}  // namespace proxies
}  // namespace kavro
