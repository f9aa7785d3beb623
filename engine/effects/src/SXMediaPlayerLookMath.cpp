#include "kavro/effects/SXMediaPlayerLookMath.h"

#include <algorithm>
#include <cmath>

namespace lookmath {

namespace {

// The grey and the saturated matrices that saturation 0 and 4 reach.
constexpr double kGrey[9] = {0.309, 0.609, 0.082, 0.309, 0.609, 0.082, 0.309, 0.609, 0.082};
constexpr double kSaturated[9] = {4.042, -2.681, -0.361, -1.358, 2.719, -0.361, -1.358, -2.681, 5.039};

constexpr double kZeph3Silver[12] = {1.946, -0.783, -0.163, 0, -0.333, 1.295, 0.038, 0, -0.072, -0.927, 2.0, 0};
constexpr double kZeph3Black[12] = {1.375, -0.29, -0.085, 0, -0.224, 1.415, 0.191, 0, 0.083, -0.509, 1.426, 0};

constexpr float kNeutralTolerance = 1e-7f;

}  // namespace

bool IsOne(double x) {
    return std::fabs(static_cast<float>(x - 1.0)) <= kNeutralTolerance;
}

bool IsZero(double x) {
    return std::fabs(static_cast<float>(x)) <= kNeutralTolerance;
}

ColorMatrix AccumulatorMatrix(const ColorAccumulator& a) {
    auto clampGain = [](double g) { return std::min(10.0, std::max(0.4, g)); };
    const double gains[3] = {clampGain(a.red), clampGain(a.green), clampGain(a.blue)};
    double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const double s = a.saturation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double& e = m[4 * r + c];
            if (s < 1)
                e = s * e + (1 - s) * kGrey[3 * r + c];
            else if (s > 1)
                e = ((4 - s) / 3) * e + ((s - 1) / 3) * kSaturated[3 * r + c];
        }
    if (!IsOne(a.exposure))
        for (double& e : m)
            e *= a.exposure;
    if (!(IsOne(gains[0]) && IsOne(gains[1]) && IsOne(gains[2])))
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[4 * r + c] *= gains[c];
            m[4 * r + 3] *= gains[r];
        }
    return FromRows(m);
}

ColorMatrix FromRows(const double m[12]) {
    ColorMatrix out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out.matrix[3 * r + c] = static_cast<float>(m[4 * r + c]);
        out.offset[r] = static_cast<float>(m[4 * r + 3]);
    }
    return out;
}

bool NamedMatrix(SXMetaData2::ColorMatrixName name, const SXMetaData2::Camera& camera, const double own[12],
                 ColorMatrix* out) {
    switch (name) {
        case SXMetaData2::ColorMatrixSource:
            *out = FromRows(camera.sourceColorMatrix);
            return true;
        case SXMetaData2::ColorMatrixZeph3Silver:
            *out = FromRows(kZeph3Silver);
            return true;
        case SXMetaData2::ColorMatrixZeph3Black:
            *out = FromRows(kZeph3Black);
            return true;
        case SXMetaData2::ColorMatrixCustom:
            *out = FromRows(own);
            return true;
        default:
            return false;
    }
}

bool SharpenKernel(double a, int resolution, std::vector<float>* kernel) {
    if (!std::isfinite(a) || std::fabs(a) <= 1e-7)
        return false;
    auto five = [&](double c0, double c1, double c2) {
        kernel->assign({float(c2), float(c1), float(c0), float(c1), float(c2)});
    };
    if (a >= 0) {
        // The integer part is taken in double: an amount beyond int's range
        // is simply "above 5".
        const double x = 5 * a;
        const double whole = std::floor(x);
        const double f = x - whole, g = 1 - f;
        const int n = whole > 5 ? 0 : static_cast<int>(whole);
        switch (n) {
            case 1:
                five(0.625 * g + 0.75 * f, 0.25, -0.0625 * g - 0.125 * f);
                break;
            case 2:
                five(0.75 * g + f, 0.25, -0.125 * g - 0.25 * f);
                break;
            case 3:
                five(1, 0.25 * g + 0.5 * f, -0.25 * g - 0.5 * f);
                break;
            case 4:
                five(g + 2 * f, 0.5 * g, -0.5);
                break;
            case 5:
                five(2, 0, -0.5);
                break;
            default:
                five(g + 0.625 * f, 0.25 * f, -0.0625 * f);
                break;
        }
        return true;
    }
    const int taps = resolution == 1 ? 5 : resolution == 2 ? 3 : 1;
    if (taps == 1)
        return false;
    if (taps == 3) {
        five(1 + 0.75 * a, -0.25 * a, -0.125 * a);
        return true;
    }
    const double x = 4 * a;
    const double whole = std::trunc(x);
    double f = -x - std::floor(-x);
    const int n = whole < -4 ? 0 : static_cast<int>(whole);
    auto box = [&](int count, double fraction) {
        const double e = fraction / count, c = (1 - 2 * e) / (count - 2);
        kernel->assign(static_cast<size_t>(count), float(c));
        kernel->front() = kernel->back() = float(e);
    };
    switch (n) {
        case -1:
            five(0.5 - 0.25 * f, 0.25, 0.125 * f);
            break;
        case -2:
            box(7, f);
            break;
        case -3:
            box(9, f);
            break;
        case -4:
            box(9, 1.0);
            break;
        default:
            five(1 - 0.5 * f, 0.25 * f, 0);
            break;
    }
    return true;
}

bool MaskCrop(SXMetaData2::MaskType type, const double customRatio[2], unsigned int wo, unsigned int ho,
              unsigned int width, unsigned int height, float* left, float* top) {
    double r = 0;
    switch (type) {
        case SXMetaData2::Mask4x3:
            r = 4.0 / 3.0;
            break;
        case SXMetaData2::Mask3x2:
            r = 1.5;
            break;
        case SXMetaData2::Mask16x9:
            r = 16.0 / 9.0;
            break;
        case SXMetaData2::Mask185:
            r = 1.85;
            break;
        case SXMetaData2::Mask239:
            r = 2.39;
            break;
        case SXMetaData2::MaskCustom:
            r = customRatio[0] / customRatio[1];
            break;
        default:
            return false;
    }
    // A custom ratio with a zero or non-finite part has no aspect.
    if (!std::isfinite(r) || !(r > 0) || ho == 0 || width == 0 || height == 0)
        return false;
    const double W = width, H = height;
    double l = 0, t = 0;
    if (r > double(wo) / double(ho))
        t = std::fabs((H - W / r) / (2 * H));
    else
        l = std::fabs((W - r * H) / (2 * W));
    *left = static_cast<float>(l);
    *top = static_cast<float>(t);
    return !(IsZero(l) && IsZero(t));
}

}  // namespace lookmath
