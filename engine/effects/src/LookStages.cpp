#include "LookStages.h"

#include <string>

#include "kavro/kil/kil_opengl.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"

using Mode = SXMediaPlayerEffectSXHDNullCodec;
using lookmath::IsOne;
using lookmath::IsZero;

namespace {

// The filter codes of the symmetric FIR filters by taps: horizontal, then
// vertical.
int32_t HorizontalFir(size_t taps) {
    return taps == 5 ? 111 : taps == 7 ? 112 : 113;
}
int32_t VerticalFir(size_t taps) {
    return taps == 5 ? 107 : taps == 7 ? 108 : 109;
}

// The common frame of a one-filter stage: analyse appends the code, build
// pushes the filter, configure calls `configure` with the filter's id.
template <typename Configure>
int OneFilter(LookStageContext& c, int index, int32_t code, Configure configure) {
    switch (c.mode) {
        case Mode::ProcessModeAnalyse:
            c.signature.push_back(code);
            return 0;
        case Mode::ProcessModeBuild:
            return kil_pipeline_filter_push_back(c.pipeline, static_cast<kil_filter_type>(code),
                                                 &c.filterIds[static_cast<size_t>(index)]);
        default:
            return configure(c.filterIds[static_cast<size_t>(index)]);
    }
}

int Configure(LookStageContext& c, int32_t id, const char* key, const void* value) {
    return kil_pipeline_filter_configure(c.pipeline, id, key, const_cast<void*>(value));
}

int SetMatrix(LookStageContext& c, int32_t id, const lookmath::ColorMatrix& m) {
    // The library's colour-matrix filter takes the per-row offsets under
    // "vector", in the samples' own scale on the CPU.
    const float offset[3] = {m.offset[0] * c.offsetScale, m.offset[1] * c.offsetScale, m.offset[2] * c.offsetScale};
    return Configure(c, id, "matrix", m.matrix) | Configure(c, id, "vector", offset);
}

// White balance, exposure and saturation: the node's values go into the
// effect's accumulator in every pass, where the rest of a run of such nodes
// finds them. The last node of a run carries the accumulator's matrix of
// the whole run; the nodes before it keep their stages with the identity,
// so that every value takes effect once and no 8-bit intermediate clips
// between the run's factors.
int AccumulatedColor(LookStageContext& c, int index) {
    return OneFilter(c, index, 5, [&](int32_t id) {
        return SetMatrix(c, id, lookmath::AccumulatorMatrix(c.carriesRun ? c.color : lookmath::ColorAccumulator{}));
    });
}

int Geometry(LookStageContext& c, const SXMetaData2::GeometryFx& fx, int index) {
    SXMetaData2::GeometryFx::Slice s{};
    fx.getSlice(c.frame, &s, c.utility);
    const SXMetaData2::Camera& cam = c.camera;
    const bool flipped = fx.flipvertical || fx.fliphorizontal;
    const double zoomX = s.zoom * (fx.fliphorizontal ? -1 : 1);
    const double zoomY = s.zoom * s.hzoom * (fx.flipvertical ? -1 : 1);
    if (!c.gpu) {
        if (!cam.spherical && !flipped && IsOne(s.zoom) && IsOne(s.hzoom) && IsOne(s.hdynamic) &&
            IsZero(s.horizontal) && IsZero(s.vertical) && IsZero(s.rotation))
            return 0;
        return OneFilter(c, index, 25, [&](int32_t id) {
            unsigned int wo = 0, ho = 0;
            const int sized = c.output->GetDimensions(&wo, &ho);
            std::shared_ptr<kil_displacementmap> map = SXGlobalOpenGLContext::instance()->getDisplacmentMap(
                static_cast<int32_t>(wo), static_cast<int32_t>(ho), s.horizontal, s.horizontal2, s.vertical, s.rotation,
                zoomX, zoomY, s.horizontal, s.vertical, static_cast<int32_t>(cam.outputLens), cam.spherical,
                cam.sensorCrop, static_cast<int32_t>(cam.sourceLens), cam.fill ? 1 : 0);
            return sized | Configure(c, id, "dmap", map.get());
        });
    }
    int32_t code = 70;
    if (cam.spherical) {
        int32_t base = -1;
        switch (cam.outputLens) {
            case SXMetaData2::LensRectilinear:
                base = 71;
                break;
            case SXMetaData2::LensZeph4:
                base = 78;
                break;
            case SXMetaData2::LensEquirect:
                base = 85;
                break;
            case SXMetaData2::LensZeph3Black:
                base = 92;
                break;
            case SXMetaData2::LensHyperhemi:
                base = 99;
                break;
            default:
                // No lens conversion to fisheye or zeph3plusblack: the plain
                // geometry stage.
                break;
        }
        if (base >= 0 && cam.sourceLens <= SXMetaData2::LensEquirect)
            code = base + static_cast<int32_t>(cam.sourceLens);
    } else if (!flipped && IsOne(s.zoom) && IsOne(s.hzoom) && IsOne(s.hdynamic) && IsZero(s.horizontal) &&
               IsZero(s.horizontal2) && IsZero(s.vertical) && IsZero(s.rotation)) {
        return 0;
    }
    return OneFilter(c, index, code, [&](int32_t id) {
        const bool equirect = code == 91;
        const float data[9] = {float(s.rotation),
                               float(zoomX),
                               float(zoomY),
                               float(s.horizontal),
                               float(s.vertical),
                               float(cam.sensorCrop),
                               float(s.horizontal + (equirect ? 3.14159265359 : 0)),
                               float(s.vertical + (equirect ? 1.5707963268 : 0)),
                               float(s.horizontal2)};
        return Configure(c, id, "data", data);
    });
}

int Sharpen(LookStageContext& c, const SXMetaData2::SharpenFx& fx, int index) {
    SXMetaData2::SharpenFx::Slice s{};
    fx.getSlice(c.frame, &s, c.utility);
    std::vector<float> kernel;
    if (!lookmath::SharpenKernel(s.amount, static_cast<int>(c.utility->getResolution()), &kernel))
        return 0;
    switch (c.mode) {
        case Mode::ProcessModeAnalyse:
            c.signature.push_back(HorizontalFir(kernel.size()));
            return 0;
        case Mode::ProcessModeBuild:
            return kil_pipeline_filter_push_back(c.pipeline, static_cast<kil_filter_type>(HorizontalFir(kernel.size())),
                                                 &c.filterIds[static_cast<size_t>(index)]) |
                   kil_pipeline_filter_push_back(c.pipeline, static_cast<kil_filter_type>(VerticalFir(kernel.size())),
                                                 &c.secondIds[index]);
        default:
            return Configure(c, c.filterIds[static_cast<size_t>(index)], "kernel", kernel.data()) |
                   Configure(c, c.secondIds[index], "kernel", kernel.data());
    }
}

int Shader(LookStageContext& c, const SXMetaData2::ShaderFx& fx, int index) {
    switch (c.mode) {
        case Mode::ProcessModeAnalyse:
            c.signature.push_back(120);
            return 0;
        case Mode::ProcessModeBuild: {
            int32_t program = 0;
            const int result = kil_pipeline_shader_push_back(c.pipeline, fx.fragmentShader.c_str(), &program,
                                                             &c.filterIds[static_cast<size_t>(index)]);
            c.programs[index] = program;
            return result;
        }
        default: {
            auto found = c.programs.find(index);
            const int program = found == c.programs.end() ? 0 : found->second;
            if (program == 0)
                return 1;
            int result = kil_opengl_use_program(program);
            auto at = [&](const std::string& name) { return kil_opengl_get_uniform_location(program, name.c_str()); };
            for (const auto& [name, v] : fx.uniforms1f)
                result |= kil_opengl_uniform1f(at(name), v);
            for (const auto& [name, v] : fx.uniforms1i)
                result |= kil_opengl_uniform1i(at(name), v);
            for (const auto& [name, v] : fx.uniforms2f)
                result |= kil_opengl_uniform2f(at(name), v.x, v.y);
            for (const auto& [name, v] : fx.uniforms3f)
                result |= kil_opengl_uniform3f(at(name), v.x, v.y, v.z);
            for (const auto& [name, v] : fx.uniforms4f)
                result |= kil_opengl_uniform4f(at(name), v.x, v.y, v.z, v.w);
            return result | kil_opengl_use_program(0);
        }
    }
}

template <class Fx>
double Amount(LookStageContext& c, const SXMetaData2::BaseFx* node) {
    typename Fx::Slice s{};
    static_cast<const Fx*>(node)->getSlice(c.frame, &s, c.utility);
    return s.amount;
}

}  // namespace

int RunLookStage(LookStageContext& c, SXMetaData2::BaseFx* node, int index) {
    if (node == nullptr)
        return 1;
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    switch (node->getType()) {
        case SXMetaData2::FxTypeGeometry:
            return Geometry(c, *static_cast<SXMetaData2::GeometryFx*>(node), index);
        case SXMetaData2::FxTypeLut:
        case SXMetaData2::FxTypeLutRgb: {
            const bool toCurve = node->getType() == SXMetaData2::FxTypeLut;
            const SXMetaData2::ToneCurve curve = toCurve ? static_cast<SXMetaData2::LutFx*>(node)->curve
                                                         : static_cast<SXMetaData2::LutRgbFx*>(node)->curve;
            if (curve == SXMetaData2::ToneCurveLinearLight)
                return 0;
            return OneFilter(c, index, 0, [&](int32_t id) {
                kil_tonemap* map =
                    toCurve ? shared->linear2tonemap(curve, c.pipeline) : shared->tonemap2linear(curve, c.pipeline);
                return Configure(c, id, "tonemap", map);
            });
        }
        case SXMetaData2::FxTypeWhiteBalance: {
            SXMetaData2::WhiteBalanceFx::Slice s{};
            static_cast<SXMetaData2::WhiteBalanceFx*>(node)->getSlice(c.frame, &s, c.utility);
            if (IsOne(s.red) && IsOne(s.green) && IsOne(s.blue))
                return 0;
            c.color.red = s.red, c.color.green = s.green, c.color.blue = s.blue;
            return AccumulatedColor(c, index);
        }
        case SXMetaData2::FxTypeExposure: {
            const double amount = Amount<SXMetaData2::ExposureFx>(c, node);
            if (IsOne(amount))
                return 0;
            c.color.exposure = amount;
            return AccumulatedColor(c, index);
        }
        case SXMetaData2::FxTypeSaturation: {
            const double amount = Amount<SXMetaData2::SaturationFx>(c, node);
            if (IsOne(amount))
                return 0;
            c.color.saturation = amount;
            return AccumulatedColor(c, index);
        }
        case SXMetaData2::FxTypeShadows:
        case SXMetaData2::FxTypeBrightness:
        case SXMetaData2::FxTypeVibrance: {
            const SXMetaData2::FxType type = node->getType();
            const double amount = type == SXMetaData2::FxTypeShadows      ? Amount<SXMetaData2::ShadowsFx>(c, node)
                                  : type == SXMetaData2::FxTypeBrightness ? Amount<SXMetaData2::BrightnessFx>(c, node)
                                                                          : Amount<SXMetaData2::VibranceFx>(c, node);
            if (IsOne(amount))
                return 0;
            const char* key = type == SXMetaData2::FxTypeShadows      ? "shadows"
                              : type == SXMetaData2::FxTypeBrightness ? "brightness"
                                                                      : "vibrance";
            const int32_t code = type == SXMetaData2::FxTypeShadows ? 6 : type == SXMetaData2::FxTypeBrightness ? 7 : 8;
            return OneFilter(c, index, code, [&](int32_t id) {
                const float value = static_cast<float>(amount);
                return Configure(c, id, key, &value);
            });
        }
        case SXMetaData2::FxTypeContrast: {
            const double amount = Amount<SXMetaData2::ContrastFx>(c, node);
            if (IsOne(amount))
                return 0;
            return OneFilter(c, index, 42, [&](int32_t id) {
                const float values[3] = {float(amount), float(amount), float(amount)};
                return Configure(c, id, "amount", values);
            });
        }
        case SXMetaData2::FxTypeColorMatrix: {
            const auto* fx = static_cast<SXMetaData2::ColorMatrixFx*>(node);
            lookmath::ColorMatrix m{};
            if (!lookmath::NamedMatrix(fx->matrixName, c.camera, fx->matrix, &m) ||
                (fx->matrixName == SXMetaData2::ColorMatrixCustom && !c.camera.sourceMatrixIsCustom))
                return 0;
            return OneFilter(c, index, 5, [&](int32_t id) { return SetMatrix(c, id, m); });
        }
        case SXMetaData2::FxTypeCdl: {
            SXMetaData2::CdlFx::Slice s{};
            static_cast<SXMetaData2::CdlFx*>(node)->getSlice(c.frame, &s, c.utility);
            if (IsOne(s.rgain) && IsOne(s.ggain) && IsOne(s.bgain) && IsOne(s.rgamma) && IsOne(s.ggamma) &&
                IsOne(s.bgamma) && IsZero(s.rlift) && IsZero(s.glift) && IsZero(s.blift))
                return 0;
            return OneFilter(c, index, 10, [&](int32_t id) {
                const float lift[3] = {float(s.rlift), float(s.glift), float(s.blift)};
                const float gamma[3] = {float(s.rgamma), float(s.ggamma), float(s.bgamma)};
                const float gain[3] = {float(s.rgain), float(s.ggain), float(s.bgain)};
                return Configure(c, id, "lift", lift) | Configure(c, id, "gamma", gamma) |
                       Configure(c, id, "gain", gain);
            });
        }
        case SXMetaData2::FxTypeLut3D: {
            const auto* fx = static_cast<SXMetaData2::Lut3DFx*>(node);
            if (std::string(fx->lookName) == "none")
                return 0;
            return OneFilter(c, index, 11, [&](int32_t id) {
                return Configure(c, id, "map", shared->getColormap(fx->lookName, c.pipeline));
            });
        }
        case SXMetaData2::FxTypeSharpen:
            return Sharpen(c, *static_cast<SXMetaData2::SharpenFx*>(node), index);
        case SXMetaData2::FxTypeVignette: {
            SXMetaData2::VignetteFx::Slice s{};
            static_cast<SXMetaData2::VignetteFx*>(node)->getSlice(c.frame, &s, c.utility);
            if (IsZero(s.vignette))
                return 0;
            return OneFilter(c, index, 69, [&](int32_t id) {
                const float center[2] = {0.5f, 0.5f};
                const float radius[2] = {float(s.vignette), float(s.width)};
                const float gain = float(s.level);
                return Configure(c, id, "center", center) | Configure(c, id, "radius", radius) |
                       Configure(c, id, "gain", &gain);
            });
        }
        case SXMetaData2::FxTypeMask: {
            const auto* fx = static_cast<SXMetaData2::MaskFx*>(node);
            unsigned int wo = 0, ho = 0;
            const int sized = c.output ? static_cast<int>(c.output->GetDimensions(&wo, &ho)) : 1;
            float left = 0, top = 0;
            if (!lookmath::MaskCrop(fx->maskType, fx->customRatio, wo, ho, c.width, c.height, &left, &top))
                return sized;
            return sized | OneFilter(c, index, 68, [&](int32_t id) {
                       const float crop[4] = {left, 1 - left, top, 1 - top};
                       return Configure(c, id, "crop", crop);
                   });
        }
        case SXMetaData2::FxTypeShader:
            return Shader(c, *static_cast<SXMetaData2::ShaderFx*>(node), index);
        default:
            return 1;
    }
}
