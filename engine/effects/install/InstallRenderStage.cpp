// Compiled into every program that links the engine: installs the
// intermediate codec's look, its property and its effect, as the render
// pipeline's before main.
#include "kavro/effects/SXMediaPlayerEffectPropertySXHDNullCodec.h"
#include "kavro/effects/SXMediaPlayerEffectSXHDNullCodec.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

namespace {

struct RenderStageInstaller {
    RenderStageInstaller() {
        SXMediaPlayerRenderStages::Looks part{};
        part.makeProperty = [](const SXMediaPlayerImporterUserDataSXHD* userData) -> SXMediaPlayerEffectProperty* {
            return SXMediaPlayerEffectPropertySXHDNullCodec::Create(userData);
        };
        part.make = [](const SXMediaPlayerImage* image,
                       SXMediaPlayerEffectProperty* property) -> SXMediaPlayerRenderLookEffect* {
            auto* look = dynamic_cast<SXMediaPlayerEffectPropertySXHDNullCodec*>(property);
            return look != nullptr ? SXMediaPlayerEffectSXHDNullCodec::Create(image, look) : nullptr;
        };
        part.makeFromUserData = [](const SXMediaPlayerImage* image, const SXMediaPlayerImporterUserDataSXHD* userData)
            -> SXMediaPlayerRenderLookEffect* { return SXMediaPlayerEffectSXHDNullCodec::Create(image, userData); };
        SXMediaPlayerRenderStages::Install(part);
    }
} installer;

}  // namespace
