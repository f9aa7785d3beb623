// A renderer for the editable playlists' render tests: the visual renderer
// at export quality and full resolution over one playlist, handing out each
// frame's first image as BGRA rows (GetImageSetSync).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ImageRows.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

namespace storyboard_test {

class Renderer {
public:
    explicit Renderer(SXMediaPlayerPlayList* list) : r_(SXMediaPlayerEnums::RENDERQUALITY_EXPORT, true) {
        EXPECT_TRUE(r_.IsValid());
        EXPECT_EQ(r_.SetRenderResolution(SXMediaPlayerEnums::RESOLUTION_FULL), SXMediaPlayerError::ERROR_OKAY);
        EXPECT_EQ(r_.SetPlayList(list), SXMediaPlayerError::ERROR_OKAY);
    }
    // The frame's rows; empty when it cannot be rendered.
    std::string Frame(unsigned int frame) {
        SXMediaPlayerImageSet set;
        EXPECT_EQ(r_.GetImageSetSync(frame, &set, 0), SXMediaPlayerError::ERROR_OKAY) << "frame " << frame;
        const std::string rows = rendertest::Rows(set.GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST));
        EXPECT_EQ(r_.ReleaseImages(&set), SXMediaPlayerError::ERROR_OKAY);
        return rows;
    }

private:
    SXMediaPlayerRendererVisual r_;
};

}  // namespace storyboard_test
