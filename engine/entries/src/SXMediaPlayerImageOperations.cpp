#include "kavro/entries/SXMediaPlayerImageOperations.h"

#include <atomic>

namespace {

std::atomic<SXMediaPlayerImageOperations*> installed{nullptr};

}  // namespace

using Status = SXMediaPlayerImageOperations::Status;

void SXMediaPlayerImageOperations::Install(SXMediaPlayerImageOperations* operations) {
    installed.store(operations);
}

SXMediaPlayerImage* SXMediaPlayerImageOperations::Make() {
    SXMediaPlayerImageOperations* operations = installed.load();
    return operations ? operations->MakeImage() : nullptr;
}

void SXMediaPlayerImageOperations::Delete(SXMediaPlayerImage* image) {
    if (!image)
        return;
    SXMediaPlayerImageOperations* operations = installed.load();
    if (operations)
        operations->DeleteImage(image);
}

Status SXMediaPlayerImageOperations::Copy(SXMediaPlayerImage* image, const SXMediaPlayerImage* source) {
    SXMediaPlayerImageOperations* operations = installed.load();
    if (!operations)
        return SXMediaPlayerError::ERROR_INVALID_OP;
    return image ? operations->CopyImage(image, source) : SXMediaPlayerError::ERROR_INVALID_ARG;
}

Status SXMediaPlayerImageOperations::Alloc(SXMediaPlayerImage* image, unsigned int width, unsigned int height,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC) {
    SXMediaPlayerImageOperations* operations = installed.load();
    if (!operations)
        return SXMediaPlayerError::ERROR_INVALID_OP;
    return image ? operations->AllocImage(image, width, height, colorSpace, bitDepth, numAC)
                 : SXMediaPlayerError::ERROR_INVALID_ARG;
}

Status SXMediaPlayerImageOperations::FillWithNormalizedRGB(SXMediaPlayerImage* image, double red, double green,
                                                           double blue, double alpha) {
    SXMediaPlayerImageOperations* operations = installed.load();
    if (!operations)
        return SXMediaPlayerError::ERROR_INVALID_OP;
    return image ? operations->FillImageWithNormalizedRGB(image, red, green, blue, alpha)
                 : SXMediaPlayerError::ERROR_INVALID_ARG;
}

Status SXMediaPlayerImageOperations::FillWithBlack(SXMediaPlayerImage* image) {
    SXMediaPlayerImageOperations* operations = installed.load();
    if (!operations)
        return SXMediaPlayerError::ERROR_INVALID_OP;
    return image ? operations->FillImageWithBlack(image) : SXMediaPlayerError::ERROR_INVALID_ARG;
}
