// The visual renderer's synchronous renders, as the player asks for them.
// The renderer does not render synchronously yet: every render answers 21
// and leaves the set empty.
#pragma once

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;
class SXMediaPlayerImageSet;
class SXMediaPlayerRendererVisual;

namespace playersync {

inline SXMediaPlayerError::Type RenderFrame(SXMediaPlayerRendererVisual&, unsigned int, SXMediaPlayerImageSet*) {
    return SXMediaPlayerError::ERROR_UNIMPLEMENTED;
}
inline SXMediaPlayerError::Type RenderSubframe(SXMediaPlayerRendererVisual&, double, SXMediaPlayerImageSet*) {
    return SXMediaPlayerError::ERROR_UNIMPLEMENTED;
}
inline SXMediaPlayerError::Type RenderCutPointSlip(SXMediaPlayerRendererVisual&, unsigned int, SXMediaPlayerImageSet*,
                                                   unsigned int) {
    return SXMediaPlayerError::ERROR_UNIMPLEMENTED;
}
inline SXMediaPlayerError::Type RenderForWhiteBalance(SXMediaPlayerRendererVisual&, unsigned int, SXMediaPlayerImage*,
                                                      SXMediaPlayerEnums::ImageTypes, bool) {
    return SXMediaPlayerError::ERROR_UNIMPLEMENTED;
}

}  // namespace playersync
