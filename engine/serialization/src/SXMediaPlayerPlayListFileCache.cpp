// The playlist file cache: copies of opened media entries by file path.
#include <memory>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

using Cache = SXMediaPlayerPlayListJSONSerialization::FileCache;
using Entry = SXMediaPlayerPlayListEntry;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using StillSet = SXMediaPlayerPlayListEntryVisualStillImageSet;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using namespace SXMediaPlayerError;

namespace {

// A new copy of `entry` made with the copy constructor of the class its type
// names; null when the object is not of that class.
template <class Kind, class Base>
Base* CopyAs(Base* entry) {
    // The cast checks the object against its type code, so a mismatch gives null instead of a
    // sliced copy. The caller owns the result.
    auto* kind = dynamic_cast<Kind*>(entry);
    return kind ? new Kind(*kind) : nullptr;
}

SXMediaPlayerPlayListEntryVisual* CopyVisual(SXMediaPlayerPlayListEntryVisual* v) {
    if (!v)
        return nullptr;
    switch (v->GetType()) {
        case Entry::TypeVisualVideo:
            return CopyAs<Video>(v);
        case Entry::TypeVisualStillImageSet:
            return CopyAs<StillSet>(v);
        // Kinds the cache does not hold, such as titles and solid colours, end here.
        default:
            return nullptr;
    }
}

SXMediaPlayerPlayListEntryAudible* CopyAudible(SXMediaPlayerPlayListEntryAudible* a) {
    if (!a)
        return nullptr;
    switch (a->GetType()) {
        case Entry::TypeAudibleClipAudio:
            return CopyAs<ClipAudio>(a);
        case Entry::TypeAudibleStandaloneAudio:
            return CopyAs<Standalone>(a);
        case Entry::TypeAudibleSilence:
            return CopyAs<Silence>(a);
        default:
            return nullptr;
    }
}

// The path list of a still-image set; empty when it cannot be read.
std::vector<std::string> PathsOf(SXMediaPlayerPlayListEntryVisual* v) {
    std::vector<std::string> paths;
    auto* set = dynamic_cast<StillSet*>(v);
    if (!set || set->GetFilePathSet(&paths) != ERROR_OKAY)
        paths.clear();
    return paths;
}

}  // namespace

Cache::~FileCache() {
    Clear();
}

// The caller gets a new copy to own and may change it freely, as the stored entry is not touched.
// A record that holds only audio gives null here.
SXMediaPlayerPlayListEntryVisual* Cache::EntryVisual(const std::string& path) {
    auto it = map_.find(path);
    return it == map_.end() ? nullptr : CopyVisual(it->second.visual);
}

// Records of still-image sets are keyed by their first path alone, so the whole list is compared
// as well: a set that starts with the same file but continues differently is not returned.
SXMediaPlayerPlayListEntryVisual* Cache::EntryVisual(const std::vector<std::string>& paths) {
    if (paths.empty())
        return nullptr;
    auto it = map_.find(paths[0]);
    if (it == map_.end() || !it->second.visual || it->second.visual->GetType() != Entry::TypeVisualStillImageSet)
        return nullptr;
    if (PathsOf(it->second.visual) != paths)
        return nullptr;
    return CopyVisual(it->second.visual);
}

SXMediaPlayerPlayListEntryAudible* Cache::EntryAudible(const std::string& path) {
    auto it = map_.find(path);
    return it == map_.end() ? nullptr : CopyAudible(it->second.audible);
}

// Checks the pair, works out its key, copies both entries and only then replaces the old record,
// so a refused call leaves the cache as it was. Accepted are a video alone, with silence or with
// clip audio of the same file, a still-image set alone or with silence, and standalone audio
// alone. The caller keeps its own entries.
SXMediaPlayerError::Type Cache::AddEntries(SXMediaPlayerPlayListEntryVisual* visual,
                                           SXMediaPlayerPlayListEntryAudible* audible) {
    if (!visual && !audible)
        return ERROR_INVALID_ARG;
    std::string key;
    Video* video = nullptr;
    // This switch checks class against type code and finds the key for still-image sets. A video's
    // key is read further down, together with the check of its audio.
    if (visual) {
        switch (visual->GetType()) {
            case Entry::TypeVisualVideo:
                video = dynamic_cast<Video*>(visual);
                if (!video)
                    return ERROR_OP_FAILED;
                break;
            case Entry::TypeVisualStillImageSet: {
                auto* set = dynamic_cast<StillSet*>(visual);
                if (!set)
                    return ERROR_OP_FAILED;
                std::vector<std::string> paths;
                const auto status = set->GetFilePathSet(&paths);
                if (status != ERROR_OKAY)
                    return status;
                if (paths.empty())
                    return ERROR_OP_FAILED;
                key = paths[0];
                break;
            }
            default:
                return ERROR_INVALID_ARG;
        }
    }
    std::string audibleFile;
    if (audible) {
        switch (audible->GetType()) {
            case Entry::TypeAudibleSilence:
                if (!dynamic_cast<Silence*>(audible))
                    return ERROR_OP_FAILED;
                break;
            case Entry::TypeAudibleStandaloneAudio: {
                auto* standalone = dynamic_cast<Standalone*>(audible);
                if (!standalone)
                    return ERROR_OP_FAILED;
                const auto status = standalone->GetFileName(&audibleFile);
                if (status != ERROR_OKAY)
                    return status;
                break;
            }
            case Entry::TypeAudibleClipAudio:
                if (!dynamic_cast<ClipAudio*>(audible))
                    return ERROR_OP_FAILED;
                break;
            default:
                return ERROR_INVALID_ARG;
        }
    }
    if (video) {
        const auto status = video->GetFileName(&key);
        if (status != ERROR_OKAY)
            return status;
        if (audible) {
            if (audible->GetType() == Entry::TypeAudibleStandaloneAudio)
                return ERROR_INVALID_ARG;
            if (audible->GetType() == Entry::TypeAudibleClipAudio) {
                std::string clipFile;
                // The cast cannot give null here, because the switch above has already refused
                // clip audio of another class.
                const auto s = dynamic_cast<ClipAudio*>(audible)->GetFileName(&clipFile);
                if (s != ERROR_OKAY)
                    return s;
                // One record serves one file, so a video may not be stored with the sound of
                // another.
                if (clipFile != key)
                    return ERROR_INVALID_ARG;
            }
        }
    } else if (visual) {
        if (audible && audible->GetType() != Entry::TypeAudibleSilence)
            return ERROR_INVALID_ARG;
    } else {
        // Without a visual, only standalone audio has a file name to be stored under; silence or
        // clip audio alone is refused.
        if (audible->GetType() != Entry::TypeAudibleStandaloneAudio)
            return ERROR_INVALID_ARG;
        key = audibleFile;
    }
    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> visualCopy(CopyVisual(visual));
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> audibleCopy(CopyAudible(audible));
    if ((visual && !visualCopy) || (audible && !audibleCopy))
        return ERROR_OP_FAILED;
    // The old record has to go first: emplace leaves an existing key alone, and the new pair would
    // not be stored.
    Clear(key);
    try {
        map_.emplace(key, FileCacheObject{visualCopy.get(), audibleCopy.get()});
    } catch (...) {
        return ERROR_OP_FAILED;
    }
    // Ownership passes to the map only after emplace has succeeded. If it throws, the two
    // unique_ptrs still free the copies.
    visualCopy.release();
    audibleCopy.release();
    return ERROR_OKAY;
}

// The records hold plain pointers, so each entry must be deleted before the map forgets it.
SXMediaPlayerError::Type Cache::Clear() {
    for (auto& [key, record] : map_) {
        delete record.visual;
        delete record.audible;
    }
    map_.clear();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Cache::Clear(const std::string& path) {
    auto it = map_.find(path);
    // A path that is not stored counts as success, so AddEntries can call this without looking
    // first.
    if (it == map_.end())
        return ERROR_OKAY;
    delete it->second.visual;
    delete it->second.audible;
    map_.erase(it);
    return ERROR_OKAY;
}

// Removes the record only when its still-image set has exactly these paths. A record with another
// visual or another list stays, and that is reported as success. A record without a visual is
// removed on the first path alone.
SXMediaPlayerError::Type Cache::Clear(const std::vector<std::string>& paths) {
    if (paths.empty())
        return ERROR_INVALID_ARG;
    auto it = map_.find(paths[0]);
    if (it == map_.end())
        return ERROR_OKAY;
    if (SXMediaPlayerPlayListEntryVisual* visual = it->second.visual) {
        if (visual->GetType() != Entry::TypeVisualStillImageSet)
            return ERROR_OKAY;
        auto* set = dynamic_cast<StillSet*>(visual);
        if (!set)
            return ERROR_OKAY;
        std::vector<std::string> own;
        const auto status = set->GetFilePathSet(&own);
        if (status != ERROR_OKAY)
            return status;
        if (own != paths)
            return ERROR_OKAY;
    }
    return Clear(paths[0]);
}
