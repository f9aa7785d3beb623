// What the model does with the render pipeline's images: entries make,
// copy, allocate and fill their thumbnails and titles' pictures, hand them
// to visualization assets, and entries and records delete the images they
// own (thumbnails, assets' images, alpha masks). To the model an image is an
// opaque SXMediaPlayerImage: the render pipeline answers through the
// operations it installs (SXMediaPlayerRenderImageOperations::Install, which
// every program that links the engine calls before main). Without them no
// image is made (Make returns null), every operation fails with
// ERROR_INVALID_OP, and Delete lets an image go without freeing it (none can
// have been made while nothing was installed).
//
// Threading: the operations are installed before any entry is made and live
// for the process; they may be called from any thread, on one image at a
// time.
#pragma once

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;

class SXMediaPlayerImageOperations {
public:
    using Status = SXMediaPlayerError::Type;

    virtual ~SXMediaPlayerImageOperations() = default;

    // As SXMediaPlayerImage's constructor, destructor, Copy, Alloc,
    // FillWithNormalizedRGB and FillWithBlack.
    virtual SXMediaPlayerImage* MakeImage() = 0;
    virtual void DeleteImage(SXMediaPlayerImage* image) = 0;
    virtual Status CopyImage(SXMediaPlayerImage* image, const SXMediaPlayerImage* source) = 0;
    virtual Status AllocImage(SXMediaPlayerImage* image, unsigned int width, unsigned int height,
                              SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth,
                              unsigned int numAC) = 0;
    virtual Status FillImageWithNormalizedRGB(SXMediaPlayerImage* image, double red, double green, double blue,
                                              double alpha) = 0;
    virtual Status FillImageWithBlack(SXMediaPlayerImage* image) = 0;

    // Installs the operations (lent; they must outlive every image the model
    // holds), replacing any before them; null uninstalls.
    static void Install(SXMediaPlayerImageOperations* operations);

    // The installed operations' answers. Make: a new empty image, null
    // without operations. Delete: accepts null. The others: ERROR_INVALID_OP
    // without operations, else ERROR_INVALID_ARG for a null image and then
    // the image's own answer.
    static SXMediaPlayerImage* Make();
    static void Delete(SXMediaPlayerImage* image);
    static Status Copy(SXMediaPlayerImage* image, const SXMediaPlayerImage* source);
    static Status Alloc(SXMediaPlayerImage* image, unsigned int width, unsigned int height,
                        SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth,
                        unsigned int numAC);
    static Status FillWithNormalizedRGB(SXMediaPlayerImage* image, double red, double green, double blue,
                                        double alpha);
    static Status FillWithBlack(SXMediaPlayerImage* image);
};
