// Comparison of time codes with libavutil's, shared by the time-code tests.
#pragma once

extern "C" {
#include <libavutil/timecode.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

namespace timecodetest {

struct Rate {
    unsigned rate, scale;
    bool drop;
    unsigned framesPerDay;
};

// 29.97 with and without drop frame, 24, 23.976, 25, 30 and 59.94.
inline const Rate kRates[] = {
    {1001, 30000, false, 30 * 86400}, {1001, 30000, true, 24 * 107892}, {1, 24, false, 24 * 86400},
    {1001, 24000, false, 24 * 86400}, {1, 25, false, 25 * 86400},       {1, 30, false, 30 * 86400},
    {1001, 60000, false, 60 * 86400},
};

// libavutil's text for the frame, with its drop-frame ';' made a ':'.
inline std::string Reference(AVTimecode* tc, unsigned frame) {
    char buf[AV_TIMECODE_STR_SIZE];
    std::string text = av_timecode_make_string(tc, buf, static_cast<int>(frame));
    std::replace(text.begin(), text.end(), ';', ':');
    return text;
}

// The number of frames first, first + step, ... below `end` whose time code
// differs from libavutil's; the first few are reported as failures.
inline unsigned CountDiffering(const Rate& r, unsigned first, unsigned end, unsigned step) {
    AVTimecode tc;
    if (av_timecode_init(&tc, AVRational{static_cast<int>(r.scale), static_cast<int>(r.rate)},
                         r.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr) != 0) {
        ADD_FAILURE() << "libavutil refuses the rate";
        return end;
    }
    unsigned differing = 0;
    for (unsigned frame = first; frame < end; frame += step) {
        std::string ours = SXMediaPlayerTimeCodeUtilities::GetTimeCode(r.rate, r.scale, frame, r.drop, 0, 0, 0, 0, ':');
        std::string theirs = Reference(&tc, frame);
        if (ours != theirs && differing++ < 5)
            ADD_FAILURE() << "frame " << frame << ": " << ours << " against " << theirs;
    }
    return differing;
}

}  // namespace timecodetest
