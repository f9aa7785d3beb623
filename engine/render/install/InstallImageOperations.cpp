// Compiled into every program that links the engine: installs the render
// pipeline's images as the model's before main, so that entries can make and
// draw their thumbnails and entries and records delete the images they own.
#include "kavro/render/SXMediaPlayerRenderImageOperations.h"

namespace {

struct ImageOperationsInstaller {
    ImageOperationsInstaller() { SXMediaPlayerRenderImageOperations::Install(); }
} installer;

}  // namespace
