// The optical-flow retiming kit: eighteen C functions, loaded at run time by
// name (libKronosKavro.so), that synthesize a frame at a fractional source
// position from its neighbouring source frames.
//
// Images: the kit's own RGB images of 8-bit, 16-bit or 32-bit (float, 0 to 1)
// samples, three per pixel, rows one after another from (0, 0) without
// padding. They are made and freed only by the kit's create and delete
// functions; the pixel-address functions give the caller access to them.
//
// Retiming (KronosDLLRetime8/16/32): the kit asks `range` for the clip's
// first and last frame index, and `fetch` for each source frame it needs
// (fetch(user, index) returns a new kit image of that frame, or null). The
// kit takes over every image a fetch returns and deletes it. Frames of
// another size than the output are scaled to the output's size. Between the
// two frames around the position it estimates motion both ways with DIS
// optical flow (on grey, once per frame pair), warps both frames to the
// position and blends them by their distance to it (where the motion comes
// from outside one frame, the other alone). Positions are clamped
// into the clip range; a whole-numbered position gives that frame.
//
// The cache (KronosCreateCache) keeps the fetched frames and the motion of
// the frame pairs between calls, so that retiming 10.25 and then 10.75 with
// one cache fetches frames 10 and 11 and estimates their motion once. It
// keeps the frames of one output size, sample depth and vector spacing
// (scale); a call with another starts it afresh. A null cache computes everything anew.
//
// The tuning values:
// - scale: the detail of the motion estimate, 0 to 1: a motion vector is
//   estimated every round(1 / scale) pixels (on patches a little larger
//   than that spacing) and spread over every pixel. 1 is the finest and
//   slowest; the default 0.2 (also for values of 0 or less or not a number)
//   estimates one every 5 pixels; above 1 counts as 1. Frames wider than
//   1024 pixels are estimated on their half (or quarter ...) size, at most
//   1024 wide, with the spacing reduced alike.
// - strength: how far the frames follow the motion, 0 to 1 (clamped): 1
//   moves them the whole estimated way, 0 not at all, which gives the plain
//   blend of the two frames.
// - shutterTime, shutterSamples, autoShutter: motion blur. With a shutter
//   time s > 0 (in source frames) and n = round(shutterSamples) >= 2
//   samples, the result is the mean of n frames synthesized at evenly spaced
//   positions from position - s/2 to position + s/2. autoShutter sets the
//   shutter time to half a source frame (and at least 3 samples). Otherwise
//   no blur.
//
// Results of the retime functions: KRONOS_OK (0), KRONOS_BAD_ARGUMENT (a null
// output, fetch or range function), KRONOS_NO_FRAME (a fetch gave null, or the
// range is empty), KRONOS_FAILED (the motion estimate or memory failed).
//
// Threading: the functions keep no global state; one cache and one output
// image are used by one call at a time. fetch and range are called on the
// caller's thread, within the call. The motion estimate uses OpenCV's worker
// threads.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KronosRGB8 KronosRGB8;
typedef struct KronosRGB16 KronosRGB16;
typedef struct KronosRGB32 KronosRGB32;
typedef struct KronosCache KronosCache;

enum { KRONOS_OK = 0, KRONOS_BAD_ARGUMENT = 1, KRONOS_NO_FRAME = 2, KRONOS_FAILED = 3 };

typedef KronosRGB8* (*KronosFetchRGB8)(void* user, int frame);
typedef KronosRGB16* (*KronosFetchRGB16)(void* user, int frame);
typedef KronosRGB32* (*KronosFetchRGB32)(void* user, int frame);
// Stores the clip's first and last frame index.
typedef void (*KronosClipRange)(void* user, int* first, int* last);

int KronosDLLRetime8(KronosFetchRGB8 fetch, KronosClipRange range, void* user, int autoShutter, KronosCache* cache,
                     KronosRGB8* output, double position, double scale, double strength, double shutterTime,
                     double shutterSamples);
int KronosDLLRetime16(KronosFetchRGB16 fetch, KronosClipRange range, void* user, int autoShutter, KronosCache* cache,
                      KronosRGB16* output, double position, double scale, double strength, double shutterTime,
                      double shutterSamples);
int KronosDLLRetime32(KronosFetchRGB32 fetch, KronosClipRange range, void* user, int autoShutter, KronosCache* cache,
                      KronosRGB32* output, double position, double scale, double strength, double shutterTime,
                      double shutterSamples);

// The source frames a retime at the position reads, first and last (before
// clamping into the clip range). Returns KRONOS_OK; KRONOS_BAD_ARGUMENT for a
// null output.
int KronosDLLGetFramesNeeded(double position, int autoShutter, double shutterTime, double shutterSamples, int* first,
                             int* last);

// A new image of width x height (each 1 to 16384) with every sample 0; null
// otherwise or when memory runs out.
KronosRGB8* KronosCreateRGB8(int width, int height);
KronosRGB16* KronosCreateRGB16(int width, int height);
KronosRGB32* KronosCreateRGB32(int width, int height);
// Frees the image; nothing for null.
void KronosDeleteRGB8(KronosRGB8* image);
void KronosDeleteRGB16(KronosRGB16* image);
void KronosDeleteRGB32(KronosRGB32* image);
// The three samples of pixel (x, y) into rgb. Returns KRONOS_OK;
// KRONOS_BAD_ARGUMENT for a null argument or a pixel outside the image.
int KronosGetRGB8(const KronosRGB8* image, int x, int y, unsigned char rgb[3]);
int KronosGetRGB16(const KronosRGB16* image, int x, int y, unsigned short rgb[3]);
int KronosGetRGB32(const KronosRGB32* image, int x, int y, float rgb[3]);
// The address of pixel (x, y); the pixels lie contiguous from (0, 0), row
// after row. Null for a null image or a pixel outside it.
unsigned char* KronosPixelAddrRGB8ForKavro(KronosRGB8* image, int x, int y);
unsigned short* KronosPixelAddrRGB16ForKavro(KronosRGB16* image, int x, int y);
float* KronosPixelAddrRGB32ForKavro(KronosRGB32* image, int x, int y);

// A new, empty frame cache; null when memory runs out.
KronosCache* KronosCreateCache(void);
// Frees the cache with its frames and motion; nothing for null.
void KronosDeleteCache(KronosCache* cache);

#ifdef __cplusplus
}
#endif
