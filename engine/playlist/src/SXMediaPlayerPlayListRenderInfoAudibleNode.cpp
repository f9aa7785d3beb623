/*
 * Prints one debug line per audible node: an empty fileName means silence and logs only frame
 * count and sample rate, while a clip adds its name, start frame and gain.
 */
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudibleNode.h"

#include "kavro/playlist/SXMediaPlayerDebugLine.h"

void SXMediaPlayerPlayListRenderInfoAudibleNode::DebugOutput() {
    if (fileName.empty()) {
        SXMediaPlayerDebugLine("\tSilence - NumFrames:%d  SampleRate:%d\n", static_cast<int>(numFrames),
                               static_cast<int>(sampleRate));
    } else {
        SXMediaPlayerDebugLine(
            "\tClip Audio - FileName:%s  FrameIndex:%d  NumFrames:%d  SampleRate:%d ClipGain:%0.2f\n", fileName.c_str(),
            startFrame, static_cast<int>(numFrames), static_cast<int>(sampleRate), clipGain);
    }
}
