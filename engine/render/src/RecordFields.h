// The shape shared by the setters and getters of the pipeline records: 1 for
// an invalid record, 2 for a null out, otherwise the value copied.
#pragma once

#include "kavro/playlist/SXMediaPlayerError.h"

namespace render_fields {

template <typename T>
SXMediaPlayerError::Type CopyOut(bool valid, const T& value, T* out) {
    if (!valid)
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    if (!out)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    *out = value;
    return SXMediaPlayerError::ERROR_OKAY;
}

template <typename T>
SXMediaPlayerError::Type CopyIn(bool valid, const T& value, T* field) {
    if (!valid)
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    *field = value;
    return SXMediaPlayerError::ERROR_OKAY;
}

}  // namespace render_fields
