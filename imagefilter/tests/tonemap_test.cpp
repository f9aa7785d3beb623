// Tone curves: every curve type and data type against a Python evaluation of
// the same formulas, and the table operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/kil/kil_tonemap.h"
#include "kavro/testing/Support.h"

namespace {

// The reference: entries of one table at the listed indices.
const char* kReference = R"PY(
import math, struct, sys
def f32(v):
    if math.isnan(v): return v
    if abs(v) > 3.4028234663852886e38: return math.copysign(math.inf, v)
    return struct.unpack('f', struct.pack('f', v))[0]
PTS = [(0,0),(0.05,0.001),(0.1,0.002),(0.15,0.004),(0.2,0.01),(0.251,0.022),(0.302,0.04),(0.349,0.07),(0.4,0.11),
       (0.451,0.16),(0.502,0.24),(0.557,0.34),(0.698,0.657),(0.741,0.751),(0.804,0.852),(0.839,0.9),(0.886,0.94),
       (0.916,0.96),(0.95,0.98),(0.975,0.99),(1,1),(0,0)]
PTS = [(f32(a), f32(b)) for a, b in PTS]
def piece(x, swap):
    xi, yi = (1, 0) if swap else (0, 1)
    s = 0; adv = 0
    while x > PTS[s+1][xi] and adv < 19:
        s += 1; adv += 1
    x0, y0, x1, y1 = PTS[s][xi], PTS[s][yi], PTS[s+1][xi], PTS[s+1][yi]
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0)
def curve(t, x, p):
    g = f32(p) / 1.7; k = 0.002 * g / 0.6
    try:
        if t == 1: return (p ** x - 1) / (p - 1), False
        if t == 2: return math.log10(x * (p - 1) + 1) / math.log10(p), False
        if t == 3: return x ** p, True
        if t == 4: return x ** f32(1.0 / p) if p != 0 else (0.0 if x < 1 else 1.0), True
        if t == 7: return 10 ** ((1023 * x - 685) * k) - 10 ** (-589.9999999999999 * k), True
        if t == 8: return math.log10(max(0.0001, x + 10 ** (-589.9999999999999 * k))) / k / 1023 + 0.6695992179863147, True
        if t == 9: return 10 ** ((1023 * x - 985) * k), True
        if t == 10: return math.log10(max(0.0001, x + 10 ** (-890 * k))) / k / 1023 + 0.9628543499511242, True
        if t == 11:
            s = math.trunc(p)
            return (s * (1 - (1 - x) ** (1 / 1024)) if x < 1 else s * ((x - 1) ** (1 / 1024) + 1)), True
        if t == 12:
            s = math.trunc(p)
            return 1 - (1 - f32(x / s)) ** 1024, True
        if t == 13: return piece(x, False), True
        if t == 14: return piece(x, True), True
        if t in (15, 17): return 10 ** ((x - 0.616596 - 0.03) / 0.432699) - 0.037584, False
        if t in (16, 18): return 0.432699 * math.log10(x + 0.037584) + 0.616596 + 0.03, False
        if t == 19: return 0.0, False
        if t == 20: return 0.5 * math.sin(3.1415926535 * x - 1.57079632675) + 0.5, False
    except (ZeroDivisionError, ValueError, OverflowError):
        return math.nan, False
for line in sys.stdin:
    t, dt, p, idx = line.split(' ', 3)
    t = int(t); dt = int(dt); p = float(p)
    n = {1: 256, 2: 1024, 32: 65536, 0x2000000: 65536}[dt]
    out = []
    for i in map(int, idx.split()):
        if dt == 0x2000000:
            x = f32(f32(float(i)) / f32(float(n - 1)))
            y, r = curve(t, x, p)
            out.append(repr(0.0 if (math.isnan(y) or math.isinf(y) or abs(y) > 3.4e38) else f32(y)))
        else:
            x = i / (n - 1)
            y, r = curve(t, x, p)
            if r: y = f32(y)
            v = y * (n - 1) + 0.5
            if math.isnan(v) or math.isinf(v): out.append('0'); continue
            v = math.trunc(v) % 65536
            out.append(str(v % 256 if dt == 1 else v))
    print(' '.join(out))
)PY";

// One curve to check. Both fields go to kil_tonemap_create and into the request line that the
// Python reference reads, so the library and the reference evaluate the same inputs.
struct Case {
    int32_t type;
    double parameter;
};

// Types 5 and 6 are left out because creation refuses them. The later rows are degenerate
// parameters. P 0 for types 8, 10 and 12, and P 1 for types 1 and 2, divide by zero in the
// reference, which then prints 0. Types 11 and 12 truncate P first, so 2.5 acts as 2, and 0.5 acts
// as 0 and divides by zero too.
const Case kCases[] = {{1, 10}, {2, 10}, {3, 2.2}, {4, 2.2}, {7, 1.7}, {8, 1.7},  {9, 1.7}, {10, 1.7},
                       {11, 4}, {12, 4}, {13, 0},  {14, 0},  {15, 0},  {16, 0},   {17, 0},  {18, 0},
                       {19, 0}, {20, 0}, {3, 0},   {4, 0},   {7, 0},   {8, 0},    {10, 0},  {11, 0},
                       {12, 0}, {1, 1},  {2, 1},   {7, 0.6}, {8, 0.6}, {12, 0.5}, {11, 2.5}};
// 8-bit, 10-bit, 16-bit and float tables, with 256, 1024, 65536 and 65536 entries in the
// reference. The 10-bit entries are stored in 16-bit words.
const uint32_t kDataTypes[] = {1, 2, 32, 0x2000000};

// The entries to compare in a table of n, which must be at least 1 because v.back() needs an
// element. Tables up to 1024 are checked whole, larger ones at every 97th entry. The writer and
// the reader of the reference both call this, which keeps their values in step.
std::vector<int> Indices(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; i += (n > 1024 ? 97 : 1))
        v.push_back(i);
    // The last entry is x = 1, where several curves change formula, so it must be in the list. For
    // 65536 entries the stride ends at 675 × 97 = 65475 and 65535 is added; for 256 and 1024 the
    // loop has already reached it.
    if (v.back() != n - 1)
        v.push_back(n - 1);
    return v;
}

// Writes one request line per case and data type, lets Python answer with one line for each, then
// reads the answers back. Nothing in an answer says which case it belongs to, so the two double
// loops must stay in the same order.
TEST(KilTonemap, EveryCurveMatchesThePythonFormulas) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    kavro::testing::TempDir dir;
    std::ostringstream requests;
    // A new stream takes the global locale, which may group digits or print a decimal comma.
    // Either would make Python's int() or float() fail.
    requests.imbue(std::locale::classic());
    // 17 significant digits carry a double through text without loss: 2.2 is written as
    // 2.2000000000000002, which Python reads back as the same double.
    requests.precision(17);
    for (const Case& c : kCases)
        for (uint32_t dt : kDataTypes) {
            requests << c.type << ' ' << dt << ' ' << c.parameter;
            for (int i : Indices(kil_tonemap_table_length(dt)))
                requests << ' ' << i;
            requests << '\n';
        }
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("ref.py"), kReference));
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("in.txt"), requests.str()));
    // The shell is needed for the input redirection; the single quotes keep a temporary path with
    // spaces in one piece.
    kavro::testing::ProcessResult r =
        kavro::testing::run({"sh", "-c", "python3 '" + dir.file("ref.py") + "' < '" + dir.file("in.txt") + "'"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    lines.imbue(std::locale::classic());
    for (const Case& c : kCases)
        for (uint32_t dt : kDataTypes) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " data type " << dt << " P " << c.parameter);
            std::string line;
            ASSERT_TRUE(std::getline(lines, line));
            std::istringstream values(line);
            values.imbue(std::locale::classic());
            // The count of 256 does not limit the table: the loop below reads up to entry 65535
            // for the larger data types, since the length follows the data type alone.
            kil_tonemap* curve = kil_tonemap_create(256, c.type, dt, c.parameter);
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->kind, 8u);
            EXPECT_EQ(curve->curveType, c.type);
            EXPECT_EQ(curve->parameter, c.parameter);
            EXPECT_EQ(curve->parameter2, 0.0);
            const void* table = kil_tonemap_table(curve);
            int wrong = 0;
            // Integer results wrap instead of saturating, in the reference and so in the table.
            // Type 11 with P 4 gives 4 at x = 1, so an 8-bit entry is 4 × 255 + 0.5, truncated to
            // 1020, and 1020 modulo 256 leaves 252.
            for (int i : Indices(kil_tonemap_table_length(dt))) {
                double want = 0;
                values >> want;
                double got = dt == 1           ? static_cast<const uint8_t*>(table)[i]
                             : dt == 0x2000000 ? static_cast<const float*>(table)[i]
                                               : static_cast<const uint16_t*>(table)[i];
                // Integer tables must match exactly. Floats may differ by 1e-6, relative to the
                // value once it exceeds 1: a wanted 4 allows 4e-6.
                bool same =
                    dt == 0x2000000 ? std::fabs(got - want) <= 1e-6 * std::max(1.0, std::fabs(want)) : got == want;
                // The counter moves only on a mismatch, and the first three are reported. One is
                // enough to fail the test, and a wholly wrong table of 65536 entries does not
                // flood the log.
                if (!same && wrong++ < 3)
                    ADD_FAILURE() << "entry " << i << ": " << got << " want " << want;
            }
            // A read past the end of the line leaves want at 0, which a table of zeros would
            // match, so the stream state is checked as well. Reading the last number sets only the
            // end-of-file flag and still counts as success.
            EXPECT_TRUE(values) << "reference line too short";
            kil_tonemap_destroy(curve);
        }
}

TEST(KilTonemap, CreationAndExamples) {
    // Valid types run from 1 to 20 with a gap at 5 and 6; 0 and 21 are the nearest values outside.
    // The other arguments are valid, so the type alone causes the refusal.
    EXPECT_EQ(kil_tonemap_create(256, 5, 1, 2.2), nullptr);
    EXPECT_EQ(kil_tonemap_create(256, 6, 1, 2.2), nullptr);
    EXPECT_EQ(kil_tonemap_create(256, 0, 1, 2.2), nullptr);
    EXPECT_EQ(kil_tonemap_create(256, 21, 1, 2.2), nullptr);
    EXPECT_EQ(kil_tonemap_create(256, 3, 3, 2.2), nullptr) << "data type 3";

    kil_tonemap* zero = kil_tonemap_create(256, 19, 1, 0);
    ASSERT_NE(zero, nullptr);
    const uint8_t* z = static_cast<const uint8_t*>(kil_tonemap_table(zero));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(z[i], 0) << i;

    kil_tonemap* log = kil_tonemap_create(256, 1, 1, 10);
    const uint8_t* l = static_cast<const uint8_t*>(kil_tonemap_table(log));
    // (10^x − 1) / 9 runs from 0 at x = 0 to 1 at x = 1, and 1 × 255 + 0.5 truncates to 255.
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(l[255], 255);

    kil_tonemap* cstyle = kil_tonemap_create(256, 13, 0x2000000, 0);
    // Entry 32768 is x = 0.50001, between the points (0.451, 0.16) and (0.502, 0.24): 0.16 +
    // 0.04901 × 0.08 / 0.051 = 0.2369.
    EXPECT_NEAR(static_cast<const float*>(kil_tonemap_table(cstyle))[32768], 0.2369, 1e-3);
    kil_tonemap* cstyle8 = kil_tonemap_create(256, 13, 1, 0);
    // At x = 1 the search stops on the segment from (0.975, 0.99) to (1, 1), so the result is 1
    // and the entry 255. Going one point further would reach the closing (0, 0).
    EXPECT_EQ(static_cast<const uint8_t*>(kil_tonemap_table(cstyle8))[255], 255);

    kil_tonemap* gamma0 = kil_tonemap_create(256, 3, 1, 0);  // what the render pipeline asks for
    // x to the power 0 is 1 for every x, 0 included, so the table is 255 throughout, even at entry
    // 0.
    const uint8_t* g = static_cast<const uint8_t*>(kil_tonemap_table(gamma0));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(g[i], 255) << i;

    // The count is the texture width: never past the table.
    kil_tonemap* wide = kil_tonemap_create(4096, 2, 1, 10);
    EXPECT_EQ(wide->count, 256);
    kil_tonemap* narrow = kil_tonemap_create(-3, 2, 1, 10);
    // A negative count is raised to 0 and the curve is still created, not refused.
    EXPECT_EQ(narrow->count, 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(kil_tonemap_dump(log), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("  0 ", 0), 0u);
    // Each entry takes three right-aligned digits and a space, and one newline ends the dump: 256
    // × 4 + 1 = 1025 characters.
    EXPECT_EQ(out.size(), 256u * 4 + 1);
    EXPECT_EQ(out.substr(out.size() - 5), "255 \n");
    EXPECT_EQ(kil_tonemap_dump(nullptr), 1);
    EXPECT_EQ(kil_tonemap_destroy(nullptr), 1);
    for (kil_tonemap* c : {zero, log, cstyle, cstyle8, gamma0, wide, narrow})
        EXPECT_EQ(kil_tonemap_destroy(c), 0);
}

TEST(KilTonemap, CopyCloneUnityMultiplyAndReduce) {
    kil_tonemap* a8 = kil_tonemap_create(256, 4, 1, 2.2);
    kil_tonemap* b16 = kil_tonemap_create(256, 4, 32, 2.2);
    std::vector<uint8_t> before(static_cast<uint8_t*>(kil_tonemap_table(b16)),
                                static_cast<uint8_t*>(kil_tonemap_table(b16)) + 2 * 65536);
    // Curves of different data types are refused with 1 and not converted; the byte copy taken
    // above shows that the refusal leaves the 16-bit table alone.
    EXPECT_EQ(kil_tonemap_copy(a8, b16), 1);
    EXPECT_EQ(std::memcmp(before.data(), kil_tonemap_table(b16), before.size()), 0) << "unchanged";

    kil_tonemap* clone = kil_tonemap_clone(a8);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->curveType, 4);
    EXPECT_EQ(std::memcmp(kil_tonemap_table(clone), kil_tonemap_table(a8), 256), 0);
    EXPECT_EQ(kil_tonemap_clone(nullptr), nullptr);

    // first then second: unity then a8 gives a8; a8 then unity gives a8.
    kil_tonemap* unity = kil_tonemap_create(256, 19, 1, 0);
    // Type 19 starts as all zeros, so the ramp, in which entry i holds i, can only come from this
    // call.
    EXPECT_EQ(kil_tonemap_unity(unity), 0);
    kil_tonemap* result = kil_tonemap_create(256, 19, 1, 0);
    EXPECT_EQ(kil_tonemap_multiply(result, unity, a8), 0);
    EXPECT_EQ(std::memcmp(kil_tonemap_table(result), kil_tonemap_table(a8), 256), 0);
    EXPECT_EQ(kil_tonemap_multiply(result, a8, unity), 0);
    EXPECT_EQ(std::memcmp(kil_tonemap_table(result), kil_tonemap_table(a8), 256), 0);
    EXPECT_EQ(kil_tonemap_multiply(result, a8, b16), 1) << "different data types";

    // 10-bit tables hold values past 1023 in their 16 bits: an index past the
    // second table's end reads its last entry.
    kil_tonemap* ten = kil_tonemap_create(256, 19, 2, 0);
    kil_tonemap_unity(ten);
    static_cast<uint16_t*>(kil_tonemap_table(ten))[5] = 4000;
    kil_tonemap* ramp = kil_tonemap_create(256, 19, 2, 0);
    kil_tonemap_unity(ramp);
    kil_tonemap* composed = kil_tonemap_create(256, 19, 2, 0);
    EXPECT_EQ(kil_tonemap_multiply(composed, ten, ramp), 0);
    // Entry 5 of the first table holds 4000, which is held at index 1023 of the ramp, giving 1023.
    // This also fixes the argument order: looking up the ramp first would read ten[5] and give
    // 4000.
    EXPECT_EQ(static_cast<uint16_t*>(kil_tonemap_table(composed))[5], 1023);
    EXPECT_EQ(static_cast<uint16_t*>(kil_tonemap_table(composed))[6], 6);

    // Reductions to 8 bits.
    kil_tonemap* small = kil_tonemap_create(256, 19, 1, 0);
    kil_tonemap_unity(ramp);
    EXPECT_EQ(kil_tonemap_optimize_uint8(ramp, small), 0);
    const uint8_t* s = static_cast<const uint8_t*>(kil_tonemap_table(small));
    // Index and value both shrink by four: entry 4 of the 10-bit ramp holds 4, which is 1 in 8
    // bits. Shrinking the index alone would put 4 here.
    EXPECT_EQ(s[1], 1);
    EXPECT_EQ(s[254], 254);
    EXPECT_EQ(s[255], 255);
    kil_tonemap* big = kil_tonemap_create(256, 19, 32, 0);
    kil_tonemap_unity(big);
    EXPECT_EQ(kil_tonemap_optimize_uint8(big, small), 0);
    EXPECT_EQ(s[100], 100);
    EXPECT_EQ(s[255], 255);
    kil_tonemap* real = kil_tonemap_create(256, 19, 0x2000000, 0);
    kil_tonemap_unity(real);
    EXPECT_EQ(kil_tonemap_optimize_uint8(real, small), 0);
    EXPECT_EQ(s[128], 128);
    EXPECT_EQ(kil_tonemap_optimize_uint8(real, big), 1) << "not an 8-bit destination";
    EXPECT_EQ(kil_tonemap_unity(nullptr), 1);

    for (kil_tonemap* c : {a8, b16, clone, unity, result, ten, ramp, composed, small, big, real})
        kil_tonemap_destroy(c);
}

}  // namespace
