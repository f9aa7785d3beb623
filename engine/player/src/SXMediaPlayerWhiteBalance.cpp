// Colour measurement for white balance: the average colour of a small square
// of the frame at the play head, and the gains that make a colour neutral.
#include <algorithm>
#include <cmath>
#include <set>

#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;

namespace {

constexpr unsigned int kSwapEyes = 0x100000;

// Sample offsets of red, green and blue within a pixel, per colour space 2
// to 7.
struct ChannelOffsets {
    unsigned int red, green, blue;
};
// Indexed by the colour space less 2, so the rows must keep the order of the enum: colour space 6,
// BGRA, takes the row at index 4.
constexpr ChannelOffsets kOffsets[] = {
    {0, 1, 2},  // 2: R, G, B, then alpha
    {0, 1, 2},  // 3: RGBA
    {1, 2, 3},  // 4: ARGB
    {2, 1, 0},  // 5: BGR
    {2, 1, 0},  // 6: BGRA
    {3, 2, 1},  // 7: ABGR
};

// Both ends of each range are included. Rows are found by the pitch in bytes, which allows for
// padding, and columns by samples of the given type. The function adds to the sums, so the caller
// has to zero them.
template <typename Sample>
void SumSquare(const uint8_t* pixels, unsigned int pitch, unsigned int samplesPerPixel, ChannelOffsets offsets,
               int firstColumn, int lastColumn, int firstRow, int lastRow, double sums[3]) {
    for (int row = firstRow; row <= lastRow; ++row) {
        const auto* line = reinterpret_cast<const Sample*>(pixels + static_cast<size_t>(row) * pitch);
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const Sample* pixel = line + static_cast<size_t>(column) * samplesPerPixel;
            sums[0] += pixel[offsets.red];
            sums[1] += pixel[offsets.green];
            sums[2] += pixel[offsets.blue];
        }
    }
}

}  // namespace

SXMediaPlayer::Status SXMediaPlayer::MeasureNormalizedRGB(SXMediaPlayerImage* image, double x, double y,
                                                          unsigned int size, double* r, double* g, double* b) {
    // The ranges are tested in the positive and then negated, so that a NaN coordinate fails too.
    if (!image || !r || !g || !b || size == 0 || !(x >= 0.0 && x <= 1.0) || !(y >= 0.0 && y <= 1.0))
        return ERROR_INVALID_ARG;
    const uint8_t* pixels = nullptr;
    uint64_t capacity = 0;
    unsigned int width = 0, height = 0, alphaChannels = 0, colorChannels = 0, pitch = 0, sampleSize = 0;
    SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_NONE;
    SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_NONE;
    if (image->GetPixelsPtrImmutable(&pixels, &capacity) != ERROR_OKAY || !pixels ||
        image->GetDimensions(&width, &height) != ERROR_OKAY || image->GetColorSpace(&colorSpace) != ERROR_OKAY ||
        image->GetNumAC(&alphaChannels) != ERROR_OKAY || image->GetBitDepth(&bitDepth) != ERROR_OKAY ||
        SXMediaPlayerImage::GetNumberOfColorChannelsInColorSpace(colorSpace, &colorChannels) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    // An empty image has no pixel to average.
    if (width == 0 || height == 0)
        return ERROR_OP_FAILED;
    // Keeps the later index into kOffsets within its six rows.
    if (colorSpace < SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST || colorSpace > SXMediaPlayerEnums::COLORSPACE_ABGR)
        return ERROR_INVALID_RET_VAL;
    if (bitDepth == SXMediaPlayerEnums::BITDEPTH_8)
        sampleSize = 1;
    else if (bitDepth == SXMediaPlayerEnums::BITDEPTH_10 || bitDepth == SXMediaPlayerEnums::BITDEPTH_12 ||
             bitDepth == SXMediaPlayerEnums::BITDEPTH_13 || bitDepth == SXMediaPlayerEnums::BITDEPTH_16)
        sampleSize = 2;
    else
        return ERROR_OP_FAILED;
    // Alpha is not averaged but does count towards the step from one pixel to the next.
    const unsigned int samplesPerPixel = colorChannels + alphaChannels;
    // A row must hold all its pixels and the buffer all its rows, or the sums would read past the
    // end. With width 1920, four channels and two-byte samples the pitch must be at least 15360.
    // The products are taken in 64 bits so that they cannot wrap.
    if (image->GetPitch(&pitch) != ERROR_OKAY || pitch < uint64_t(width) * samplesPerPixel * sampleSize ||
        uint64_t(pitch) * height > capacity)
        return ERROR_OP_FAILED;

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Rounds to the nearest pixel: with width 1920, x = 0.5 gives 960 and x = 1 gives 1919, the
    // last column.
    const int cx = static_cast<int>(std::floor((w - 1) * x + 0.5));
    const int cy = static_cast<int>(std::floor((h - 1) * y + 0.5));
    const int half = static_cast<int>(size / 2);
    const bool even = size % 2 == 0;
    // An even size has no middle pixel, so the far side gives up one. Around column 960, size 5
    // covers 958 to 962 and size 4 covers 958 to 961.
    const int e = even && cx + half != 0 ? 1 : 0;
    const int firstColumn = std::max(cx - half, 0);
    const int lastColumn = std::min(w - 1, cx + half - e);
    const int firstRow = std::max(cy - half, 0);
    int lastRow = std::min(h - 1, cy + half);
    // The test keeps an image of one row at row 0 instead of -1, so the pixel count below stays
    // above zero.
    if (even && lastRow != 0)
        --lastRow;

    const ChannelOffsets offsets = kOffsets[colorSpace - SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST];
    double sums[3] = {0.0, 0.0, 0.0};
    if (sampleSize == 1)
        SumSquare<uint8_t>(pixels, pitch, samplesPerPixel, offsets, firstColumn, lastColumn, firstRow, lastRow, sums);
    else
        SumSquare<uint16_t>(pixels, pitch, samplesPerPixel, offsets, firstColumn, lastColumn, firstRow, lastRow, sums);
    // Counted from the clamped bounds, so a square cut off by the frame's edge is averaged over
    // the pixels it really covers.
    const double count = double(lastColumn - firstColumn + 1) * double(lastRow - firstRow + 1);
    // The bit depth serves as a number of bits: 8 gives a full scale of 255, 10 gives 1023.
    const double fullScale = std::ldexp(1.0, static_cast<int>(bitDepth)) - 1.0;
    *r = sums[0] / count / fullScale;
    *g = sums[1] / count / fullScale;
    *b = sums[2] / count / fullScale;
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::WhiteBalanceImageType(SXMediaPlayerEnums::RenderRequirements req,
                                                           SXMediaPlayerEnums::ImageTypes* type) {
    bool second = false;
    // Equality looks at the whole word, so the value is listed with and without the swap flag.
    // Here the renderer says which image is displayed; in the other branch anything but the second
    // image counts as the first.
    if (req == 1 || req == (kSwapEyes | 1)) {
        std::set<SXMediaPlayerEnums::ImageTypes> types;
        SXMediaPlayerEnums::ImageTypes displayType = SXMediaPlayerEnums::IMAGETYPE_FIRST;
        const Status result = rendererVisual_->GetImageTypesRequired(&types, &displayType);
        if (result != ERROR_OKAY)
            return result;
        second = displayType == SXMediaPlayerEnums::IMAGETYPE_SECOND;
    } else {
        second = req == SXMediaPlayerEnums::RENDERREQUIREMENTS_SECOND ||
                 req == (kSwapEyes | SXMediaPlayerEnums::RENDERREQUIREMENTS_SECOND);
    }
    // Applied last, so it flips either answer: the second image with the swap flag is measured as
    // the first.
    if (req & kSwapEyes)
        second = !second;
    *type = second ? SXMediaPlayerEnums::IMAGETYPE_SECOND : SXMediaPlayerEnums::IMAGETYPE_FIRST;
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::GetNormalizedRGB(double x, double y, unsigned int size,
                                                      SXMediaPlayerEnums::RenderRequirements req, double* r, double* g,
                                                      double* b, bool flag) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    // A square of no pixels has no average.
    if (!(x >= 0.0 && x <= 1.0) || !(y >= 0.0 && y <= 1.0) || !r || !g || !b || size == 0)
        return ERROR_INVALID_ARG;
    SXMediaPlayerEnums::ImageTypes type = SXMediaPlayerEnums::IMAGETYPE_FIRST;
    Status result = WhiteBalanceImageType(req, &type);
    if (result != ERROR_OKAY)
        return result;
    unsigned int frame = 0;
    {
        // Held just long enough to read the play head, so the play list is not locked while the
        // frame is rendered and measured.
        std::lock_guard<std::mutex> guard(playListLock_);
        if (ClampedPlayHeadLocked(&frame) != ERROR_OKAY)
            return ERROR_OP_FAILED;
    }
    SXMediaPlayerImage* image = nullptr;
    if (rendererVisual_->AcquireAvailableImage(&image, 0, 0) != ERROR_OKAY || !image)
        return ERROR_OP_FAILED;
    // There is no early return between acquiring and releasing, so the borrowed image goes back to
    // the renderer when rendering or measuring fails as well.
    result = rendererVisual_->GetImageForWhiteBalance(frame, image, type, flag) == ERROR_OKAY
                 ? MeasureNormalizedRGB(image, x, y, size, r, g, b)
                 : ERROR_OP_FAILED;
    rendererVisual_->ReleaseImage(image);
    return result;
}

// Raises the two weaker channels to the strongest, whose gain stays 1: 0.8, 0.4 and 0.5 give gains
// of 1, 2 and 1.6.
SXMediaPlayer::Status SXMediaPlayer::GetWBFromNormalizedRGB(double r, double g, double b, double* gr, double* gg,
                                                            double* gb) {
    const auto outside = [](double v) { return v < 0.0 || v > 1.0; };
    if (outside(r) || outside(g) || outside(b) || !gr || !gg || !gb)
        return ERROR_INVALID_ARG;
    // Equal channels are neutral already. Taking them first also keeps black, where all three are
    // zero, away from a division of zero by zero.
    if (r == g && g == b) {
        *gr = *gg = *gb = 1.0;
    } else if (r >= g && r >= b) {
        *gr = 1.0;
        *gg = r / g;
        *gb = r / b;
    } else if (g >= r && g >= b) {
        *gr = g / r;
        *gg = 1.0;
        *gb = g / b;
    } else if (b >= r && b >= g) {
        *gr = b / r;
        *gg = b / g;
        *gb = 1.0;
    } else {
        return ERROR_OP_FAILED;  // only a NaN channel gets here
    }
    return ERROR_OKAY;
}
