// The stages the renderers build their pipelines from that live in the other
// pipeline modules: the visual and audible importers with the compressed-
// sample pool (importers), the title stage (titles), the telemetry-overlay
// stage (telemetry), the codec look effect and its property (effects) and
// the optical-flow pixel generator (retiming).
//
// Each stage is an interface here, which its module implements; each module
// installs its makers and class-level operations with Install before main,
// from the file in its install/ folder that every program linking `engine`
// compiles. So those modules include the render headers and the renderers
// include none of theirs.
//
// Until a module has installed its part, its makers give nothing (a
// renderer's Init then fails) and its class-level operations answer
// ERROR_OP_FAILED (false for the questions).
//
// Threading: Install runs before main, on the one thread there is; the
// installed tables are only read afterwards, from any thread. The tables are
// plain function pointers, set to null at load time, so the order in which
// the programs' installers run does not matter.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"
#include "kavro/render/SXMediaPlayerEffect.h"

class SXMediaPlayerEffectProperty;
struct SXMediaPlayerFileInfoAudio;
struct SXMediaPlayerFileInfoVideo;
class SXMediaPlayerImage;
class SXMediaPlayerImporterUserData;
class SXMediaPlayerImporterUserDataSXHD;
class SXMediaPlayerPlayListRenderInfoAudible;
class SXMediaPlayerPlayListRenderInfoAudibleNode;
class SXMediaPlayerPlayListRenderInfoVisual;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererAudible;
class SXMediaPlayerRendererVisual;
class SXMediaPlayerSampleBuffer;

// A stage that fills the nodes of a record with images of its own: the
// visual renderer's source stages. Cancel drops the queued requests of the
// keys; GetImagesSync fills the stage's nodes of a sync record on the
// caller's thread.
class SXMediaPlayerRenderSourceStage : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    virtual Status Cancel(const std::set<std::string>& keys) = 0;
    virtual Status GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record) = 0;
};

// The video and still importers of a visual renderer.
class SXMediaPlayerRenderImportStage : public SXMediaPlayerRenderSourceStage {
public:
    using VideoRequests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties>;
    using StillRequests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties>;

    virtual Status QueueImportRequests(VideoRequests& requests) = 0;
    virtual Status QueueImportRequests(StillRequests& requests) = 0;
    virtual Status SetPlaySpeed(int speed) = 0;
    virtual void SetVisualTrackCount(unsigned int count) = 0;
    virtual Status CloseAllFiles() = 0;
    // Lets the importers prepare for the frames after the record's.
    virtual Status PrepareSync(SXMediaPlayerPlayListRenderInfoVisual* record) = 0;
    // The node's frame imported into the caller's image at the given format.
    virtual Status GetImageForWhiteBalance(SXMediaPlayerPlayListRenderInfoVisualNodeVideo* node,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::BitDepth bitDepth,
                                           SXMediaPlayerEnums::Resolution resolution, SXMediaPlayerImage* image,
                                           SXMediaPlayerEnums::ImageTypes imageType, bool neutral) = 0;
};

// The title stage and its cache of pre-rendered titles.
class SXMediaPlayerRenderTitleStage : public SXMediaPlayerRenderSourceStage {
public:
    using Requests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>;

    virtual Status QueueGenerationRequests(const Requests& requests) = 0;
    virtual Status PrepareTitles() = 0;
    virtual Status ClearTitles() = 0;
    virtual Status ClearTitle(const std::string& titleKey) = 0;
    virtual Status SetMaxPrerenderedTitles(unsigned int count) = 0;
    virtual Status GetMaxPrerenderedTitles(unsigned int* count) = 0;
};

// The telemetry-overlay stage.
class SXMediaPlayerRenderTelemetryStage : public SXMediaPlayerRenderSourceStage {
public:
    using Requests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay::RenderProperties>;

    virtual Status QueueGenerationRequests(const Requests& requests) = 0;
    virtual Status SetPlaySpeed(int speed) = 0;
};

// The pool of compressed samples a renderer lends its importers.
class SXMediaPlayerRenderSampleBufferPool {
public:
    using Status = SXMediaPlayerError::Type;

    virtual ~SXMediaPlayerRenderSampleBufferPool() = default;
    virtual Status SetTargetSampleBufferQuantity(unsigned quantity) = 0;
    virtual Status GetTargetSampleBufferQuantity(unsigned* quantity) const = 0;
    virtual Status AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer** buffer) = 0;
    virtual Status ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer) = 0;
    virtual unsigned NumTrackedSampleBuffers() const = 0;
};

// The audio importers of an audible renderer.
class SXMediaPlayerRenderAudibleImportStage {
public:
    using Status = SXMediaPlayerError::Type;

    virtual ~SXMediaPlayerRenderAudibleImportStage() = default;
    virtual Status GetAudioChunksSync(SXMediaPlayerPlayListRenderInfoAudible* record, bool unbuffered) = 0;
    virtual Status GetAudioChunkSync(SXMediaPlayerPlayListRenderInfoAudibleNode* node, bool unbuffered) = 0;
    virtual Status SetNumAudibleTracksInPlayList(uint32_t tracks) = 0;
    virtual Status CloseAllFiles() = 0;
};

// The look of a clip of the intermediate codec, as the effect stage keeps
// it: besides the effect's own questions, whether it still fits an image and
// the clip's importer user data, and taking the clip's current look in.
class SXMediaPlayerRenderLookEffect : public SXMediaPlayerEffect {
public:
    using SXMediaPlayerEffect::Matches;
    using SXMediaPlayerEffect::RefreshEffectProperties;

    virtual bool Matches(SXMediaPlayerImage* image, SXMediaPlayerImporterUserData* userData) = 0;
    virtual bool RefreshEffectProperties(SXMediaPlayerImage* image, SXMediaPlayerImporterUserData* userData) = 0;
};

// A pixel generator the pixel-generator stage runs on the caller's thread.
class SXMediaPlayerRenderPixelGenerator {
public:
    using Status = SXMediaPlayerError::Type;

    virtual ~SXMediaPlayerRenderPixelGenerator() = default;
    virtual Status GenerateSync(SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync* node,
                                SXMediaPlayerEnums::RenderQuality quality, SXMediaPlayerEnums::ColorSpace colorSpace,
                                SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution,
                                bool stereo) = 0;
};

class SXMediaPlayerRenderStages {
public:
    using Status = SXMediaPlayerError::Type;

    // The importers' part.
    struct Importers {
        std::unique_ptr<SXMediaPlayerRenderImportStage> (*make)(SXMediaPlayerRendererVisual* renderer,
                                                                SXMediaPlayerEnums::RenderQuality quality);
        std::unique_ptr<SXMediaPlayerRenderSampleBufferPool> (*makeSampleBufferPool)();
        std::unique_ptr<SXMediaPlayerRenderAudibleImportStage> (*makeAudible)(SXMediaPlayerRendererAudible* renderer);
        Status (*acquireStatics)();
        Status (*releaseStatics)();
        Status (*setPipelineAffinity)(SXMediaPlayerEnums::PipelineAffinity affinity);
        Status (*getFileInfo)(const std::string& path, SXMediaPlayerFileInfoVideo* info);
        Status (*getThumbnail)(const std::string& path, unsigned int sourceFrame, unsigned int width,
                               unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                               SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImporterUserData* userData,
                               SXMediaPlayerImage* image);
        bool (*supportsFourcc)(unsigned int code);
        Status (*acquireAudibleStatics)();
        Status (*releaseAudibleStatics)();
        Status (*getAudibleFileInfo)(const std::string& path, SXMediaPlayerFileInfoAudio* info);
    };
    // The titles' part.
    struct Titles {
        std::unique_ptr<SXMediaPlayerRenderTitleStage> (*make)(SXMediaPlayerRendererVisual* renderer);
    };
    // The telemetry module's part.
    struct Telemetry {
        std::unique_ptr<SXMediaPlayerRenderTelemetryStage> (*make)(SXMediaPlayerRendererVisual* renderer);
    };
    // The effects' part: the look property of a clip's user data, and the
    // look effect for an image from a look property (null for a property of
    // another class) or from the clip's user data.
    struct Looks {
        SXMediaPlayerEffectProperty* (*makeProperty)(const SXMediaPlayerImporterUserDataSXHD* userData);
        SXMediaPlayerRenderLookEffect* (*make)(const SXMediaPlayerImage* image, SXMediaPlayerEffectProperty* property);
        SXMediaPlayerRenderLookEffect* (*makeFromUserData)(const SXMediaPlayerImage* image,
                                                           const SXMediaPlayerImporterUserDataSXHD* userData);
    };
    // The retiming module's part: the optical-flow generator, which imports
    // its source frames through the renderer's import stage.
    struct Retiming {
        std::unique_ptr<SXMediaPlayerRenderPixelGenerator> (*makeOpticalFlow)(SXMediaPlayerRenderImportStage* importers,
                                                                              SXMediaPlayerRendererVisual* renderer);
        Status (*acquireStatics)();
        Status (*releaseStatics)();
    };

    static void Install(const Importers& part) { importers_ = part; }
    static void Install(const Titles& part) { titles_ = part; }
    static void Install(const Telemetry& part) { telemetry_ = part; }
    static void Install(const Looks& part) { looks_ = part; }
    static void Install(const Retiming& part) { retiming_ = part; }

    static const Importers& GetImporters() { return importers_; }
    static const Titles& GetTitles() { return titles_; }
    static const Telemetry& GetTelemetry() { return telemetry_; }
    static const Looks& GetLooks() { return looks_; }
    static const Retiming& GetRetiming() { return retiming_; }

    // A maker for Install: a new Stage from the arguments, as its Interface.
    template <typename Interface, typename Stage, typename... Args>
    static std::unique_ptr<Interface> Make(Args... args) {
        return std::make_unique<Stage>(args...);
    }

    // Calls an installed operation, or answers `missing` when it is not.
    template <typename Result, typename Fn, typename... Args>
    static Result CallOr(Result missing, Fn* fn, Args&&... args) {
        if (fn == nullptr)
            return missing;
        return fn(std::forward<Args>(args)...);
    }

private:
    static Importers importers_;
    static Titles titles_;
    static Telemetry telemetry_;
    static Looks looks_;
    static Retiming retiming_;
};
