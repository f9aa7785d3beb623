#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"

#define KERNEL2(name)                                                                                       \
    int SXMediaPlayer3DDisplayTypeUtilities::name(const uint8_t*, const uint8_t*, uint8_t*, unsigned int,   \
                                                  unsigned int, unsigned int, unsigned int, unsigned int) { \
        return 21;                                                                                          \
    }
KERNEL2(RedCyan_RGBA_SSE_8To8)
KERNEL2(RedCyanBW_RGBA_SSE_8To8)
KERNEL2(Optimized_RGBA_SSE_8To8)
KERNEL2(AmberBlue_RGBA_SSE_8To8)
KERNEL2(AmberBlueBW_RGBA_SSE_8To8)
KERNEL2(GreenMagenta_RGBA_SSE_8To8)
KERNEL2(GreenMagentaBW_RGBA_SSE_8To8)
KERNEL2(OnionSkin_RGBA_SSE_8To8)
KERNEL2(Difference_RGBA_SSE_8To8)
KERNEL2(AverageRows_RGBA_SSE_8To8)
KERNEL2(SideBySide_RGBA_SSE_8To8)

int SXMediaPlayer3DDisplayTypeUtilities::FreeView_RGBA_SSE_8To8(const uint8_t*, const uint8_t*, const uint8_t*,
                                                                const uint8_t*, uint8_t*, unsigned int, unsigned int,
                                                                unsigned int, unsigned int, unsigned int) {
    return 21;
}

SXMediaPlayer3DDisplayTypeUtilities::RowFunction SXMediaPlayer3DDisplayTypeUtilities::RowFunctionFor(unsigned int) {
    return nullptr;
}

int SXMediaPlayer3DDisplayTypeUtilities::FilterTypeFor(unsigned int) {
    return 0;
}

unsigned int SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType() {
    return SXMediaPlayerEnums::IMAGETYPE_FIRST;
}
