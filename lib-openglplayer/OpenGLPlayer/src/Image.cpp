// The players' pixel buffer: thin and deep pixels, crops, bit depths.
#include "kavro/openglplayer/Image.h"

#include <cstdlib>
#include <cstring>

bool getNumberOfColorChannelsInColorSpace(ColorSpace colorSpace, unsigned* channels) {
    unsigned n = 0;
    switch (colorSpace) {
        case 1:
        case 9:
            n = 1;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            n = 3;
            break;
        case 8:
            n = 4;
            break;
        case 10:
            n = 2;
            break;
        default:
            if (channels)
                *channels = 0;
            return false;
    }
    if (channels)
        *channels = n;
    return true;
}

// The getters of size and format: false when the image is not valid or the
// output is null.
template <class T>
bool Image::readIfValid(T* out, T value) const {
    if (!valid_ || !out)
        return false;
    *out = value;
    return true;
}

Image::~Image() {
    if (valid_ && !thin_)
        std::free(pixels_);
}

bool Image::getDatumSizeForBitDepth(BitDepth bitDepth, unsigned* size) {
    unsigned s = 0;
    if (bitDepth == 8)
        s = 1;
    else if (bitDepth == 10 || bitDepth == 12 || bitDepth == 16)
        s = 2;
    if (size)
        *size = s;
    return s != 0;
}

bool Image::bitDepthsShareDatumSize(BitDepth a, BitDepth b) {
    unsigned sa = 0, sb = 0;
    return getDatumSizeForBitDepth(a, &sa) && getDatumSizeForBitDepth(b, &sb) && sa == sb;
}

bool Image::checkFormat(unsigned width, unsigned height, ColorSpace colorSpace, BitDepth bitDepth, unsigned numAC,
                        unsigned long* count, unsigned* datumSize) {
    unsigned channels = 0;
    if (width == 0 || height == 0 || colorSpace == 0 || !getDatumSizeForBitDepth(bitDepth, datumSize) ||
        !getNumberOfColorChannelsInColorSpace(colorSpace, &channels))
        return false;
    // In 64 bits: a 32768 x 32768 four-channel image has 2^32 samples. Sizes
    // whose byte length does not fit at all are refused.
    unsigned long samples = 0, bytes = 0;
    if (__builtin_mul_overflow(static_cast<unsigned long>(width), height, &samples) ||
        __builtin_mul_overflow(samples, static_cast<unsigned long>(channels) + numAC, &samples) ||
        __builtin_mul_overflow(samples, *datumSize, &bytes))
        return false;
    *count = samples;
    return true;
}

void Image::reset() {
    pixels_ = nullptr;
    width_ = height_ = numAC_ = 0;
    colorSpace_ = 0;
    bitDepth_ = 0;
    datumCount_ = 0;
    number_ = creationHigh_ = creationLow_ = 0;
    bayerPhase_ = -1;
    valid_ = thin_ = false;
}

bool Image::init() {
    if (valid_)
        return false;
    reset();
    texture_ = 0;
    return true;
}

bool Image::setThin(void* pixels, unsigned width, unsigned height, ColorSpace colorSpace, BitDepth bitDepth,
                    unsigned numAC) {
    if (valid_ && !thin_)
        return false;
    reset();
    unsigned long count = 0;
    unsigned datumSize = 0;
    if (!pixels || !checkFormat(width, height, colorSpace, bitDepth, numAC, &count, &datumSize))
        return false;
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    colorSpace_ = colorSpace;
    bitDepth_ = bitDepth;
    numAC_ = numAC;
    datumCount_ = count;
    valid_ = thin_ = true;
    return true;
}

bool Image::setDeep(const void* pixels, unsigned width, unsigned height, ColorSpace colorSpace, BitDepth bitDepth,
                    unsigned numAC) {
    unsigned long count = 0;
    unsigned datumSize = 0;
    if (valid_ || !checkFormat(width, height, colorSpace, bitDepth, numAC, &count, &datumSize))
        return false;
    size_t bytes = count * datumSize;
    void* copy = std::malloc(bytes);
    if (!copy)
        return false;
    if (pixels)
        std::memcpy(copy, pixels, bytes);
    else
        std::memset(copy, 0, bytes);
    reset();
    pixels_ = copy;
    width_ = width;
    height_ = height;
    colorSpace_ = colorSpace;
    bitDepth_ = bitDepth;
    numAC_ = numAC;
    datumCount_ = count;
    valid_ = true;
    return true;
}

bool Image::fill(const void* pixels, unsigned width, unsigned height, ColorSpace colorSpace, BitDepth bitDepth,
                 unsigned numAC) {
    if (!valid_ || !pixels || width != width_ || height != height_ || colorSpace != colorSpace_ || numAC != numAC_ ||
        !bitDepthsShareDatumSize(bitDepth, bitDepth_))
        return false;
    unsigned long bytes = 0;
    convertDatumLengthToByteLength(datumCount_, &bytes);
    std::memcpy(pixels_, pixels, bytes);
    bitDepth_ = bitDepth;
    return true;
}

bool Image::getWidth(unsigned* width) {
    return readIfValid(width, width_);
}

bool Image::getHeight(unsigned* height) {
    return readIfValid(height, height_);
}

bool Image::getColorSpace(ColorSpace* colorSpace) {
    return readIfValid(colorSpace, colorSpace_);
}

bool Image::getNumAC(unsigned* numAC) {
    return readIfValid(numAC, numAC_);
}

bool Image::setBitDepth(BitDepth bitDepth) {
    if (!valid_ || !bitDepthsShareDatumSize(bitDepth, bitDepth_))
        return false;
    bitDepth_ = bitDepth;
    return true;
}

bool Image::getBitDepth(BitDepth* bitDepth) {
    return readIfValid(bitDepth, bitDepth_);
}

void* Image::copyRect(unsigned top, unsigned left, unsigned bottom, unsigned right, unsigned long* count) const {
    unsigned channels = 0, datumSize = 0;
    getNumberOfColorChannelsInColorSpace(colorSpace_, &channels);
    getDatumSizeForBitDepth(bitDepth_, &datumSize);
    size_t pixelBytes = size_t(channels + numAC_) * datumSize;
    size_t rowBytes = size_t(right - left + 1) * pixelBytes;
    size_t rows = size_t(bottom - top + 1);
    auto* out = static_cast<uint8_t*>(std::malloc(rowBytes * rows));
    if (!out)
        return nullptr;
    const auto* in = static_cast<const uint8_t*>(pixels_);
    size_t stride = size_t(width_) * pixelBytes;
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(out + r * rowBytes, in + (top + r) * stride + left * pixelBytes, rowBytes);
    if (count)
        *count = rowBytes * rows / datumSize;
    return out;
}

bool Image::getPixels(void** out, double top, double left, double bottom, double right, unsigned long* count) {
    if (!valid_ || !(top < bottom) || !(left < right) || top < 0 || left < 0 || bottom > 1 || right > 1)
        return false;
    auto round = [](double v) { return static_cast<unsigned>(v + 0.5); };
    return getPixels(out, round(height_ * top), round(width_ * left), round((height_ - 1) * bottom),
                     round((width_ - 1) * right), count);
}

bool Image::getPixels(void** out, unsigned top, unsigned left, unsigned bottom, unsigned right, unsigned long* count) {
    if (!out || !valid_ || *out)
        return false;
    if (!(bottom < height_) || !(left < right) || !(top < bottom) || !(right < width_))
        return false;
    if (top == 0 && left == 0 && bottom == height_ - 1 && right == width_ - 1)
        return getPixelsBuf(out, count);
    *out = copyRect(top, left, bottom, right, count);
    return *out != nullptr;
}

bool Image::getPixelsPtr(void** out, unsigned long* count) {
    if (!out || !valid_)
        return false;
    *out = pixels_;
    if (count)
        *count = datumCount_;
    return true;
}

bool Image::getPixelsBuf(void** out, unsigned long* count) {
    if (!out || *out || !valid_)
        return false;
    unsigned long bytes = 0;
    convertDatumLengthToByteLength(datumCount_, &bytes);
    void* copy = std::malloc(bytes);
    if (!copy)
        return false;
    std::memcpy(copy, pixels_, bytes);
    *out = copy;
    if (count)
        *count = datumCount_;
    return true;
}

bool Image::freePixelsBuf(void** buffer) {
    if (!buffer || !*buffer)
        return false;
    std::free(*buffer);
    *buffer = nullptr;
    return true;
}

bool Image::deepCopy(Image* source) {
    if (valid_ || !source || !source->valid_)
        return false;
    void* copy = nullptr;
    if (!source->getPixelsBuf(&copy, nullptr))
        return false;
    reset();
    pixels_ = copy;
    width_ = source->width_;
    height_ = source->height_;
    colorSpace_ = source->colorSpace_;
    bitDepth_ = source->bitDepth_;
    numAC_ = source->numAC_;
    datumCount_ = source->datumCount_;
    valid_ = true;
    return true;
}

bool Image::blackDeepCopy(Image* source) {
    if (!source || !getDatumSizeForBitDepth(source->bitDepth_, nullptr) || !deepCopy(source))
        return false;
    unsigned long bytes = 0;
    convertDatumLengthToByteLength(datumCount_, &bytes);
    std::memset(pixels_, 0, bytes);
    return true;
}

bool Image::convertDatumLengthToByteLength(unsigned long count, unsigned long* bytes) {
    unsigned size = 0;
    if (!bytes || !getDatumSizeForBitDepth(bitDepth_, &size))
        return false;
    *bytes = count * size;
    return true;
}

bool Image::maximize() {
    if (!valid_)
        return false;
    if (bitDepth_ == 8 || bitDepth_ == 16)
        return true;
    if (bitDepth_ != 10 && bitDepth_ != 12)
        return false;
    unsigned shift = bitDepth_ == 10 ? 6 : 4;
    auto* samples = static_cast<uint16_t*>(pixels_);
    for (unsigned long i = 0; i < datumCount_; ++i)
        samples[i] = static_cast<uint16_t>(samples[i] << shift);
    bitDepth_ = 16;
    return true;
}

bool Image::setNumber(unsigned number) {
    if (!valid_)
        return false;
    number_ = number;
    return true;
}

bool Image::getNumber(unsigned* number) {
    if (!valid_)
        return false;
    if (number)
        *number = number_;
    return true;
}

bool Image::setBayerPhase(BayerPhase phase) {
    if (!valid_ || phase < -1 || phase > 3)
        return false;
    bayerPhase_ = phase;
    return true;
}

bool Image::getBayerPhase(BayerPhase* phase) {
    if (!valid_)
        return false;
    if (phase)
        *phase = bayerPhase_;
    return true;
}

bool Image::setCreationTime(unsigned high, unsigned low) {
    if (!valid_)
        return false;
    creationHigh_ = high;
    creationLow_ = low;
    return true;
}

bool Image::getCreationTime(unsigned* high, unsigned* low) {
    if (!valid_)
        return false;
    if (high)
        *high = creationHigh_;
    if (low)
        *low = creationLow_;
    return true;
}

bool Image::getPixelsBufByteLen(unsigned long* bytes) {
    if (!valid_)
        return false;
    return !bytes || convertDatumLengthToByteLength(datumCount_, bytes);
}

bool Image::getTotalObjectByteLen(unsigned long* bytes) {
    if (!valid_)
        return false;
    if (!bytes)
        return true;
    if (!getPixelsBufByteLen(bytes))
        return false;
    *bytes += sizeof(Image);
    return true;
}

int Image::getType() {
    return 1;
}

bool Image::isValid() {
    return valid_;
}

bool Image::isCompatible(Image* other) {
    return other && valid_ && other->valid_ && width_ == other->width_ && height_ == other->height_ &&
           numAC_ == other->numAC_ && datumCount_ == other->datumCount_ && bitDepth_ == other->bitDepth_ &&
           colorSpace_ == other->colorSpace_;
}

bool Image::setInverted(bool inverted) {
    inverted_ = inverted;
    return true;
}

bool Image::isInverted() {
    return inverted_;
}
