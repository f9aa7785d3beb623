/*
 * Adds a playlist frame index and a time, initially the time of construction, to an image set,
 * with accessors that pass the object's validity to shared copy helpers.
 */
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"

#include "RecordFields.h"

using namespace SXMediaPlayerError;
using render_fields::CopyIn;
using render_fields::CopyOut;

SXMediaPlayerImageSetAsyncPipeline::SXMediaPlayerImageSetAsyncPipeline() {
    SXMediaPlayerOSUtilities::GetTime(&time_);
}

Type SXMediaPlayerImageSetAsyncPipeline::SetPlayListFrameIndex(unsigned int index) {
    return CopyIn(IsValid(), index, &playListFrameIndex_);
}

Type SXMediaPlayerImageSetAsyncPipeline::GetPlayListFrameIndex(unsigned int* index) const {
    return CopyOut(IsValid(), playListFrameIndex_, index);
}

Type SXMediaPlayerImageSetAsyncPipeline::SetTime(const SXMediaPlayerOSUtilities::Time* time) {
    // The null test must precede the dereference below; an invalid object is still reported ahead
    // of a null time.
    if (!time)
        return IsValid() ? ERROR_INVALID_ARG : ERROR_INVALID_OBJECT;
    return CopyIn(IsValid(), *time, &time_);
}

Type SXMediaPlayerImageSetAsyncPipeline::GetTime(SXMediaPlayerOSUtilities::Time* time) const {
    return CopyOut(IsValid(), time_, time);
}
