// The stereo display row kernels. The vector parts treat four pixels as four
// 32-bit lanes: a channel is taken out of its byte by a shift and a mask and
// put back the same way, so any order of the four channel positions works
// with plain SSE2. Kernels that treat every byte alike (halving, averaging,
// taking whole channels from one source) work on the bytes directly. When
// two positions name the same byte the whole row takes the scalar path, so
// that the later write wins as it does pixel by pixel.
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "kavro/compat/Folders.h"
#include "kavro/compat/UserDefaults.h"
#include "kavro/playlist/SXMediaPlayerError.h"

namespace {

using Utilities = SXMediaPlayer3DDisplayTypeUtilities;

constexpr int kOkay = SXMediaPlayerError::ERROR_OKAY;
constexpr int kInvalidArg = SXMediaPlayerError::ERROR_INVALID_ARG;

// The byte of each channel inside a pixel.
struct Positions {
    unsigned r, g, b, a;
    bool Valid() const { return (r | g | b | a) <= 3; }
    bool Distinct() const { return (1u << r | 1u << g | 1u << b | 1u << a) == 0xF; }
};

// (5 × red + 10 × green + blue) / 16, rounded down.
inline uint8_t Grey(const uint8_t* p, const Positions& at) {
    return static_cast<uint8_t>((5 * p[at.r] + 10 * p[at.g] + p[at.b]) >> 4);
}

inline uint8_t Half(uint8_t v) {
    return static_cast<uint8_t>(v >> 1);
}

inline uint8_t Mean(uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(Half(x) + Half(y));
}

inline uint8_t MaxAlpha(const uint8_t* f, const uint8_t* s, const Positions& at) {
    return std::max(f[at.a], s[at.a]);
}

// Division by 1024 rounded toward minus infinity (an arithmetic shift),
// clamped to a sample.
inline uint8_t Shift10Clamp(int v) {
    const int q = v >= 0 ? v / 1024 : -((-v + 1023) / 1024);
    return static_cast<uint8_t>(std::min(255, std::max(0, q)));
}

// What the vector parts need of the positions, made once per call.
struct Lanes {
    explicit Lanes(const Positions& at)
        : r(_mm_cvtsi32_si128(static_cast<int>(8 * at.r))),
          g(_mm_cvtsi32_si128(static_cast<int>(8 * at.g))),
          b(_mm_cvtsi32_si128(static_cast<int>(8 * at.b))),
          a(_mm_cvtsi32_si128(static_cast<int>(8 * at.a))),
          maskR(_mm_set1_epi32(static_cast<int>(0xFFu << 8 * at.r))),
          maskG(_mm_set1_epi32(static_cast<int>(0xFFu << 8 * at.g))),
          maskB(_mm_set1_epi32(static_cast<int>(0xFFu << 8 * at.b))),
          maskA(_mm_set1_epi32(static_cast<int>(0xFFu << 8 * at.a))) {}

    // The channel at the shift as a 32-bit lane value 0 to 255.
    static __m128i Take(__m128i px, __m128i shift) {
        return _mm_and_si128(_mm_srl_epi32(px, shift), _mm_set1_epi32(0xFF));
    }
    // A lane value 0 to 255 moved to the channel at the shift.
    static __m128i Put(__m128i v, __m128i shift) { return _mm_sll_epi32(v, shift); }
    __m128i Grey(__m128i px) const {
        const __m128i red = Take(px, r), green = Take(px, g), blue = Take(px, b);
        const __m128i five = _mm_add_epi32(_mm_slli_epi32(red, 2), red);
        const __m128i ten = _mm_add_epi32(_mm_slli_epi32(green, 3), _mm_slli_epi32(green, 1));
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(five, ten), blue), 4);
    }
    __m128i MaxAlpha(__m128i f, __m128i s) const { return _mm_and_si128(_mm_max_epu8(f, s), maskA); }
    __m128i Colour() const { return _mm_or_si128(_mm_or_si128(maskR, maskG), maskB); }

    __m128i r, g, b, a;
    __m128i maskR, maskG, maskB, maskA;
};

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Every byte halved, rounded down.
inline __m128i HalfBytes(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x7F));
}

inline __m128i MeanBytes(__m128i x, __m128i y) {
    return _mm_add_epi8(HalfBytes(x), HalfBytes(y));
}

// The colour channels (bit 0 red, 1 green, 2 blue) that the channel-taking
// kernels take from the second source; the others come from the first.
constexpr unsigned SecondChannels(unsigned displayType) {
    switch (displayType) {
        case Utilities::kRedCyan:
        case Utilities::kRedCyanBW:
            return 1;
        case Utilities::kAmberBlue:
        case Utilities::kAmberBlueBW:
            return 3;
        default:
            return 2;
    }
}

// The kernel shapes. Each has a scalar Pixel, writing red, green, blue and
// then alpha, and a vector Block of four pixels that agrees with it whenever
// the four positions differ.

// Whole colour channels from one source or the other; alpha the larger.
template <unsigned Type>
struct Pick {
    static constexpr unsigned kSecond = SecondChannels(Type);
    const Positions at;
    const Lanes lanes;
    __m128i second, first;
    explicit Pick(const Positions& p) : at(p), lanes(p) {
        second = _mm_setzero_si128();
        const __m128i masks[3] = {lanes.maskR, lanes.maskG, lanes.maskB};
        for (unsigned c = 0; c < 3; ++c)
            if (kSecond & (1u << c))
                second = _mm_or_si128(second, masks[c]);
        first = _mm_andnot_si128(second, lanes.Colour());
    }
    void Pixel(const uint8_t* f, const uint8_t* s, uint8_t* o) const {
        const uint8_t a = MaxAlpha(f, s, at);
        const unsigned position[3] = {at.r, at.g, at.b};
        for (unsigned c = 0; c < 3; ++c)
            o[position[c]] = (kSecond & (1u << c)) ? s[position[c]] : f[position[c]];
        o[at.a] = a;
    }
    __m128i Block(__m128i f, __m128i s) const {
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(s, second), _mm_and_si128(f, first)), lanes.MaxAlpha(f, s));
    }
};

// The grey of one source or the other in each colour channel.
template <unsigned Type>
struct PickGrey {
    static constexpr unsigned kSecond = SecondChannels(Type);
    const Positions at;
    const Lanes lanes;
    explicit PickGrey(const Positions& p) : at(p), lanes(p) {}
    void Pixel(const uint8_t* f, const uint8_t* s, uint8_t* o) const {
        const uint8_t gf = Grey(f, at), gs = Grey(s, at), a = MaxAlpha(f, s, at);
        const unsigned position[3] = {at.r, at.g, at.b};
        for (unsigned c = 0; c < 3; ++c)
            o[position[c]] = (kSecond & (1u << c)) ? gs : gf;
        o[at.a] = a;
    }
    __m128i Block(__m128i f, __m128i s) const {
        const __m128i gf = lanes.Grey(f), gs = lanes.Grey(s);
        const __m128i shifts[3] = {lanes.r, lanes.g, lanes.b};
        __m128i out = lanes.MaxAlpha(f, s);
        for (unsigned c = 0; c < 3; ++c)
            out = _mm_or_si128(out, Lanes::Put((kSecond & (1u << c)) ? gs : gf, shifts[c]));
        return out;
    }
};

struct OnionSkin {
    const Positions at;
    const Lanes lanes;
    explicit OnionSkin(const Positions& p) : at(p), lanes(p) {}
    void Pixel(const uint8_t* f, const uint8_t* s, uint8_t* o) const {
        const uint8_t a = MaxAlpha(f, s, at);
        for (unsigned c : {at.r, at.g, at.b})
            o[c] = Mean(f[c], s[c]);
        o[at.a] = a;
    }
    __m128i Block(__m128i f, __m128i s) const {
        return _mm_or_si128(_mm_and_si128(MeanBytes(f, s), lanes.Colour()), lanes.MaxAlpha(f, s));
    }
};

struct Difference {
    const Positions at;
    const Lanes lanes;
    explicit Difference(const Positions& p) : at(p), lanes(p) {}
    void Pixel(const uint8_t* f, const uint8_t* s, uint8_t* o) const {
        const uint8_t a = MaxAlpha(f, s, at);
        for (unsigned c : {at.r, at.g, at.b})
            o[c] = static_cast<uint8_t>(128 + Half(f[c]) - Half(s[c]));
        o[at.a] = a;
    }
    __m128i Block(__m128i f, __m128i s) const {
        // 128 + f/2 - s/2 lies in 1 to 255, so byte arithmetic that wraps
        // gives it exactly.
        const __m128i d =
            _mm_sub_epi8(_mm_add_epi8(HalfBytes(f), _mm_set1_epi8(static_cast<char>(0x80))), HalfBytes(s));
        return _mm_or_si128(_mm_and_si128(d, lanes.Colour()), lanes.MaxAlpha(f, s));
    }
};

struct AverageRows {
    explicit AverageRows(const Positions&) {}
    void Pixel(const uint8_t* f, const uint8_t* s, uint8_t* o) const {
        for (unsigned c = 0; c < 4; ++c)
            o[c] = Mean(f[c], s[c]);
    }
    __m128i Block(__m128i f, __m128i s) const { return MeanBytes(f, s); }
};

// The least-squares red-cyan matrix in 1/1024: rows red, green, blue;
// columns first red, green, blue, second red, green, blue.
constexpr int kOptimized[3][6] = {
    {-44, -90, -2, 467, 513, 180},
    {387, 751, -18, -41, -39, -16},
    {-74, -116, 1256, -15, -22, -5},
};

struct Optimized {
    const Positions at;
    const Lanes lanes;
    __m128i weights[3][3];  // per output: (f.r, f.g), (f.b, s.r), (s.g, s.b) as 16-bit pairs
    explicit Optimized(const Positions& p) : at(p), lanes(p) {
        for (int o = 0; o < 3; ++o)
            for (int k = 0; k < 3; ++k)
                weights[o][k] = Pair(kOptimized[o][2 * k], kOptimized[o][2 * k + 1]);
    }
    static __m128i Pair(int low, int high) {
        return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(high) << 16) | static_cast<uint16_t>(low)));
    }
    void Pixel(const uint8_t* f, const uint8_t* s, uint8_t* o) const {
        const int in[6] = {f[at.r], f[at.g], f[at.b], s[at.r], s[at.g], s[at.b]};
        uint8_t out[3];
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int k = 0; k < 6; ++k)
                sum += kOptimized[c][k] * in[k];
            out[c] = Shift10Clamp(sum);
        }
        const uint8_t a = MaxAlpha(f, s, at);
        o[at.r] = out[0];
        o[at.g] = out[1];
        o[at.b] = out[2];
        o[at.a] = a;
    }
    __m128i Block(__m128i f, __m128i s) const {
        // Two samples per 32-bit lane, one in each 16-bit half, so that one
        // multiply-add forms two of the six products.
        const __m128i pairs[3] = {
            _mm_or_si128(Lanes::Take(f, lanes.r), _mm_slli_epi32(Lanes::Take(f, lanes.g), 16)),
            _mm_or_si128(Lanes::Take(f, lanes.b), _mm_slli_epi32(Lanes::Take(s, lanes.r), 16)),
            _mm_or_si128(Lanes::Take(s, lanes.g), _mm_slli_epi32(Lanes::Take(s, lanes.b), 16)),
        };
        const __m128i shifts[3] = {lanes.r, lanes.g, lanes.b};
        __m128i out = lanes.MaxAlpha(f, s);
        for (int c = 0; c < 3; ++c) {
            __m128i sum = _mm_madd_epi16(pairs[0], weights[c][0]);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs[1], weights[c][1]));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs[2], weights[c][2]));
            // The shifted sum lies in -1024 to 1023: its 16-bit halves are
            // (-1, negative) or (0, value), so 16-bit max and min with
            // (0, 0) and (0, 255) clamp the whole lane to 0 to 255.
            sum = _mm_srai_epi32(sum, 10);
            sum = _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()), _mm_set1_epi32(255));
            out = _mm_or_si128(out, Lanes::Put(sum, shifts[c]));
        }
        return out;
    }
};

bool BadRows(std::initializer_list<const void*> rows, unsigned count, const Positions& at) {
    if (count == 0 || !at.Valid())
        return true;
    return std::any_of(rows.begin(), rows.end(), [](const void* p) { return p == nullptr; });
}

template <typename Kernel>
int TwoSource(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned count, const Positions& at) {
    if (BadRows({first, second, out}, count, at))
        return kInvalidArg;
    const Kernel kernel(at);
    size_t i = 0;
    if (at.Distinct())
        for (; i + 4 <= count; i += 4)
            Store(out + 4 * i, kernel.Block(Load(first + 4 * i), Load(second + 4 * i)));
    for (; i < count; ++i)
        kernel.Pixel(first + 4 * i, second + 4 * i, out + 4 * i);
    return kOkay;
}

// The even and the odd pixels of eight: (p0 p2 p4 p6), (p1 p3 p5 p7).
inline void Deinterleave(__m128i low, __m128i high, __m128i* even, __m128i* odd) {
    const __m128i a = _mm_shuffle_epi32(low, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i b = _mm_shuffle_epi32(high, _MM_SHUFFLE(3, 1, 2, 0));
    *even = _mm_unpacklo_epi64(a, b);
    *odd = _mm_unpackhi_epi64(a, b);
}

// One source row squeezed to half width: output pixel k is the mean of
// pixels 2k and 2k + 1, for k below half.
void Squeeze(const uint8_t* source, uint8_t* out, size_t half) {
    size_t k = 0;
    for (; k + 4 <= half; k += 4) {
        __m128i even, odd;
        Deinterleave(Load(source + 8 * k), Load(source + 8 * k + 16), &even, &odd);
        Store(out + 4 * k, MeanBytes(even, odd));
    }
    for (; k < half; ++k)
        for (unsigned c = 0; c < 4; ++c)
            out[4 * k + c] = Mean(source[8 * k + c], source[8 * k + 4 + c]);
}

// A pair of rows reduced by two both ways, for output pixels below half.
// Blocks round each vertical mean and then the horizontal one; the pixels
// after the last block take a quarter of each sample.
void Reduce(const uint8_t* upper, const uint8_t* lower, uint8_t* out, size_t half) {
    size_t k = 0;
    for (; k + 4 <= half; k += 4) {
        const __m128i low = MeanBytes(Load(upper + 8 * k), Load(lower + 8 * k));
        const __m128i high = MeanBytes(Load(upper + 8 * k + 16), Load(lower + 8 * k + 16));
        __m128i even, odd;
        Deinterleave(low, high, &even, &odd);
        Store(out + 4 * k, MeanBytes(even, odd));
    }
    for (; k < half; ++k)
        for (unsigned c = 0; c < 4; ++c) {
            const size_t e = 8 * k + c, o = e + 4;
            out[4 * k + c] =
                static_cast<uint8_t>((upper[e] >> 2) + (upper[o] >> 2) + (lower[e] >> 2) + (lower[o] >> 2));
        }
}

struct TypeEntry {
    unsigned type;
    Utilities::RowFunction row;
    int filter;
};

const TypeEntry kTypes[] = {
    {Utilities::kRedCyan, &Utilities::RedCyan_RGBA_SSE_8To8, 56},
    {Utilities::kRedCyanBW, &Utilities::RedCyanBW_RGBA_SSE_8To8, 57},
    {Utilities::kOptimized, &Utilities::Optimized_RGBA_SSE_8To8, 58},
    {Utilities::kAmberBlue, &Utilities::AmberBlue_RGBA_SSE_8To8, 59},
    {Utilities::kAmberBlueBW, &Utilities::AmberBlueBW_RGBA_SSE_8To8, 60},
    {Utilities::kGreenMagenta, &Utilities::GreenMagenta_RGBA_SSE_8To8, 61},
    {Utilities::kGreenMagentaBW, &Utilities::GreenMagentaBW_RGBA_SSE_8To8, 62},
    {Utilities::kInterlacedRows, nullptr, 63},
    {Utilities::kOnionSkin, &Utilities::OnionSkin_RGBA_SSE_8To8, 64},
    {Utilities::kDifference, &Utilities::Difference_RGBA_SSE_8To8, 65},
    {Utilities::kAverageRows, &Utilities::AverageRows_RGBA_SSE_8To8, 66},
    {Utilities::kSideBySide, &Utilities::SideBySide_RGBA_SSE_8To8, 67},
    {Utilities::kFreeView, nullptr, 0},
};

const TypeEntry* FindType(unsigned type) {
    for (const TypeEntry& entry : kTypes)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

}  // namespace

int Utilities::RedCyan_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                     unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<Pick<kRedCyan>>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::RedCyanBW_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                       unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<PickGrey<kRedCyanBW>>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::Optimized_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                       unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<Optimized>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::AmberBlue_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                       unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<Pick<kAmberBlue>>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::AmberBlueBW_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                         unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<PickGrey<kAmberBlueBW>>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::GreenMagenta_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                          unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<Pick<kGreenMagenta>>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::GreenMagentaBW_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out,
                                            unsigned int count, unsigned int r, unsigned int g, unsigned int b,
                                            unsigned int a) {
    return TwoSource<PickGrey<kGreenMagentaBW>>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::OnionSkin_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                       unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<OnionSkin>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::Difference_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                        unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<Difference>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::AverageRows_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                         unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return TwoSource<AverageRows>(first, second, out, count, Positions{r, g, b, a});
}

int Utilities::SideBySide_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                        unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    const Positions at{r, g, b, a};
    if (BadRows({first, second, out}, count, at))
        return kInvalidArg;
    const size_t half = count / 2;
    Squeeze(second, out, half);
    Squeeze(first, out + 4 * half, half);
    // An odd row's last pixel has no partner: it keeps the first source's.
    if (count % 2 != 0)
        std::memcpy(out + 4 * (count - 1), first + 4 * (count - 1), 4);
    return kOkay;
}

int Utilities::FreeView_RGBA_SSE_8To8(const uint8_t* firstUpper, const uint8_t* firstLower, const uint8_t* secondUpper,
                                      const uint8_t* secondLower, uint8_t* out, unsigned int count, unsigned int r,
                                      unsigned int g, unsigned int b, unsigned int a) {
    const Positions at{r, g, b, a};
    if (BadRows({firstUpper, firstLower, secondUpper, secondLower, out}, count, at))
        return kInvalidArg;
    const size_t half = count / 2;
    Reduce(firstUpper, firstLower, out, half);
    Reduce(secondUpper, secondLower, out + 4 * half, half);
    // An odd row's last pixel: the vertical mean of the second pair's last.
    if (count % 2 != 0) {
        const size_t last = 4 * (count - 1);
        for (unsigned c = 0; c < 4; ++c)
            out[last + c] = Mean(secondUpper[last + c], secondLower[last + c]);
    }
    return kOkay;
}

SXMediaPlayer3DDisplayTypeUtilities::RowFunction SXMediaPlayer3DDisplayTypeUtilities::RowFunctionFor(
    unsigned int displayType) {
    const TypeEntry* entry = FindType(displayType);
    return entry != nullptr ? entry->row : nullptr;
}

int SXMediaPlayer3DDisplayTypeUtilities::FilterTypeFor(unsigned int displayType) {
    const TypeEntry* entry = FindType(displayType);
    return entry != nullptr ? entry->filter : 0;
}

namespace {

// The override file's records: three little-endian 32-bit words, a tag in
// file byte order, the payload length (low 24 bits) and the first four
// payload bytes.
constexpr char kSuite[] = "com.sorvex.codec";
constexpr char kOverrideKey[] = "OverridePath";
constexpr char kFileName[] = "/override.colr";
constexpr size_t kPathSize = 1024;

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The override file's path; nothing when it does not fit the buffer.
std::optional<std::string> OverrideFilePath() {
    std::string folder;
    const std::optional<kavro::compat::DefaultsValue> value =
        kavro::compat::UserDefaultsSuite(kSuite).Get(kOverrideKey);
    if (value && value->kind == kavro::compat::DefaultsValue::Kind::Text && IsAscii(value->text))
        folder = value->text;
    else
        folder = kavro::compat::DataFolder() + "/Sorvex";
    char path[kPathSize];
    const int n = std::snprintf(path, sizeof path, "%s%s", folder.c_str(), kFileName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return std::nullopt;
    return std::string(path);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

unsigned DisplayTypeFor(uint32_t action, uint32_t mix) {
    if (action == 1 && mix == 0)
        return SXMediaPlayerEnums::IMAGETYPE_FIRST;
    if (action == 2 && mix == 0)
        return SXMediaPlayerEnums::IMAGETYPE_SECOND;
    if (action != 3)
        return SXMediaPlayerEnums::IMAGETYPE_FIRST;
    static const std::pair<uint32_t, unsigned> kMixes[] = {
        {16, Utilities::kRedCyan},        {17, Utilities::kRedCyanBW},     {22, Utilities::kOptimized},
        {18, Utilities::kAmberBlue},      {19, Utilities::kAmberBlueBW},   {20, Utilities::kGreenMagenta},
        {21, Utilities::kGreenMagentaBW}, {3, Utilities::kInterlacedRows}, {4, Utilities::kOnionSkin},
        {5, Utilities::kDifference},      {1, Utilities::kAverageRows},    {2, Utilities::kSideBySide},
        {7, Utilities::kFreeView},
    };
    for (const auto& [code, type] : kMixes)
        if (code == mix)
            return type;
    return SXMediaPlayerEnums::IMAGETYPE_FIRST;
}

}  // namespace

unsigned int SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType() {
    const std::optional<std::string> path = OverrideFilePath();
    if (!path)
        return SXMediaPlayerEnums::IMAGETYPE_FIRST;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path->c_str(), "rb"));
    if (!file)
        return SXMediaPlayerEnums::IMAGETYPE_FIRST;

    uint32_t action = 0, mix = 0;
    int recognised = 0;
    unsigned char record[12];
    while (recognised < 3 && std::fread(record, 1, sizeof record, file.get()) == sizeof record) {
        const uint32_t length = LittleEndian32(record + 4) & 0xFFFFFF;
        const uint32_t value = LittleEndian32(record + 8);
        if (std::memcmp(record, "CMIX", 4) == 0) {
            mix = value;
        } else if (std::memcmp(record, "CACT", 4) == 0) {
            action = value;
        } else if (std::memcmp(record, "CMVL", 4) != 0) {
            // The first four payload bytes are read already; a payload
            // shorter than that moves nowhere, so reading always goes on.
            if (length > 4 && std::fseek(file.get(), static_cast<long>(length - 4), SEEK_CUR) != 0)
                break;
            continue;
        }
        ++recognised;
    }
    return DisplayTypeFor(action, mix);
}
