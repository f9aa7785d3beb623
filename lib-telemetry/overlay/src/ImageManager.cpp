#include "kavro/overlay/ImageManager.h"

#include "kavro/skia_graphics/GraphicsFactory_skia.h"

namespace Kinetra {

ImageManager& ImageManager::getSingleton() {
    static ImageManager* manager = new ImageManager();
    return *manager;
}

std::shared_ptr<Image> ImageManager::GetImage(const std::string& path) {
    std::shared_ptr<Image> image = GraphicsFactory::CreateBitmap(path, false);
    if (image) {
        image->SetResolution(kDotsPerInch, kDotsPerInch);
    }
    return image;
}

void ImageManager::SetGraphicsOptions(Graphics&) {}

void ImageManager::TurnOffAntiAliasing(Graphics&) {}

void ImageManager::Clear() {}

void ImageManager::Dump() {}

}  // namespace Kinetra
