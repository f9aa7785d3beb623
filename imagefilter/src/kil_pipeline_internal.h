// What the library's own code asks of a pipeline beyond the flat functions.
#pragma once

#include "kavro/kil/kil_pipeline.h"

extern "C" {
// Returns: 1 when the pipeline's timing found native 4:2:2 pixels, else 0.
int kil_pipeline_native_yuv(kil_pipeline* pipeline);
}
