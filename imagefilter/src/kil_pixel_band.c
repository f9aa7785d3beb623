/* Checks shared by the CPU runs of the pixel-wise filters. */
#define GL_GLEXT_PROTOTYPES 1
#include "kil_pixel_band.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>

/* Checks a filter's images and clips the requested band before a CPU run, chooses CPU or OpenGL
   execution from the filter's run mode, and holds small helpers for uniforms, channel orders and
   texture borders. kil_band_run_ex hands its bounds on unclipped, so a CPU function has to call
   kil_band_prepare before it addresses pixels. kil_band_side_fits compares against the band that
   call fills, so it is valid only after a successful prepare. */
static int32_t element_size(const kil_image* image) {
    if (image->channels == 0 || image->pixelstride % image->channels != 0)
        return 0;
    int32_t size = image->pixelstride / image->channels;
    /* A stride of 8 over 4 channels gives 2; 12 over 4 gives 3, which becomes 0 so that callers
       reject it. */
    return size == 1 || size == 2 || size == 4 ? size : 0;
}

static int32_t clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

int kil_band_prepare(const kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1,
                     int needs_four, const kil_band_texts* texts, kil_band* band) {
    const kil_image* in = filter ? filter->input : NULL;
    kil_image* out = filter ? filter->output : NULL;
    if (!in || !out || !in->data || !out->data)
        return (int)kil_err(KIL_FAILURE, texts->null_image);
    /* The output may be larger: the band is clipped to the input's size below, which then lies
       inside both images. */
    if (out->width < in->width || out->height < in->height)
        return (int)kil_err(KIL_FAILURE, texts->smaller);
    int32_t element = element_size(in);
    /* Both images are read and written in the input's element type. */
    if (element == 0 || element_size(out) != element)
        return (int)kil_err(KIL_FAILURE, texts->stride);
    /* The pixel-wise filters address four elements per pixel: a pixel with
     * fewer would be read and written past its row. */
    if (needs_four && (in->channels != 4 || out->channels != 4))
        return (int)kil_err(KIL_FAILURE, texts->channels ? texts->channels : texts->stride);
    band->in = in;
    band->out = out;
    band->element = element;
    band->row0 = clamp(row0, 0, in->height);
    /* The lower limit is row0, so a reversed range becomes empty: rows 90 to 40 of 100 become 90
       to 90. */
    band->row1 = clamp(row1, band->row0, in->height);
    band->col0 = clamp(col0, 0, in->width);
    band->col1 = clamp(col1, band->col0, in->width);
    return KIL_SUCCESS;
}

int kil_band_side_fits(const kil_band* band, const kil_image* side) {
    return side && side->data && side->width >= band->in->width && side->height >= band->in->height &&
           side->channels == 4 && element_size(side) == band->element;
}

int kil_band_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1, kil_band_cpu_fn cpu,
                    int (*opengl)(kil_filter_tag* filter), const char* null_text) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, null_text);
    if (filter->runmode == KIL_RUNMODE_CPU)
        return cpu(filter, row0, row1, col0, col1);
    if (filter->runmode == KIL_RUNMODE_OPENGL)
        return opengl(filter);
    return (int)kil_err(KIL_SUCCESS, "");
}

int32_t kil_glsl_location(uint32_t program, const char* format, int32_t index) {
    char name[64];
    snprintf(name, sizeof name, format, index);
    /* Gives -1 when the program has no active uniform of that name. */
    return glGetUniformLocation(program, name);
}

void kil_order_positions(uint32_t order, int pos[4]) {
    int channel[4];
    fromRgbaIndex(order, &channel[0], &channel[1], &channel[2], &channel[3], NULL);
    for (int k = 0; k < 4; ++k)
        pos[k] = -1;
    /* Going backwards lets the lowest position win for a repeated channel: {0, 1, 0, 3} gives pos
       {0, 1, -1, 3}. */
    for (int position = 3; position >= 0; --position)
        if (channel[position] >= 0)
            pos[channel[position]] = position;
}

const float kil_opaque_black[4] = {0.0f, 0.0f, 0.0f, 1.0f};

void kil_clamp_to_border(uint32_t target, const float border[4]) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    /* Reads four floats from border. */
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
}
