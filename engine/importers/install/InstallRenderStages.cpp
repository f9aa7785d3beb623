// Compiled into every program that links the engine: installs the visual and
// audible importers and the compressed-sample pool as the renderers' stages
// before main, with the importers' class-level operations.
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

namespace {

using Status = SXMediaPlayerError::Type;

// The constructor does its work while static objects are initialised, an order C++ leaves open
// between source files. It only takes addresses of functions and passes them on, so it needs no
// object of another file to be ready first.
struct RenderStagesInstaller {
    RenderStagesInstaller() {
        using Stages = SXMediaPlayerRenderStages;
        // The empty braces give a slot that is not assigned below its default value instead of an
        // indeterminate one.
        Stages::Importers part{};
        part.make = &Stages::Make<SXMediaPlayerRenderImportStage, SXMediaPlayerImporterManager,
                                  SXMediaPlayerRendererVisual*, SXMediaPlayerEnums::RenderQuality>;
        // Unlike the two importer stages, the pool is made without constructor argument types.
        part.makeSampleBufferPool =
            &Stages::Make<SXMediaPlayerRenderSampleBufferPool, SXMediaPlayerSampleBufferManager>;
        part.makeAudible = &Stages::Make<SXMediaPlayerRenderAudibleImportStage, SXMediaPlayerImporterAudibleManager,
                                         SXMediaPlayerRendererAudible*>;
        part.acquireStatics = &SXMediaPlayerImporterManager::AcquireStatics;
        part.releaseStatics = &SXMediaPlayerImporterManager::ReleaseStatics;
        part.setPipelineAffinity = &SXMediaPlayerImporterManager::SetPipelineAffinity;
        part.getFileInfo = &SXMediaPlayerImporterManager::GetFileInfo;
        // The cast spells out one exact signature, which selects that overload of GetThumbnail. If
        // the importer's parameters change, this line stops compiling, so the slot cannot silently
        // bind to another overload.
        part.getThumbnail = static_cast<Status (*)(const std::string&, unsigned int, unsigned int, unsigned int,
                                                   SXMediaPlayerEnums::ColorSpace, SXMediaPlayerEnums::BitDepth,
                                                   SXMediaPlayerImporterUserData*, SXMediaPlayerImage*)>(
            &SXMediaPlayerImporterManager::GetThumbnail);
        part.supportsFourcc = &SXMediaPlayerImporterManager::SupportsFourcc;
        part.acquireAudibleStatics = &SXMediaPlayerImporterAudibleManager::AcquireStatics;
        part.releaseAudibleStatics = &SXMediaPlayerImporterAudibleManager::ReleaseStatics;
        part.getAudibleFileInfo = &SXMediaPlayerImporterAudibleManager::GetFileInfo;
        // Install comes last because part is a local table and is complete only here.
        SXMediaPlayerRenderStages::Install(part);
    }
} installer;

}  // namespace
