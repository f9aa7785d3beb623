// The engine's side of the optical-flow retiming kit: the kit's library is
// loaded at run time from the application's folder and its eighteen
// functions are bound by name into process-wide pointers; one forwarding
// function per kit function calls through them.
//
// The pointers are null until the first library that has every function
// the engine needs is loaded; that load binds each of them once and keeps
// the library open, and later loads set only pointers still null. While a
// pointer is null its forwarding function does nothing and answers failure
// (-1, or null).
//
// Threading: FoundryInit runs where the engine's statics are acquired; the
// pointers are read by any thread afterwards (they are atomic, so a late
// load is seen whole).
#pragma once

#include <string>

#include "kavro/compat/kronos/KronosKit.h"

// The kit library's path in `folder`: empty for an empty folder, otherwise
// the folder, "/" unless it ends in "/" or "\\", and "libKronosKavro.so".
std::string CatDLLName(const std::string& folder);

// Opens the library at `path` with dlopen and binds the kit's functions.
// Returns 0; 1 when the library cannot be opened ("Failed to open [path]" on
// standard error) or lacks a function the engine needs ("Couldn't find
// Symbols", the missing names each after a blank, ". DLL cannot be
// loaded."), the library then closed again.
int FoundryInit(const std::string& path);

// Whether a library has been bound.
bool FoundryIsBound();

// The forwarding functions: the bound kit function's result; -1 (or null,
// or nothing) while none is bound.
int FoundryRetime8(KronosFetchRGB8 fetch, KronosClipRange clipRange, void* user, int autoShutter, KronosCache* cache,
                   KronosRGB8* output, double position, double scale, double strength, double shutterTime,
                   double shutterSamples);
int FoundryRetime16(KronosFetchRGB16 fetch, KronosClipRange clipRange, void* user, int autoShutter,
                    KronosCache* cache, KronosRGB16* output, double position, double scale, double strength,
                    double shutterTime, double shutterSamples);
int FoundryRetime32(KronosFetchRGB32 fetch, KronosClipRange clipRange, void* user, int autoShutter,
                    KronosCache* cache, KronosRGB32* output, double position, double scale, double strength,
                    double shutterTime, double shutterSamples);
int FoundryGetFramesNeeded(double position, int autoShutter, double shutterTime, double shutterSamples, int* first,
                           int* last);
KronosRGB8* FoundryCreateRGB8(int width, int height);
KronosRGB16* FoundryCreateRGB16(int width, int height);
KronosRGB32* FoundryCreateRGB32(int width, int height);
void FoundryDeleteRGB8(KronosRGB8* image);
void FoundryDeleteRGB16(KronosRGB16* image);
void FoundryDeleteRGB32(KronosRGB32* image);
int FoundryGetRGB8(const KronosRGB8* image, int x, int y, unsigned char rgb[3]);
int FoundryGetRGB16(const KronosRGB16* image, int x, int y, unsigned short rgb[3]);
int FoundryGetRGB32(const KronosRGB32* image, int x, int y, float rgb[3]);
unsigned char* FoundryPixelAddrRGB8(KronosRGB8* image, int x, int y);
unsigned short* FoundryPixelAddrRGB16(KronosRGB16* image, int x, int y);
float* FoundryPixelAddrRGB32(KronosRGB32* image, int x, int y);
KronosCache* FoundryCreateCache();
void FoundryDeleteCache(KronosCache* cache);
