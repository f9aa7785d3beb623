// The media stand-in's library: the media records it keeps, chosen by the
// media requests' filters, saved in and loaded from its state file.
//
// Records are the bus's own media records (kept whole, thumbnails and
// Spotmark tags included), so what the state file holds is what replies
// carry. A text that is not UTF-8 (a file name's bytes) is stored as
// {"base64": "<its bytes>", "text": "<the text, U+FFFD for each byte that is
// not UTF-8>"}, so that every JSON reader takes the file, and read back to
// the same bytes.
//
// Threading: not locked; the service uses it from its event thread only.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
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
    // Writes the records as the state object's "media" list. Returns: false
    // when memory ran out (state is then unchanged).
    bool save(cJSON* state) const;

    const std::vector<PVSerializableMedia>& all() const { return mMedia; }
    // Returns: the record of kumi, or null (valid until the next change).
    PVSerializableMedia* find(const std::string& kumi);
    // Returns: the record whose "Url" (or first alternate location) is
    // path, or null.
    PVSerializableMedia* findByPath(const std::string& path);
    void add(const PVSerializableMedia& media) { mMedia.push_back(media); }
    // The kumi for a file added anew: the one a salvaged record gave its
    // path and size, else one made from its path and size (so that the
    // same file added again to a library rebuilt from nothing gets its kumi
    // back), else, when the library holds that, a random one.
    std::string kumiFor(const std::string& path, unsigned long long size) const;
    // Takes up what a state file that could not be read still yields: each
    // record in it whose JSON object is whole, with a kumi and a path the
    // library does not hold. Those whose file is there with the record's
    // size go back into the library; the others are remembered for
    // kumiFor. Returns: the records taken back into the library.
    size_t salvage(const std::string& damagedFile);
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
    // Salvaged records not taken back: path, then its size and kumi.
    std::map<std::string, std::pair<unsigned long long, std::string>> mSalvaged;
};

// Returns: whether path lies below folder (not whether it is the folder),
// compared by whole path components.
bool IsBelow(const std::string& path, const std::string& folder);
// The local file of a record: its "Url", or for a cloud proxy the first
// alternate location.
std::string LocalPath(const PVSerializableMedia& media);

}  // namespace kavro::services::media
