// What the importer manager reports of a media file's video.
//
// Plain records; copied freely.
#pragma once

#include <string>

#include "kavro/playlist/SXMediaPlayerEnums.h"

// The six fields every video importer can give.
struct SXMediaPlayerFileInfoVideo {
    unsigned int codecFourCC = 0;
    unsigned int numFrames = 0;
    unsigned int frameWidth = 0;
    unsigned int frameHeight = 0;
    unsigned int frameRate = 0;   // time units per frame
    unsigned int frameScale = 0;  // time units per second
};

// The plain information and what the codec's importer adds.
struct SXMediaPlayerFileInfoVideoEx : SXMediaPlayerFileInfoVideo {
    unsigned int numStreams = 0;
    unsigned int startingUniqueFrameNumber = 0;
    // "hh:mm:ss:ff" of the file's first frame; empty without a time code.
    std::string startingTimeCode;
    unsigned char timeCodeBase = 0;  // frames per second of the time code
    unsigned char dropFrame = 0;
    SXMediaPlayerEnums::VideoEncodeFormat videoEncodeFormat = SXMediaPlayerEnums::VIDEOENCODEFORMAT_UNKNOWN;
    unsigned int screennailWidth = 0;
    unsigned int screennailHeight = 0;
};
