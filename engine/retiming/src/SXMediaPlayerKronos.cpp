/*
 * Keeps a table of kit functions and turns calls with the kit's own signatures into calls through
 * that table. FoundryInit looks up each name first and fills the table only when the library
 * passes, so a refused library leaves earlier bindings as they were. The forwarding functions pick
 * their row by index and go through Call or CallVoid, which test the pointer before using it, so
 * they may be called before FoundryInit. The table is the only shared state; its rows go from null
 * to bound and never back.
 */
#include "kavro/retiming/SXMediaPlayerKronos.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

// One kit function: its name, whether a library without it is refused, and
// the process-wide pointer it is bound to.
struct Binding {
    const char* name;
    // False for a function the engine can do without: its row stays null when the library lacks
    // it, and its forwarding function then answers failure even with a library loaded.
    bool needed;
    std::atomic<void*> bound{nullptr};
};

// In the kit's order; the index names each function below.
Binding bindings[] = {
    {"KronosDLLRetime8", true},
    {"KronosDLLRetime16", true},
    {"KronosDLLRetime32", true},
    {"KronosDLLGetFramesNeeded", true},
    {"KronosCreateRGB8", true},
    {"KronosCreateRGB16", true},
    {"KronosCreateRGB32", true},
    {"KronosDeleteRGB8", true},
    {"KronosDeleteRGB16", true},
    {"KronosDeleteRGB32", true},
    {"KronosGetRGB8", false},
    {"KronosGetRGB16", false},
    {"KronosGetRGB32", false},
    {"KronosPixelAddrRGB8ForKavro", true},
    {"KronosPixelAddrRGB16ForKavro", true},
    {"KronosPixelAddrRGB32ForKavro", false},
    {"KronosCreateCache", true},
    {"KronosDeleteCache", true},
};
constexpr size_t kBindings = sizeof(bindings) / sizeof(bindings[0]);
// Guards the count only: swapped rows still compile, and Index would then call a function through
// the wrong type.
static_assert(kBindings == 18, "the kit has eighteen functions");

// Row numbers of bindings, so both lists must keep the same order: Retime8 is 0, PixelAddrRGB16 is
// 14, DeleteCache is 17.
enum Index : size_t {
    Retime8, Retime16, Retime32, GetFramesNeeded, CreateRGB8, CreateRGB16, CreateRGB32, DeleteRGB8, DeleteRGB16,
    DeleteRGB32, GetRGB8, GetRGB16, GetRGB32, PixelAddrRGB8, PixelAddrRGB16, PixelAddrRGB32, CreateCache, DeleteCache
};

// Calls the bound function of type F with the arguments; `unbound` while
// none is bound.
template <typename F, typename R, typename... Args>
R Call(Index index, R unbound, Args... args) {
    // Loaded once into a local, so the pointer tested is the pointer called even while another
    // thread is in FoundryInit.
    void* function = bindings[index].bound.load(std::memory_order_acquire);
    if (function == nullptr)
        return unbound;
    // F comes from decltype on the kit header's declaration, which is not evaluated, so no
    // link-time reference to the kit arises while the compiler still checks argument count and
    // types.
    return reinterpret_cast<F>(function)(args...);
}

template <typename F, typename... Args>
void CallVoid(Index index, Args... args) {
    if (void* function = bindings[index].bound.load(std::memory_order_acquire))
        reinterpret_cast<F>(function)(args...);
}

}  // namespace

std::string CatDLLName(const std::string& folder) {
    if (folder.empty())
        return std::string();
    std::string path = folder;
    // The folder is not empty here, as back() requires. "/app" and "/app/" both give
    // "/app/libKronosKavro.so".
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + "libKronosKavro.so";
}

int FoundryInit(const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_LAZY);
    if (library == nullptr) {
        fprintf(stderr, "Failed to open [%s]\n", path.c_str());
        return 1;
    }
    // Results are collected here first, so that nothing is bound until the whole library has been
    // judged.
    void* found[kBindings];
    bool accepted = true;
    for (size_t i = 0; i < kBindings; ++i) {
        found[i] = dlsym(library, bindings[i].name);
        // No early exit: the message below needs the complete list of missing names.
        if (found[i] == nullptr && bindings[i].needed)
            accepted = false;
    }
    if (!accepted) {
        dlclose(library);
        char message[1024];
        int used = snprintf(message, sizeof message, "Couldn't find Symbols");
        for (size_t i = 0; i < kBindings; ++i) {
            // snprintf returns the length it wanted, not what fitted, so used can pass the
            // buffer's end; the test keeps the remaining size from wrapping. With used at 1020, "
            // KronosGetRGB8" makes it 1034 and later appends are skipped. Missing optional
            // functions are listed too, though they alone do not cause a refusal.
            if (found[i] == nullptr && used >= 0 && static_cast<size_t>(used) < sizeof message)
                used += snprintf(message + used, sizeof message - used, " %s", bindings[i].name);
        }
        if (used >= 0 && static_cast<size_t>(used) < sizeof message)
            snprintf(message + used, sizeof message - used, ". DLL cannot be loaded.");
        fprintf(stderr, "%s\n", message);
        return 1;
    }
    // The first library accepted binds each function; the library stays
    // open for as long as the process runs.
    for (size_t i = 0; i < kBindings; ++i) {
        // Reset on each turn, because a failed exchange writes the pointer already bound into
        // none.
        void* none = nullptr;
        bindings[i].bound.compare_exchange_strong(none, found[i], std::memory_order_acq_rel);
    }
    return 0;
}

bool FoundryIsBound() {
    // Retime16 is a needed function, so an accepted library is certain to have it; an optional one
    // would not do as the test.
    return bindings[Retime16].bound.load(std::memory_order_acquire) != nullptr;
}

int FoundryRetime8(KronosFetchRGB8 fetch, KronosClipRange clipRange, void* user, int autoShutter, KronosCache* cache,
                   KronosRGB8* output, double position, double scale, double strength, double shutterTime,
                   double shutterSamples) {
    return Call<decltype(&KronosDLLRetime8)>(Retime8, -1, fetch, clipRange, user, autoShutter, cache, output,
                                             position, scale, strength, shutterTime, shutterSamples);
}

int FoundryRetime16(KronosFetchRGB16 fetch, KronosClipRange clipRange, void* user, int autoShutter,
                    KronosCache* cache, KronosRGB16* output, double position, double scale, double strength,
                    double shutterTime, double shutterSamples) {
    // The trailing five doubles share one type, so the compiler cannot notice two of them swapped;
    // keep them in the kit's order.
    return Call<decltype(&KronosDLLRetime16)>(Retime16, -1, fetch, clipRange, user, autoShutter, cache, output,
                                              position, scale, strength, shutterTime, shutterSamples);
}

int FoundryRetime32(KronosFetchRGB32 fetch, KronosClipRange clipRange, void* user, int autoShutter,
                    KronosCache* cache, KronosRGB32* output, double position, double scale, double strength,
                    double shutterTime, double shutterSamples) {
    return Call<decltype(&KronosDLLRetime32)>(Retime32, -1, fetch, clipRange, user, autoShutter, cache, output,
                                              position, scale, strength, shutterTime, shutterSamples);
}

int FoundryGetFramesNeeded(double position, int autoShutter, double shutterTime, double shutterSamples, int* first,
                           int* last) {
    // While unbound, first and last are not written.
    return Call<decltype(&KronosDLLGetFramesNeeded)>(GetFramesNeeded, -1, position, autoShutter, shutterTime,
                                                     shutterSamples, first, last);
}

KronosRGB8* FoundryCreateRGB8(int width, int height) {
    return Call<decltype(&KronosCreateRGB8)>(CreateRGB8, static_cast<KronosRGB8*>(nullptr), width, height);
}

KronosRGB16* FoundryCreateRGB16(int width, int height) {
    return Call<decltype(&KronosCreateRGB16)>(CreateRGB16, static_cast<KronosRGB16*>(nullptr), width, height);
}

KronosRGB32* FoundryCreateRGB32(int width, int height) {
    return Call<decltype(&KronosCreateRGB32)>(CreateRGB32, static_cast<KronosRGB32*>(nullptr), width, height);
}

void FoundryDeleteRGB8(KronosRGB8* image) {
    CallVoid<decltype(&KronosDeleteRGB8)>(DeleteRGB8, image);
}

void FoundryDeleteRGB16(KronosRGB16* image) {
    CallVoid<decltype(&KronosDeleteRGB16)>(DeleteRGB16, image);
}

void FoundryDeleteRGB32(KronosRGB32* image) {
    CallVoid<decltype(&KronosDeleteRGB32)>(DeleteRGB32, image);
}

int FoundryGetRGB8(const KronosRGB8* image, int x, int y, unsigned char rgb[3]) {
    return Call<decltype(&KronosGetRGB8)>(GetRGB8, -1, image, x, y, rgb);
}

int FoundryGetRGB16(const KronosRGB16* image, int x, int y, unsigned short rgb[3]) {
    return Call<decltype(&KronosGetRGB16)>(GetRGB16, -1, image, x, y, rgb);
}

int FoundryGetRGB32(const KronosRGB32* image, int x, int y, float rgb[3]) {
    return Call<decltype(&KronosGetRGB32)>(GetRGB32, -1, image, x, y, rgb);
}

unsigned char* FoundryPixelAddrRGB8(KronosRGB8* image, int x, int y) {
    return Call<decltype(&KronosPixelAddrRGB8ForKavro)>(PixelAddrRGB8, static_cast<unsigned char*>(nullptr), image,
                                                        x, y);
}

unsigned short* FoundryPixelAddrRGB16(KronosRGB16* image, int x, int y) {
    // Callers take the address of pixel (0, 0) and step through the whole image from there.
    return Call<decltype(&KronosPixelAddrRGB16ForKavro)>(PixelAddrRGB16, static_cast<unsigned short*>(nullptr),
                                                         image, x, y);
}

float* FoundryPixelAddrRGB32(KronosRGB32* image, int x, int y) {
    // Optional in the table, so null is possible even when FoundryIsBound answers true.
    return Call<decltype(&KronosPixelAddrRGB32ForKavro)>(PixelAddrRGB32, static_cast<float*>(nullptr), image, x, y);
}

KronosCache* FoundryCreateCache() {
    return Call<decltype(&KronosCreateCache)>(CreateCache, static_cast<KronosCache*>(nullptr));
}

void FoundryDeleteCache(KronosCache* cache) {
    CallVoid<decltype(&KronosDeleteCache)>(DeleteCache, cache);
}
