// The playlist's persisted form: writing it into a serialization tree and
// reading it back (with recovery of moved media files and fonts), preparing
// a storyboard to be saved as a template, and applying an effect document to
// one entry. The factory and the reader dispatch by class name sit with the
// concrete playlists, which this library does not know.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "PlayListAudibleKind.h"
#include "PlayListVisualKind.h"
#include "kavro/entries/SXMediaPlayerMediaProbe.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/serialization/SXMetaData2.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Node = SXMediaPlayerSerializationObject;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using FileBased = SXMediaPlayerPlayListEntryAudibleFileBasedAudio;

namespace {

// Write stamps this text on the node and Deserialize compares against it, so changing it makes
// every playlist saved under the old text unreadable.
constexpr const char* kTag = "SXMediaPlayerPlayList";
// Version 0 nodes number their members instead of naming them: the number is this base plus the
// position in Key. kFrameWidth is 1025, kPointIn (position 7) is 1032 and kOpticallyFlowConform
// (position 20) is 1045.
constexpr unsigned long long kFirstOwnKey = 1025;

// Positions in SerializationKeyStrings.
enum Key : int {
    // The order is part of the saved format. A position selects the name in
    // SerializationKeyStrings and, added to kFirstOwnKey, the version 0 number, so a key inserted
    // in the middle would shift both for all that follow. ReadTopLevel also relies on positions 0
    // to 12 being the required leaves.
    kFrameWidth = 0,
    kFrameHeight,
    kAudioSampleRate,
    kPixelAspectRatio,
    kPlayRate,
    kPlayScale,
    kPlayHeadLocation,
    kPointIn,
    kPointOut,
    kBackgroundR,
    kBackgroundG,
    kBackgroundB,
    kBackgroundA,
    kTracksVisual,
    kTracksAudible,
    kTrackEntries,
    kAttachmentMap,
    kAttachmentVisual,
    kAttachmentAudible,
    kTemplateLockState,
    kOpticallyFlowConform,
};
// Positions in VariableSerializationKeyStrings.
enum Stem : int { kEntryStem = 0, kTrackStem = 1, kAttachmentStem = 2 };

const char* KeyName(Key key) {
    return PlayList::SerializationKeyStrings[key];
}

std::string VariableName(Stem stem, unsigned int number) {
    // An unsigned int takes at most 10 digits, so a stem of up to 53 characters fits with the
    // terminator. A longer one would be cut by snprintf, and two numbers could then yield the same
    // name.
    char name[64];
    std::snprintf(name, sizeof name, "%s%u", PlayList::VariableSerializationKeyStrings[stem], number);
    return name;
}

// The children of one property map being written. The first failure
// sticks; the children are deleted unless handed to a node.
class MapBuilder {
public:
    MapBuilder() = default;
    // A copy would hold the same child pointers, and both destructors would delete them.
    MapBuilder(const MapBuilder&) = delete;
    MapBuilder& operator=(const MapBuilder&) = delete;
    // Whatever children_ still holds is deleted here, so nodes passed on by Give must have left
    // the map by then.
    ~MapBuilder() {
        for (auto& [name, child] : children_)
            delete child;
    }

    // Adds a child that `fill(Node*)` writes; returns the sticky status.
    template <typename Fill>
    Type Add(const std::string& name, Fill fill) {
        // Once a step has failed, later calls create nothing and do not run `fill`. Callers can
        // therefore ignore the result of each Add and look only at what Give returns.
        if (status_ != ERROR_OKAY)
            return status_;
        // The child stays in the unique_ptr until `fill` has succeeded, so each early return below
        // frees it and children_ never holds a half-written node.
        std::unique_ptr<Node> child(Node::Create());
        if (!child)
            return status_ = ERROR_MEM_ALLOC;
        // A repeated name is an error rather than an overwrite, which would lose the first child.
        // This catches, for example, two entries of one track that report the same entry index.
        if (children_.count(name))
            return status_ = ERROR_OP_FAILED;
        if (Type status = fill(child.get()); status != ERROR_OKAY)
            return status_ = status;
        children_[name] = child.release();
        return ERROR_OKAY;
    }
    // Hands the children to `node` as its property map.
    Type Give(Node* node) {
        // After a failure the node gets no map at all. Because builders are nested, the status
        // returned here becomes the result of the enclosing `fill`, so an error in one entry
        // travels up through its track and the tracks map to Write.
        if (status_ == ERROR_OKAY)
            node->SetMap(children_);
        return status_;
    }
    Type Status() const { return status_; }

private:
    Node::PropertyMap children_;
    Type status_ = ERROR_OKAY;
};

// The members of a map node being read: a property map (version 1) or an
// index map (version 0).
class Members {
public:
    // Fills just one of the two maps; the other stays empty. The child pointers are only looked at
    // through this class, which never deletes them.
    Type Read(const Node* node, bool keyed) {
        keyed_ = keyed;
        return keyed ? node->GetMap(&props_) : node->GetMap(&index_);
    }
    // The child named `name` (version 1) or numbered `number` (version 0).
    Node* Find(const std::string& name, unsigned long long number) const {
        // Null means that the member is absent or was stored as null. Callers get no distinction
        // between the two.
        if (keyed_) {
            auto it = props_.find(name);
            return it == props_.end() ? nullptr : it->second;
        }
        auto it = index_.find(number);
        return it == index_.end() ? nullptr : it->second;
    }
    // Looks up a fixed key in either format: kTracksVisual is found by its string in version 1 and
    // as number 1025 + 13 = 1038 in version 0.
    Node* Find(Key key) const { return Find(KeyName(key), kFirstOwnKey + key); }
    size_t Size() const { return keyed_ ? props_.size() : index_.size(); }
    // Visits every member in the map's order as (name, number, child);
    // stops at the first failure.
    template <typename Visit>
    Type ForEach(Visit visit) const {
        // Only one of the two identifiers is meaningful: version 1 members are visited with number
        // 0, version 0 members with an empty name. A visitor that needs the identity has to choose
        // by version, as ReadTracks does.
        if (keyed_) {
            for (const auto& [name, child] : props_) {
                if (Type status = visit(name, 0ULL, child); status != ERROR_OKAY)
                    return status;
            }
        } else {
            for (const auto& [number, child] : index_) {
                if (Type status = visit(std::string(), number, child); status != ERROR_OKAY)
                    return status;
            }
        }
        return ERROR_OKAY;
    }
    bool Keyed() const { return keyed_; }

private:
    bool keyed_ = true;
    Node::PropertyMap props_;
    Node::IndexMap index_;
};

// The track index of a version-1 track member: the name without its leading
// run of the stem's characters, read as a decimal number (0 without
// digits). Returns 0; 2 when the number does not fit 32 bits.
Type TrackIndexFromName(const std::string& name, unsigned int* index) {
    const char* stem = PlayList::VariableSerializationKeyStrings[kTrackStem];
    // The stem is used as a set of characters, not as a prefix: with a stem "ab", both "ab12" and
    // "ba12" give 12. A stem containing digits would swallow digits of the number. If the name has
    // nothing but stem characters, `at` is npos, the loop does not run and the index is 0.
    size_t at = name.find_first_not_of(stem);
    unsigned long long value = 0;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
        value = value * 10 + static_cast<unsigned int>(name[at] - '0');
        // Checked after each digit, so `value` is at most 4294967295 before the next
        // multiplication and cannot overflow 64 bits. "4294967295" is accepted and "4294967296"
        // refused. Reading stops at the first character that is not a digit, and `index` is
        // written only on success.
        if (value > UINT_MAX)
            return ERROR_INVALID_ARG;
    }
    *index = static_cast<unsigned int>(value);
    return ERROR_OKAY;
}

// Whether the path names a regular file this process may read. The file is
// not opened: a FIFO or a device named in a saved playlist must not block
// the reader, and nothing is left open.
bool ReadableRegularFile(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts as one. access is asked
    // last, once the path is known to be a regular file, and judges by the real user id of the
    // process.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

// The reader's state and steps (a friend: it writes the playlist's fields
// directly, without setters or notifications).
struct PlayListPersistence {
    explicit PlayListPersistence(PlayList& list) : p(list) {}

    PlayList& p;
    // Set by Read from the node's version before a nested map is opened. The whole tree is read in
    // that one format.
    bool keyed = true;
    // GUID texts of entries left out because their file or font could not be recovered.
    // ReadAttachment needs them to tell a partner that was dropped on purpose from one the tracks
    // never contained, which is an error.
    std::set<std::string> missingVisual, missingAudible;
    // Saved GUID text to the entry as placed in the playlist. The pointers are borrowed from the
    // playlist, so an entry that is removed must leave this map too, as DropOrphan sees to.
    std::map<std::string, Visual*> restoredVisual;
    std::map<std::string, Audible*> restoredAudible;

    // Reads a leaf of the top level into `value` with `get`. 5 when absent.
    template <typename T, typename Get>
    Type Leaf(const Members& top, Key key, T* value, Get get) {
        Node* child = top.Find(key);
        if (!child)
            return ERROR_OP_FAILED;
        // `get` is a pointer to a Node getter, so a leaf of the wrong type is reported with the
        // getter's own status and not as absent.
        return (child->*get)(value);
    }

    Type ReadTopLevel(const Members& top) {
        // Values are gathered in locals and stored only once all required leaves have been read
        // and checked, so a bad leaf does not leave the playlist with a mix of old and new frame
        // properties.
        unsigned int width = 0, height = 0, sampleRate = 0, rate = 0, scale = 0, playHead = 0;
        double aspect = 0, in = 0, out = 1, colour[4] = {0, 0, 0, 1};
        struct UIntKey {
            Key key;
            unsigned int* value;
        };
        struct DoubleKey {
            Key key;
            double* value;
        };
        const UIntKey uints[] = {{kFrameWidth, &width}, {kFrameHeight, &height}, {kAudioSampleRate, &sampleRate},
                                 {kPlayRate, &rate},    {kPlayScale, &scale},    {kPlayHeadLocation, &playHead}};
        const DoubleKey doubles[] = {{kPixelAspectRatio, &aspect},
                                     {kPointIn, &in},
                                     {kPointOut, &out},
                                     {kBackgroundR, &colour[0]},
                                     {kBackgroundG, &colour[1]},
                                     {kBackgroundB, &colour[2]},
                                     {kBackgroundA, &colour[3]}};
        // Every key of positions 0 to 12 must be there, in the table's order.
        for (int key = kFrameWidth; key <= kBackgroundA; ++key) {
            // Six integer and seven floating-point keys cover the 13 positions, each in exactly
            // one table. A key put in neither would pass as okay with its default value, so a new
            // required leaf needs a table row as well as a place in the range.
            Type status = ERROR_OKAY;
            for (const UIntKey& u : uints) {
                if (u.key == key)
                    status = Leaf(top, u.key, u.value, &Node::GetUInt32);
            }
            for (const DoubleKey& d : doubles) {
                if (d.key == key)
                    status = Leaf(top, d.key, d.value, &Node::GetDouble);
            }
            if (status != ERROR_OKAY)
                return status;
        }
        // A zero time base or frame size would divide every later time
        // computation by zero: refuse it as Init does.
        if (rate == 0 || scale == 0 || width == 0 || height == 0)
            return ERROR_OP_FAILED;
        // Mind the argument order: rate and scale come before the sample rate here, whereas the
        // key order has the sample rate third.
        p.StoreFrameProperties(width, height, rate, scale, sampleRate, aspect);
        // Only the frame number is known at this stage. The normalized position depends on the
        // total frame count and is computed at the end of Read.
        p.playHeadFrameIndex_ = playHead;
        {
            // Both points are stored under one hold of the lock, so a reader that takes it cannot
            // see a new in point with an old out point.
            PosixLock guard(&p.pointsLock_.mutex);
            p.pointInNormalized_ = in;
            p.pointOutNormalized_ = out;
        }
        for (int i = 0; i < 4; ++i)
            p.backgroundColor_[i] = colour[i];
        // The two remaining keys are optional, with different results when absent: the lock state
        // stays as it is, while optical flow conforming is set to false. A key that is present but
        // unreadable still fails the reading.
        if (Node* lock = top.Find(kTemplateLockState)) {
            int state = 0;
            if (Type status = lock->GetEnum(&state); status != ERROR_OKAY)
                return status;
            p.templateLockState_ = static_cast<PlayList::TemplateLockState>(state);
        }
        p.opticallyFlowConform_ = false;
        if (Node* conform = top.Find(kOpticallyFlowConform)) {
            bool value = false;
            if (Type status = conform->GetBOOL(&value); status != ERROR_OKAY)
                return status;
            p.opticallyFlowConform_ = value;
        }
        return ERROR_OKAY;
    }

    // One kind's tracks map: `readTrack(trackIndex, entries)` reads each.
    template <typename ReadTrack>
    Type ReadTracks(Node* tracksNode, ReadTrack readTrack) {
        // Unwraps three levels: the tracks map, one track's map, and inside it the entries map
        // under kTrackEntries. `readTrack` receives the last one opened and ready for lookup.
        Members tracks;
        if (Type status = tracks.Read(tracksNode, keyed); status != ERROR_OKAY)
            return status;
        return tracks.ForEach([&](const std::string& name, unsigned long long number, Node* trackNode) {
            if (!trackNode)
                return ERROR_INVALID_ARG;
            Members track;
            if (Type status = track.Read(trackNode, keyed); status != ERROR_OKAY)
                return status;
            Node* entriesNode = track.Find(kTrackEntries);
            Members entries;
            // A missing entries map and an unreadable one give the same status; the one from the
            // inner Read is not passed on.
            if (!entriesNode || entries.Read(entriesNode, keyed) != ERROR_OKAY)
                return ERROR_INVALID_ARG;
            unsigned int trackIndex = 0;
            // The track number comes from the member's own identifier, not from its place in the
            // map, so the order of the visits does not matter and gaps between tracks are kept.
            if (keyed) {
                if (Type status = TrackIndexFromName(name, &trackIndex); status != ERROR_OKAY)
                    return status;
            } else {
                if (number > UINT_MAX)
                    return ERROR_INVALID_ARG;
                trackIndex = static_cast<unsigned int>(number);
            }
            return readTrack(trackIndex, entries);
        });
    }

    // The entry nodes of a track in order: `readEntry(node)` for n = 0, 1, ...
    template <typename ReadEntry>
    Type ForEachEntryNode(const Members& entries, ReadEntry readEntry) {
        // Entries are fetched by counting, not by walking the map, since text order would put "10"
        // before "2". The numbers must therefore run from 0 without a gap: three members numbered
        // 0, 1 and 3 fail at n = 2. In version 0 an entry's number is n itself, without the 1025
        // base.
        for (size_t n = 0; n < entries.Size(); ++n) {
            Node* node = entries.Find(VariableName(kEntryStem, static_cast<unsigned int>(n)), n);
            if (!node)
                return ERROR_INVALID_ARG;
            if (Type status = readEntry(node); status != ERROR_OKAY)
                return status;
        }
        return ERROR_OKAY;
    }

    // A video whose file has moved is re-created from the file the client
    // names; false when it cannot be (the entry is then to be dropped).
    bool RecoverVideo(std::unique_ptr<Visual>* entry) {
        auto* video = dynamic_cast<Video*>(entry->get());
        // Entries that are not videos, and videos whose file is in place, are kept untouched; the
        // client is asked only about a missing file.
        if (!video || video->FileExistsOnDisk())
            return true;
        std::string fileName, replacement;
        if (video->GetFileName(&fileName) != ERROR_OKAY ||
            p.GetMissingFileNameViaCallback(fileName, &replacement) != ERROR_OKAY)
            return false;
        // The old video serves as the model for the new one, so it must stay alive until Create
        // has returned. The assignment to `*entry` below destroys it, and `video` must not be used
        // after that.
        std::unique_ptr<Visual> recreated(Video::Create(replacement, *video));
        if (!recreated)
            return false;
        *entry = std::move(recreated);
        return true;
    }

    // A title whose font file is missing gets the font the client names.
    // Returns 0 with `keep` telling whether the title stays; the string
    // attribute's failure.
    Type RecoverFont(Visual* entry, bool* keep) {
        *keep = true;
        auto* title = dynamic_cast<Title*>(entry);
        if (!title)
            return ERROR_OKAY;
        SXMediaPlayerStringAttribute attribute;
        if (Type status = title->GetStringAttribute(&attribute); status != ERROR_OKAY)
            return status;
        auto font = attribute.fontNameMap.find(SXMediaPlayerStringAttribute::kWholeText);
        // Without a whole-text font there is nothing to check: kept as it is.
        if (font == attribute.fontNameMap.end() || ReadableRegularFile(font->second))
            return ERROR_OKAY;
        // The client is given the old font's token along with its name, or an empty string if the
        // title has none.
        auto token = attribute.osSpecificFontTokenMap.find(SXMediaPlayerStringAttribute::kWholeText);
        std::string newName, newToken;
        if (p.GetMissingFontPropertiesViaCallback(
                font->second, token == attribute.osSpecificFontTokenMap.end() ? std::string() : token->second, &newName,
                &newToken) != ERROR_OKAY ||
            !ReadableRegularFile(newName)) {
            *keep = false;
            return ERROR_OKAY;
        }
        // The assignment replaces the whole map, so afterwards the title has the whole-text font
        // alone; other font entries in the map are gone.
        attribute.fontNameMap = {{SXMediaPlayerStringAttribute::kWholeText, newName}};
        // The old tokens went with the old font. They are cleared even if the client supplies no
        // new one, so that no token is left paired with a font it does not describe.
        attribute.osSpecificFontTokenMap.clear();
        if (!newToken.empty())
            attribute.osSpecificFontTokenMap[SXMediaPlayerStringAttribute::kWholeText] = newToken;
        return title->SetStringAttribute(attribute);
    }

    // A file-based audio entry whose file has moved is re-created; false
    // when it cannot be. Then its data format follows the file's track.
    bool RecoverAudio(std::unique_ptr<Audible>* entry) {
        auto* audio = dynamic_cast<FileBased*>(entry->get());
        if (!audio)
            return true;
        if (!audio->FileExistsOnDisk()) {
            std::string fileName, replacement;
            unsigned int trackIndex = 0;
            if (audio->GetFileName(&fileName) != ERROR_OKAY ||
                p.GetMissingFileNameViaCallback(fileName, &replacement) != ERROR_OKAY ||
                audio->GetTrackIndex(&trackIndex) != ERROR_OKAY)
                return false;
            // The replacement must be of the same concrete type as the original. A file-based
            // entry that is neither of these two types leaves `recreated` null and is dropped.
            std::unique_ptr<Audible> recreated;
            if (auto* clip = dynamic_cast<SXMediaPlayerPlayListEntryAudibleClipAudio*>(audio))
                recreated.reset(SXMediaPlayerPlayListEntryAudibleClipAudio::Create(replacement, trackIndex, clip));
            else if (auto* music = dynamic_cast<SXMediaPlayerPlayListEntryAudibleStandaloneAudio*>(audio))
                recreated.reset(
                    SXMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(replacement, trackIndex, music));
            if (!recreated)
                return false;
            *entry = std::move(recreated);
            // The move has just destroyed the object `audio` pointed to, so it is pointed at the
            // replacement before the code below uses it.
            audio = static_cast<FileBased*>(entry->get());
        }
        std::string fileName;
        if (audio->GetFileName(&fileName) != ERROR_OKAY)
            return false;
        SXMediaPlayerFileInfoAudio info;
        unsigned int trackIndex = 0;
        // Updating the format is optional: if the probe fails, or the file has too few tracks
        // (index 1 needs at least two), the entry is kept with the format it has. Only a failure
        // to get the file name drops it at this stage.
        if (SXMediaPlayerMediaProbe::GetAudioFileInfo(fileName, &info) == ERROR_OKAY &&
            audio->GetTrackIndex(&trackIndex) == ERROR_OKAY && trackIndex < info.tracks.size())
            audio->SetDataFormat(info.tracks[trackIndex].dataFormat);
        return true;
    }

    // Places the entry read as entry `index` of the track; the placed copy
    // takes its identity.
    template <typename Kind, typename PlaceOp>
    Type Place(typename Kind::Entry* read, std::map<std::string, typename Kind::Entry*>* restored, PlaceOp place) {
        // `read` stays the caller's and dies with its unique_ptr. The playlist's own entry comes
        // back in `placed`, and that pointer is what the restored map must hold.
        typename Kind::Entry* placed = nullptr;
        if (Type status = place(read, &placed); status != ERROR_OKAY)
            return status;
        if (!placed)
            return ERROR_OP_FAILED;
        // Attachments are saved as pairs of GUIDs, so the placed entry has to carry the saved one.
        PlayList::AdoptGUID(placed, read);
        // Two entries of one kind with the same GUID fail the reading, because an attachment
        // naming it could not be resolved. A visual and an audible entry are kept in separate maps
        // and do not collide.
        if (!restored->emplace(read->GetGUID().Get(), placed).second)
            return ERROR_OP_FAILED;
        return ERROR_OKAY;
    }

    Type ReadVisualTrack(unsigned int trackIndex, const Members& entries) {
        // Counts the entries actually placed, not the nodes read, so that dropped ones leave no
        // hole: if the second of three is dropped, the first and third go to indices 0 and 1.
        unsigned int placedCount = 0;
        return ForEachEntryNode(entries, [&](Node* node) {
            std::unique_ptr<Visual> entry(Visual::Create(node));
            if (!entry)
                return ERROR_INVALID_ARG;
            // Taken before recovery, which may replace the object. This is the GUID that the saved
            // attachments refer to.
            const std::string guid = entry->GetGUID().Get();
            bool keep = RecoverVideo(&entry);
            // RecoverFont starts by setting `keep` to true, so it must run only when the video
            // step has kept the entry; otherwise it would undo that decision.
            if (keep) {
                if (Type status = RecoverFont(entry.get(), &keep); status != ERROR_OKAY)
                    return status;
            }
            if (!keep) {
                missingVisual.insert(guid);
                return ERROR_OKAY;
            }
            return Place<PlayListVisualKind>(entry.get(), &restoredVisual, [&](Visual* e, Visual** placed) {
                // The qualified name calls PlayList's own version even if a derived playlist
                // overrides the method. The other calls written as p.PlayList:: work the same way.
                return p.PlayList::SetPlayListEntryVisual(e, trackIndex, placedCount++, true, placed);
            });
        });
    }

    Type ReadAudibleTrack(unsigned int trackIndex, const Members& entries) {
        unsigned int placedCount = 0;
        return ForEachEntryNode(entries, [&](Node* node) {
            std::unique_ptr<Audible> entry(Audible::Create(node));
            if (!entry)
                return ERROR_INVALID_ARG;
            const std::string guid = entry->GetGUID().Get();
            // A file that cannot be recovered costs only this entry. Its GUID is noted for the
            // attachment step and the rest of the track is read on.
            if (!RecoverAudio(&entry)) {
                missingAudible.insert(guid);
                return ERROR_OKAY;
            }
            return Place<PlayListAudibleKind>(entry.get(), &restoredAudible, [&](Audible* e, Audible** placed) {
                return p.PlayList::SetPlayListEntryAudible(e, trackIndex, placedCount++, true, placed);
            });
        });
    }

    // Removes a restored entry whose partner was dropped. Finding or
    // removing may fail (the entry then stays); a parse failure is returned.
    template <typename E, typename Remove>
    Type DropOrphan(std::map<std::string, E*>* restored, const std::string& guid, Remove remove) {
        // A GUID that was never restored, or whose entry has already been removed, leaves nothing
        // to do.
        auto it = restored->find(guid);
        if (it == restored->end())
            return ERROR_OKAY;
        unsigned int track = 0, index = 0;
        if (p.PlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(it->second, &track, &index, true) !=
                ERROR_OKAY ||
            remove(track, index) != ERROR_OKAY)
            return ERROR_OKAY;
        // The playlist is parsed again after each removal, before the next attachment is looked
        // at. If that fails the whole reading ends, so it no longer matters that the map still
        // holds the entry.
        if (Type status = p.ParsePlayList(PlayList::TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
            return status;
        // The entry has left the playlist, so its pointer must not be found again. A later
        // attachment that joins this GUID to a restored partner then fails in ReadAttachment.
        restored->erase(it);
        return ERROR_OKAY;
    }

    Type ReadAttachment(Node* node) {
        if (!node)
            return ERROR_INVALID_ARG;
        Members pair;
        if (Type status = pair.Read(node, keyed); status != ERROR_OKAY)
            return status;
        Node* visualNode = pair.Find(kAttachmentVisual);
        Node* audibleNode = pair.Find(kAttachmentAudible);
        if (!visualNode || !audibleNode)
            return ERROR_INVALID_ARG;
        SXMediaPlayerCrossPlatformGUID visualGUID, audibleGUID;
        if (Type status = visualNode->GetGUID(&visualGUID); status != ERROR_OKAY)
            return status;
        if (Type status = audibleNode->GetGUID(&audibleGUID); status != ERROR_OKAY)
            return status;
        const std::string visualText = visualGUID.Get(), audibleText = audibleGUID.Get();
        // Three outcomes follow. With both partners dropped there is nothing to attach. With one
        // dropped, the other is removed as well, so a video does not stay behind without the sound
        // it was saved with. With neither dropped, both must have been restored.
        const bool visualMissing = missingVisual.count(visualText) != 0;
        const bool audibleMissing = missingAudible.count(audibleText) != 0;
        if (visualMissing && audibleMissing)
            return ERROR_OKAY;
        if (audibleMissing) {
            return DropOrphan(&restoredVisual, visualText, [&](unsigned int track, unsigned int index) {
                return p.PlayList::RemovePlayListEntryVisual(track, index, true);
            });
        }
        if (visualMissing) {
            return DropOrphan(&restoredAudible, audibleText, [&](unsigned int track, unsigned int index) {
                return p.PlayList::RemovePlayListEntryAudible(track, index, true);
            });
        }
        auto visual = restoredVisual.find(visualText);
        auto audible = restoredAudible.find(audibleText);
        // A GUID that is neither dropped nor restored belongs to no entry in the saved tracks, so
        // the document contradicts itself and is refused.
        if (visual == restoredVisual.end() || audible == restoredAudible.end())
            return ERROR_OP_FAILED;
        if (Type status = p.PlayList::AttachPlayListEntryVisualAndAudible(visual->second, audible->second);
            status != ERROR_OKAY)
            return status;
        // Silence has no file to take its timing from, so it is given the frame rate of the visual
        // it is attached to. This has to wait until the pair is known.
        if (auto* silence = dynamic_cast<SXMediaPlayerPlayListEntryAudibleSilence*>(audible->second)) {
            unsigned int rate = 0, scale = 0;
            if (Type status = visual->second->GetFrameRateAndScale(&rate, &scale); status != ERROR_OKAY)
                return status;
            return silence->SetVideoFrameRateAndScale(rate, scale);
        }
        return ERROR_OKAY;
    }

    Type Read(Node* node) {
        const unsigned int version = node->GetVersion();
        if (version != 0 && version != 1)
            return ERROR_OP_FAILED;
        keyed = version == 1;
        Members top;
        Node* visualTracks = nullptr;
        Node* audibleTracks = nullptr;
        Node* attachments = nullptr;
        {
            // Taken in the order visual, audible, attachment, the same as in Write. Keeping one
            // order prevents two threads from each waiting for a lock the other holds. All three
            // are released before the tracks are read.
            PosixLock visualLock(&p.visualTracksMapLock_.mutex);
            PosixLock audibleLock(&p.audibleTracksMapLock_.mutex);
            PosixLock attachmentLock(&p.attachmentLock_.mutex);
            if (Type status = top.Read(node, keyed); status != ERROR_OKAY)
                return status;
            if (Type status = ReadTopLevel(top); status != ERROR_OKAY)
                return status;
            visualTracks = top.Find(kTracksVisual);
            audibleTracks = top.Find(kTracksAudible);
            attachments = top.Find(kAttachmentMap);
            if (!visualTracks || !audibleTracks || !attachments)
                return ERROR_OP_FAILED;
        }
        // The order of these steps matters: attachments are resolved through the restored and
        // missing collections, so both kinds of track must be complete before the first pair is
        // read.
        if (Type status =
                ReadTracks(visualTracks,
                           [&](unsigned int track, const Members& entries) { return ReadVisualTrack(track, entries); });
            status != ERROR_OKAY)
            return status;
        if (Type status = ReadTracks(
                audibleTracks,
                [&](unsigned int track, const Members& entries) { return ReadAudibleTrack(track, entries); });
            status != ERROR_OKAY)
            return status;
        Members pairs;
        if (Type status = pairs.Read(attachments, keyed); status != ERROR_OKAY)
            return status;
        // The name or number of a pair carries no meaning; only the two GUIDs inside it count.
        if (Type status =
                pairs.ForEach([&](const std::string&, unsigned long long, Node* pair) { return ReadAttachment(pair); });
            status != ERROR_OKAY)
            return status;
        if (Type status = p.ParsePlayList(PlayList::TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
            return status;
        PosixLock guard(&p.playHeadLock_.mutex);
        const unsigned int total = p.totalNumPlayableFrames_;
        // Computed after the final parse, so that it uses the total for the entries that are
        // really there. Frame 30 of 120 gives 0.25, and an empty playlist gives 0.0 instead of
        // dividing by zero.
        p.playHeadNormalized_ = total ? static_cast<double>(p.playHeadFrameIndex_) / total : 0.0;
        return ERROR_OKAY;
    }

    // Writes one kind's tracks map under `key`.
    template <typename Kind>
    static Type WriteTracks(PlayList& p, MapBuilder* top, Key key) {
        // Writes the nesting that ReadTracks unwraps. The caller must hold the lock of this kind's
        // tracks, as the tracks and entries are walked without taking one here.
        return top->Add(KeyName(key), [&](Node* tracksNode) {
            MapBuilder tracks;
            for (auto& indexAndTrack : Kind::Tracks(p)) {
                auto& track = indexAndTrack.second;
                tracks.Add(VariableName(kTrackStem, indexAndTrack.first), [&](Node* trackNode) {
                    MapBuilder entriesOfTrack;
                    for (auto* entry : track) {
                        // The name comes from the entry's own index, not from a counter. The
                        // indices in a track must therefore run from 0 without gaps or repeats: a
                        // repeat fails in Add, and a gap would make ForEachEntryNode refuse the
                        // saved track.
                        entriesOfTrack.Add(VariableName(kEntryStem, entry->GetEntryIndex()),
                                           [&](Node* entryNode) { return entry->Serialize(entryNode); });
                    }
                    MapBuilder trackMap;
                    trackMap.Add(KeyName(kTrackEntries), [&](Node* n) { return entriesOfTrack.Give(n); });
                    return trackMap.Give(trackNode);
                });
            }
            return tracks.Give(tracksNode);
        });
    }

    static Type Write(PlayList& p, Node* node) {
        unsigned int playHead = 0;
        {
            // Read and released before the track locks are taken, so the play head lock is never
            // held together with them here. Read likewise takes it only after it has released
            // those locks.
            PosixLock guard(&p.playHeadLock_.mutex);
            playHead = p.playHeadFrameIndex_;
        }
        PosixLock visualLock(&p.visualTracksMapLock_.mutex);
        PosixLock audibleLock(&p.audibleTracksMapLock_.mutex);
        PosixLock attachmentLock(&p.attachmentLock_.mutex);
        double in = 0, out = 1;
        unsigned int rate = 0, scale = 0;
        {
            PosixLock guard(&p.pointsLock_.mutex);
            in = p.pointInNormalized_;
            out = p.pointOutNormalized_;
        }
        {
            // Rate and scale only mean something as a pair, so both are copied under one hold of
            // the lock.
            PosixLock guard(&p.rateLock_.mutex);
            rate = p.playRate_;
            scale = p.playScale_;
        }
        MapBuilder top;
        // `v` is captured by reference, which works because Add runs the function at once and does
        // not keep it. The same holds for the other lambdas passed to Add.
        auto uint32 = [&](Key key, unsigned int v) { top.Add(KeyName(key), [&](Node* n) { return n->SetUInt32(v); }); };
        auto real = [&](Key key, double v) { top.Add(KeyName(key), [&](Node* n) { return n->SetDouble(v); }); };
        uint32(kFrameWidth, p.frameWidth_);
        uint32(kFrameHeight, p.frameHeight_);
        uint32(kAudioSampleRate, p.audioSampleRate_);
        real(kPixelAspectRatio, p.pixelAspectRatio_);
        uint32(kPlayRate, rate);
        uint32(kPlayScale, scale);
        uint32(kPlayHeadLocation, playHead);
        real(kPointIn, in);
        real(kPointOut, out);
        // Relies on the four background keys being consecutive: positions 9 to 12 for i = 0 to 3.
        for (int i = 0; i < 4; ++i)
            real(static_cast<Key>(kBackgroundR + i), p.backgroundColor_[i]);
        top.Add(KeyName(kTemplateLockState),
                [&](Node* n) { return n->SetEnum(static_cast<int>(p.templateLockState_)); });
        top.Add(KeyName(kOpticallyFlowConform), [&](Node* n) { return n->SetBOOL(p.opticallyFlowConform_); });
        WriteTracks<PlayListVisualKind>(p, &top, kTracksVisual);
        WriteTracks<PlayListAudibleKind>(p, &top, kTracksAudible);
        top.Add(KeyName(kAttachmentMap), [&](Node* mapNode) {
            MapBuilder pairs;
            unsigned int counter = 0;
            // Only the map from the visual side is written, which is enough to name both partners.
            // The reader rebuilds each link through AttachPlayListEntryVisualAndAudible. The
            // counter merely gives each pair a distinct name.
            for (const auto& attachment : p.visualAttachments_) {
                const std::string& visualText = attachment.first;
                const BiDirectionalGUIDMapObject& other = attachment.second;
                pairs.Add(VariableName(kAttachmentStem, counter++), [&](Node* pairNode) {
                    MapBuilder pair;
                    pair.Add(KeyName(kAttachmentVisual),
                             [&](Node* n) { return n->SetGUID(SXMediaPlayerCrossPlatformGUID(visualText)); });
                    pair.Add(KeyName(kAttachmentAudible),
                             [&](Node* n) { return n->SetGUID(SXMediaPlayerCrossPlatformGUID(other.guidText)); });
                    return pair.Give(pairNode);
                });
            }
            return pairs.Give(mapNode);
        });
        // The first failure of any Add above surfaces here. Class name and version are set only
        // after success, so a failed write does not label the node as a playlist.
        if (Type status = top.Give(node); status != ERROR_OKAY)
            return status;
        node->SetSerializedClassName(kTag);
        // Version 1 tells the reader to expect members by name, which is how MapBuilder stores
        // them. The two must change together.
        node->SetVersion(1);
        return ERROR_OKAY;
    }
};

Type PlayList::Serialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    if (!propertiesChangedRequestsLock_.ready)
        return ERROR_INVALID_OBJECT;  // the locks were never made
    return PlayListPersistence::Write(*this, node);
}

Type PlayList::Deserialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    if (!propertiesChangedRequestsLock_.ready)
        return ERROR_INVALID_OBJECT;  // the locks were never made
    // A playlist whose last reading failed is not valid, but its locks are
    // there: it may read again.
    const bool wasValid = valid_;
    // Methods such as SetMetadataTransform refuse to work while valid_ is false, so it is raised
    // while the playlist is being cleared and filled. The result of the reading decides its final
    // value.
    valid_ = true;
    Clear();
    if (node->GetSerializedClassName() != kTag) {
        // Only valid_ returns to its former value for a node of another class; Clear has already
        // run by then.
        valid_ = wasValid;
        return ERROR_INVALID_ARG;
    }
    PlayListPersistence reader(*this);
    Type status = reader.Read(node);
    if (status != ERROR_OKAY) {
        // What was placed goes; an invalid playlist holds no entries.
        DropAllEntries();
        // The attachment maps refer to entries by GUID, so they are emptied along with the
        // entries; otherwise links to entries that no longer exist would remain.
        PosixLock guard(&attachmentLock_.mutex);
        visualAttachments_.clear();
        audibleAttachments_.clear();
    }
    valid_ = status == ERROR_OKAY;
    return status;
}

// ---------------------------------------------------------------------------
// Templates

Type PlayList::PrepareForStoryboardTemplateSerialization(unsigned int visualTrack, unsigned int audibleTrack) {
    // Changes the live entries, not a copy, and has to run before Serialize for the changes to be
    // saved. A failure returns at once and leaves the entries already visited changed.
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock visualLock(&visualTracksMapLock_.mutex);
    PosixLock audibleLock(&audibleTracksMapLock_.mutex);
    // In the template's own track an unrestricted entry becomes an optional
    // template source; elsewhere `otherwise` decides.
    auto mark = [](Entry* e, bool own, bool clearElsewhere) {
        if (own) {
            Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
            if (Type status = e->GetTemplateRestriction(&r); status != ERROR_OKAY)
                return status;
            // Any restriction already set in the template's own track is kept; only an entry
            // without one is given the optional source marking.
            if (r == Entry::TemplateRestrictionNone)
                return e->SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptionalTemplateSource);
            return ERROR_OKAY;
        }
        return clearElsewhere ? e->SetTemplateRestriction(Entry::TemplateRestrictionNone) : ERROR_OKAY;
    };
    for (auto& [index, track] : visualTracks_) {
        for (Visual* e : track) {
            // Visual entries outside the template's track lose their restriction, while audible
            // entries outside theirs, in the second loop, keep it. With visualTrack 0, an entry in
            // visual track 1 is reset to none.
            if (Type status = mark(e, index == visualTrack, true); status != ERROR_OKAY)
                return status;
            if (auto* video = dynamic_cast<Video*>(e)) {
                if (Type status = video->TruncateFileNameToShortName(); status != ERROR_OKAY)
                    return status;
            }
        }
    }
    for (auto& [index, track] : audibleTracks_) {
        for (Audible* e : track) {
            if (Type status = mark(e, index == audibleTrack, false); status != ERROR_OKAY)
                return status;
            if (auto* audio = dynamic_cast<FileBased*>(e)) {
                if (Type status = audio->TruncateFileNameToShortName(); status != ERROR_OKAY)
                    return status;
            }
        }
    }
    // Set only after all entries have been prepared, so a failed preparation does not lock the
    // playlist. Write saves it under kTemplateLockState.
    templateLockState_ = TEMPLATE_LOCK_STATE_LOCKED;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Effect documents

Type PlayList::SetMetadataTransform(int track, int entryIndex, const char* json) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    LockVisualTracksMapLock();
    // Releases the tracks lock on every return below. The entry pointer is used until the end, so
    // the lock has to be held that long.
    struct Unlock {
        PlayList* p;
        ~Unlock() { p->UnlockVisualTracksMapLock(); }
    } unlock{this};
    // Negative numbers are caught before the casts, since -1 would become track 4294967295. They
    // are then handled like an entry that does not exist.
    Visual* entry = track < 0 || entryIndex < 0 ? nullptr
                                                : GetPlayListEntryVisual(static_cast<unsigned int>(track),
                                                                         static_cast<unsigned int>(entryIndex));
    if (entry) {
        Entry* attached = nullptr;
        if (Type status = GetAttachedPlayListEntry(entry, &attached); status != ERROR_OKAY) {
            std::fprintf(stderr, "GetPlayListEntryVisual failed\n");
            return status;
        }
    }
    SXMediaPlayerPlayListEntryVisualEffectsInterface* effects = nullptr;
    // dynamic_cast of a null pointer yields null, so a missing entry and one of an unsuitable
    // kind, such as a title, both end in the error below.
    if (auto* video = dynamic_cast<Video*>(entry))
        effects = video;
    else if (auto* still = dynamic_cast<SXMediaPlayerPlayListEntryVisualStillImageSet*>(entry))
        effects = still;
    if (!effects) {
        std::fprintf(stderr, "videoEntry and stillImageSetEntry dynamic cast failed\n");
        return ERROR_INVALID_OBJECT;
    }
    effects->LockImporterUserData();
    SXMediaPlayerImporterUserData* data = effects->ImporterUserData();
    if (!data) {
        // The user data lock is let go while the new data is set and taken again afterwards. The
        // pointer must then be fetched anew, because `fresh` is deleted at the end of this block.
        effects->UnlockImporterUserData();
        // The entry stores its own copy.
        std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> fresh(SXMediaPlayerImporterUserDataSXHD::Create());
        effects->SetImporterUserData(fresh.get());
        effects->LockImporterUserData();
        data = effects->ImporterUserData();
    }
    Type result = ERROR_OKAY;
    auto* sxhd = dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(data);
    // Text that is not JSON has no "effects" either.
    cJSON* root = json ? cJSON_Parse(json) : nullptr;
    // The returned node lies inside `root` and is freed with it, so `root` must live until
    // parseMetaData2 has finished.
    cJSON* effectsNode = root ? cJSON_GetObjectItem(root, "effects") : nullptr;
    // From here on, failures are put in `result` instead of being returned, so that the JSON tree
    // is freed and the user data unlocked on every path.
    if (!data) {
        std::fprintf(stderr, "GetImporterUserData failed\n");
        result = ERROR_INVALID_OBJECT;
    } else if (!sxhd) {
        std::fprintf(stderr, "importerUserDataSXHD failed\n");
        result = ERROR_INVALID_OBJECT;
    } else if (!effectsNode) {
        std::fprintf(stderr, "effects cannot be found in JSON\n");
        std::fprintf(stderr, "root %p\n", static_cast<void*>(root));
        result = ERROR_INVALID_OBJECT;
    } else {
        auto* look = new SXMetaData2();
        if (parseMetaData2(look, effectsNode, true)) {  // true: it failed
            delete look;
            std::fprintf(stderr, "parseMetaData2 failed\n");
            result = ERROR_INVALID_OBJECT;
        } else {
            // Ownership of `look` passes to the user data here, so it is deleted only on the
            // failure path above.
            sxhd->setMetaData2(look);
        }
    }
    if (root)
        cJSON_Delete(root);
    effects->UnlockImporterUserData();
    return result;
}

// Copies the identity alone, none of the content. Two entries then share a GUID until the one that
// was read is destroyed, which happens as soon as its node has been dealt with.
void PlayList::AdoptGUID(Entry* to, const Entry* from) {
    to->guid_ = from->guid_;
}
