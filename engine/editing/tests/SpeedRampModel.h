// An exact model of the speed ramp for tests: playback lengths and the
// source frame of every playback offset, in rational arithmetic.
#pragma once

// gcc warns inside boost's big integers when it inlines them into large
// test bodies (a zero constant "may be used uninitialized"): a false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/multiprecision/cpp_int.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <vector>

namespace speed_ramp_model {

using boost::multiprecision::cpp_int;
using boost::multiprecision::cpp_rational;

inline cpp_rational Q(long long n, long long d = 1) {
    return cpp_rational(n) / d;
}

inline cpp_int Floor(const cpp_rational& x) {
    cpp_int n = boost::multiprecision::numerator(x), d = boost::multiprecision::denominator(x);
    cpp_int q = n / d;
    if (n % d != 0 && n < 0)
        q -= 1;
    return q;
}

inline cpp_int Ceil(const cpp_rational& x) {
    return -Floor(-x);
}

inline cpp_rational Abs(const cpp_rational& x) {
    return x < 0 ? -x : x;
}

// A value within `epsilon` of a whole number becomes it.
inline cpp_rational Snap(const cpp_rational& x, const cpp_rational& epsilon) {
    cpp_rational nearest(Floor(x + Q(1, 2)));
    return Abs(x - nearest) <= epsilon ? nearest : x;
}

inline const cpp_rational kFrameEpsilon = Q(1, 1000000000);
inline const cpp_rational kRatioEpsilon = Q(1, 100000);

struct Context {
    unsigned rate, scale, pr, ps;
    const char* name;
};

inline cpp_rational ExactRatio(const Context& c) {
    return cpp_rational(c.ps) * c.rate / (cpp_rational(c.pr) * c.scale);
}

struct ModelNode {
    cpp_rational position, speed;
};

// Playback length and source position of a ramp, exactly.
struct Model {
    std::vector<ModelNode> nodes;
    cpp_rational D;
    Context ctx;
    unsigned version = 2;

    cpp_rational R() const { return ExactRatio(ctx); }
    cpp_rational Rs() const { return Snap(R(), kRatioEpsilon); }

    std::vector<cpp_rational> Lengths() const {
        std::vector<cpp_rational> lengths;
        const cpp_rational q = 1 / R();
        for (size_t i = 0; i + 1 < nodes.size(); ++i) {
            const cpp_rational e0 = nodes[i].speed, e1 = nodes[i + 1].speed;
            lengths.push_back(Abs(nodes[i + 1].position - nodes[i].position) * D / ((e1 - e0) / 2 + e0) / q);
        }
        const ModelNode& last = nodes.back();
        cpp_rational tail = 0;
        if (last.position != 1 && last.position != 0) {
            cpp_rational end = nodes[nodes.size() - 2].position < last.position ? 1 : 0;
            tail = Abs(end - last.position) * D * Rs() / last.speed;
        }
        lengths.push_back(tail);
        return lengths;
    }

    cpp_rational Total() const {
        if (nodes.size() == 1) {
            if (version != 0 && D > 1)
                return 1 + (D - 1) * Rs() / nodes[0].speed;
            return Rs() * D / nodes[0].speed;
        }
        cpp_rational total = 0;
        for (const auto& l : Lengths())
            total += l;
        return total;
    }

    // The source frame of playback frame p, or -1 beyond the end.
    long long SourceFrame(long long p) const { return SourceFrameAt(cpp_rational(p)); }

    // The source frame shown at playback offset t of the whole ramp, or -1
    // beyond the end.
    long long SourceFrameAt(const cpp_rational& t) const {
        const cpp_rational total = Total();
        cpp_rational limit = total - 1 < 0 ? cpp_rational(0) : total - 1;
        if (t > limit + kFrameEpsilon)
            return -1;
        cpp_rational position;
        if (nodes.size() == 1) {
            position = t * nodes[0].speed / Rs();
            if (nodes[0].position != 0)
                position = D - 1 - position;
        } else {
            // The segment spanning t: offsets up to half a frame before a
            // segment's start belong to it.
            std::vector<cpp_rational> lengths = Lengths(), offsets;
            cpp_rational sum = 0;
            for (const auto& l : lengths) {
                offsets.push_back(sum);
                sum += l;
            }
            size_t k = 0;
            for (size_t i = 0; i < offsets.size(); ++i) {
                if (offsets[i] <= t + Q(1, 2))
                    k = i;
            }
            const cpp_rational q = 1 / R();
            bool down;
            cpp_rational h;
            if (k == nodes.size() - 1) {
                down = nodes[k - 1].position > nodes[k].position;
                h = 0;
            } else {
                down = nodes[k].position > nodes[k + 1].position;
                h = (nodes[k + 1].speed - nodes[k].speed) * q / lengths[k] / 2;
            }
            const cpp_rational tau = t - offsets[k];
            cpp_rational advance = tau * tau * h + q * nodes[k].speed * tau;
            if (down)
                advance = -(advance + 1);
            position = nodes[k].position * D + advance;
        }
        if (position > D - 1)
            position = D - 1;
        if (position < 0)
            position = 0;
        return static_cast<long long>(Ceil(Snap(position, kFrameEpsilon)));
    }
};

inline double ToDouble(const cpp_rational& x) {
    return static_cast<double>(x);
}

}  // namespace speed_ramp_model
