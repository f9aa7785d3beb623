// What the converter's and the scaler's texture paths share: the shared
// OpenGL context's lock around every GPU step, image-filter pipelines made
// and destroyed under it, and one texture pass from a source image into a
// destination image.
//
// Threading: every function takes the shared context's lock itself, so the
// caller must not hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "kavro/kil/kil_pipeline.h"

class SXMediaPlayerImage;

namespace stagekil {

// A pipeline in the OpenGL run mode from `input` to `output`, sharing the
// shared context, with a filter of filterType pushed when it is not 0 (its
// index into *index), compiled. Returns: the pipeline, or null (nothing is
// left behind).
kil_pipeline* MakePipeline(const kil_image_intrinsics& input, const kil_image_intrinsics& output,
                           kil_filter_type filterType, int32_t* index);

// Destroys every pipeline of the map under the lock and empties it.
void DestroyPipelines(std::map<std::string, kil_pipeline*>& pipelines);

// One pass of the pipeline: gives the source a texture when it has none and
// uploads its pixels, gives the destination a texture when it has none,
// runs configure (its result is ORed into the answer) and renders, all under
// the lock; the destination's texture is then its valid copy. Returns: the
// OR of configure's and the render's results; 5 when a texture cannot be
// made or filled.
int RenderPass(kil_pipeline* pipeline, SXMediaPlayerImage* source, SXMediaPlayerImage* destination,
               const std::function<int()>& configure);

}  // namespace stagekil
