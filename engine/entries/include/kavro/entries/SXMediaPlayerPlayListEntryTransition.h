// Transitions between an entry and the next entry on its track. The front
// entry (the one that ends) owns its transition; audible entries hold an
// audible kind (dissolve, overlap, J/L split), visual entries a visual one
// (dissolve). For a normalized position within the transition (0 at its
// start, 1 at its end) a transition gives the gains of the two audible
// entries, or the opacities of the two visual ones.
//
// Two revisions of the model: revision 0 describes a transition by two
// normalized positions within the front and back entries, revision 1 by its
// duration in seconds (both positions -1). ConvertRev0toRev1 moves an old one
// to revision 1.
//
// Ownership: plain heap objects owned by their entry; Copy and Create hand
// new objects to the caller, destroyed through the virtual destructor.
// Threading: no locks; the owning entry's transition lock guards every call.
#pragma once

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

class SXMediaPlayerImage;

class SXMediaPlayerPlayListEntryTransition : public SXMediaPlayerSerializable {
public:
    // Type codes of GetType.
    enum TransitionType : unsigned int {
        TransitionTypeAbstract = 0,
        TransitionTypeDissolve = 1,
        TransitionTypeJLSplit = 2,
        TransitionTypeOverlap = 3,
    };

    // Writes the base level ("DurationSeconds"). Returns 0, 2 for null, 6
    // when a node cannot be made (the target is cleared on a later failure).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Reads the base level. Returns 2 for null or a foreign tag, else 0 with
    // the validity flag telling whether the reading succeeded.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    ~SXMediaPlayerPlayListEntryTransition() override = 0;

    // No kind has a variable number of control points. Return 4 (1 when not
    // valid).
    virtual SXMediaPlayerError::Type CreateNormalizedControlPoint(double position);
    virtual SXMediaPlayerError::Type DeleteNormalizedControlPoint(unsigned int index);
    // Only the J/L split has a control point; the others return 4 (1 when
    // not valid).
    virtual SXMediaPlayerError::Type SetControlPointNormalizedPosition(unsigned int index, double position);
    virtual SXMediaPlayerError::Type GetControlPointNormalizedPosition(unsigned int index, double* position);
    virtual SXMediaPlayerError::Type ResetControlPointsToDefault(unsigned int frontFrames, unsigned int backFrames);
    // Revision 0 to 1 with the front entry's duration in seconds: duration =
    // (1 - front entry start) x seconds x 2, both positions -1. Returns 0; 1
    // when not valid; 2 for seconds <= 0.
    virtual SXMediaPlayerError::Type ConvertRev0toRev1(double frontEntrySeconds);

    // Returns 0; 1 when not valid; 2 for seconds <= 0 (duration kept).
    SXMediaPlayerError::Type SetDurationSeconds(double seconds);
    // Returns 0; 1 when not valid; 2 for null.
    SXMediaPlayerError::Type GetDurationSeconds(double* seconds) const;

    bool IsValid() const { return valid_; }
    // The revision-0 positions (-1 in revision 1).
    double GetFrontEntryNormalizedTransitionStart() const { return frontEntryStart_; }
    double GetBackEntryNormalizedTransitionEnd() const { return backEntryEnd_; }

protected:
    SXMediaPlayerPlayListEntryTransition() = default;
    SXMediaPlayerPlayListEntryTransition(const SXMediaPlayerPlayListEntryTransition&) = default;
    SXMediaPlayerPlayListEntryTransition& operator=(const SXMediaPlayerPlayListEntryTransition&) = default;
    // Copies the positions and the duration, not the validity or kind fields.
    void CopyBaseParameters(const SXMediaPlayerPlayListEntryTransition& other);

    // Reads a kind's node: its own tag at version 1 (property map) or 0
    // (index map), the base level under "BaseClass" (key 1), then `own`
    // for the kind's keys. Returns 2 for null or a foreign tag, else 0 with
    // the validity flag set.
    template <typename Own>
    SXMediaPlayerError::Type DeserializeKind(SXMediaPlayerSerializationObject* node, const char* tag, Own own);
    // Writes a kind's node: the base level under "BaseClass" and `own` for
    // the kind's keys. Returns 0, 2, 6, or the failing step's status.
    template <typename Own>
    SXMediaPlayerError::Type SerializeKind(SXMediaPlayerSerializationObject* node, const char* tag, Own own);

    double frontEntryStart_ = 1.0;
    double backEntryEnd_ = 0.0;
    double duration_ = 0.0;
    bool valid_ = true;
};

class SXMediaPlayerPlayListEntryTransitionAudible : public SXMediaPlayerPlayListEntryTransition {
public:
    // Returns the type code (0 for the abstract kind).
    virtual unsigned int GetType() const { return TransitionTypeAbstract; }
    // Copies the positions and duration of the other. Returns 0; 1 when this
    // one is not valid; 2 for null.
    virtual SXMediaPlayerError::Type CopyParameters(SXMediaPlayerPlayListEntryTransitionAudible* other);
    // The gains of the front and back entries at position p. Returns 0; 1
    // when not valid; 2 for a null output or p outside 0..1.
    virtual SXMediaPlayerError::Type GetGains(double p, double* front, double* back) = 0;

    // Returns a new transition of the same kind with every field copied, or
    // null for null or an unknown kind.
    static SXMediaPlayerPlayListEntryTransitionAudible* Copy(SXMediaPlayerPlayListEntryTransitionAudible* transition);
    // Returns a new transition of the kind the node's tag names, read from
    // the node, or null (null node, unknown tag, reading failed).
    static SXMediaPlayerPlayListEntryTransitionAudible* Create(SXMediaPlayerSerializationObject* node);
    // Reads the node into the level its tag names. Returns 2 for null or an
    // unknown tag, 5 for a kind's tag on a transition of another kind, else
    // that level's status.
    static SXMediaPlayerError::Type SelectiveDeserialize(SXMediaPlayerPlayListEntryTransitionAudible* transition,
                                                         SXMediaPlayerSerializationObject* node);

protected:
    SXMediaPlayerError::Type CheckGainArguments(double p, double* front, double* back) const;
};

class SXMediaPlayerPlayListEntryTransitionAudibleDissolve : public SXMediaPlayerPlayListEntryTransitionAudible {
public:
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    unsigned int GetType() const override { return TransitionTypeDissolve; }
    // Front 1 - p, back p.
    SXMediaPlayerError::Type GetGains(double p, double* front, double* back) override;
};

class SXMediaPlayerPlayListEntryTransitionAudibleOverlap : public SXMediaPlayerPlayListEntryTransitionAudible {
public:
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    unsigned int GetType() const override { return TransitionTypeOverlap; }
    // Both 1.
    SXMediaPlayerError::Type GetGains(double p, double* front, double* back) override;
};

class SXMediaPlayerPlayListEntryTransitionAudibleJLSplit : public SXMediaPlayerPlayListEntryTransitionAudible {
public:
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    unsigned int GetType() const override { return TransitionTypeJLSplit; }
    // Front 1 and back 0 up to the split point, then front 0 and back 1.
    SXMediaPlayerError::Type GetGains(double p, double* front, double* back) override;
    // The split point is control point 0. Set returns 2 for another index or
    // a position outside 0..1; Get 2 for another index or null.
    SXMediaPlayerError::Type SetControlPointNormalizedPosition(unsigned int index, double position) override;
    SXMediaPlayerError::Type GetControlPointNormalizedPosition(unsigned int index, double* position) override;
    // Split point = the share of the transition within the front entry from
    // the playable frame counts. Returns 0; 1; 2 when either count is 0.
    SXMediaPlayerError::Type ResetControlPointsToDefault(unsigned int frontFrames, unsigned int backFrames) override;

private:
    double splitPoint_ = 0.5;
};

class SXMediaPlayerPlayListEntryTransitionVisual : public SXMediaPlayerPlayListEntryTransition {
public:
    virtual unsigned int GetType() const { return TransitionTypeAbstract; }
    virtual SXMediaPlayerError::Type CopyParameters(SXMediaPlayerPlayListEntryTransitionVisual* other);
    // The opacities of the front and back entries at position p (the images
    // are not used). Returns 0; 1 when not valid; 2 for a null output or p
    // outside 0..1.
    virtual SXMediaPlayerError::Type GetEntryOpacityAndAlphas(double p, double* frontOpacity, double* backOpacity,
                                                              SXMediaPlayerImage* frontImage,
                                                              SXMediaPlayerImage* backImage, bool* flag) = 0;

    static SXMediaPlayerPlayListEntryTransitionVisual* Copy(SXMediaPlayerPlayListEntryTransitionVisual* transition);
    static SXMediaPlayerPlayListEntryTransitionVisual* Create(SXMediaPlayerSerializationObject* node);
    static SXMediaPlayerError::Type SelectiveDeserialize(SXMediaPlayerPlayListEntryTransitionVisual* transition,
                                                         SXMediaPlayerSerializationObject* node);
};

class SXMediaPlayerPlayListEntryTransitionVisualDissolve : public SXMediaPlayerPlayListEntryTransitionVisual {
public:
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    unsigned int GetType() const override { return TransitionTypeDissolve; }
    // Front opacity 1, back opacity p, flag false.
    SXMediaPlayerError::Type GetEntryOpacityAndAlphas(double p, double* frontOpacity, double* backOpacity,
                                                      SXMediaPlayerImage* frontImage, SXMediaPlayerImage* backImage,
                                                      bool* flag) override;
};
