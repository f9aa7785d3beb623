// Pictures of the gauge folder as the geo map and the position picture hold
// them: opened for editing at their own size, or scaled once per Configure
// into a bitmap through the shared bitmap bound.
#pragma once

#include <memory>
#include <string>

#include "kavro/overlay/Component.h"

namespace Kinetra {

// Opens the named picture of the owner's gauge folder (an empty name opens
// none) and takes it: the name, the picture and its pixel size; without a
// picture (a missing or undecodable file gives one without pixels) the name
// is emptied and the size is -1 x -1. Throws what opening throws, before
// anything is changed.
void TakeGaugePicture(const Component& owner, const std::string& name, std::string& file,
                      std::shared_ptr<Image>& picture, float& width, float& height);

// Returns: the named picture of the owner's gauge folder scaled into a
// bitmap of width x height; null when it cannot be opened, holds no pixels,
// or that size is no bitmap the drawing layer allows.
std::shared_ptr<Image> ScaledGaugePicture(const Component& owner, const std::string& name, float width, float height);

}  // namespace Kinetra
