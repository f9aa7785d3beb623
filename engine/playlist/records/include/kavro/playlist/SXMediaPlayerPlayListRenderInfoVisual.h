// The visual render record of one output frame: its layers (nodes), bottom
// first, the GUID map through which the pipeline finds the node an image
// belongs to, and the frame's render settings (size, resolution, colour
// spaces, bit depth, stereo, quality, background colour).
//
// Four classes, chosen by the caller: the plain record (GetType 1) for the
// asynchronous pipeline, the sync record (2) whose nodes carry their images,
// the collision-detection record (3) for hit tests and the cut-point-slip
// record (4) of one track.
//
// Ownership: a pushed node belongs to the record, which deletes it when it is
// popped, in Clear and with itself; a node that failed to push stays the
// caller's. The GUID map does not own. Threading: `lock` guards `nodes` and
// `guidMap`; operations with a `lock` flag take it when the flag is set (a
// caller that holds it passes false). The scalar settings are read and
// written without it. Usable once the mutex exists (`initialised`).
#pragma once

#include <pthread.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfo.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"

class SXMediaPlayerPlayListRenderInfoVisual : public SXMediaPlayerPlayListRenderInfo {
public:
    // Holds a record's `lock` for a scope.
    class ScopedLock {
    public:
        explicit ScopedLock(SXMediaPlayerPlayListRenderInfoVisual* record) : record_(record) {
            pthread_mutex_lock(&record_->lock);
        }
        ~ScopedLock() { pthread_mutex_unlock(&record_->lock); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        SXMediaPlayerPlayListRenderInfoVisual* const record_;
    };

    using VideoRequests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties>;
    using StillImageSetRequests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties>;
    using SolidColorRequests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties>;
    using TitleRequests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>;
    using TelemetryOverlayRequests =
        std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay::RenderProperties>;

    SXMediaPlayerPlayListRenderInfoVisual();
    SXMediaPlayerPlayListRenderInfoVisual(const SXMediaPlayerPlayListRenderInfoVisual&) = delete;
    SXMediaPlayerPlayListRenderInfoVisual& operator=(const SXMediaPlayerPlayListRenderInfoVisual&) = delete;
    // Clear(true), then the mutex is destroyed.
    ~SXMediaPlayerPlayListRenderInfoVisual() override;

    virtual unsigned int GetType() const { return 1; }

    // Resets the settings the frame render info fills (frame index,
    // cancelled, background, colour spaces but the GPU one, bit depth,
    // resolutions, stereo) and deletes every node. The graphics colour
    // space, quality, frame size, creation time and effects flag stay.
    // Nothing when not initialised.
    virtual void Clear(bool lock);
    // Makes this record the compositor's copy of `source`: settings copied;
    // per node a new plain node of its kind that takes its owned parts
    // (masks, time mapper, importer user data) and copies the rest; the
    // effects stay with the source node. Returns 0; 1 when this record is
    // not initialised; 2 for a null or uninitialised source or a node kind
    // that cannot be copied (pixel generator); 5 for a node whose class
    // disagrees with its type. Copies made before a failure stay.
    virtual SXMediaPlayerError::Type SoftCopyTransferForCompositing(SXMediaPlayerPlayListRenderInfoVisual* source,
                                                                    bool lock);
    // Appends the node and registers its GUID texts (an already registered
    // text keeps its node); on success the record owns it and *node becomes
    // null. Returns 0; 2 for null or an unknown kind; 5 for a node whose
    // class disagrees with its type.
    virtual SXMediaPlayerError::Type PushBackRenderInfoVisualNode(SXMediaPlayerPlayListRenderInfoVisualNode** node,
                                                                  bool lock);
    // Deletes the first node and the GUID texts that lead to it. Returns 0;
    // 5 when the record has no node or the first node's class disagrees with
    // its type.
    SXMediaPlayerError::Type PopFrontRenderInfoVisualNode(bool lock);

    // One request per node of the five requested kinds, in node order (the
    // vectors are emptied first). Returns 0; 2 for a null vector.
    SXMediaPlayerError::Type GetFrameCreationVectors(VideoRequests* video, StillImageSetRequests* stills,
                                                     SolidColorRequests* colours, TitleRequests* titles,
                                                     TelemetryOverlayRequests* telemetry, bool lock);
    // Adds every registered GUID text to `keys`. Returns 0; 2 for null.
    SXMediaPlayerError::Type GetGUIDMapKeys(std::set<std::string>* keys, bool lock);
    // The node registered under `text`, or null.
    SXMediaPlayerPlayListRenderInfoVisualNode* FindNodeByGUIDText(const std::string& text, bool lock);
    // The number of nodes. Returns 0; 2 for null.
    SXMediaPlayerError::Type GetNumberOfNodes(unsigned int* count, bool lock);

    // Settings. Setters return 0 (the background colour 2 for a component
    // outside 0..1, keeping the old colour); getters 2 for a null output.
    SXMediaPlayerError::Type SetBackgroundColor(double red, double green, double blue, double alpha);
    SXMediaPlayerError::Type GetBackgroundColor(double* red, double* green, double* blue, double* alpha) const;
    SXMediaPlayerError::Type SetFrameDimensions(unsigned int width, unsigned int height);
    SXMediaPlayerError::Type GetFrameDimensions(unsigned int* width, unsigned int* height) const;
    // The size at the record's resolution (each side shifted right by 0 to
    // 3). Returns 0; 1 while no resolution 1 to 4 is set; 2 for null.
    SXMediaPlayerError::Type GetFrameDimensionsAtResolution(unsigned int* width, unsigned int* height) const;
    SXMediaPlayerError::Type SetRenderColorSpace(SXMediaPlayerEnums::ColorSpace value);
    SXMediaPlayerError::Type GetRenderColorSpace(SXMediaPlayerEnums::ColorSpace* value) const;
    SXMediaPlayerError::Type SetVideoImportColorSpace(SXMediaPlayerEnums::ColorSpace value);
    SXMediaPlayerError::Type GetVideoImportColorSpace(SXMediaPlayerEnums::ColorSpace* value) const;
    SXMediaPlayerError::Type SetVideoImportColorSpaceGPU(SXMediaPlayerEnums::ColorSpace value);
    SXMediaPlayerError::Type GetVideoImportColorSpaceGPU(SXMediaPlayerEnums::ColorSpace* value) const;
    SXMediaPlayerError::Type SetBitDepth(SXMediaPlayerEnums::BitDepth value);
    SXMediaPlayerError::Type GetBitDepth(SXMediaPlayerEnums::BitDepth* value) const;
    SXMediaPlayerError::Type SetResolution(SXMediaPlayerEnums::Resolution value);
    SXMediaPlayerError::Type GetResolution(SXMediaPlayerEnums::Resolution* value) const;
    SXMediaPlayerError::Type SetJPEGImportResolution(SXMediaPlayerEnums::Resolution value);
    SXMediaPlayerError::Type GetJPEGImportResolution(SXMediaPlayerEnums::Resolution* value) const;
    SXMediaPlayerError::Type SetStereo(bool value);
    SXMediaPlayerError::Type GetStereo(bool* value) const;
    SXMediaPlayerError::Type SetRenderQuality(SXMediaPlayerEnums::RenderQuality value);
    SXMediaPlayerError::Type GetRenderQuality(SXMediaPlayerEnums::RenderQuality* value) const;
    void SetCancelled(bool value) { cancelled_ = value; }
    bool GetCancelled() const { return cancelled_; }
    SXMediaPlayerOSUtilities::Time GetCreationTime() const { return creationTime_; }

    std::vector<SXMediaPlayerPlayListRenderInfoVisualNode*> nodes;  // owned; guarded by lock
    // GUID text to node, byte-wise order; not owning; guarded by lock.
    std::map<std::string, SXMediaPlayerPlayListRenderInfoVisualNode*> guidMap;
    pthread_mutex_t lock;
    bool lockReady = false;
    bool initialised = false;
    bool effectsEnabled = false;  // carried for the synchronous effect stage

private:
    // The texts `node` is registered under (`stereo`: with its right-eye
    // GUID). Returns 0; 2 for an unknown kind; 5 for a class that disagrees.
    static SXMediaPlayerError::Type RegisteredTexts(const SXMediaPlayerPlayListRenderInfoVisualNode* node, bool stereo,
                                                    std::vector<std::string>* texts);
    void Register(SXMediaPlayerPlayListRenderInfoVisualNode* node, const std::vector<std::string>& texts);
    void DeleteNodes();

    double backgroundColor_[4] = {0.0, 0.0, 0.0, 0.0};
    unsigned int frameWidth_ = 0, frameHeight_ = 0;
    SXMediaPlayerEnums::ColorSpace renderColorSpace_ = SXMediaPlayerEnums::COLORSPACE_BGRA;
    SXMediaPlayerEnums::ColorSpace videoImportColorSpace_ = SXMediaPlayerEnums::COLORSPACE_BGRA;
    SXMediaPlayerEnums::ColorSpace videoImportColorSpaceGPU_ = SXMediaPlayerEnums::COLORSPACE_RGBA;
    SXMediaPlayerEnums::BitDepth bitDepth_ = SXMediaPlayerEnums::BITDEPTH_8;
    SXMediaPlayerEnums::Resolution resolution_ = SXMediaPlayerEnums::RESOLUTION_NONE;
    SXMediaPlayerEnums::Resolution jpegImportResolution_ = SXMediaPlayerEnums::RESOLUTION_FULL;
    SXMediaPlayerEnums::RenderQuality renderQuality_ = SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK;
    bool cancelled_ = false;
    bool stereo_ = false;
    SXMediaPlayerOSUtilities::Time creationTime_ = 0;
};

// The record of the synchronous path: takes only nodes with images.
class SXMediaPlayerPlayListRenderInfoVisualSync : public SXMediaPlayerPlayListRenderInfoVisual {
public:
    using SXMediaPlayerPlayListRenderInfoVisual::PushBackRenderInfoVisualNode;
    unsigned int GetType() const override { return 2; }
    // 2 for a node without the sync extension; else the push with the lock.
    virtual SXMediaPlayerError::Type PushBackRenderInfoVisualNode(SXMediaPlayerPlayListRenderInfoVisualNode** node);
};

// The record of a hit test: takes only nodes that name their entry.
class SXMediaPlayerPlayListRenderInfoVisualCollisionDetection : public SXMediaPlayerPlayListRenderInfoVisual {
public:
    using SXMediaPlayerPlayListRenderInfoVisual::PushBackRenderInfoVisualNode;
    unsigned int GetType() const override { return 3; }
    // 2 for a node without the collision-detection extension; else the push
    // with the lock.
    virtual SXMediaPlayerError::Type PushBackRenderInfoVisualNode(SXMediaPlayerPlayListRenderInfoVisualNode** node);
};

// The two frames on either side of a cut of one visual track.
class SXMediaPlayerPlayListRenderInfoVisualCutPointSlip : public SXMediaPlayerPlayListRenderInfoVisualSync {
public:
    unsigned int GetType() const override { return 4; }
    virtual void SetTrackIndex(unsigned int track) { trackIndex_ = track; }
    virtual unsigned int GetTrackIndex() { return trackIndex_; }

private:
    unsigned int trackIndex_ = 0;
};
