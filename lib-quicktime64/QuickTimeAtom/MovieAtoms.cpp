/*
 * Reads, writes, copies, dumps and queries the movie, track and media levels of a QuickTime atom
 * tree. A movie holds its tracks by value, a track holds one media atom, and the media atom owns a
 * media information object whose class follows from the handler subtype. Read fills this tree from
 * the top down, and Write, Size and Cat walk the same children. Queries pick a track by role and
 * position, reach its media information through small template helpers, and return a status code,
 * with results written through pointers. The last group computes positions of header fields from
 * the offsets recorded on the atoms.
 */
#include "kavro/quicktime/MovieAtoms.h"

#include <cstring>

#include "QuickTimeAtom/ChildAtomSupport.h"

namespace SorvexQuickTime64Atom {

using detail::CloneChild;
using detail::FindChild;
using detail::NewCopyAs;
using detail::ReadOwnedChild;

namespace {

// Extra header bytes of an atom whose recorded size needs 64 bits.
uint64_t ExtendedHeaderExtra(const QuickTimeAtom& atom) {
    // The largest size a 32-bit field can hold is 0xFFFFFFFF, so that size still gives 0 while
    // 0x100000000 gives 8. The 64-bit size sits between the type and the payload, so
    // HeaderFieldOffset must add these bytes to offsets counted from an 8-byte header.
    return atom.size > 0xFFFFFFFFull ? 8 : 0;
}

// A media information atom of the kind a handler subtype calls for, or
// null for subtypes the library does not read.
MediaInformationAtom* NewMediaInformation(uint32_t subtype) {
    // The caller takes ownership of the new object. Keep these cases in step with
    // CopyMediaInformation: a kind added here alone would be read from a file but become null as
    // soon as its media atom is copied.
    switch (subtype) {
        case kVide:
            return new VideoMediaInformationAtom();
        case kSoun:
            return new SoundMediaInformationAtom();
        case kMeta:
        case kText:
        case kTmcd:
            return new BaseMediaInformationAtom();
        default:
            return nullptr;
    }
}

// A copy of a media information atom by its kind; null for other kinds.
MediaInformationAtom* CopyMediaInformation(const MediaInformationAtom& other) {
    // Choosing by the object's own kind keeps the derived class in the copy, which a copy through
    // the base type would lose. The const_cast serves only to call GetActualType on a const
    // reference. The caller owns the result.
    switch (const_cast<MediaInformationAtom&>(other).GetActualType()) {
        case kVide:
            return NewCopyAs<VideoMediaInformationAtom>(&other);
        case kSoun:
            return NewCopyAs<SoundMediaInformationAtom>(&other);
        case kMeta:
        case kText:
        case kTmcd:
            return NewCopyAs<BaseMediaInformationAtom>(&other);
        default:
            return nullptr;
    }
}

// The handler name of a track as a C string of at most limit bytes, empty
// without a handler or a name.
std::string HandlerName(const TrackAtom& track, size_t limit) {
    const char* name = track.media.handler ? track.media.handler->ComponentName() : nullptr;
    if (!name)
        return std::string();
    // strnlen stops at limit, so a name with no terminator in that range is cut there and nothing
    // further is scanned. With a limit of 511, a 600-byte name yields its first 511 bytes, and a
    // search in the result cannot match text that comes later.
    return std::string(name, strnlen(name, limit));
}

}  // namespace

// ------------------------------------------------------------- MediaAtom

MediaAtom::MediaAtom() : QuickTimeAtom(kMdia) {
    // The clock is read once so that both times of a new media atom are equal. The value counts
    // seconds from the start of 1904, the epoch of QuickTime header times, not from the Unix epoch
    // of 1970.
    const uint32_t now =
        static_cast<uint32_t>(QuickTimeAtomStandardToModificationTime::GetNumSecondsSinceMidnightJanuaryFirst1904());
    mediaHeader.creationTime = now;
    mediaHeader.modificationTime = now;
    // The media has no time base yet. Durations are counted in units of the time scale, so a
    // caller that fills in a duration must also set a nonzero scale before the duration can be
    // turned into seconds.
    mediaHeader.timeScale = 0;
    mediaHeader.duration = 0;
}

MediaAtom::MediaAtom(const MediaAtom& other) : QuickTimeAtom(other), mediaHeader(other.mediaHeader) {
    // The handler and media information are cloned, not shared, so the two atoms can be changed
    // and destroyed independently. Media information of a kind that CopyMediaInformation does not
    // handle is null in the copy.
    handler = CloneChild(other.handler);
    if (other.mediaInformation)
        mediaInformation.reset(CopyMediaInformation(*other.mediaInformation));
}

MediaAtom::~MediaAtom() {}

MediaAtom& MediaAtom::operator=(const MediaAtom& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        mediaHeader = other.mediaHeader;
        handler = CloneChild(other.handler);
        // Unlike the copy constructor, assignment may start with media information already in
        // place. The explicit null is needed so that the old object is dropped when the source has
        // none; otherwise this atom would mix its old samples with the new header.
        mediaInformation.reset(other.mediaInformation ? CopyMediaInformation(*other.mediaInformation) : nullptr);
    }
    return *this;
}

// Reads one media atom that starts at the current position. On success the buffer ends up at the
// atom's recorded end; on failure it goes back to where it started, so the caller can try
// something else there. Only the position is put back: children that were already read keep their
// new values.
uint32_t MediaAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&]() {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtom::Read(buffer, kMdia) != 0)
        return fail();
    const int64_t firstChild = buffer.position;
    const uint64_t header = static_cast<uint64_t>(firstChild - start);
    // A recorded size smaller than the header just read is rejected because the subtraction below
    // is unsigned. With a size of 4 and a header of 8, the body length would wrap to nearly 2^64
    // and child searches would run far past the atom.
    if (size < header)
        return fail();
    const uint64_t body = size - header;

    // The media header is required, so the read fails if it is not found. Searches are given the
    // first child and the full body length, not the current position, so they do not depend on
    // where the previous child ended. The handler has to be read before the media information,
    // whose class it decides.
    if (!FindChild(buffer, firstChild, body, kMdhd) || mediaHeader.Read(buffer) != 0 ||
        !ReadOwnedChild(handler, buffer, firstChild, body, kHdlr))
        return fail();

    // Media information from an earlier read must not survive next to a new header and handler. It
    // stays null when there is no handler, when the atom has no such child, or when the subtype is
    // one that NewMediaInformation does not know; the read still succeeds in these cases.
    mediaInformation.reset();
    if (handler && FindChild(buffer, firstChild, body, kMinf)) {
        const uint32_t subtype = handler->componentSubtype;
        mediaInformation.reset(NewMediaInformation(subtype));
        if (mediaInformation) {
            // The video and sound classes stand for one subtype each and need no hint. The base
            // class serves three subtypes, so it is told which one it is reading.
            const uint32_t r = subtype == kVide || subtype == kSoun ? mediaInformation->Read(buffer)
                                                                    : mediaInformation->Read(buffer, subtype);
            if (r != 0) {
                // A half-read object would still satisfy the null checks in the query methods, so
                // it is dropped before the failure is reported.
                mediaInformation.reset();
                return fail();
            }
        }
    }
    // Going to the recorded end, not to the end of the last child read, skips children that were
    // not looked for. The next sibling in the track therefore starts at the right byte whatever
    // order the children had.
    if (SeekToAtomEnd(buffer, start, size) != 0)
        return fail();
    return kQTAtomNoError;
}

// Children go out in the fixed order media header, handler, media information, whatever order they
// were read in. Media information skipped by Read as an unknown kind is null here, so it is
// neither written nor counted by Size. A failure leaves the bytes already written in place.
uint32_t MediaAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0 || mediaHeader.Write(buffer) != 0)
        return kQTAtomWriteFailure;
    if (handler && handler->Write(buffer) != 0)
        return kQTAtomWriteFailure;
    if (mediaInformation && mediaInformation->Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

void MediaAtom::Cat(std::string* text, uint32_t indent) const {
    if (!text)
        return;
    Dump::Begin(*text, indent, "MediaAtom");
    QuickTimeAtom::Cat(text, indent + 1);
    mediaHeader.Cat(text, indent + 1);
    if (handler)
        handler->Cat(text, indent + 1);
    if (mediaInformation)
        mediaInformation->Cat(text, indent + 1);
    Dump::End(*text, indent, "MediaAtom");
}

void MediaAtom::Print(uint32_t indent) const {
    detail::PrintThroughCat(*this, indent);
}

// This has to add up the same children that Write emits, under the same null checks. A child added
// to one of the two methods must be added to the other, or the computed size no longer matches the
// bytes written.
uint64_t MediaAtom::Size() const {
    uint64_t total = HeaderSize() + mediaHeader.Size();
    if (handler)
        total += handler->Size();
    if (mediaInformation)
        total += mediaInformation->Size();
    return total;
}

// Gives null unless the media information is the video class, has a sample table, and that table
// is marked as video. The pointer leads into this atom and is valid only until the media
// information is replaced or destroyed. Callers turn null into one status, kQTAtomMissing.
const SampleDescriptionAtom* MediaAtom::VideoDescriptions() const {
    auto video = dynamic_cast<const VideoMediaInformationAtom*>(mediaInformation.get());
    if (!video || !video->sampleTable || video->sampleTable->mediaType != kVide)
        return nullptr;
    return &video->sampleTable->sampleDescription;
}

// Differs from VideoDescriptions in telling the two failures apart: kQTAtomPreparation when there
// is no video media information at all, kQTAtomMissing when it lacks a sample table. It does not
// look at the table's media type. On failure the output pointer is left as it was, so callers must
// test the status before using it.
uint32_t MediaAtom::CodecDescriptions(const SampleDescriptionAtom** descriptions) const {
    auto video = dynamic_cast<const VideoMediaInformationAtom*>(mediaInformation.get());
    if (!video)
        return kQTAtomPreparation;
    if (!video->sampleTable)
        return kQTAtomMissing;
    *descriptions = &video->sampleTable->sampleDescription;
    return kQTAtomNoError;
}

uint32_t MediaAtom::GetFrameDimensions(uint32_t* width, uint32_t* height) {
    const SampleDescriptionAtom* d = VideoDescriptions();
    return d ? d->GetFrameDimensions(width, height) : kQTAtomMissing;
}

uint32_t MediaAtom::GetVideoBitDepth(uint16_t* depth) {
    const SampleDescriptionAtom* d = VideoDescriptions();
    return d ? d->GetVideoBitDepth(depth) : kQTAtomMissing;
}

uint32_t MediaAtom::GetVideoSampleDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                       uint64_t* length) {
    const SampleDescriptionAtom* d = VideoDescriptions();
    return d ? d->GetVideoSampleDescriptionExtension(type, destination, capacity, length) : kQTAtomMissing;
}

uint32_t MediaAtom::GetVideoCodecVendorType(uint32_t* vendor) {
    const SampleDescriptionAtom* d = nullptr;
    const uint32_t r = CodecDescriptions(&d);
    // The order of the test matters: d is still null when r is nonzero, so it may be followed only
    // on a zero status.
    return r ? r : d->GetVideoCodecVendorType(vendor);
}

uint32_t MediaAtom::GetVideoCodecVersion(uint16_t* version) {
    const SampleDescriptionAtom* d = nullptr;
    const uint32_t r = CodecDescriptions(&d);
    return r ? r : d->GetVideoCodecVersion(version);
}

uint32_t MediaAtom::GetVideoCodecName(char* name) {
    const SampleDescriptionAtom* d = nullptr;
    const uint32_t r = CodecDescriptions(&d);
    return r ? r : d->GetVideoCodecName(name);
}

uint32_t MediaAtom::GetSoundSampleDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                       uint64_t* length) {
    // dynamic_cast gives null both for absent media information and for another class, so a video
    // track asked for a sound extension reports kQTAtomMissing.
    auto sound = dynamic_cast<SoundMediaInformationAtom*>(mediaInformation.get());
    if (!sound)
        return kQTAtomMissing;
    return sound->GetSoundSampleDescriptionExtension(type, destination, capacity, length);
}

// ------------------------------------------------------------- TrackAtom

TrackAtom::TrackAtom() : QuickTimeAtom(kTrak), trackHeader(0) {}

TrackAtom::TrackAtom(uint32_t trackID) : QuickTimeAtom(kTrak), trackHeader(trackID) {}

// The track header and media are copied as values, with the media atom cloning its own children.
// The edit and reference atoms are held by pointer and need a clone each, or the copy would lose
// them.
TrackAtom::TrackAtom(const TrackAtom& other)
    : QuickTimeAtom(other), trackHeader(other.trackHeader), media(other.media) {
    edit = CloneChild(other.edit);
    references = CloneChild(other.references);
}

TrackAtom::~TrackAtom() {}

TrackAtom& TrackAtom::operator=(const TrackAtom& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        trackHeader = other.trackHeader;
        media = other.media;
        edit = CloneChild(other.edit);
        references = CloneChild(other.references);
    }
    return *this;
}

// Follows the same pattern as MediaAtom::Read: header first, then children by type, then a jump to
// the recorded end. Failure puts the buffer back at the start of the track and leaves the members
// read so far changed, so MovieAtom::Read uses a fresh track for each attempt.
uint32_t TrackAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&]() {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtom::Read(buffer, kTrak) != 0)
        return fail();
    const int64_t firstChild = buffer.position;
    const uint64_t header = static_cast<uint64_t>(firstChild - start);
    if (size < header)
        return fail();
    const uint64_t body = size - header;

    // The track header and the media atom must both be found and read, or the track is refused.
    // The edit and reference atoms are fetched through ReadOwnedChild and may be null afterwards,
    // which is why later code tests them before use.
    if (!FindChild(buffer, firstChild, body, kTkhd) || trackHeader.Read(buffer) != 0 ||
        !FindChild(buffer, firstChild, body, kMdia) || media.Read(buffer) != 0 ||
        !ReadOwnedChild(edit, buffer, firstChild, body, kEdts) ||
        !ReadOwnedChild(references, buffer, firstChild, body, kTref))
        return fail();
    if (SeekToAtomEnd(buffer, start, size) != 0)
        return fail();
    return kQTAtomNoError;
}

// The track header and media are written unconditionally, then the edit and reference atoms if
// present. Size has to count the same set. The output order is fixed here and may differ from the
// order in the file that was read.
uint32_t TrackAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0 || trackHeader.Write(buffer) != 0 || media.Write(buffer) != 0)
        return kQTAtomWriteFailure;
    if (edit && edit->Write(buffer) != 0)
        return kQTAtomWriteFailure;
    if (references && references->Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

void TrackAtom::Cat(std::string* text, uint32_t indent) const {
    if (!text)
        return;
    Dump::Begin(*text, indent, "TrackAtom");
    QuickTimeAtom::Cat(text, indent + 1);
    trackHeader.Cat(text, indent + 1);
    media.Cat(text, indent + 1);
    if (edit)
        edit->Cat(text, indent + 1);
    if (references)
        references->Cat(text, indent + 1);
    Dump::End(*text, indent, "TrackAtom");
}

void TrackAtom::Print(uint32_t indent) const {
    detail::PrintThroughCat(*this, indent);
}

uint64_t TrackAtom::Size() const {
    uint64_t total = HeaderSize() + trackHeader.Size() + media.Size();
    if (edit)
        total += edit->Size();
    if (references)
        total += references->Size();
    return total;
}

// Gives the frame rate as a fraction, scale divided by rate, where rate is the average number of
// time units per sample. With a duration of 300300, 300 samples and a time scale of 30000, rate is
// 1001 and scale 30000, or about 29.97 frames per second. The integer division drops any
// remainder, and uneven sample durations are averaged.
uint32_t TrackAtom::GetVideoFrameRate(uint32_t* rate, uint32_t* scale) {
    MediaInformationAtom* information = Information();
    if (!information)
        return kQTAtomMissing;
    uint32_t samples = 0;
    const uint32_t r = information->GetNumberOfSamples(&samples);
    if (r != 0)
        return r;
    // An empty sample table has no rate, and the check also keeps the division below from dividing
    // by zero.
    if (samples == 0)
        return kQTAtomMissing;
    if (rate)
        *rate = media.mediaHeader.duration / samples;
    if (scale)
        *scale = media.mediaHeader.timeScale;
    return kQTAtomNoError;
}

// The checks run in a set order: a missing handler gives kQTAtomMissing and a handler without a
// name kQTAtomPreparation, both before the arguments are looked at. A destination of zero capacity
// then succeeds even if the pointer is null, as nothing is to be written.
uint32_t TrackAtom::GetHandlerReferenceComponentName(char* destination, uint32_t capacity) const {
    if (!media.handler)
        return kQTAtomMissing;
    const char* name = media.handler->ComponentName();
    if (!name)
        return kQTAtomPreparation;
    if (capacity == 0)
        return kQTAtomNoError;
    if (!destination)
        return kQTAtomBadArgument;
    // Clearing the buffer first and copying at most capacity - 1 bytes leaves a terminator at the
    // end in each case. With a capacity of 8, a 10-character name is cut to 7 characters plus the
    // zero byte, and the call still reports success. The capacity must be the true size of the
    // buffer, because all of it is written.
    memset(destination, 0, capacity);
    memcpy(destination, name, strnlen(name, capacity - 1));
    return kQTAtomNoError;
}

// ------------------------------------------------------------- MovieAtom

MovieAtom::MovieAtom() : QuickTimeAtom(kMoov) {}

MovieAtom::MovieAtom(const MovieAtom& other)
    : QuickTimeAtom(other),
      movieHeader(other.movieHeader),
      tracks(other.tracks),
      unparsedAtoms(other.unparsedAtoms),
      userData(CloneChild(other.userData)) {}

MovieAtom::~MovieAtom() {}

MovieAtom& MovieAtom::operator=(const MovieAtom& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        movieHeader = other.movieHeader;
        tracks = other.tracks;
        unparsedAtoms = other.unparsedAtoms;
        userData = CloneChild(other.userData);
    }
    return *this;
}

void MovieAtom::Clear() {
    tracks.clear();
    unparsedAtoms.clear();
}

// Unlike the media and track readers, which search for known children, this walks the children in
// file order and dispatches on their type. That lets it collect any number of tracks and keep
// atoms it does not interpret, so that Write can put them back.
uint32_t MovieAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&]() {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtom::Read(buffer, kMoov) != 0)
        return fail();
    // Tracks and unparsed atoms are appended in the loop, so without this a second Read into the
    // same object would add to the first movie's lists. It comes after the header check, so a
    // buffer that does not hold a movie atom leaves the old lists alone.
    Clear();
    // The recorded size includes the atom's own header, and so does the distance from start. For
    // an atom of 1000 bytes starting at 200, the loop goes on while the position is below 1200.
    // Each child read has to move the position forward for the loop to end.
    while (static_cast<uint64_t>(buffer.position - start) < size) {
        uint32_t r = kQTAtomNoError;
        switch (GetFourccOfCurrentAtom(buffer)) {
            case kMvhd:
                r = movieHeader.Read(buffer);
                break;
            case kUdta:
                // A new object is made for each user data child, so if a file has more than one,
                // the last one read replaces the others.
                userData.reset(new UserDataAtom());
                r = userData->Read(buffer);
                break;
            case kTrak: {
                TrackAtom track;
                r = track.Read(buffer);
                // Only a track that was read completely joins the list. Query methods can
                // therefore rely on the tracks of a parsed movie having had both a track header
                // and a media atom.
                if (r == 0)
                    tracks.push_back(std::move(track));
                break;
            }
            default:
                r = ReadUnparsedChild(buffer, unparsedAtoms);
                break;
        }
        // A zero-size child ends the walk without failing the movie, since it gives no distance to
        // the next child. What was read before it is kept, and the check for tracks below still
        // applies.
        if (r == kQTAtomZeroSize)
            break;
        if (r != 0)
            return fail();
    }
    // A movie atom without a track is treated as unreadable, even if its other children were fine.
    if (tracks.empty())
        return fail();
    SeekToAtomEnd(buffer, start, size);
    return kQTAtomNoError;
}

// Tracks keep their order, but the atoms that were not interpreted are gathered at the end, after
// the user data. A movie that is read and written again can therefore have its children in another
// order, and offsets taken before the write may no longer apply.
uint32_t MovieAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0 || movieHeader.Write(buffer) != 0)
        return kQTAtomWriteFailure;
    for (TrackAtom& track : tracks)
        if (track.Write(buffer) != 0)
            return kQTAtomWriteFailure;
    if (userData && userData->Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return WriteUnparsedAtoms(buffer, unparsedAtoms);
}

void MovieAtom::Cat(std::string* text, uint32_t indent) const {
    if (!text)
        return;
    Dump::Begin(*text, indent, "MovieAtom");
    QuickTimeAtom::Cat(text, indent + 1);
    movieHeader.Cat(text, indent + 1);
    for (const TrackAtom& track : tracks)
        track.Cat(text, indent + 1);
    if (userData)
        userData->Cat(text, indent + 1);
    CatUnparsedAtoms(text, unparsedAtoms, indent + 1);
    Dump::End(*text, indent, "MovieAtom");
}

void MovieAtom::Print(uint32_t indent) const {
    detail::PrintThroughCat(*this, indent);
}

// Counts the same parts that Write emits, unparsed atoms included. Keep the two in step when a
// child is added.
uint64_t MovieAtom::Size() const {
    uint64_t total = HeaderSize() + movieHeader.Size();
    for (const TrackAtom& track : tracks)
        total += track.Size();
    if (userData)
        total += userData->Size();
    return total + UnparsedAtomsSize(unparsedAtoms);
}

// ------------------------------------------------------- track selection

int32_t MovieAtom::VideoTrackIndex() const {
    // The result is a position in the full track list, so with a sound track first and a video
    // track second it is 1. Callers must test for -1 before using it as an index.
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].Role() == kVide)
            return static_cast<int32_t>(i);
    return -1;
}

// Video queries work on the first video track in file order; further video tracks are not reached
// through them. The pointer leads into the track vector and goes stale when tracks are added or
// cleared.
TrackAtom* MovieAtom::VideoTrack() {
    return NthTrackOfRole(kVide, 0);
}

namespace {
// Counts by role alone, without asking whether a track has media information or samples. A counted
// track can therefore still fail a later query with kQTAtomMissing.
uint32_t CountTracksOfRole(const std::vector<TrackAtom>& tracks, uint32_t role, uint32_t* count) {
    if (!count)
        return kQTAtomBadArgument;
    *count = 0;
    for (const TrackAtom& track : tracks)
        if (track.Role() == role)
            ++*count;
    return kQTAtomNoError;
}

uint32_t MapRoleIndex(const std::vector<TrackAtom>& tracks, uint32_t role, uint32_t n, uint32_t* trackIndex) {
    if (!trackIndex)
        return kQTAtomBadArgument;
    // The n-th track of the role in file order; no allocation, as this runs
    // for every audio packet read.
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].Role() != role)
            continue;
        // n is counted down as tracks of the role go by. For the roles video, sound, metadata,
        // sound and n = 1, the sound track at 1 lowers n to 0 and the one at 3 is returned. If the
        // tracks run out first, the result is kQTAtomBadArgument and the output is not written.
        if (n == 0) {
            *trackIndex = static_cast<uint32_t>(i);
            return kQTAtomNoError;
        }
        --n;
    }
    return kQTAtomBadArgument;
}
}  // namespace

// Converts a position among the sound tracks into a position in the full track list. The two kinds
// of index must not be mixed: the audio queries take the first kind, while the tkhd and mdhd
// offset methods take the second.
uint32_t MovieAtom::MapAudioTrackIndexToGlobalTrackIndex(uint32_t audioIndex, uint32_t* trackIndex) const {
    return MapRoleIndex(tracks, kSoun, audioIndex, trackIndex);
}

uint32_t MovieAtom::MapKavroMetadataTrackIndexToGlobalTrackIndex(uint32_t telemetryIndex, uint32_t* trackIndex) const {
    return MapRoleIndex(tracks, kMeta, telemetryIndex, trackIndex);
}

uint32_t MovieAtom::MapTextTrackIndexToGlobalTrackIndex(uint32_t textIndex, uint32_t* trackIndex) const {
    return MapRoleIndex(tracks, kText, textIndex, trackIndex);
}

namespace {
// The media information of a track; missing without the track or without
// media information.
uint32_t InformationOf(TrackAtom* track, MediaInformationAtom** information) {
    if (!track || !track->Information())
        return kQTAtomMissing;
    *information = track->Information();
    return kQTAtomNoError;
}
}  // namespace

uint32_t MovieAtom::TimeCodeInformation(MediaInformationAtom** information) {
    uint32_t index = 0;
    const uint32_t r = GetVideoTimeCodeTrackIndex(&index);
    // The lookup has already checked the index against the number of tracks when it reports
    // success, so tracks[index] needs no check of its own here.
    return r != 0 ? r : InformationOf(&tracks[index], information);
}

// ------------------------------------------------------------------ video

namespace {
bool AnyTrackWithSamples(const std::vector<TrackAtom>& tracks, uint32_t role) {
    // Looks at each track of the role, not just the first. A movie whose first video track has no
    // sample table but whose second has one therefore counts as having video, although the video
    // queries go to the first track.
    for (const TrackAtom& track : tracks)
        if (track.Role() == role && track.Information() && track.Information()->HasSampleTableAtom())
            return true;
    return false;
}
}  // namespace

bool MovieAtom::HasVideo() const {
    return AnyTrackWithSamples(tracks, kVide);
}

bool MovieAtom::HasAudio() const {
    return AnyTrackWithSamples(tracks, kSoun);
}

namespace {
// The query's result on the media information a lookup found, or the
// lookup's failure.
template <class Query>
uint32_t AskInformation(uint32_t found, MediaInformationAtom* information, Query query) {
    // A failed lookup may leave the pointer null, so it is followed only after a successful one.
    // The lookup's own status is passed on unchanged, which keeps a missing track distinct from a
    // failure of the query itself.
    return found != kQTAtomNoError ? found : query(*information);
}
}  // namespace

// Runs a query on the first video track, or reports kQTAtomMissing without one. It suits values
// held by the track, its header or its media atom. As a template defined in this source file, it
// can be instantiated only by code placed here.
template <class Query>
uint32_t MovieAtom::WithVideoTrack(Query query) {
    TrackAtom* track = VideoTrack();
    return track ? query(*track) : static_cast<uint32_t>(kQTAtomMissing);
}

// The counterpart of WithVideoTrack for values that come from the media information object, such
// as sample tables and formats.
template <class Query>
uint32_t MovieAtom::WithVideoInformation(Query query) {
    MediaInformationAtom* information = nullptr;
    const uint32_t found = VideoInformation(&information);
    return AskInformation(found, information, query);
}

uint32_t MovieAtom::GetFrameDimensions(uint32_t* width, uint32_t* height) {
    return WithVideoTrack([&](TrackAtom& video) { return video.media.GetFrameDimensions(width, height); });
}

uint32_t MovieAtom::GetVideoBitDepth(uint16_t* depth) {
    return WithVideoTrack([&](TrackAtom& video) { return video.media.GetVideoBitDepth(depth); });
}

uint32_t MovieAtom::GetImageDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                 uint64_t* length) {
    return WithVideoTrack([&](TrackAtom& video) {
        return video.media.GetVideoSampleDescriptionExtension(type, destination, capacity, length);
    });
}

uint32_t MovieAtom::GetVideoCodecVendorType(uint32_t* vendor) {
    return WithVideoTrack([&](TrackAtom& video) { return video.media.GetVideoCodecVendorType(vendor); });
}

uint32_t MovieAtom::GetVideoCodecVersion(uint16_t* version) {
    return WithVideoTrack([&](TrackAtom& video) { return video.media.GetVideoCodecVersion(version); });
}

uint32_t MovieAtom::GetVideoCodecName(char* name) {
    return WithVideoTrack([&](TrackAtom& video) { return video.media.GetVideoCodecName(name); });
}

uint32_t MovieAtom::GetVideoFrameRate(uint32_t* rate, uint32_t* scale) {
    return WithVideoTrack([&](TrackAtom& video) { return video.GetVideoFrameRate(rate, scale); });
}

uint32_t MovieAtom::GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical) {
    return WithVideoInformation(
        [&](MediaInformationAtom& information) { return information.GetPixelAspectRatio(horizontal, vertical); });
}

uint32_t MovieAtom::GetVideoCodecType(uint32_t* codec) {
    return WithVideoInformation([&](MediaInformationAtom& information) { return information.GetDataFormat(codec); });
}

// A frame is one sample of the video track's table, so this is the same count that
// GetVideoFrameRate divides the duration by.
uint32_t MovieAtom::GetNumberOfFrames(uint32_t* count) {
    return WithVideoInformation(
        [&](MediaInformationAtom& information) { return information.GetNumberOfSamples(count); });
}

uint32_t MovieAtom::GetColorParameterType(VideoSampleDescription::ColorAtom::ColorParameterType* type) {
    return WithVideoInformation(
        [&](MediaInformationAtom& information) { return information.GetColorParameterType(type); });
}

uint32_t MovieAtom::GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix) {
    return WithVideoInformation(
        [&](MediaInformationAtom& information) { return information.GetColorMatrix(primaries, transfer, matrix); });
}

uint32_t MovieAtom::GetVideoHandlerReferenceComponentName(char* destination, uint32_t capacity) {
    return WithVideoTrack(
        [&](TrackAtom& video) { return video.GetHandlerReferenceComponentName(destination, capacity); });
}

uint32_t MovieAtom::GetVideoTransformationMatrix(int32_t* matrix) {
    if (!matrix)
        return kQTAtomBadArgument;
    // Copies the whole matrix as it stands in the track header, so the caller's array must have
    // room for all its elements. The values are not converted from their stored fixed-point form.
    return WithVideoTrack([&](TrackAtom& video) -> uint32_t {
        memcpy(matrix, video.trackHeader.matrix, sizeof video.trackHeader.matrix);
        return kQTAtomNoError;
    });
}

// The duration is in units of the media's time scale, not in seconds. The scale comes from
// GetVideoFrameRate: a duration of 300300 with a scale of 30000 is 10.01 seconds.
uint32_t MovieAtom::GetVideoDuration(uint32_t* duration) {
    if (!duration)
        return kQTAtomBadArgument;
    return WithVideoTrack([&](TrackAtom& video) -> uint32_t {
        *duration = video.media.mediaHeader.duration;
        return kQTAtomNoError;
    });
}

// Without video information this reports success and leaves the set untouched, where the
// WithVideoInformation queries would pass on the failure. The three table queries that follow do
// the same. A caller that must tell an absent video track from an empty table has to check
// HasVideo or a similar query first.
uint32_t MovieAtom::GetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) {
    MediaInformationAtom* information = nullptr;
    return VideoInformation(&information) != 0 ? kQTAtomNoError : information->GetContentsOfSyncSampleTable(numbers);
}

uint32_t MovieAtom::GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries) {
    MediaInformationAtom* information = nullptr;
    return VideoInformation(&information) != 0 ? kQTAtomNoError
                                               : information->GetContentsOfCompositionOffsetTable(entries);
}

uint32_t MovieAtom::GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) {
    MediaInformationAtom* information = nullptr;
    return VideoInformation(&information) != 0 ? kQTAtomNoError
                                               : information->GetContentsOfSampleDependenciesTable(bytes);
}

uint32_t MovieAtom::GetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) {
    MediaInformationAtom* information = nullptr;
    return VideoInformation(&information) != 0 ? kQTAtomNoError : information->GetContentsOfTimeToSampleTable(entries);
}

uint32_t MovieAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* fileOffset,
                                                                     uint32_t* sampleSize) {
    return WithVideoInformation([&](MediaInformationAtom& information) {
        return information.GetVideoSampleRetrievalInformationFromSampleTime(time, fileOffset, sampleSize);
    });
}

// This overload reports the chunk and the sample's offset inside it separately, for callers that
// read whole chunks; the one above gives a single file offset.
uint32_t MovieAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* chunkOffset,
                                                                     uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                                     uint32_t* sampleSize) {
    return WithVideoInformation([&](MediaInformationAtom& information) {
        return information.GetVideoSampleRetrievalInformationFromSampleTime(time, chunkOffset, chunkSize, offsetInChunk,
                                                                            sampleSize);
    });
}

uint32_t MovieAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                                      uint32_t* sampleSize) {
    return WithVideoInformation([&](MediaInformationAtom& information) {
        return information.GetVideoSampleRetrievalInformationFromSampleIndex(index, fileOffset, sampleSize);
    });
}

uint32_t MovieAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                                      uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                                      uint32_t* sampleSize) {
    return WithVideoInformation([&](MediaInformationAtom& information) {
        return information.GetVideoSampleRetrievalInformationFromSampleIndex(index, chunkOffset, chunkSize,
                                                                             offsetInChunk, sampleSize);
    });
}

// ------------------------------------------------------------------ audio

template <class Query>
uint32_t MovieAtom::WithAudioInformation(uint32_t audioIndex, Query query) {
    // The lookup turns a position among the sound tracks into that track's media information, and
    // its status is returned if there is none. The lambdas passed in capture the caller's output
    // pointers by reference, which is fine because they run before this call returns.
    MediaInformationAtom* information = nullptr;
    const uint32_t found = AudioInformation(audioIndex, &information);
    return AskInformation(found, information, query);
}

uint32_t MovieAtom::GetNumAudioTracks(uint32_t* count) const {
    return CountTracksOfRole(tracks, kSoun, count);
}

uint32_t MovieAtom::GetAudioFrameSize(uint32_t audioIndex, uint32_t* bytes) {
    return WithAudioInformation(
        audioIndex, [&](MediaInformationAtom& information) { return information.GetAudioFrameSize(bytes); });
}

uint32_t MovieAtom::GetNumAudioChannels(uint32_t audioIndex, uint32_t* channels) {
    return WithAudioInformation(
        audioIndex, [&](MediaInformationAtom& information) { return information.GetNumAudioChannels(channels); });
}

uint32_t MovieAtom::GetAudioDataFormat(uint32_t audioIndex, uint32_t* format) {
    return WithAudioInformation(audioIndex,
                                [&](MediaInformationAtom& information) { return information.GetDataFormat(format); });
}

uint32_t MovieAtom::GetAudioSampleDuration(uint32_t audioIndex, uint32_t* duration) {
    return WithAudioInformation(
        audioIndex, [&](MediaInformationAtom& information) { return information.GetSampleDuration(duration); });
}

uint32_t MovieAtom::GetAudioBytesPerSample(uint32_t audioIndex, uint32_t* bytes) {
    return WithAudioInformation(
        audioIndex, [&](MediaInformationAtom& information) { return information.GetAudioBytesPerSample(bytes); });
}

uint32_t MovieAtom::GetNumberOfAudioChunks(uint32_t audioIndex, uint32_t* count) {
    return WithAudioInformation(
        audioIndex, [&](MediaInformationAtom& information) { return information.GetNumberOfChunks(count); });
}

uint32_t MovieAtom::GetAudioBitsPerSample(uint32_t audioIndex, uint16_t* bits) {
    return WithAudioInformation(
        audioIndex, [&](MediaInformationAtom& information) { return information.GetAudioBitsPerSample(bits); });
}

uint32_t MovieAtom::GetAudioEndian(uint32_t audioIndex, uint16_t* endian) {
    return WithAudioInformation(audioIndex,
                                [&](MediaInformationAtom& information) { return information.GetAudioEndian(endian); });
}

uint32_t MovieAtom::GetAudioSampleRate(uint32_t audioIndex, double* rate) {
    if (!rate)
        return kQTAtomBadArgument;
    // The rate is read into a local first, so the caller's value stays unchanged on failure. Going
    // through float is exact for whole numbers up to 16777216, so 48000 becomes 48000.0, while
    // 16777217 would be rounded.
    return WithAudioInformation(audioIndex, [&](MediaInformationAtom& information) -> uint32_t {
        // The sample descriptions give whole hertz for every version.
        uint32_t hertz = 0;
        const uint32_t r = information.GetAudioSampleRate(&hertz);
        if (r != 0)
            return r;
        *rate = static_cast<double>(static_cast<float>(hertz));
        return kQTAtomNoError;
    });
}

// The value comes from the media header, so it needs the track but no media information, and it is
// counted in that track's own time scale. Sound and video tracks may use different scales, so
// their durations cannot be compared directly.
uint32_t MovieAtom::GetAudioDuration(uint32_t audioIndex, uint32_t* duration) {
    uint32_t index = 0;
    const uint32_t r = MapAudioTrackIndexToGlobalTrackIndex(audioIndex, &index);
    if (r != 0)
        return r;
    if (!duration)
        return kQTAtomBadArgument;
    *duration = tracks[index].media.mediaHeader.duration;
    return kQTAtomNoError;
}

uint32_t MovieAtom::GetSoundDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                 uint64_t* length) {
    // There is no audio index among the arguments; the first sound track is used, whatever the
    // number of sound tracks.
    TrackAtom* audio = NthTrackOfRole(kSoun, 0);
    if (!audio)
        return kQTAtomMissing;
    return audio->media.GetSoundSampleDescriptionExtension(type, destination, capacity, length);
}

uint32_t MovieAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint32_t audioIndex, uint64_t frame,
                                                                    uint64_t* fileOffset, uint32_t* frameSize) {
    return WithAudioInformation(audioIndex, [&](MediaInformationAtom& information) {
        return information.GetAudioFrameRetrievalInformationFromFrameIndex(frame, fileOffset, frameSize);
    });
}

uint32_t MovieAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint32_t audioIndex, uint64_t frame,
                                                                    uint64_t* chunkOffset, uint32_t* chunkSize,
                                                                    uint64_t* offsetInChunk, uint32_t* frameSize) {
    return WithAudioInformation(audioIndex, [&](MediaInformationAtom& information) {
        return information.GetAudioFrameRetrievalInformationFromFrameIndex(frame, chunkOffset, chunkSize, offsetInChunk,
                                                                           frameSize);
    });
}

uint32_t MovieAtom::GetAudioFrameRetrievalInformationFromChunkIndex(uint32_t audioIndex, uint64_t chunk,
                                                                    uint64_t* chunkOffset, uint32_t* chunkBytes,
                                                                    uint32_t* samplesInChunk,
                                                                    std::vector<unsigned long>* sampleSizes) {
    return WithAudioInformation(audioIndex, [&](MediaInformationAtom& information) {
        // The index has already selected the media information at this point; it is also handed on
        // because the callee takes it as a parameter, here as a signed value.
        return information.GetAudioFrameRetrievalInformationFromChunkIndex(
            static_cast<int32_t>(audioIndex), chunk, chunkOffset, chunkBytes, samplesInChunk, sampleSizes);
    });
}

uint32_t MovieAtom::GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t audioIndex, uint64_t index,
                                                                      uint64_t* fileOffset, uint32_t* sampleSize) {
    return WithAudioInformation(audioIndex, [&](MediaInformationAtom& information) {
        return information.GetAudioSampleRetrievalInformationFromSampleIndex(audioIndex, index, fileOffset, sampleSize);
    });
}

// -------------------------------------------------------------- telemetry

bool MovieAtom::HasKavroMetadata() const {
    for (const TrackAtom& track : tracks) {
        // The role and sample table checks come first because they are cheaper than building the
        // name string, and a metadata track without samples does not count.
        if (track.Role() != kMeta || !track.Information() || !track.Information()->HasSampleTableAtom())
            continue;
        // The handler name may have other text around the expected one, as this is a substring
        // search within its first 1023 bytes. Metadata tracks written by other software are told
        // apart by this test alone.
        if (HandlerName(track, 1023).find(KavroMetaDataHandlerName) != std::string::npos)
            return true;
    }
    return false;
}

// Counts metadata tracks whatever their handler name, so the result can be above zero while
// HasKavroMetadata is false. Use GetKavroMetadataTrackIndices to select by name.
uint32_t MovieAtom::GetNumKavroMetadataTracks(uint32_t* count) const {
    return CountTracksOfRole(tracks, kMeta, count);
}

// Collects the tracks whose handler name contains the given text within its first 511 bytes.
// Finding none is a success with an empty list. A track without a name is compared as an empty
// string and so cannot match a nonempty text.
uint32_t MovieAtom::GetKavroMetadataTrackIndices(const std::string& name, std::vector<uint32_t>* indices) const {
    if (!indices)
        return kQTAtomBadArgument;
    indices->clear();
    uint32_t k = 0;
    for (const TrackAtom& track : tracks) {
        if (track.Role() != kMeta)
            continue;
        if (HandlerName(track, 511).find(name) != std::string::npos)
            indices->push_back(k);
        // k advances for each metadata track, matching or not, so the results are positions among
        // the metadata tracks, as the other telemetry queries expect. For video, metadata "A",
        // sound, metadata "B" and a search for "B", the result is 1, not the global index 3.
        ++k;
    }
    return kQTAtomNoError;
}

// Serves the metadata and text queries. A position past the last track of the role is reported as
// kQTAtomBadArgument, and a track that exists but has no media information as kQTAtomMissing, so
// callers can tell a wrong index from an incomplete track.
template <class Query>
uint32_t MovieAtom::WithRoleInformation(uint32_t role, uint32_t n, Query query) {
    TrackAtom* track = NthTrackOfRole(role, n);
    if (!track)
        return kQTAtomBadArgument;
    if (!track->Information())
        return kQTAtomMissing;
    return query(*track->Information());
}
uint32_t MovieAtom::GetKavroMetadataFrameRate(uint32_t telemetryIndex, uint32_t* rate, uint32_t* scale) {
    TrackAtom* track = NthTrackOfRole(kMeta, telemetryIndex);
    if (!track)
        return kQTAtomBadArgument;
    // The track method uses just the media header and the sample count, nothing particular to
    // video, so it works for metadata tracks too. The result is samples per second as scale
    // divided by rate.
    return track->GetVideoFrameRate(rate, scale);
}

// Takes the start from the first entry of the track's edit list. A null output pointer is reported
// as kQTAtomMissing, the same as an unknown track. Once both are present the output is set to 0,
// so it holds a defined value even when a later check fails.
uint32_t MovieAtom::GetKavroMetadataMediaStart(uint32_t telemetryIndex, uint32_t* start) const {
    const TrackAtom* track = NthTrackOfRole(kMeta, telemetryIndex);
    if (!track || !start)
        return kQTAtomMissing;
    *start = 0;
    // A track without an edit atom plays from the beginning of its media, so 0 is a real answer
    // here and not an error. An edit atom without a list, or with an empty list, is reported as a
    // failure instead.
    if (!track->edit)
        return kQTAtomNoError;
    if (!track->edit->editList)
        return kQTAtomMissing;
    if (track->edit->editList->editListTable.empty())
        return kQTAtomBadArgument;
    *start = static_cast<uint32_t>(track->edit->editList->editListTable[0].mediaTime);
    return kQTAtomNoError;
}

uint32_t MovieAtom::GetKavroMetadataNumberOfSamples(uint32_t telemetryIndex, uint32_t* count) {
    return WithRoleInformation(kMeta, telemetryIndex, [&](MediaInformationAtom& information) {
        return information.GetNumberOfSamples(count);
    });
}

uint32_t MovieAtom::GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint32_t telemetryIndex, uint64_t index,
                                                                              uint64_t* fileOffset,
                                                                              uint32_t* sampleSize) {
    return WithRoleInformation(kMeta, telemetryIndex, [&](MediaInformationAtom& information) {
        return information.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(index, fileOffset, sampleSize);
    });
}

uint32_t MovieAtom::GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint32_t telemetryIndex, uint64_t index,
                                                                              uint64_t* chunkOffset,
                                                                              uint32_t* chunkSize,
                                                                              uint64_t* offsetInChunk,
                                                                              uint32_t* sampleSize) {
    return WithRoleInformation(kMeta, telemetryIndex, [&](MediaInformationAtom& information) {
        return information.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(index, chunkOffset, chunkSize,
                                                                                     offsetInChunk, sampleSize);
    });
}

uint32_t MovieAtom::GetTextSampleRetrievalInformationFromSampleIndex(uint32_t textIndex, uint64_t index,
                                                                     uint64_t* fileOffset, uint32_t* sampleSize) {
    return WithRoleInformation(kText, textIndex, [&](MediaInformationAtom& information) {
        return information.GetTextSampleRetrievalInformationFromSampleIndex(index, fileOffset, sampleSize);
    });
}

uint32_t MovieAtom::GetTextSampleRetrievalInformationFromSampleIndex(uint32_t textIndex, uint64_t index,
                                                                     uint64_t* chunkOffset, uint32_t* chunkSize,
                                                                     uint64_t* offsetInChunk, uint32_t* sampleSize) {
    return WithRoleInformation(kText, textIndex, [&](MediaInformationAtom& information) {
        return information.GetTextSampleRetrievalInformationFromSampleIndex(index, chunkOffset, chunkSize,
                                                                            offsetInChunk, sampleSize);
    });
}

// -------------------------------------------------------------- time code

uint32_t MovieAtom::GetVideoTimeCodeTrackIndex(uint32_t* trackIndex) const {
    if (!trackIndex)
        return kQTAtomBadArgument;
    // The time code track is found through the first video track's references, not by its role, so
    // a time code track that the video does not refer to is not used.
    const TrackAtom* video = NthTrackOfRole(kVide, 0);
    if (!video || !video->references)
        return kQTAtomMissing;
    uint32_t referenceType = 0;
    uint32_t trackID = 0;
    // The number of references is not asked for; a nonzero status from GetReferenceInfo marks the
    // end of the list. References of other types are passed over.
    for (uint32_t i = 0; video->references->GetReferenceInfo(i, &referenceType, &trackID) == 0; ++i) {
        if (referenceType == kTmcd) {
            *trackIndex = trackID - 1;
            // The reference names a track ID, which starts at 1, and it is turned into a list
            // position by subtracting 1: ID 3 gives index 2, which needs at least three tracks. An
            // ID of 0 wraps to 4294967295 and fails the same test. The first time code reference
            // decides, and the output is written even when kQTAtomMissing is returned.
            return *trackIndex < tracks.size() ? kQTAtomNoError : kQTAtomMissing;
        }
    }
    return kQTAtomMissing;
}

// Reports the lookup's status if the video track refers to no usable time code track, so the
// queries below need no checks of their own for that.
template <class Query>
uint32_t MovieAtom::WithTimeCodeInformation(Query query) {
    MediaInformationAtom* information = nullptr;
    const uint32_t found = TimeCodeInformation(&information);
    return AskInformation(found, information, query);
}

uint32_t MovieAtom::GetVideoTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration,
                                                           uint8_t* framesPerSecond, char* reelName,
                                                           uint32_t reelNameLength) {
    return WithTimeCodeInformation([&](MediaInformationAtom& information) {
        return information.GetTimeCodeCalculationInformation(timeScale, frameDuration, framesPerSecond, reelName,
                                                             reelNameLength);
    });
}

uint32_t MovieAtom::GetVideoTimeCodeRetrievalInformation(uint64_t* chunkOffset, uint32_t* chunkSize,
                                                         uint64_t* offsetInChunk, uint32_t* sampleSize) {
    return WithTimeCodeInformation([&](MediaInformationAtom& information) {
        return information.GetTimeCodeRetrievalInformation(chunkOffset, chunkSize, offsetInChunk, sampleSize);
    });
}

uint32_t MovieAtom::GetTimeCodeFrameDuration(uint32_t* duration) {
    return WithTimeCodeInformation(
        [&](MediaInformationAtom& information) { return information.GetTimeCodeFrameDuration(duration); });
}

uint32_t MovieAtom::GetTimeCodeTimeScale(uint32_t* scale) {
    return WithTimeCodeInformation(
        [&](MediaInformationAtom& information) { return information.GetTimeCodeTimeScale(scale); });
}

uint32_t MovieAtom::GetTimeCodeFlags(uint32_t* flags) {
    return WithTimeCodeInformation(
        [&](MediaInformationAtom& information) { return information.GetTimeCodeFlags(flags); });
}

uint32_t MovieAtom::GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames) {
    return WithTimeCodeInformation(
        [&](MediaInformationAtom& information) { return information.GetTimeCodeNumberOfRealFramesPerSecond(frames); });
}

// ------------------------------------------------- offsets of patched fields

namespace {
// Offset of a field of a header atom from the movie atom's first byte: 2
// when the atom was not read from a file (position 0).
uint32_t HeaderFieldOffset(const QuickTimeAtomStandardToFlags& atom, uint64_t versionZero, uint64_t versionOne,
                           uint64_t* offset) {
    // The result is the atom's recorded position plus the field's offset for its version. An atom
    // at 1000 with a 32-bit size and offsets 48 and 60 gives 1048 for version 0 and 1060 for
    // version 1. A version other than 1 is laid out as version 0.
    if (atom.position == 0)
        return kQTAtomMissing;
    *offset = static_cast<uint64_t>(atom.position) + ExtendedHeaderExtra(atom) +
              (atom.version == 1 ? versionOne : versionZero);
    return kQTAtomNoError;
}
}  // namespace

// The 48 bytes before the matrix are 8 of atom header, 4 of version and flags, 20 of times, track
// ID, a reserved field and duration, and 16 of reserved bytes, layer, group and volume. Version 1
// widens the two times and the duration by 4 bytes each, which gives 60.
uint32_t MovieAtom::GetVideoOffsetToTransformationMatrixFromMoovStart(uint64_t* offset) const {
    if (!offset)
        return kQTAtomBadArgument;
    const TrackAtom* video = NthTrackOfRole(kVide, 0);
    if (!video)
        return kQTAtomMissing;
    // Version 1 track headers carry 64-bit times and duration before it.
    return HeaderFieldOffset(video->trackHeader, 48, 60, offset);
}

// Takes an index into the full track list, not one counted by role. The modification time follows
// 8 bytes of atom header, 4 of version and flags, and the creation time, which has 4 bytes in
// version 0 and 8 in version 1: hence 16 and 20.
uint32_t MovieAtom::GetOffsetToTkhdModificationTimeFromMoovStart(uint32_t trackIndex, uint64_t* offset) const {
    if (!offset || trackIndex >= tracks.size())
        return kQTAtomBadArgument;
    return HeaderFieldOffset(tracks[trackIndex].trackHeader, 16, 20, offset);
}

// The media header begins with the same fields as the track header up to the modification time, so
// the offsets are the same. The field's width still differs by version, 4 bytes or 8, and a caller
// that patches it must take that into account.
uint32_t MovieAtom::GetOffsetToMdhdModificationTimeFromMoovStart(uint32_t trackIndex, uint64_t* offset) const {
    if (!offset || trackIndex >= tracks.size())
        return kQTAtomBadArgument;
    return HeaderFieldOffset(tracks[trackIndex].media.mediaHeader, 16, 20, offset);
}

}  // namespace SorvexQuickTime64Atom
