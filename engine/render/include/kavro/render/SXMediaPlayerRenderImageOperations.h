// The render pipeline's images as the model handles them: the model's image
// operations (SXMediaPlayerImageOperations) answered by SXMediaPlayerImage.
// Install is called before main in every program that links the engine
// (render/install/), so that entries can draw their thumbnails and records
// let go of their alpha masks wherever the engine runs.
#pragma once

#include "kavro/entries/SXMediaPlayerImageOperations.h"

class SXMediaPlayerRenderImageOperations final : public SXMediaPlayerImageOperations {
public:
    SXMediaPlayerImage* MakeImage() override;
    void DeleteImage(SXMediaPlayerImage* image) override;
    Status CopyImage(SXMediaPlayerImage* image, const SXMediaPlayerImage* source) override;
    Status AllocImage(SXMediaPlayerImage* image, unsigned int width, unsigned int height,
                      SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth,
                      unsigned int numAC) override;
    Status FillImageWithNormalizedRGB(SXMediaPlayerImage* image, double red, double green, double blue,
                                      double alpha) override;
    Status FillImageWithBlack(SXMediaPlayerImage* image) override;

    // Installs the process's one instance as the model's image operations.
    static void Install();
};
