// What a media file holds of video, as the importers report it to the model
// (SXMediaPlayerMediaProbe) and the importer manager to the pipeline.
//
// Plain records; copied freely.
#pragma once

#include <string>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"

// The six fields every video importer can give.
struct SXMediaPlayerFileInfoVideo {
    unsigned int numFrames = 0;
    unsigned int frameScale = 0;  // time units per second
    unsigned int frameRate = 0;   // time units per frame
    unsigned int frameWidth = 0;
    unsigned int frameHeight = 0;
    unsigned int codecFourCC = 0;
};

// The plain information and what the codec's importer adds; each value is
// followed by a flag that says it was found.
struct SXMediaPlayerFileInfoVideoEx : SXMediaPlayerFileInfoVideo {
    unsigned int numStreams = 0;  // 1 mono, 2 stereo
    bool numStreamsFound = false;
    unsigned int startingUniqueFrameNumber = 1;
    bool startingUniqueFrameNumberFound = false;
    // "hh:mm:ss:ff" of the file's first frame; empty without a time code.
    std::string startingTimeCode;
    bool startingTimeCodeFound = false;
    unsigned char timeCodeBase = 0;  // frames per second of the time code
    bool timeCodeBaseFound = false;
    unsigned char dropFrame = 0;
    bool dropFrameFound = false;
    SXMediaPlayerEnums::VideoEncodeFormat videoEncodeFormat = SXMediaPlayerEnums::VIDEOENCODEFORMAT_UNKNOWN;
    bool videoEncodeFormatFound = false;
    unsigned int screennailWidth = 0;
    unsigned int screennailHeight = 0;
    bool screennailFound = false;  // both sizes are present
    // The seconds from the first frame at which each frame is shown, in
    // display order, when the frames are not evenly spaced (a clip of a
    // varying rate: at least one frame lies a quarter of a frame or more
    // from where the mean rate puts it); empty otherwise.
    std::vector<double> frameTimes;
};
