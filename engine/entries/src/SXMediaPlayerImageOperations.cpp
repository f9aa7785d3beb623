/*
 * Routes image calls to one installed operations object, held in an atomic pointer. Install has to
 * run before the rest can do anything: until then Make gives null, Delete does nothing and the
 * status-returning calls report ERROR_INVALID_OP. Those calls share WithInstalled, which checks
 * for the object and the image before it forwards.
 */
#include "kavro/entries/SXMediaPlayerImageOperations.h"

#include <atomic>

namespace {

std::atomic<SXMediaPlayerImageOperations*> installed{nullptr};

}  // namespace

using Status = SXMediaPlayerImageOperations::Status;

void SXMediaPlayerImageOperations::Install(SXMediaPlayerImageOperations* operations) {
    // The object is kept by pointer and is not freed here, so it has to outlive any call that may
    // still have loaded it. Storing null uninstalls it.
    installed.store(operations);
}

SXMediaPlayerImage* SXMediaPlayerImageOperations::Make() {
    SXMediaPlayerImageOperations* operations = installed.load();
    return operations ? operations->MakeImage() : nullptr;
}

void SXMediaPlayerImageOperations::Delete(SXMediaPlayerImage* image) {
    if (!image)
        return;
    // The image goes to the operations installed now, even if another object made it.
    SXMediaPlayerImageOperations* operations = installed.load();
    if (operations)
        operations->DeleteImage(image);
}

namespace {

// An operation on an image through the installed operations: none installed
// is an invalid operation, no image an invalid argument.
template <typename Call>
Status WithInstalled(const SXMediaPlayerImage* image, Call call) {
    // Loaded once, so the object tested for null is the one called even if Install runs in
    // between.
    SXMediaPlayerImageOperations* operations = installed.load();
    if (!operations)
        return SXMediaPlayerError::ERROR_INVALID_OP;
    return image ? call(operations) : SXMediaPlayerError::ERROR_INVALID_ARG;
}

}  // namespace

Status SXMediaPlayerImageOperations::Copy(SXMediaPlayerImage* image, const SXMediaPlayerImage* source) {
    return WithInstalled(image, [&](SXMediaPlayerImageOperations* o) { return o->CopyImage(image, source); });
}

Status SXMediaPlayerImageOperations::Alloc(SXMediaPlayerImage* image, unsigned int width, unsigned int height,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC) {
    return WithInstalled(image, [&](SXMediaPlayerImageOperations* o) {
        return o->AllocImage(image, width, height, colorSpace, bitDepth, numAC);
    });
}

Status SXMediaPlayerImageOperations::FillWithNormalizedRGB(SXMediaPlayerImage* image, double red, double green,
                                                           double blue, double alpha) {
    return WithInstalled(image, [&](SXMediaPlayerImageOperations* o) {
        return o->FillImageWithNormalizedRGB(image, red, green, blue, alpha);
    });
}

Status SXMediaPlayerImageOperations::FillWithBlack(SXMediaPlayerImage* image) {
    return WithInstalled(image, [&](SXMediaPlayerImageOperations* o) { return o->FillImageWithBlack(image); });
}
