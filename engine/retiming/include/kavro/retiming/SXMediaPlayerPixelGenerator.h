// Pixel generators: objects that compute the images of a render record's
// pixel-generator nodes from neighbouring source frames (the optical-flow
// in-between frames of slow motion). The render pipeline's pixel-generator
// stage keeps one synchronous generator per playlist entry and calls
// GenerateSync for each node of a frame.
//
// SXMediaPlayerPixelGenerator is the common base (the importer manager and
// the renderer it works with), SXMediaPlayerPixelGeneratorSync the
// synchronous kind, SXMediaPlayerPixelGeneratorOpticalFlowSync the optical-
// flow generator, SXMediaPlayerPixelGeneratorOpticalFlow its class-level
// operations.
//
// In this form the optical-flow generator checks its requests and computes
// nothing yet: a request it would compute answers 21.
//
// Ownership: the importer manager and the renderer are lent; the stage owns
// its generators and deletes them through the virtual destructor.
// Threading: each generator serializes its requests with its own lock.
#pragma once

#include <mutex>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImporterManager;
class SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerPixelGenerator {
public:
    using Status = SXMediaPlayerError::Type;

    SXMediaPlayerPixelGenerator(SXMediaPlayerImporterManager* importers, SXMediaPlayerRendererVisual* renderer)
        : importers_(importers), renderer_(renderer) {}
    SXMediaPlayerPixelGenerator(const SXMediaPlayerPixelGenerator&) = delete;
    SXMediaPlayerPixelGenerator& operator=(const SXMediaPlayerPixelGenerator&) = delete;
    virtual ~SXMediaPlayerPixelGenerator() = default;

    // Closes the files the generator opened. Returns: 0 or a failure.
    virtual Status CloseAllFiles() = 0;
    virtual bool IsValid() const { return valid_; }

    SXMediaPlayerImporterManager* GetImporterManager() const { return importers_; }
    SXMediaPlayerRendererVisual* GetRendererVisual() const { return renderer_; }

protected:
    SXMediaPlayerImporterManager* const importers_;  // not owned
    SXMediaPlayerRendererVisual* const renderer_;    // not owned
    bool valid_ = false;
};

class SXMediaPlayerPixelGeneratorSync : public SXMediaPlayerPixelGenerator {
public:
    using SXMediaPlayerPixelGenerator::SXMediaPlayerPixelGenerator;

    // Computes the node's images into its image slots.
    virtual Status GenerateSync(SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync* node,
                                SXMediaPlayerEnums::RenderQuality quality, SXMediaPlayerEnums::ColorSpace colorSpace,
                                SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution,
                                bool stereo) = 0;
};

class SXMediaPlayerPixelGeneratorOpticalFlowSync : public SXMediaPlayerPixelGeneratorSync {
public:
    // A generator bound to the importer manager and the renderer; valid.
    SXMediaPlayerPixelGeneratorOpticalFlowSync(SXMediaPlayerImporterManager* importers,
                                               SXMediaPlayerRendererVisual* renderer);

    // Returns: 2 for a null node, a colour space other than 6, a bit depth
    // other than 8, a node without width or height, or a resolution outside
    // 1..4; 0 without work for render quality 2; 21 otherwise (the in-between
    // frame is not computed yet); 1 when not valid.
    Status GenerateSync(SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync* node,
                        SXMediaPlayerEnums::RenderQuality quality, SXMediaPlayerEnums::ColorSpace colorSpace,
                        SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution,
                        bool stereo) override;
    // Returns: 0.
    Status CloseAllFiles() override { return SXMediaPlayerError::ERROR_OKAY; }

private:
    std::mutex lock_;  // one request at a time
};

// Class-level operations of the optical-flow generators.
class SXMediaPlayerPixelGeneratorOpticalFlow {
public:
    // Returns: 0.
    static SXMediaPlayerError::Type AcquireStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static SXMediaPlayerError::Type ReleaseStatics() { return SXMediaPlayerError::ERROR_OKAY; }
};
