// One entry of a frame's audible render record: what one clip contributes to
// the audio of one video frame. The playlist fills it; the audio importers,
// the gain pass and the spatial stage read it and hang their chunk on it.
// An empty file name stands for silence.
//
// A plain record: the fields are read and written directly. Ownership: the
// chunk is lent by the audible renderer's pool while the frame is rendered,
// never owned here; the node owns its gain ramps. Threading: used under its
// render record's mutex.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/editing/SXMediaPlayerChannelMappedNormalizedRampCollection.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"

class SXMediaPlayerAudioChunk;

class SXMediaPlayerPlayListRenderInfoAudibleNode {
public:
    SXMediaPlayerPlayListRenderInfoAudibleNode() = default;
    virtual ~SXMediaPlayerPlayListRenderInfoAudibleNode() = default;

    // Writes one line to standard output: the clip's file name, start frame,
    // frame count, sample rate and gain, or the silence's frame count and
    // sample rate.
    virtual void DebugOutput();

    std::string fileName;  // empty for silence
    // One importer is kept per clip GUID.
    SXMediaPlayerCrossPlatformGUID clipGUID = SXMediaPlayerCrossPlatformGUID::NULLGUID;
    int32_t startFrame = 0;   // first source audio frame of this contribution
    uint32_t numFrames = 0;   // audio frames to deliver
    uint32_t rampLength = 0;  // frames over which gain-ramp positions are normalized
    uint32_t sampleRate = 0;
    uint32_t dataFormat = 0;  // four-character code of the source audio
    uint32_t audioTrack = 0;  // index of the audio track in the file
    double clipGain = 1.0;    // master gain × fade; 0 when muted
    double startGain = 1.0;   // transition gain at the first frame
    double endGain = 1.0;     // transition gain at the last frame, linear in between
    bool pitchCorrectRetimedAudio = true;
    SXMediaPlayerAudioChunk* chunk = nullptr;  // lent by the pool
    SXMediaPlayerChannelMappedNormalizedRampCollection gainRamps;
    // Written by the import stage before it imports; a channel count of 0
    // asks for the file's own.
    uint32_t requestedBitDepth = 0;
    uint32_t requestedEndian = 0;
    uint32_t requestedNumChannels = 0;
};
