// Parsers of the stream headers the decoders report (and the AC-3 codec
// component splits its input by): H.264 sequence
// parameter sets, MPEG-2 sequence headers, MPEG audio and AC-3 frame
// headers. Every parser reads outside data: it checks its bounds and gives
// false on anything it cannot read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kavro/compat/mcsdk/mcsdk.h"

namespace kavro::mcsdk {

// Finds the next start code (00 00 01) at or after `from`. Returns: the
// offset of its first zero byte, or `size` when none.
size_t FindStartCode(const uint8_t* data, size_t size, size_t from);

// The first H.264 sequence parameter set in an Annex B byte stream.
// Returns: true with `seq` and `ex` filled.
bool ParseH264Sequence(const uint8_t* data, size_t size, SEQ_Params& seq, SEQ_ParamsEx& ex);

// The first MPEG-2 sequence header (00 00 01 B3) in the data.
bool ParseMpeg2Sequence(const uint8_t* data, size_t size, SEQ_Params& seq);

struct AudioFrameInfo {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t samplesPerFrame = 0;
    uint32_t frameBytes = 0;
};

// An MPEG audio (layer I-III) frame header at `data`.
bool ParseMpegAudioHeader(const uint8_t* data, size_t size, AudioFrameInfo& info);
// The MPEG-2 systems CRC-32 of a section (0 over a section with its CRC).
uint32_t Crc32Mpeg(const uint8_t* data, size_t size);

// An AC-3 sync frame header at `data` (0B 77 ...).
bool ParseAc3Header(const uint8_t* data, size_t size, AudioFrameInfo& info);

}  // namespace kavro::mcsdk
