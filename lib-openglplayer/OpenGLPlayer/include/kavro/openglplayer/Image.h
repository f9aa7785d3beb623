// The pixel buffer that the OpenGL players draw. The player core wraps each
// engine image it presents into a short-lived thin Image that borrows the
// engine image's pixels; an Image can also own its pixels (a deep image) and
// offers copy, fill, crop and bit-depth operations.
//
// Samples are interleaved per pixel, rows one after another: 8-bit samples at
// bit depth 8, 16-bit samples at 10, 12 and 16. A pixel holds the colour
// channels of its colour space (getNumberOfColorChannelsInColorSpace) plus
// numAC alpha channels.
//
// Ownership: a deep image frees its pixels when destroyed; a thin image never
// frees the borrowed pixels, whose lender keeps them alive until the thin
// image is dropped or re-pointed. Buffers handed out by getPixelsBuf and
// getPixels belong to the caller, who returns them through freePixelsBuf.
//
// Threading: none of its own; one thread uses an image at a time.
//
// Results: every bool operation returns true for success.
#pragma once

#include <cstddef>
#include <cstdint>

// The engine's colour-space codes; the drawing path uses 3 and 6.
using ColorSpace = int32_t;
constexpr ColorSpace kColorSpaceRGBA = 3;  // interleaved R, G, B, A
constexpr ColorSpace kColorSpaceBGRA = 6;  // interleaved B, G, R, A
// 8, 10, 12 or 16.
using BitDepth = int32_t;
// -1 (none) or 0 to 3.
using BayerPhase = int32_t;

// Writes the number of colour channels of a colour-space code (1 for 1 and 9;
// 3 for 2 to 7; 4 for 8; 2 for 10). Returns: true (also for a null output),
// false with 0 written for any other code.
bool getNumberOfColorChannelsInColorSpace(ColorSpace colorSpace, unsigned* channels);

class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Frees the pixels of a valid deep image.
    virtual ~Image();

    // Borrows pixels. Refuses on a deep image (which is left untouched);
    // otherwise the image is reset first and stays not valid when the
    // pixels are null, a size or the colour space is 0 or unsupported, or
    // the depth is not 8, 10, 12 or 16.
    virtual bool setThin(void* pixels, unsigned width, unsigned height, ColorSpace colorSpace, BitDepth bitDepth,
                         unsigned numAC);
    // Allocates and copies the pixels (zeros when pixels is null). Refuses on
    // a valid image and on the arguments setThin refuses.
    virtual bool setDeep(const void* pixels, unsigned width, unsigned height, ColorSpace colorSpace, BitDepth bitDepth,
                         unsigned numAC);
    // Copies new content of the same size, colour space and alpha count into
    // the buffer (also a borrowed one) and takes the new depth, which must
    // share the datum size of the current one.
    virtual bool fill(const void* pixels, unsigned width, unsigned height, ColorSpace colorSpace, BitDepth bitDepth,
                      unsigned numAC);
    virtual bool getWidth(unsigned* width);
    virtual bool getHeight(unsigned* height);
    virtual bool getColorSpace(ColorSpace* colorSpace);
    virtual bool getNumAC(unsigned* numAC);
    // Relabels the depth within one datum size (8 only to 8; 10, 12, 16 among
    // themselves); no sample changes.
    virtual bool setBitDepth(BitDepth bitDepth);
    virtual bool getBitDepth(BitDepth* bitDepth);
    // Crop by fractions of the size (0 to 1, top < bottom, left < right):
    // the bounds are rounded and handed to the pixel crop.
    virtual bool getPixels(void** out, double top, double left, double bottom, double right, unsigned long* count);
    // Crop by inclusive pixel bounds into a new buffer (*out must be null);
    // count receives the number of samples. Single rows or columns are
    // refused.
    virtual bool getPixels(void** out, unsigned top, unsigned left, unsigned bottom, unsigned right,
                           unsigned long* count);
    // The pixel pointer itself and, when asked, the datum count.
    virtual bool getPixelsPtr(void** out, unsigned long* count);
    // A new copy of all pixels (*out must be null); count receives samples.
    virtual bool getPixelsBuf(void** out, unsigned long* count);
    // Frees a buffer from getPixels or getPixelsBuf and nulls the pointer.
    virtual bool freePixelsBuf(void** buffer);
    // This image (not valid) becomes a deep copy of source.
    virtual bool deepCopy(Image* source);
    // As deepCopy, then all samples are zero.
    virtual bool blackDeepCopy(Image* source);
    // Writes count × datum size.
    virtual bool convertDatumLengthToByteLength(unsigned long count, unsigned long* bytes);
    // Shifts 10- and 12-bit samples up to 16 bits; 8 and 16 bits unchanged.
    virtual bool maximize();
    virtual bool setNumber(unsigned number);
    virtual bool getNumber(unsigned* number);
    virtual bool setBayerPhase(BayerPhase phase);
    virtual bool getBayerPhase(BayerPhase* phase);
    virtual bool setCreationTime(unsigned high, unsigned low);
    virtual bool getCreationTime(unsigned* high, unsigned* low);
    // Datum count × datum size.
    virtual bool getPixelsBufByteLen(unsigned long* bytes);
    // The pixel byte length plus the size of the object.
    virtual bool getTotalObjectByteLen(unsigned long* bytes);
    // Returns: 1.
    virtual int getType();
    virtual bool isValid();
    // Both valid with equal size, alpha count, datum count, depth and colour
    // space.
    virtual bool isCompatible(Image* other);
    virtual bool setInverted(bool inverted);
    // Whether the rows run bottom-up; true by default.
    virtual bool isInverted();

    // The rectangle texture that already holds the pixels; 0 = none.
    unsigned getTexture() const { return texture_; }
    void setTexture(int texture) { texture_ = static_cast<unsigned>(texture); }
    // Resets size, format, datum count and texture of an image that is not
    // valid; refuses on a valid one.
    bool init();

    // Writes the datum size of a depth (1 for 8; 2 for 10, 12, 16). Returns:
    // false with 0 written for any other depth.
    static bool getDatumSizeForBitDepth(BitDepth bitDepth, unsigned* size);
    // True when both depths are 8, or both among 10, 12 and 16.
    static bool bitDepthsShareDatumSize(BitDepth a, BitDepth b);

private:
    // Checks a format; on success writes the datum count (in 64 bits) and size.
    static bool checkFormat(unsigned width, unsigned height, ColorSpace colorSpace, BitDepth bitDepth, unsigned numAC,
                            unsigned long* count, unsigned* datumSize);
    template <class T>
    bool readIfValid(T* out, T value) const;
    // Clears pixels, size, format, numbers and the valid and thin flags.
    void reset();
    // A new copy of a packed rectangle; null when it cannot be allocated.
    void* copyRect(unsigned top, unsigned left, unsigned bottom, unsigned right, unsigned long* count) const;

    unsigned texture_ = 0;
    void* pixels_ = nullptr;
    unsigned width_ = 0;
    unsigned height_ = 0;
    unsigned numAC_ = 0;
    unsigned long datumCount_ = 0;
    BitDepth bitDepth_ = 0;
    ColorSpace colorSpace_ = 0;
    BayerPhase bayerPhase_ = -1;
    unsigned number_ = 0;
    unsigned creationHigh_ = 0;
    unsigned creationLow_ = 0;
    bool valid_ = false;
    bool thin_ = false;
    bool inverted_ = true;
};
