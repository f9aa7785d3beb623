// What the audible importer manager reports of a media file's audio: one
// record per audio track, in file order.
//
// Plain records; copied freely.
#pragma once

#include <vector>

struct SXMediaPlayerFileInfoAudio {
    struct Track {
        unsigned int sampleRate = 0;  // hertz
        unsigned int duration = 0;    // sample frames (one sample of every channel)
        unsigned int dataFormat = 0;  // four-character code, first character most significant
    };

    std::vector<Track> tracks;
};
