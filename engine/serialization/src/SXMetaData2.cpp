// The keyframed look: nodes, channels and their evaluation, and the reader
// of the "kavro_metadata_2" effect object.
#include "kavro/serialization/SXMetaData2.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"

using M = SXMetaData2;

const char* const M::kLensNames[7] = {"rectilinear", "fisheye", "zeph3black", "zeph3plusblack",
                                      "zeph4",       "hyperhemi", "equirect"};
const char* const M::kToneCurveNames[14] = {"videoGamma",  "vantel",     "cineon95-685",    "cineon95-985",
                                            "linearLight", "customLog",  "customGamma",     "customCineon",
                                            "customCineon985", "si2klog", "r-space", "dlsr-log", "s-log", "log-c"};
const char* const M::kColorMatrixNames[5] = {"neutral", "source", "zeph3silver", "zeph3black", "custom"};
const char* const M::kMaskTypeNames[7] = {"none", "4:3", "3:2", "16:9", "1.85:1", "2.39:1", "custom"};
const char* const M::kFxNames[17] = {"geometry",   "lut",        "lutRGB",   "whiteBalance", "exposure", "shadows",
                                     "brightness", "vibrance",   "saturation", "contrast",   "colormatrix", "cdl",
                                     "lut3d",      "sharpen",    "vignette", "mask",         "shader"};

namespace {

const double kIdentity3x4[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

}  // namespace

// ---------------------------------------------------------------------------
// Camera, channels and nodes

void M::Camera::validateColorSourceMatrix() {
    sourceMatrixIsCustom = false;
    for (int i = 0; i < 12; ++i) {
        const float difference = std::fabs(static_cast<float>(sourceColorMatrix[i]) - static_cast<float>(kIdentity3x4[i]));
        // Written so that a NaN element counts as custom.
        if (!(static_cast<double>(difference) <= 1e-7)) {
            sourceMatrixIsCustom = true;
            return;
        }
    }
}

void M::Keyframes::copy(const Keyframes& other) {
    keys.reset();
    values.reset();
    count = 0;
    keyTimeUnits = other.keyTimeUnits;
    interpolator = other.interpolator;
    basis = other.basis;
    originTimeUnits = other.originTimeUnits;
    origin = other.origin;
    defaultValue = other.defaultValue;
    if (other.count <= 0 || !other.keys || !other.values)
        return;
    std::unique_ptr<double[]> k(new (std::nothrow) double[other.count]);
    std::unique_ptr<double[]> v(new (std::nothrow) double[other.count]);
    if (!k || !v)
        return;
    std::memcpy(k.get(), other.keys.get(), sizeof(double) * static_cast<size_t>(other.count));
    std::memcpy(v.get(), other.values.get(), sizeof(double) * static_cast<size_t>(other.count));
    keys = std::move(k);
    values = std::move(v);
    count = other.count;
}

void M::Keyframes::allocate(int n, double** k, double** v, KeyTimeUnits units, Interpolator curve, Basis b,
                            KeyTimeUnits originUnits, double o) {
    keys.reset();
    values.reset();
    count = 0;
    if (n > 0) {
        keys.reset(new (std::nothrow) double[n]());
        values.reset(new (std::nothrow) double[n]());
        if (keys && values) {
            count = n;
        } else {
            keys.reset();
            values.reset();
        }
    }
    keyTimeUnits = units;
    interpolator = curve;
    basis = b;
    originTimeUnits = originUnits;
    origin = o;
    *k = keys.get();
    *v = values.get();
}

double M::Keyframes::interpolate(unsigned int frame, IFPlaylistRenderUtility* utility) const {
    if (!keys || !values || count <= 0)
        return defaultValue;
    const double t = utility->remapFromPlayListFrameIndex(frame, keyTimeUnits, basis);
    int i = 0;
    for (; i < count; ++i) {
        if (t == keys[i])
            return values[i];
        if (keys[i] > t)
            break;
    }
    if (i == count)
        return values[count - 1];
    if (i == 0)
        return values[0];
    const double ka = keys[i - 1], kb = keys[i];
    const double ya = values[i - 1], dy = values[i] - ya;
    const double u = (t - ka) / (kb - ka);
    switch (interpolator) {
        case InterpolatorConstant:
            return ya;
        case InterpolatorLinear:
            return ya + u * dy;
        case InterpolatorEaseIn:
            return ya + dy * u * u * u;
        case InterpolatorEaseOut: {
            const double w = u - 1.0;
            return ya + dy * (w * w * w + 1.0);
        }
        case InterpolatorEaseInOut: {
            double s = 2.0 * u;
            if (s < 1.0)
                return ya + dy / 2.0 * s * s * s;
            s -= 2.0;
            return ya + dy / 2.0 * (s * s * s + 2.0);
        }
    }
    return defaultValue;
}

void M::GeometryFx::getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const {
    *slice = {zoom.interpolate(frame, utility),     horizontal.interpolate(frame, utility),
              horizontal2.interpolate(frame, utility), vertical.interpolate(frame, utility),
              rotation.interpolate(frame, utility), hzoom.interpolate(frame, utility),
              hdynamic.interpolate(frame, utility), center.interpolate(frame, utility)};
}

void M::WhiteBalanceFx::getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const {
    *slice = {temp.interpolate(frame, utility), tint.interpolate(frame, utility), red.interpolate(frame, utility),
              green.interpolate(frame, utility), blue.interpolate(frame, utility)};
}

void M::CdlFx::getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const {
    *slice = {rgain.interpolate(frame, utility),  ggain.interpolate(frame, utility),  bgain.interpolate(frame, utility),
              rgamma.interpolate(frame, utility), ggamma.interpolate(frame, utility), bgamma.interpolate(frame, utility),
              rlift.interpolate(frame, utility),  glift.interpolate(frame, utility),  blift.interpolate(frame, utility)};
}

void M::VignetteFx::getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const {
    *slice = {vignette.interpolate(frame, utility), width.interpolate(frame, utility),
              level.interpolate(frame, utility)};
}

bool M::Lut3DFx::setLookName(const char* name) {
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    if (length >= kNameCapacity)
        return false;
    std::memcpy(lookName, name, length + 1);
    return true;
}

M::BaseFx* M::ShaderFx::deepCopy() const {
    auto* copy = new ShaderFx(*this);
    copy->program = 0;
    return copy;
}

// ---------------------------------------------------------------------------
// The look

M::SXMetaData2(const SXMetaData2& other) : camera_(other.camera_) {
    fxs_.reserve(other.fxs_.size());
    for (const auto& fx : other.fxs_)
        fxs_.emplace_back(fx->deepCopy());
}

M& M::operator=(const SXMetaData2& other) {
    if (this != &other) {
        SXMetaData2 copy(other);
        fxs_.swap(copy.fxs_);
        camera_ = other.camera_;
    }
    return *this;
}

M::FxType M::getFxType(int i) const {
    const BaseFx* fx = getBaseFx(i);
    return fx ? fx->getType() : FxTypeNone;
}

M::BaseFx* M::getBaseFx(int i) const {
    return i >= 0 && i < getNumFxs() ? fxs_[static_cast<size_t>(i)].get() : nullptr;
}

int M::allocateKeyframes(Keyframes* channel, int count, double** keys, double** values, KeyTimeUnits keyTimeUnits,
                         Interpolator interpolator, Basis basis, KeyTimeUnits originTimeUnits, double origin) {
    channel->allocate(count, keys, values, keyTimeUnits, interpolator, basis, originTimeUnits, origin);
    return count > 0 && channel->count != count ? 6 : 0;
}
