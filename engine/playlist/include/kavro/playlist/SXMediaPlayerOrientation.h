// How a media file's picture is to be turned and mirrored for display.
#pragma once

namespace SXMediaPlayerEnums {

// The eight orientation codes of EXIF.
enum Orientation : unsigned int {
    ORIENTATION_NORMAL = 1,
    ORIENTATION_MIRROR_HORIZONTAL = 2,
    ORIENTATION_ROTATE_180 = 3,
    ORIENTATION_MIRROR_VERTICAL = 4,
    ORIENTATION_MIRROR_HORIZONTAL_ROTATE_270_CW = 5,
    ORIENTATION_ROTATE_90_CW = 6,
    ORIENTATION_MIRROR_HORIZONTAL_ROTATE_90_CW = 7,
    ORIENTATION_ROTATE_270_CW = 8,
};

}  // namespace SXMediaPlayerEnums
