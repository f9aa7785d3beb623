// The abstract base of every clip on a playlist track, visual or audible:
// the trim points in and out as fractions of the entry's whole
// speed-adjusted length, its identity and index, its original length, its
// own speed ramp and the template alternate ramp that applies while a story
// template overrides the speed, the template restriction, the lock that
// guards the entry's transition, and the entry's persisted form.
//
// Ownership: entries are made on the heap by the kinds' factories and owned
// by their playlist (or the factory's caller); they are destroyed through
// the virtual destructor and copied by value. The entry owns its two ramps.
//
// Threading: not synchronised, except for the ramps (each locks itself) and
// the transition lock, which brackets reading or replacing the transition
// that the visual and audible kinds attach. Everything else is serialised by
// the playlist's locks.
//
// Positions: points, ramp positions and cached points are fractions 0..1 of
// the entry's whole length at its speed. The rate and scale arguments of the
// speed operations are the playlist's time base (time units per frame and per
// second); the entry's own rate, scale and frame count come from its kind.
#pragma once

#include <pthread.h>

#include <string>

#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

struct SXMediaPlayerPlayListEntryVisualizationAsset;

class SXMediaPlayerPlayListEntry : public SXMediaPlayerSerializable {
public:
    using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;

    // Entry kinds: 1 to 5 are visual, 6 to 9 audible.
    enum Type : unsigned int {
        TypeNone = 0,
        TypeVisual = 1,
        TypeVisualVideo = 2,
        TypeVisualTitle = 3,
        TypeVisualSolidColor = 4,
        TypeVisualStillImageSet = 5,
        TypeAudible = 6,
        TypeAudibleClipAudio = 7,
        TypeAudibleStandaloneAudio = 8,
        TypeAudibleSilence = 9,
    };

    // What a story template says about the entry; 1, 2 and 4 make it a
    // template source.
    enum TemplateRestriction : unsigned int {
        TemplateRestrictionNone = 0,
        TemplateRestrictionReplacementInvalid = 1,
        TemplateRestrictionReplacementRequired = 2,
        TemplateRestrictionReplacementOptional = 3,
        TemplateRestrictionReplacementOptionalTemplateSource = 4,
    };

    // How an entry takes over a template entry's properties: 1 and 2 honour
    // the template's speed-ignoring rules, 3 takes its own trim points.
    enum ReplaceType : unsigned int {
        ReplaceTypeNone = 0,
        ReplaceTypeHonourSpeedRules = 1,
        ReplaceTypeHonourSpeedRulesAlternate = 2,
        ReplaceTypeTemplatePoints = 3,
    };

    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntry";
    static constexpr unsigned int kCurrentVersion = 3;
    // The persisted keys; an older index-map node numbers them 1025 upward.
    static constexpr int kKeyCount = 15;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "EntryIndex",
        "PointIn",
        "PointOut",
        "PointInNonStoryboardStyleTransitionAbstracted",
        "PointOutNonStoryboardStyleTransitionAbstracted",
        "NumFrames",
        "GUID",
        "RampedSpeed",
        "TemplateRestriction",
        "TemplateSourceIgnoresSpeed",
        "TemplateEntryOptionalReplaceIgnoresSpeedRamp",
        "RampedSpeedTemplateAlternate",
        "RampedSpeedCachedPointIn",
        "RampedSpeedCachedPointOut",
        "PointInOrg",
    };

    SXMediaPlayerPlayListEntry();
    // A new GUID and lock; the rest copied from a valid source.
    SXMediaPlayerPlayListEntry(const SXMediaPlayerPlayListEntry& other);
    // Copies the values and the validity; keeps this entry's GUID and lock.
    SXMediaPlayerPlayListEntry& operator=(const SXMediaPlayerPlayListEntry& other);
    // Compares points, frame count, ramps, restriction, template flags and
    // cached points (not the index, GUID or validity).
    bool operator==(const SXMediaPlayerPlayListEntry& other) const;
    ~SXMediaPlayerPlayListEntry() override = 0;

    // Writes the property map at version 3. Returns 0; 2 for null; 6 when a
    // child cannot be made (node unchanged); a ramp's failure (node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null or a foreign tag (entry unchanged), else 0 with the
    // validity flag telling whether the node was read.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    virtual Type GetType() const = 0;

    bool IsValid() const { return valid_; }
    unsigned int GetEntryIndex() const { return entryIndex_; }
    void SetEntryIndex(unsigned int index) { entryIndex_ = index; }
    const SXMediaPlayerCrossPlatformGUID& GetGUID() const { return guid_; }

    // Points. Frame-index forms: 2 for an index not below the original frame
    // count; the index over the total frame count T (0 when T is 0); the
    // getters give T x point, snapped to a whole frame within 1e-9.
    virtual SXMediaPlayerError::Type SetFrameIndexPointIn(unsigned int index);
    virtual SXMediaPlayerError::Type GetFrameIndexPointIn(unsigned int* index);
    virtual SXMediaPlayerError::Type SetFrameIndexPointOut(unsigned int index);
    virtual SXMediaPlayerError::Type GetFrameIndexPointOut(unsigned int* index);
    // 4 for a point in after the point out (or out before in); no range check.
    virtual SXMediaPlayerError::Type SetNormalizedPointIn(double point);
    virtual SXMediaPlayerError::Type GetNormalizedPointIn(double* point);
    virtual SXMediaPlayerError::Type SetNormalizedPointOut(double point);
    virtual SXMediaPlayerError::Type GetNormalizedPointOut(double* point);
    // 2 outside 0..1.
    virtual SXMediaPlayerError::Type SetNormalizedPointInOrg(double point);
    virtual SXMediaPlayerError::Type GetNormalizedPointInOrg(double* point);

    // Node edits of the own ramp; the ramp's status.
    virtual SXMediaPlayerError::Type AddRampedSpeedNode(unsigned int index);
    virtual SXMediaPlayerError::Type SetRampedSpeedNodeNormedPosition(unsigned int index, double position);
    virtual SXMediaPlayerError::Type SetRampedSpeedNodeSpeed(unsigned int index, double speed);
    virtual SXMediaPlayerError::Type SetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double position,
                                                                              double speed);
    virtual SXMediaPlayerError::Type GetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double* position,
                                                                              double* speed);
    virtual SXMediaPlayerError::Type RemoveRampedSpeedNode(unsigned int index);
    virtual SXMediaPlayerError::Type GetRampedSpeedNodeCount(unsigned int* count);
    virtual SXMediaPlayerError::Type ResetRampedSpeedToDefault();
    // Assigns both ramps, cached points and template flags without checks.
    virtual SXMediaPlayerError::Type SetRampedSpeed(const Ramp& ramp, const Ramp& alternate, double cachedIn,
                                                    double cachedOut, bool sourceIgnoresSpeed,
                                                    bool optionalReplaceIgnoresSpeedRamp);

    // Speed tests on the active ramp (the alternate one while a template
    // override holds); the "Unequivocal" forms on the own ramp.
    virtual bool RampedSpeedIsNontrivial();
    virtual bool RampedSpeedIsTrivial();
    virtual bool RampedSpeedIsConstantUnitySpeed();
    virtual bool RampedSpeedIsTrivialUnequivocal();
    virtual bool RampedSpeedIsConstantUnitySpeedUnequivocal();

    // 2 for a speed below 1e-9; the own ramp becomes that constant speed in
    // its direction.
    virtual SXMediaPlayerError::Type SetSpeed(double speed);
    // 2 for null; 4 when the own ramp has more than one node.
    virtual SXMediaPlayerError::Type GetSpeed(double* speed);
    virtual SXMediaPlayerError::Type SetSpeedMultiplier(double multiplier);
    virtual SXMediaPlayerError::Type GetSpeedMultiplier(double* multiplier);
    // Reverses both ramps. Returns 0.
    virtual SXMediaPlayerError::Type ReverseRampedSpeed();
    // 2 for null; copies the own ramp.
    virtual SXMediaPlayerError::Type GetSpeedRamp(Ramp* ramp);

    // Window queries on the active ramp with the entry's frame data (5 when
    // it cannot be had) and the playlist's rate and scale.
    virtual SXMediaPlayerError::Type GetSpeedBoundingNodeIndices(unsigned int pr, unsigned int ps, bool insert,
                                                                 unsigned int* first, unsigned int* last);
    virtual SXMediaPlayerError::Type GetSpeedExtentOfNormedSourceCoverageBetweenNodes(unsigned int pr, unsigned int ps,
                                                                                      unsigned int first, double last,
                                                                                      double* low, double* high);
    virtual SXMediaPlayerError::Type GetExtentOfNormedSourceCoverage(unsigned int pr, unsigned int ps, double* low,
                                                                     double* high);
    // Window edits: 4 while the entry is a template source that ignores
    // speed; the ramp's 38 and 39 count as success and the new window
    // becomes the points. Returns 0 or the failing step's status.
    virtual SXMediaPlayerError::Type TransposeSpeedWindow(unsigned int pr, unsigned int ps, double in, double out,
                                                          double delta, Ramp::WindowTranspositionType type);
    virtual SXMediaPlayerError::Type TransposeSpeedWindow(unsigned int pr, unsigned int ps, double delta,
                                                          Ramp::WindowTranspositionType type);
    virtual SXMediaPlayerError::Type SetSpeedMultiplierMaintainingWindowDuration(unsigned int pr, unsigned int ps,
                                                                                 double in, double out,
                                                                                 double multiplier,
                                                                                 Ramp::WindowScaleType type);
    virtual SXMediaPlayerError::Type SetSpeedMultiplierMaintainingWindowDuration(unsigned int pr, unsigned int ps,
                                                                                 double multiplier,
                                                                                 Ramp::WindowScaleType type);

    // Location edits on the own ramp, whatever the template rules say.
    virtual SXMediaPlayerError::Type SetSpeedAtNormalizedSourceLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                                   double location, double speed);
    virtual SXMediaPlayerError::Type GetSpeedAtNormalizedSourceLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                                   double location, double* speed);
    virtual SXMediaPlayerError::Type RemoveNodeAtNormalizedSourceLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                                     double location);
    virtual SXMediaPlayerError::Type GetNormalizedSourceLocationOfNextSpeedNodeUnequivocal(unsigned int pr,
                                                                                           unsigned int ps,
                                                                                           double location,
                                                                                           int direction, double* next);
    virtual bool NormalizedSourceLocationIsSpeedNodeUnequivocal(unsigned int pr, unsigned int ps, double location);
    virtual SXMediaPlayerError::Type SetSpeedAtNormalizedRampedLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                                   double location, double speed);
    virtual SXMediaPlayerError::Type GetSpeedAtNormalizedRampedLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                                   double location, double* speed);
    virtual SXMediaPlayerError::Type RemoveNodeAtNormalizedRampedLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                                     double location);
    virtual SXMediaPlayerError::Type GetNormalizedRampedLocationOfNextSpeedNodeUnequivocal(unsigned int pr,
                                                                                           unsigned int ps,
                                                                                           double location,
                                                                                           int direction, double* next);
    virtual bool NormalizedRampedLocationIsSpeedNodeUnequivocal(unsigned int pr, unsigned int ps, double location);

    // Template flags.
    // 4 unless the entry is restricted as a template source (1, 2, 4).
    virtual SXMediaPlayerError::Type SetTemplateSourceIgnoresSpeed(bool ignores);
    virtual bool TemplateSourceIgnoresSpeed();
    // Valid, the flag set and the entry a template source.
    virtual bool TemplateSourceIgnoresSpeedConditional();
    virtual SXMediaPlayerError::Type SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(unsigned int pr, unsigned int ps,
                                                                                     bool ignores);
    // The window in and out; the two following values are not used here.
    virtual SXMediaPlayerError::Type SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(unsigned int pr, unsigned int ps,
                                                                                     double in, double out,
                                                                                     double unusedIn, double unusedOut,
                                                                                     bool updatePoints, bool ignores);
    virtual bool TemplateEntryOptionalReplaceIgnoresSpeedRamp();
    virtual bool TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();

    // Point in becomes 1 - point out and point out 1 - point in. Returns 0.
    virtual SXMediaPlayerError::Type InvertTerminalPointPolarity();
    // Clears the record and names this entry and its restriction in it.
    // Returns 0; 2 for a null record.
    virtual SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                                SXMediaPlayerEnums::ColorSpace colorSpace,
                                                                SXMediaPlayerEnums::BitDepth bitDepth,
                                                                unsigned int numStreams, bool imageWanted,
                                                                SXMediaPlayerPlayListEntryVisualizationAsset* asset);
    // Returns 0.
    virtual SXMediaPlayerError::Type ReleaseEntryVisualizationAsset(
        SXMediaPlayerPlayListEntryVisualizationAsset* asset);

    // Takes over the speed, points and template flags of template entry t.
    // Returns 0; 2 for null or invalid t or a type outside 1..3; a step's
    // failure (the entry then unchanged).
    virtual SXMediaPlayerError::Type AssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr,
                                                               unsigned int ps, ReplaceType type);
    // Whether the take-over would succeed; `fit` (optional) 1.0 or 0.0.
    virtual bool CanAssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr, unsigned int ps,
                                              double* fit, ReplaceType type);
    // Stores any value; a value that is not a template source clears
    // "template source ignores speed". Returns 0.
    virtual SXMediaPlayerError::Type SetTemplateRestriction(TemplateRestriction restriction);
    virtual SXMediaPlayerError::Type GetTemplateRestriction(TemplateRestriction* restriction);
    virtual bool IsTemplateSource();

    // Returns 0, 1 when invalid.
    virtual SXMediaPlayerError::Type LockTransition();
    virtual SXMediaPlayerError::Type UnlockTransition();
    virtual bool HasTransition();

    // 2 outside 0..1; 4 for in after out.
    virtual SXMediaPlayerError::Type SetRampedSpeedCachedPointIn(double point);
    virtual SXMediaPlayerError::Type GetRampedSpeedCachedPointIn(double* point);
    virtual SXMediaPlayerError::Type SetRampedSpeedCachedPointOut(double point);
    virtual SXMediaPlayerError::Type GetRampedSpeedCahcedPointOut(double* point);

    // Prints the points to standard output. Returns 0.
    virtual SXMediaPlayerError::Type DebugOutput();

    // 2 unless 0 <= in <= out <= 1 and the first two outputs are given; writes
    // in and out to the first two and, when given, the last two.
    SXMediaPlayerError::Type RecommendNewTerminalPoints(double in, double out, double* newIn, double* newOut,
                                                        double* otherIn, double* otherOut);

    static bool IsAudibleEntry(SXMediaPlayerPlayListEntry* entry);
    static bool IsVisualEntry(SXMediaPlayerPlayListEntry* entry);
    // The restriction's name, "unknown" beyond 4.
    static std::string TemplateRestrictionStr(TemplateRestriction restriction);
    // The part after the last '/' or '\'. Returns 0; 2 for a null output.
    static SXMediaPlayerError::Type LongFileNameToShortFileName(const std::string& path, std::string* name);
    // The sample count that keeps a clip's audio as long as its video: kept
    // when the audio ends inside the last video frame, else frames x samples
    // per frame. Returns 0; 2 when both outputs are null.
    static SXMediaPlayerError::Type GetEqualizedVideoAndAudioDurations(unsigned int frames, unsigned int rate,
                                                                       unsigned int scale, unsigned int samples,
                                                                       unsigned int sampleRate, unsigned int* framesOut,
                                                                       unsigned int* samplesOut);

protected:
    // A clipboard item keeps the identity of what was copied: its copies
    // take the originals' GUIDs.
    friend class SXMediaPlayerClipboardRepresentationPlayListEntry;

    // The entry's own rate and scale (time units per frame and per second)
    // and original frame count, as the speed ramps need them. Returns 0, or
    // 5 for an entry that is neither visual nor audible.
    virtual SXMediaPlayerError::Type GetFrameData(unsigned int* rate, unsigned int* scale, unsigned int* frames);
    // The entry's total frame count at the playlist's rate and scale, which
    // the frame-index points are fractions of. Returns 0 or the step's
    // failure; 5 here.
    virtual SXMediaPlayerError::Type GetTotalFrameCountForPoints(unsigned int* total);

    // Writes the base part into `node` (used by the kinds under "BaseClass").
    SXMediaPlayerError::Type SerializeEntry(SXMediaPlayerSerializationObject* node);
    // The ramp that the speed tests and window queries use.
    Ramp& ActiveRamp();
    // The ramp that maps playlist frames to source frames: the template
    // alternate one while either raw template flag is set.
    Ramp& EffectiveRamp();

    unsigned int entryIndex_ = 0;
    double pointIn_ = 0.0;
    double pointOut_ = 1.0;
    double pointInOrg_ = 0.0;
    double pointInAbstracted_ = 0.0;
    double pointOutAbstracted_ = 1.0;
    unsigned int numFrames_ = 0;
    SXMediaPlayerCrossPlatformGUID guid_;
    pthread_mutex_t transitionLock_;
    bool transitionLockReady_ = false;
    Ramp rampedSpeed_;
    Ramp rampedSpeedTemplateAlternate_;
    double cachedPointIn_ = 0.0;
    double cachedPointOut_ = 1.0;
    TemplateRestriction templateRestriction_ = TemplateRestrictionNone;
    bool templateSourceIgnoresSpeed_ = false;
    bool templateEntryOptionalReplaceIgnoresSpeedRamp_ = false;
    bool valid_ = false;

private:
    // A playlist that reads or converts entries gives its placed copies the
    // identity of the entries they were made from.
    friend class SXMediaPlayerPlayList;

    void CopyValues(const SXMediaPlayerPlayListEntry& other);
    template <typename Op>
    SXMediaPlayerError::Type WithFrameData(Op op);
    template <typename Op>
    SXMediaPlayerError::Type EditWindow(Op op);
    // The take-over on copies; `commit` stores the result. `strictType`
    // makes type 2 honour the speed rules like type 1.
    SXMediaPlayerError::Type TakeOver(SXMediaPlayerPlayListEntry* t, unsigned int pr, unsigned int ps, ReplaceType type,
                                      bool rulesForType2, bool commit);
};
