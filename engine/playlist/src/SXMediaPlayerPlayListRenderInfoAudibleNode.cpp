#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudibleNode.h"

#include <cstdio>

void SXMediaPlayerPlayListRenderInfoAudibleNode::DebugOutput() {
    if (fileName.empty()) {
        std::printf("\tSilence - NumFrames:%d  SampleRate:%d\n", static_cast<int>(numFrames),
                    static_cast<int>(sampleRate));
    } else {
        std::printf("\tClip Audio - FileName:%s  FrameIndex:%d  NumFrames:%d  SampleRate:%d ClipGain:%0.2f\n",
                    fileName.c_str(), startFrame, static_cast<int>(numFrames), static_cast<int>(sampleRate), clipGain);
    }
}
