// One image of the media engine: pixels in a 16-byte-aligned generic buffer,
// width, height, colour space, bit depth, alpha-channel count, pixel-aspect
// scaling factors, orientation, a GUID that names the frame it holds, and an
// optional image-filter texture kept in step with the pixels through two
// currency flags (CPU copy current, texture current).
//
// Layouts (SXMediaPlayerEnums::ColorSpace): 2 R, G, B then the alpha samples;
// 3 RGBA; 4 ARGB; 5 BGR; 6 BGRA; 7 ABGR (3 + alpha-count samples per pixel,
// at 8, 10, 12, 13 or 16 bits; 16-bit samples in host order, value in the low
// bits); 11 planar 4:2:0 (luma w x h, then Cb and Cr planes of (w/2) x (h/2));
// 12 planar 4:2:2 (Cb and Cr planes of (w/2) x h); 13 packed Y0 Cb Y1 Cr;
// 14 packed Cb Y0 Cr Y1 (8 bits only for 11 to 14). Halves round down.
//
// Buffers are reused while their capacity suffices: BufferSize() is the size
// the last allocation asked for, BufferCapacity() what is held.
//
// Ownership: the image owns its buffer and its texture; images are made on
// the heap by their users and deleted through the virtual destructor.
//
// Threading: one thread at a time per image (the render stages hand images
// from thread to thread). The texture operations run under the shared OpenGL
// context's process-wide lock (SXGlobalOpenGLContext), with that context
// current only inside; pixel operations take no lock.
//
// Results are SXMediaPlayerError codes: 0 okay, 1 invalid image, 2 invalid
// argument, 4 an operation the colour space does not allow, 5 failed, 6 no
// memory, 7 file error, 21 a conversion that is not implemented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/kil/kil_image.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerGenericBuffer.h"

// A texture object that the hardware decoder hands in with its frame: a
// retained handle and the function that gives the reference back. The image
// that adopts it calls release once, when it lets go of the texture.
struct SXMediaPlayerPlatformTexture {
    void* handle = nullptr;
    void (*release)(void* handle) = nullptr;
};

class SXMediaPlayerImage {
public:
    using Status = SXMediaPlayerError::Type;

    // A valid image without pixels, orientation 1 and a fresh GUID; the CPU
    // copy is current and there is no texture.
    SXMediaPlayerImage();
    // Releases the texture, then the buffer.
    virtual ~SXMediaPlayerImage();
    SXMediaPlayerImage(const SXMediaPlayerImage&) = delete;
    SXMediaPlayerImage& operator=(const SXMediaPlayerImage&) = delete;

    bool IsValid() const { return valid_; }

    // Allocation (pixels not cleared; the buffer is reused when its capacity
    // suffices; the texture is released). Returns: 0; 1 invalid; 2 for a
    // factor <= 0, a colour space or bit depth without a layout, or a byte
    // count above 4 GiB - 1 (computed in 64 bits); 6 when memory runs out.
    virtual Status Alloc(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                         SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC);
    virtual Status Alloc(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                         SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC, double horizontalSF,
                         double verticalSF);
    // Like the source (2 for null).
    virtual Status Alloc(const SXMediaPlayerImage* source);
    // Horizontal factor 4/3 for 1440 x 1080, 720 x 540, 360 x 270; 1.5 for
    // 1280 x 1080, 640 x 540, 320 x 270; else 1.0.
    virtual Status AllocWithAutomaticScaleDetermination(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC);
    // 0 without touching anything when the image already has exactly these
    // properties; otherwise frees the buffer and allocates it to the exact
    // size.
    virtual Status AllocToDefinitiveProperties(unsigned int width, unsigned int height,
                                               SXMediaPlayerEnums::ColorSpace colorSpace,
                                               SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC);
    virtual Status AllocToDefinitiveProperties(unsigned int width, unsigned int height,
                                               SXMediaPlayerEnums::ColorSpace colorSpace,
                                               SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC,
                                               double horizontalSF, double verticalSF);
    // The allocation proper, without releasing the texture.
    virtual Status AllocCPUPixels(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                  SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC, double horizontalSF,
                                  double verticalSF);
    // Records a description without allocating. Returns: 0; 1 invalid; 2
    // unless the colour space is 2..7 with a valid bit depth or 11..14 at 8.
    Status setIntrinsics(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                         SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC);

    // The pixels (null before the first allocation) and the bytes asked for
    // by the last allocation; the capacity held.
    virtual uint8_t* Buffer() { return buffer_.Buffer(); }
    const uint8_t* Buffer() const { return buffer_.Buffer(); }
    virtual unsigned int BufferSize() const { return static_cast<unsigned int>(buffer_.SupposedAllocSize()); }
    uint64_t BufferCapacity() const { return static_cast<uint64_t>(buffer_.BufferSize()); }

    // Getters: 1 invalid, 2 for a null output (GetDimensions' and
    // GetScalingFactors' outputs are each optional).
    virtual Status GetWidth(unsigned int* width) const;
    virtual Status GetHeight(unsigned int* height) const;
    virtual Status GetDimensions(unsigned int* width, unsigned int* height) const;
    virtual Status GetColorSpace(SXMediaPlayerEnums::ColorSpace* colorSpace) const;
    virtual Status GetNumAC(unsigned int* numAC) const;
    virtual Status GetBitDepth(SXMediaPlayerEnums::BitDepth* bitDepth) const;
    // Bytes of one row (the luma row of the planar layouts); 2 also for a
    // colour space or bit depth without a pitch.
    virtual Status GetPitch(unsigned int* pitch) const;
    // 2 when either factor is <= 0.
    virtual Status SetScalingFactors(double horizontal, double vertical);
    virtual Status GetScalingFactors(double* horizontal, double* vertical) const;
    // Both factors strictly within 1 +- 1e-9.
    virtual bool ScalingFactorsAreTrivial() const;
    virtual Status SetImageOrientation(SXMediaPlayerEnums::ImageOrientation orientation);
    virtual Status GetImageOrientation(SXMediaPlayerEnums::ImageOrientation* orientation) const;

    // Exchanges rows r and H - 1 - r; orientation 1 and 2 swap. Returns: 0
    // (also at once for one row or no memory); 1 invalid or height 0; 4 for a
    // colour space other than 2..7; 2 for a bad bit depth; 6 for no scratch.
    virtual Status YReflect();
    // Quarter turns: 3 moves (x, y) to (H - 1 - y, x) (clockwise), 1 moves
    // it to (y, W - 1 - x), 2 turns half-way in place. Returns: 0; 1
    // invalid; 4 for a colour space other than 2..7; 2 for a bad bit depth
    // or rotation; the temporary allocation's failure.
    virtual Status Rotate(SXMediaPlayerEnums::CardinalRotation rotation);
    // The samples as they lie in memory, and beside them the text file
    // "<path up to its last '.'>_FileProperties.txt" of exactly 1024 bytes.
    // Returns: 0; 1 invalid; 4 for a colour space other than 2..7; 2 for a
    // bad bit depth; 7 when a file cannot be opened or written.
    virtual Status WriteOutAsRaw(const std::string& path);
    // The image converted to 8-bit colour space 2 in a temporary image, then
    // dumped. Returns: the first failing step's code.
    virtual Status WriteOutAsRawRGB(const std::string& path);

    SXMediaPlayerCrossPlatformGUID GetGUID() const { return guid_; }
    // Returns 0.
    virtual Status SetGUID(const SXMediaPlayerCrossPlatformGUID& guid);
    // Copies the source's GUID. Returns: 0; 1 invalid; 2 for a null or
    // invalid source.
    virtual Status AssumeIdentity(const SXMediaPlayerImage* source);

    // The pixels and (optional) the capacity. The mutable form releases the
    // texture first. Returns: 0; 1 invalid; 2 for a null output.
    virtual Status GetPixelsPtrImmutable(const uint8_t** pixels, uint64_t* capacity) const;
    virtual Status GetPixelsPtrMutable(uint8_t** pixels, uint64_t* capacity);

    // The rectangle of rows top..bottom and columns left..right (inclusive,
    // may reach outside the image) into destination; what lies outside the
    // image is black. Returns: 0; 1 invalid; 2 for a null destination,
    // bottom <= top, right <= left, or a size above the allocation limit; 4
    // for a colour space other than 2..7; the destination's failures.
    virtual Status GetSubImage(int top, int left, int bottom, int right, SXMediaPlayerImage* destination) const;

    virtual bool IsSimilar(const SXMediaPlayerImage* other) const;
    virtual bool IsSimilarIgnoringHeight(const SXMediaPlayerImage* other) const;
    virtual bool IsAllocated() const;
    // True when the size is smaller than the image's, or an image of that
    // size would need fewer bytes than the capacity held.
    virtual bool IsOverAllocated(unsigned int width, unsigned int height) const;

    // Allocates like the source and copies the bytes it needs; the GUID
    // stays this image's own. Returns: 0 (also for the image itself or a
    // source without pixels, which empties this one); 1 invalid; 2 for a null
    // or invalid source; 5 when the source holds fewer bytes than its
    // description needs; the allocation's failure.
    virtual Status Copy(const SXMediaPlayerImage* source);
    // Every (1 << s)-th pixel of every (1 << s)-th row, s = resolution - 1;
    // resolution 1 is Copy. Returns: 0; 1 invalid; 2 for a null, invalid or
    // same source, a resolution outside 1..4 or a bad bit depth.
    virtual Status CopyAtResolution(const SXMediaPlayerImage* source, SXMediaPlayerEnums::Resolution resolution);

    // Zeroes the whole capacity; YUV chroma becomes 128. Returns: 0;
    // 1 invalid.
    virtual Status FillWithBlack();
    // Every pixel the colour (each 0..1) scaled to the bit depth's largest
    // value and truncated; all four 0 is FillWithBlack. Returns: 0; 1
    // invalid (also for colour space 14 and codes above 16); 2 for a value
    // outside 0..1 or NaN; 4 for colour spaces 0, 1, 8..13, 15, 16; 5
    // without memory.
    virtual Status FillWithNormalizedRGB(double red, double green, double blue, double alpha);
    // Forgets the buffer without freeing it and clears the description.
    virtual Status Nullify();
    // True for a four-sample layout (3, 4, 6, 7) whose every alpha is 0, or
    // without pixels.
    virtual bool AlphaIsFullBlack() const;
    // Copies alpha into the colour samples, then (unless keepAlpha) makes
    // alpha opaque. Returns: 0; 1 invalid or not 3, 4, 6, 7; 5 without memory.
    virtual Status AlphaToColor(bool keepAlpha);
    // In-place 8-bit conversion: 6 <-> 2, 3 -> 6, and 11, 12, 13, 14 -> 6
    // (BT.709 video range). Returns: 0; 1 invalid; 21 for any other pair or
    // bit depth; the temporary copy's or allocation's failure.
    virtual Status Convert(SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth);

    // Colour channels of a colour space (3, 0 for 14 and unknown codes, 1
    // for 1 and 10, 4 for 9). Returns: 0; 2 for a null output.
    static Status GetNumberOfColorChannelsInColorSpace(SXMediaPlayerEnums::ColorSpace colorSpace, unsigned int* count);
    // Bytes per sample: 1 for 8 bits, 2 for 10, 12, 13, 16. Returns: 0; 2
    // (size 0) for any other depth. The output may be null.
    static Status GetDatumSizeForBitDepth(SXMediaPlayerEnums::BitDepth bitDepth, unsigned int* size);
    // The same size, 0 for an invalid depth.
    static unsigned int SampleSize(SXMediaPlayerEnums::BitDepth bitDepth);

    // Texture operations.
    kil_image* getTexture() const { return texture_; }
    uint32_t getGLTextureName() const;
    // Releases the current texture and adopts this one (texture current
    // when not null).
    void setTexture(kil_image* texture);
    void setTextureUploaded(bool uploaded) { textureCurrent_ = uploaded; }
    void setTextureDownloaded(bool downloaded) { cpuCurrent_ = downloaded; }
    bool isTextureCurrent() const { return textureCurrent_; }
    bool isCPUCurrent() const { return cpuCurrent_; }
    // texture current, CPU copy not.
    void textureValid();
    // CPU copy current, texture not.
    void textureInvalid();
    // A new rectangle (or two-dimensional) texture for the description,
    // replacing the current one; the texture is then not current. Returns:
    // 0; 1 invalid; 21 for samples of more than 8 bits (the texture path
    // carries 8-bit images only) or a three-sample layout allocated with
    // alpha; 5 when no texture could be made (no context included).
    Status allocTexture();
    Status allocTexture2D();
    // A description-only texture naming an existing OpenGL texture, holding
    // the decoder's platform texture. Takes no lock. Returns: 0; 5.
    Status SetUpWithoutAllocatingTexture(uint32_t textureName, SXMediaPlayerPlatformTexture platformTexture);
    // Pixels to texture, unless the texture is already current. Returns: 0;
    // 1 without a texture; 21 where allocTexture answers 21; otherwise the
    // OR of the library's results. Only 0 makes the texture current.
    Status uploadTexture();
    // Texture to pixels (allocated for the image's own description, planar
    // layouts plane by plane), unless the CPU copy is current. Returns like
    // uploadTexture, or the allocation's failure. Only 0 makes the CPU copy
    // current: after a failure it stays stale and the next call reads again.
    Status downloadTexture();
    // Releases the texture (the platform texture's reference, or the OpenGL
    // texture); the CPU copy is then current. Returns 0.
    Status destroyTexture();
    // Gives back the platform texture alone. Returns 0.
    Status destroyAppleTexture();
    // The image-filter description of the image (8-bit, row stride the pitch).
    void setupIntrinsic(kil_image_intrinsics* description) const;

private:
    // Bytes of one pixel of an interleaved layout, 0 for a bad bit depth.
    unsigned int PixelBytes() const;
    // The three-sample or four-sample row converters of Convert.
    Status ConvertRGB(SXMediaPlayerEnums::ColorSpace colorSpace);
    Status ConvertYUV();
    // Converts the copy's pixels into this image's allocation (YUV rows of
    // an odd width or height as the row conversion does them).
    Status ConvertFrom(const SXMediaPlayerImage& source);
    // Creates a texture under the shared lock with `create`.
    Status AllocTextureWith(kil_image* (*create)(const kil_image_intrinsics*));
    // Releases the texture; the caller holds the shared lock.
    void ReleaseTextureLocked();
    // Whether the texture path carries the image: 8-bit samples, and
    // interleaved rows of the pixels its description counts.
    bool TexturePathCarries() const;
    // Points an empty image-filter image of the description at the pixel
    // buffer: the three planes of 11 and 12, the interleaved pointer else.
    void PointAtPixels(kil_image* pixels);

    SXMediaPlayerGenericBuffer buffer_;
    unsigned int width_ = 0;
    unsigned int height_ = 0;
    unsigned int numAC_ = 0;
    SXMediaPlayerEnums::BitDepth bitDepth_ = SXMediaPlayerEnums::BITDEPTH_NONE;
    SXMediaPlayerEnums::ColorSpace colorSpace_ = SXMediaPlayerEnums::COLORSPACE_NONE;
    double horizontalSF_ = 1.0;
    double verticalSF_ = 1.0;
    SXMediaPlayerEnums::ImageOrientation orientation_ = SXMediaPlayerEnums::IMAGEORIENTATION_TOP_DOWN;
    SXMediaPlayerCrossPlatformGUID guid_;
    bool valid_ = true;
    kil_image* texture_ = nullptr;
    bool cpuCurrent_ = true;
    bool textureCurrent_ = false;
    SXMediaPlayerPlatformTexture platformTexture_;
};

// Whole rows between 8-bit and 16-bit samples.
class SXMediaPlayerImageColorSpaceConverter {
public:
    // Three 16-bit samples R, G, B (space 2) to bytes B, G, R, 255 (space 6),
    // each the sample's high byte. Returns: 0; 2 for a null pointer or a
    // count of 0; 21 for other spaces.
    static SXMediaPlayerError::Type Convert16BitTo8Bit(uint8_t* destination, const uint16_t* source,
                                                       SXMediaPlayerEnums::ColorSpace destinationSpace,
                                                       SXMediaPlayerEnums::ColorSpace sourceSpace, unsigned int pixels);
    // Bytes R, G, B (space 2) or B, G, R, A (space 6, alpha dropped) to three
    // 16-bit samples R, G, B (space 2), each the byte shifted left by 8.
    // Returns: 0; 2 for a null pointer or a count of 0; 21 for other spaces.
    static SXMediaPlayerError::Type Convert8BitTo16Bit(uint16_t* destination, const uint8_t* source,
                                                       SXMediaPlayerEnums::ColorSpace destinationSpace,
                                                       SXMediaPlayerEnums::ColorSpace sourceSpace, unsigned int pixels);
};
