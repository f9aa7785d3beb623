// The pixels of an 8-bit, four-channel engine image as packed rows, for
// comparing with ffmpeg's frames and other references.
#pragma once

#include <cstddef>
#include <string>

#include "kavro/render/SXMediaPlayerImage.h"

namespace rendertest {

// The packed rows of an 8-bit, four-channel image; empty when it holds none.
inline std::string Rows(const SXMediaPlayerImage* image) {
    if (image == nullptr || !image->IsAllocated())
        return {};
    unsigned int width = 0, height = 0, pitch = 0;
    image->GetDimensions(&width, &height);
    image->GetPitch(&pitch);
    std::string rows;
    for (unsigned int y = 0; y < height; ++y)
        rows.append(reinterpret_cast<const char*>(image->Buffer()) + size_t(y) * pitch, size_t(width) * 4);
    return rows;
}

}  // namespace rendertest
