// Loads the pictures that gauge components name. Nothing is cached: each
// request decodes the file again (components ask when they are configured,
// not for every frame).
//
// One stateless instance per process, made on first use. Any thread that
// may use the drawing layer may call it.
#pragma once

#include <memory>
#include <string>

#include "kavro/skia_graphics/Graphics.h"

namespace Kinetra {

class ImageManager {
public:
    // The resolution given to pictures and to the bitmaps components draw.
    static constexpr float kDotsPerInch = 96.0f;

    static ImageManager& getSingleton();

    // Returns: the picture decoded from the file, its resolution set to 96
    // by 96 dots per inch; a missing or undecodable file gives the empty
    // image (0 by 0), null only when the drawing layer makes none.
    std::shared_ptr<Image> GetImage(const std::string& path);

    // Do nothing: drawing options are fixed by the drawing layer.
    void SetGraphicsOptions(Graphics& graphics);
    void TurnOffAntiAliasing(Graphics& graphics);
    void Clear();
    void Dump();

private:
    ImageManager() = default;
};

}  // namespace Kinetra
