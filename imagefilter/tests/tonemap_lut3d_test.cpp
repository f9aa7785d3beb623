// Tone-map and 3D LUT filters on the CPU against Python models of their
// lookups (tables of every kind over 8-bit, 16-bit and float images from
// ffmpeg; a texture-sampling model of the 3D LUT), the documented values
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "KilModelUtil.h"
#include "KilTestUtil.h"
#include "kavro/kil/kil_colormap.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_tonemap.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

// Kept small because the Python models walk through the values one at a time: 64 x 48 x 4 is 12288
// values per frame.
constexpr int kW = 64, kH = 48;
const std::string kSize = "64x48";
// Serves as image data type, tone-map table kind and colour-map type alike. The tone-map model
// repeats the number as a literal, so a change here must be made there too.
constexpr uint32_t kFloat = 0x2000000;

// The tone-map lookups as the CPU form does them, single precision
// emulated where the form computes in floats.
const char* const kTonemapModel = R"(
import sys, struct, math
def f(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def index(v, n):
    if not math.isfinite(v): return 0
    u = f(f(v * (n - 1)) + 0.5)
    return 0 if not u > 0 else n - 1 if u >= n - 1 else int(u)
def lim(v, top): return 0 if not v > 0 else top if v >= top else int(v)
def look(v, T):
    if elem == 1:
        if kind == 1: return T[v]
        if kind == 2: return min(T[(v << 2) | (v >> 6)] >> 2, 255)
        if kind == 32: return T[v * 257] >> 8
        return lim(f(f(T[v * 257] * 255.0) + 0.5), 255)
    if elem == 2:
        if kind == 1: return T[v >> 8] * 257
        if kind == 2: t = T[v >> 6]; return min((t << 6) | (t >> 4), 65535)
        if kind == 32: return T[v]
        return lim(f(f(T[v] * 65535.0) + 0.5), 65535)
    if kind == 1: return f(T[index(v, 256)] * f(0.003921569))
    if kind == 2: return f(T[index(v, 1024)] * f(0.0009775171))
    if kind == 32: return f(T[index(v, 65536)] * f(0.000015259022))
    return T[index(v, 65536)]
# One job a line: kind, element size, red, green and blue tables, input, output.
for line in open(sys.argv[1]):
    k, e, t0, t1, t2, src, dst = line.split()
    kind, elem = int(k), int(e)
    N = {1: 256, 2: 1024, 32: 65536, 0x2000000: 65536}[kind]
    tf = {1: 'B', 2: 'H', 32: 'H', 0x2000000: 'f'}[kind]
    T = [struct.unpack('<%d%s' % (N, tf), open(t, 'rb').read()[:N * struct.calcsize(tf)]) for t in (t0, t1, t2)]
    ef = {1: 'B', 2: 'H', 4: 'f'}[elem]
    data = open(src, 'rb').read()
    V = struct.unpack('<%d%s' % (len(data) // elem, ef), data)
    out = [V[i] if i % 4 == 3 else look(V[i], T[i % 4]) for i in range(len(V))]
    open(dst, 'wb').write(struct.pack('<%d%s' % (len(out), ef), *out))
open(sys.argv[2], 'w').write('done')
)";

// The 3D texture's sampling: entry centres at (i + 0.5) / n, trilinear,
// clamped to the edge entries; integer results rounded.
const char* const kLut3dModel = R"(
import sys, struct
def axis(c, n):
    u = min(max(c * n - 0.5, 0.0), n - 1.0)
    i = min(int(u), n - 2)
    return i, u - i
def run(n, elem, M, V):
  top = {1: 255.0, 2: 65535.0, 4: 1.0}[elem]
  out = []
  for p in range(0, len(V), 4):
    (r, fr), (g, fg), (b, fb) = [axis(V[p + k] / top, n) for k in range(3)]
    for k in range(3):
        def at(dr, dg, db): return M[3 * (r + dr + n * (g + dg + n * (b + db))) + k]
        c00 = at(0, 0, 0) + (at(1, 0, 0) - at(0, 0, 0)) * fr
        c10 = at(0, 1, 0) + (at(1, 1, 0) - at(0, 1, 0)) * fr
        c01 = at(0, 0, 1) + (at(1, 0, 1) - at(0, 0, 1)) * fr
        c11 = at(0, 1, 1) + (at(1, 1, 1) - at(0, 1, 1)) * fr
        v = (c00 + (c10 - c00) * fg) + ((c01 + (c11 - c01) * fg) - (c00 + (c10 - c00) * fg)) * fb
        out.append(v if elem == 4 else min(max(int(v * top + 0.5), 0), int(top)))
    out.append(V[p + 3])
  return out
# One job a line: entries per axis, element size, float map, input, output.
for line in open(sys.argv[1]):
    a, e, m, src, dst = line.split()
    n, elem = int(a), int(e)
    ef = {1: 'B', 2: 'H', 4: 'f'}[elem]
    M = struct.unpack('<%df' % (3 * n ** 3), open(m, 'rb').read())
    data = open(src, 'rb').read()
    out = run(n, elem, M, struct.unpack('<%d%s' % (len(data) // elem, ef), data))
    open(dst, 'wb').write(struct.pack('<%d%s' % (len(out), ef), *out))
open(sys.argv[2], 'w').write('done')
)";

// 8-bit, 16-bit and float frames: ffmpeg's rgba and rgba64le, and the
// 16-bit one scaled to floats with out-of-range and non-finite values.
struct Frames {
    // Raw bytes of interleaved red, green, blue and alpha, with 1, 2 and 4 bytes per value: 12288,
    // 24576 and 49152 bytes for this frame size.
    std::string rgba, rgba64, floats;
};

Frames MakeFrames(const TempDir& dir) {
    Frames f;
    f.rgba = TestFrame(dir, "in.rgba", kSize, "rgba");
    f.rgba64 = TestFrame(dir, "in.rgba64", kSize, "rgba64le");
    std::vector<float> v(f.rgba64.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) {
        uint16_t e;
        // memcpy avoids an unaligned read from the byte string. The bytes are little-endian and
        // are taken in host order, so the test relies on a little-endian machine, as the models'
        // '<' formats do for the files.
        std::memcpy(&e, f.rgba64.data() + 2 * i, 2);
        v[i] = float(e) / 65535.0f;
    }
    const float specials[] = {-0.1f,
                              1.3f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e30f};
    // Special value k lands in pixel k, channel k % 3, which gives elements 0, 5, 10, 12, 17 and
    // 22. None of these is an alpha element (index % 4 == 3), so the values do reach the table
    // lookup instead of being copied.
    for (size_t k = 0; k < sizeof specials / sizeof *specials; ++k)
        v[k * 4 + k % 3] = specials[k];
    f.floats.assign(reinterpret_cast<const char*>(v.data()), v.size() * 4);
    return f;
}

// Returns a reference into f, so the frames must outlive its use. A data type other than 1 and
// 16-bit is taken as float, and ElementSize makes the same choice; the two must stay in step.
const std::string& FrameOf(const Frames& f, uint32_t datatype) {
    return datatype == 1 ? f.rgba : datatype == KIL_DATATYPE_16BIT ? f.rgba64 : f.floats;
}

int ElementSize(uint32_t datatype) {
    return datatype == 1 ? 1 : datatype == KIL_DATATYPE_16BIT ? 2 : 4;
}

// Gives the filter a new output image, runs it over the full size and hands the image to the
// caller. The 0xcd fill makes elements the filter leaves out differ from the expected values
// instead of passing as zeros. The filter must have its input and tables before this call.
kil_image* RunInto(kil_filter_tag* f, const kil_image_intrinsics& d) {
    kil_image* out = kil_image_create(&d);
    std::memset(out->data, 0xcd, out->buffersize);
    kil_filter_configure(f, "output", out);
    EXPECT_EQ(f->run_ex(f, 0, d.height, 0, d.width), 0) << kil_errstr();
    return out;
}

TEST(KilTonemap, EveryKindAndElementMatchesTheModel) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    Frames frames = MakeFrames(dir);
    std::vector<ModelResult> results;
    std::vector<kil_tonemap*> curves;
    // Jobs are collected here and handed to one Python run at the end: 4 kinds x 3 data types x 2
    // filter types make 24 lines.
    ModelJobs jobs;
    for (uint32_t datatype : {1u, uint32_t(KIL_DATATYPE_16BIT), kFloat})
        kavro::testing::writeFile(dir.file("in" + std::to_string(datatype)), FrameOf(frames, datatype));
    for (uint32_t kind : {1u, 2u, 32u, kFloat}) {
        // Gamma, linear and log curves: one table, or one per channel.
        int32_t length = kil_tonemap_table_length(kind);
        // Three different curves, so a filter that reads the wrong channel's table gives different
        // values.
        kil_tonemap* t[3] = {kil_tonemap_create(length, KIL_TONEMAP_LIN2GAMMA, kind, 2.2),
                             kil_tonemap_create(length, KIL_TONEMAP_GAMMA2LIN, kind, 2.2),
                             kil_tonemap_create(length, KIL_TONEMAP_LIN2LOG, kind, 10)};
        // Bytes per table entry. Kind 2 holds 10-bit values but stores them in 16 bits like kind
        // 32, so both take 2; the model's unpack formats follow the same sizes.
        size_t entry = kind == 1 ? 1 : kind == kFloat ? 4 : 2;
        std::string tables[3];
        for (int c = 0; c < 3; ++c) {
            ASSERT_NE(t[c], nullptr);
            curves.push_back(t[c]);
            tables[c] = dir.file("t" + std::to_string(kind) + "_" + std::to_string(c));
            // The model gets the library's own table bytes. This test therefore checks the lookup
            // alone; an error in the curve itself would appear on both sides.
            kavro::testing::writeFile(
                tables[c], std::string(static_cast<const char*>(kil_tonemap_table(t[c])), size_t(length) * entry));
        }
        for (uint32_t datatype : {1u, uint32_t(KIL_DATATYPE_16BIT), kFloat}) {
            kil_image_intrinsics d = Describe(kH, kW, 4, datatype);
            kil_image* in = ImageOf(d, FrameOf(frames, datatype));
            for (kil_filter_type type : {KIL_FILTER_TONEMAP, KIL_FILTER_TONEMAP_RGB}) {
                kil_filter_tag* f = CpuFilter(type, in, nullptr);
                if (type == KIL_FILTER_TONEMAP) {
                    kil_filter_configure(f, "tonemap", t[0]);
                } else {
                    kil_filter_configure(f, "r_tonemap", t[0]);
                    kil_filter_configure(f, "g_tonemap", t[1]);
                    kil_filter_configure(f, "b_tonemap", t[2]);
                }
                std::string name = "kind " + std::to_string(kind) + " datatype " + std::to_string(datatype) + " type " +
                                   std::to_string(type);
                // The file is numbered by the count of results so far, so the name has to be
                // formed before the push_back below.
                std::string want = dir.file("want" + std::to_string(results.size()));
                // Integer outputs must match exactly. Float outputs get 1e-6, although the model
                // rounds its products to single precision.
                results.push_back({name, RunInto(f, d), want, datatype == kFloat ? 1e-6 : 0});
                bool rgb = type == KIL_FILTER_TONEMAP_RGB;
                // The order must match the model's line.split(): kind, element size, three tables,
                // input, output. The fields are split at white space, so a path with a space would
                // break the line. The single-table filter repeats table 0 for green and blue.
                jobs.add({std::to_string(kind), std::to_string(ElementSize(datatype)), tables[0], tables[rgb ? 1 : 0],
                          tables[rgb ? 2 : 0], dir.file("in" + std::to_string(datatype)), want});
                kil_filter_destroy(f);
            }
            kil_image_destroy(in);
        }
    }
    // The model reduces each value to a table index. For 8-bit 200, kind 2 reads entry (200 << 2)
    // | (200 >> 6) = 803 and drops two bits, while kind 32 reads entry 200 * 257 = 51400 and keeps
    // the high byte. Float 0.5 with 256 entries gives 0.5 * 255 + 0.5 = 128. Non-finite values
    // read entry 0, and alpha passes through.
    ASSERT_TRUE(jobs.run(kTonemapModel, dir));
    // Needs the files written by the run above, which is why a failed run ends the test before
    // this point.
    CheckModelResults(results);
    for (kil_tonemap* t : curves)
        kil_tonemap_destroy(t);
}

TEST(KilTonemap, DocumentedValues) {
    // An identity table of kind 1: 8-bit unchanged, 16-bit 0x1234 -> 0x1212.
    kil_tonemap* unity = kil_tonemap_create(256, KIL_TONEMAP_VANTEL2LIN, 1, 0);
    kil_tonemap_unity(unity);
    kil_image_intrinsics d16 = Describe(1, 2, 4, KIL_DATATYPE_16BIT);
    kil_image* in = kil_image_create(&d16);
    uint16_t* px = reinterpret_cast<uint16_t*>(in->data);
    // Two pixels, so indices 3 and 7 are alpha. The 0x00ff at index 3 tells a copy from a lookup:
    // through the table its high byte 0 would give 0.
    const uint16_t values[8] = {0x1234, 0xffff, 0, 0x00ff, 0x8000, 0x7fff, 0x0100, 0xabcd};
    std::memcpy(px, values, sizeof values);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_TONEMAP, in, nullptr);
    kil_filter_configure(f, "tonemap", unity);
    kil_image* out = RunInto(f, d16);
    const uint16_t* o = reinterpret_cast<const uint16_t*>(out->data);
    // The high byte 0x12 is the index, the identity table returns it, and multiplying by 257
    // repeats it in both bytes: 0x12 * 257 = 0x1212. The low byte 0x34 is lost.
    EXPECT_EQ(o[0], 0x1212);
    EXPECT_EQ(o[1], 0xffff);
    EXPECT_EQ(o[2], 0);
    EXPECT_EQ(o[3], 0x00ff) << "alpha copied";
    kil_filter_destroy(f);
    kil_image_destroy(out);

    // Kind 2 on 16-bit input: a 10-bit 1023 widens to 65535.
    kil_tonemap* ten = kil_tonemap_create(1024, KIL_TONEMAP_VANTEL2LIN, 2, 0);
    kil_tonemap_unity(ten);
    f = CpuFilter(KIL_FILTER_TONEMAP, in, nullptr);
    kil_filter_configure(f, "tonemap", ten);
    out = RunInto(f, d16);
    o = reinterpret_cast<const uint16_t*>(out->data);
    // 0xffff >> 6 is entry 1023; widening gives (1023 << 6) | (1023 >> 4) = 65472 | 63 = 65535.
    // Without the second term white would stop at 65472.
    EXPECT_EQ(o[1], 65535);
    EXPECT_EQ(o[4], 0x8020 | 0) << "512 -> 512 << 6 | 512 >> 4";
    kil_filter_destroy(f);
    kil_image_destroy(out);
    kil_image_destroy(in);

    // Float input: -0.1 and not-finite values read the first entry, 1.3 the last.
    kil_tonemap* gamma = kil_tonemap_create(256, KIL_TONEMAP_GAMMA2LIN, 1, 2.2);
    // Points at the map's own table, so the write below changes what the filter looks up, and
    // t[255] can serve as the expected last entry. It must not be used after the map is destroyed.
    uint8_t* t = static_cast<uint8_t*>(kil_tonemap_table(gamma));
    t[0] = 7;  // a first entry that shows
    kil_image_intrinsics df = Describe(1, 2, 4, kFloat);
    in = kil_image_create(&df);
    float* fp = reinterpret_cast<float*>(in->data);
    const float fv[8] = {-0.1f, 1.3f, std::nanf(""), 0.5f, std::numeric_limits<float>::infinity(), 0, 0, 0};
    std::memcpy(fp, fv, sizeof fv);
    f = CpuFilter(KIL_FILTER_TONEMAP, in, nullptr);
    kil_filter_configure(f, "tonemap", gamma);
    out = RunInto(f, df);
    const float* of = reinterpret_cast<const float*>(out->data);
    // Entry 7 is scaled by the rounded 1/255 of the 8-bit kind, about 0.0275. The same factor is
    // written into the Python model.
    EXPECT_FLOAT_EQ(of[0], 7 * 0.003921569f);
    // 1.3 * 255 + 0.5 is 332, beyond the table, so the index is held at 255.
    EXPECT_FLOAT_EQ(of[1], t[255] * 0.003921569f);
    EXPECT_FLOAT_EQ(of[2], 7 * 0.003921569f);
    EXPECT_FLOAT_EQ(of[3], 0.5f) << "alpha";
    // Positive infinity goes to the first entry, unlike the finite 1.3, because the check for
    // non-finite values comes ahead of the clamp to the last entry.
    EXPECT_FLOAT_EQ(of[4], 7 * 0.003921569f) << "infinity";
    kil_filter_destroy(f);
    kil_image_destroy(out);
    kil_image_destroy(in);
    for (kil_tonemap* x : {unity, ten, gamma})
        kil_tonemap_destroy(x);
}

// Failing runs report 1 with their text and write nothing.
TEST(KilTonemap, Refusals) {
    kil_tonemap* t8 = kil_tonemap_create(256, KIL_TONEMAP_LIN2GAMMA, 1, 2.2);
    kil_tonemap* t16 = kil_tonemap_create(65536, KIL_TONEMAP_LIN2GAMMA, 32, 2.2);
    // Kind 1 is looked up with 256 entries, so a table of 16 would be read past its end if the
    // length were not checked.
    kil_tonemap* shorter = kil_tonemap_create(16, KIL_TONEMAP_LIN2GAMMA, 1, 2.2);
    kil_image_intrinsics d = Describe(4, 4, 4, 1);
    kil_image* in = kil_image_create(&d);
    std::memset(in->data, 0x40, in->buffersize);
    struct Case {
        const char* name;
        kil_filter_type type;
        kil_tonemap* r;
        // Goes to green only; blue is given t8 in both of the RGB cases. Null leaves green unset.
        kil_tonemap* gb;
        // Layout of the output image, through which a case can misfit the 4 x 4 four-channel 8-bit
        // input.
        kil_image_intrinsics out;
        const char* text;
    };
    // A shallow copy that shares the table of t8. It must not be passed to kil_tonemap_destroy,
    // and t8 has to live as long as it is used.
    kil_tonemap bad = *t8;
    bad.dataType = 4;
    // Each case differs from a working setup in one point, so the text shows which check stopped
    // the run. Table faults are reported under the filter's name, image faults under that of the
    // shared lut8 function.
    const Case cases[] = {
        {"kind 4", KIL_FILTER_TONEMAP, &bad, nullptr, d,
         "invalid format for opengl texture in kil_filter_tonemap_run_cpu()"},
        {"no table", KIL_FILTER_TONEMAP, nullptr, nullptr, d, "NULL object in kil_filter_tonemap_run_cpu()"},
        {"fewer entries", KIL_FILTER_TONEMAP, shorter, nullptr, d,
         "tone map table too short in kil_filter_tonemap_run_cpu()"},
        {"green of another kind", KIL_FILTER_TONEMAP_RGB, t8, t16, d,
         "tone map tables do not match in kil_filter_tonemap_rgb_run_cpu()"},
        {"missing green", KIL_FILTER_TONEMAP_RGB, t8, nullptr, d, "NULL object in kil_filter_tonemap_rgb_run_cpu()"},
        {"float output", KIL_FILTER_TONEMAP, t8, nullptr, Describe(4, 4, 4, kFloat),
         "ERROR pixel stride not supported in lut8_run_cpu()"},
        {"three channels out", KIL_FILTER_TONEMAP, t8, nullptr, Describe(4, 4, 3, 1),
         "# channel not supported in lut8_run_cpu()"},
        {"smaller output", KIL_FILTER_TONEMAP, t8, nullptr, Describe(3, 4, 4, 1),
         "output image size smaller than input image size in lut8_run_cpu()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kil_image* out = kil_image_create(&c.out);
        std::memset(out->data, 0xcd, out->buffersize);
        kil_filter_tag* f = CpuFilter(c.type, in, out);
        if (c.type == KIL_FILTER_TONEMAP) {
            // A null table is not configured at all, so this case covers a filter whose table was
            // never set.
            if (c.r)
                kil_filter_configure(f, "tonemap", c.r);
        } else {
            kil_filter_configure(f, "r_tonemap", c.r);
            kil_filter_configure(f, "b_tonemap", t8);
            if (c.gb)
                kil_filter_configure(f, "g_tonemap", c.gb);
        }
        EXPECT_EQ(f->run_ex(f, 0, 4, 0, 4), 1);
        EXPECT_STREQ(kil_errstr(), c.text);
        // Looks at the whole buffer, not just the first pixel, so a run that fails after writing
        // some rows is caught too.
        for (uint32_t i = 0; i < out->buffersize; ++i)
            ASSERT_EQ(out->data[i], 0xcd) << "written at " << i;
        kil_filter_destroy(f);
        kil_image_destroy(out);
    }
    kil_image_destroy(in);
    for (kil_tonemap* x : {t8, t16, shorter})
        kil_tonemap_destroy(x);
}

// A map whose entries are a smooth colour twist, as floats.
std::vector<float> TwistMap(int n) {
    // n must be at least 2, since the coordinates divide by n - 1. For n = 9 the map has 3 * 729 =
    // 2187 floats.
    std::vector<float> m(size_t(3) * n * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float x = float(r) / float(n - 1), y = float(g) / float(n - 1), z = float(b) / float(n - 1);
                // Red varies fastest, then green, then blue, the order the Python model indexes
                // by. With n = 9, entry (1, 2, 3) starts at 3 * (1 + 9 * (2 + 9 * 3)) = 786.
                float* e = &m[size_t(3) * (r + n * (g + n * b))];
                // Each output mixes two different axes, so swapped axes or channels change the
                // result. All three formulas stay within 0 to 1, which MapOf needs for its integer
                // conversions.
                e[0] = 0.8f * x + 0.2f * y * y;
                e[1] = std::sqrt(0.5f * y + 0.5f * z);
                e[2] = 0.1f + 0.9f * z * x;
            }
    return m;
}

// Stores the map in the given type; the caller destroys it. Integer entries are rounded to nearest
// by adding 0.5 before truncation: 0.5 becomes 128 in 8 bits. Entries outside 0 to 1 would not fit
// the integer types.
kil_colormap* MapOf(int n, uint32_t datatype, const std::vector<float>& m) {
    kil_colormap* map = kil_colormap_create(n, n, n, datatype);
    for (size_t i = 0; i < m.size(); ++i) {
        if (datatype == 1)
            static_cast<uint8_t*>(map->table)[i] = uint8_t(m[i] * 255.0f + 0.5f);
        else if (datatype == 32)
            static_cast<uint16_t*>(map->table)[i] = uint16_t(m[i] * 65535.0f + 0.5f);
        else
            static_cast<float*>(map->table)[i] = m[i];
    }
    return map;
}

// The model reads float entries: the integer maps as their own values.
std::vector<float> AsStored(const kil_colormap* map) {
    // Reading back the stored entries keeps the map's rounding out of the comparison: 0.5 stored
    // as 128 reaches the model as 128 / 255, about 0.502, which is what the filter sees.
    std::vector<float> m(size_t(3) * map->width * map->height * map->depth);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = map->datatype == 1    ? float(static_cast<const uint8_t*>(map->table)[i]) / 255.0f
               : map->datatype == 32 ? float(static_cast<const uint16_t*>(map->table)[i]) / 65535.0f
                                     : static_cast<const float*>(map->table)[i];
    return m;
}

TEST(KilLut3d, MatchesTheTextureModel) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    Frames frames = MakeFrames(dir);
    const int n = 9;
    std::vector<float> twist = TwistMap(n);
    std::vector<ModelResult> results;
    ModelJobs jobs;
    for (uint32_t map_type : {1u, 32u, kFloat}) {
        kil_colormap* map = MapOf(n, map_type, twist);
        std::vector<float> stored = AsStored(map);
        std::string map_path = dir.file("map" + std::to_string(map_type));
        kavro::testing::writeFile(map_path,
                                  std::string(reinterpret_cast<const char*>(stored.data()), stored.size() * 4));
        for (uint32_t datatype : {1u, uint32_t(KIL_DATATYPE_16BIT), kFloat}) {
            kil_image_intrinsics d = Describe(kH, kW, 4, datatype);
            // A copy, because the float frame is edited below while the shared frames must stay as
            // they are.
            std::string frame = FrameOf(frames, datatype);
            if (datatype == kFloat) {
                // Python's arithmetic is not C's for not-a-number and huge
                // values: those are left to the edge test below.
                float* v = reinterpret_cast<float*>(&frame[0]);
                // Of the special values, -0.1 and 1.3 pass this filter, so clamping at both ends
                // is still compared with the model.
                for (size_t i = 0; i < frame.size() / 4; ++i)
                    if (!std::isfinite(v[i]) || std::fabs(v[i]) > 2)
                        v[i] = 0.25f;
            }
            kil_image* in = ImageOf(d, frame);
            std::string in_path = dir.file("in" + std::to_string(results.size()));
            // The input file is written per run from the edited frame, so that model and filter
            // read the same values.
            kavro::testing::writeFile(in_path, frame);
            kil_filter_tag* f = CpuFilter(KIL_FILTER_LUT3D, in, nullptr);
            kil_filter_configure(f, "map", map);
            std::string want = dir.file("want" + std::to_string(results.size()));
            // The model computes in double precision, so results may differ slightly: one step is
            // allowed for integers, 1e-5 for floats.
            results.push_back({"map " + std::to_string(map_type) + " image " + std::to_string(datatype), RunInto(f, d),
                               want, datatype == kFloat ? 1e-5 : 1});
            jobs.add({std::to_string(n), std::to_string(ElementSize(datatype)), map_path, in_path, want});
            kil_filter_destroy(f);
            kil_image_destroy(in);
        }
        // The map can go before the model runs, because its entries are already in the map file.
        kil_colormap_destroy(map);
    }
    // With 9 entries, 8-bit 128 lies at 128 / 255 * 9 - 0.5 = 4.018: entry 4 plus 0.018 of the way
    // to entry 5. The lower entry is held at n - 2, so 255 gives entry 7 with fraction 1 and never
    // reads past the table. Red is interpolated first, then green, then blue.
    ASSERT_TRUE(jobs.run(kLut3dModel, dir));
    CheckModelResults(results);
}

TEST(KilLut3d, EdgesAndRefusals) {
    // A 2 x 2 x 2 map of 8-bit entries: black at the origin, white at the
    // far corner; values at or beyond the outer centres read the corners.
    kil_colormap* map = kil_colormap_create(2, 2, 2, 1);
    uint8_t* t = static_cast<uint8_t*>(map->table);
    // Bit k of the entry number sets channel k, which makes an identity map: entry 5, binary 101,
    // has red and blue at 255 and green at 0.
    for (int e = 0; e < 8; ++e)
        for (int k = 0; k < 3; ++k)
            t[3 * e + k] = uint8_t((e >> k) & 1 ? 255 : 0);
    kil_image_intrinsics d = Describe(1, 3, 4, KIL_DATATYPE_16BIT);
    kil_image* in = kil_image_create(&d);
    const uint16_t px[12] = {0, 16383, 65535, 77, 65535, 65535, 65535, 1, 32767, 0, 49151, 9};
    std::memcpy(in->data, px, sizeof px);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_LUT3D, in, nullptr);
    kil_filter_configure(f, "map", map);
    kil_image* out = RunInto(f, d);
    const uint16_t* o = reinterpret_cast<const uint16_t*>(out->data);
    // Between the two entry centres the result is 2 * v - 32767.5, clamped to the range. 16383
    // falls just below zero and gives 0, 32767 gives 32766.5 and 49151 gives 65534.5; such halves
    // are why the check allows a difference of 1.
    const uint16_t want[12] = {0, 0, 65535, 77, 65535, 65535, 65535, 1, 32767, 0, 65535, 9};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(o[i], want[i], 1) << i;
    kil_filter_destroy(f);
    kil_image_destroy(out);
    kil_image_destroy(in);

    // Not-finite float entries are clamped before the integer conversion.
    kil_colormap* odd = kil_colormap_create(2, 2, 2, kFloat);
    float* ft = static_cast<float*>(odd->table);
    // All eight entries are alike: red not-a-number, green infinity, blue hugely negative. The
    // output colour therefore does not depend on the input pixel.
    for (int i = 0; i < 24; ++i)
        ft[i] = i % 3 == 0 ? std::nanf("") : i % 3 == 1 ? std::numeric_limits<float>::infinity() : -1e30f;
    kil_image_intrinsics d8 = Describe(2, 2, 4, 1);
    in = kil_image_create(&d8);
    for (uint32_t i = 0; i < in->buffersize; ++i)
        in->data[i] = uint8_t(i * 37);
    f = CpuFilter(KIL_FILTER_LUT3D, in, nullptr);
    kil_filter_configure(f, "map", odd);
    out = RunInto(f, d8);
    // Red must become 0 and green 255. Subtracting neighbouring entries as the Python model does
    // would turn infinity minus infinity into not-a-number, so green at 255 requires the entries
    // to be limited before such a step.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(out->data[4 * p], 0);
        EXPECT_EQ(out->data[4 * p + 1], 255);
        EXPECT_EQ(out->data[4 * p + 2], 0);
        EXPECT_EQ(out->data[4 * p + 3], in->data[4 * p + 3]);
    }
    kil_filter_destroy(f);
    kil_image_destroy(out);

    // Refusals write nothing.
    kil_colormap* flat = kil_colormap_create(1, 4, 4, kFloat);
    // Shares the table of map, so it is left out of the destroy loop at the end and is valid only
    // while map lives.
    kil_colormap bad = *map;
    bad.datatype = 4;
    struct Case {
        const char* name;
        kil_colormap* map;
        kil_image_intrinsics out;
        const char* text;
    };
    // The first three cases are faults of the map, the last two of the output image; the latter
    // are reported by the 8-bit variant, chosen for the 8-bit input.
    const Case cases[] = {
        {"axis of one entry", flat, d8, "map axis shorter than two entries in kil_filter_lut3d_run_cpu()"},
        {"data type 4", &bad, d8, "invalid format for opengl texture in kil_filter_lut3d_run_cpu()"},
        {"no map", nullptr, d8, "NULL object in kil_filter_lut3d_run_cpu()"},
        {"float output", map, Describe(2, 2, 4, kFloat),
         "ERROR pixel stride not supported in kil_filter_lut3d_8_run_cpu()"},
        {"three channels", map, Describe(2, 2, 3, 1), "# channel not supported in kil_filter_lut3d_8_run_cpu()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kil_image* o2 = kil_image_create(&c.out);
        std::memset(o2->data, 0xcd, o2->buffersize);
        f = CpuFilter(KIL_FILTER_LUT3D, in, o2);
        // The case without a map leaves the filter unconfigured instead of passing null.
        if (c.map)
            kil_filter_configure(f, "map", c.map);
        EXPECT_EQ(f->run_ex(f, 0, 2, 0, 2), 1);
        EXPECT_STREQ(kil_errstr(), c.text);
        for (uint32_t i = 0; i < o2->buffersize; ++i)
            ASSERT_EQ(o2->data[i], 0xcd);
        kil_filter_destroy(f);
        kil_image_destroy(o2);
    }
    // Run mode 0 does nothing and succeeds.
    f = kil_filter_create(KIL_FILTER_LUT3D);
    // The filter has no images and no map here, so success means the run returns before it looks
    // at them.
    EXPECT_EQ(f->run_ex(f, 0, 2, 0, 2), 0);
    kil_filter_destroy(f);
    kil_image_destroy(in);
    for (kil_colormap* m : {map, odd, flat})
        kil_colormap_destroy(m);
}

TEST(KilLut3d, ShaderTexts) {
    kil_filter_tag* single = kil_filter_create(KIL_FILTER_LUT3D);
    kil_filter_tag* duo = kil_filter_create(KIL_FILTER_LUT3D_DUO);
    char buffer[KIL_GLSL_BUFFER_SIZE];
    // The index 3 is appended to each uniform's name. The two-map filter declares a second sampler
    // and a dissolve factor, but one tone-map scale for both maps.
    duo->declare_glsl_uniforms(duo, 3, buffer);
    EXPECT_STREQ(buffer,
                 "uniform sampler3D lut3d_tex_3;\nuniform sampler3D lut3d_dst_tex_3;\n"
                 "uniform float lut3d_dissolve_3;\nuniform float tonemap_scale_3;\n");
    // GLSL's mix blends the two lookups: a dissolve of 0 gives the first map's colour, 1 the
    // destination map's. Both lookups start from the same incoming pixel.
    duo->invoke_glsl_function(duo, 3, buffer);
    EXPECT_STREQ(buffer,
                 "pixel = mix(filter_lut3d(pixel, lut3d_tex_3, tonemap_scale_3), filter_lut3d(pixel, lut3d_dst_tex_3, "
                 "tonemap_scale_3), lut3d_dissolve_3);\n");
    // The single filter calls the same filter_lut3d function with its own suffix 1, so both
    // filters depend on one signature for it.
    single->invoke_glsl_function(single, 1, buffer);
    EXPECT_STREQ(buffer, "pixel = filter_lut3d(pixel, lut3d_tex_1, tonemap_scale_1);\n");
    kil_filter_destroy(single);
    kil_filter_destroy(duo);
}

}  // namespace
