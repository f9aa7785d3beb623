/*
 * The image-filter pipeline: a chain of filters between an input and an
 * output image, with the input converted to four-element RGBA before the
 * first filter and the result converted to the output's layout after the
 * last, numbered intermediate images (store, blit, load, output), and the
 * process-wide choice of run mode.
 *
 * On the CPU each filter's rows are dealt to a kcore pool of up to eight
 * workers by the row manager; a pipeline created in run mode 2 owns an
 * OpenGL context and renders shader passes, runs of pixel-wise filters fused
 * into one, and composites layer stacks.
 *
 * Ownership: a pipeline owns the filters pushed into it, copies of the
 * descriptions it was created with, its pool and its stored images (freed
 * after each render). Images passed to render and the "dst_img" of output
 * markers stay the caller's.
 *
 * Threading: one thread uses a pipeline at a time. The run-mode cache is set
 * once, race-free, whichever thread probes first.
 */
#ifndef KAVRO_KIL_PIPELINE_H
#define KAVRO_KIL_PIPELINE_H

#include <stdint.h>

#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_image.h"
#include "kavro/kil/kil_opengl_context.h"

#ifdef __cplusplus
class KilPipelineInterface;
typedef KilPipelineInterface kil_pipeline;
extern "C" {
#else
typedef struct KilPipelineInterface kil_pipeline;
#endif

/* A layer of composite_render. */
typedef struct kil_pipeline_composite_layer {
    kil_image* image;
    double opacity;
    double origin_x;
    double origin_y;
    int32_t premultiplied; /* 1: the colours are premultiplied by the alpha */
} kil_pipeline_composite_layer;

/* A new pipeline in the run mode (1 CPU, 2 OpenGL); the descriptions, when
 * given, are copied. Returns: the pipeline (null only when memory is
 * short). */
kil_pipeline* kil_pipeline_create(kil_filter_runmode runmode, const kil_image_intrinsics* input,
                                  const kil_image_intrinsics* output);
/* Starts the worker pool (physical cores, 1 to 8) and the stopwatch.
 * Returns: 0, or 1 for a null pipeline. */
int kil_pipeline_initialize(kil_pipeline* pipeline, kil_opengl_context* shared);
/* Adopts a context without owning it; no workers. Returns: 0, or 1. */
int kil_pipeline_initialize_from_context(kil_pipeline* pipeline, kil_opengl_context* context);
/* Returns: 0, or 1 for null. */
int kil_pipeline_destroy(kil_pipeline* pipeline);
/* Pushes a filter of the type (after the input conversion when the chain is
 * still empty); index, when given, receives its index. Returns: 0, or 1. */
int kil_pipeline_filter_push_back(kil_pipeline* pipeline, kil_filter_type type, int32_t* index);
/* Pushes a custom shader (type 120; it has no CPU form). Returns: 0, or 1. */
int kil_pipeline_shader_push_back(kil_pipeline* pipeline, const char* text, int32_t* program, int32_t* index);
/* Configures the filter at index, or (index -1) the next pushed one.
 * Returns: 0, or 1 (index outside the chain, or the filter's failure). */
int kil_pipeline_filter_configure(kil_pipeline* pipeline, int32_t index, const char* key, void* value);
/* Empties the chain. Returns: 0, or 1. */
int kil_pipeline_filter_clear(kil_pipeline* pipeline);
/* Adds the conversions and builds the chain of enabled filters. Returns: 0,
 * or 1. */
int kil_pipeline_filter_compile(kil_pipeline* pipeline);
/* Renders input into output (compiling first when needed). Returns: 0, also
 * when a pass failed (see the last error); 1 for a null pipeline. */
int kil_pipeline_render(kil_pipeline* pipeline, kil_image* input, kil_image* output);
/* Pushes a store marker; number receives its stored-image number. */
int kil_pipeline_filter_store(kil_pipeline* pipeline, int32_t* number);
/* Pushes a blit marker: the chain continues from stored image number. */
int kil_pipeline_filter_blit(kil_pipeline* pipeline, int32_t number);
/* Pushes a load marker: stored image number becomes side input slot (1
 * background, 2 mask) of the filters after it. */
int kil_pipeline_filter_load(kil_pipeline* pipeline, int32_t number, int32_t slot);
/* Times ten renders each way at the size (the last seven) and lowers the
 * run mode to 1 (dropping the context) when the CPU is faster, the GPU
 * renders fail, OpenGL is older than 3.2 or no context is owned. Returns:
 * 0, or 1. */
int kil_pipleline_optimize_runmode(kil_pipeline* pipeline, int32_t width, int32_t height);
/* Returns: 0 with the run mode in *runmode, or 1. */
int kil_pipeline_getrunmode(kil_pipeline* pipeline, int32_t* runmode);
/* Enables or disables the filter at index; the chain is rebuilt at the next
 * compile. Returns: 0, or 1. */
int kil_pipeline_filter_enable(kil_pipeline* pipeline, int32_t index, int32_t on);
/* Draws the left destination layer and then the left layers over it (the
 * shader's "over" with each layer's opacity, at its origin in pixels),
 * copying the result into the left destination's image (texture or CPU
 * pixels); the same for the right side when right_count > 0. Layer images
 * need textures in a context shared with the pipeline's. Returns: 0, or 1
 * without an owned OpenGL context or a left destination. */
int kil_pipeline_composite_render(kil_pipeline* pipeline, kil_pipeline_composite_layer* left, int32_t left_count,
                                  kil_pipeline_composite_layer* right, int32_t right_count,
                                  kil_pipeline_composite_layer* left_destination,
                                  kil_pipeline_composite_layer* right_destination);
/* Returns: 0, or 1 when the pipeline owns no context. */
int kil_pipeline_context_set(kil_pipeline* pipeline);
int kil_pipeline_context_clear(kil_pipeline* pipeline);
/* Names the pipeline in its timing lines. Returns: 0, or 1. */
int kil_pipeline_verbose(kil_pipeline* pipeline, const char* name);

/* An OpenGL image for the description, made in the current context (see
 * kil_pipeline_context_set). With texture given, the image uses that texture
 * name instead of making one; with target given, that texture target.
 * Returns: the image, or null (also for a null pipeline). */
kil_image* kil_pipeline_opengl_texture_create(kil_pipeline* pipeline, const kil_image_intrinsics* desc,
                                              const uint32_t* texture, const uint32_t* target);
/* Destroys an image of kil_pipeline_opengl_texture_create; with keep set its
 * texture is left alive. Returns: 0, or 1. */
int kil_pipeline_opengl_texture_destroy(kil_pipeline* pipeline, kil_image* image, int32_t keep);

/* The process-wide run mode: forced, or probed once by either probe (the
 * first to run decides for the process). */
void kil_force_runmode(kil_filter_runmode runmode);
/* Returns: 2 when an OpenGL context can be made, its vendor is not the
 * "Microsoft Corporation" software renderer and both sizes are below its
 * maximum texture size; else 1. */
int kil_pipeline_suggest_runmode_fast(int32_t width, int32_t height);
/* Returns: the mode a timed test pipeline chooses; yuv, when given and the
 * probe runs, receives whether the implementation has native 4:2:2. */
int kil_pipeline_suggest_runmode(int32_t* yuv);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_PIPELINE_H */
