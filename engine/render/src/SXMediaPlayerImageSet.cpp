/*
 * Stores image pointers by type and moves a whole collection to another set.
 */
#include "kavro/render/SXMediaPlayerImageSet.h"

using namespace SXMediaPlayerError;

Type SXMediaPlayerImageSet::SetImage(ImageTypes type, SXMediaPlayerImage* image) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!image)
        return ERROR_INVALID_ARG;
    images[type] = image;
    return ERROR_OKAY;
}

bool SXMediaPlayerImageSet::TransferImagesToImageSet(SXMediaPlayerImageSet* destination) {
    if (!destination || !destination->images.empty())
        return false;
    // The destination is empty by now, so the swap also leaves this set empty.
    destination->images.swap(images);
    destination->primaryType_ = primaryType_;
    return true;
}
