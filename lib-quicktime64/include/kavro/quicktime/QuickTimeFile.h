// Base of the movie writers: the movie atom under construction, the
// library's time-code conversions and the handler name of the camera
// telemetry track.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/quicktime/MovieAtoms.h"
#include "kavro/quicktime/QuickTime64TimeCode.h"

class QuickTimeFile {
public:
    // The handler name that identifies the camera telemetry track.
    static const std::string KavroMetadataTelemetryComponentName;

    // Splits a frame count into hours, minutes, seconds and frames (each
    // output may be null). 0; 4 with all outputs 0 when framesPerSecond is 0.
    static uint32_t TimeCodeFromTicks(uint32_t ticks, uint32_t framesPerSecond, uint8_t* hours, uint8_t* minutes,
                                      uint8_t* seconds, uint8_t* frames);
    // The same for a counter of a time code whose flags say drop frame (bit
    // 0): the frame numbers skipped at the start of each minute but every
    // tenth are counted back in first (2 a minute at 30 frames per second,
    // 4 at 60). Other flags, and rates that are not a multiple of 30, split
    // the count as it is.
    static uint32_t TimeCodeFromTicksWithFlags(uint32_t ticks, uint32_t flags, uint32_t framesPerSecond,
                                               uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* frames);
    // The frame count of a time code; bit 0 of flags selects drop frame.
    // 0, or 4 when out is null (nothing is computed).
    static uint32_t TicksFromTimeCode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint32_t flags,
                                      uint32_t framesPerSecond, uint32_t* out);

    // The movie a writer builds and writes.
    SorvexQuickTime64Atom::MovieAtom movieAtom;
};
