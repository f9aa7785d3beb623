// Compiled into every program that links the engine: installs the titles'
// renderer as the model's text layout before main, so that titles can be
// measured and drawn wherever the engine runs.
#include "kavro/titles/SXMediaPlayerTextRenderer.h"

namespace {

struct TextLayoutInstaller {
    TextLayoutInstaller() { SXMediaPlayerTextRenderer::InstallTextLayout(); }
} installer;

}  // namespace
