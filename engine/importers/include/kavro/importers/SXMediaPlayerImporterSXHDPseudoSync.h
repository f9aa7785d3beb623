// The intermediate codec's pseudo-synchronous importer: the synchronous
// render path hands it one video render node at a time (ImportPseudoSync)
// and then waits for the node's images (ImportPseudoSyncWait). A master
// thread reads the node's sample from the clip's file, which stays open
// between jobs, into the one sample buffer it keeps for its whole life, and
// decodes the eye images on two workers at once.
//
// The importer runs from construction, when the file opened as one of the
// codec's files, until destruction; otherwise every call answers 1.
//
// Ownership: the importer owns its thread's data and the open file; the
// node's images come from the renderer's or the given image pool and pass
// to the node (lent, as its sync images are); the node's importer user data
// moves into the sample buffer. Threading: one caller at a time (the
// synchronous rendering thread); the master and the workers run inside.
#pragma once

#include <memory>
#include <string>

#include "kavro/importers/SXMediaPlayerImporter.h"

class SXMediaPlayerImporterSXHDPseudoSyncMainThreadData;

class SXMediaPlayerImporterSXHDPseudoSync : public SXMediaPlayerImporterPseudoSync {
public:
    // An importer of the clip's file drawing on the renderer's pools.
    SXMediaPlayerImporterSXHDPseudoSync(SXMediaPlayerRendererVisual* renderer, const std::string& clipGUID,
                                        const std::string& filePath);
    // An importer drawing on the image pool and the sample-buffer pool.
    SXMediaPlayerImporterSXHDPseudoSync(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                                        const std::string& clipGUID, const std::string& filePath);
    // Stops and joins the master thread, then closes the file.
    ~SXMediaPlayerImporterSXHDPseudoSync() override;

    // Closes the file; the next job opens it again. Returns: 0; 1 when not
    // running.
    SXMediaPlayerError::Type CloseAllFiles() override;
    using SXMediaPlayerImporterPseudoSync::IsValid;
    // True: the decoder reduces to half, quarter and eighth size itself.
    bool SupportsNativeMultiResolutionDecoding() override { return true; }
    // Whether the master thread runs (the file opened at construction).
    bool IsRunning() const { return running_; }

    // Posts one job: the node's source frame at the colour space, bit depth
    // and resolution, both eyes when stereo (the GPU colour space is not
    // used). Returns: 0; 1 when not running; 5 while a job is posted and not
    // yet waited for.
    SXMediaPlayerError::Type ImportPseudoSync(SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                              SXMediaPlayerEnums::ColorSpace colorSpace,
                                              SXMediaPlayerEnums::ColorSpace colorSpaceGPU,
                                              SXMediaPlayerEnums::BitDepth bitDepth,
                                              SXMediaPlayerEnums::Resolution resolution, bool stereo) override;
    // Waits for the posted job and returns its result: 0 with the node's
    // images set; 2 for a null node or one that holds an image (left as it
    // is); 4 without an image pool; 5 when the file cannot be reopened or a
    // decode step fails; 15 when decoding is impossible (no sample buffer,
    // no workers); 27 when no sample is present at or before the frame; the
    // reader's or decoder's failure. Returns 1 at once when not running or
    // when no job is posted.
    SXMediaPlayerError::Type ImportPseudoSyncWait() override;

private:
    void Start();

    std::unique_ptr<SXMediaPlayerImporterSXHDPseudoSyncMainThreadData> data_;
    bool running_ = false;
};
