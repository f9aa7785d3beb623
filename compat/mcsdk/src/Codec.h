// libavcodec helpers shared by the decoders of the stand-in.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kavro::mcsdk {

// Opens a decoder context for `id`. Threads: KAVRO_MC_THREADS (read at
// call time; 0 or unset: as many as libavcodec picks, frame threads).
// Returns: the context, or null.
AVCodecContext* OpenDecoder(AVCodecID id, bool threads);

}  // namespace kavro::mcsdk
