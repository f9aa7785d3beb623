// The playlist document reader: the "playlist" object of a page's JSON
// document into a storyboard of engine entries (top level, track containers,
// time accounting, videos, still-image sets, solid colours and titles with
// their timing, placement, effects and telemetry, clip-audio keys, and the
// audio tracks' standalone audio and silences), and the font lookup table.
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

#include <fontconfig/fontconfig.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/entries/SXMediaPlayerStringUtilities.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/serialization/SXMetaData2.h"

#include "DocumentLines.h"
#include "kavro/player/SXMediaPlayerDiagnostics.h"
#include "DocumentSilence.h"

using Serialization = SXMediaPlayerPlayListJSONSerialization;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using StillSet = SXMediaPlayerPlayListEntryVisualStillImageSet;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Story = SXMediaPlayerPlayListStoryboard;
using EffectsInterface = SXMediaPlayerPlayListEntryVisualEffectsInterface;
using SXHD = SXMediaPlayerImporterUserDataSXHD;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using namespace SXMediaPlayerError;

// CreatePlayList_CJSON compares its method argument with these four names. "reinterpret" and
// "template_edl_user" lead to the same reader; the other two print a line when verbose and give
// null.
const std::string Serialization::playListInterpretationMethod_deserialize = "deserialize";
const std::string Serialization::playListInterpretationMethod_reinterpret = "reinterpret";
const std::string Serialization::playListInterpretationMethod_templateEDLUser = "template_edl_user";
const std::string Serialization::playListInterpretationMethod_templateEDLSource = "template_edl_source";
// The folder must stay defined above the font table. Both are initialised at start-up in the order
// they stand in, and building the table reads the folder.
const std::string Serialization::defaultFontFolder = "/Library/Fonts/";
const std::map<std::string, std::string> Serialization::fontLookupTableMap = Serialization::CreateFontLookupTableMap();

// Runs once, while the program's static objects are set up, so a change to the environment
// variable after that has no effect on the table.
std::map<std::string, std::string> Serialization::CreateFontLookupTableMap() {
    // The folder is a setting: KAVRO_FONT_FOLDER, else the default.
    std::string folder = defaultFontFolder;
    // A variable that is set but empty counts as not set. The slash is added because the file
    // names are appended directly: "/fonts" becomes "/fonts/Arial Black.ttf".
    if (const char* setting = std::getenv("KAVRO_FONT_FOLDER"); setting && *setting) {
        folder = setting;
        if (folder.back() != '/')
            folder += '/';
    }
    std::map<std::string, std::string> table;
    // A font added here also needs a row in the pattern table of FontFileFor, or it has no
    // fallback when its file is not in the folder.
    table.emplace("Arial-Black", folder + "Arial Black.ttf");
    table.emplace("Arial-BoldMT", folder + "Arial Bold.ttf");
    return table;
}

void kavro::document::PrintLine(const char* format, va_list args) {
    SXMediaPlayerDiagnostics::PrintLineV(format, args);
}

namespace {

// ReadEntry tells video tracks from audio tracks by comparing these pointers, not their text. A
// context must therefore be given one of these two constants and not an equal string from
// elsewhere.
constexpr const char* kVideoLabel = "VideoTracks::Track::";
constexpr const char* kAudioLabel = "AudioTracks::Track::";
// Printed by Read after any failure of ReadTop, so it follows the line that names the actual
// cause.
constexpr const char* kClosing = "CreatePlayList_templateEDLUser_CJSON returning with error. PlayList being deleted\n";
// The most consecutive missing numbers a numbered still sequence may skip:
// beyond it every miss is one more file-system query, and a document could
// otherwise keep the reader busy for hours.
constexpr int64_t kLargestGapHonoured = 100000;

// Prints one diagnostic line with the C locale's number format.
void Say(bool verbose, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(bool verbose, const char* format, ...) {
    if (!verbose)
        return;
    // The argument list is started after the verbosity test, so a quiet run does no formatting,
    // and va_end closes it on the one path that opened it.
    va_list args;
    va_start(args, format);
    kavro::document::PrintLine(format, args);
    va_end(args);
}

// cJSON keeps the kind in the low byte of type and flags above it, so comparing the whole field
// would miss a flagged item. The item must not be null; the callers test that first.
int Kind(const cJSON* item) {
    return item->type & 0xFF;
}
bool IsNumber(const cJSON* item) {
    return item && (Kind(item) == cJSON_Number || Kind(item) == cJSON_LargeNumber);
}
// A member's integer value (0 for a non-number other than true).
int64_t IntOf(const cJSON* item) {
    if (!item)
        return 0;
    // Strings give 0 even when they hold digits, so a version written as "1" fails the version
    // checks. Callers that must tell an absent member from a zero look the item up first.
    if (IsNumber(item) || Kind(item) == cJSON_True)
        return item->valueint;
    return 0;
}
// Null and non-numbers both read as 0.0, because IsNumber refuses null.
double DoubleOf(const cJSON* item) {
    return IsNumber(item) ? item->valuedouble : 0.0;
}
// The text belongs to the JSON tree and is valid only as long as the tree is.
const char* StringOf(const cJSON* item) {
    return item && Kind(item) == cJSON_String ? item->valuestring : nullptr;
}
// Whether a count of frames can be held by the entries' 32-bit counters.
bool FitsFrames(double frames) {
    // Infinity and NaN are refused along with counts that are too large. This runs before a double
    // becomes an integer, because converting a value the integer type cannot hold is undefined in
    // C++.
    return std::isfinite(frames) && std::fabs(frames) <= static_cast<double>(UINT32_MAX);
}
// A member name's leading decimal digits, saturated above 32 bits.
uint64_t TrackIndexOf(const char* name) {
    // Reading stops at the first character that is not a digit: "12abc" gives 12, while "abc" or
    // no name gives 0. The cap of 2^40 keeps the multiplication from overflowing however long the
    // name is, and still lies above the 32-bit limits the callers test, so a huge number is
    // refused rather than wrapped.
    uint64_t value = 0;
    for (const char* p = name ? name : ""; *p >= '0' && *p <= '9'; ++p)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(*p - '0'), uint64_t{1} << 40);
    return value;
}

// The position of a text in a table of enumeration names; -1 when absent.
template <size_t N>
int NameIndex(const char* value, const char* const (&names)[N]) {
    // Callers cast the position straight to an enumeration, so the order of each table is its
    // meaning. The comparison is exact, including case.
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(value, names[i]) == 0)
            return static_cast<int>(i);
    return -1;
}

// The order must follow Entry::TemplateRestriction, as the index is cast to it:
// "replacement_required" becomes 2.
const char* const kRestrictionNames[] = {"none", "replacement_invalid", "replacement_required",
                                         "replacement_optional", "replacement_optional_template_source"};

// Tri-state boolean members: absent (or not a string where that counts as
// absent), true, false, or an invalid string.
enum class Flag { Absent, True, False, Invalid };
// Only the strings "true" and "false" count. A JSON boolean is not a string and gives Absent, the
// same as no member at all, so callers that want to refuse it must test for True and False
// explicitly.
Flag FlagOf(const cJSON* item) {
    const char* s = StringOf(item);
    if (!s)
        return Flag::Absent;
    if (std::strcmp(s, "true") == 0)
        return Flag::True;
    if (std::strcmp(s, "false") == 0)
        return Flag::False;
    return Flag::Invalid;
}

// The entry being read: where it goes, the entry in hand and its partner.
struct EntryContext {
    // The JSON tree keeps the object; the visual and its partner are owned by the context. Any
    // early return from a reader therefore frees a half-read entry without further steps.
    cJSON* object = nullptr;
    const char* label = kVideoLabel;
    unsigned int track = 0;
    unsigned int index = 0;
    bool attachedAudio = false;
    std::unique_ptr<Visual> visual;
    std::unique_ptr<Audible> partner;
    // The source's time base and length (videos and still-image sets).
    unsigned int rate = 0, scale = 0, frames = 0;
    // A video's picture size, for its gauges.
    unsigned int videoWidth = 0, videoHeight = 0;
};

// The codec metadata tuples that an enumerated effect composes: tag,
// a 32-bit word of the type character (high 8 bits) and the payload size
// (low 24 bits), the payload and zero filler up to a multiple of 4 bytes.
class TupleWriter {
public:
    // When the allocation fails, size_ is 0 and Ready() is false. ReadEnumeratedEffect tests that
    // before it appends anything.
    TupleWriter() : buffer_(static_cast<uint8_t*>(std::calloc(512, 1))), size_(buffer_ ? 512 : 0) {}
    ~TupleWriter() { std::free(buffer_); }
    // Copying is forbidden because two writers would free the same buffer.
    TupleWriter(const TupleWriter&) = delete;
    TupleWriter& operator=(const TupleWriter&) = delete;

    bool Ready() const { return buffer_ != nullptr; }
    // Returns false when the buffer cannot grow.
    bool Append(const char (&tag)[5], char type, const void* payload, uint32_t length) {
        // Each tuple takes 8 bytes of header plus the padded payload. A payload of 11 bytes is
        // padded to 12, so used_ grows by 20; one of 4 bytes needs no filler and adds 12.
        const size_t padded = (static_cast<size_t>(length) + 3) & ~size_t{3};
        const size_t wanted = used_ + 8 + padded;
        size_t size = 0;
        // When it cannot grow, EnsureBufferSize hands back the old buffer with the old size.
        // Assigning the result directly therefore loses nothing, and the size test below is what
        // detects the failure.
        buffer_ = Serialization::EnsureBufferSize(buffer_, size_, wanted, &size);
        size_ = size;
        if (size_ < wanted)
            return false;
        uint8_t* p = buffer_ + used_;
        std::memcpy(p, tag, 4);
        // The type goes into the top byte and the length into the lower three. Type 'H' with 4
        // bytes gives 0x48000004, stored as 04 00 00 48, which is the layout TupleAt reads back
        // when the blob is walked.
        const uint32_t word = (static_cast<uint32_t>(static_cast<uint8_t>(type)) << 24) | (length & 0xFFFFFF);
        for (int i = 0; i < 4; ++i)
            p[4 + i] = static_cast<uint8_t>(word >> (8 * i));
        std::memcpy(p + 8, payload, length);
        // The filler is written out rather than left to the buffer's contents, so equal input
        // gives equal bytes.
        std::memset(p + 8 + length, 0, padded - length);
        used_ = wanted;
        return true;
    }
    bool AppendWord(const char (&tag)[5], char type, uint32_t value) {
        // The value is split by shifts, low byte first, so the stored order does not depend on the
        // processor's.
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        return Append(tag, type, bytes, 4);
    }
    // The pointer holds until the next Append, which may move the buffer, and no longer than the
    // writer itself.
    const uint8_t* Bytes() const { return buffer_; }
    size_t Used() const { return used_; }

private:
    uint8_t* buffer_;
    size_t size_;
    size_t used_ = 0;
};

// The one supported camera look and the checksum the codec's decoder
// associates with it.
constexpr const char* kSupportedLook = "VantelLook";
constexpr uint32_t kSupportedLookChecksum = 0x7A3C51E9;

// Turns one playlist object into a storyboard. Read starts ReadTop, which walks the tracks;
// ReadEntry picks a reader by type, and that reader fills an EntryContext and places the result.
// Each step prints its own line on failure and returns false, and the false travels up to Read
// unchanged. A Reader serves one document, because the storyboard, the track count, the helpers
// flag and the running time carry over from step to step.
class Reader {
public:
    Reader(Serialization::FileCache* cache, unsigned int width, unsigned int height, unsigned int rate,
           unsigned int scale, unsigned int sampleRate, double pixelAspectRatio, bool verbose)
        : cache_(cache),
          width_(width),
          height_(height),
          rate_(rate),
          scale_(scale),
          sampleRate_(sampleRate),
          par_(pixelAspectRatio),
          verbose_(verbose) {}

    SXMediaPlayerPlayList* Read(cJSON* playlist);

private:
    // The result is false in every case, so a reader can print its line and stop in a single
    // return statement.
    template <class... A>
    bool Fail(const char* format, A... args) {
        if constexpr (sizeof...(A) == 0)
            Say(verbose_, "%s", format);  // a line without fields is printed as it is
        else
            Say(verbose_, format, args...);
        return false;
    }
    // Meant for a key an entry cannot do without. Some callers also use it when the key is there
    // but its value is not a string.
    bool Missing(const EntryContext& c, const char* key) {
        return Fail("Error finding JSON object contained in %s%u entryIndex:%u with key:%s\n", c.label, c.track,
                    c.index, key);
    }

    bool ReadTop(cJSON* playlist);
    bool ReadVideoTracks(cJSON* tracks);
    bool ReadAudioTracks(cJSON* tracks);
    bool ReadEntry(EntryContext& c);

    bool ReadVideo(EntryContext& c);
    bool OpenVideo(EntryContext& c, const std::string& path);
    bool ReadVideoTemplateKeys(EntryContext& c);
    bool ReadStillImageSet(EntryContext& c);
    bool CollectNumberedSequence(EntryContext& c, cJSON* sequence, std::vector<std::string>* paths);
    bool OpenStillImageSet(EntryContext& c, const std::vector<std::string>& paths, unsigned int rate,
                           unsigned int scale, bool injectSilence);
    bool ReadSolidColor(EntryContext& c);
    // Steps shared by videos and still-image sets, from the timing on.
    bool ReadCommonVisualKeys(EntryContext& c);
    bool ReadTiming(EntryContext& c);
    bool ReadFades(EntryContext& c);
    bool ReadAppearance(EntryContext& c);
    bool ReadTransition(EntryContext& c);
    bool ReadTemplateRestriction(EntryContext& c, const char* who);
    bool ReadTelemetry(EntryContext& c);
    bool ReadTitle(EntryContext& c);
    bool ReadTitleStyle(EntryContext& c, SXMediaPlayerStringAttribute* style);
    template <class E>
    bool ReadFadePair(EntryContext& c, E* entry, const char* inKey, const char* outKey, const char* what);
    bool ReadClipAudioKeys(EntryContext& c);
    bool ReadGainEnvelope(EntryContext& c, cJSON* envelope, Audible* audible, double seconds);
    bool ReadStandaloneAudio(EntryContext& c);
    bool ReadSilence(EntryContext& c);
    bool PlaceAudible(EntryContext& c, const char* line);
    bool ReadGauges(EntryContext& c, cJSON* gauges, Video* video);
    bool ReadEffects(EntryContext& c);
    bool ReadEffect(EntryContext& c, EffectsInterface* fx, cJSON* effect, int index);
    bool ReadEnumeratedEffect(EntryContext& c, EffectsInterface* fx, cJSON* effect, int index);
    bool ReadOpticalFlow(EntryContext& c, EffectsInterface* fx, cJSON* effect, int index);
    bool MakeSilence(EntryContext& c, const char* createLine, const char* sizeLine);
    bool Place(EntryContext& c, const char* pairLine, const char* singleLine);

    // Frames of a duration at the requested rate, rounded half up (0 for a
    // negative one); false when the product's magnitude leaves the 32-bit
    // range (or is not a number).
    bool SecondsToFrames(double seconds, unsigned int* frames) const;
    unsigned int TrackFrames(unsigned int track);
    // The frames an entry `seconds` long gets on the track being read, so
    // that it ends on the frame nearest the track's running time after it
    // (none when the track already reaches past that frame).
    unsigned int CutFrames(unsigned int track, double seconds);
    // Frames of a fixed-length entry (solid colour, title) with the track's
    // drift correction; false when the count leaves the 32-bit range.
    bool CountFrames(EntryContext& c, double seconds, unsigned int* frames);

    // Borrowed from the caller and may be null, so each use tests it first.
    Serialization::FileCache* cache_;
    // The format the caller asked for. Entries of fixed length and the drift correction count
    // their frames in this rate and scale.
    unsigned int width_, height_, rate_, scale_, sampleRate_;
    double par_;
    bool verbose_;

    std::unique_ptr<Story> story_;
    // The format the storyboard is built in. It equals the requested one unless the document's
    // serialization_helpers name another. Positions and title heights are multiplied by this size,
    // because ReadTop converts the finished storyboard to the requested format as a whole.
    unsigned int storyWidth_ = 0, storyHeight_ = 0, storyRate_ = 0, storyScale_ = 0;
    // Set when the document carries serialization_helpers. It switches the drift correction off,
    // in ReadTiming as well as in CountFrames.
    bool helpers_ = false;
    // Audio tracks are numbered after the video tracks, so this must be complete before
    // ReadAudioTracks starts.
    unsigned int videoTrackCount_ = 0;
    double runningTime_ = 0.0;  // of the video track being read
};

bool Reader::SecondsToFrames(double seconds, unsigned int* frames) const {
    // A frame lasts rate / scale seconds, so seconds are multiplied by scale and divided by rate.
    // With rate 1001 and scale 30000, 2 seconds are 59.94 frames and give 60.
    const double n = seconds * static_cast<double>(scale_) / static_cast<double>(rate_);
    // Either sign: a huge negative length would reach the running time.
    if (!FitsFrames(n) || n + 0.5 >= static_cast<double>(UINT32_MAX) + 1.0)
        return false;
    *frames = n < 0.0 ? 0u : static_cast<unsigned int>(n + 0.5);
    return true;
}

bool Reader::CountFrames(EntryContext& c, double seconds, unsigned int* out) {
    // Rounding each entry alone would let the track drift. At 30 frames a second, three entries of
    // 0.06 seconds are 1.8 frames each and would take 2 + 2 + 2 = 6. Measured against the running
    // time they end at frames 2, 4 and 5, so they get 2, 2 and 1, and the track stays within half
    // a frame of its 5.4.
    unsigned int frames = 0;
    if (!SecondsToFrames(seconds, &frames))
        return false;
    if (!helpers_) {
        // The sum is tested as well as the single length, because CutFrames turns the sum into a
        // frame index. Many entries that fit on their own can still add up to more than 32 bits.
        if (!FitsFrames((runningTime_ + seconds) * scale_ / rate_))
            return false;
        // An entry of any length keeps at least one frame.
        frames = std::max(CutFrames(c.track, seconds), frames > 0 ? 1u : 0u);
        // The time moves on by the length the document asked for, not by the frames granted, so
        // that rounding does not add up. This happens once per call, so an entry may call
        // CountFrames only once.
        runningTime_ += seconds;
    }
    *out = frames;
    return true;
}

unsigned int Reader::CutFrames(unsigned int track, double seconds) {
    // The end is derived from the track's time after the entry, and the frames already on the
    // track are taken off. This works only if each entry is placed before the next one is read.
    const unsigned int end = SXMediaPlayerMath::RoundToFrameIndex((runningTime_ + seconds) * scale_ / rate_);
    const unsigned int before = TrackFrames(track);
    // The comparison guards an unsigned subtraction, which would wrap to a huge count when the
    // track already reaches past the end.
    return end > before ? end - before : 0u;
}

unsigned int Reader::TrackFrames(unsigned int track) {
    unsigned int frames = 0;
    if (story_->GetNumberOfPlayableFramesInPlayListTrackVisual(track, &frames, true) != ERROR_OKAY)
        frames = 0;  // a track not made yet
    return frames;
}

SXMediaPlayerPlayList* Reader::Read(cJSON* playlist) {
    if (!playlist) {
        Say(verbose_, "CreatePlayList_templateEDLUser_CJSON::Error - no playListObject argument supplied\n");
        return nullptr;
    }
    // Rate and scale are used as divisors further on, so zeros have to be refused before anything
    // is read.
    if (!width_ || !height_ || !rate_ || !scale_ || !sampleRate_) {
        Say(verbose_, "CreatePlayList_templateEDLUser_CJSON::Error - invalid playList propery argument\n");
        return nullptr;
    }
    if (!ReadTop(playlist)) {
        Say(verbose_, kClosing);
        return nullptr;
    }
    // The caller takes ownership here. On the failure path story_ stays with the reader and is
    // destroyed with it, together with the entries placed so far.
    return story_.release();
}

// The order matters. The helpers decide the format the storyboard is created in, the storyboard
// must exist before any track is read, and video tracks come before audio tracks because they set
// the offset of the audio numbers. The conversion follows once everything is placed, and the
// playhead is set last, on the storyboard that is handed out.
bool Reader::ReadTop(cJSON* playlist) {
    cJSON* version = cJSON_GetObjectItem(playlist, "version");
    if (!version)
        return Fail("Error finding JSON object contained in %s with key:%s\n", "playlist", "version");
    // The version is compared as an integer, so a string or an absent number reads as 0 and is
    // refused.
    if (IntOf(version) != 1)
        return Fail("Error - invalid version in %s - version:%d\n", "playlist", static_cast<int>(IntOf(version)));

    // Starts as the requested format, so a document without helpers is built in it directly and
    // needs no conversion.
    unsigned int target[5] = {width_, height_, rate_, scale_, sampleRate_};
    double targetPar = par_;
    if (cJSON* h = cJSON_GetObjectItem(playlist, "serialization_helpers")) {
        cJSON* hv = cJSON_GetObjectItem(h, "version");
        if (!hv)
            return Fail("Error finding JSON object contained in serialization_helpers key:%s\n", "version");
        if (IntOf(hv) != 1)
            return Fail("Error - invalid version in serialization_helpers - version:%d\n", static_cast<int>(IntOf(hv)));
        // The keys stand in the order of target's slots, which are read by position when the
        // storyboard is created and when the formats are compared.
        static const char* const keys[5] = {"target_width", "target_height", "target_rate", "target_scale",
                                            "target_audio_sample_rate"};
        for (int i = 0; i < 5; ++i) {
            cJSON* item = cJSON_GetObjectItem(h, keys[i]);
            if (!item)
                return Fail("Error finding JSON object contained in serialization_helpers key:%s\n", keys[i]);
            // A value outside 32 bits becomes 0 instead of wrapping: -1 gives 0 and not
            // 4294967295.
            const int64_t v = IntOf(item);
            target[i] = v < 0 || v > static_cast<int64_t>(UINT32_MAX) ? 0u : static_cast<unsigned int>(v);
        }
        cJSON* ratio = cJSON_GetObjectItem(h, "target_picture_aspect_ratio");
        if (!ratio)
            return Fail("Error finding JSON object contained in serialization_helpers key:%s\n",
                        "target_picture_aspect_ratio");
        targetPar = DoubleOf(ratio);
        helpers_ = true;
    }
    story_.reset(Story::Create(target[0], target[1], target[2], target[3], target[4], targetPar));
    if (!story_)
        return Fail("CreatePlayList_templateEDLUser_CJSON::Error could not create storyboard using given args.\n");
    storyWidth_ = target[0];
    storyHeight_ = target[1];
    storyRate_ = target[2];
    storyScale_ = target[3];

    if (cJSON* lock = cJSON_GetObjectItem(playlist, "template_lock_state")) {
        // Anything other than the exact strings "on" and "off" stops the reading. A value that is
        // not a string is printed as empty text.
        const char* s = StringOf(lock);
        const bool on = s && std::strcmp(s, "on") == 0;
        if (!on && !(s && std::strcmp(s, "off") == 0))
            return Fail("Error invalid value for template_lock_state of playlist. Expected 'on' or 'off', found %s\n",
                        s ? s : "");
        if (story_->SetTemplateLockState(on ? SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED
                                            : SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_UNLOCKED) != ERROR_OKAY)
            return Fail("Error in setting template_lock_state of playlist.\n");
    }
    if (cJSON* colour = cJSON_GetObjectItem(playlist, "background_color_normalized")) {
        // Components that are not given keep these defaults, so an array of three has alpha 1, and
        // elements after the fourth are ignored. This array is in red, green, blue order, unlike
        // the colours of entries, which start with blue.
        double rgba[4] = {0.0, 0.0, 0.0, 1.0};
        const int count = std::min(cJSON_GetArraySize(colour), 4);
        for (int i = 0; i < count; ++i)
            rgba[i] = DoubleOf(cJSON_GetArrayItem(colour, i));
        if (story_->SetBackgroundColor(rgba[0], rgba[1], rgba[2], rgba[3]) != ERROR_OKAY)
            return Fail("Error setting playlist background colors (%f,%f,%f,%f)\n", rgba[0], rgba[1], rgba[2],
                        rgba[3]);
    }

    if (cJSON* tracks = cJSON_GetObjectItem(playlist, "video_tracks")) {
        if (!ReadVideoTracks(tracks))
            return false;
    } else {
        Say(verbose_, "Warning - Did not find any VideoTracks in PlayList\n");
    }
    if (cJSON* tracks = cJSON_GetObjectItem(playlist, "audio_tracks")) {
        if (!ReadAudioTracks(tracks))
            return false;
    } else {
        Say(verbose_, "Warning - Did not find any explicit AudioTracks in PlayList\n");
    }

    // Without helpers the two formats are the same by construction. The pixel aspect ratio is
    // compared with a tolerance because it is a floating-point value.
    if (helpers_ && (target[0] != width_ || target[1] != height_ || target[2] != rate_ || target[3] != scale_ ||
                     target[4] != sampleRate_ || std::fabs(targetPar - par_) > 1e-9)) {
        // The copy reads from the old storyboard, so that one must stay alive until the copy
        // exists; the assignment below then destroys it.
        std::unique_ptr<Story> copy(Story::Create(story_.get(), width_, height_, rate_, scale_, sampleRate_, par_));
        if (!copy)
            return Fail("Error - copying playlist to requested formats failed\n");
        story_ = std::move(copy);
    }
    // Set after the conversion so that it lands on the storyboard the caller receives.
    if (cJSON* head = cJSON_GetObjectItem(playlist, "playhead_location_normalized")) {
        const double location = DoubleOf(head);
        if (story_->SetNormalizedPlayHeadLocation(location, true) != ERROR_OKAY)
            return Fail("Error - could not set playlist playhead location to given normalized value:%f\n", location);
    }
    return true;
}

// Track numbers come from the member names, not from their position, so the names may stand in any
// order and leave gaps. Video tracks "0" and "2" give a count of 3, and the audio track named "0"
// then becomes track 3.
bool Reader::ReadVideoTracks(cJSON* tracks) {
    for (cJSON* track = tracks->child; track; track = track->next) {
        const uint64_t index = TrackIndexOf(track->string);
        // The count of video tracks is the largest index plus one, and the
        // audio tracks are numbered after them: both must stay 32-bit.
        if (index >= UINT32_MAX)
            return Fail("Error - track index out of range in %s%s\n", kVideoLabel, track->string ? track->string : "");
        const auto trackIndex = static_cast<unsigned int>(index);
        videoTrackCount_ = std::max(videoTrackCount_, trackIndex + 1);
        cJSON* version = cJSON_GetObjectItem(track, "version");
        if (!version)
            return Fail("Error finding JSON object contained in %s%u with key:%s\n", kVideoLabel, trackIndex, "version");
        if (IntOf(version) != 1)
            return Fail("Error - invalid version in %s - version:%d\n", kVideoLabel, static_cast<int>(IntOf(version)));
        cJSON* attached = cJSON_GetObjectItem(track, "has_attached_audio_track");
        if (!attached)
            return Fail("Error finding JSON object contained in %s%u with key:%s\n", kVideoLabel, trackIndex,
                        "has_attached_audio_track");
        const Flag flag = FlagOf(attached);
        // The member is known to exist at this point, so Absent can only mean that its value is
        // not a string.
        if (flag == Flag::Absent)
            return Fail("Error JSON object contained in %s%u with key:%s must have a string as the value\n",
                        kVideoLabel, trackIndex, "has_attached_audio_track");
        if (flag == Flag::Invalid)
            return Fail("Error invalid value for HasAttachedAudio of %s%u. Expected 'true' or 'false', found %s\n",
                        kVideoLabel, trackIndex, StringOf(attached));
        cJSON* entries = cJSON_GetObjectItem(track, "entries");
        if (!entries)
            return Fail("Error finding JSON object contained in %s%u with key:%s\n", kVideoLabel, trackIndex, "entries");
        // Each track has its own time line; without the reset, the second track's entries would be
        // measured from the end of the first.
        runningTime_ = 0.0;
        // The items are walked through their links: reaching item e by
        // its number would make reading a track quadratic.
        unsigned int e = 0;
        for (cJSON* item = entries->child; item; item = item->next, ++e) {
            // A new context for each entry keeps one entry's source length and partner from
            // leaking into the next.
            EntryContext c;
            c.object = item;
            c.label = kVideoLabel;
            c.track = trackIndex;
            c.index = e;
            c.attachedAudio = flag == Flag::True;
            if (!ReadEntry(c))
                return false;
        }
    }
    return true;
}

bool Reader::ReadAudioTracks(cJSON* tracks) {
    for (cJSON* track = tracks->child; track; track = track->next) {
        // The sum is taken in 64 bits. The name's number is capped at 2^40, so it cannot wrap
        // before the range test.
        const uint64_t index = TrackIndexOf(track->string) + videoTrackCount_;
        if (index > UINT32_MAX)
            return Fail("Error - track index out of range in %s%s\n", kAudioLabel, track->string ? track->string : "");
        const auto trackIndex = static_cast<unsigned int>(index);
        cJSON* version = cJSON_GetObjectItem(track, "version");
        if (!version)
            return Fail("Error finding JSON object contained in %s%u with key:%s\n", kAudioLabel, trackIndex, "version");
        if (IntOf(version) != 1)
            return Fail("Error - invalid version in %s - version:%d\n", kAudioLabel, static_cast<int>(IntOf(version)));
        cJSON* entries = cJSON_GetObjectItem(track, "entries");
        if (!entries)
            return Fail("Error finding JSON object contained in %s%u with key:%s\n", kAudioLabel, trackIndex, "entries");
        unsigned int e = 0;
        for (cJSON* item = entries->child; item; item = item->next, ++e) {
            // Only the partner is filled for audio tracks. The visual stays null, and
            // ReadTemplateRestriction relies on that to set its value on the audio alone.
            EntryContext c;
            c.object = item;
            c.label = kAudioLabel;
            c.track = trackIndex;
            c.index = e;
            if (!ReadEntry(c))
                return false;
        }
    }
    return true;
}

// Checks the entry's version and type and hands over to the reader for that type, which also
// places the entry on its track. When this returns true the entry is on the storyboard.
bool Reader::ReadEntry(EntryContext& c) {
    cJSON* version = cJSON_GetObjectItem(c.object, "version");
    if (!version)
        return Missing(c, "version");
    if (IntOf(version) != 1)
        return Fail("Error - invalid version in %s%u entryIndex:%u - version:%d\n", c.label, c.track, c.index,
                    static_cast<int>(IntOf(version)));
    cJSON* type = cJSON_GetObjectItem(c.object, "type");
    if (!type)
        return Missing(c, "type");
    const char* kind = StringOf(type);
    if (!kind)
        return Fail("Error - JSON object contained in %s%u entryIndex:%u with key:%s must have a value that is a string\n",
                    c.label, c.track, c.index, "type");
    // The types are bound to the kind of track: a "silence" on a video track or a "video" on an
    // audio track falls through to the error at the end.
    if (c.label == kVideoLabel) {
        if (std::strcmp(kind, "video") == 0)
            return ReadVideo(c);
        if (std::strcmp(kind, "still_image_set") == 0)
            return ReadStillImageSet(c);
        if (std::strcmp(kind, "solid_color") == 0)
            return ReadSolidColor(c);
        if (std::strcmp(kind, "title") == 0)
            return ReadTitle(c);
    }
    if (c.label == kAudioLabel) {
        if (std::strcmp(kind, "standalone_audio") == 0)
            return ReadStandaloneAudio(c);
        if (std::strcmp(kind, "silence") == 0)
            return ReadSilence(c);
    }
    return Fail("Error - invalid entry type in %s%u entryIndex:%u - entryType:%s\n", c.label, c.track, c.index, kind);
}

// ---------------------------------------------------------------------------
// Videos

bool Reader::ReadVideo(EntryContext& c) {
    const char* path = StringOf(cJSON_GetObjectItem(c.object, "file_path"));
    if (!path)
        return Missing(c, "file_path");
    // OpenVideo must run first, because it fills in the visual, the partner and the source's rate,
    // scale and size that the other steps read. Telemetry has to come before the common keys,
    // since those end by placing the entry and giving up the visual.
    if (!OpenVideo(c, path) || !ReadVideoTemplateKeys(c) || !ReadTelemetry(c))
        return false;
    return ReadCommonVisualKeys(c);
}

// Takes the picture from the cache when it can and from the file otherwise. The sound is tried in
// turn from the cache, from the file and, for a file without usable audio, as silence.
bool Reader::OpenVideo(EntryContext& c, const std::string& path) {
    bool fromCache = false;
    if (cache_) {
        std::unique_ptr<Visual> cached(cache_->EntryVisual(path));
        // The cache is keyed by path alone, and a still-image set is stored under its first file.
        // The same path can therefore bring back another kind of entry, which is dropped so that
        // the file is opened as a video.
        if (cached && cached->GetType() == Entry::TypeVisualVideo && dynamic_cast<Video*>(cached.get())) {
            c.visual = std::move(cached);
            fromCache = true;
        }
    }
    if (!c.visual) {
        c.visual.reset(Video::Create(path));
        if (!c.visual)
            return Fail("Error in %s%u entryIndex:%u - file_path does NOT resolve to valid video file:%s\n", c.label,
                        c.track, c.index, path.c_str());
    }
    if (c.attachedAudio) {
        // A cached record may hold no sound, for instance when the file was first read on a track
        // without attached audio. The partner then stays null and the file is opened for it below.
        if (fromCache)
            c.partner.reset(cache_->EntryAudible(path));
        if (!c.partner)
            c.partner.reset(ClipAudio::Create(path, 0));
        if (!c.partner && !MakeSilence(c, "Error in %s%u entryIndex:%u - total failure in dealing with audio component of file.\n",
                                       "Error in %s%u entryIndex:%u - initializing silence.\n"))
            return false;
    }
    // Adding happens before any key of this entry is applied, so the cache keeps the video as it
    // was opened. The cache makes copies, and the context goes on owning both objects.
    if (cache_ && !fromCache && cache_->AddEntries(c.visual.get(), c.partner.get()) != ERROR_OKAY)
        return Fail("Error in %s%u entryIndex:%u - Could not add video / audio to the supplied FileCache\n", c.label,
                    c.track, c.index);
    // Rate and scale of zero are refused here because ReadTiming divides by the scale and by the
    // length derived from both.
    if (c.visual->GetFrameRateAndScale(&c.rate, &c.scale) != ERROR_OKAY ||
        c.visual->GetOriginalNumFrames(&c.frames) != ERROR_OKAY ||
        c.visual->GetFrameDimensions(&c.videoWidth, &c.videoHeight) != ERROR_OKAY || !c.rate || !c.scale)
        return Fail("Error in %s%u entryIndex:%u - Could not access necessary file properties\n", c.label, c.track,
                    c.index);
    return true;
}

bool Reader::MakeSilence(EntryContext& c, const char* createLine, const char* sizeLine) {
    // 48000 samples at 48 kHz make one second, a starting length only: InitAnalogousSilence is
    // then called to match the silence to the visual. The visual must therefore exist before this
    // function is called. Both message formats must take a label, a track and an index, in that
    // order.
    std::unique_ptr<Silence> silence(Silence::Create(48000, 48000));
    if (!silence)
        return Fail(createLine, c.label, c.track, c.index);
    if (c.visual->InitAnalogousSilence(silence.get()) != ERROR_OKAY)
        return Fail(sizeLine, c.label, c.track, c.index);
    c.partner = std::move(silence);
    return true;
}

bool Reader::ReadTemplateRestriction(EntryContext& c, const char* who) {
    const char* value = StringOf(cJSON_GetObjectItem(c.object, "template_restriction"));
    // An absent key, or one that is not a string, leaves the entry's own restriction in place.
    if (!value)
        return true;
    const int code = NameIndex(value, kRestrictionNames);
    if (code < 0)
        return Fail("Error in %s%u entryIndex:%u - Invalid template restriction:%s\n", c.label, c.track, c.index, value);
    const auto restriction = static_cast<Entry::TemplateRestriction>(code);
    // Set on whichever halves the context holds. Entries with attached sound get the same value on
    // both, so that picture and sound are replaced under the same rule.
    if ((c.visual && c.visual->SetTemplateRestriction(restriction) != ERROR_OKAY) ||
        (c.partner && c.partner->SetTemplateRestriction(restriction) != ERROR_OKAY))
        return Fail("Error - could not set template restriction in %s%u %s entryIndex:%u\n", c.label, c.track, who,
                    c.index);
    return true;
}

bool Reader::ReadVideoTemplateKeys(EntryContext& c) {
    if (!ReadTemplateRestriction(c, "video"))
        return false;
    // Looks up one optional flag and fails only for a string other than "true" or "false". Absent
    // is passed on as success, so each block below tests for it before calling a setter, and an
    // entry without the key keeps its value.
    const auto flagOf = [&](const char* key, Flag* flag) {
        *flag = FlagOf(cJSON_GetObjectItem(c.object, key));
        if (*flag == Flag::Invalid)
            return Fail("Error handling info for %s%u entryIndex:%u with key:%s\n", c.label, c.track, c.index, key);
        return true;
    };
    Flag flag;
    if (!flagOf("template_source_ignores_speed", &flag))
        return false;
    if (flag != Flag::Absent) {
        if (c.visual->SetTemplateSourceIgnoresSpeed(flag == Flag::True) != ERROR_OKAY)
            return Fail("Error - could not set template source ignores speed in %s%u videoentryIndex:%u\n", c.label,
                        c.track, c.index);
        if (c.partner && c.partner->SetTemplateSourceIgnoresSpeed(flag == Flag::True) != ERROR_OKAY)
            return Fail("Error - could not set template source ignores speed in %s%u audibleentryIndex:%u\n", c.label,
                        c.track, c.index);
    }
    if (!flagOf("template_entry_optional_replace_ignores_speed_ramp", &flag))
        return false;
    if (flag != Flag::Absent) {
        // The source's own rate and scale are passed, as OpenVideo read them from the file, not
        // those requested for the playlist.
        if (c.visual->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(c.rate, c.scale, flag == Flag::True) !=
            ERROR_OKAY)
            return Fail("Error - could not set TemplateEntryOptionalReplaceIgnoresSpeedRamp in %s%u videoentryIndex:%u\n",
                        c.label, c.track, c.index);
        if (c.partner &&
            c.partner->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(c.rate, c.scale, flag == Flag::True) !=
                ERROR_OKAY)
            return Fail(
                "Error - could not set TemplateEntryOptionalReplaceIgnoresSpeedRamp in %s%u audibleentryIndex:%u\n",
                c.label, c.track, c.index);
    }
    if (!flagOf("swap_channels", &flag))
        return false;
    // The cast needs no check because OpenVideo puts nothing but a Video into the context.
    if (flag != Flag::Absent &&
        static_cast<Video*>(c.visual.get())->SetSwapChannels(flag == Flag::True) != ERROR_OKAY)
        return Fail("Error - could not set channel swap value in %s%u videoentryIndex:%u\n", c.label, c.track,
                    c.index);
    return true;
}

// ---------------------------------------------------------------------------
// Still-image sets

bool Reader::ReadStillImageSet(EntryContext& c) {
    // The files come either as a full list or as a first file with a count. Exactly one form must
    // be given, since with both it would be unclear which one counts.
    cJSON* explicitList = cJSON_GetObjectItem(c.object, "file_path_sequence_explicit");
    cJSON* implicitList = cJSON_GetObjectItem(c.object, "file_path_sequence_implicit");
    if (explicitList && implicitList)
        return Fail("Error - supplied both file_path_sequence_explicit and file_path_sequence_implicit in %s%u "
                    "videoEntryIndex:%u\n",
                    c.label, c.track, c.index);
    if (!explicitList && !implicitList)
        return Fail("Error - supplied neither file_path_sequence_explicit nor file_path_sequence_implicit in %s%u "
                    "videoEntryIndex:%u\n",
                    c.label, c.track, c.index);
    std::vector<std::string> paths;
    if (explicitList) {
        const int count = cJSON_GetArraySize(explicitList);
        // The listed paths are taken as they stand, in order, without looking for the files; the
        // numbered form does look for each one. An element that is not a string stops the reading.
        for (int i = 0; i < count; ++i) {
            const char* p = StringOf(cJSON_GetArrayItem(explicitList, i));
            if (!p)
                return Missing(c, "file_path_sequence_explicit");
            paths.emplace_back(p);
        }
    } else if (!CollectNumberedSequence(c, implicitList, &paths)) {
        return false;
    }

    cJSON* rateItem = cJSON_GetObjectItem(c.object, "frame_rate_precise");
    cJSON* scaleItem = cJSON_GetObjectItem(c.object, "frame_scale_precise");
    cJSON* durationItem = cJSON_GetObjectItem(c.object, "frame_duration_seconds");
    unsigned int rate = 0, scale = 0;
    // The time per image comes either as one duration or as a rate and scale pair. Half a pair
    // next to a duration is refused too, rather than ignored.
    if (durationItem && (rateItem || scaleItem))
        return Fail("Error - supplied frame_rate_precise and/or frame_scale_precise AND frame_duration_seconds in "
                    "still image set of %s%u videoEntryIndex:%u\n",
                    c.label, c.track, c.index);
    if (durationItem) {
        // The duration becomes a fraction whose rate / scale is the seconds per image, the same
        // meaning the precise pair has. A zero on either side is refused.
        const double duration = DoubleOf(durationItem);
        if (SXMediaPlayerMath::RationalizeDouble(duration, &rate, &scale, 5) != ERROR_OKAY || !rate || !scale)
            return Fail("Error - cannot rationalize double:%f from frame_duration_seconds in still image set of %s%u "
                        "videoEntryIndex:%u\n",
                        duration, c.label, c.track, c.index);
    } else if (rateItem && scaleItem) {
        // Negative values and values beyond 32 bits become 0 instead of wrapping into some other
        // rate that looks valid.
        const auto u32 = [](int64_t v) {
            return v < 0 || v > static_cast<int64_t>(UINT32_MAX) ? 0u : static_cast<unsigned int>(v);
        };
        rate = u32(IntOf(rateItem));
        scale = u32(IntOf(scaleItem));
    } else {
        return Fail("Error - must supply either frame_rate_precise and frame_scale_precise OR frame_duration_seconds "
                    "in still image set of %s%u videoEntryIndex:%u\n",
                    c.label, c.track, c.index);
    }
    // Only the string "true" asks for silence. Any other value, even a misspelt one, is taken as
    // no and does not stop the reading.
    const bool injectSilence = FlagOf(cJSON_GetObjectItem(c.object, "inject_silence")) == Flag::True;
    if (!OpenStillImageSet(c, paths, rate, scale, injectSilence))
        return false;
    return ReadCommonVisualKeys(c);
}

bool Reader::CollectNumberedSequence(EntryContext& c, cJSON* sequence, std::vector<std::string>* paths) {
    // Collects paths by counting up from the first file name and keeping the files that exist,
    // until the wanted number has been found. With files 1, 2 and 5 and a count of 3, the numbers
    // 3 and 4 are skipped.
    cJSON* version = cJSON_GetObjectItem(sequence, "version");
    if (!version)
        return Fail("Error finding JSON object contained in %s%u entryIndex:%u file_path_sequence_implicit with key:%s\n",
                    c.label, c.track, c.index, "version");
    if (IntOf(version) != 1)
        return Fail("Error - invalid version in %s%u entryIndex:%u file_path_sequence_implicit - version:%d\n",
                    c.label, c.track, c.index, static_cast<int>(IntOf(version)));
    const char* first = StringOf(cJSON_GetObjectItem(sequence, "initial_file_path"));
    if (!first)
        return Fail("Error in %s%u entryIndex:%u - Could not access initial_file_path\n", c.label, c.track, c.index);
    cJSON* countItem = cJSON_GetObjectItem(sequence, "number_of_files_in_sequence");
    if (!countItem)
        return Fail("Error in %s%u entryIndex:%u - Could not access number_of_files_in_sequence\n", c.label, c.track,
                    c.index);
    const int64_t count = IntOf(countItem);
    // The default when the document gives no gap. A given value is forced into the range from 0 to
    // the honoured maximum, so a negative one acts like 0.
    int64_t gap = 10;
    if (cJSON* gapItem = cJSON_GetObjectItem(sequence, "largest_numerical_gap_allowed"))
        gap = std::min(std::max<int64_t>(IntOf(gapItem), 0), kLargestGapHonoured);
    // The first file is not subject to the gap: if it is not there, the sequence fails at once.
    if (!SXMediaPlayerOSUtilities::DiskItemExists(first, nullptr))
        return Fail("Error in %s%u entryIndex:%u - initial_file_path:%s not found\n", c.label, c.track, c.index, first);
    paths->emplace_back(first);
    std::string current = first;
    // Counts the numbers skipped in a row and starts again at each file found. With the default
    // gap of 10, nine may be skipped and the tenth miss fails; a gap of 0 or 1 refuses the first
    // one.
    int64_t misses = 0;
    // The first file is already in the list, so a count of 1 or less ends here with that file
    // alone.
    while (static_cast<int64_t>(paths->size()) < count) {
        std::string next;
        if (SXMediaPlayerStringUtilities::GetNextFileInNumicalSequence(current, &next) != ERROR_OKAY)
            return Fail("Error in %s%u entryIndex:%u - could not get next file path of currentFilePath:%s Stopping "
                        "with num files found:%d\n",
                        c.label, c.track, c.index, current.c_str(), static_cast<int>(paths->size()));
        // The name moves on even when its file does not exist; otherwise the next round would ask
        // for the same number again.
        current = next;
        if (SXMediaPlayerOSUtilities::DiskItemExists(current, nullptr)) {
            paths->push_back(current);
            misses = 0;
        } else if (++misses >= gap) {
            return Fail("Error - error accessing %d still images in file_path_sequence_implicit of videoTrackIndex%u "
                        "videoEntryIndex:%u\n",
                        static_cast<int>(std::min<int64_t>(count, INT32_MAX)), c.track, c.index);
        }
    }
    return true;
}

bool Reader::OpenStillImageSet(EntryContext& c, const std::vector<std::string>& paths, unsigned int rate,
                               unsigned int scale, bool injectSilence) {
    if (cache_) {
        // A cached set must agree in its time base as well as in its paths, because rate and scale
        // are fixed when a set is created. One with another time base is cleared and a new set
        // takes its place.
        std::unique_ptr<Visual> cached(cache_->EntryVisual(paths));
        unsigned int cachedRate = 0, cachedScale = 0;
        if (cached && cached->GetType() == Entry::TypeVisualStillImageSet &&
            cached->GetFrameRateAndScale(&cachedRate, &cachedScale) == ERROR_OKAY && cachedRate == rate &&
            cachedScale == scale)
            c.visual = std::move(cached);
        else if (cached)
            cache_->Clear(paths);
    }
    // Noted before the set is made, because afterwards nothing tells a new set from a cached one,
    // and only a new one is to be added to the cache.
    const bool created = !c.visual;
    if (created) {
        c.visual.reset(StillSet::Create(paths, rate, scale));
        if (!c.visual)
            return Fail("Error in %s%u entryIndex:%u - filePathSet and or entryFrameRate / entryFrameScale does NOT "
                        "resolve to valid stillImageSet\n",
                        c.label, c.track, c.index);
    }
    if (injectSilence && !MakeSilence(c, "Error in %s%u entryIndex:%u - total failure in dealing with audio component of file.\n",
                                      "Error in %s%u entryIndex:%u - initializing silence.\n"))
        return false;
    // Only the pictures are stored. The silence is made afresh for each entry, so that it is
    // fitted to that entry's visual.
    if (cache_ && created && cache_->AddEntries(c.visual.get(), nullptr) != ERROR_OKAY)
        return Fail("Error in %s%u entryIndex:%u - Could not add still image set to the supplied FileCache\n", c.label,
                    c.track, c.index);
    if (c.visual->GetFrameRateAndScale(&c.rate, &c.scale) != ERROR_OKAY ||
        c.visual->GetOriginalNumFrames(&c.frames) != ERROR_OKAY || !c.rate || !c.scale)
        return Fail("Error in %s%u entryIndex:%u - Could not access necessary file properties\n", c.label, c.track,
                    c.index);
    return true;
}

// ---------------------------------------------------------------------------
// Solid colours

bool Reader::ReadSolidColor(EntryContext& c) {
    // A solid colour has no source file. Its length is a number of frames at the requested rate,
    // and no in and out points are set for it.
    cJSON* durationItem = cJSON_GetObjectItem(c.object, "playback_duration_seconds");
    if (!durationItem)
        return Missing(c, "playback_duration_seconds");
    const double seconds = DoubleOf(durationItem);
    unsigned int frames = 0;
    // This also moves the track's running time on, so the reading must not count the same entry a
    // second time.
    if (!CountFrames(c, seconds, &frames))
        return Fail("Error creating solid color for %s%u entryIndex:%u with key:%s\n", c.label, c.track, c.index,
                    "playback_duration_seconds");
    // The document's order is blue, green, red, alpha and Create takes red first, hence the
    // indices 2, 1, 0, 3 below: [1, 0, 0, 1] is opaque blue. Without the key the array size is 0
    // and the colour is opaque black.
    double bgra[4] = {0.0, 0.0, 0.0, 1.0};
    cJSON* colour = cJSON_GetObjectItem(c.object, "color_normalized");
    const int count = std::min(cJSON_GetArraySize(colour), 4);
    for (int i = 0; i < count; ++i)
        bgra[i] = DoubleOf(cJSON_GetArrayItem(colour, i));
    c.visual.reset(SolidColor::Create(bgra[2], bgra[1], bgra[0], bgra[3], frames, rate_, scale_));
    if (!c.visual)
        return Fail("Error creating solid color for %s%u entryIndex:%u with key:%s\n", c.label, c.track, c.index,
                    "color_normalized");
    if (!ReadTemplateRestriction(c, "video"))
        return false;
    cJSON* placeholderItem = cJSON_GetObjectItem(c.object, "is_system_owned_placeholder");
    const Flag placeholder = FlagOf(placeholderItem);
    if (placeholder == Flag::Invalid)
        return Fail("Error in %s%u entryIndex:%u - is_system_owned_placeholder value invalid:%s\n", c.label, c.track,
                    c.index, StringOf(placeholderItem));
    // An absent key counts as a placeholder, and so does a JSON boolean, which is not a string.
    // Only the string "false" keeps the colour visible; any placeholder gets opacity 0.
    if (placeholder != Flag::False) {
        static_cast<SolidColor*>(c.visual.get())->SetSystemOwnedPlaceholder(true);
        if (c.visual->SetOpacity(0.0) != ERROR_OKAY)
            return Fail("Error in %s%u entryIndex:%u - could not set opacity\n", c.label, c.track, c.index);
    }
    // The silence is fitted to the visual, so it can only be made once the visual exists with its
    // final frame count.
    if (c.attachedAudio && !MakeSilence(c, "Error - could not create Silence entry for %s%u video entryIndex:%u\n",
                                        "Error - could not properly set duration of Silence for %s%u video entryIndex:%u\n"))
        return false;
    return Place(c, "Error - could not properly set solidColor and silence at %s%u video entryIndex:%u\n",
                 "Error - could not properly set solidColor at %s%u video entryIndex:%u\n");
}

// ---------------------------------------------------------------------------
// Titles

// The file of a font of the lookup table, or the name itself (found false)
// for a font outside it. A table font whose file is missing is asked of
// fontconfig by its family and weight.
std::string FontFileFor(const std::string& name, bool* found) {
    const auto row = Serialization::fontLookupTableMap.find(name);
    *found = row != Serialization::fontLookupTableMap.end();
    if (!*found)
        return name;
    if (SXMediaPlayerOSUtilities::DiskItemExists(row->second, nullptr))
        return row->second;
    // The names must match those of the font table. A table font without a row here gets the
    // table's path back, without asking fontconfig.
    static const std::map<std::string, std::string> patterns = {{"Arial-Black", "Arial:black"},
                                                                {"Arial-BoldMT", "Arial:bold"}};
    const auto pattern = patterns.find(name);
    std::string file;
    // A configuration of its own is loaded on each call and has to be destroyed at the end. It is
    // loaded only when the table's file was not found, as loading scans the installed fonts.
    FcConfig* config = pattern != patterns.end() ? FcInitLoadConfigAndFonts() : nullptr;
    if (!config)
        return row->second;
    if (FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern->second.c_str()))) {
        // Fontconfig expects both substitutions to be applied to the pattern before FcFontMatch;
        // without them the match would work on an incomplete pattern.
        FcConfigSubstitute(config, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, wanted, &result)) {
            FcChar8* path = nullptr;
            // The returned path points into the match and is not owned here, so it is copied into
            // the string before the match is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                file = reinterpret_cast<const char*>(path);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(wanted);
    }
    FcConfigDestroy(config);
    // When fontconfig finds nothing either, the table's path is returned, so the caller always
    // gets a name to try.
    return file.empty() ? row->second : file;
}

// A colour array of the document, blue, green, red, alpha (alpha 1 when
// absent), as the styling record's colour.
SXMediaPlayerStringColor ColourOf(cJSON* array) {
    double bgra[4] = {0.0, 0.0, 0.0, 1.0};
    int i = 0;
    // Follows the links of the array and stops after four elements. A null array has no child to
    // start from and gives opaque black.
    for (cJSON* e = array ? array->child : nullptr; e && i < 4; e = e->next)
        bgra[i++] = DoubleOf(e);
    SXMediaPlayerStringColor colour;
    colour.red = static_cast<float>(bgra[2]);
    colour.green = static_cast<float>(bgra[1]);
    colour.blue = static_cast<float>(bgra[0]);
    colour.alpha = static_cast<float>(bgra[3]);
    return colour;
}

bool Reader::ReadTitleStyle(EntryContext& c, SXMediaPlayerStringAttribute* style) {
    cJSON* attribute = cJSON_GetObjectItem(c.object, "string_attribute");
    // Without the key the style keeps the defaults of its own class. The default font and height
    // further down apply only once a full_string is given.
    if (!attribute)
        return true;
    cJSON* full = cJSON_GetObjectItem(attribute, "full_string");
    if (!full)
        return Missing(c, "full_string");
    cJSON* version = cJSON_GetObjectItem(full, "version");
    if (!version)
        return Missing(c, "version");
    if (IntOf(version) != 1)
        return Fail("Error - invalid version in title trackIndex:%u entryIndex:%u - version:%d\n", c.track, c.index,
                    static_cast<int>(IntOf(version)));
    // One line for every refusal, whether the value was malformed or the setter turned it down, so
    // the key name is what identifies the cause.
    const auto refused = [&](const char* key) {
        return Fail("Error handling info for %s%u entryIndex:%u with key:%s\n", c.label, c.track, c.index, key);
    };
    // A length that single precision cannot hold is refused like a setter's
    // refusal: an infinite height would reach the text renderer.
    const auto length = [&](double value, float* out) {
        *out = static_cast<float>(value);
        return std::isfinite(*out);
    };
    const char* fontName = StringOf(cJSON_GetObjectItem(full, "font_name"));
    const std::string name = fontName ? fontName : "Arial-Black";
    bool inTable = false;
    const std::string file = FontFileFor(name, &inTable);
    // For a font of the table, the document's name is kept as a token next to the file found for
    // it, since the file can differ from machine to machine. A font outside the table is passed on
    // under its name, without a token.
    if (style->SetFontName(file) != ERROR_OKAY || (inTable && style->SetOSSpecificFontToken(name) != ERROR_OKAY))
        return refused("font_name");
    cJSON* heightItem = cJSON_GetObjectItem(full, "height_normalized");
    // The text height in pixels of the storyboard, and the unit for the outline width, kerning and
    // baseline offset below. On a height of 1080 the default 0.25 gives 270, and an outline width
    // of 0.1 then means 27 pixels.
    const double P = (heightItem ? DoubleOf(heightItem) : 0.25) * storyHeight_;
    float value = 0;
    if (!length(P, &value) || style->SetPixelHeight(value) != ERROR_OKAY)
        return refused("height_normalized");
    if (cJSON* colour = cJSON_GetObjectItem(full, "color_normalized"))
        if (style->SetInnerColor(ColourOf(colour)) != ERROR_OKAY)
            return refused("color_normalized");
    if (cJSON* colour = cJSON_GetObjectItem(full, "outline_color_normalized"))
        if (style->SetOutlineColor(ColourOf(colour)) != ERROR_OKAY)
            return refused("outline_color_normalized");
    if (cJSON* width = cJSON_GetObjectItem(full, "outline_width_normalized"))
        if (!length(P * DoubleOf(width), &value) || style->SetPixelWidthOutline(value) != ERROR_OKAY)
            return refused("outline_width_normalized");
    if (cJSON* item = cJSON_GetObjectItem(full, "individually_outlined")) {
        const Flag flag = FlagOf(item);
        // Once the key is present, its value must be one of the two strings; a JSON boolean is
        // refused here rather than treated as absent.
        if ((flag != Flag::True && flag != Flag::False) ||
            style->SetIsIndividuallyOutlined(flag == Flag::True) != ERROR_OKAY)
            return refused("individually_outlined");
    }
    if (cJSON* kerning = cJSON_GetObjectItem(full, "kerning_normalized"))
        if (!length(P * DoubleOf(kerning), &value) || style->SetKerning(value) != ERROR_OKAY)
            return refused("kerning_normalized");
    if (cJSON* offset = cJSON_GetObjectItem(full, "baseline_offset_normalized"))
        if (!length(P * DoubleOf(offset), &value) || style->SetBaselineOffset(value) != ERROR_OKAY)
            return refused("baseline_offset_normalized");
    return true;
}

bool Reader::ReadTitle(EntryContext& c) {
    cJSON* durationItem = cJSON_GetObjectItem(c.object, "playback_duration_seconds");
    if (!durationItem)
        return Missing(c, "playback_duration_seconds");
    const char* text = StringOf(cJSON_GetObjectItem(c.object, "title_string"));
    if (!text)
        return Missing(c, "title_string");
    SXMediaPlayerStringAttribute style;
    // The style must be complete before the title is created, because Create takes it as an
    // argument.
    if (!ReadTitleStyle(c, &style))
        return false;
    // The restriction is checked now and set once the title exists.
    const char* restrictionName = StringOf(cJSON_GetObjectItem(c.object, "template_restriction"));
    int restriction = -1;
    if (restrictionName) {
        restriction = NameIndex(restrictionName, kRestrictionNames);
        if (restriction < 0)
            return Fail("Error in %s%u entryIndex:%u - Invalid template restriction:%s\n", c.label, c.track, c.index,
                        restrictionName);
    }
    std::unique_ptr<Title> title(Title::Create(text, &style));
    if (!title)
        return Fail("Error creating Title for %s%u entryIndex:%u\n", c.label, c.track, c.index);
    if (restriction >= 0 &&
        title->SetTemplateRestriction(static_cast<Entry::TemplateRestriction>(restriction)) != ERROR_OKAY)
        return Fail("Error - could not set template restriction in %s%u video entryIndex:%u\n", c.label, c.track,
                    c.index);
    unsigned int frames = 0;
    // The count is made in the requested rate and scale, so the title is given those and not the
    // storyboard's. The chain stops at the first failure, and the line below reports them all.
    if (!CountFrames(c, DoubleOf(durationItem), &frames) || title->SetFrameRateAndScale(rate_, scale_) != ERROR_OKAY ||
        title->SetOriginalNumFrames(frames) != ERROR_OKAY)
        return Fail("Error setting Rate:%u Scale:%u and OrgFrames:%u for %s%u entryIndex:%u\n", rate_, scale_, frames,
                    c.label, c.track, c.index);
    const auto refused = [&](const char* key) {
        return Fail("Error handling info for %s%u entryIndex:%u with key:%s\n", c.label, c.track, c.index, key);
    };
    if (const char* name = StringOf(cJSON_GetObjectItem(c.object, "title_name")))
        if (*name && title->SetTitleName(name) != ERROR_OKAY)
            return refused("title_name");
    if (cJSON* plate = cJSON_GetObjectItem(c.object, "explicit_color_backplate_normalized")) {
        const SXMediaPlayerStringColor colour = ColourOf(plate);
        if (title->SetExplicitColorBackplateColor(colour.red, colour.green, colour.blue, colour.alpha) != ERROR_OKAY)
            return refused("explicit_color_backplate_normalized");
    }
    if (cJSON* item = cJSON_GetObjectItem(c.object, "render_explicit_color_backplate")) {
        const Flag flag = FlagOf(item);
        if (flag != Flag::True && flag != Flag::False)
            return refused("render_explicit_color_backplate");
        title->SetRenderExplicitColorBackplate(flag == Flag::True);
    }
    if (cJSON* origin = cJSON_GetObjectItem(c.object, "origin")) {
        // Both coordinates are required, and they are fractions of the storyboard's size: 0.5 on a
        // width of 1920 gives 960. The products are tested as well as the inputs, because two
        // finite numbers can still multiply to infinity.
        cJSON* x = cJSON_GetObjectItem(origin, "x_normalized");
        cJSON* y = cJSON_GetObjectItem(origin, "y_normalized");
        const double px = x ? DoubleOf(x) * storyWidth_ : 0.0, py = y ? DoubleOf(y) * storyHeight_ : 0.0;
        if (!x || !y || !std::isfinite(px) || !std::isfinite(py) || title->SetOrigin(px, py) != ERROR_OKAY)
            return refused("origin");
    }
    if (cJSON* item = cJSON_GetObjectItem(c.object, "parallax"))
        if (title->SetParallax(DoubleOf(item)) != ERROR_OKAY)
            return refused("parallax");
    // Absent leaves the title's setting alone, so the setter runs only for one of the two valid
    // strings.
    const Flag alpha = FlagOf(cJSON_GetObjectItem(c.object, "use_implicit_alpha_for_compositing"));
    if (alpha == Flag::Invalid ||
        (alpha != Flag::Absent && title->SetUseImplicitAlphaForCompositing(alpha == Flag::True) != ERROR_OKAY))
        return refused("use_implicit_alpha_for_compositing");
    if (cJSON* item = cJSON_GetObjectItem(c.object, "opacity"))
        if (title->SetOpacity(DoubleOf(item)) != ERROR_OKAY)
            return refused("opacity");
    // The remaining steps work on the context's visual, so the title has to be moved there before
    // its fades are read and its silence is made. The local pointer is null from here on.
    c.visual = std::move(title);
    if (!ReadFades(c))
        return false;
    if (c.attachedAudio && !MakeSilence(c, "Error - could not create silence entry for %s%u video entryIndex:%u\n",
                                        "Error - could not properly set duration of silence for %s%u video entryIndex:%u\n"))
        return false;
    return Place(c, "Error - could not properly set title and silence at %s%u video entryIndex:%u\n",
                 "Error - could not properly set title at %s%u video entryIndex:%u\n");
}

// ---------------------------------------------------------------------------
// Steps shared by videos and still-image sets

bool Reader::ReadCommonVisualKeys(EntryContext& c) {
    // The order is part of the work. Timing comes first because the gain envelope is laid out on
    // the length after speed changes. Place comes last because it gives up the visual and its
    // partner. The chain stops at the first step that fails, so an entry is never placed half
    // read.
    return ReadTiming(c) && ReadFades(c) && ReadClipAudioKeys(c) && ReadAppearance(c) && ReadTransition(c) && ReadEffects(c) &&
           Place(c, "Error - could not set into %s%u Video/Audio entries at entryIndex:%u\n",
                 "Error - could not set into %s%u Video entry at entryIndex:%u\n");
}

// Applies the speed, measures the length that results, and finds the in and out points as
// fractions of it. Points past the end are then treated by the edge behaviour, and without helpers
// the out point is trimmed to the track's frames. Nothing is set as a point until all of this is
// done, and the partner gets the same values as the visual.
bool Reader::ReadTiming(EntryContext& c) {
    Visual* v = c.visual.get();
    Audible* a = c.partner.get();
    // The source's length before any speed change: 240 frames at rate 1001 and scale 24000 last
    // 10.01 seconds. The cast comes first so that the product is not taken in 32 bits.
    const double sourceSeconds = static_cast<double>(c.frames) * c.rate / c.scale;
    const auto sourcePosition = [&](double seconds) {
        const double q = seconds / sourceSeconds;
        // A source without frames makes the length 0, and 0 / 0 is not a number; that case becomes
        // position 0. All other results are held between 0 and 1.
        return std::isnan(q) ? 0.0 : std::min(std::max(q, 0.0), 1.0);
    };

    if (cJSON* ramp = cJSON_GetObjectItem(c.object, "speed_ramp")) {
        int i = 0;
        for (cJSON* node = ramp->child; node; node = node->next, ++i) {
            if (Kind(node) != cJSON_Object)
                return Fail("Error in %s%u entryIndex:%u - Could not access SpeedRamp Node:%d\n", c.label, c.track,
                            c.index, i);
            cJSON* version = cJSON_GetObjectItem(node, "version");
            if (!version)
                return Fail("Error finding JSON object contained in %s%u entryIndex:%u SpeedRamp Node:%d with key:%s\n",
                            c.label, c.track, c.index, i, "version");
            if (IntOf(version) != 1)
                return Fail("Error - invalid version in %s%u entryIndex:%u SpeedRamp Node:%d - version:%d\n", c.label,
                            c.track, c.index, i, static_cast<int>(IntOf(version)));
            cJSON* position = cJSON_GetObjectItem(node, "node_position_seconds");
            if (!position)
                return Fail("Error in %s%u entryIndex:%u - Could not access 'NodePosition_Seconds' of SpeedRamp "
                            "Node:%d\n",
                            c.label, c.track, c.index, i);
            cJSON* speedItem = cJSON_GetObjectItem(node, "node_speed_factor");
            if (!speedItem)
                return Fail("Error in %s%u entryIndex:%u - Could not access 'Speed' of SpeedRamp Node:%d\n", c.label,
                            c.track, c.index, i);
            const double p = sourcePosition(DoubleOf(position));
            const double speed = DoubleOf(speedItem);
            const auto index = static_cast<unsigned int>(i);
            // The first node is set without being added. For each later one, a node is added after
            // its predecessor and then given its position and speed, so a ramp of three nodes adds
            // at 0 and at 1. The partner goes through the same steps to stay in time with the
            // picture.
            if (i > 0 && (v->AddRampedSpeedNode(index - 1) != ERROR_OKAY ||
                          (a && a->AddRampedSpeedNode(index - 1) != ERROR_OKAY)))
                return Fail("Error - could not add a new node at index:%d in %s%u entryIndex:%u SpeedRamp Node:%d\n",
                            i - 1, c.label, c.track, c.index, i);
            if (v->SetRampedSpeedNodeNormedPositionAndSpeed(index, p, speed) != ERROR_OKAY)
                return Fail("Error - could not set location:%f and speed:%f of node at index:%d in %s%u video "
                            "entryIndex:%u SpeedRamp Node:%d\n",
                            p, speed, i, c.label, c.track, c.index, i);
            if (a && a->SetRampedSpeedNodeNormedPositionAndSpeed(index, p, speed) != ERROR_OKAY)
                return Fail("Error - could not set location:%f and speed:%f of node at index:%d in %s%u clip audio "
                            "entryIndex:%u SpeedRamp Node:%d\n",
                            p, speed, i, c.label, c.track, c.index, i);
        }
    }
    // The factor comes after the ramp's nodes, and both come before the length is measured,
    // because the length depends on them.
    if (cJSON* factorItem = cJSON_GetObjectItem(c.object, "speed_factor")) {
        const double factor = DoubleOf(factorItem);
        if (v->SetSpeedMultiplier(factor) != ERROR_OKAY)
            return Fail("Error - could not set speed factor:%f in %s%u video entryIndex:%u\n", factor, c.label, c.track,
                        c.index);
        if (a && a->SetSpeedMultiplier(factor) != ERROR_OKAY)
            return Fail("Error - could not set speed factor:%f in %s%u clip audio entryIndex:%u\n", factor, c.label,
                        c.track, c.index);
    }
    // The length of the whole source in seconds after speed changes, in the storyboard's time
    // base. It is the divisor for all points given in seconds. The negated comparison refuses
    // zero, negative values and NaN alike.
    double D = 0.0;
    if (v->GetDurationSeconds(storyRate_, storyScale_, 0.0, 1.0, &D) != ERROR_OKAY || !(D > 0.0))
        return Fail("Error - %s%u entryIndex:%u video->GetDurationSeconds()\n", c.label, c.track, c.index);

    enum Edge { Shift = 1, Clip, ClampAbsolute, ClampRelative, RepeatAbsolute, RepeatRelative };
    int edge = Shift;
    if (const char* s = StringOf(cJSON_GetObjectItem(c.object, "terminal_point_edge_behavior"))) {
        static const char* const names[] = {"shift",           "clip",           "clamp_absolute",
                                            "clamp_relative",  "repeat_absolute", "repeat_relative"};
        // NameIndex gives -1 for an unknown name, so adding 1 makes that 0, which no behaviour
        // uses. The enumeration therefore starts at 1 and must keep the order of the names.
        edge = NameIndex(s, names) + 1;
        if (!edge)
            return Fail("Error - invalid terminal_point_edge_behavior:%s in %s%u entryIndex:%u\n", s, c.label, c.track,
                        c.index);
    }

    // T, the speed-changed length in source frames, for the frame forms.
    double T = 0.0;
    // Called only for the forms that count frames. A length of 0 is refused, as it would be a
    // divisor, and this lets T == 0.0 mean that it has not been asked for yet.
    const auto totalFrames = [&]() {
        unsigned int r = 0, s = 0, t = 0;
        if (v->GetFrameRateAndScale(&r, &s) != ERROR_OKAY)
            return Fail("Error - GetFrameRateAndScale in video trackIndex:%u entryIndex:%u\n", c.track, c.index);
        if (v->GetTotalNumFrames(r, s, &t) != ERROR_OKAY || t == 0)
            return Fail("Error - GetTotalNumFrames in video trackIndex:%u entryIndex:%u using rate:%u scale:%u\n",
                        c.track, c.index, r, s);
        T = t;
        return true;
    };
    const auto durationLine = [&]() {
        return Fail("Error - unexpected JSON format. Duration of playback of video entry in video trackIndex:%u "
                    "entryIndex:%u not properly specified\n",
                    c.track, c.index);
    };
    // A frame lasts rate / scale seconds, so this is the inverse. It serves to test that a length
    // in seconds can be held as a frame count.
    const double framesPerSecond = static_cast<double>(scale_) / rate_;

    cJSON* inSeconds = cJSON_GetObjectItem(c.object, "point_in_seconds");
    cJSON* inSource = cJSON_GetObjectItem(c.object, "point_in_seconds_source");
    cJSON* inFrames = cJSON_GetObjectItem(c.object, "point_in_frame_indices_transformed_source");
    // The double negation turns each pointer into 0 or 1, so the sum is the number of forms given.
    // Exactly one is allowed.
    const int inKeys = !!inSeconds + !!inSource + !!inFrames;
    if (inKeys == 0)
        return Fail("Error - neither point_in_seconds, point_in_seconds_source nor "
                    "point_in_frame_indices_transformed_source defined in %s%u entryIndex:%u\n",
                    c.label, c.track, c.index);
    if (inKeys > 1)
        return Fail("Error - more than one of point_in_seconds, point_in_seconds_source or "
                    "point_in_frame_indices_transformed_source defined in %s%u entryIndex:%u\n",
                    c.label, c.track, c.index);
    double IN = 0.0;
    if (inSeconds) {
        const double seconds = DoubleOf(inSeconds);
        // Refuses what no frame counter can hold. A negative or overlong start passes, since the
        // edge behaviour and the setters deal with those.
        if (!FitsFrames(seconds * framesPerSecond))
            return Fail("Error - SetNormalizedPointIn:%f in %s%u video entryIndex:%u\n", seconds / D, c.label, c.track,
                        c.index);
        // With a length of 10 seconds, a start at 2.5 gives 0.25.
        IN = seconds / D;
    } else if (inSource) {
        const double seconds = DoubleOf(inSource);
        // A time in the source is not the same fraction of the playback once the speed varies, so
        // it is mapped through the entry's speed instead of being divided by the length.
        if (v->MapNormalizedSourceLocationToNormalizedPlaybackLocation(c.rate, c.scale, sourcePosition(seconds), &IN) !=
            ERROR_OKAY)
            return Fail("Error - MapNormalizedSourceLocation for point_in_seconds_source:%f in %s%u video "
                        "entryIndex:%u\n",
                        seconds, c.label, c.track, c.index);
    } else {
        if (!totalFrames())
            return false;
        const double frames = static_cast<double>(IntOf(inFrames));
        if (!FitsFrames(frames))
            return Fail("Error - SetNormalizedPointIn:%f in %s%u video entryIndex:%u\n", frames / T, c.label, c.track,
                        c.index);
        IN = frames / T;
    }

    cJSON* lengthSeconds = cJSON_GetObjectItem(c.object, "playback_duration_seconds");
    cJSON* outSource = cJSON_GetObjectItem(c.object, "point_out_seconds_source");
    cJSON* lengthFrames = cJSON_GetObjectItem(c.object, "playback_duration_frames_transformed_source");
    // The out point follows the same rule as the in point: exactly one of three forms. The in form
    // and the out form need not be of the same kind.
    const int outKeys = !!lengthSeconds + !!outSource + !!lengthFrames;
    if (outKeys == 0)
        return Fail("Error - neither playback_duration_seconds, point_out_seconds_source nor "
                    "playback_duration_frames_transformed_source defined in %s%u entryIndex:%u\n",
                    c.label, c.track, c.index);
    if (outKeys > 1)
        return Fail("Error - more than one of playback_duration_seconds, point_out_seconds_source or "
                    "playback_duration_frames_transformed_source defined in %s%u entryIndex:%u\n",
                    c.label, c.track, c.index);
    double OUT = 1.0;
    double d = 0.0;  // the length in seconds, for the drift
    if (lengthSeconds) {
        d = DoubleOf(lengthSeconds);
        // Seconds become frames in the drift: refuse what no frame count holds.
        if (!FitsFrames(d * framesPerSecond))
            return durationLine();
        // A start of 0.25 and 5 seconds out of 10 give 0.75. The sum may pass 1, which the edge
        // behaviour below takes care of.
        OUT = IN + d / D;
    } else if (outSource) {
        if (v->MapNormalizedSourceLocationToNormalizedPlaybackLocation(
                c.rate, c.scale, sourcePosition(DoubleOf(outSource)), &OUT) != ERROR_OKAY)
            return Fail("Error - entryVisual->MapNormalizedSourceLocation for pointOutSrc in %s%u video "
                        "entryIndex:%u\n",
                        c.label, c.track, c.index);
    } else {
        // When the in point was given in frames, T is already known and is not asked for again.
        if (T == 0.0 && !totalFrames())
            return false;
        const double frames = static_cast<double>(IntOf(lengthFrames));
        // The frames are counted at the source's rate and scale, so those turn them into seconds,
        // while the test on the next line uses the requested rate.
        d = static_cast<double>(c.rate) * frames / c.scale;
        if (!FitsFrames(frames) || !FitsFrames(d * framesPerSecond))
            return durationLine();
        OUT = IN + frames / T;
    }

    int h = SXMediaPlayerPlayListEntryVisual::UndefinedSourceFrameHandlingNothing;
    // Points given in source time cannot lie outside the source, so they are only held between 0
    // and 1, and the edge behaviour does not apply.
    if (outSource) {
        IN = std::min(std::max(IN, 0.0), 1.0);
        OUT = std::min(std::max(OUT, 0.0), 1.0);
    } else if (OUT > 1.0) {
        // For 0.8 to 1.2, shift gives 0.6 to 1 and clip gives 0.8 to 1. The absolute forms shift
        // too, but never start before 0: 0.5 to 1.7 would start at -0.2 and becomes 0 to 1.2, the
        // full length from the beginning. The relative forms keep both points as they are.
        const double length = OUT - IN;
        switch (edge) {
            case Shift:
                IN -= OUT - 1.0;
                OUT = 1.0;
                break;
            case Clip:
                OUT = 1.0;
                break;
            case ClampAbsolute:
            case RepeatAbsolute:
                IN -= OUT - 1.0;
                OUT = 1.0;
                if (IN < 0.0) {
                    IN = 0.0;
                    OUT = length;
                }
                break;
            default:
                break;
        }
        // Only the repeat forms ask for the last frame to stand in past the end. The clamp forms
        // keep the default handling, and an entry that ends within its source does not get here.
        if (edge == RepeatAbsolute || edge == RepeatRelative)
            h = SXMediaPlayerPlayListEntryVisual::UndefinedSourceFrameHandlingLastFrame;
    }

    if (!helpers_) {
        // An out point in source time gives no length in seconds, and the running time cannot go
        // on without one. That form is accepted only in documents with helpers, where no drift is
        // kept.
        if (outSource)
            return durationLine();
        unsigned int m = 0;
        // The frames these points would give in the requested time base, before any correction;
        // they are compared with what the track needs.
        if (v->GetNumPlayableFrames(rate_, scale_, IN, OUT, &m) != ERROR_OKAY)
            return Fail("Error - entryVisual->GetNumPlayableFrames\n");
        // The entry ends on the frame nearest the track's time after it,
        // as titles and colours do: its out point moves by the frames it
        // is short or long of that, keeping at least one frame.
        const unsigned int wanted = std::max(CutFrames(c.track, d), 1u);
        double exact = 0.0;
        if (wanted != m) {
            // The source's length in frames as a real number, so that one frame is an exact
            // fraction of it. With 300 frames, a start of 0.1 and 31 wanted frames, the out point
            // becomes 0.1 + 31 / 300, about 0.2033.
            if (v->GetTotalNumFramesReal(rate_, scale_, &exact) != ERROR_OKAY)
                return Fail("Error - entryVisual->GetNumPlayableFrames\n");
            if (exact > 0.0) {
                OUT = IN + wanted / exact;
                // Lengthening must not push the entry past the source under the forms that keep it
                // inside. The cap is 1, or the end the uncorrected frames already reach if that is
                // later. The relative forms may run over and are not capped.
                if (wanted > m && (edge == Shift || edge == Clip || edge == ClampAbsolute || edge == RepeatAbsolute))
                    OUT = std::min(OUT, std::max(1.0, IN + m / exact));
            }
        }
        // The time moves on by the length the document asked for, so a frame gained or lost here
        // is made up by the next entry.
        runningTime_ += d;
    }

    // The visual and its partner receive identical points. If only one were changed, picture and
    // sound would cover different parts of the source.
    if (v->SetNormalizedPointIn(IN) != ERROR_OKAY)
        return Fail("Error - SetNormalizedPointIn:%f in %s%u video entryIndex:%u\n", IN, c.label, c.track, c.index);
    if (v->SetNormalizedPointOut(OUT) != ERROR_OKAY)
        return Fail("Error - SetNormalizedPoinOut:%f in %s%u video entryIndex:%u\n", OUT, c.label, c.track, c.index);
    if (v->SetUndefinedSourceFrameHandling(static_cast<Visual::UndefinedSourceFrameHandling>(h)) != ERROR_OKAY)
        return Fail("Error - SetUndefinedSourceFrameHandling:%d in %s%u video entryIndex:%u\n", h, c.label, c.track,
                    c.index);
    if (a && a->SetNormalizedPointIn(IN) != ERROR_OKAY)
        return Fail("Error - SetNormalizedPoinIn:%f in %s%u clip audio entryIndex:%u\n", IN, c.label, c.track,
                    c.index);
    if (a && a->SetNormalizedPointOut(OUT) != ERROR_OKAY)
        return Fail("Error - SetNormalizedPoinOut:%f in %s%u clip audio entryIndex:%u\n", OUT, c.label, c.track,
                    c.index);
    return true;
}

bool Reader::ReadFades(EntryContext& c) {
    // These keys belong to the picture alone; the sound of the same entry has its own pair, read
    // in ReadClipAudioKeys.
    return ReadFadePair(c, c.visual.get(), "fade_in_duration_seconds", "fade_out_duration_seconds", "video");
}

// Every key here is optional, and an absent one leaves the entry's value as it is. These settings
// go to the visual alone.
bool Reader::ReadAppearance(EntryContext& c) {
    Visual* v = c.visual.get();
    if (cJSON* item = cJSON_GetObjectItem(c.object, "parallax")) {
        const double parallax = DoubleOf(item);
        if (v->SetParallax(parallax) != ERROR_OKAY)
            return Fail("Error - could not set %s:%f into %s%u at entryIndex:%u\n", "parallax", parallax, c.label,
                        c.track, c.index);
    }
    if (const char* s = StringOf(cJSON_GetObjectItem(c.object, "auto_fit"))) {
        // The position in this list is cast to Visual::AutoFit, so a new name must be put where
        // the enumeration has it.
        static const char* const names[] = {"none", "letter_or_pillar_box", "fill_and_center_crop",
                                            "anamorphic_stretch"};
        const int code = NameIndex(s, names);
        if (code < 0)
            return Fail("Error in %s%u entryIndex:%u - Invalid auto fit value:%s\n", c.label, c.track, c.index, s);
        if (v->SetAutoFit(static_cast<Visual::AutoFit>(code)) != ERROR_OKAY)
            return Fail("Error - could not set auto fit value into %s%u at entryIndex:%u\n", c.label, c.track, c.index);
    }
    if (const char* s = StringOf(cJSON_GetObjectItem(c.object, "cardinal_rotation"))) {
        // These too are cast by position: "ninety_degrees" is 1 and "two_hundred_seventy_degrees"
        // is 3.
        static const char* const names[] = {"none", "ninety_degrees", "one_hundred_eighty_degrees",
                                            "two_hundred_seventy_degrees"};
        const int code = NameIndex(s, names);
        if (code < 0)
            return Fail("Error in %s%u entryIndex:%u - Invalid cardinal rotation value:%s\n", c.label, c.track, c.index,
                        s);
        if (v->SetCardinalRotation(static_cast<SXMediaPlayerEnums::CardinalRotation>(code)) != ERROR_OKAY)
            return Fail("Error - could not set cardinal rotation value into %s%u at entryIndex:%u\n", c.label, c.track,
                        c.index);
    }
    if (cJSON* origin = cJSON_GetObjectItem(c.object, "origin")) {
        cJSON* x = cJSON_GetObjectItem(origin, "x_normalized");
        cJSON* y = cJSON_GetObjectItem(origin, "y_normalized");
        if (!x || !y)
            return Fail("Error in %s%u entryIndex:%u - could not find both 'x_normalized' and 'y_normalized' in "
                        "Origin\n",
                        c.label, c.track, c.index);
        // A product beyond the double range is refused like the setter's
        // refusal.
        const double px = DoubleOf(x) * storyWidth_, py = DoubleOf(y) * storyHeight_;
        if (!std::isfinite(px) || !std::isfinite(py) || v->SetOrigin(px, py) != ERROR_OKAY)
            return Fail("Error - could not set given origin values (%f, %f) into %s%u at entryIndex:%u\n", px, py,
                        c.label, c.track, c.index);
    }
    if (cJSON* factors = cJSON_GetObjectItem(c.object, "scaling_factors")) {
        cJSON* hItem = cJSON_GetObjectItem(factors, "h");
        cJSON* vItem = cJSON_GetObjectItem(factors, "v");
        // Horizontal and vertical factors are required together; there is no default for the other
        // one.
        if (!hItem || !vItem)
            return Fail("Error in %s%u entryIndex:%u - could not find both 'h' and 'v' in ScalingFactors\n", c.label,
                        c.track, c.index);
        const double hs = DoubleOf(hItem), vs = DoubleOf(vItem);
        if (v->SetScalingFactors(hs, vs) != ERROR_OKAY)
            return Fail("Error - could not set given scaling factor values (%f, %f) into %s%u at entryIndex:%u\n", hs,
                        vs, c.label, c.track, c.index);
    }
    const Flag alpha = FlagOf(cJSON_GetObjectItem(c.object, "use_implicit_alpha_for_compositing"));
    // A wrong string stops the reading, while an absent key or a value that is not a string leaves
    // the entry's setting alone.
    if (alpha == Flag::Invalid)
        return Fail("Error handling info for %s%u entryIndex:%u with key:%s\n", c.label, c.track, c.index,
                    "use_implicit_alpha_for_compositing");
    if (alpha != Flag::Absent && v->SetUseImplicitAlphaForCompositing(alpha == Flag::True) != ERROR_OKAY)
        return Fail("Error handling info for %s%u entryIndex:%u with key:%s\n", c.label, c.track, c.index,
                    "use_implicit_alpha_for_compositing");
    if (cJSON* item = cJSON_GetObjectItem(c.object, "opacity")) {
        const double opacity = DoubleOf(item);
        if (v->SetOpacity(opacity) != ERROR_OKAY)
            return Fail("Error - could not set opacity:%f in %s%u video entryIndex:%u\n", opacity, c.label, c.track,
                        c.index);
    }
    return true;
}

bool Reader::ReadTransition(EntryContext& c) {
    cJSON* transition = cJSON_GetObjectItem(c.object, "transition");
    // No key means no transition. Once the key is there, its version, its type and its duration
    // are all required, and "dissolve" is the only type accepted.
    if (!transition)
        return true;
    cJSON* version = cJSON_GetObjectItem(transition, "version");
    if (!version)
        return Fail("Error finding JSON transition object contained in %s%u entryIndex:%u with key:%s\n", c.label,
                    c.track, c.index, "version");
    if (IntOf(version) != 1)
        return Fail("Error - invalid version in %s%u entryIndex:%u - version:%d\n", c.label, c.track, c.index,
                    static_cast<int>(IntOf(version)));
    cJSON* typeItem = cJSON_GetObjectItem(transition, "type");
    if (!typeItem)
        return Fail("Error finding JSON transition object contained in %s%u entryIndex:%u with key:%s\n", c.label,
                    c.track, c.index, "type");
    const char* type = StringOf(typeItem);
    if (!type)
        return Fail("Error - JSON object contained in %s%u entryIndex:%u with key:%s must have a string as a value\n",
                    c.label, c.track, c.index, "type");
    if (std::strcmp(type, "dissolve") != 0)
        return Fail("Error - invalid transition type in %s%u entryIndex:%u - transition type:%s\n", c.label, c.track,
                    c.index, type);
    cJSON* durationItem = cJSON_GetObjectItem(transition, "duration_seconds");
    if (!durationItem)
        return Fail("Error finding JSON transition object contained in %s%u entryIndex:%u with key:%s\n", c.label,
                    c.track, c.index, "duration_seconds");
    const double duration = DoubleOf(durationItem);
    // Both transitions are locals and end with this function, so the entries must not be left
    // holding these pointers.
    SXMediaPlayerPlayListEntryTransitionVisualDissolve visual;
    SXMediaPlayerPlayListEntryTransitionAudibleDissolve audible;
    if (visual.SetDurationSeconds(duration) != ERROR_OKAY)
        return Fail("Error - could not set video dissolve transition duration:%f %s%u video entryIndex:%u\n", duration,
                    c.label, c.track, c.index);
    if (audible.SetDurationSeconds(duration) != ERROR_OKAY)
        return Fail("Error - could not set audio dissolve transition duration:%f %s%u audio entryIndex:%u\n", duration,
                    c.label, c.track, c.index);
    if (c.visual->SetTransition(&visual) != ERROR_OKAY)
        return Fail("Error - could not set visual transition on %s%u video entryIndex:%u\n", c.label, c.track, c.index);
    // The sound gets a dissolve of the same duration as the picture's. An entry without a partner
    // skips this step.
    if (c.partner && c.partner->SetTransition(&audible) != ERROR_OKAY)
        return Fail("Error - could not set audible transition on %s%u clip audio entryIndex:%u\n", c.label, c.track,
                    c.index);
    return true;
}

// ---------------------------------------------------------------------------
// Audio: the clip-audio keys of a visual entry's partner, gain envelopes,
// standalone audio and silence on the audio tracks

// Fade keys of an entry: both below 1e-9 in size leave the entry alone.
template <class E>
bool Reader::ReadFadePair(EntryContext& c, E* entry, const char* inKey, const char* outKey, const char* what) {
    // An absent key reads as 0. With a fade-out of 0.5 alone, the pair (0, 0.5) is set, so one key
    // also sets the other end to zero.
    const double in = DoubleOf(cJSON_GetObjectItem(c.object, inKey));
    const double out = DoubleOf(cJSON_GetObjectItem(c.object, outKey));
    const auto tiny = [](double x) { return x > -1e-9 && x < 1e-9; };
    if (tiny(in) && tiny(out))
        return true;
    if (entry->SetFadeDuration(in, out) != ERROR_OKAY)
        return Fail("Error - could not set fadeIn:%f, fadeOut:%f in %s%u %s entryIndex:%u\n", in, out, c.label,
                    c.track, what, c.index);
    return true;
}

bool Reader::ReadClipAudioKeys(EntryContext& c) {
    // The mute value is checked before the partner is looked at, so a malformed one stops the
    // reading even on an entry without sound. All other sound keys are ignored there.
    Audible* a = c.partner.get();
    cJSON* mute = cJSON_GetObjectItem(c.object, "mute_audio");
    const Flag muted = mute ? FlagOf(mute) : Flag::Absent;
    if (mute && (muted == Flag::Invalid || muted == Flag::Absent))
        return Fail("Error in %s%u entryIndex:%u - mute_audio value invalid:%s\n", c.label, c.track, c.index,
                    StringOf(mute) ? StringOf(mute) : "");
    if (!a)
        return true;
    if (cJSON* gain = cJSON_GetObjectItem(c.object, "audio_gain_factor")) {
        const double value = DoubleOf(gain);
        if (a->SetNormalizedMasterGain(value) != ERROR_OKAY)
            return Fail("Error - could not set audio gain:%f in %s%u audio entryIndex:%u\n", value, c.label, c.track,
                        c.index);
    }
    if (cJSON* envelope = cJSON_GetObjectItem(c.object, "channel_mapped_ramped_audio_gain")) {
        double D = 0.0;
        // Node positions are seconds along the whole source after speed changes, not from the
        // entry's in point. This is the length ReadTiming measured, taken again here.
        if (c.visual->GetDurationSeconds(storyRate_, storyScale_, 0.0, 1.0, &D) != ERROR_OKAY)
            return Fail("Error - %s%u entryIndex:%u video->GetDurationSeconds()\n", c.label, c.track, c.index);
        if (!ReadGainEnvelope(c, envelope, a, D))
            return false;
    }
    if (!ReadFadePair(c, a, "audio_fade_in_duration_seconds", "audio_fade_out_duration_seconds", "clip audio"))
        return false;
    // An explicit "false" is passed on too, so it can undo a muted state; only an absent key
    // leaves the entry alone.
    if (muted != Flag::Absent && a->SetMuted(muted == Flag::True) != ERROR_OKAY)
        return Fail("Error - could not set mute_audio on %s%u clip audio entryIndex:%u\n", c.label, c.track, c.index);
    if (cJSON* pitch = cJSON_GetObjectItem(c.object, "pitch_correct_retimed_audio")) {
        const Flag flag = FlagOf(pitch);
        if (flag != Flag::True && flag != Flag::False)
            return Fail("Error in %s%u entryIndex:%u - %s value invalid:%s\n", c.label, c.track, c.index,
                        "pitch_correct_retimed_audio", StringOf(pitch) ? StringOf(pitch) : "");
        // The partner may be silence, which has no pitch to correct. The value is checked all the
        // same, and then only clip audio receives it.
        auto* clip = dynamic_cast<ClipAudio*>(a);
        if (clip && clip->SetPitchCorrectRetimedAudio(flag == Flag::True) != ERROR_OKAY)
            return Fail("Error - could not set %s in %s%u clip audio entryIndex:%u\n", "pitch_correct_retimed_audio",
                        c.label, c.track, c.index);
    }
    return true;
}

// Reads an object whose member names are channel numbers and whose values are lists of nodes. Each
// node is added on its own, so those before a faulty one are already on the entry when this
// returns false; the callers then give the whole entry up.
bool Reader::ReadGainEnvelope(EntryContext& c, cJSON* envelope, Audible* a, double seconds) {
    cJSON* version = cJSON_GetObjectItem(envelope, "version");
    if (!version)
        return Missing(c, "version");
    if (IntOf(version) != 1)
        return Fail("Error - invalid version in %s%u entryIndex:%u - version:%lld\n", c.label, c.track, c.index,
                    static_cast<long long>(IntOf(version)));
    cJSON* channels = cJSON_GetObjectItem(envelope, "channels");
    if (!channels)
        return Fail("Error - no \"channels\" in track index %u entryIndex:%u. A \"channel_mapped_ramped_audio_gain\" "
                    "must have \"channels\"\n",
                    c.track, c.index);
    for (cJSON* channel = channels->child; channel; channel = channel->next) {
        // The channel is the name's leading digits; one that does not fit
        // the entry's channel numbers is refused.
        const uint64_t number = TrackIndexOf(channel->string);
        if (number > static_cast<uint64_t>(INT32_MAX))
            return Fail("Error - channel index out of range in %s%u entryIndex:%u channel:%s\n", c.label, c.track,
                        c.index, channel->string ? channel->string : "");
        const int ch = static_cast<int>(number);
        // The counter serves the messages only. Where a node lies on the channel is decided by its
        // position in seconds.
        int n = 0;
        for (cJSON* node = channel->child; node; node = node->next, ++n) {
            if (Kind(node) != cJSON_Object)
                return Fail("Error in %s%u entryIndex:%u - Could not access Channel Mapped Audio Gain Channel:%d "
                            "Node:%d\n",
                            c.label, c.track, c.index, ch, n);
            cJSON* nodeVersion = cJSON_GetObjectItem(node, "version");
            if (!nodeVersion)
                return Fail("Error finding JSON object contained in %s%u entryIndex:%u Channel Mapped Audio Gain "
                            "Channel:%d Node:%d with key:%s\n",
                            c.label, c.track, c.index, ch, n, "version");
            if (IntOf(nodeVersion) != 1)
                return Fail("Error - invalid version in %s%u entryIndex:%u Channel Mapped Audio Gain Channel:%d "
                            "Node:%d - version:%lld\n",
                            c.label, c.track, c.index, ch, n, static_cast<long long>(IntOf(nodeVersion)));
            cJSON* position = cJSON_GetObjectItem(node, "node_position_seconds");
            if (!position)
                return Fail("Error in %s%u entryIndex:%u - Could not access 'NodePosition_Seconds' of Channel Mapped "
                            "Audio Gain Channel:%d Node:%d\n",
                            c.label, c.track, c.index, ch, n);
            cJSON* gain = cJSON_GetObjectItem(node, "node_gain_factor");
            if (!gain)
                return Fail("Error in %s%u entryIndex:%u - Could not access 'Gain' of Channel Mapped Audio Gain "
                            "Channel:%d Node:%d\n",
                            c.label, c.track, c.index, ch, n);
            // Over 8 seconds, a position of 2 gives 0.25. A length of 0 needs no branch of its
            // own: 0 / 0 is not a number and becomes 0, and a positive position divided by 0 is
            // infinite and is held at 1.
            const double q = DoubleOf(position) / seconds;
            const double at = std::isnan(q) ? 0.0 : std::min(std::max(q, 0.0), 1.0);
            if (a->AddRampedGainNodeValue(ch, at, DoubleOf(gain)) != ERROR_OKAY)
                return Fail("Error - could not add a new node at index:%d in %s%u entryIndex:%u Channel Mapped Audio "
                            "Gain Channel:%d Node:%d\n",
                            n, c.label, c.track, c.index, ch, n);
        }
    }
    return true;
}

bool Reader::ReadStandaloneAudio(EntryContext& c) {
    const char* path = StringOf(cJSON_GetObjectItem(c.object, "file_path"));
    if (!path)
        return Missing(c, "file_path");
    std::unique_ptr<Standalone> audio;
    if (cache_) {
        std::unique_ptr<Audible> cached(cache_->EntryAudible(path));
        // The class is tested before release() is called, so an entry of another kind stays with
        // its unique_ptr and is freed there instead of being lost.
        if (cached && cached->GetType() == Entry::TypeAudibleStandaloneAudio && dynamic_cast<Standalone*>(cached.get()))
            audio.reset(static_cast<Standalone*>(cached.release()));
    }
    if (!audio) {
        audio.reset(Standalone::Create(path, 0));
        if (!audio)
            return Fail("Error in %s%u entryIndex:%u - FileName does NOT resolve to valid audio file:%s\n", c.label,
                        c.track, c.index, path);
        // As with videos, the entry is stored before any key is applied, so later users of the
        // file get it as it was opened.
        if (cache_ && cache_->AddEntries(nullptr, audio.get()) != ERROR_OKAY)
            return Fail("Error in %s%u entryIndex:%u - Could not add standalone audio to the supplied FileCache\n",
                        c.label, c.track, c.index);
    }
    unsigned int rate = 0, samples = 0;
    if (audio->GetAudioSampleRate(&rate) != ERROR_OKAY || audio->GetAudioDuration(&samples) != ERROR_OKAY || !rate)
        return Fail("Error in %s%u entryIndex:%u - Could not access necessary file properties\n", c.label, c.track,
                    c.index);
    // Length in seconds of the whole file, which the points and the gain positions are divided by.
    // Standalone audio has no speed keys here, so no mapping is needed.
    const double D = static_cast<double>(samples) / rate;
    const char* edge = "shift";
    // An absent key means "shift". A key that is not a string becomes empty text and is refused
    // like any unknown name, and only two of the visual behaviours exist for audio.
    if (cJSON* item = cJSON_GetObjectItem(c.object, "terminal_point_edge_behavior"))
        edge = StringOf(item) ? StringOf(item) : "";
    const bool clip = std::strcmp(edge, "clip") == 0;
    if (!clip && std::strcmp(edge, "shift") != 0)
        return Fail("Error - invalid terminal_point_edge_behavior:%s in %s%u entryIndex:%u\n", edge, c.label, c.track,
                    c.index);
    cJSON* inItem = cJSON_GetObjectItem(c.object, "point_in_seconds");
    if (!inItem)
        return Fail("Error - point_in_seconds not defined in %s%u entryIndex:%u\n", c.label, c.track, c.index);
    cJSON* lengthItem = cJSON_GetObjectItem(c.object, "playback_duration_seconds");
    if (!lengthItem)
        return Fail("Error - playback_duration_seconds not defined in %s%u entryIndex:%u\n", c.label, c.track, c.index);
    double in = 0.0, out = 0.0;
    // A file without samples would make both divisions meaningless, so its points stay at 0.
    if (D != 0.0) {
        in = DoubleOf(inItem) / D;
        out = in + DoubleOf(lengthItem) / D;
    }
    // In a 10-second file, a start at 8 with a length of 5 gives 0.8 to 1.3. Shifting makes it 0.5
    // to 1 and keeps the length; clipping makes it 0.8 to 1 and shortens it.
    if (out > 1.0) {
        if (!clip)
            in -= out - 1.0;
        out = 1.0;
    }
    // Points beyond the double range (seconds over a very short file) are
    // refused like the setters' refusals.
    if (!std::isfinite(in) || audio->SetNormalizedPointIn(in) != ERROR_OKAY)
        return Fail("Error - SetNormalizedPointIn:%f in %s%u standalone audio entryIndex:%u\n", in, c.label, c.track,
                    c.index);
    if (!std::isfinite(out) || audio->SetNormalizedPointOut(out) != ERROR_OKAY)
        return Fail("Error - SetNormalizedPointOut:%f in %s%u standalone audio entryIndex:%u\n", out, c.label, c.track,
                    c.index);
    if (!ReadFadePair(c, audio.get(), "fade_in_duration_seconds", "fade_out_duration_seconds", "standalone audio"))
        return false;
    if (cJSON* gain = cJSON_GetObjectItem(c.object, "audio_gain_factor")) {
        const double value = DoubleOf(gain);
        if (audio->SetNormalizedMasterGain(value) != ERROR_OKAY)
            return Fail("Error - could not set audio gain:%f in %s%u standalone entryIndex:%u\n", value, c.label,
                        c.track, c.index);
    }
    if (cJSON* envelope = cJSON_GetObjectItem(c.object, "channel_mapped_ramped_audio_gain"))
        if (!ReadGainEnvelope(c, envelope, audio.get(), D))
            return false;
    // The two steps that follow work on the context's partner, so the audio is moved there. The
    // local pointer is null afterwards.
    c.partner = std::move(audio);
    if (!ReadTemplateRestriction(c, "audio"))
        return false;
    return PlaceAudible(c, "Error - could not set into %s%u standalone audio entry at entryIndex:%u\n");
}

bool Reader::ReadSilence(EntryContext& c) {
    cJSON* durationItem = cJSON_GetObjectItem(c.object, "playback_duration_seconds");
    if (!durationItem)
        return Missing(c, "playback_duration_seconds");
    // A count beyond 32 bits (or not a number) is refused.
    unsigned int samples = 0;
    // The length follows the rule shared with the writer, so a silence reads back with the same
    // sample count: 1.5 seconds are 72000 samples. A negative length gives 0 samples, which is
    // left for Create to accept or refuse.
    if (!kavro::document::SilenceSamples(DoubleOf(durationItem), &samples))
        return Fail("Error creating silence for %s%u entryIndex:%u\n", c.label, c.track, c.index);
    std::unique_ptr<Silence> silence(Silence::Create(samples, kavro::document::kSilenceSampleRate));
    if (!silence)
        return Fail("Error creating silence for %s%u entryIndex:%u\n", c.label, c.track, c.index);
    cJSON* placeholderItem = cJSON_GetObjectItem(c.object, "is_system_owned_placeholder");
    const Flag placeholder = FlagOf(placeholderItem);
    if (placeholder == Flag::Invalid)
        return Fail("Error in %s%u entryIndex:%u - IsSystemOwnedPlaceHolder value invalid:%s\n", c.label, c.track,
                    c.index, StringOf(placeholderItem));
    // An absent key marks a placeholder, as it does for solid colours. Only the string "false"
    // makes it an ordinary silence.
    silence->SetSystemOwnedPlaceHolder(placeholder != Flag::False);
    c.partner = std::move(silence);
    if (!ReadTemplateRestriction(c, "audio"))
        return false;
    return PlaceAudible(c, "Error - could not set into %s%u standalone audio entry at entryIndex:%u\n");
}

bool Reader::PlaceAudible(EntryContext& c, const char* line) {
    // The partner is destroyed right after this call, so nothing may go on using the pointer it
    // was given.
    if (story_->SetPlayListEntryAudible(c.partner.get(), c.track, c.index, true, nullptr) != ERROR_OKAY)
        return Fail(line, c.label, c.track, c.index);
    c.partner.reset();
    return true;
}

// ---------------------------------------------------------------------------
// Telemetry overlays (videos)

bool Reader::ReadTelemetry(EntryContext& c) {
    cJSON* t = cJSON_GetObjectItem(c.object, "telemetry_entry");
    if (!t)
        return true;
    // Telemetry is on unless the string "false" turns it off, and then nothing else in the object
    // is looked at, not even its version. An absent flag counts as enabled.
    const Flag enabled = FlagOf(cJSON_GetObjectItem(t, "enabled"));
    if (enabled == Flag::False)
        return true;
    if (enabled == Flag::Invalid)
        return Fail("Error accessing telemetry entry %s on %s%u entryIndex:%u\n", "enabled", c.label, c.track, c.index);
    cJSON* version = cJSON_GetObjectItem(t, "version");
    if (!version)
        return Missing(c, "version");
    if (IntOf(version) != 1)
        return Fail("Error - invalid version in %s%u entryIndex:%u - version:%d\n", c.label, c.track, c.index,
                    static_cast<int>(IntOf(version)));
    cJSON* files = cJSON_GetObjectItem(t, "files");
    if (!files)
        return Missing(c, "files");
    // The cast holds because ReadVideo is the only caller and OpenVideo has put a Video into the
    // context.
    auto* video = static_cast<Video*>(c.visual.get());
    int i = 0;
    for (cJSON* file = files->child; file; file = file->next, ++i) {
        const char* name = StringOf(cJSON_GetObjectItem(file, "file_name"));
        if (!name)
            return Fail("Error finding JSON \"file_name\" field contained in %s%u entryIndex:%u with key:%s at index:%d\n",
                        c.label, c.track, c.index, "files", i);
        // The number returned for the added file addresses it in the calls below. The loop's own
        // counter appears only in the message about a file without a name.
        unsigned int index = 0;
        if (video->AddFileToTelemetryEntry(name, &index) != ERROR_OKAY)
            return Fail("Error - could not add file to telemetry entry in %s%u videoentryIndex:%u filename:%s\n",
                        c.label, c.track, c.index, name);
        // A file without an offset gets 0, since an absent number reads as 0.
        if (video->SetTelemetryEntryFileOffset(index, DoubleOf(cJSON_GetObjectItem(file, "file_offset_seconds"))) !=
            ERROR_OKAY)
            return Fail("Error - could not set telemetry entry file offset in %s%u videoentryIndex:%u filename:%s\n",
                        c.label, c.track, c.index, name);
        if (video->SetTelemetryEntrySync(index, true) != ERROR_OKAY)
            return Fail("Error - could not set telemetryEntrySync of telemetry entry in %s%u videoentryIndex:%u "
                        "telemetryEntryIndex:%u\n",
                        c.label, c.track, c.index, index);
        if (video->TelemetryRenderingEnabled(true) != ERROR_OKAY)
            return Fail("Error - could not set enabled-ness of telemetry entry in %s%u videoentryIndex:%u\n", c.label,
                        c.track, c.index);
    }
    const char* language = StringOf(cJSON_GetObjectItem(t, "language"));
    if (video->SetTelemetryEntryLanguage(language ? language : "en") != ERROR_OKAY)
        return Fail("Error - could not set telemetry entry language in %s%u videoentryIndex:%u\n", c.label, c.track,
                    c.index);
    // The overlay is sized for the requested picture and not for the storyboard's, and ReadGauges
    // scales its positions to the same size.
    if (video->SetTelemetryEntryResolution(width_, height_) != ERROR_OKAY)
        return Fail("Error - could not apply set telemetry resolution in %s%u videoentryIndex:%u\n", c.label, c.track,
                    c.index);
    const char* templateName = StringOf(cJSON_GetObjectItem(t, "template_name"));
    if (!templateName)
        return Missing(c, "template_name");
    const char* units = StringOf(cJSON_GetObjectItem(t, "units"));
    // The units are optional and choose between two calls, so that without them the template keeps
    // its own.
    if ((units ? video->ApplyTelemetryEntryTemplate(templateName, units, true)
               : video->ApplyTelemetryEntryTemplate(templateName)) != ERROR_OKAY)
        return Fail("Error - could not apply telemetry entry template in %s%u videoentryIndex:%u\n", c.label, c.track,
                    c.index);
    // Gauges are looked up by name after the template has been applied, and the overlay is
    // switched on only after every gauge has been set.
    if (cJSON* gauges = cJSON_GetObjectItem(t, "gauges"))
        if (!ReadGauges(c, gauges, video))
            return false;
    if (video->SetTelemetryEntryEnabled(true) != ERROR_OKAY)
        return Fail("Error - video->SetTelemetryEntryEnabled() %s%u videoentryIndex:%u\n", c.label, c.track, c.index);
    return true;
}

bool Reader::ReadGauges(EntryContext& c, cJSON* gauges, Video* video) {
    int i = 0;
    for (cJSON* gauge = gauges->child; gauge; gauge = gauge->next, ++i) {
        const char* name = StringOf(cJSON_GetObjectItem(gauge, "gauge_name"));
        if (!name)
            return Fail("Error finding JSON \"gauge_name\" field contained in %s%u entryIndex:%u with key:%s at index:%d\n",
                        c.label, c.track, c.index, "gauges", i);
        // The index belongs to the video's telemetry, so a name it does not know stops the
        // reading.
        int index = 0;
        if (video->GetTelemetryEntryGaugeIndexByName(name, &index) != ERROR_OKAY)
            return Fail("Error - could find gaugeIndex in %s%u videoentryIndex:%u filename:%s\n", c.label, c.track,
                        c.index, name);
        cJSON* px = cJSON_GetObjectItem(gauge, "pos_x");
        cJSON* py = cJSON_GetObjectItem(gauge, "pos_y");
        // The position changes only when both coordinates are there. A source 1920 wide shown at
        // 960 halves the value, so 101 becomes 50.5 and is cut to 50.
        if (px && py) {
            // Pixels of the source picture to pixels of the requested one,
            // in single precision, truncated; a position that leaves the
            // 32-bit range (or a picture without size) is refused.
            const float x = static_cast<float>(width_) / static_cast<float>(c.videoWidth) * static_cast<float>(IntOf(px));
            const float y =
                static_cast<float>(height_) / static_cast<float>(c.videoHeight) * static_cast<float>(IntOf(py));
            // Tested before the casts below, since converting a float that does not fit into 32
            // bits is undefined. A picture of width or height 0 gives infinity or NaN and is
            // refused here as well.
            const auto fits = [](float v) { return std::isfinite(v) && v > -2147483649.0f && v < 2147483648.0f; };
            if (!fits(x) || !fits(y) ||
                video->SetTelemetryEntryGaugePosition(index, static_cast<float>(static_cast<int32_t>(x)),
                                                      static_cast<float>(static_cast<int32_t>(y))) != ERROR_OKAY)
                return Fail("Error - could not set telemetry entry gauge position in %s%u videoentryIndex:%u "
                            "filename:%s\n",
                            c.label, c.track, c.index, name);
        }
        if (cJSON* scale = cJSON_GetObjectItem(gauge, "scale"))
            if (video->SetTelemetryEntryGaugeScale(index, static_cast<float>(DoubleOf(scale)), true) != ERROR_OKAY)
                return Fail("Error - could not set telemetry entry gauge scale in %s%u videoentryIndex:%u filename:%s\n",
                            c.label, c.track, c.index, name);
        cJSON* visible = cJSON_GetObjectItem(gauge, "visible");
        // Unlike the position and the scale, this member is required. It is read as a number or a
        // JSON true; a string reads as 0 and hides the gauge.
        if (!visible)
            return Fail("Error finding JSON \"visible\" field contained in %s%u entryIndex:%u with key:%s at index:%d\n",
                        c.label, c.track, c.index, "gauges", i);
        if (video->SetTelemetryEntryGaugeVisible(index, IntOf(visible) != 0) != ERROR_OKAY)
            return Fail("Error - could not set telemetry entry gauge visible in %s%u videoentryIndex:%u filename:%s\n",
                        c.label, c.track, c.index, name);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Effects (videos and still-image sets)

bool Reader::ReadEffects(EntryContext& c) {
    auto* fx = dynamic_cast<EffectsInterface*>(c.visual.get());
    // An entry that does not offer the effects interface is accepted, and its "effects" member is
    // not read.
    if (!fx)
        return true;
    // Only an optical-flow effect of this document engages the retiming.
    fx->EngageKronos(false);
    cJSON* effects = cJSON_GetObjectItem(c.object, "effects");
    if (!effects)
        return true;
    int i = 0;
    // The effects are applied in the order of the document, and the first one that fails stops the
    // entry.
    for (cJSON* effect = effects->child; effect; effect = effect->next, ++i)
        if (!ReadEffect(c, fx, effect, i))
            return false;
    return true;
}

// Checks the effect's version and type and then acts on the kind. Looks and codec metadata end up
// as importer user data on the entry, while optical flow is set through the entry's own setters.
// An unknown kind is passed over, but only after its version and type have proved valid.
bool Reader::ReadEffect(EntryContext& c, EffectsInterface* fx, cJSON* effect, int index) {
    const auto missing = [&](const char* key) {
        return Fail("Error finding JSON object contained in %s%u entryIndex:%u effectIndex:%d with key:%s\n", c.label,
                    c.track, c.index, index, key);
    };
    cJSON* version = cJSON_GetObjectItem(effect, "version");
    if (!version)
        return missing("version");
    if (IntOf(version) != 1)
        return Fail("Error - invalid version in %s%u entryIndex:%u effectIndex:%d - version:%d\n", c.label, c.track,
                    c.index, index, static_cast<int>(IntOf(version)));
    cJSON* typeItem = cJSON_GetObjectItem(effect, "type");
    if (!typeItem)
        return missing("type");
    const char* type = StringOf(typeItem);
    if (!type)
        return Fail("Error - JSON object contained in %s%u entryIndex:%u effectIndex:%d with key:%s must have a string "
                    "as the value\n",
                    c.label, c.track, c.index, index, "type");
    const std::string kind = type;
    // The reader's own user data is destroyed once handed over: the entry
    // keeps a copy.
    const auto give = [&](SXHD* data, const char* effectType) {
        if (fx->SetImporterUserData(data) != ERROR_OKAY)
            return Fail("Error setting importer user data into video entry for %s%u entryIndex:%u effectIndex:%d "
                        "effectType:%s\n",
                        c.label, c.track, c.index, index, effectType);
        return true;
    };
    if (kind == "kavro_metadata_2") {
        std::unique_ptr<SXHD> data(SXHD::Create());
        // The look has its own owner while it is being parsed, so a parse that fails frees it.
        // After that release() hands it to the user data, which owns it from then on.
        auto look = std::make_unique<SXMetaData2>();
        if (parseMetaData2(look.get(), effect, verbose_) != 0)
            return Fail("Error reading the look of %s%u entryIndex:%u effectIndex:%d effectType:kavro_metadata_2\n",
                        c.label, c.track, c.index, index);
        data->setMetaData2(look.release());
        return give(data.get(), "kavro_metadata_2");
    }
    if (kind == "kavro_sorvex_metadata_raw") {
        cJSON* bytes = cJSON_GetObjectItem(effect, "data");
        if (!bytes)
            return missing("data");
        std::unique_ptr<SXHD> data(SXHD::Create());
        if (!data)
            return Fail("Error creating SXMediaPlayerImporterUserDataSXHD object for %s%u entryIndex:%u effectIndex:%d "
                        "effectType:kavro_sorvex_metadata_raw\n",
                        c.label, c.track, c.index, index);
        // The count fixes the size of the buffer, so the copy loop tests it together with the
        // links and cannot write past the end.
        const int count = cJSON_GetArraySize(bytes);
        if (data->Alloc(static_cast<uint64_t>(count)) != ERROR_OKAY)
            return Fail("Error allocating buffer of size:%d for %s%u entryIndex:%u effectIndex:%d "
                        "effectType:kavro_sorvex_metadata_raw\n",
                        count, c.label, c.track, c.index, index);
        uint8_t* out = data->Buffer();
        // An empty array ends here: a request for 0 bytes succeeds but leaves no buffer.
        if (!out)
            return Fail("Error accessing buffer of data for %s%u entryIndex:%u effectIndex:%d "
                        "effectType:kavro_sorvex_metadata_raw\n",
                        c.label, c.track, c.index, index);
        int i = 0;
        for (cJSON* e = bytes->child; e && i < count; e = e->next, ++i) {
            if (!IsNumber(e))
                return Fail("Error accessing data element:%d for %s%u entryIndex:%u effectIndex:%d "
                            "effectType:kavro_sorvex_metadata_raw\n",
                            i, c.label, c.track, c.index, index);
            // Only the low 8 bits are kept: 256 becomes 0 and -1 becomes 255. The detour through
            // an unsigned type makes this well defined for negative numbers.
            out[i] = static_cast<uint8_t>(static_cast<uint64_t>(e->valueint) & 0xFF);
        }
        return give(data.get(), "kavro_sorvex_metadata_raw");
    }
    if (kind == "kavro_sorvex_metadata_enumerated")
        return ReadEnumeratedEffect(c, fx, effect, index);
    if (kind == "kronos_optical_flow")
        return ReadOpticalFlow(c, fx, effect, index);
    return true;  // another kind: skipped
}

// Builds the codec's tuples from readable names and hands them over as one blob. The flip, when
// given, comes first, then the three tuples that describe the look. With neither key the blob is
// empty, and it is still set on the entry.
bool Reader::ReadEnumeratedEffect(EntryContext& c, EffectsInterface* fx, cJSON* effect, int index) {
    TupleWriter tuples;
    if (!tuples.Ready())
        return Fail("Error creating memory SXMediaPlayerImporterUserDataSXHD object for %s%u entryIndex:%u "
                    "effectIndex:%d effectType:kavro_sorvex_metadata_enumerated\n",
                    c.label, c.track, c.index, index);
    const auto grow = [&] {
        return Fail("Error allocating memory during SX metadata processing for %s%u entryIndex:%u effectIndex:%d "
                    "effectType:kavro_sorvex_metadata_enumerated\n",
                    c.label, c.track, c.index, index);
    };
    if (cJSON* flip = cJSON_GetObjectItem(effect, "flip")) {
        static const char* const names[] = {"none", "horizontal", "vertical", "horizontal_and_vertical"};
        // Each element takes two bits, the first one the lowest: "horizontal" is 1, "vertical" 2
        // and both 3. The list horizontal, none, vertical gives 1 + 0 + (2 << 4) = 33. "none" and
        // names outside the list add no bits. The remainder keeps the shift below 32, as a wider
        // one would be undefined.
        uint32_t word = 0;
        unsigned int i = 0;
        for (cJSON* e = flip->child; e; e = e->next, ++i) {
            const char* name = StringOf(e);
            if (!name)
                return Fail("Error - object contained in %s%u entryIndex:%u effectIndex:%d with key:%s must have a "
                            "value that is a string\n",
                            c.label, c.track, c.index, index, "flip");
            const int code = NameIndex(name, names);
            if (code > 0)
                word |= static_cast<uint32_t>(code) << ((2 * i) % 32);
        }
        if (!tuples.AppendWord({'C', 'H', 'F', 'P', 0}, 'H', word))
            return grow();
    }
    // A look that is not a string is skipped like an absent one, whereas a string other than the
    // supported name stops the reading, because only one checksum is known here.
    if (const char* look = StringOf(cJSON_GetObjectItem(effect, "look"))) {
        if (std::strcmp(look, kSupportedLook) != 0)
            return Fail("Error unsupported look type:%s for %s%u entryIndex:%u effectIndex:%d "
                        "effectType:kavro_sorvex_metadata_enumerated\n",
                        look, c.label, c.track, c.index, index);
        // The name's tuple is padded like every other, so that the checksum
        // tuple starts on its 4-byte boundary.
        if (!tuples.AppendWord({'P', 'R', 'C', 'S', 0}, 'L', 0xffff) ||
            !tuples.Append({'L', 'O', 'O', 'K', 0}, 'c', look, static_cast<uint32_t>(std::strlen(look) + 1)) ||
            !tuples.AppendWord({'L', 'C', 'R', 'C', 0}, 'H', kSupportedLookChecksum))
            return grow();
    }
    // Create copies the bytes into the new object's own buffer, so the writer may free its memory
    // when this function ends.
    std::unique_ptr<SXHD> data(SXHD::Create(tuples.Bytes(), tuples.Used()));
    if (!data)
        return Fail("Error creating SXMediaPlayerImporterUserDataSXHD object for %s%u entryIndex:%u effectIndex:%d "
                    "effectType:kavro_sorvex_metadata_enumerated\n",
                    c.label, c.track, c.index, index);
    if (fx->SetImporterUserData(data.get()) != ERROR_OKAY)
        return Fail("Error setting importer user data into video entry for %s%u entryIndex:%u effectIndex:%d "
                    "effectType:kavro_sorvex_metadata_enumerated\n",
                    c.label, c.track, c.index, index);
    return true;
}

bool Reader::ReadOpticalFlow(EntryContext& c, EffectsInterface* fx, cJSON* effect, int index) {
    // ReadEffects has switched the retiming off for this entry, so it must be engaged here before
    // its settings are applied.
    if (fx->EngageKronos(true) != ERROR_OKAY)
        return Fail("Error engaging optical flow on %s%u entryIndex:%u effectIndex:%d\n", c.label, c.track, c.index,
                    index);
    using Setter = SXMediaPlayerError::Type (EffectsInterface::*)(double);
    // Pairs each key with the setter that takes its value, so a further numeric setting needs only
    // a row here. The setters must share this signature.
    static const struct {
        const char* key;
        Setter set;
    } numbers[] = {{"scale", &EffectsInterface::SetKronosScale},
                   {"strength", &EffectsInterface::SetKronosStrength},
                   {"shutter_time", &EffectsInterface::SetKronosShutterTime},
                   {"shutter_samples", &EffectsInterface::SetKronosShutterSamples}};
    for (const auto& n : numbers) {
        cJSON* item = cJSON_GetObjectItem(effect, n.key);
        // A key that is not given leaves the entry's current value in place.
        if (!item)
            continue;
        const double value = DoubleOf(item);
        if ((fx->*n.set)(value) != ERROR_OKAY)
            return Fail("Error setting optical flow %s:%f on %s%u entryIndex:%u effectIndex:%d\n", n.key, value,
                        c.label, c.track, c.index, index);
    }
    if (cJSON* item = cJSON_GetObjectItem(effect, "auto_shutter_time")) {
        // As the member is present, anything but the two strings is refused, including a JSON
        // boolean.
        const Flag flag = FlagOf(item);
        if (flag != Flag::True && flag != Flag::False)
            return Fail("Error accessing optical flow %s on %s%u entryIndex:%u effectIndex:%d\n", "auto_shutter_time",
                        c.label, c.track, c.index, index);
        if (fx->SetKronosAutoShutterTime(flag == Flag::True) != ERROR_OKAY)
            return Fail("Error setting optical flow %s on %s%u entryIndex:%u effectIndex:%d\n", "auto_shutter_time",
                        c.label, c.track, c.index, index);
    }
    return true;
}

bool Reader::Place(EntryContext& c, const char* pairLine, const char* singleLine) {
    // Picture and sound go onto the storyboard in one call, so neither can be set without the
    // other. The two message formats each take a label, a track and an index.
    if (c.partner) {
        if (story_->SetPlayListEntryVisualAndAudible(c.visual.get(), c.partner.get(), c.track, c.index, c.track,
                                                     nullptr, nullptr) != ERROR_OKAY)
            return Fail(pairLine, c.label, c.track, c.index);
    } else if (story_->SetPlayListEntryVisual(c.visual.get(), c.track, c.index, true, nullptr) != ERROR_OKAY) {
        return Fail(singleLine, c.label, c.track, c.index);
    }
    // Both entries are destroyed once they have been placed, so no step that reads the context's
    // visual may follow this one.
    c.visual.reset();
    c.partner.reset();
    return true;
}

}  // namespace

// Takes over the buffer and returns the one to use from then on, which may be the same. Failure to
// grow is not signalled by null: the old buffer comes back with its old size, so the caller must
// compare *outSize with what it asked for. For a null buffer *outSize is the wanted size in any
// case, and there the pointer itself must be checked.
uint8_t* Serialization::EnsureBufferSize(uint8_t* buffer, size_t size, size_t wantedSize, size_t* outSize) {
    if (!buffer) {
        *outSize = wantedSize;
        return static_cast<uint8_t*>(std::malloc(wantedSize));
    }
    if (size >= wantedSize) {
        *outSize = size;
        return buffer;
    }
    // Allocated with calloc, so the bytes beyond the old contents start as zero.
    auto* grown = static_cast<uint8_t*>(std::calloc(wantedSize, 1));
    if (!grown) {
        *outSize = size;
        return buffer;
    }
    // The old block is freed only after its bytes have been copied. They fit, because this point
    // is reached only when the wanted size is larger than the old one.
    std::memcpy(grown, buffer, size);
    std::free(buffer);
    *outSize = wantedSize;
    return grown;
}

SXMediaPlayerPlayList* Serialization::CreatePlayList_CJSON(cJSON* playListObject, FileCache* fileCache,
                                                           const char* method, unsigned int width, unsigned int height,
                                                           unsigned int rate, unsigned int scale,
                                                           unsigned int audioSampleRate, double pixelAspectRatio,
                                                           bool verbose) {
    // A missing argument gives null without a printed line, and so does an unknown method name at
    // the end.
    if (!playListObject || !method)
        return nullptr;
    const std::string m = method;
    // Both names lead to the same reader, so a document is read identically under either of them.
    if (m == playListInterpretationMethod_reinterpret || m == playListInterpretationMethod_templateEDLUser)
        return CreatePlayList_reinterpret_CJSON(playListObject, fileCache, width, height, rate, scale,
                                                audioSampleRate, pixelAspectRatio, verbose);
    if (m == playListInterpretationMethod_deserialize)
        return CreatePlayList_deserialize_CJSON(playListObject, fileCache, width, height, rate, scale,
                                                audioSampleRate, pixelAspectRatio, verbose);
    if (m == playListInterpretationMethod_templateEDLSource)
        return CreatePlayList_templateEDLSource_CJSON(playListObject, fileCache, width, height, rate, scale,
                                                      audioSampleRate, pixelAspectRatio, verbose);
    return nullptr;
}

SXMediaPlayerPlayList* Serialization::CreatePlayList_reinterpret_CJSON(cJSON* playListObject, FileCache* fileCache,
                                                                       unsigned int width, unsigned int height,
                                                                       unsigned int rate, unsigned int scale,
                                                                       unsigned int audioSampleRate,
                                                                       double pixelAspectRatio, bool verbose) {
    // A fresh reader for every document, since its running time, track count and helpers flag must
    // start from their initial values.
    Reader reader(fileCache, width, height, rate, scale, audioSampleRate, pixelAspectRatio, verbose);
    SXMediaPlayerPlayList* result = reader.Read(playListObject);
    // The stream is flushed whether or not the reading succeeded, so that buffered output is not
    // held back when the caller carries on.
    std::fflush(stdout);
    return result;
}

SXMediaPlayerPlayList* Serialization::CreatePlayList_deserialize_CJSON(cJSON*, FileCache*, unsigned int, unsigned int,
                                                                       unsigned int, unsigned int, unsigned int, double,
                                                                       bool verbose) {
    Say(verbose, "Error - playListInterpretationMethod_deserialize unimplemented\n");
    return nullptr;
}

SXMediaPlayerPlayList* Serialization::CreatePlayList_templateEDLSource_CJSON(cJSON*, FileCache*, unsigned int,
                                                                             unsigned int, unsigned int, unsigned int,
                                                                             unsigned int, double, bool verbose) {
    Say(verbose, "Error - playListInterpretationMethod_templateEDLSource unimplemented\n");
    return nullptr;
}
