// The kit's eighteen functions over OpenCV: images as cv::Mat headers over
// the kit's own sample vectors, and one retimer per sample depth.
#include "kavro/compat/kronos/KronosKit.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#define KRONOS_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kLargestSide = 16384;
// A position this close to a whole frame is that frame.
constexpr double kWholeFrame = 1e-3;
constexpr double kAutoShutterTime = 0.5;
constexpr int kAutoShutterSamples = 3;
constexpr double kMostShutterSamples = 64.0;
// The detail of the motion estimate when none (or nonsense) is given, and
// the flow's patches for a vector every `stride` pixels.
constexpr double kDefaultDetail = 0.2;
constexpr int kLargestStride = 32;
// Motion is estimated on the frames halved until they are at most this wide.
constexpr int kWidestEstimate = 1024;
constexpr int kPatchMargin = 4;
constexpr int kSmallestPatch = 8;
// The flow's refinement: gradient-descent steps per patch, and no
// variational smoothing pass (it costs as much as the rest of the estimate
// and moved the in-between frames' PSNR by a tenth of a dB).
constexpr int kDescentIterations = 12;
// Rows warped and blended together: the maps and warped rows of a strip
// stay in the processor's cache.
constexpr int kStripRows = 16;

// cv::parallel_for_ over `count` items. OpenCV hands the body to its worker
// threads and waits for them inside its own (unchecked) libraries; the
// counter carries the same order in code the thread checker sees: what the
// caller wrote before is seen by every body, and what the bodies wrote is
// seen by the caller after, stack slots it reuses included.
template <typename Body>
void ParallelFor(int count, const Body& body) {
    std::atomic<int> handOff{0};
    handOff.store(0, std::memory_order_release);
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
        handOff.load(std::memory_order_acquire);
        body(range);
        handOff.fetch_add(1, std::memory_order_release);
    });
    handOff.load(std::memory_order_acquire);
}

template <typename T>
struct Depth;
template <>
struct Depth<unsigned char> {
    static constexpr int kType = CV_8UC3;
    static constexpr double kToGrey = 1.0;  // to 8-bit grey
};
template <>
struct Depth<unsigned short> {
    static constexpr int kType = CV_16UC3;
    static constexpr double kToGrey = 1.0 / 257.0;
};
template <>
struct Depth<float> {
    static constexpr int kType = CV_32FC3;
    static constexpr double kToGrey = 255.0;
};

// A kit image: width x height pixels of three samples.
template <typename T>
struct Image {
    using Sample = T;
    int width = 0, height = 0;
    std::vector<T> samples;

    cv::Mat View() { return cv::Mat(height, width, Depth<T>::kType, samples.data()); }
    T* At(int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return nullptr;
        return samples.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    }
    const T* At(int x, int y) const { return const_cast<Image*>(this)->At(x, y); }
};

}  // namespace

struct KronosRGB8 : Image<unsigned char> {};
struct KronosRGB16 : Image<unsigned short> {};
struct KronosRGB32 : Image<float> {};

// The motion between two frames at the output size: forward (first to
// second) and backward, in output pixels.
struct KronosMotion {
    cv::Mat forward, backward;
};

// A frame at the output size: the fetched image itself when it had that
// size (`owner` keeps it alive), else a scaled copy.
struct KronosFrame {
    cv::Mat pixels;
    std::shared_ptr<void> owner;
};

// What a cache keeps: frames by index at one output size and depth, and the
// motion of frame pairs by their first index, for one vector spacing.
struct KronosCache {
    cv::Size size;
    int type = -1;
    int stride = 0;
    std::map<int, KronosFrame> frames;
    std::map<int, KronosMotion> motion;

    // Forgets everything kept for another size, depth or vector spacing.
    void Use(cv::Size wanted, int wantedType, int wantedStride) {
        if (wanted == size && wantedType == type && wantedStride == stride)
            return;
        frames.clear();
        motion.clear();
        size = wanted;
        type = wantedType;
        stride = wantedStride;
    }
    // Keeps only what lies near `frame`: the retimes of one stretch of
    // output frames move forward or backward a frame at a time.
    void Trim(int frame) {
        for (auto it = frames.begin(); it != frames.end();)
            it = std::abs(it->first - frame) > 2 ? frames.erase(it) : std::next(it);
        for (auto it = motion.begin(); it != motion.end();)
            it = std::abs(it->first - frame) > 2 ? motion.erase(it) : std::next(it);
    }
};

namespace {

template <typename P>
P* Create(int width, int height) {
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
        return nullptr;
    std::unique_ptr<P> image(new (std::nothrow) P);
    if (!image)
        return nullptr;
    try {
        image->samples.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, typename P::Sample(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    image->width = width;
    image->height = height;
    return image.release();
}

template <typename P>
int GetPixel(const P* image, int x, int y, typename P::Sample* rgb) {
    if (image == nullptr || rgb == nullptr)
        return KRONOS_BAD_ARGUMENT;
    const typename P::Sample* at = image->At(x, y);
    if (at == nullptr)
        return KRONOS_BAD_ARGUMENT;
    std::copy(at, at + 3, rgb);
    return KRONOS_OK;
}

// The motion blur of a call: the shutter time in source frames and the
// number of frames synthesized across it (no blur below 2).
struct Shutter {
    double time = 0.0;
    int samples = 1;
};

Shutter ShutterOf(int autoShutter, double shutterTime, double shutterSamples) {
    Shutter shutter;
    shutter.time = std::isfinite(shutterTime) ? std::max(shutterTime, 0.0) : 0.0;
    shutter.samples = std::isfinite(shutterSamples)
                          ? static_cast<int>(std::lround(std::clamp(shutterSamples, 0.0, kMostShutterSamples)))
                          : 1;
    if (autoShutter != 0) {
        shutter.time = kAutoShutterTime;
        shutter.samples = std::max(shutter.samples, kAutoShutterSamples);
    }
    if (shutter.time <= 0.0)
        shutter.samples = 1;
    return shutter;
}

template <typename P>
using Fetch = P* (*)(void*, int);

// One retime call: the clip range, the cache (the call's own when none was
// given) and the tuning values.
template <typename P>
class Retimer {
public:
    using T = typename P::Sample;

    Retimer(Fetch<P> fetch, KronosClipRange range, void* user, KronosCache* cache, P* output)
        : fetch_(fetch), range_(range), user_(user), cache_(cache != nullptr ? cache : &own_), output_(output) {}

    int Run(double position, double scale, double strength, int autoShutter, double shutterTime,
            double shutterSamples) {
        if (!std::isfinite(position))
            return KRONOS_BAD_ARGUMENT;
        int first = 0, last = -1;
        range_(user_, &first, &last);
        if (last < first)
            return KRONOS_NO_FRAME;
        first_ = first;
        last_ = last;
        strength_ = std::isfinite(strength) ? std::clamp(strength, 0.0, 1.0) : 1.0;
        const double detail = std::isfinite(scale) && scale > 0.0 ? std::min(scale, 1.0) : kDefaultDetail;
        const int stride = std::clamp(static_cast<int>(std::lround(1.0 / detail)), 1, kLargestStride);
        const cv::Size size(output_->width, output_->height);
        cache_->Use(size, Depth<T>::kType, stride);
        const Shutter shutter = ShutterOf(autoShutter, shutterTime, shutterSamples);
        try {
            if (shutter.samples < 2) {
                // Straight into the output: on failure it is left as it was
                // or partly written, as the result says.
                cv::Mat result = output_->View();
                const int status = Synthesize(position, result);
                if (status != KRONOS_OK)
                    return status;
            } else {
                cv::Mat sum(size, CV_32FC3, cv::Scalar::all(0));
                cv::Mat one(size, Depth<T>::kType), asFloat;
                for (int i = 0; i < shutter.samples; ++i) {
                    const double at = position + shutter.time * (static_cast<double>(i) / (shutter.samples - 1) - 0.5);
                    const int status = Synthesize(at, one);
                    if (status != KRONOS_OK)
                        return status;
                    one.convertTo(asFloat, CV_32FC3);
                    sum += asFloat;
                }
                sum.convertTo(output_->View(), Depth<T>::kType, 1.0 / shutter.samples);
            }
            cache_->Trim(static_cast<int>(std::floor(std::clamp(position, double(first_), double(last_)))));
        } catch (const cv::Exception&) {
            return KRONOS_FAILED;
        } catch (const std::bad_alloc&) {
            return KRONOS_FAILED;
        }
        return KRONOS_OK;
    }

private:
    // The frame at the output size, from the cache or fetched.
    int Frame(int index, cv::Mat* frame) {
        auto found = cache_->frames.find(index);
        if (found != cache_->frames.end()) {
            *frame = found->second.pixels;
            return KRONOS_OK;
        }
        std::shared_ptr<P> fetched(fetch_(user_, index));
        if (!fetched || fetched->width < 1 || fetched->height < 1)
            return KRONOS_NO_FRAME;
        KronosFrame kept;
        if (fetched->width == cache_->size.width && fetched->height == cache_->size.height) {
            kept.pixels = fetched->View();
            kept.owner = fetched;
        } else {
            const cv::Mat view = fetched->View();
            const bool smaller = view.cols > cache_->size.width || view.rows > cache_->size.height;
            cv::resize(view, kept.pixels, cache_->size, 0, 0, smaller ? cv::INTER_AREA : cv::INTER_LINEAR);
        }
        *frame = kept.pixels;
        cache_->frames[index] = std::move(kept);
        return KRONOS_OK;
    }

    cv::Mat Grey(const cv::Mat& frame) const {
        cv::Mat grey, grey8;
        cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
        grey.convertTo(grey8, CV_8U, Depth<T>::kToGrey);
        return grey8;
    }

    // The flow from `from` to `to` (8-bit grey), a vector estimated every
    // `stride` output pixels and spread over every pixel. Wide frames are
    // estimated on a halved level of the flow's pyramid (at most
    // kWidestEstimate wide), with the spacing halved alike.
    cv::Mat Flow(const cv::Mat& from, const cv::Mat& to) const {
        int level = 0;
        while ((from.cols >> level) > kWidestEstimate)
            ++level;
        const int stride = std::max(1, static_cast<int>(std::lround(cache_->stride / double(1 << level))));
        cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
        dis->setPatchSize(std::max(kSmallestPatch, stride + kPatchMargin));
        dis->setPatchStride(stride);
        dis->setFinestScale(level);
        dis->setGradientDescentIterations(kDescentIterations);
        dis->setVariationalRefinementIterations(0);
        cv::Mat flow;
        dis->calc(from, to, flow);
        return flow;
    }

    const KronosMotion& PairMotion(int index, const cv::Mat& a, const cv::Mat& b) {
        auto found = cache_->motion.find(index);
        if (found == cache_->motion.end()) {
            const cv::Mat greyA = Grey(a), greyB = Grey(b);
            KronosMotion made{Flow(greyA, greyB), Flow(greyB, greyA)};
            found = cache_->motion.emplace(index, std::move(made)).first;
        }
        return found->second;
    }

    // The frame at one position into `result` (of the output size and
    // depth).
    int Synthesize(double position, cv::Mat& result) {
        const double clamped = std::clamp(position, double(first_), double(last_));
        int index = static_cast<int>(std::floor(clamped));
        double t = clamped - index;
        if (t > 1.0 - kWholeFrame) {
            ++index;
            t = 0.0;
        }
        if (t < kWholeFrame || index >= last_) {
            cv::Mat frame;
            const int status = Frame(std::min(index, last_), &frame);
            if (status == KRONOS_OK)
                frame.copyTo(result);
            return status;
        }
        cv::Mat a, b;
        int status = Frame(index, &a);
        if (status == KRONOS_OK)
            status = Frame(index + 1, &b);
        if (status != KRONOS_OK)
            return status;
        const KronosMotion& motion = PairMotion(index, a, b);
        // The flows from the position back to each frame, from both
        // estimates (each read at the output pixel instead of where the
        // motion starts): exact for even motion, and less tied to the errors
        // of either estimate than one of them alone.
        const float s = static_cast<float>(strength_);
        const float k0f = static_cast<float>(-(1.0 - t) * t) * s, k0b = static_cast<float>(t * t) * s;
        const float k1f = static_cast<float>((1.0 - t) * (1.0 - t)) * s, k1b = static_cast<float>(-t * (1.0 - t)) * s;
        const float right = static_cast<float>(a.cols - 1), bottom = static_cast<float>(a.rows - 1);
        const auto inside = [&](const cv::Vec2f& p) {
            return p[0] >= 0.0f && p[1] >= 0.0f && p[0] <= right && p[1] <= bottom;
        };
        const float weightA = static_cast<float>(1.0 - t), weightB = static_cast<float>(t);
        const int strips = (a.rows + kStripRows - 1) / kStripRows;
        // Strip by strip: the maps to each frame, both frames warped along
        // them, and the blend by the distance to each frame; where the
        // motion comes from outside one frame (picture entering at an edge)
        // the other alone.
        ParallelFor(strips, [&](const cv::Range& range) {
            using Pixel = cv::Vec<T, 3>;
            cv::Mat mapA(kStripRows, a.cols, CV_32FC2), mapB(kStripRows, a.cols, CV_32FC2), warpedA, warpedB;
            for (int strip = range.start; strip < range.end; ++strip) {
                const int top = strip * kStripRows, rows = std::min(kStripRows, a.rows - top);
                for (int r = 0; r < rows; ++r) {
                    const int y = top + r;
                    const cv::Vec2f* f = motion.forward.ptr<cv::Vec2f>(y);
                    const cv::Vec2f* g = motion.backward.ptr<cv::Vec2f>(y);
                    cv::Vec2f* toA = mapA.ptr<cv::Vec2f>(r);
                    cv::Vec2f* toB = mapB.ptr<cv::Vec2f>(r);
                    for (int x = 0; x < a.cols; ++x) {
                        const cv::Vec2f here(static_cast<float>(x), static_cast<float>(y));
                        toA[x] = here + k0f * f[x] + k0b * g[x];
                        toB[x] = here + k1f * f[x] + k1b * g[x];
                    }
                }
                const cv::Mat stripA = mapA.rowRange(0, rows), stripB = mapB.rowRange(0, rows);
                cv::remap(a, warpedA, stripA, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                cv::remap(b, warpedB, stripB, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                for (int r = 0; r < rows; ++r) {
                    const Pixel* fromA = warpedA.ptr<Pixel>(r);
                    const Pixel* fromB = warpedB.ptr<Pixel>(r);
                    const cv::Vec2f* atA = stripA.ptr<cv::Vec2f>(r);
                    const cv::Vec2f* atB = stripB.ptr<cv::Vec2f>(r);
                    Pixel* out = result.ptr<Pixel>(top + r);
                    for (int x = 0; x < a.cols; ++x) {
                        float wa = inside(atA[x]) ? weightA : 0.0f, wb = inside(atB[x]) ? weightB : 0.0f;
                        if (wa + wb <= 0.0f) {
                            wa = weightA;
                            wb = weightB;
                        }
                        const float scale = 1.0f / (wa + wb);
                        for (int c = 0; c < 3; ++c)
                            out[x][c] = cv::saturate_cast<T>((wa * fromA[x][c] + wb * fromB[x][c]) * scale);
                    }
                }
            }
        });
        return KRONOS_OK;
    }

    Fetch<P> fetch_;
    KronosClipRange range_;
    void* user_;
    KronosCache own_;
    KronosCache* cache_;
    P* output_;
    int first_ = 0, last_ = 0;
    double strength_ = 1.0;
};

template <typename P>
int Retime(Fetch<P> fetch, KronosClipRange range, void* user, int autoShutter, KronosCache* cache, P* output,
           double position, double scale, double strength, double shutterTime, double shutterSamples) {
    if (fetch == nullptr || range == nullptr || output == nullptr || output->width < 1)
        return KRONOS_BAD_ARGUMENT;
    Retimer<P> retimer(fetch, range, user, cache, output);
    return retimer.Run(position, scale, strength, autoShutter, shutterTime, shutterSamples);
}

}  // namespace

KRONOS_API int KronosDLLRetime8(KronosFetchRGB8 fetch, KronosClipRange range, void* user, int autoShutter,
                                KronosCache* cache, KronosRGB8* output, double position, double scale, double strength,
                                double shutterTime, double shutterSamples) {
    return Retime(fetch, range, user, autoShutter, cache, output, position, scale, strength, shutterTime,
                  shutterSamples);
}

KRONOS_API int KronosDLLRetime16(KronosFetchRGB16 fetch, KronosClipRange range, void* user, int autoShutter,
                                 KronosCache* cache, KronosRGB16* output, double position, double scale,
                                 double strength, double shutterTime, double shutterSamples) {
    return Retime(fetch, range, user, autoShutter, cache, output, position, scale, strength, shutterTime,
                  shutterSamples);
}

KRONOS_API int KronosDLLRetime32(KronosFetchRGB32 fetch, KronosClipRange range, void* user, int autoShutter,
                                 KronosCache* cache, KronosRGB32* output, double position, double scale,
                                 double strength, double shutterTime, double shutterSamples) {
    return Retime(fetch, range, user, autoShutter, cache, output, position, scale, strength, shutterTime,
                  shutterSamples);
}

KRONOS_API int KronosDLLGetFramesNeeded(double position, int autoShutter, double shutterTime, double shutterSamples,
                                        int* first, int* last) {
    if (first == nullptr || last == nullptr)
        return KRONOS_BAD_ARGUMENT;
    const Shutter shutter = ShutterOf(autoShutter, shutterTime, shutterSamples);
    const double half = shutter.samples >= 2 ? shutter.time / 2 : 0.0;
    *first = static_cast<int>(std::floor(position - half));
    *last = static_cast<int>(std::ceil(position + half));
    return KRONOS_OK;
}

KRONOS_API KronosRGB8* KronosCreateRGB8(int width, int height) {
    return Create<KronosRGB8>(width, height);
}
KRONOS_API KronosRGB16* KronosCreateRGB16(int width, int height) {
    return Create<KronosRGB16>(width, height);
}
KRONOS_API KronosRGB32* KronosCreateRGB32(int width, int height) {
    return Create<KronosRGB32>(width, height);
}

KRONOS_API void KronosDeleteRGB8(KronosRGB8* image) {
    delete image;
}
KRONOS_API void KronosDeleteRGB16(KronosRGB16* image) {
    delete image;
}
KRONOS_API void KronosDeleteRGB32(KronosRGB32* image) {
    delete image;
}

KRONOS_API int KronosGetRGB8(const KronosRGB8* image, int x, int y, unsigned char rgb[3]) {
    return GetPixel(image, x, y, rgb);
}
#ifndef KRONOS_LEAVE_OUT_GET_RGB16
KRONOS_API int KronosGetRGB16(const KronosRGB16* image, int x, int y, unsigned short rgb[3]) {
    return GetPixel(image, x, y, rgb);
}
#endif
KRONOS_API int KronosGetRGB32(const KronosRGB32* image, int x, int y, float rgb[3]) {
    return GetPixel(image, x, y, rgb);
}

KRONOS_API unsigned char* KronosPixelAddrRGB8ForKavro(KronosRGB8* image, int x, int y) {
    return image != nullptr ? image->At(x, y) : nullptr;
}
KRONOS_API unsigned short* KronosPixelAddrRGB16ForKavro(KronosRGB16* image, int x, int y) {
    return image != nullptr ? image->At(x, y) : nullptr;
}
KRONOS_API float* KronosPixelAddrRGB32ForKavro(KronosRGB32* image, int x, int y) {
    return image != nullptr ? image->At(x, y) : nullptr;
}

KRONOS_API KronosCache* KronosCreateCache(void) {
    return new (std::nothrow) KronosCache;
}
#ifndef KRONOS_LEAVE_OUT_DELETE_CACHE
KRONOS_API void KronosDeleteCache(KronosCache* cache) {
    delete cache;
}
#endif
