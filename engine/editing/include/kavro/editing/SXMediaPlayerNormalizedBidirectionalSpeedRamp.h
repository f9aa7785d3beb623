// The speed ramp of a clip: nodes of (normalized source position, speed);
// between two nodes the speed changes linearly in playback time, after the
// last node it stays. A ramp plays forward (first node at 0) or reversed
// (first node at 1); a multiplier scales every speed. The ramp answers, for a
// rate context (source rate and scale, playlist rate and scale, source
// duration in source frames), how long the clip plays and which source frame
// a playback frame shows, through a segment cache kept per rate context.
//
// A value type (copy, assignment, equality). Threading: each ramp has its own
// non-recursive mutex; every public operation holds it for its whole run, the
// `Unsynced` twins assume the caller holds it. Assignment locks this ramp,
// then the other.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

struct SXMediaPlayerNormalizedBidirectionalSpeedRampNode {
    double normedPosition;
    double speed;  // without the multiplier
};

struct SXMediaPlayerNormalizedBidirectionalSpeedRampNodeCache {
    double playbackFramesToNextNode;
    double normedPosition;
    double speed;  // as stored, without the multiplier
    double speedSlope;
};

class SXMediaPlayerNormalizedBidirectionalSpeedRamp : public SXMediaPlayerSerializable {
public:
    // Status of a playback frame beyond the last source frame (not a named
    // status code).
    static constexpr SXMediaPlayerError::Type kBeyondTheEnd = static_cast<SXMediaPlayerError::Type>(44);
    static constexpr unsigned int kCurrentVersion = 2;

    // How a window is rebuilt: 0 rebuilds the ramp, 1 and 2 are not
    // implemented, any other value only reports the window.
    enum WindowTranspositionType : int { WindowTranspositionTypeRebuild = 0 };
    enum WindowScaleType : int { WindowScaleTypeRebuild = 0 };

    SXMediaPlayerNormalizedBidirectionalSpeedRamp();
    SXMediaPlayerNormalizedBidirectionalSpeedRamp(const SXMediaPlayerNormalizedBidirectionalSpeedRamp& other);
    SXMediaPlayerNormalizedBidirectionalSpeedRamp& operator=(
        const SXMediaPlayerNormalizedBidirectionalSpeedRamp& other);
    // True when the nodes and the multiplier are equal (or either is invalid).
    bool operator==(const SXMediaPlayerNormalizedBidirectionalSpeedRamp& other) const;
    ~SXMediaPlayerNormalizedBidirectionalSpeedRamp() override = default;

    // Returns 0; 2 for null; a failure of building the node; 5 when a key
    // cannot be inserted.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 0; 2 for null or a foreign class name; 5 for an unknown version,
    // a malformed form, or a speed or multiplier that is not above 0; 1 for a
    // missing node key. The ramp is valid afterwards exactly when 0.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // Copies nodes, cache, multiplier and window, not the version. Returns 0,
    // 2 when the other ramp is not valid.
    SXMediaPlayerError::Type CopyUnsynced(const SXMediaPlayerNormalizedBidirectionalSpeedRamp& other);

    bool IsValid() const { return valid_; }
    // The format version: 2 for a new ramp, the stored one after reading.
    unsigned int GetVersion() const;
    void SetVersion(unsigned int version);

    // Node editing. Each returns 0, 1 when not valid, 2 for an index that is
    // not a node (or a speed not above 0, a position refused for node 0), 5
    // for a position equal to a neighbour's.
    SXMediaPlayerError::Type AddNode(unsigned int index);
    SXMediaPlayerError::Type AddNodeUnsynced(unsigned int index);
    SXMediaPlayerError::Type RemoveNode(unsigned int index);
    SXMediaPlayerError::Type SetNodeNormedPosition(unsigned int index, double position);
    SXMediaPlayerError::Type SetNodeSpeed(unsigned int index, double speed);
    SXMediaPlayerError::Type SetNodeNormedPositionAndSpeed(unsigned int index, double position, double speed);
    SXMediaPlayerError::Type GetNodeNormedPositionAndSpeed(unsigned int index, double* position, double* speed);
    SXMediaPlayerError::Type GetNodeCount(unsigned int* count);

    SXMediaPlayerError::Type GetSpeedMultiplier(double* value);
    SXMediaPlayerError::Type SetSpeedMultiplier(double value);
    SXMediaPlayerError::Type ReverseDirection();
    SXMediaPlayerError::Type ResetToDefault();
    SXMediaPlayerError::Type ResetToDefaultMaintainingDirection();
    // Leaves the ramp without nodes (mappings then answer 5).
    SXMediaPlayerError::Type Clear();
    bool RepresentsNontrivialSpeedRamp();
    bool RepresentsConstantUnitySpeed();
    bool IsUnidirectionalUnsynced() const;

    // Mapping operations: the rate context first. Each returns 1 when not
    // valid, 2 for a null output, a zero rate or scale or a zero duration,
    // 5 for a ramp without nodes, a zero total or a location in no segment.
    SXMediaPlayerError::Type GetRampedDuration(unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames,
                                               double in, double out, unsigned int* duration);
    SXMediaPlayerError::Type GetRampedDurationReal(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                   double frames, double in, double out, double* duration,
                                                   bool atLeastOneFrame);
    SXMediaPlayerError::Type GetRampedDurationRealUnsynced(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                           double frames, double in, double out, double* duration,
                                                           bool atLeastOneFrame);
    // Also 44 when the playback frame lies beyond the last one.
    SXMediaPlayerError::Type GetSourceFrameIndexReal(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                     double frames, double in, double out, double playbackFrame,
                                                     double* sourceFrame);
    SXMediaPlayerError::Type GetSourceFrameIndexRealUnsynced(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                             double frames, double in, double out, double playbackFrame,
                                                             double* sourceFrame);
    // Also 2 when the frame does not fit 32 bits.
    SXMediaPlayerError::Type GetSourceFrameIndex(unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames,
                                                 double in, double out, double playbackFrame,
                                                 unsigned int* sourceFrame);
    SXMediaPlayerError::Type GetSourceFrameIndexAllowingSubframes(unsigned rate, unsigned scale, unsigned pr,
                                                                  unsigned ps, double frames, double location,
                                                                  unsigned int* sourceFrame);
    SXMediaPlayerError::Type GetNormalizedSourceLocation(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                         double frames, double location, double* sourceLocation);
    SXMediaPlayerError::Type GetNormalizedSourceLocationUnsynced(unsigned rate, unsigned scale, unsigned pr,
                                                                 unsigned ps, double frames, double location,
                                                                 double* sourceLocation);
    // Also 4 when the ramp is not unidirectional.
    SXMediaPlayerError::Type GetNormalizedRampedLocation(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                         double frames, unsigned int sourceFrame, double* location);
    SXMediaPlayerError::Type GetNormalizedRampedLocationUsingNormalizedSourceLocation(unsigned rate, unsigned scale,
                                                                                      unsigned pr, unsigned ps,
                                                                                      double frames,
                                                                                      double sourceLocation,
                                                                                      double* location);
    SXMediaPlayerError::Type GetNormalizedRampedLocationUsingNormalizedSourceLocationUnsynced(
        unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double sourceLocation,
        double* location);
    static SXMediaPlayerError::Type GetPlaybackDurationReal(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                            double frames, double speed, double* playbackFrames);
    static SXMediaPlayerError::Type GetSourceDeltaReal(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                       double frames, double speed, double playbackFrames,
                                                       double* sourceFrames);
    SXMediaPlayerError::Type GetTotalPlaybackFramesUpToNode(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                            double frames, unsigned int node, double* playbackFrames);

    SXMediaPlayerError::Type GetSpeedAtNormalizedSourceLocation(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                                double frames, double sourceLocation, double* speed);
    SXMediaPlayerError::Type GetSpeedAtNormalizedRampedLocation(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                                double frames, double location, double* speed);
    SXMediaPlayerError::Type SetSpeedAtNormalizedSourceLocation(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                                double frames, double sourceLocation, double speed);
    SXMediaPlayerError::Type SetSpeedAtNormalizedRampedLocation(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                                double frames, double location, double speed);
    SXMediaPlayerError::Type RemoveNodeAtNormalizedSourceLocation(unsigned rate, unsigned scale, unsigned pr,
                                                                  unsigned ps, double frames, double sourceLocation);
    SXMediaPlayerError::Type RemoveNodeAtNormalizedRampedLocation(unsigned rate, unsigned scale, unsigned pr,
                                                                  unsigned ps, double frames, double location);
    SXMediaPlayerError::Type GetNormalizedSourceLocationOfNextSpeedNode(unsigned rate, unsigned scale, unsigned pr,
                                                                        unsigned ps, double frames,
                                                                        double sourceLocation, int direction,
                                                                        double* result);
    SXMediaPlayerError::Type GetNormalizedRampedLocationOfNextSpeedNode(unsigned rate, unsigned scale, unsigned pr,
                                                                        unsigned ps, double frames, double location,
                                                                        int direction, double* result);
    bool NormalizedSourceLocationIsSpeedNode(unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames,
                                             double sourceLocation);
    bool NormalizedRampedLocationIsSpeedNode(unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames,
                                             double location);
    SXMediaPlayerError::Type GetExtentOfNormedSourceCoverage(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                             double frames, double in, double out, double* low,
                                                             double* high);
    SXMediaPlayerError::Type GetExtentOfNormedSourceCoverageBetweenNodes(unsigned rate, unsigned scale, unsigned pr,
                                                                         unsigned ps, double frames,
                                                                         unsigned int lowIndex, double highIndex,
                                                                         double* low, double* high);
    SXMediaPlayerError::Type GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(unsigned int lowIndex,
                                                                                 double highIndex, double* low,
                                                                                 double* high);

    // Template windows.
    // Returns 0; 2 when low >= high or high is not a node.
    SXMediaPlayerError::Type SetTemplateWindowNodeIndicies(int low, int high);
    // Returns 0; 2 for null outputs; 3 when either index is unset.
    SXMediaPlayerError::Type GetFallbackBoundingNodeIndicesUnsynced(int* low, int* high) const;
    // The nodes at the window's bounds (added where a bound falls between
    // nodes when `insert` is set). Returns 0, 2 or 5.
    SXMediaPlayerError::Type GetBoundingNodeIndices(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                    double frames, double windowLow, double windowHigh, bool insert,
                                                    unsigned int* lowNode, unsigned int* highNode);
    SXMediaPlayerError::Type GetBoundingNodeIndicesUnsynced(unsigned rate, unsigned scale, unsigned pr, unsigned ps,
                                                            double frames, double windowLow, double windowHigh,
                                                            bool insert, unsigned int* lowNode, unsigned int* highNode);
    // The part of this ramp between two ramped locations, renormalized.
    // Returns 0, 2, 4 (a window that is not monotone) or 5.
    SXMediaPlayerError::Type GetTrimmedRamp(unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames,
                                            double in, double out,
                                            SXMediaPlayerNormalizedBidirectionalSpeedRamp* target);

    // Adds nodes of speed 1.0 just outside the window's nodes (the window
    // starting at node 1), so the speed returns to normal within about two
    // playback frames, and reports the window's node indices afterwards. The
    // caller holds the ramp's lock (or nobody else sees the ramp). Returns 0,
    // 2 or 5.
    static SXMediaPlayerError::Type AddHoldingNodes(SXMediaPlayerNormalizedBidirectionalSpeedRamp* ramp, unsigned rate,
                                                    unsigned scale, unsigned pr, unsigned ps, double frames,
                                                    unsigned int lowNode, unsigned int highNode, unsigned int* newLow,
                                                    unsigned int* newHigh);
    // Moves the window's speed pattern by `shift` in source position (a
    // positive shift moves it later in playback) and reports the new window.
    // Returns 0; 38 when the shift had to be reduced; 2, 3, 5; 21 for types 1
    // and 2.
    SXMediaPlayerError::Type TransposeWindow(unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames,
                                             double windowLow, double windowHigh, double shift,
                                             WindowTranspositionType type, double* newLow, double* newHigh);
    // Stretches the window's speed pattern by `factor` around its first node.
    // Returns 0; 38 when the factor had to be reduced; 1, 2, 3, 5; 21 for
    // types 1 and 2.
    SXMediaPlayerError::Type ScaleWindow(unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames,
                                         double windowLow, double windowHigh, double factor, bool maintainDuration,
                                         WindowScaleType type, double* newLow, double* newHigh);
    // Changes the multiplier while keeping the window's playback duration.
    // Returns 0; 2 below 0.005; ScaleWindow's failure (38 included); 39 when
    // the multiplier could not be kept exactly.
    SXMediaPlayerError::Type SetSpeedMultiplierMaintainingWindowDuration(unsigned rate, unsigned scale, unsigned pr,
                                                                         unsigned ps, double frames, double windowLow,
                                                                         double windowHigh, double multiplier,
                                                                         WindowScaleType type, double* newLow,
                                                                         double* newHigh);
    // Rebuilds this ramp from the template clip's ramp and window. Returns 0
    // (this ramp assigned); 2, 5; 40 when the template window is longer than
    // this clip; on failure this ramp is unchanged.
    SXMediaPlayerError::Type TemplateCopy(SXMediaPlayerNormalizedBidirectionalSpeedRamp* templateRamp,
                                          unsigned sourceRate, unsigned sourceScale, double frames, double windowLow,
                                          double windowHigh, unsigned templateSourceRate, unsigned templateSourceScale,
                                          double templateFrames, double templateLow, double templateHigh, unsigned pr,
                                          unsigned ps, double* newLow, double* newHigh);
    // Copies `source` into `target`, then moves the target's nodes (1 on) by
    // 1/iterations, `iterations` times, toward ramped locations equal to the
    // source's positions. Returns 0, 2.
    static SXMediaPlayerError::Type ConvertNormalizedPositionsFromSourceToPlayback(
        SXMediaPlayerNormalizedBidirectionalSpeedRamp* target, SXMediaPlayerNormalizedBidirectionalSpeedRamp* source,
        unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, unsigned int iterations);

    // Prints the nodes (and the cache when built) to standard output.
    void DebugOut();

private:
    struct Context {
        unsigned rate = 0, scale = 0, pr = 0, ps = 0;
        double frames = 0;
    };
    using Cache = std::map<double, SXMediaPlayerNormalizedBidirectionalSpeedRampNodeCache>;
    // A copy made while the caller already holds the other ramp's lock.
    struct CopyWithoutLock {};
    SXMediaPlayerNormalizedBidirectionalSpeedRamp(const SXMediaPlayerNormalizedBidirectionalSpeedRamp& other,
                                                  CopyWithoutLock);
    void CopyAllFrom(const SXMediaPlayerNormalizedBidirectionalSpeedRamp& other);

    bool IsForward() const;
    bool IsReversedExactly() const;
    void DiscardCache();
    void ResetUnsynced(bool reversed);
    SXMediaPlayerError::Type SetNodeNormedPositionUnsynced(unsigned int index, double position);
    SXMediaPlayerError::Type GenerateCache(const Context& ctx);
    // The cache for the context, with a total that is not 0 (else 5).
    SXMediaPlayerError::Type CacheWithLength(const Context& ctx);
    Cache::const_iterator SegmentSpanning(const Context& ctx, double offset) const;
    // The node at or before a source location, or -1.
    long NodeAtOrBefore(double sourceLocation) const;
    SXMediaPlayerError::Type SourcePositionAt(const Context& ctx, double offset, bool alwaysMirrorDown,
                                              double* position) const;
    SXMediaPlayerError::Type SourcePositionOfRampedLocation(const Context& ctx, double location, double* position);
    SXMediaPlayerError::Type CheckContext(const Context& ctx) const;
    // The window nodes of a rebuild: bounding nodes, else the stored window.
    SXMediaPlayerError::Type WindowNodes(const Context& ctx, double windowLow, double windowHigh, bool insert,
                                         unsigned int* low, unsigned int* high);
    // Rebuilds the ramp from the window nodes of `copy`, placing each at
    // place(position); then adds holding nodes and stores the new window.
    template <typename Place>
    SXMediaPlayerError::Type RebuildWindow(const Context& ctx,
                                           const SXMediaPlayerNormalizedBidirectionalSpeedRamp& copy, unsigned int low,
                                           unsigned int high, double multiplier, Place place);
    // Rebuilds (or, for the other window types, only records) the window and
    // reports it.
    template <typename Place>
    SXMediaPlayerError::Type ApplyWindow(const Context& ctx, bool rebuild, unsigned int low, unsigned int high,
                                         double multiplierFactor, Place place, double* newLow, double* newHigh);
    // The window of the stored node indices as ramped locations.
    SXMediaPlayerError::Type ReportWindow(const Context& ctx, double* newLow, double* newHigh);

    mutable std::mutex mutex_;
    bool valid_ = true;
    std::vector<SXMediaPlayerNormalizedBidirectionalSpeedRampNode> nodes_;  // guarded by mutex_
    double multiplier_ = 1.0;                                               // guarded by mutex_
    int lowWindowIndex_ = -1;                                               // guarded by mutex_
    int highWindowIndex_ = -1;                                              // guarded by mutex_
    unsigned int version_ = kCurrentVersion;                                // guarded by mutex_
    Cache cache_;                                                           // guarded by mutex_
    double total_ = 0;                                                      // guarded by mutex_
    Context cacheContext_;                                                  // guarded by mutex_
    bool cacheBuilt_ = false;                                               // guarded by mutex_
};
