// The playlist document writer: a playlist back into the "playlist" object
// of a document (top level, video tracks with their attached audio, free
// audio tracks, and the entries the reader knows), leaving out values that
// equal an entry's default.
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DocumentLines.h"
#include "DocumentSilence.h"
#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

using Serialization = SXMediaPlayerPlayListJSONSerialization;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using namespace SXMediaPlayerError;

namespace {

// Printed last, after the line that names the actual problem, on each path where Write() gives up.
// It goes through Fail(), so it appears only in verbose mode.
constexpr const char* kClosing =
    "CreateJSON_reinterpret_CJSON ending with error. Existing cJSON root object being deleted\n";

// Values within a billionth of zero count as zero: 4e-10 is treated as the default and its key is
// left out, 2e-9 is written. NaN fails both comparisons, so it is not taken for a default; it goes
// on to Number(), which refuses it.
bool IsZero(double v) {
    return v > -1e-9 && v < 1e-9;
}
// The same narrow band around one, for factors whose omitted value means 1, such as gain, opacity,
// scaling and speed. NaN answers false here too and so reaches Number().
bool IsOne(double v) {
    return v > 0.999999999 && v < 1.000000001;
}

// The double of the shortest decimal text that reads back as `f`.
double ShortestDouble(float f) {
    // Without a format or precision, to_chars gives the shortest text that still identifies the
    // float, so 0.9f becomes "0.9" and is read back as the double 0.9; plain widening would give
    // 0.89999997615814209. The buffer holds the longest such text. No terminating null is written,
    // which is why from_chars is given printed.ptr as the end.
    char text[32];
    const auto printed = std::to_chars(text, text + sizeof text, f);
    // The widened float is the fallback: it stays in place when either conversion reports an
    // error.
    double d = f;
    if (printed.ec == std::errc())
        std::from_chars(text, printed.ptr, d);
    return d;
}

// Holds the state of one write. WriteTop() reads the playlist's rate, size and lock state,
// WriteVideoTracks() then writes the visual entries and records which audible track belongs to
// which visual track, and WriteAudioTracks() uses that record to find the free audio tracks. The
// maps, the set and the two failure keys are not cleared, so an instance serves a single Write().
class Writer {
public:
    // A null pathBase becomes an empty base, since a std::string must not be built from a null
    // pointer; with an empty base RelativePath() returns paths unchanged.
    Writer(SXMediaPlayerPlayList* playList, const char* pathBase, bool verbose)
        : list_(playList), base_(pathBase ? pathBase : ""), verbose_(verbose) {}

    cJSON* Write();

private:
    // Prints one line with the C locale's number format; returns false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool WriteTop(cJSON* root);
    bool WriteVideoTracks(cJSON* root);
    bool WriteAudioTracks(cJSON* root);
    bool WriteTitle(cJSON* object, Title* title);
    bool WriteSolidColor(cJSON* object, SolidColor* colour);
    bool WriteVideo(cJSON* object, Video* video, Entry* partner);
    bool WritePlacement(cJSON* object, Visual* visual, bool withFit);
    bool WriteRestriction(cJSON* object, Entry* entry, bool audible);
    bool WriteSilence(cJSON* object, Silence* silence);
    // A length in seconds that the reader turns back into a silence of
    // `frames` playlist frames; `whole` (those frames' length) when none is
    // found.
    double SilenceSeconds(Silence* silence, unsigned int frames, double whole) const;
    bool WriteStandalone(cJSON* object, Standalone* audio);
    bool WriteRamp(cJSON* object, Entry* entry, double secondsPerUnit);
    bool WriteTransition(cJSON* object, Visual* visual);
    bool WriteScaffolding(cJSON* object, Video* video, unsigned int r, unsigned int s, unsigned int F, double in,
                          double out);
    bool WriteTelemetry(cJSON* object, Video* video);
    bool WriteEffects(cJSON* object, Video* video);

    std::string RelativePath(const std::string& path) const;

    // Links a new item into `parent`: under `key`, or as the next element
    // when `key` is null. An item that could not be made or linked (the
    // layer's allocation failed) is freed and marks the write as failed,
    // which Write() reports: returns false.
    bool Put(cJSON* parent, const char* key, cJSON* item);
    // Callers may ignore the result of Number(), String() and Flag(): a failure is remembered in
    // lost_ or unwritable_, and Write() checks both before it hands out the document.
    bool Number(cJSON* object, const char* key, double value);
    bool String(cJSON* object, const char* key, const std::string& value);
    // "true" or "false".
    bool Flag(cJSON* object, const char* key, bool value);
    // A new array of four components; null when an item could not be made.
    cJSON* Colour(double a, double b, double c, double d);
    // An entry colour in the order the reader takes it: blue, green, red,
    // alpha.
    cJSON* EntryColour(double red, double green, double blue, double alpha);
    // A colour kept in single precision, each component as the shortest
    // decimal that reads back as the same float (0.9f as 0.9).
    cJSON* EntryColour(float red, float green, float blue, float alpha);

    // Borrowed from the caller and not deleted here, so it has to stay alive until Write()
    // returns.
    SXMediaPlayerPlayList* list_;
    std::string base_;
    bool verbose_;
    // Filled by WriteTop() before any entry is written. The entry writers pass rate_ and scale_ to
    // the duration getters and divide by width_ and height_, so running them earlier would work
    // with zeros.
    unsigned int rate_ = 0, scale_ = 0, width_ = 0, height_ = 0, sampleRate_ = 0;
    double aspect_ = 1.0;
    // Selects the edge behaviour of video entries, the trimmed-ramp scaffolding and the extra
    // template flags.
    bool locked_ = false;
    // The pairing of visual and audible tracks, kept in both directions so that a conflict is
    // found from either side. WriteVideoTracks() inserts into both maps together; filling just one
    // would let two video tracks claim the same audio track.
    std::map<unsigned int, unsigned int> videoToAudio_, audioToVideo_;
    // Audible tracks on which an entry without a partner was found. The set is ordered, so its
    // first element is the lowest such track, from which the output numbering starts.
    std::set<unsigned int> standalone_;
    // The entry being written, for the lines.
    unsigned int track_ = 0, index_ = 0;
    // The key of the first item that could not be made, and of the first
    // number that JSON cannot hold; empty while none.
    std::string lost_, unwritable_;
};

// Returns false in quiet mode as well, so `return Fail(...)` and `ok = Fail(...)` behave the same
// whether or not anything is printed. In the declaration's format attribute the implicit `this`
// counts as argument 1, which puts the format string at 2 and its values at 3.
bool Writer::Fail(const char* format, ...) {
    if (!verbose_)
        return false;
    va_list args;
    va_start(args, format);
    kavro::document::PrintLine(format, args);
    va_end(args);
    return false;
}

bool Writer::Put(cJSON* parent, const char* key, cJSON* item) {
    if (parent && item) {
        // An array element carries no key, so there is no key copy that could fail, and the item
        // counts as linked as soon as it is added.
        if (!key) {
            cJSON_AddItemToArray(parent, item);
            return true;
        }
        // The layer links the item only when it could copy the key.
        cJSON_AddItemToObject(parent, key, item);
        // cJSON stores its own copy of the key in item->string. If that is still null the item was
        // not linked, and the code falls through to free it here.
        if (item->string)
            return true;
    }
    // cJSON_Delete() accepts null, so one call covers an item that was never created and one that
    // could not be linked. After a false result the caller must not use or delete the item again;
    // after a true one the parent owns it.
    cJSON_Delete(item);
    // The first failing key is kept, because later failures are often consequences of it and would
    // hide where the trouble began.
    if (lost_.empty())
        lost_ = key ? key : "array element";
    return false;
}
bool Writer::Number(cJSON* object, const char* key, double value) {
    // JSON has no infinities and no NaN: such a value ends the write rather
    // than a text that does not parse.
    if (!std::isfinite(value)) {
        // Remembered apart from lost_ so that Write() can tell a bad value from a failed
        // allocation. As with lost_, the first key wins.
        if (unwritable_.empty())
            unwritable_ = key ? key : "array element";
        return false;
    }
    // A null from cJSON_CreateNumber() needs no check here, since Put() treats a null item as a
    // failure.
    return Put(object, key, cJSON_CreateNumber(value));
}
// The text passes through c_str(), so it ends at the first null character the string may contain.
bool Writer::String(cJSON* object, const char* key, const std::string& value) {
    return Put(object, key, cJSON_CreateString(value.c_str()));
}
// Booleans go out as the strings "true" and "false", not as JSON booleans; the spelling is kept in
// this one place for the flags that are written in both states.
bool Writer::Flag(cJSON* object, const char* key, bool value) {
    return String(object, key, value ? "true" : "false");
}
cJSON* Writer::Colour(double a, double b, double c, double d) {
    const double values[4] = {a, b, c, d};
    cJSON* array = cJSON_CreateArray();
    for (double v : values) {
        // On a failed component the partial array is freed and null is returned. Callers hand that
        // null straight to Put(), which records the colour's own key and returns false, so a NaN
        // component also ends up as a failure of the whole colour.
        if (!array || !Number(array, nullptr, v)) {
            cJSON_Delete(array);
            return nullptr;
        }
    }
    return array;
}
// Callers pass red first and the swap happens here: red 1, green 0.5, blue 0, alpha 1 is written
// as [0, 0.5, 1, 1]. Swapping at the call site as well would exchange red and blue in the
// document.
cJSON* Writer::EntryColour(double red, double green, double blue, double alpha) {
    return Colour(blue, green, red, alpha);
}
// Converts each component and then calls the double overload, so the component order is still
// decided in one place.
cJSON* Writer::EntryColour(float red, float green, float blue, float alpha) {
    return EntryColour(ShortestDouble(red), ShortestDouble(green), ShortestDouble(blue), ShortestDouble(alpha));
}

std::string Writer::RelativePath(const std::string& path) const {
    // Only a path that begins with the base lies under it.
    if (base_.empty() || path.compare(0, base_.size(), base_) != 0)
        return path;
    // The base is cut off by its length: with base "/proj/" the path "/proj/a.mp4" becomes
    // "./a.mp4". A path that does not start with the base is written as it is.
    return "./" + path.substr(base_.size());
}

// Returns a finished tree that the caller has to free with cJSON_Delete(), or null. A half-written
// document is not returned: any failure deletes the root and with it everything already linked
// below it.
cJSON* Writer::Write() {
    cJSON* root = cJSON_CreateObject();
    if (!root) {
        Fail("Error - could not create root JSON object\n");
        Fail("%s", kClosing);
        return nullptr;
    }
    // The order matters. WriteTop() supplies the rate and frame size that the entry writers need,
    // and WriteVideoTracks() supplies the track pairing that WriteAudioTracks() checks against.
    // The && also stops at the first step that fails.
    bool ok = WriteTop(root) && WriteVideoTracks(root) && WriteAudioTracks(root);
    // Catches failures whose return value was ignored on the way. They are looked at only while ok
    // still holds, because otherwise a more specific line has already been printed.
    if (ok && !lost_.empty())
        ok = Fail("Error - could not create JSON item with key:%s\n", lost_.c_str());
    if (ok && !unwritable_.empty())
        ok = Fail("Error - value of key:%s is not a finite number\n", unwritable_.c_str());
    if (!ok) {
        Fail("%s", kClosing);
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

// Reads the playlist settings into the members and writes the document's head. A getter that fails
// ends the write, since the entry writers would otherwise calculate with missing settings.
bool Writer::WriteTop(cJSON* root) {
    if (list_->GetPlayRateAndScale(&rate_, &scale_) != ERROR_OKAY)
        return Fail("Error - playList->GetPlayRateAndScale()\n");
    if (list_->GetFrameDimensions(&width_, &height_) != ERROR_OKAY)
        return Fail("Error - playList->GetFrameDimensions()\n");
    if (list_->GetAudioSampleRate(&sampleRate_) != ERROR_OKAY)
        return Fail("Error - playList->GetAudioSampleRate()\n");
    if (list_->GetPixelAspectRatio(&aspect_) != ERROR_OKAY)
        return Fail("Error - playList->GetPixelAspectRatio()\n");
    // Has to be known before the video entries are written, as WriteVideo() chooses its members by
    // it.
    locked_ = list_->IsTemplateLocked();
    Number(root, "version", 1);
    // The key is present only for a locked playlist; for an unlocked one it is left out and no
    // "off" value is written.
    if (locked_)
        String(root, "template_lock_state", "on");
    // Linked into the root before it is filled. From then on the root owns it, so an early return
    // needs no cleanup of its own. The same pattern of linking first and filling afterwards is
    // used for most objects below.
    cJSON* helpers = cJSON_CreateObject();
    if (!Put(root, "serialization_helpers", helpers))
        return Fail("Error - create serialization_helpers object\n");
    Number(helpers, "version", 1);
    Number(helpers, "target_rate", rate_);
    Number(helpers, "target_scale", scale_);
    Number(helpers, "target_width", width_);
    Number(helpers, "target_height", height_);
    Number(helpers, "target_audio_sample_rate", sampleRate_);
    Number(helpers, "target_picture_aspect_ratio", aspect_);
    double location = 0.0;
    if (list_->GetNormalizedPlayHeadLocation(&location) != ERROR_OKAY)
        return Fail("Error - playList->GetNormalizedPlayHeadLocation()\n");
    Number(root, "playhead_location_normalized", location);
    // These components go straight to Colour(), not through EntryColour(), so the swap used for
    // entry colours does not apply: pure red is written as [1, 0, 0, alpha].
    double r = 0, g = 0, b = 0, a = 0;
    if (list_->GetBackgroundColor(&r, &g, &b, &a) != ERROR_OKAY)
        return Fail("Error - playList->GetBackgroundColor()\n");
    // The background is read red first.
    if (!Put(root, "background_color_normalized", Colour(r, g, b, a)))
        return Fail("Error - could not create background color array JSON object\n");
    return true;
}

// Goes through the visual tracks, checks that each keeps to one audible track, and writes the
// entries by type. An attached sound gets no entry of its own: its settings travel inside the
// video entry that owns it.
bool Writer::WriteVideoTracks(cJSON* root) {
    unsigned int highest = 0;
    if (list_->GetHighestVisualTrackIndex(&highest) != ERROR_OKAY)
        return true;  // no visual track: no "video_tracks"
    cJSON* tracks = cJSON_CreateObject();
    if (!Put(root, "video_tracks", tracks))
        return Fail("Error - could not create visualTracks JSON object\n");
    for (unsigned int t = 0; t <= highest; ++t) {
        unsigned int count = 0;
        // An empty track gets no key, and the others keep their own index: with entries on tracks
        // 0 and 2 the object has the keys "0" and "2".
        if (list_->GetNumVisualTrackEntries(t, &count) != ERROR_OKAY || count == 0)
            continue;
        // Becomes true once an entry of this track turns out to have a partner. It is known only
        // after the last entry, which is why the track object is created after the loop.
        bool attached = false;
        // The entries first: the track's flag depends on them.
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> entries(cJSON_CreateArray(), cJSON_Delete);
        if (!entries)
            return Fail("Error - could not create entries JSON object\n");
        for (unsigned int i = 0; i < count; ++i) {
            // Kept in members so that the methods called below can name the entry in their error
            // lines without taking the indices as parameters.
            track_ = t;
            index_ = i;
            Visual* visual = list_->GetPlayListEntryVisual(t, i);
            if (!visual)
                continue;
            Entry* partner = nullptr;
            // A failing getter is taken to mean that the entry has no partner; resetting the
            // pointer guards against a value left behind by the failed call.
            if (list_->GetAttachedPlayListEntry(visual, &partner) != ERROR_OKAY)
                partner = nullptr;
            bool fits = true;
            if (partner) {
                unsigned int a = 0, ai = 0;
                if (list_->GetTrackAndEntryIndicesFromInternalEntryAddress(partner, &a, &ai, true) != ERROR_OKAY)
                    return Fail("Error - Track:%dVisualEntry:%d GetTrackAndEntryIndicesFromInternalEntryAddress()\n", t,
                                i);
                // The first attached entry fixes the pair and later ones must agree with it. If
                // track 0 was paired with audio track 2, a later entry of track 0 whose partner
                // lies on audio track 3 does not fit, nor does an entry of video track 1 whose
                // partner lies on audio track 2.
                if (auto it = videoToAudio_.find(t); it != videoToAudio_.end())
                    fits = it->second == a;
                else if (auto back = audioToVideo_.find(a); back != audioToVideo_.end())
                    fits = back->second == t;
                else {
                    videoToAudio_[t] = a;
                    audioToVideo_[a] = t;
                }
                attached = true;
            } else {
                // Once the track is paired, an entry without a partner breaks the pattern, because
                // the document has a single attachment flag for the whole track and could not
                // express the exception.
                fits = videoToAudio_.count(t) == 0;
            }
            if (!fits)
                return Fail(
                    "Error - Track:%dVisualEntry:%d unexpected cadence in video/audio attachment. cannot "
                    "serialize/deserialize using simple JSON format.\n",
                    t, i);
            // Linked into `entries` straight away, so each of the returns below frees it together
            // with that array.
            cJSON* object = cJSON_CreateObject();
            if (!Put(entries.get(), nullptr, object))
                return Fail("Error - Track:%dVisualEntry:%d could not create entry JSON object\n", t, i);
            // GetType() chooses the branch, and the dynamic_cast in it then confirms the class. If
            // the two disagree the cast gives null, ok stays false and the write ends with an
            // error.
            const unsigned int type = visual->GetType();
            bool ok = false;
            // A title or solid colour has no members to describe a sound, so the only partner
            // accepted for it is a silence. For video entries WriteVideo() makes its own check.
            if (partner && type != Entry::TypeVisualVideo && partner->GetType() != Entry::TypeAudibleSilence)
                return Fail("Error - Track:%dVisualEntry:%d attached entry type:%d unexpected\n", t, i,
                            partner->GetType());
            if (type == Entry::TypeVisualSolidColor) {
                auto* colour = dynamic_cast<SolidColor*>(visual);
                ok = colour && WriteSolidColor(object, colour);
            } else if (type == Entry::TypeVisualTitle) {
                auto* title = dynamic_cast<Title*>(visual);
                ok = title && WriteTitle(object, title);
            } else if (type == Entry::TypeVisualVideo) {
                auto* video = dynamic_cast<Video*>(visual);
                ok = video && WriteVideo(object, video, partner);
            } else {
                return Fail("Error - unimplemented PlayListEntryVisual type:%d\n", type);
            }
            if (!ok)
                return Fail("Error - Track:%dVisualEntry:%d entry could not be written\n", t, i);
        }
        cJSON* track = cJSON_CreateObject();
        if (!Put(tracks, std::to_string(t).c_str(), track))
            return Fail("Error - could not create visualTrack JSON object\n");
        Number(track, "version", 1);
        Flag(track, "has_attached_audio_track", attached);
        // release() hands the array over to Put(), which either links it or frees it. With get()
        // both the unique_ptr and the tree would delete it.
        if (!Put(track, "entries", entries.release()))
            return Fail("Error - could not create entries JSON object\n");
    }
    return true;
}

// Shared by visual and audible entries; `audible` changes nothing but the wording of the error
// lines. An entry without a restriction gets no key.
bool Writer::WriteRestriction(cJSON* object, Entry* entry, bool audible) {
    Entry::TemplateRestriction restriction = Entry::TemplateRestrictionNone;
    if (entry->GetTemplateRestriction(&restriction) != ERROR_OKAY)
        return Fail("Error - Track:%d%sEntry:%d GetTemplateRestriction()\n", track_, audible ? "Audible" : "Visual",
                    index_);
    // Indexed by the enumerator's value, so the order has to follow the enum. A new restriction
    // needs a name here and a new upper bound in the check below, which keeps the index inside the
    // table.
    static const char* const names[] = {nullptr, "replacement_invalid", "replacement_required", "replacement_optional",
                                        "replacement_optional_template_source"};
    if (restriction > Entry::TemplateRestrictionReplacementOptionalTemplateSource)
        return Fail("Error - Track:%d%sEntry:%d TemplateRestriction enum unexpected:%d\n", track_,
                    audible ? "Audible" : "Visual", index_, static_cast<int>(restriction));
    if (restriction != Entry::TemplateRestrictionNone)
        String(object, "template_restriction", names[restriction]);
    return true;
}

// The placement members, each only when it differs from the entry's
// default: for a title "origin", "parallax", then the alpha flag and the
// opacity; a video has "parallax", "auto_fit", "origin", "scaling_factors"
// before them.
bool Writer::WritePlacement(cJSON* object, Visual* visual, bool video) {
    // The getters overwrite these starting values; if one of them fails, the method returns before
    // anything is written.
    double x = 0, y = 0, parallax = 0, opacity = 1, h = 1, v = 1;
    bool alpha = false;
    if (visual->GetOrigin(&x, &y) != ERROR_OKAY || visual->GetParallax(&parallax) != ERROR_OKAY ||
        visual->GetOpacity(&opacity) != ERROR_OKAY || visual->GetUseImplicitAlphaForCompositing(&alpha) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d placement getters\n", track_, index_);
    // A lambda because the origin comes at two different points of the member order: before
    // "parallax" for a title, after "auto_fit" for a video. Both coordinates are written as soon
    // as one of them is not zero.
    const auto writeOrigin = [&] {
        if (IsZero(x) && IsZero(y))
            return;
        cJSON* origin = cJSON_CreateObject();
        if (Put(object, "origin", origin)) {
            // The origin is stored as a fraction of the playlist frame: x = 192 in a frame 1920
            // wide gives 0.1. A zero dimension gives 0.0, because the division would otherwise
            // yield an infinity or NaN, which Number() refuses.
            Number(origin, "x_normalized", width_ ? x / width_ : 0.0);
            Number(origin, "y_normalized", height_ ? y / height_ : 0.0);
        }
    };
    if (!video)
        writeOrigin();
    if (!IsZero(parallax))
        Number(object, "parallax", parallax);
    if (video) {
        Visual::AutoFit fit = Visual::AutoFitFillAndCenterCrop;
        if (visual->GetAutoFit(&fit) != ERROR_OKAY)
            return Fail("Error - Track:%dVisualEntry:%d video->GetAutoFit()\n", track_, index_);
        // Three modes have a name, and the default, fill with centre crop, is expressed by leaving
        // the key out. A value outside these four fails instead of passing for the default.
        if (fit == Visual::AutoFitNone)
            String(object, "auto_fit", "none");
        else if (fit == Visual::AutoFitLetterOrPillarBox)
            String(object, "auto_fit", "letter_or_pillar_box");
        else if (fit == Visual::AutoFitAnamorphicStretch)
            String(object, "auto_fit", "anamorphic_stretch");
        else if (fit != Visual::AutoFitFillAndCenterCrop)
            return Fail("Error - Track:%dVisualEntry:%d AutoFit enum unexpected:%d\n", track_, index_,
                        static_cast<int>(fit));
        writeOrigin();
        if (visual->GetScalingFactors(&h, &v) != ERROR_OKAY)
            return Fail("Error - Track:%dVisualEntry:%d video->GetScalingFactors()\n", track_, index_);
        // The two factors go out as a pair: with h = 1 and v = 2 both are written, so the object
        // does not depend on a default for the one that is missing.
        if (!IsOne(h) || !IsOne(v)) {
            cJSON* scaling = cJSON_CreateObject();
            if (Put(object, "scaling_factors", scaling)) {
                Number(scaling, "h", h);
                Number(scaling, "v", v);
            }
        }
    }
    // Present only when set, so a missing key stands for false.
    if (alpha)
        String(object, "use_implicit_alpha_for_compositing", "true");
    if (!IsOne(opacity))
        Number(object, "opacity", opacity);
    return true;
}

// Writes the text, its style, the backplate, the placement, the fades and the restriction. The
// sizes within the style are made relative, so they do not depend on the playlist's resolution.
bool Writer::WriteTitle(cJSON* object, Title* title) {
    double whole = 0;
    std::string text, name;
    SXMediaPlayerStringAttribute style;
    // The range 0.0 to 1.0 asks for the length of the whole entry at the playlist's rate.
    if (title->GetDurationSeconds(rate_, scale_, 0.0, 1.0, &whole) != ERROR_OKAY ||
        title->GetTitleString(&text) != ERROR_OKAY || title->GetStringAttribute(&style) != ERROR_OKAY ||
        title->GetTitleName(&name) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d title getters\n", track_, index_);
    Number(object, "version", 1);
    String(object, "type", "title");
    Number(object, "playback_duration_seconds", whole);
    String(object, "title_string", text);

    std::string token, font;
    float pixelHeight = 0, outline = 0, kerning = 0, baseline = 0;
    SXMediaPlayerStringColor inner, outlineColour;
    bool individually = false;
    // A style without a token (a font outside the table) answers 5 here.
    if (style.GetOSSpecificFontToken(&token) != ERROR_OKAY)
        token.clear();
    if (style.GetFontName(&font) != ERROR_OKAY)
        font.clear();
    // Unlike the two font getters above, which have a fallback, each of these must succeed;
    // without the sizes and colours the style could not be rebuilt.
    if (style.GetPixelHeight(&pixelHeight) != ERROR_OKAY || style.GetPixelWidthOutline(&outline) != ERROR_OKAY ||
        style.GetKerning(&kerning) != ERROR_OKAY || style.GetBaselineOffset(&baseline) != ERROR_OKAY ||
        style.GetInnerColor(&inner) != ERROR_OKAY || style.GetOutlineColor(&outlineColour) != ERROR_OKAY ||
        style.GetIsIndividuallyOutlined(&individually) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d title:stringAttribute getters\n", track_, index_);
    cJSON* attribute = cJSON_CreateObject();
    if (!Put(object, "string_attribute", attribute))
        return Fail("Error - could not create string attribute JSON object\n");
    cJSON* full = cJSON_CreateObject();
    if (!Put(attribute, "full_string", full))
        return Fail("Error - could not create string attribute JSON object\n");
    // Widened once, so that the ratios below are computed in double precision.
    const double P = pixelHeight;
    Number(full, "version", 1);
    // A font of the lookup table goes out by its token; any other font by
    // the name the reader gave it (written as "Arial-Black", a font outside
    // the table would come back as another font).
    String(full, "font_name", !token.empty() ? token : !font.empty() ? font : "Arial-Black");
    // The text height is relative to the frame and the next three values are relative to the text
    // height. With P = 108 in a frame of height 1080 this gives 0.1, and an outline of 27 gives 27
    // / 108 = 0.25. A zero divisor gives 0.0 instead of a value that Number() would refuse.
    Number(full, "height_normalized", height_ ? P / height_ : 0.0);
    Number(full, "outline_width_normalized", P != 0 ? outline / P : 0.0);
    Number(full, "kerning_normalized", P != 0 ? kerning / P : 0.0);
    Number(full, "baseline_offset_normalized", P != 0 ? baseline / P : 0.0);
    if (!Put(full, "color_normalized", EntryColour(inner.red, inner.green, inner.blue, inner.alpha)) ||
        !Put(full, "outline_color_normalized",
             EntryColour(outlineColour.red, outlineColour.green, outlineColour.blue, outlineColour.alpha)))
        return Fail("Error - could not create string attribute inner color array JSON object\n");
    Flag(full, "individually_outlined", individually);

    String(object, "title_name", name);
    // Being doubles, these select the EntryColour() overload that writes the components unchanged,
    // without the detour through the shortest decimal text.
    double r = 0, g = 0, b = 0, a = 0;
    if (title->GetExplicitColorBackplateColor(&r, &g, &b, &a) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d title->GetExplicitColorBackplateColor()\n", track_, index_);
    if (!Put(object, "explicit_color_backplate_normalized", EntryColour(r, g, b, a)))
        return Fail("Error - could not create title explicit color backplate array JSON object\n");
    Flag(object, "render_explicit_color_backplate", title->GetRenderExplicitColorBackplate());
    if (!WritePlacement(object, title, false))
        return false;
    double fadeIn = 0, fadeOut = 0;
    if (title->GetFadeDuration(&fadeIn, &fadeOut) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d title->GetFadeDuration()\n", track_, index_);
    // Each fade is tested by itself, so a title that only fades out has just the one key.
    if (!IsZero(fadeIn))
        Number(object, "fade_in_duration_seconds", fadeIn);
    if (!IsZero(fadeOut))
        Number(object, "fade_out_duration_seconds", fadeOut);
    return WriteRestriction(object, title, false);
}

// A solid colour has neither placement nor fades in the document; its members are the length, the
// colour, the placeholder flag and the restriction.
bool Writer::WriteSolidColor(cJSON* object, SolidColor* colour) {
    double whole = 0, r = 0, g = 0, b = 0, a = 0;
    if (colour->GetDurationSeconds(rate_, scale_, 0.0, 1.0, &whole) != ERROR_OKAY ||
        colour->GetColor(&r, &g, &b, &a) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d solidColor getters\n", track_, index_);
    Number(object, "version", 1);
    String(object, "type", "solid_color");
    Number(object, "playback_duration_seconds", whole);
    if (!Put(object, "color_normalized", EntryColour(r, g, b, a)))
        return Fail("Error - could not create solidColor color array JSON object\n");
    // Written for both states, unlike the optional flags elsewhere that appear only when set.
    Flag(object, "is_system_owned_placeholder", colour->IsSystemOwnedPlaceholder());
    return WriteRestriction(object, colour, false);
}

// The entry's speed-ramp nodes, positions in seconds of the source.
bool Writer::WriteRamp(cJSON* object, Entry* entry, double secondsPerUnit) {
    unsigned int count = 0;
    if (entry->GetRampedSpeedNodeCount(&count) != ERROR_OKAY)
        return Fail("Error - Track:%dvisualEntry:%d GetRampedSpeedNodeCount()\n", track_, index_);
    cJSON* nodes = cJSON_CreateArray();
    if (!Put(object, "speed_ramp", nodes))
        return Fail("Error - Track:%dvisualEntry:%d create speed_ramp array\n", track_, index_);
    for (unsigned int n = 0; n < count; ++n) {
        double position = 0, speed = 0;
        if (entry->GetRampedSpeedNodeNormedPositionAndSpeed(n, &position, &speed) != ERROR_OKAY)
            return Fail("Error - Track:%dvisualEntry:%d GetRampedSpeedNodeNormedPositionAndSpeed(%d)\n", track_, index_,
                        n);
        cJSON* node = cJSON_CreateObject();
        if (!Put(nodes, nullptr, node))
            return Fail("Error - Track:%dvisualEntry:%d create speed_ramp node %d\n", track_, index_, n);
        Number(node, "version", 1);
        Number(node, "node_position_seconds", position * secondsPerUnit);
        Number(node, "node_speed_factor", speed);
    }
    return true;
}

// Writes the transition if the entry has one; having none is a success and adds no key.
bool Writer::WriteTransition(cJSON* object, Visual* visual) {
    // Between here and UnlockTransition() there must be no return. The branches below therefore
    // store their outcome in ok and run on to the unlock; an early return would leave the
    // transition locked.
    if (visual->LockTransition() != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d LockTransition()\n", track_, index_);
    bool ok = true;
    if (SXMediaPlayerPlayListEntryTransitionVisual* transition = visual->GetTransition()) {
        double seconds = 0;
        // Dissolve is the one type the document can name, so another type is an error and is not
        // silently dropped.
        if (transition->GetType() != SXMediaPlayerPlayListEntryTransition::TransitionTypeDissolve)
            ok = Fail("Error - Track:%dVisualEntry:%d transition Type enum unexpected:%d\n", track_, index_,
                      static_cast<int>(transition->GetType()));
        else if (transition->GetDurationSeconds(&seconds) != ERROR_OKAY)
            ok = Fail("Error - Track:%dVisualEntry:%d transition->GetDurationSeconds()\n", track_, index_);
        else {
            cJSON* item = cJSON_CreateObject();
            // A failed Put() leaves ok true here, but it has been recorded in lost_, and Write()
            // rejects the document for it.
            if (Put(object, "transition", item)) {
                Number(item, "version", 1);
                String(item, "type", "dissolve");
                Number(item, "duration_seconds", seconds);
            }
        }
    }
    visual->UnlockTransition();
    return ok;
}

// Writes a clip in a fixed order: timing, template scaffolding, ramp, speed and fades, the
// attached sound, the placement, then the template flags, restriction, transition, telemetry and
// effects. `partner` is the attached audible entry, or null.
bool Writer::WriteVideo(cJSON* object, Video* video, Entry* partner) {
    if (partner && partner->GetType() != Entry::TypeAudibleClipAudio && partner->GetType() != Entry::TypeAudibleSilence)
        return Fail("Error - Track:%dVisualEntry:%d attached entry type:%d unexpected\n", track_, index_,
                    partner->GetType());
    unsigned int r = 0, s = 0, F = 0;
    double in = 0, out = 1, D = 0, W = 0;
    std::string path;
    // The checks run from left to right, so s is tested right after it is read; a zero would make
    // the source length below meaningless. D is the length of the in-out window and W that of the
    // entire clip, both measured at the playlist's rate.
    if (video->GetFrameRateAndScale(&r, &s) != ERROR_OKAY || video->GetOriginalNumFrames(&F) != ERROR_OKAY || s == 0 ||
        video->GetNormalizedPointIn(&in) != ERROR_OKAY || video->GetNormalizedPointOut(&out) != ERROR_OKAY ||
        video->GetDurationSeconds(rate_, scale_, in, out, &D) != ERROR_OKAY ||
        video->GetDurationSeconds(rate_, scale_, 0.0, 1.0, &W) != ERROR_OKAY || video->GetFileName(&path) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d video timing getters\n", track_, index_);
    // The length of the source file in seconds: 240 frames at 1001/30000 give 8.008. The cast
    // comes first so that the product is formed in double; as unsigned integers, 5,000,000 * 1001
    // would already exceed 32 bits.
    const double sourceSeconds = static_cast<double>(F) * r / s;
    Number(object, "version", 1);
    String(object, "type", "video");
    String(object, "file_path", RelativePath(path));
    // The in point is a fraction of the whole clip and so is scaled by W, not by the window's
    // length D: with W = 10 and in = 0.2 it is written as 2 seconds.
    Number(object, "point_in_seconds", in * W);
    Number(object, "playback_duration_seconds", D);
    // Derived from the playlist's lock state and not from a setting of the entry.
    String(object, "terminal_point_edge_behavior", locked_ ? "shift" : "clip");
    if (locked_ && !WriteScaffolding(object, video, r, s, F, in, out))
        return false;
    // A ramp that is constantly 1 is left out. Otherwise the whole ramp is written, relative to
    // the full source, even when a locked playlist has already received the trimmed one.
    if (!video->RampedSpeedIsConstantUnitySpeedUnequivocal() && !WriteRamp(object, video, sourceSeconds))
        return false;
    double multiplier = 1;
    if (video->GetSpeedMultiplier(&multiplier) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d video->GetSpeedMultiplier()\n", track_, index_);
    if (!IsOne(multiplier))
        Number(object, "speed_factor", multiplier);
    double fadeIn = 0, fadeOut = 0;
    if (video->GetFadeDuration(&fadeIn, &fadeOut) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d video->GetFadeDuration()\n", track_, index_);
    if (!IsZero(fadeIn))
        Number(object, "fade_in_duration_seconds", fadeIn);
    if (!IsZero(fadeOut))
        Number(object, "fade_out_duration_seconds", fadeOut);
    // The attached clip audio is described by "audio_" and "mute_audio" members of the video
    // object. A partner that is no clip audio, such as a silence, gives null here and leaves no
    // trace but the track's attachment flag.
    if (auto* sound = partner ? dynamic_cast<ClipAudio*>(partner) : nullptr) {
        double gain = 1, audioIn = 0, audioOut = 0;
        if (sound->GetNormalizedMasterGain(&gain) != ERROR_OKAY ||
            sound->GetFadeDuration(&audioIn, &audioOut) != ERROR_OKAY)
            return Fail("Error - Track:%dVisualEntry:%d clipAudio getters\n", track_, index_);
        if (!IsOne(gain))
            Number(object, "audio_gain_factor", gain);
        if (sound->IsMuted())
            String(object, "mute_audio", "true");
        if (!IsZero(audioIn))
            Number(object, "audio_fade_in_duration_seconds", audioIn);
        if (!IsZero(audioOut))
            Number(object, "audio_fade_out_duration_seconds", audioOut);
    }
    if (!WritePlacement(object, video, true))
        return false;
    // The remaining flags are written only when set, so in each case a missing key stands for
    // false.
    bool swap = false;
    if (video->GetSwapChannels(&swap) != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d video->GetSwapChannels()\n", track_, index_);
    if (swap)
        String(object, "swap_channels", "true");
    // These three are asked for only in a locked playlist; in an unlocked one their state does not
    // reach the document.
    if (locked_) {
        if (video->TemplateSourceIgnoresSpeed())
            String(object, "template_source_ignores_speed", "true");
        if (video->TemplateSourceIgnoresImporterUserData())
            String(object, "TemplateSourceIgnoresImporterUserData", "true");
        if (video->TemplateEntryOptionalReplaceIgnoresSpeedRamp())
            String(object, "template_entry_optional_replace_ignores_speed_ramp", "true");
    }
    // The order here is the order of the members in the document, and && ends the write at the
    // first part that fails.
    return WriteRestriction(object, video, false) && WriteTransition(object, video) && WriteTelemetry(object, video) &&
           WriteEffects(object, video);
}

// Template-locked entries: the ramp cut to the in-out window with positions
// in seconds of the covered source, and that source's length.
bool Writer::WriteScaffolding(cJSON* object, Video* video, unsigned int r, unsigned int s, unsigned int F, double in,
                              double out) {
    // Without a ramp the source advances evenly, so the in and out points are already source
    // positions and no trimmed ramp is needed; just the covered length is written.
    const bool unity = video->RampedSpeedIsConstantUnitySpeedUnequivocal();
    double sourceIn = in, sourceOut = out;
    SXMediaPlayerNormalizedBidirectionalSpeedRamp ramp, trimmed;
    if (!unity) {
        // With a ramp, the fraction of the play time and the fraction of the source differ, so
        // both ends are mapped through the ramp. in and out themselves go to GetTrimmedRamp(),
        // while the mapped values serve for the covered length.
        if (video->GetSpeedRamp(&ramp) != ERROR_OKAY ||
            ramp.GetNormalizedSourceLocation(r, s, r, s, F, in, &sourceIn) != ERROR_OKAY ||
            ramp.GetNormalizedSourceLocation(r, s, r, s, F, out, &sourceOut) != ERROR_OKAY ||
            ramp.GetTrimmedRamp(r, s, r, s, F, in, out, &trimmed) != ERROR_OKAY)
            return Fail("Error - Track:%dvisualEntry:%d trimmed speed ramp\n", track_, index_);
    }
    // The part of the source between the two points, in seconds. With 240 frames at 1001/30000 and
    // source positions 0.25 and 0.75 it is 0.5 * 8.008 = 4.004. Evaluation starts with the double
    // difference, so the integer factors cannot overflow.
    const double covered = (sourceOut - sourceIn) * F * r / s;
    if (!unity) {
        unsigned int count = 0;
        if (trimmed.GetNodeCount(&count) != ERROR_OKAY)
            return Fail("Error - Track:%dvisualEntry:%d trimmedRamp.GetNodeCount()\n", track_, index_);
        cJSON* scaffolding = cJSON_CreateObject();
        if (!Put(object, "trimmed_speed_ramp_scaffolding", scaffolding))
            return Fail("Error - Track:%dvisualEntry:%d create trimmed_speed_ramp_scaffolding object\n", track_,
                        index_);
        Number(scaffolding, "version", 1);
        cJSON* nodes = cJSON_CreateArray();
        if (!Put(scaffolding, "speed_ramp", nodes))
            return Fail("Error - Track:%dvisualEntry:%d create trimmed speed_ramp array\n", track_, index_);
        for (unsigned int n = 0; n < count; ++n) {
            double position = 0, speed = 0;
            if (trimmed.GetNodeNormedPositionAndSpeed(n, &position, &speed) != ERROR_OKAY)
                return Fail("Error - Track:%dvisualEntry:%d GetRampedSpeedNodeNormedPositionAndSpeed(%d)\n", track_,
                            index_, n);
            cJSON* node = cJSON_CreateObject();
            if (!Put(nodes, nullptr, node))
                return Fail("Error - Track:%dvisualEntry:%d create trimmed speed_ramp node %d\n", track_, index_, n);
            Number(node, "version", 1);
            // Positions in the trimmed ramp are fractions of the covered part, so they are scaled
            // by that and not by the full source: with 4.004 s covered, a node at 0.5 lies at
            // 2.002 s.
            Number(node, "node_position_seconds", position * covered);
            Number(node, "node_speed_factor", speed);
        }
    }
    Number(object, "minimum_safe_source_duration_seconds", covered);
    return true;
}

// A failing file count is taken as "no telemetry" and is no error, whereas a count of zero that is
// read successfully still gives an object with an empty "files" array.
bool Writer::WriteTelemetry(cJSON* object, Video* video) {
    unsigned int count = 0;
    if (video->GetNumberOfTelemetryEntryFiles(&count) != ERROR_OKAY)
        return true;  // no overlay
    std::string name;
    // A missing template name is tolerated and written as an empty string; a file whose name or
    // offset cannot be read ends the write.
    if (video->GetTelemetryEntryTemplate(&name) != ERROR_OKAY)
        name.clear();
    cJSON* telemetry = cJSON_CreateObject();
    if (!Put(object, "telemetry_entry", telemetry))
        return Fail("Error - Track:%dvisualEntry:%d create telemetry_entry object\n", track_, index_);
    Number(telemetry, "version", 1);
    String(telemetry, "template_name", name);
    Flag(telemetry, "enabled", video->TelemetryRenderingIsEnabled());
    cJSON* files = cJSON_CreateArray();
    if (!Put(telemetry, "files", files))
        return Fail("Error - Track:%dvisualEntry:%d create telemetry files array\n", track_, index_);
    for (unsigned int i = 0; i < count; ++i) {
        std::string file;
        double offset = 0;
        if (video->GetTelemetryEntryFileName(i, &file) != ERROR_OKAY ||
            video->GetTelemetryEntryFileOffset(i, &offset) != ERROR_OKAY)
            return Fail("Error - Track:%dvisualEntry:%d telemetry file %d\n", track_, index_, i);
        cJSON* item = cJSON_CreateObject();
        if (!Put(files, nullptr, item))
            return Fail("Error - Track:%dvisualEntry:%d create telemetry file %d\n", track_, index_, i);
        Number(item, "version", 1);
        String(item, "file_name", file);
        Number(item, "file_offset_seconds", offset);
    }
    return true;
}

// The codec metadata as raw bytes and the optical-flow settings; the look
// model is not written.
bool Writer::WriteEffects(cJSON* object, Video* video) {
    // Kept outside the tree until the end, so that an entry without effects gets no "effects" key.
    // On the way out through an error the unique_ptr frees the array and the effects in it.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> effects(cJSON_CreateArray(), cJSON_Delete);
    if (!effects)
        return Fail("Error - Track:%dvisualEntry:%d create effects array\n", track_, index_);
    // Taken after the array exists, so the return above cannot leave the data locked. From here to
    // UnlockImporterUserData() outcomes are kept in ok and nothing returns.
    if (video->LockImporterUserData() != ERROR_OKAY)
        return Fail("Error - Track:%dVisualEntry:%d LockImporterUserData()\n", track_, index_);
    bool ok = true;
    if (SXMediaPlayerImporterUserData* data = video->ImporterUserData()) {
        // The cast may give null. The subtype is compared first and the null check follows, so
        // codec is used only when both agree.
        auto* codec = dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(data);
        if (data->GetSubtype() != SXMediaPlayerImporterUserDataSXHD::kCode)
            ok = Fail("Error - Track:%dVisualEntry:%d ImporterUserData Type enum unexpected:%d\n", track_, index_,
                      static_cast<int>(data->GetType()));
        else if (!codec)
            ok = Fail("Error - Track:%dVisualEntry:%d ImporterUserData wrong type encountered\n", track_, index_);
        else if (codec->Size() > 0) {
            cJSON* effect = cJSON_CreateObject();
            // Created before it is known whether the effect object can be linked. It has no parent
            // yet, so the failure branch below has to delete it by hand.
            cJSON* bytes = cJSON_CreateArray();
            if (!Put(effects.get(), nullptr, effect)) {
                cJSON_Delete(bytes);
                ok = Fail("Error - could not create SXMediaPlayerImporterUserDataSXHD array JSON object\n");
            } else {
                Number(effect, "version", 1);
                String(effect, "type", "kavro_sorvex_metadata_raw");
                // Read while the lock is held, because the buffer belongs to the user data. Each
                // byte becomes a number from 0 to 255 in the "data" array.
                const uint8_t* buffer = codec->Buffer();
                bool made = bytes != nullptr;
                for (uint64_t i = 0; made && i < codec->Size(); ++i)
                    made = Put(bytes, nullptr, cJSON_CreateNumber(buffer[i]));
                // The array is freed here if it could not be completed. The test below then stops
                // at !made, so Put() does not receive the pointer that was just deleted; if Put()
                // itself fails, it frees the array.
                if (!made)
                    cJSON_Delete(bytes);
                if (!made || !Put(effect, "data", bytes))
                    ok = Fail("Error - could not create SXMediaPlayerImporterUserDataSXHD intArray\n");
            }
        }
    }
    // Reached on success and failure alike, and before the optical-flow settings, which are read
    // without this lock.
    video->UnlockImporterUserData();
    if (ok && video->KronosIsEngaged()) {
        double scale = 0, strength = 0, shutter = 0, samples = 0;
        bool automatic = false;
        // The settings are read as a group before the effect is created, so a failing getter
        // leaves no partial effect in the array.
        const bool read = video->GetKronosScale(&scale) == ERROR_OKAY &&
                          video->GetKronosStrength(&strength) == ERROR_OKAY &&
                          video->GetKronosShutterTime(&shutter) == ERROR_OKAY &&
                          video->GetKronosShutterSamples(&samples) == ERROR_OKAY &&
                          video->GetKronosAutoShutterTime(&automatic) == ERROR_OKAY;
        cJSON* effect = read ? cJSON_CreateObject() : nullptr;
        if (!read || !Put(effects.get(), nullptr, effect)) {
            ok = Fail("Error - Track:%dvisualEntry:%d create kronos_optical_flow object\n", track_, index_);
        } else {
            Number(effect, "version", 1);
            String(effect, "type", "kronos_optical_flow");
            Number(effect, "scale", scale);
            Number(effect, "strength", strength);
            Number(effect, "shutter_time", shutter);
            Number(effect, "shutter_samples", samples);
            Flag(effect, "auto_shutter_time", automatic);
        }
    }
    // A null child means that no effect was added: the array is dropped and ok is returned, which
    // also covers the failures above.
    if (!ok || !effects->child)
        return ok;
    return Put(object, "effects", effects.release());
}

// A silence is described by its length alone, so the length has to be one that gives the same
// number of playlist frames when read. The frame count is fetched here and SilenceSeconds() looks
// for such a length.
bool Writer::WriteSilence(cJSON* object, Silence* silence) {
    double whole = 0;
    unsigned int frames = 0;
    if (silence->GetDurationSeconds(rate_, scale_, 0.0, 1.0, &whole) != ERROR_OKAY ||
        silence->GetTotalNumPlayListFrames(rate_, scale_, &frames) != ERROR_OKAY)
        return Fail("Error - Track:%dAudibleEntry:%d silence->GetDurationSeconds()\n", track_, index_);
    Number(object, "version", 1);
    String(object, "type", "silence");
    Number(object, "playback_duration_seconds", SilenceSeconds(silence, frames, whole));
    Flag(object, "is_system_owned_placeholder", silence->IsSystemOwnedPlaceHolder());
    return WriteRestriction(object, silence, true);
}

double Writer::SilenceSeconds(Silence* silence, unsigned int frames, double whole) const {
    // The reader makes a silence of the length's samples at 48 kHz, which
    // the playlist rounds up to whole frames: the silence's own length when
    // that keeps its frames, else the most samples that the frames hold.
    unsigned int samples = 0, sampleRate = 0;
    // Tried in order: the exact length the silence has at its own sample rate, if that can be
    // read, then the length derived from its whole frames.
    std::vector<double> candidates;
    if (silence->GetAudioDuration(&samples) == ERROR_OKAY && silence->GetAudioSampleRate(&sampleRate) == ERROR_OKAY &&
        sampleRate != 0)
        candidates.push_back(static_cast<double>(samples) / sampleRate);
    const double rate = kavro::document::kSilenceSampleRate;
    // Rounding down keeps the samples within the frames. One frame of 1001/30000 s holds 1601.6
    // samples at 48 kHz: 1601 still fill one frame, whereas 1602 would be rounded up to two.
    candidates.push_back(std::floor(whole * rate) / rate);
    // Each candidate is tested by an actual round trip: a temporary silence is made from it, given
    // the playlist's rate, and its frame count compared with the wanted one. The unique_ptr frees
    // it on each pass, and the first match is returned.
    for (double seconds : candidates) {
        unsigned int read = 0, readFrames = 0;
        if (!kavro::document::SilenceSamples(seconds, &read))
            continue;
        // As the reader makes it and the playlist takes it in.
        std::unique_ptr<Silence> back(Silence::Create(read, kavro::document::kSilenceSampleRate));
        if (back && back->SetVideoFrameRateAndScale(rate_, scale_) == ERROR_OKAY &&
            back->GetTotalNumPlayListFrames(rate_, scale_, &readFrames) == ERROR_OKAY && readFrames == frames)
            return seconds;
    }
    return whole;
}

// Works in the file's own time: in and out are fractions of the audio file's length, and the
// playlist's rate plays no part.
bool Writer::WriteStandalone(cJSON* object, Standalone* audio) {
    unsigned int samples = 0, fileRate = 0;
    double in = 0, out = 1, gain = 1, fadeIn = 0, fadeOut = 0;
    std::string path;
    // fileRate is tested right after it has been read, since the length below divides by it.
    if (audio->GetAudioDuration(&samples) != ERROR_OKAY || audio->GetAudioSampleRate(&fileRate) != ERROR_OKAY ||
        fileRate == 0 || audio->GetNormalizedPointIn(&in) != ERROR_OKAY ||
        audio->GetNormalizedPointOut(&out) != ERROR_OKAY || audio->GetFileName(&path) != ERROR_OKAY ||
        audio->GetFadeDuration(&fadeIn, &fadeOut) != ERROR_OKAY || audio->GetNormalizedMasterGain(&gain) != ERROR_OKAY)
        return Fail("Error - Track:%dAudibleEntry:%d standaloneAudio getters\n", track_, index_);
    // 480000 samples at 48000 per second give L = 10. With in = 0.25 and out = 0.75 the entry
    // starts at 2.5 s and plays for 5 s.
    const double L = static_cast<double>(samples) / fileRate;
    Number(object, "version", 1);
    String(object, "type", "standalone_audio");
    String(object, "file_path", RelativePath(path));
    Number(object, "point_in_seconds", in * L);
    Number(object, "playback_duration_seconds", (out - in) * L);
    // Fixed for standalone audio, whereas a video entry switches to "shift" in a locked playlist.
    String(object, "terminal_point_edge_behavior", "clip");
    if (!IsZero(fadeIn))
        Number(object, "fade_in_duration_seconds", fadeIn);
    if (!IsZero(fadeOut))
        Number(object, "fade_out_duration_seconds", fadeOut);
    if (!IsOne(gain))
        Number(object, "audio_gain_factor", gain);
    return WriteRestriction(object, audio, true);
}

// Works in two passes. The first compares the audible entries with the pairing recorded by
// WriteVideoTracks() and collects the free tracks; the second writes those. Nothing is added to
// the document until the check has gone through all tracks.
bool Writer::WriteAudioTracks(cJSON* root) {
    unsigned int highest = 0;
    if (list_->GetHighestAudibleTrackIndex(&highest) != ERROR_OKAY)
        return Fail("Error - playList->GetHighestAudibleTrackIndex()\n");
    for (unsigned int a = 0; a <= highest; ++a) {
        unsigned int count = 0;
        if (list_->GetNumAudibleTrackEntries(a, &count) != ERROR_OKAY)
            continue;
        for (unsigned int i = 0; i < count; ++i) {
            Audible* audible = list_->GetPlayListEntryAudible(a, i);
            if (!audible)
                continue;
            Entry* partner = nullptr;
            if (list_->GetAttachedPlayListEntry(audible, &partner) != ERROR_OKAY)
                partner = nullptr;
            bool fits = true;
            if (partner) {
                unsigned int v = 0, vi = 0;
                if (list_->GetTrackAndEntryIndicesFromInternalEntryAddress(partner, &v, &vi, true) != ERROR_OKAY)
                    return Fail("Error - Track:%dAudibleEntry:%d GetTrackAndEntryIndicesFromInternalEntryAddress()\n",
                                a, i);
                fits = audioToVideo_.count(a) == 0 || v == a;
            } else if (audioToVideo_.count(a)) {
                // The track is paired with a video track, so an entry standing alone on it has no
                // place: paired tracks are not written under "audio_tracks", and the entry would
                // be lost.
                fits = false;
            } else {
                standalone_.insert(a);
            }
            if (!fits)
                return Fail(
                    "Error - Track:%dAudibleEntry:%d unexpected cadence in video/audio attachment. cannot "
                    "serialize/deserialize using simple JSON format.\n",
                    a, i);
        }
    }
    // Without free tracks the "audio_tracks" key is left out altogether.
    if (standalone_.empty())
        return true;
    cJSON* tracks = cJSON_CreateObject();
    if (!Put(root, "audio_tracks", tracks))
        return Fail("Error - could not create audioTracks JSON object\n");
    // Free tracks are numbered from the lowest one, with gaps kept: if tracks 2 and 4 are free,
    // they are written as "0" and "2".
    const unsigned int first = *standalone_.begin();
    for (unsigned int a : standalone_) {
        unsigned int count = 0;
        if (list_->GetNumAudibleTrackEntries(a, &count) != ERROR_OKAY || count == 0)
            continue;
        cJSON* track = cJSON_CreateObject();
        if (!Put(tracks, std::to_string(a - first).c_str(), track))
            return Fail("Error - could not create audioTrack JSON object\n");
        Number(track, "version", 1);
        cJSON* entries = cJSON_CreateArray();
        if (!Put(track, "entries", entries))
            return Fail("Error - could not create entries JSON object\n");
        for (unsigned int i = 0; i < count; ++i) {
            // track_ holds the playlist's own index and not the renumbered one, so the error lines
            // name the track as the playlist knows it.
            track_ = a;
            index_ = i;
            Audible* audible = list_->GetPlayListEntryAudible(a, i);
            if (!audible)
                continue;
            unsigned int start = 0, duration = 0;
            if (list_->GetEntryStartAndDurationActualAudible(a, i, &start, &duration, true) != ERROR_OKAY)
                return Fail("Error - Track:%daudibleEntry:%d GetEntryStartAndDurationActualAudible()\n", a, i);
            cJSON* object = cJSON_CreateObject();
            if (!Put(entries, nullptr, object))
                return Fail("Error - Track:%dAudibleEntry:%d could not create entry JSON object\n", a, i);
            const unsigned int type = audible->GetType();
            bool ok = false;
            // Silence and standalone audio are the two types a free track can hold in the
            // document. A clip audio belongs to its video, so one found here ends the write as
            // unimplemented.
            if (type == Entry::TypeAudibleSilence) {
                auto* silence = dynamic_cast<Silence*>(audible);
                ok = silence && WriteSilence(object, silence);
            } else if (type == Entry::TypeAudibleStandaloneAudio) {
                auto* audio = dynamic_cast<Standalone*>(audible);
                ok = audio && WriteStandalone(object, audio);
            } else {
                return Fail("Error - unimplemented PlayListEntryVisual type:%d\n", type);
            }
            if (!ok)
                return Fail("Error - Track:%dAudibleEntry:%d entry could not be written\n", a, i);
        }
    }
    return true;
}

}  // namespace

// Entry point that chooses the writer by method. The caller owns the returned tree and frees it
// with cJSON_Delete(). Null means a missing argument, a method that matches none of the three, or
// a failed write; the first two are not reported here, even in verbose mode.
cJSON* Serialization::CreateJSON_CJSON(SXMediaPlayerPlayList* playList, const char* method, const char* pathBase,
                                       bool verbose) {
    if (!playList || !method)
        return nullptr;
    if (method == playListInterpretationMethod_reinterpret || method == playListInterpretationMethod_templateEDLUser)
        return CreateJSON_reinterpret_CJSON(playList, method, pathBase, verbose);
    if (method == playListInterpretationMethod_templateEDLSource)
        return CreateJSON_templateEDLSource_CJSON(playList, method, pathBase, verbose);
    return nullptr;
}

// Produces the same document as the reinterpret method; the template-specific members depend on
// the playlist's lock state, not on the method.
cJSON* Serialization::CreateJSON_templateEDLSource_CJSON(SXMediaPlayerPlayList* playList, const char* method,
                                                         const char* pathBase, bool verbose) {
    return CreateJSON_reinterpret_CJSON(playList, method, pathBase, verbose);
}

// The method is accepted but not used. The null check is repeated because this function can be
// reached without passing through CreateJSON_CJSON().
cJSON* Serialization::CreateJSON_reinterpret_CJSON(SXMediaPlayerPlayList* playList, const char* /*method*/,
                                                   const char* pathBase, bool verbose) {
    if (!playList) {
        if (verbose)
            std::printf("CreateJSON_reinterpret_CJSON called w/o supplying valid playlist argument\n");
        return nullptr;
    }
    // A new Writer for each call, so no track pairing or failure key carries over from an earlier
    // document.
    return Writer(playList, pathBase, verbose).Write();
}
