// Shared by the output window tests: a private Xvfb server, engine images
// over ffmpeg-made BGRA frames, and what each row or column of a window
// shows.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Before Xlib's macros (Status, ...), which PlayerTestSupport.h brings.
#include "kavro/render/SXMediaPlayerImage.h"
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace visualizertest {

using namespace playertest;

// An engine image holding a BGRA frame of the given size.
inline std::unique_ptr<SXMediaPlayerImage> EngineImage(const std::vector<uint8_t>& bgra, unsigned width,
                                                       unsigned height) {
    auto image = std::make_unique<SXMediaPlayerImage>();
    if (bgra.size() != size_t(width) * height * 4 ||
        image->Alloc(width, height, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1) != 0)
        return nullptr;
    std::memcpy(image->Buffer(), bgra.data(), bgra.size());
    return image;
}

// True when the lines alternate between L and R.
inline bool Alternates(const std::string& eyes) {
    if (eyes.size() < 2 || (eyes[0] != 'L' && eyes[0] != 'R'))
        return false;
    for (size_t i = 1; i < eyes.size(); ++i)
        if (eyes[i] != (eyes[i - 1] == 'L' ? 'R' : 'L'))
            return false;
    return true;
}

}  // namespace visualizertest
