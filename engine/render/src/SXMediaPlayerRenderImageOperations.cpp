/*
 * Puts SXMediaPlayerImage behind the operations object that SXMediaPlayerImageOperations::Install
 * receives. Copying, allocating and filling forward to the image and hand its status back
 * unchanged. Making and deleting are plain new and delete, so an image from MakeImage stays the
 * caller's until it comes back through DeleteImage.
 */
#include "kavro/render/SXMediaPlayerRenderImageOperations.h"

#include "kavro/render/SXMediaPlayerImage.h"

using Status = SXMediaPlayerRenderImageOperations::Status;

SXMediaPlayerImage* SXMediaPlayerRenderImageOperations::MakeImage() {
    return new SXMediaPlayerImage;
}

void SXMediaPlayerRenderImageOperations::DeleteImage(SXMediaPlayerImage* image) {
    // Deleting null does nothing in C++, so a null image is accepted here; the calls below
    // dereference theirs and need a real one.
    delete image;
}

Status SXMediaPlayerRenderImageOperations::CopyImage(SXMediaPlayerImage* image, const SXMediaPlayerImage* source) {
    return image->Copy(source);
}

Status SXMediaPlayerRenderImageOperations::AllocImage(SXMediaPlayerImage* image, unsigned int width,
                                                      unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                      SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC) {
    return image->Alloc(width, height, colorSpace, bitDepth, numAC);
}

Status SXMediaPlayerRenderImageOperations::FillImageWithNormalizedRGB(SXMediaPlayerImage* image, double red,
                                                                      double green, double blue, double alpha) {
    return image->FillWithNormalizedRGB(red, green, blue, alpha);
}

Status SXMediaPlayerRenderImageOperations::FillImageWithBlack(SXMediaPlayerImage* image) {
    return image->FillWithBlack();
}

// The function-local static is built once, on the first call; later calls install that same object
// again.
void SXMediaPlayerRenderImageOperations::Install() {
    // Never destroyed: images held by static objects may be let go after
    // the process's other statics are gone.
    static SXMediaPlayerRenderImageOperations* const operations = new SXMediaPlayerRenderImageOperations;
    SXMediaPlayerImageOperations::Install(operations);
}
