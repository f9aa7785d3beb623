// Reads arbitrary bytes with the JSON layer, the value as a look's effect
// object (with the verbose lines on), then evaluates every node of the look
// at a few playlist frames through a time mapper of the harness's own that
// answers frames, seconds and fractions of a 300-frame playlist. Nothing may
// crash, hang or read out of bounds.
#include <cstdint>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/serialization/SXMetaData2.h"

namespace {

class Frames : public IFPlaylistRenderUtility {
public:
    unsigned int getPlayListFrameIndex() override { return 0; }
    SXMediaPlayerEnums::Resolution getResolution() override { return SXMediaPlayerEnums::RESOLUTION_FULL; }
    double remapFromPlayListFrameIndex(unsigned int frame, SXMetaData2::KeyTimeUnits units,
                                       SXMetaData2::Basis basis) override {
        const double f = static_cast<double>(frame) - (basis == SXMetaData2::BasisPlayListRelative ? 100.0 : 0.0);
        switch (units) {
            case SXMetaData2::KeyTimeUnitsSeconds:
                return f * 1001.0 / 30000.0;
            case SXMetaData2::KeyTimeUnitsFrames:
                return f;
            case SXMetaData2::KeyTimeUnitsNormalized:
                return f / 300.0;
        }
        return 0.0;
    }
};

template <class Fx>
void Evaluate(const Fx* fx, IFPlaylistRenderUtility* utility) {
    typename Fx::Slice slice{};
    for (unsigned int frame : {0u, 1u, 150u, 299u, 4000000000u})
        fx->getSlice(frame, &slice, utility);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root)
        return 0;
    SXMetaData2 look;
    parseMetaData2(&look, root, true);
    cJSON_Delete(root);
    Frames frames;
    // A copy evaluates the same as the original.
    const SXMetaData2 copy(look);
    for (const SXMetaData2* l : {static_cast<const SXMetaData2*>(&look), &copy}) {
        for (int i = -1; i <= l->getNumFxs(); ++i) {
            l->getFxType(i);
            if (auto* fx = l->getGeometryFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getWhiteBalanceFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getCdlFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getVignetteFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getExposureFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getShadowsFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getBrightnessFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getVibranceFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getSaturationFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getContrastFx(i))
                Evaluate(fx, &frames);
            if (auto* fx = l->getSharpenFx(i))
                Evaluate(fx, &frames);
        }
    }
    return 0;
}
