// The media stand-in's library: the media records it keeps, chosen by the
// media requests' filters, saved in and loaded from its state file.
//
// Records are the bus's own media records (kept whole, thumbnails and
// Spotmark tags included), so what the state file holds is what replies
// carry.
//
// Threading: not locked; the service uses it from its event thread only.
#pragma once

#include <string>
#include <vector>

#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/messages/media/PVSerializableMedia.h"

struct cJSON;

namespace kavro::services::media {

using PVMessageBus::PVMsgMediaFilter;
using PVMessageBus::PVSerializableMedia;

class MediaLibrary {
public:
    // Replaces the records with those of the state object's "media" list.
    void load(const cJSON* state);
    // Writes the records as the state object's "media" list.
    void save(cJSON* state) const;

    const std::vector<PVSerializableMedia>& all() const { return mMedia; }
    // Returns: the record of kumi, or null (valid until the next change).
    PVSerializableMedia* find(const std::string& kumi);
    // Returns: the record whose "Url" (or first alternate location) is
    // path, or null.
    PVSerializableMedia* findByPath(const std::string& path);
    void add(const PVSerializableMedia& media) { mMedia.push_back(media); }
    // Takes the record of kumi out. Returns: whether there was one; *removed
    // gets it.
    bool erase(const std::string& kumi, PVSerializableMedia* removed);

    // The records a filter chooses, in library order. Without "parentKumi"
    // only top-level records count (unless "ignoreParent"); "recentlyAdded"
    // keeps records imported at or after recentSince (ISO 8601 UTC text).
    std::vector<PVSerializableMedia> select(const PVMsgMediaFilter& filter, const std::string& recentSince) const;
    // Returns: the kumis of the records whose file lies below folder.
    std::vector<std::string> below(const std::string& folder) const;

private:
    std::vector<PVSerializableMedia> mMedia;
};

// Returns: whether path lies below folder (not whether it is the folder),
// compared by whole path components.
bool IsBelow(const std::string& path, const std::string& folder);
// The local file of a record: its "Url", or for a cloud proxy the first
// alternate location.
std::string LocalPath(const PVSerializableMedia& media);

}  // namespace kavro::services::media
