// The Python model of the brightness curve and the two ramps, in the CPU
// form's arithmetic ("cpu") and the shader's ("gpu": gamma 2.2 and alpha 1
// for brightness; pixel centres, smoothstep and the clamped ratio for the
// ramps), and the ramp settings the tests run.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kavro/kil/kil_filter.h"

// One job a line, written to the last field:
//   brightness cpu|gpu <element size> <s> <input> <output>
//   linear|radial cpu|gpu <element size> <width> <height> <six values> <output>
inline const char* const kRampModel = R"(
import sys, struct, math
def curve(x, s, gpu):
    X = max(x, 0.0) ** 2.2 if gpu else x * x
    ax = 0.25 / math.sqrt(1 + s * s); ay = s * ax
    if s <= 1 or X <= ax:
        Y = s * X
    else:
        b2x, b2y = 0.2 * ax + 0.8 / s, 0.2 * ay + 0.8
        a = (X - ax) / (1 - ax)
        p0x, p0y = (1 - a) * ax + a * b2x, (1 - a) * ay + a * b2y
        p1x, p1y = (1 - a) * b2x + a, (1 - a) * b2y + a
        Y = p0y + (X - p0x) * (p1y - p0y) / (p1x - p0x)
    Y = max(Y, 0.0)
    return Y ** (1 / 2.2) if gpu else math.sqrt(Y)
def clamp(v, lo=0.0, hi=1.0): return min(max(v, lo), hi)
def smooth(w): w = clamp(w); return w * w * (3 - 2 * w)
def ramp(kind, gpu, W, H, v, x, y):
    e0, e1 = v[4], v[5]
    px, py = v[0] * W, v[1] * H
    if gpu:
        x, y = x + 0.5, y + 0.5
        if kind == 'radial':
            r = clamp(math.hypot(x - px, y - py) / (v[2] * W))
        else:
            dx, dy = v[2] * W - px, v[3] * H - py
            d = math.hypot(dx, dy)
            f = 0.0
            if d != 0: dx, dy, f = dx / d, dy / d, -1 / d
            r = clamp(((x - px) * dx + (y - py) * dy) * f + 1)
        return smooth((1 - r - e0) / (e1 - e0))
    if kind == 'radial':
        r = math.hypot(x - px, y - py) / (v[2] * W)
    else:
        dx, dy = v[2] * W - px, v[3] * H - py
        d = math.hypot(dx, dy)
        if d >= 1e-6: dx, dy, k = dx / d, dy / d, -1 / d
        else: k = d
        r = ((x - px) * dx + (y - py) * dy) * k + 1
    return smooth((r - e1) / (e0 - e1))
for line in open(sys.argv[1]):
    f = line.split()
    kind, gpu, elem = f[0], f[1] == 'gpu', int(f[2])
    ef = {1: 'B', 2: 'H', 4: 'f'}[elem]
    top = {1: 255.0, 2: 65535.0, 4: 1.0}[elem]
    def store(y):
        if elem == 4: return y
        return int(clamp(y * top + (0.5 if gpu else 0.0), 0, top))
    out = []
    if kind == 'brightness':
        s = float(f[3]); data = open(f[4], 'rb').read()
        V = struct.unpack('<%d%s' % (len(data) // elem, ef), data)
        for i, v in enumerate(V):
            if i % 4 == 3: out.append((1.0 if elem == 4 else int(top)) if gpu else v)
            else: out.append(store(curve(v / top, s, gpu)))
    else:
        W, H = int(f[3]), int(f[4]); v = [float(t) for t in f[5:11]]
        for y in range(H):
            for x in range(W):
                a = ramp(kind, gpu, W, H, v, x, y)
                if elem == 4: out += [1.0, 1.0, 1.0, clamp(a)]
                else: out += [int(top)] * 3 + [int(a * top + 0.5)]
    open(f[-1], 'wb').write(struct.pack('<%d%s' % (len(out), ef), *out))
open(sys.argv[2], 'w').write('done')
)";

// One ramp setting, used twice: ConfigureRamp passes it to the filter and RampJob writes it for
// the model, so both compute the same ramp. The first four values are fractions of the image size,
// the last two the smoothing edges.
struct RampCase {
    std::string name;
    kil_filter_type type;
    std::vector<float> v;  // the six values; the defaults when empty
};

// Covers both kinds with defaults, moved geometry and edges in falling order. The last two values
// of a case must differ, because the model divides by their difference.
inline std::vector<RampCase> RampCases() {
    return {
        {"linear defaults", KIL_FILTER_RAMP_LINEAR, {}},
        {"linear diagonal", KIL_FILTER_RAMP_LINEAR, {0.2f, 0.1f, 0.7f, 0.9f, 0.2f, 0.8f}},
        {"linear uneven edges", KIL_FILTER_RAMP_LINEAR, {0.9f, 0.5f, 0.1f, 0.4f, 0.6f, 0.1f}},
        {"radial defaults", KIL_FILTER_RAMP_RADIAL, {}},
        {"radial moved", KIL_FILTER_RAMP_RADIAL, {0.3f, 0.6f, 0.35f, 0.35f, 0.1f, 0.9f}},
        {"radial reversed edges", KIL_FILTER_RAMP_RADIAL, {0.5f, 0.4f, 0.25f, 0.25f, 0.9f, 0.3f}},
    };
}

// For an empty case these stand for what the filter uses when nothing is set. They have to equal
// the filter's own defaults, or the model would draw a different ramp.
inline std::vector<float> RampValues(const RampCase& c) {
    if (!c.v.empty())
        return c.v;
    // Start and end point, then the edges. On a 64 by 32 image the points are (0, 16) and (64,
    // 16), a horizontal ramp at half height.
    if (c.type == KIL_FILTER_RAMP_LINEAR)
        return {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f};
    // Centre, two radii, then the edges. The model reads the first radius alone and scales it by
    // the width: 0.2 of 100 pixels is 20.
    return {0.5f, 0.5f, 0.2f, 0.2f, 0.0f, 1.0f};
}

// Sets the case's values through the filter's keys.
inline void ConfigureRamp(const RampCase& c, const std::function<void(const char*, float*)>& set) {
    // Setting nothing is what makes the default cases exercise the filter's own values.
    if (c.v.empty())
        return;
    // A copy, because set takes a pointer to non-const floats. Each key points at two consecutive
    // values that live until this function returns, so set must not keep the pointer.
    std::vector<float> v = c.v;
    if (c.type == KIL_FILTER_RAMP_LINEAR) {
        set("pt1", &v[0]);
        set("pt2", &v[2]);
    } else {
        set("center", &v[0]);
        set("radius", &v[2]);
    }
    set("smooth", &v[4]);
}

// A float as the model reads it back exactly.
inline std::string FloatText(float x) {
    // Nine significant digits are enough to bring any finite float back unchanged; 0.1f becomes
    // 0.100000001. The longest such text, with sign and exponent, fits well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(x));
    return text;
}

// The order must match the model's indexing: kind, form, element size, width, height, six values
// at positions 5 to 10, output last. The model splits lines at white space, so the output path
// must contain none, and element must be 1, 2 or 4.
inline std::vector<std::string> RampJob(const RampCase& c, const char* form, int element, int width, int height,
                                        const std::string& output) {
    std::vector<std::string> fields = {c.type == KIL_FILTER_RAMP_LINEAR ? "linear" : "radial", form,
                                       std::to_string(element), std::to_string(width), std::to_string(height)};
    for (float x : RampValues(c))
        fields.push_back(FloatText(x));
    fields.push_back(output);
    return fields;
}
