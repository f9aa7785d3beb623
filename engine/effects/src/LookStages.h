// The stage function of each look node kind: in the analyse pass the filter
// codes a node needs at the frame (nothing when it is neutral there), in
// the build pass its filters pushed into the pipeline with their ids kept
// under the node's index, in the configure pass their parameters.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kavro/effects/SXMediaPlayerEffectSXHDNullCodec.h"
#include "kavro/effects/SXMediaPlayerLookMath.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/serialization/SXMetaData2.h"

class IFPlaylistRenderUtility;
class SXMediaPlayerImage;

struct LookStageContext {
    SXMediaPlayerEffectSXHDNullCodec::ProcessMode mode;
    unsigned int frame;
    IFPlaylistRenderUtility* utility;
    SXMediaPlayerImage* output;
    unsigned int width, height;  // the effect's
    bool gpu;
    const SXMetaData2::Camera& camera;
    kil_pipeline* pipeline;
    std::vector<int32_t>& signature;
    std::vector<int32_t>& filterIds;
    std::map<int, int32_t>& secondIds;
    std::map<int, int32_t>& programs;
    lookmath::ColorAccumulator& color;
    // Colour-matrix offsets are fractions of full scale; the CPU filters
    // take them in sample levels (255 or 65535), OpenGL as fractions.
    float offsetScale = 1;
    // Configure pass: whether the node is the last of its run of white
    // balance, exposure and saturation nodes (set by the effect per node).
    bool carriesRun = true;
};

// Runs node i's stage for the context's pass. Returns: 1 for a null node;
// else the library's result (0 on success), which the effect does not use.
int RunLookStage(LookStageContext& context, SXMetaData2::BaseFx* node, int index);
