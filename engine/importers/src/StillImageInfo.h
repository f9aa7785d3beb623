// The frame size of a still image, read from the file's header without
// decoding its pixels: JPEG through libjpeg-turbo, PNG through libpng.
// Malformed files are refused, never read beyond their end.
//
// Pure functions; any thread.
#pragma once

#include <string>

#include "kavro/playlist/SXMediaPlayerError.h"

namespace StillImageInfo {

// Width and height of a JPEG file. Returns 0; 7 when the file cannot be
// opened or is not a readable JPEG.
SXMediaPlayerError::Type ReadJPEGSize(const std::string& path, unsigned int* width, unsigned int* height);
// Width and height of a PNG file. Returns 0; 7 when the file cannot be
// opened or is not a readable PNG.
SXMediaPlayerError::Type ReadPNGSize(const std::string& path, unsigned int* width, unsigned int* height);

}  // namespace StillImageInfo
