// The filter pipeline: chains of filters rendered on the CPU over the kcore
// worker pool, with the input and output conversions and the stored images
// of the store, blit, load and output markers.
#define GL_GLEXT_PROTOTYPES 1
#include "kavro/kil/kil_pipeline.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/kcore/kcore_msgq.h"
#include "kavro/kcore/kcore_stopwatch.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_threadpool.h"
#include "kil_pipeline_internal.h"

// The pipeline's operations, in the order callers rely on.
class KilPipelineInterface {
public:
    // The virtual destructor lets kil_pipeline_destroy delete a KilPipelineImpl through the
    // pointer that kil_pipeline_create handed out.
    virtual ~KilPipelineInterface() = default;
    virtual int initialize(kil_opengl_context* shared) = 0;
    virtual int push_back(kil_filter_type type, int32_t* index) = 0;
    virtual int shader_push_back(const char* text, int32_t* program, int32_t* index) = 0;
    virtual int verbose(const char* name) = 0;
    virtual int configure(int32_t index, const char* key, void* value) = 0;
    virtual int clear() = 0;
    virtual int compile() = 0;
    virtual int render(kil_image* input, kil_image* output) = 0;
    virtual int store(int32_t* number) = 0;
    virtual int blit(int32_t number) = 0;
    virtual int load(int32_t number, int32_t slot) = 0;
    virtual int optimize_runmode(int32_t width, int32_t height) = 0;
    virtual int filter_enable(int32_t index, int32_t on) = 0;
    virtual int composite_render(kil_pipeline_composite_layer* left, int32_t left_count,
                                 kil_pipeline_composite_layer* right, int32_t right_count,
                                 kil_pipeline_composite_layer* left_destination,
                                 kil_pipeline_composite_layer* right_destination) = 0;
    virtual int context_set() = 0;
    virtual int context_clear() = 0;
};

namespace {

struct ImageDeleter {
    void operator()(kil_image* image) const { kil_image_destroy(image); }
};
using ImagePtr = std::unique_ptr<kil_image, ImageDeleter>;

// An order code is plain RGBA when the pixels need no conversion.
bool IsPlainRgba(const kil_image_intrinsics& d) {
    // Size and bit depth play no part, so 8-bit and float RGBA both count as plain. A false answer
    // makes pushInputConversion or pushOutputConversion add a conversion filter.
    return d.planar == 0 && d.order == KIL_ORDER_RGBA && d.colormodel == KIL_COLORMODEL_RGB &&
           d.subsampling == KIL_SUBSAMPLING_NONE;
}

// Copies one image's pixels into another of the same layout; images of
// other layouts are left alone.
void CopyPixels(const kil_image* from, kil_image* to) {
    // Null images and planar images end here quietly too, so renderCpu can pass an input that may
    // be null. The copied ranges come from the source's height and width.
    if (!from || !to || from == to || from->planar || to->planar)
        return;
    kil_copy_rows(from, to, 0, from->height, 0, from->width);
}

// buildProgram looks up VertexPosition and VertexTexCoord by these names, and the fragment shaders
// read TexCoord, so a renamed variable has to change in those places as well.
const char kVertexShader[] =
    "#version 150\n\nin vec2 VertexPosition;\nin vec2 VertexTexCoord;\nout vec4 Position;\nout vec2 TexCoord;\n\n"
    "void main()\n{\nTexCoord = VertexTexCoord;\nPosition = vec4(VertexPosition, 0.0, 1.0);\ngl_Position = "
    "Position;\n}\n";

// gpuPush and appendComposite find the TOKEN_ words by exact spelling, so the spelling here has to
// stay equal to theirs. A filter's statements land between the texture read and the write to
// FragColor, where they work on pixel.
const char kFragmentTemplate[] =
    "#version 150\nin vec4 Position;\nin vec2 TexCoord;\nout vec4 FragColor;\nuniform sampler2DRect image;\n"
    "uniform float kWidth;\nuniform float kHeight;\nTOKEN_DELCARE_UNIFORMS\nTOKEN_DELCARE_FUNCTION\n\nvoid main()\n{\n"
    "vec4 pixel = texture2DRect(image, TexCoord);\nTOKEN_INVOKE_FUNCTION\nFragColor = pixel;\n}\n";

// Replaces every occurrence of token, continuing after each insertion.
void ReplaceAll(std::string& text, const std::string& token, const std::string& by) {
    // Resuming behind the inserted text means a replacement that contains its own token cannot
    // loop. When "texture2D(" becomes "texture(", a hit at 10 resumes at 18.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
        text.replace(at, token.size(), by);
}

// The text a GLSL operation writes, in a buffer of the size the filters
// bound their writes to.
template <typename Op>
std::string GlslText(Op op) {
    // The buffer starts zeroed and its last byte is zeroed again after the call. An operation that
    // writes nothing gives an empty string, and one that fills the buffer still ends in a
    // terminator.
    std::vector<char> buffer(KIL_GLSL_BUFFER_SIZE, '\0');
    op(buffer.data());
    buffer.back() = '\0';
    return buffer.data();
}

// The swizzle reading a stored order as RGBA, and the one writing RGBA in it.
std::string ReadSwizzle(uint32_t order) {
    // For an order whose bytes are a, r, g, b this gives "gbar": red is in the second stored
    // component, green in the third, blue in the fourth, alpha in the first. A channel the order
    // lacks reads from 'a'.
    char letters[4];
    toRgbaIndex(order, nullptr, nullptr, nullptr, nullptr, letters);
    std::string s;
    for (char c : letters)
        s += c ? c : 'a';
    return s;
}

std::string WriteSwizzle(uint32_t order) {
    // The letters come in storage order, so bytes a, r, g, b give "argb", which undoes the "gbar"
    // of ReadSwizzle. Letters such as y, u and v become 'a' to keep a valid four-letter swizzle.
    char letters[4];
    fromRgbaIndex(order, nullptr, nullptr, nullptr, nullptr, letters);
    std::string s;
    for (char c : letters)
        s += (c == 'r' || c == 'g' || c == 'b' || c == 'a') ? c : 'a';
    return s;
}

// Needs the OpenGL context current because it calls glDeleteProgram. A null filter or one without
// a program is accepted, and clearing the pointer at the end makes a second call harmless.
void DestroyProgram(kil_filter_tag* filter) {
    kil_opengl_program* program = filter ? filter->program : nullptr;
    if (!program)
        return;
    // The shader pointers live in the program record, so they are read before that record is
    // destroyed.
    kil_opengl_shader* vertex = program->vertex;
    kil_opengl_shader* fragment = program->fragment;
    glDeleteProgram(program->program);
    kil_opengl_program_destroy(program);
    kil_opengl_shader_destroy(vertex);
    kil_opengl_shader_destroy(fragment);
    filter->program = nullptr;
}

struct GlImageDeleter {
    // Letting go of such a pointer ends an OpenGL image, so it has to happen while the context is
    // still current. composite_render and renderGpu order their last steps around this.
    void operator()(kil_image* image) const { kil_opengl_image_destroy(image); }
};
using GlImagePtr = std::unique_ptr<kil_image, GlImageDeleter>;

}  // namespace

// The frame buffer of GPU renders with its full-size quad.
struct KilFrameBuffer {
    // The width and height are the size the quad's texture coordinates were computed for.
    // frameBufferFor compares them to decide whether the objects can be used again.
    GLuint frameBuffer = 0, positionBuffer = 0, texCoordBuffer = 0, vertexArray = 0;
    int32_t width = 0, height = 0;
};

class KilPipelineImpl : public KilPipelineInterface {
public:
    // A mode other than OpenGL becomes CPU. The two formats are copied, so the caller's structures
    // need not outlive this call; a null format means that side gets no conversion.
    KilPipelineImpl(kil_filter_runmode mode, const kil_image_intrinsics* input, const kil_image_intrinsics* output)
        : runMode(mode == KIL_RUNMODE_OPENGL ? KIL_RUNMODE_OPENGL : KIL_RUNMODE_CPU) {
        if (input)
            inputFormat = std::make_unique<kil_image_intrinsics>(*input);
        if (output)
            outputFormat = std::make_unique<kil_image_intrinsics>(*output);
    }

    ~KilPipelineImpl() override {
        // The CPU filters need no context, but the GPU filters, programs and frame buffer do. That
        // is why the context is destroyed after destroyGpu and not before.
        destroyFilters(cpuList);
        if (makeCurrent()) {
            destroyGpu();
            releaseCurrent();
        }
        if (ownsContext && glContext)
            kil_opengl_context_destroy(glContext);
        // The pool goes before the row manager, because runRows configured the pool's job with the
        // row manager as its argument.
        if (threadPool)
            kcore_threadpool_destroy(threadPool);
        if (rowManager) {
            kil_threadpool_rowmgr_deinit(rowManager);
            kil_threadpool_rowmgr_destroy(rowManager);
        }
        kcore_stopwatch_destroy(stopwatch);
    }

    // Can be called again: an existing context, pool or stopwatch is kept. A context set earlier
    // by adoptContext is kept as well, since glContext is then no longer null.
    int initialize(kil_opengl_context* shared) override {
        if (runMode == KIL_RUNMODE_OPENGL && !glContext) {
            // Set even if the creation below yields null. makeCurrent then answers false and
            // renders run on the CPU, while context_clear can tell that the context is missing.
            ownsContext = true;
            glContext = kil_opengl_context_create(shared);
        }
        threadCount = kcore_cpuid_cpucount();
        // The count is held between 1 and 8: a report of 0 gives 1 worker, and 12 processors give
        // 8.
        threadCount = threadCount < 1 ? 1 : threadCount > 8 ? 8 : threadCount;
        if (!threadPool) {
            threadPool = kcore_threadpool_create();
            rowManager = kil_threadpool_rowmgr_create();
            if (!threadPool || !rowManager || kcore_threadpool_init(threadPool, threadCount, nullptr) != 0)
                return static_cast<int>(kil_err(KIL_FAILURE, "error creating workers in KilPipelineImpl::initialize"));
        }
        if (!stopwatch) {
            stopwatch = kcore_stopwatch_create();
            kcore_stopwatch(stopwatch, KCORE_STOPWATCH_CALIBRATE);
        }
        return KIL_SUCCESS;
    }

    // Adds a filter to the CPU list and, when an owned context can be made current, a twin to the
    // GPU list. The output conversion is removed first so that the new filter lands before it;
    // compile appends it again.
    int push_back(kil_filter_type type, int32_t* index) override {
        compiled = false;
        dropOutputConversion();
        int status = pushInputConversion();
        if (status != KIL_SUCCESS)
            return status;
        // Taken after the input conversion was pushed, so the first filter of a pipeline with a
        // converted input gets index 1 and not 0. This is the number configure, filter_enable,
        // blit and load expect.
        if (index)
            *index = static_cast<int32_t>(cpuList.size());
        status = privatePush(type);
        if (status != KIL_SUCCESS) {
            pendingKeys.clear();
            return status;
        }
        int gpu = KIL_SUCCESS;
        if (makeCurrent()) {
            gpu = gpuPush(type);
            gpu |= releaseCurrent() ? KIL_SUCCESS : KIL_FAILURE;
        }
        // The pending keys are meant for one push, so they are dropped here and also on the
        // failure path above. Both the CPU filter and its GPU twin have received them by now.
        pendingKeys.clear();
        return gpu;
    }

    int shader_push_back(const char* text, int32_t* program, int32_t* index) override {
        // The caller's text goes behind these declarations, so it must not declare them again.
        // gpuPush uses the result in place of kFragmentTemplate and still replaces tokens found in
        // it.
        shaderText = std::string(
                         "    #version 150\n    in vec4 Position;\n    in vec2 TexCoord;\n"
                         "    out vec4 FragColor;\n    uniform sampler2DRect image;\n"
                         "    uniform float kWidth;\n    uniform float kHeight;\n") +
                     (text ? text : "");
        if (program)
            *program = 0;  // stays 0 when no program is built (no OpenGL context)
        // gpuPush writes the program name through this pointer. An input conversion pushed on the
        // way writes its own name first, and the shader's push then overwrites it.
        shaderProgramOut = program;
        int status = push_back(KIL_FILTER_SHADER, index);
        shaderProgramOut = nullptr;
        return status;
    }

    int verbose(const char* name_text) override {
        name = name_text ? name_text : "";
        timing = false;
        return KIL_SUCCESS;
    }

    int configure(int32_t index, const char* key, void* value) override {
        // Index -1 addresses the filter that is pushed next. The value is kept as a bare pointer,
        // so what it points to must stay alive until that push, and a repeated key replaces the
        // earlier value.
        if (index == -1) {
            if (key)
                pendingKeys[key] = value;
            return KIL_SUCCESS;
        }
        if (index < -1 || static_cast<size_t>(index) >= cpuList.size())
            return KIL_FAILURE;
        // Statuses are combined with a bitwise or throughout this class, which relies on
        // KIL_SUCCESS being zero: one failure is enough to make the result non-zero.
        int status = KIL_SUCCESS;
        // The GPU list is empty when there is no owned context, hence the separate bound. Both
        // twins get the same setting so that either render path behaves alike.
        if (static_cast<size_t>(index) < gpuList.size())
            status |= kil_filter_configure(gpuList[static_cast<size_t>(index)], key, value);
        return status | kil_filter_configure(cpuList[static_cast<size_t>(index)], key, value);
    }

    int clear() override {
        // This list borrows its pointers from cpuList, so it is emptied before the filters are
        // destroyed.
        compiledCpu.clear();
        int status = destroyFilters(cpuList);
        if (makeCurrent()) {
            destroyGpu();
            releaseCurrent();
        }
        // The map is keyed by filter address. Entries left behind could match a later filter that
        // happens to be allocated at the same address.
        storeIndex.clear();
        outputConversion = nullptr;
        compiled = false;
        return status;
    }

    int compile() override {
        if (compiled)
            return KIL_SUCCESS;
        // A push has normally added the input conversion already. The call here covers a pipeline
        // without filters, where the conversions are the whole chain.
        int status = pushInputConversion();
        status |= pushOutputConversion();
        if (makeCurrent()) {
            status |= compileGpu();
            status |= releaseCurrent() ? KIL_SUCCESS : KIL_FAILURE;
        }
        // Rebuilt from scratch: only the enabled filters, when any is off.
        compiledCpu.clear();
        bool disabled = false;
        for (kil_filter_tag* f : cpuList)
            disabled = disabled || f->enable != 1;
        // With nothing disabled the compiled list stays empty, which renderCpu takes as the sign
        // to run cpuList directly. Just the value 1 counts as enabled.
        if (disabled)
            for (kil_filter_tag* f : cpuList)
                if (f->enable == 1)
                    compiledCpu.push_back(f);
        compiled = true;
        return status;
    }

    // Compiles when needed, then renders on the GPU if an owned context can be made current and on
    // the CPU if not. The input may be null, for chains that produce their own pixels; the output
    // may not.
    int render(kil_image* input, kil_image* output) override {
        if (!output)
            return static_cast<int>(kil_err(KIL_FAILURE, "images NULL in KilPipelineImpl::render"));
        int compiling = compiled ? KIL_SUCCESS : compile();
        failureText = nullptr;
        if (makeCurrent()) {
            // A failed compile skips the GPU render, leaving the output as it was.
            if (compiling == KIL_SUCCESS)
                renderGpu(input, output);
            releaseCurrent();
        } else {
            renderCpu(input, output);
        }
        // The steps after a failure recorded their own successes: the
        // failure stays the last error, while render answers 0.
        if (failureText)
            kil_err(KIL_FAILURE, failureText);
        return KIL_SUCCESS;
    }

    // The number handed back is the filter's position in cpuList. With an input conversion at 0
    // and one filter at 1, a store gets 2, and blit(2) or load(2, slot) then refers to the image
    // it keeps.
    int store(int32_t* number) override { return push_back(KIL_FILTER_STORE, number); }

    // The blit filter takes the stored image as its input in place of the previous pass's result;
    // number has to come from an earlier store in the same chain.
    int blit(int32_t number) override {
        int32_t index = 0;
        int status = push_back(KIL_FILTER_BLIT, &index);
        return status | configure(index, "src_image", &number);
    }

    // On the CPU, slot 1 supplies the "bg" image and slot 2 the "mask" image of the passes that
    // follow. On the GPU, slot is the texture unit the stored image is bound to.
    int load(int32_t number, int32_t slot) override {
        int32_t index = 0;
        int status = push_back(KIL_FILTER_LOAD, &index);
        status |= configure(index, "src_image", &number);
        return status | configure(index, "src_index", &slot);
    }

    int optimize_runmode(int32_t width, int32_t height) override {
        // A CPU pipeline has nothing to compare. An OpenGL one renders the current chain both ways
        // at the given size and keeps the faster mode.
        if (runMode == KIL_RUNMODE_CPU)
            return KIL_SUCCESS;
        kil_image_intrinsics d;
        std::memset(&d, 0, sizeof d);
        kil_initialize_intrinsics(&d);
        d.width = width;
        d.height = height;
        d.channels = 4;
        d.order = KIL_ORDER_BGRA;
        ImagePtr in(kil_image_create(&d)), out(kil_image_create(&d));
        if (!in || !out)
            return static_cast<int>(kil_err(KIL_FAILURE, "images NULL in KilPipelineImpl::render"));
        int status = compiled ? KIL_SUCCESS : compile();
        if (!makeCurrent()) {
            runMode = KIL_RUNMODE_CPU;
            return status;
        }
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // A null extension string leaves the flag false. kil_pipeline_native_yuv reports this
        // flag, so it answers 0 until this point has been reached.
        nativeYuv = extensions && std::strstr(extensions, "422_pixels");
        if (kil_opengl_version() < 3.2) {
            releaseCurrent();
            runMode = KIL_RUNMODE_CPU;
            return status;
        }
        // Timed renders reset and read the same stopwatch that timeRenders measures with, so
        // timing is switched off during the comparison and put back afterwards.
        bool saved = timing;
        timing = false;
        int gpu = KIL_SUCCESS;
        double gpuSeconds = timeRenders([&] { gpu |= renderGpu(in.get(), out.get()); });
        releaseCurrent();
        if (gpu != KIL_SUCCESS) {
            runMode = KIL_RUNMODE_CPU;
            timing = saved;
            // Neither makeCurrent nor render looks at runMode. Dropping the context is what
            // actually sends the following renders to the CPU.
            dropContext();
            return KIL_SUCCESS;
        }
        int cpu = KIL_SUCCESS;
        double cpuSeconds = timeRenders([&] { cpu |= renderCpu(in.get(), out.get()); });
        // The CPU has to be strictly faster to win: with 0.02 seconds on both sides the GPU mode
        // and its context stay.
        if (cpuSeconds < gpuSeconds) {
            runMode = KIL_RUNMODE_CPU;
            dropContext();
            std::printf("KIL runmode=CPU, CPU=%f GPU=%f\n", cpuSeconds, gpuSeconds);
        } else {
            std::printf("KIL runmode=GPU, CPU=%f GPU=%f\n", cpuSeconds, gpuSeconds);
        }
        timing = saved;
        return cpu;
    }

    int filter_enable(int32_t index, int32_t on) override {
        int status = configure(index, "enable", &on);
        // Both compiled lists were derived from the old enable flags. They are emptied and
        // compiled is reset, so the next render builds them again; the GPU list needs the context
        // because its composites own programs.
        compiledCpu.clear();
        if (makeCurrent()) {
            clearCompiledGpu();
            releaseCurrent();
        }
        compiled = false;
        return status;
    }

    // Blends the left layers into the left destination and, when there are right layers and a
    // right image, the right ones into the right destination. Both stacks share one render texture
    // and a frame buffer sized for the left image.
    int composite_render(kil_pipeline_composite_layer* left, int32_t leftCount, kil_pipeline_composite_layer* right,
                         int32_t rightCount, kil_pipeline_composite_layer* leftDst,
                         kil_pipeline_composite_layer* rightDst) override {
        // makeCurrent is tested last, so when the destination is missing the function returns
        // without having made a context current.
        if (!leftDst || !leftDst->image || !makeCurrent())
            return KIL_FAILURE;
        if (timing && stopwatch)
            kcore_stopwatch(stopwatch, KCORE_STOPWATCH_RESET | KCORE_STOPWATCH_START);
        kil_image* target = leftDst->image;
        // The blending program is built on first use and kept for later calls until destroyGpu
        // removes it.
        if (!compositeFilter && makeCompositeFilter(target) != KIL_SUCCESS) {
            releaseCurrent();
            return KIL_FAILURE;
        }
        bool fresh = frameBufferFor(target->width, target->height);
        (void)fresh;
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->frameBuffer);
        glViewport(0, 0, target->width, target->height);
        glBindVertexArray(frameBuffer->vertexArray);
        kil_image_intrinsics d;
        kil_image_get_intrinsics(target, &d);
        GlImagePtr render(kil_opengl_image_create(&d));
        if (render) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, render->texture, 0);
            compositeStack(render.get(), leftDst, left, leftCount);
            if (rightCount > 0 && rightDst && rightDst->image)
                compositeStack(render.get(), rightDst, right, rightCount);
        }
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The render texture is released here by hand. Left to the end of the function, it would
        // be deleted after releaseCurrent, with no context current.
        render.reset();
        // Other contexts read the destination next: its commands finish here,
        // while this context is still current.
        glFinish();
        releaseCurrent();
        if (timing && stopwatch)
            std::printf("kil-GPU pipeline=%s renderer=%.1fms\n", name.c_str(),
                        kcore_stopwatch(stopwatch, KCORE_STOPWATCH_READ) * 1000.0);
        return KIL_SUCCESS;
    }

    // This succeeds just for a context the pipeline owns, since makeCurrent refuses an adopted
    // one. Callers use it before working with textures through createTexture and deleteTexture.
    int context_set() override { return makeCurrent() ? KIL_SUCCESS : KIL_FAILURE; }
    int context_clear() override {
        // A pipeline that was to own a context but has none reports a failure. A CPU pipeline or
        // one with an adopted context clears the thread's current context and succeeds.
        if (ownsContext && !glContext)
            return KIL_FAILURE;
        kil_opengl_context_make_current(nullptr);
        return KIL_SUCCESS;
    }

    // Uses a context that stays the caller's: no OpenGL step is taken by
    // this pipeline and the context outlives it.
    int adoptContext(kil_opengl_context* context) {
        // An owned context is destroyed before it is replaced. With ownsContext false afterwards,
        // makeCurrent answers false, so renders take the CPU path and the destructor leaves the
        // context alone.
        if (ownsContext && glContext)
            kil_opengl_context_destroy(glContext);
        glContext = context;
        ownsContext = false;
        return KIL_SUCCESS;
    }

    // An OpenGL image for the description in the current context. A given
    // texture name is used instead of making one; a given target replaces
    // the image's.
    kil_image* createTexture(const kil_image_intrinsics* desc, const uint32_t* texture, const uint32_t* target) {
        // With a texture name supplied, just the image record is made and the name is filled in
        // below. In neither case does this function make a context current itself.
        kil_image* image = texture ? kil_opengl_image_just_intrinsics_create(desc) : kil_opengl_image_create(desc);
        if (!image)
            return nullptr;
        if (texture)
            image->texture = *texture;
        if (target)
            image->target = *target;
        return image;
    }

    // Destroys the image; with keep set its texture survives.
    int deleteTexture(kil_image* image, bool keep) {
        if (!image)
            return static_cast<int>(kil_err(KIL_FAILURE, "NULL object in kil_pipeline_opengl_texture_destroy()"));
        // Zeroing the names before the image is destroyed cuts the link to the textures, so the
        // caller goes on using them and has to delete them. Planar images carry one name per
        // plane.
        if (keep) {
            image->texture = 0;
            if (image->planar)
                for (uint32_t& plane : image->plane_texture)
                    plane = 0;
        }
        kil_opengl_image_destroy(image);
        return KIL_SUCCESS;
    }

    kil_filter_runmode getRunMode() const { return runMode; }
    bool hasNativeYuvFormat() const { return nativeYuv; }

private:
    int destroyFilters(std::vector<kil_filter_tag*>& list) {
        int status = KIL_SUCCESS;
        // The loop goes on after a failure so that the remaining filters are destroyed too, and
        // the list is emptied whatever the outcome.
        for (kil_filter_tag* f : list)
            status |= kil_filter_destroy(f);
        list.clear();
        if (status != KIL_SUCCESS)
            kil_err(KIL_FAILURE, "kil_filter_destroy in KilPipelineImpl::destroyFilters");
        return status;
    }

    int privatePush(kil_filter_type type) {
        kil_filter_tag* filter = kil_filter_create(type);
        if (!filter)
            return static_cast<int>(kil_err(KIL_FAILURE, "NULL filter in KilPipelineImpl::push_back"));
        // conversionFormat is set just while a conversion filter is being pushed. Format and
        // pending keys are applied before the prepare call, so that it sees the finished settings.
        if (conversionFormat)
            kil_filter_configure(filter, "format", const_cast<kil_image_intrinsics*>(conversionFormat));
        for (auto& [key, value] : pendingKeys)
            kil_filter_configure(filter, key.c_str(), value);
        if (kil_filter_prepare(filter, KIL_RUNMODE_CPU) != KIL_SUCCESS) {
            kil_filter_destroy(filter);
            return static_cast<int>(kil_err(KIL_FAILURE, "error in KilPipelineImpl::push_back"));
        }
        // The size is read before the filter is appended, so it equals the filter's index. Filters
        // of all types are recorded, though afterPass looks up just the stores.
        storeIndex[filter] = static_cast<int32_t>(cpuList.size());
        cpuList.push_back(filter);
        return KIL_SUCCESS;
    }

    // Conversion of the input before the first filter, while the chain is
    // empty; the input format is hidden meanwhile so that it is not
    // converted again.
    int pushInputConversion() {
        // A chain that already has filters passes through here unchanged, which lets both
        // push_back and compile call this without adding the conversion twice.
        if (!cpuList.empty() || !inputFormat || IsPlainRgba(*inputFormat))
            return KIL_SUCCESS;
        // The local pointer keeps the format alive while conversionFormat borrows it. There is no
        // return before it is moved back, so a failed push restores it as well.
        std::unique_ptr<kil_image_intrinsics> format = std::move(inputFormat);
        conversionFormat = format.get();
        int status = pushBoth(format->planar ? KIL_FILTER_PLANAR_TO_RGBA : KIL_FILTER_INTERLEAVE_TO_RGBA);
        conversionFormat = nullptr;
        inputFormat = std::move(format);
        return status;
    }

    // Conversion of the result after the last filter: pushed once, and taken
    // out again when a filter is pushed after it.
    int pushOutputConversion() {
        // outputConversion marks that the conversion is already in place. It is set after a
        // successful push, when the new filter is the last of cpuList.
        if (outputConversion || !outputFormat || IsPlainRgba(*outputFormat))
            return KIL_SUCCESS;
        conversionFormat = outputFormat.get();
        int status = pushBoth(outputFormat->planar ? KIL_FILTER_PLANAR_FROM_RGBA : KIL_FILTER_INTERLEAVE_FROM_RGBA);
        conversionFormat = nullptr;
        if (status == KIL_SUCCESS)
            outputConversion = cpuList.back();
        return status;
    }

    void dropOutputConversion() {
        // Does nothing unless the conversion is the last filter, which is the state compile leaves
        // behind.
        if (!outputConversion || cpuList.empty() || cpuList.back() != outputConversion)
            return;
        // The map entry goes first because it is keyed by the pointer that is destroyed next.
        // compiledCpu may still hold that pointer, but push_back has reset compiled, so compile
        // rebuilds the list before a render reads it.
        storeIndex.erase(outputConversion);
        kil_filter_destroy(outputConversion);
        cpuList.pop_back();
        outputConversion = nullptr;
        // With 3 filters in both lists, cpuList is down to 2 here and the GPU list's third is the
        // conversion's twin. Without a context the GPU list is empty and the test fails.
        if (gpuList.size() > cpuList.size() && makeCurrent()) {
            // The compiled chain may borrow the filter about to be destroyed, so it is emptied
            // first.
            clearCompiledGpu();
            DestroyProgram(gpuList.back());
            kil_filter_destroy(gpuList.back());
            gpuList.pop_back();
            releaseCurrent();
        }
    }

    // A conversion goes into both lists, as a push does.
    int pushBoth(kil_filter_type type) {
        // The CPU push comes first, and a failure there keeps the GPU list from receiving a filter
        // without a twin.
        int status = privatePush(type);
        if (status == KIL_SUCCESS && makeCurrent()) {
            status |= gpuPush(type);
            releaseCurrent();
        }
        return status;
    }

    // Ten renders; the last seven are timed. Returns: their seconds.
    template <typename Fn>
    double timeRenders(Fn render) {
        if (!stopwatch) {
            stopwatch = kcore_stopwatch_create();
            kcore_stopwatch(stopwatch, KCORE_STOPWATCH_CALIBRATE);
        }
        // The first three rounds do the one-time work, such as building the frame buffer or the
        // CPU temporaries, before the clock starts. renderGpu ends in glFinish, so its time covers
        // finished drawing.
        for (int n = 0; n < 10; ++n) {
            if (n == 3)
                kcore_stopwatch(stopwatch, KCORE_STOPWATCH_RESET | KCORE_STOPWATCH_START);
            render();
        }
        return kcore_stopwatch(stopwatch, KCORE_STOPWATCH_READ);
    }

    // Gives up the owned context and everything made in it.
    void dropContext() {
        // The GPU objects are destroyed while their context can still be made current. With
        // glContext null, makeCurrent answers false from then on.
        if (makeCurrent()) {
            destroyGpu();
            releaseCurrent();
        }
        if (ownsContext && glContext)
            kil_opengl_context_destroy(glContext);
        glContext = nullptr;
        ownsContext = false;
    }

    // ---- OpenGL ----

    // The layer-blending program: "over" with the layer's opacity, at the
    // layer's origin, in the destination's channel order; a premultiplied
    // layer's colours are weighted by the opacity alone.
    int makeCompositeFilter(const kil_image* destination) {
        std::string text =
            "#version 150\nin vec4 Position;\nin vec2 TexCoord;\nout vec4 FragColor;\nuniform sampler2DRect image;\n"
            "uniform sampler2DRect bgTexture;\nuniform float opacity;\nuniform float premultiplied;\nuniform vec2 origin;\n\n"
            "void main()\n{\n"
            "vec4 bg = texture2DRect(bgTexture, TexCoord).SWIZZLE_RGBA;\n"
            "vec4 fg = texture2DRect(image, TexCoord-origin).SWIZZLE_RGBA;\nfg.a *= opacity;\n"
            "FragColor.rgb = bg.rgb*(1.0-fg.a) + fg.rgb*mix(fg.a, opacity, premultiplied);\nFragColor.a = bg.a;\n"
            "FragColor = FragColor.RGBA_SWIZZLE;\n}\n";
        if (destination->target == GL_TEXTURE_2D)
            ReplaceAll(text, "sampler2DRect", "sampler2D");
        // Both swizzles are filled in here from the destination's order. buildProgram replaces the
        // same words from the pipeline's formats, and finds none left in this text.
        ReplaceAll(text, "SWIZZLE_RGBA", ReadSwizzle(destination->order));
        ReplaceAll(text, "RGBA_SWIZZLE", WriteSwizzle(destination->order));
        compositeFilter = kil_filter_create(KIL_FILTER_BLENDCOMPOSITE2D);
        if (!compositeFilter || buildProgram(compositeFilter, text, 0) != KIL_SUCCESS) {
            // buildProgram hangs the program on the filter before attaching and linking, so
            // DestroyProgram can free one that was left half built.
            DestroyProgram(compositeFilter);
            kil_filter_destroy(compositeFilter);
            compositeFilter = nullptr;
            return KIL_FAILURE;
        }
        GLuint name = compositeFilter->program->program;
        glUseProgram(name);
        // The background is read from unit 0 and the layer from unit 1, as compositeStack binds
        // them. This overrides unit 0, which buildProgram gave to "image".
        glUniform1i(glGetUniformLocation(name, "bgTexture"), 0);
        glUniform1i(glGetUniformLocation(name, "image"), 1);
        opacityUniform = glGetUniformLocation(name, "opacity");
        premultipliedUniform = glGetUniformLocation(name, "premultiplied");
        originUniform = glGetUniformLocation(name, "origin");
        glUseProgram(0);
        return KIL_SUCCESS;
    }

    // Draws the destination layer and then the layers over the render
    // target (which is also the background the shader reads), and copies
    // the result into the destination's image.
    void compositeStack(kil_image* render, kil_pipeline_composite_layer* destination,
                        kil_pipeline_composite_layer* layers, int32_t count) {
        // With no layers the destination's image is left as it is, without a copy or a clear.
        if (count <= 0)
            return;
        // The shader passes the background's alpha through unchanged. For an order that keeps
        // alpha in the last component, clearing it to 1 therefore makes the result opaque.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_RECTANGLE, render->texture);
        kil_filter_tag* f = compositeFilter;
        glUseProgram(f->program->program);
        glBindBuffer(GL_ARRAY_BUFFER, frameBuffer->positionBuffer);
        glVertexAttribPointer(static_cast<GLuint>(f->position_attrib), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, frameBuffer->texCoordBuffer);
        glVertexAttribPointer(static_cast<GLuint>(f->texcoord_attrib), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(static_cast<GLuint>(f->position_attrib));
        glEnableVertexAttribArray(static_cast<GLuint>(f->texcoord_attrib));
        static const float kBorder[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Round -1 draws the destination's own image with its own opacity and origin, so the
        // layers land on its present content. The layers follow in array order, later ones on top.
        for (int32_t n = -1; n < count; ++n) {
            const kil_pipeline_composite_layer& layer = n < 0 ? *destination : layers[n];
            if (!layer.image)
                continue;
            glUniform1f(opacityUniform, static_cast<float>(layer.opacity));
            glUniform1f(premultipliedUniform, layer.premultiplied ? 1.0f : 0.0f);
            // The shader subtracts the origin from the coordinate: with origin (10, 20), target
            // position (10, 20) reads the layer's corner at (0, 0).
            glUniform2f(originUniform, static_cast<float>(layer.origin_x), static_cast<float>(layer.origin_y));
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_RECTANGLE, layer.image->texture);
            // Outside the layer the texture read returns the all-zero border. That gives an alpha
            // of 0, so the background stays as it was there. These settings belong to the layer's
            // texture and remain on it after the draw.
            glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
            glTexParameterfv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_BORDER_COLOR, kBorder);
            glActiveTexture(GL_TEXTURE0);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            // The next draw reads what this one wrote.
            glTextureBarrier();
        }
        glDisableVertexAttribArray(static_cast<GLuint>(f->position_attrib));
        glDisableVertexAttribArray(static_cast<GLuint>(f->texcoord_attrib));
        glUseProgram(0);
        kil_image* out = destination->image;
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // A destination with a texture gets the result by a copy inside the GPU; one with just CPU
        // pixels has it read back.
        if (out->texture) {
            glBindTexture(GL_TEXTURE_RECTANGLE, out->texture);
            glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, out->width, out->height);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        } else if (out->data) {
            readBack(out);
        }
    }

    bool makeCurrent() const {
        // An adopted context fails the first test, so the GPU branches that ask here are skipped
        // for it. Success has to be paired with releaseCurrent.
        return ownsContext && glContext && kil_opengl_context_make_current(glContext) == KIL_SUCCESS;
    }

    bool releaseCurrent() const {
        // This clears the current context even if none was set, and the answer tells just whether
        // the pipeline has a context.
        kil_opengl_context_make_current(nullptr);
        return glContext != nullptr;
    }

    // The context must be current, since programs and buffers are deleted. The lists and pointers
    // are left empty, so the GPU side can be built up again or destroyed a second time.
    void destroyGpu() {
        // clearCompiledGpu reads the type of filters it borrows from gpuList, so it has to run
        // before the loop below destroys them.
        clearCompiledGpu();
        if (compositeFilter) {
            DestroyProgram(compositeFilter);
            kil_filter_destroy(compositeFilter);
            compositeFilter = nullptr;
        }
        for (kil_filter_tag* f : gpuList) {
            DestroyProgram(f);
            kil_filter_destroy(f);
        }
        gpuList.clear();
        deleteFrameBuffer();
    }

    // Empties the compiled GPU chain; the composites it made are its own.
    void clearCompiledGpu() {
        // Composite entries were created by appendComposite and belong to this list. The others
        // are owned by gpuList and are merely dropped from it.
        for (kil_filter_tag* f : compiledGpu)
            if (f->type == KIL_FILTER_COMPOSITE) {
                DestroyProgram(f);
                kil_filter_destroy(f);
            }
        compiledGpu.clear();
    }

    // Builds the GPU twin of a filter: it receives the same format and pending keys as in
    // privatePush, then its GLSL pieces are put into the template and compiled. The caller must
    // have made the context current.
    int gpuPush(kil_filter_type type) {
        kil_filter_tag* filter = kil_filter_create(type);
        if (!filter)
            return static_cast<int>(kil_err(KIL_FAILURE, "NULL filter in KilPipelineImpl::push_back"));
        if (conversionFormat)
            kil_filter_configure(filter, "format", const_cast<kil_image_intrinsics*>(conversionFormat));
        for (auto& [key, value] : pendingKeys)
            kil_filter_configure(filter, key.c_str(), value);
        std::string text = type == KIL_FILTER_SHADER ? shaderText : kFragmentTemplate;
        // Index 0 is used for a filter that has a program to itself. appendComposite passes the
        // member's position instead, to tell the members of one shader apart.
        ReplaceAll(text, "TOKEN_DELCARE_UNIFORMS",
                   GlslText([&](char* b) { return filter->declare_glsl_uniforms(filter, 0, b); }));
        ReplaceAll(text, "TOKEN_DELCARE_FUNCTION",
                   GlslText([&](char* b) { return filter->declare_glsl_function(filter, b); }));
        ReplaceAll(text, "TOKEN_INVOKE_FUNCTION",
                   GlslText([&](char* b) { return filter->invoke_glsl_function(filter, 0, b); }));
        if (buildProgram(filter, text, 0) != KIL_SUCCESS) {
            DestroyProgram(filter);
            kil_filter_destroy(filter);
            return static_cast<int>(kil_err(KIL_FAILURE, "error in KilPipelineImpl::push_back"));
        }
        // Set during shader_push_back alone; this is how the caller learns the name of the
        // program.
        if (shaderProgramOut && filter->program)
            *shaderProgramOut = static_cast<int32_t>(filter->program->program);
        gpuList.push_back(filter);
        return KIL_SUCCESS;
    }

    int buildProgram(kil_filter_tag* filter, std::string text, int32_t index) {
        if (!filter)
            return static_cast<int>(kil_err(KIL_FAILURE, "NULL object in makeGlslProgram()"));
        kil_filter_prepare(filter, KIL_RUNMODE_OPENGL);
        // Reading follows the input's order, or the output's when there is no input format. While
        // an input conversion is being pushed, inputFormat is moved away and the second choice
        // applies.
        const kil_image_intrinsics* order_of = inputFormat ? inputFormat.get() : outputFormat.get();
        ReplaceAll(text, "SWIZZLE_RGBA", ReadSwizzle(order_of ? order_of->order : KIL_ORDER_RGBA));
        ReplaceAll(text, "RGBA_SWIZZLE", WriteSwizzle(outputFormat ? outputFormat->order : KIL_ORDER_RGBA));
        // The version 150 shaders use the overloaded texture() for all sampler types. The opening
        // bracket is part of the search word, so "texture2D(" does not match inside
        // "texture2DRect(".
        for (const char* old : {"texture1D(", "texture2D(", "texture3D(", "texture2DRect("})
            ReplaceAll(text, old, "texture(");
        kil_opengl_shader* vertex = kil_opengl_shader_create(KIL_SHADER_VERTEX);
        if (!vertex || kil_opengl_shader_string(vertex, kVertexShader) != KIL_SUCCESS) {
            kil_opengl_shader_destroy(vertex);
            return static_cast<int>(kil_err(KIL_FAILURE, "error creating vertex shader in makeGlslProgram()"));
        }
        kil_opengl_shader* fragment = kil_opengl_shader_create(KIL_SHADER_FRAGMENT);
        if (!fragment || kil_opengl_shader_string(fragment, text.c_str()) != KIL_SUCCESS) {
            kil_opengl_shader_destroy(vertex);
            kil_opengl_shader_destroy(fragment);
            return static_cast<int>(kil_err(KIL_FAILURE, "error creating fragment shader in makeGlslProgram()"));
        }
        kil_opengl_program* program = kil_opengl_program_create();
        if (!program) {
            kil_opengl_shader_destroy(vertex);
            kil_opengl_shader_destroy(fragment);
            return static_cast<int>(kil_err(KIL_FAILURE, "error creating program in makeGlslProgram()"));
        }
        // Up to here a failure frees the shaders on the spot. From here on the program hangs on
        // the filter, and gpuPush and makeCompositeFilter call DestroyProgram when this function
        // fails.
        filter->program = program;
        if (kil_opengl_program_attach(program, vertex) != KIL_SUCCESS)
            return static_cast<int>(kil_err(KIL_FAILURE, "error attaching vertex shader in makeGlslProgram()"));
        if (kil_opengl_program_attach(program, fragment) != KIL_SUCCESS)
            return static_cast<int>(kil_err(KIL_FAILURE, "error attaching fragment shader in makeGlslProgram()"));
        if (kil_opengl_program_link(program) != KIL_SUCCESS)
            return static_cast<int>(kil_err(KIL_FAILURE, "error linking program in makeGlslProgram()"));
        filter->position_attrib = -1;
        filter->texcoord_attrib = -1;
        filter->attribs_bound = 0;
        GLuint name = program->program;
        // glUniform calls act on the program in use, so it is selected for the setup below,
        // including the filter's own initialiser, and deselected at the end.
        glUseProgram(name);
        // The four plane samplers take units 1 to 4, matching drawPass, which binds the plane of
        // channel c to unit 1 + c.
        if (filter->type == KIL_FILTER_PLANAR_TO_RGBA) {
            const char* samplers[4] = {"image_r", "image_g", "image_b", "image_a"};
            for (int k = 0; k < 4; ++k)
                glUniform1i(glGetUniformLocation(name, samplers[k]), k + 1);
        }
        glUniform1i(glGetUniformLocation(name, "image"), 0);
        filter->width_uniform = glGetUniformLocation(name, "kWidth");
        filter->height_uniform = glGetUniformLocation(name, "kHeight");
        filter->position_attrib = glGetAttribLocation(name, "VertexPosition");
        filter->texcoord_attrib = glGetAttribLocation(name, "VertexTexCoord");
        int32_t unit = 4;
        int status =
            filter->initialize_glsl_uniforms ? filter->initialize_glsl_uniforms(filter, name, index, &unit) : 0;
        glUseProgram(0);
        return status == KIL_SUCCESS ? static_cast<int>(kil_err(KIL_SUCCESS, "")) : status;
    }

    // Fuses runs of filters into composite passes by their GLSL class.
    int compileGpu() {
        clearCompiledGpu();
        // Fewer than two filters leave nothing to fuse. An empty compiled list makes renderGpu run
        // gpuList as it stands.
        if (gpuList.size() < 2)
            return KIL_SUCCESS;
        int status = KIL_SUCCESS;
        bool disabled = false;
        std::vector<kil_filter_tag*> group;
        bool open = false;
        // Ends the current group: one filter goes into the chain with its own program, two or more
        // become a composite, and an empty group adds nothing.
        auto close = [&]() {
            if (group.size() == 1)
                compiledGpu.push_back(group.front());
            else if (group.size() > 1)
                status |= appendComposite(group);
            group.clear();
            open = false;
        };
        for (kil_filter_tag* f : gpuList) {
            // A disabled filter is left out without closing the group, so its neighbours can still
            // be fused.
            if (f->enable != 1) {
                disabled = true;
                continue;
            }
            // Class 0 joins or starts a group, while classes 1 and 2 can just start one. Classes
            // 0, 0, 1, 0 give a composite of the first two, then the third alone, then the fourth:
            // three passes for four filters.
            if (f->glsl_class == 0) {
                group.push_back(f);
                open = true;
            } else if ((f->glsl_class == 1 || f->glsl_class == 2) && !open) {
                group.push_back(f);
                open = true;
            } else {
                close();
                compiledGpu.push_back(f);
            }
        }
        close();
        // If nothing was left out and nothing was fused, the list equals gpuList and is dropped.
        // With a disabled filter it is kept even without a composite, because gpuList still
        // contains that filter.
        if (!disabled && compiledGpu.size() >= gpuList.size())
            clearCompiledGpu();
        return status;
    }

    int appendComposite(const std::vector<kil_filter_tag*>& members) {
        kil_filter_tag* composite = kil_filter_create(KIL_FILTER_COMPOSITE);
        if (!composite)
            return KIL_FAILURE;
        std::string uniforms, functions, invocations;
        std::vector<kil_filter_type> declared;
        for (size_t i = 0; i < members.size(); ++i) {
            kil_filter_tag* m = members[i];
            int32_t index = static_cast<int32_t>(i);
            uniforms += GlslText([&](char* b) { return m->declare_glsl_uniforms(m, index, b); });
            // GLSL does not allow a function to be defined twice, so it is emitted once per filter
            // type. Three members of types A, B, A give three sets of uniforms, two functions and
            // three invocations.
            if (std::find(declared.begin(), declared.end(), m->type) == declared.end()) {
                declared.push_back(m->type);
                functions += GlslText([&](char* b) { return m->declare_glsl_function(m, b); });
            }
            invocations += GlslText([&](char* b) { return m->invoke_glsl_function(m, index, b); });
        }
        std::vector<kil_filter_tag*> list(members);
        kil_filter_composite_add(composite, list.data(), static_cast<int32_t>(list.size()));
        std::string text = kFragmentTemplate;
        ReplaceAll(text, "TOKEN_DELCARE_UNIFORMS", uniforms);
        ReplaceAll(text, "TOKEN_DELCARE_FUNCTION", functions);
        ReplaceAll(text, "TOKEN_INVOKE_FUNCTION", invocations);
        int status = buildProgram(composite, text, 0);
        kil_filter_prepare(composite, KIL_RUNMODE_OPENGL);
        // The composite is added even if its program failed to build, so that clearCompiledGpu
        // finds and frees it. The returned status makes render skip the GPU pass.
        compiledGpu.push_back(composite);
        return status;
    }

    void deleteFrameBuffer() {
        // Without a frame buffer no OpenGL call is made; otherwise the context must be current.
        if (!frameBuffer)
            return;
        glDeleteFramebuffers(1, &frameBuffer->frameBuffer);
        glDeleteBuffers(1, &frameBuffer->positionBuffer);
        glDeleteBuffers(1, &frameBuffer->texCoordBuffer);
        glDeleteVertexArrays(1, &frameBuffer->vertexArray);
        frameBuffer.reset();
    }

    bool frameBufferFor(int32_t width, int32_t height) {
        // Rectangle textures are addressed in pixels, so the quad's coordinates depend on the
        // size. The same size reuses the objects, and another size rebuilds them.
        if (frameBuffer && frameBuffer->width == width && frameBuffer->height == height)
            return false;
        deleteFrameBuffer();
        frameBuffer = std::make_unique<KilFrameBuffer>();
        frameBuffer->width = width;
        frameBuffer->height = height;
        glGenFramebuffers(1, &frameBuffer->frameBuffer);
        glGenVertexArrays(1, &frameBuffer->vertexArray);
        glBindVertexArray(frameBuffer->vertexArray);
        const float positions[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        // The lower left corner (-1, -1) is paired with texture position (0, 0) and the upper
        // right with (w, h). Row 0 of the source therefore lands in row 0 of the target, and
        // passes do not flip the picture.
        const float coords[8] = {0, h, 0, 0, w, h, w, 0};
        glGenBuffers(1, &frameBuffer->positionBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, frameBuffer->positionBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
        glGenBuffers(1, &frameBuffer->texCoordBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, frameBuffer->texCoordBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof coords, coords, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(0);
        return true;
    }

    // Draws one filter's pass from in into the attached texture.
    void drawPass(kil_filter_tag* filter, kil_image* in, bool fresh) {
        GLuint name = filter->program ? filter->program->program : 0;
        glUseProgram(name);
        if (in && in->planar) {
            int channel[4];
            // Each plane goes to the unit of the channel it holds. With planes in the order b, g,
            // r, plane 0 is channel 2 and goes to unit 3, where image_b reads. An unknown letter
            // falls back to the plane's own number.
            fromRgbaIndex(in->order, &channel[0], &channel[1], &channel[2], &channel[3], nullptr);
            for (int p = 0; p < in->channels && p < 4; ++p) {
                glActiveTexture(GL_TEXTURE1 + static_cast<GLenum>(channel[p] < 0 ? p : channel[p]));
                glBindTexture(GL_TEXTURE_RECTANGLE, in->plane_texture[p]);
            }
            glActiveTexture(GL_TEXTURE0);
        } else if (in) {
            glActiveTexture(GL_TEXTURE0);
            // An image that does not name a target is bound as a rectangle texture.
            glBindTexture(in->target ? in->target : GL_TEXTURE_RECTANGLE, in->texture);
        }
        // Runs after the program is selected and the input is bound, and before the quad is drawn.
        kil_filter_run(filter);
        (void)fresh;
        // The attribute pointers belong to the vertex array: set for each
        // program, as programs may place the attributes differently.
        glBindBuffer(GL_ARRAY_BUFFER, frameBuffer->positionBuffer);
        glVertexAttribPointer(static_cast<GLuint>(filter->position_attrib), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, frameBuffer->texCoordBuffer);
        glVertexAttribPointer(static_cast<GLuint>(filter->texcoord_attrib), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        // The location is -1 when the shader has no use for the uniform. The values are the size
        // of the frame buffer, which is the output's size.
        if (filter->width_uniform >= 0)
            glUniform1f(filter->width_uniform, static_cast<float>(frameBuffer->width));
        if (filter->height_uniform >= 0)
            glUniform1f(filter->height_uniform, static_cast<float>(frameBuffer->height));
        filter->attribs_bound = 1;
        glEnableVertexAttribArray(static_cast<GLuint>(filter->position_attrib));
        glEnableVertexAttribArray(static_cast<GLuint>(filter->texcoord_attrib));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glUseProgram(0);
        glDisableVertexAttribArray(static_cast<GLuint>(filter->position_attrib));
        glDisableVertexAttribArray(static_cast<GLuint>(filter->texcoord_attrib));
    }

    // Reads colour attachment 0 into the output's CPU pixels.
    int readBack(kil_image* output) {
        GLenum type = output->bitdepth == 8    ? GL_UNSIGNED_BYTE
                      : output->bitdepth == 16 ? GL_UNSIGNED_SHORT
                      : output->bitdepth == 32 ? GL_FLOAT
                                               : 0;
        if (type != 0 && output->planar)
            return readBackPlanes(output, type);
        // A one-channel output takes the alpha channel.
        GLenum format = output->channels == 4   ? GL_RGBA
                        : output->channels == 3 ? GL_RGB
                        : output->channels == 1 ? GL_ALPHA
                                                : 0;
        if (type == 0 || format == 0 || output->planar || output->pixelstride <= 0)
            return fail("output format not supported in KilPipelineImpl::renderGpu");
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // The default alignment of 4 would pad rows: five 8-bit RGB pixels take 15 bytes and would
        // be written as 16.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        int32_t width = output->width;
        if (output->subsampling == 1 || output->subsampling == 4)
            width /= 2;
        // OpenGL counts the row length in pixels, not bytes: a row stride of 2560 bytes with 4
        // bytes per pixel gives 640. The check above keeps the divisor positive. The setting is
        // reset after the read because it persists in the context.
        glPixelStorei(GL_PACK_ROW_LENGTH, output->rowstride / output->pixelstride);
        glReadPixels(0, 0, width, output->height, format, type, output->data);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return KIL_SUCCESS;
    }

    // Plane i of a planar output is channel i of the render target; the
    // second and third planes are halved across for 4:2:2 and both ways for
    // 4:2:0.
    int readBackPlanes(kil_image* output, GLenum type) {
        static const GLenum kChannel[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        if (output->subsampling > 2)
            return fail("output format not supported in KilPipelineImpl::renderGpu");
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int i = 0; i < output->channels && i < 4; ++i) {
            // A plane without memory is skipped and the remaining ones are still read.
            if (!output->planes[i])
                continue;
            int32_t width = output->width, height = output->height;
            // For a 640x480 output in 4:2:0, planes 1 and 2 are read as 320x240 and planes 0 and 3
            // in full. The read starts at (0, 0), so the last pass must have placed the reduced
            // planes in that corner.
            if (i == 1 || i == 2) {
                if (output->subsampling >= 1)
                    width /= 2;
                if (output->subsampling == 2)
                    height /= 2;
            }
            glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(output->plane_rowlength[i]));
            glReadPixels(0, 0, width, height, kChannel[i], type, output->planes[i]);
        }
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return KIL_SUCCESS;
    }

    // The context must be current for the whole call, including the return, when the local image
    // pointers delete their textures. Passes draw into temporaries, and the output is filled from
    // the last one at the end.
    int renderGpu(kil_image* input, kil_image* output) {
        if (timing && stopwatch)
            kcore_stopwatch(stopwatch, KCORE_STOPWATCH_RESET | KCORE_STOPWATCH_START);
        const std::vector<kil_filter_tag*>& chain = compiledGpu.empty() ? gpuList : compiledGpu;
        int failure = KIL_SUCCESS;
        GlImagePtr uploaded;
        kil_image* source = input;
        // An input that already has a texture, whole or per plane, is used directly. One with just
        // CPU pixels is uploaded into an image that lives until the function returns.
        if (input && !input->texture && input->plane_texture[0] == 0) {
            kil_image_intrinsics d;
            kil_image_get_intrinsics(input, &d);
            uploaded.reset(kil_opengl_image_create(&d));
            if (!uploaded || kil_opengl_copy_cpu_to_gpu(input, uploaded.get()) != KIL_SUCCESS)
                failure |= fail("error uploading the input in KilPipelineImpl::renderGpu");
            source = uploaded.get();
        }
        kil_image_intrinsics temp = temporaryFormat(output);
        GlImagePtr a(kil_opengl_image_create(&temp));
        // A single pass writes to the first temporary; the second is needed from two passes on.
        GlImagePtr b(chain.size() >= 2 ? kil_opengl_image_create(&temp) : nullptr);
        if (!a || (chain.size() >= 2 && !b))
            return fail("textures NULL in KilPipelineImpl::renderGpu");
        bool fresh = frameBufferFor(output->width, output->height);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->frameBuffer);
        glViewport(0, 0, output->width, output->height);
        glBindVertexArray(frameBuffer->vertexArray);
        // Holds the images of this render's store filters by number and is emptied on return, so a
        // stored image does not carry over to the next render.
        std::map<int32_t, GlImagePtr> stored;
        kil_image* previous = source;
        kil_image* last = source;
        for (size_t k = 0; k < chain.size() && failure == KIL_SUCCESS; ++k) {
            kil_filter_tag* filter = chain[k];
            // The passes alternate so that none reads the texture it draws into: the source goes
            // to a, a to b, b to a again.
            kil_image* out = k % 2 == 0 ? a.get() : b.get();
            kil_image* in = previous;
            if (filter->type == KIL_FILTER_BLIT) {
                auto found = stored.find(filter->src_image);
                if (found == stored.end()) {
                    failure |= fail("error: blit cannot find stored image");
                    break;
                }
                in = found->second.get();
            }
            if (in)
                kil_filter_configure(filter, "input", in);
            kil_filter_configure(filter, "output", out);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, out->texture, 0);
            drawPass(filter, in, fresh);
            if (filter->type == KIL_FILTER_OUTPUT) {
                auto found = stored.find(filter->src_image);
                if (found == stored.end() || !filter->dst_img)
                    failure |= fail("error: output cannot find stored image");
                else if (filter->dst_img->data)
                    kil_opengl_copy_gpu_to_cpu(found->second.get(), filter->dst_img);
            } else if (filter->type == KIL_FILTER_LOAD) {
                auto found = stored.find(filter->src_image);
                if (found == stored.end()) {
                    failure |= fail("error: load cannot find stored image");
                } else {
                    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(filter->src_index));
                    glBindTexture(GL_TEXTURE_RECTANGLE, found->second->texture);
                    glActiveTexture(GL_TEXTURE0);
                }
            } else if (filter->type == KIL_FILTER_STORE) {
                // A fused or shortened chain shifts the loop counter, so the number is looked up
                // in gpuList instead.
                int32_t position = cpuPosition(filter);
                GlImagePtr copy(kil_opengl_image_create(&temp));
                if (!copy || position < 0) {
                    failure |= fail("error: cannot allocate store image");
                } else {
                    glReadBuffer(GL_COLOR_ATTACHMENT0);
                    glBindTexture(GL_TEXTURE_RECTANGLE, copy->texture);
                    // The store keeps a copy, since two passes later its temporary is drawn over.
                    glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, output->width, output->height);
                    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
                    stored[position] = std::move(copy);
                }
            }
            previous = out;
            last = out;
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(0);
        // With no filters nothing has been attached yet. Attaching the source itself lets the
        // transfers below read it as if it were a result.
        if (failure == KIL_SUCCESS && chain.empty() && last)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, last->texture, 0);
        // The attachment of the last pass is still in place here. An output with both CPU pixels
        // and a texture gets both filled, and after a failure neither is written.
        if (failure == KIL_SUCCESS && (output->data || (output->planar && output->planes[0])))
            failure |= readBack(output);
        if (failure == KIL_SUCCESS && output->texture) {
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            glBindTexture(GL_TEXTURE_RECTANGLE, output->texture);
            glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, output->width, output->height);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
        // Waits for the drawing and copies to finish, so the output can be read as soon as the
        // call returns.
        glFinish();
        kil_opengl_swap_buffers(glContext);
        if (timing && stopwatch) {
            double ms = kcore_stopwatch(stopwatch, KCORE_STOPWATCH_READ) * 1000.0;
            std::printf("kil-GPU pipeline=%s total=%.1fms upload=%.1fms shader=%.1fms download=%.1fms #passes=%d\n",
                        name.c_str(), ms, 0.0, ms, 0.0, static_cast<int>(chain.size()));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return failure;
    }

    // The CPU list position of a GPU-list filter (the number a store files
    // its image under).
    int32_t cpuPosition(const kil_filter_tag* filter) const {
        // Filters are pushed to both lists in step, so the index in this list is also the number
        // that push_back handed out for the store.
        for (size_t i = 0; i < gpuList.size(); ++i)
            if (gpuList[i] == filter)
                return static_cast<int32_t>(i);
        return -1;
    }

    kil_image_intrinsics temporaryFormat(const kil_image* output) const {
        // The temporaries take their size and data type from the output but have four channels
        // whatever the output has. The other fields keep the defaults of
        // kil_initialize_intrinsics.
        kil_image_intrinsics d;
        std::memset(&d, 0, sizeof d);
        kil_initialize_intrinsics(&d);
        d.height = output->height;
        d.width = output->width;
        d.channels = 4;
        d.datatype = output->datatype;
        return d;
    }

    // Runs one filter over its rows on the pool (inline without one).
    void runRows(kil_filter_tag* filter) {
        if (threadPool && rowManager) {
            kil_threadpool_rowmgr_init(rowManager, filter);
            kcore_threadpool_configure(threadPool, kil_threadpool_rowmgr_job, rowManager);
            kcore_threadpool_start(threadPool, nullptr);
            // The wait is needed because the next pass reads these pixels and sets up the same row
            // manager again.
            kcore_threadpool_wait(threadPool);
            return;
        }
        // This path serves a pipeline that was not given a pool, such as one set up through
        // adoptContext alone. Rows run one by one over the full width.
        int32_t height = 0, width = 0;
        kil_filter_get_size(filter, &height, &width);
        for (int32_t row = 0; row < height; ++row)
            kil_filter_run_ex(filter, row, row + 1, 0, width);
    }

    int renderCpu(kil_image* input, kil_image* output) {
        if (timing && stopwatch)
            kcore_stopwatch(stopwatch, KCORE_STOPWATCH_RESET | KCORE_STOPWATCH_START);
        const std::vector<kil_filter_tag*>& chain = compiledCpu.empty() ? cpuList : compiledCpu;
        kil_image_intrinsics temp = temporaryFormat(output);
        // The last pass writes straight into the output, so two passes need one temporary and
        // three or more need two. Four passes go source to a, a to b, b to a, a to output.
        kil_image* a = chain.size() >= 2 ? cpuTemporary(0, temp) : nullptr;
        kil_image* b = chain.size() >= 3 ? cpuTemporary(1, temp) : nullptr;
        ImagePtr sourceCopy;
        kil_image* source = input;
        bool firstInPlace = chain.empty() || chain.front()->in_place;
        // A filter that does not work in place could read pixels it has already overwritten when
        // input and output are the same image, so it reads from a copy.
        if (input == output && !firstInPlace) {
            kil_image_intrinsics d;
            kil_image_get_intrinsics(input, &d);
            sourceCopy.reset(kil_image_create(&d));
            CopyPixels(input, sourceCopy.get());
            source = sourceCopy.get();
        } else if (firstInPlace && input != output) {
            // An in-place filter expects its pixels in the destination already. For an empty chain
            // this copy is the whole render.
            CopyPixels(input, output);
        }
        int failure = KIL_SUCCESS;
        if ((chain.size() >= 2 && !a) || (chain.size() >= 3 && !b))
            failure = fail("error allocating temporary images in renderCpu");
        kil_image* previous = source;
        for (size_t k = 0; k < chain.size(); ++k) {
            kil_filter_tag* filter = chain[k];
            kil_image* out = k + 1 == chain.size() ? output : (k % 2 == 0 ? a : b);
            kil_image* in = previous;
            if (filter->type == KIL_FILTER_BLIT) {
                auto found = storedImages.find(filter->src_image);
                if (found == storedImages.end()) {
                    failure |= fail("error: blit cannot find stored image");
                    in = nullptr;
                } else {
                    in = found->second.get();
                }
            }
            // Images put into the slots by a load filter go to the passes after it, until the
            // render ends or another load fills the same slot.
            if (layers.count(1))
                kil_filter_configure(filter, "bg", layers[1]);
            if (layers.count(2))
                kil_filter_configure(filter, "mask", layers[2]);
            if (in)
                kil_filter_configure(filter, "input", in);
            kil_filter_configure(filter, "output", out);
            // After a failure the loop still goes through the remaining filters, but no more rows
            // are run and no marker acts.
            if (failure == KIL_SUCCESS)
                runRows(filter);
            if (failure == KIL_SUCCESS)
                failure |= afterPass(filter, out, temp);
            previous = out;
        }
        if (timing && stopwatch) {
            double ms = kcore_stopwatch(stopwatch, KCORE_STOPWATCH_READ) * 1000.0;
            std::printf("kil-CPU  pipeline=%s  renderer=%.1fms #passes=%d\n", name.c_str(), ms,
                        static_cast<int>(chain.size()));
        }
        // The layers point into the stored images, so both are emptied together, on failure as
        // well as on success.
        storedImages.clear();
        layers.clear();
        return failure;
    }

    // The CPU render's temporary image n, kept from render to render while
    // the layout stays the same: fresh pages cost a fault each on first use.
    kil_image* cpuTemporary(int n, const kil_image_intrinsics& d) {
        ImagePtr& slot = cpuTemporaries[n];
        const kil_image* t = slot.get();
        // A missing image or a difference in one of these fields makes a new one. The pixels of
        // the previous render are not cleared, so a pass has to write the area that is read later.
        if (!t || t->width != d.width || t->height != d.height || t->channels != d.channels ||
            t->datatype != d.datatype || t->planar != d.planar || t->subsampling != d.subsampling ||
            t->order != d.order || t->colormodel != d.colormodel)
            slot.reset(kil_image_create(&d));
        return slot.get();
    }

    // Records a failure of this render (text: a string constant).
    int fail(const char* text) {
        // The first text is kept, as later failures tend to follow from it; render reports it once
        // more at the end. The pointer outlives this call, hence the need for a constant.
        if (!failureText)
            failureText = text;
        return static_cast<int>(kil_err(KIL_FAILURE, text));
    }

    // What the markers do once their pass has run.
    int afterPass(kil_filter_tag* filter, kil_image* out, const kil_image_intrinsics& temp) {
        if (filter->type == KIL_FILTER_OUTPUT) {
            auto found = storedImages.find(filter->src_image);
            if (found == storedImages.end() || !filter->dst_img)
                return fail("error: output cannot find stored image");
            CopyPixels(found->second.get(), filter->dst_img);
        } else if (filter->type == KIL_FILTER_LOAD) {
            auto found = storedImages.find(filter->src_image);
            if (found == storedImages.end())
                return fail("error: load cannot find stored image");
            // The map borrows the image, which stays in storedImages until the end of the render.
            layers[filter->src_index] = found->second.get();
        } else if (filter->type == KIL_FILTER_STORE) {
            // The number comes from the filter's address, not from its place in the running chain,
            // so disabled filters before it do not change it.
            auto position = storeIndex.find(filter);
            if (position == storeIndex.end())
                return fail("error: store cannot find mapping");
            ImagePtr copy(kil_image_create(&temp));
            if (!copy)
                return fail("error: cannot allocate store image");
            // A copy is needed because out is a temporary that a later pass overwrites, or the
            // output itself.
            CopyPixels(out, copy.get());
            storedImages[position->second] = std::move(copy);
        }
        return KIL_SUCCESS;
    }

    // The mode that was asked for or found faster. The choice in render depends on makeCurrent,
    // not on this field.
    kil_filter_runmode runMode;
    kil_opengl_context* glContext = nullptr;
    // True also when creating the context failed, in which case glContext is null. Code that
    // destroys the context tests both.
    bool ownsContext = false;
    std::vector<kil_filter_tag*> gpuList;      // owned, with their programs
    std::vector<kil_filter_tag*> compiledGpu;  // borrowed, but for the composites it made
    std::unique_ptr<KilFrameBuffer> frameBuffer;
    kil_filter_tag* compositeFilter = nullptr;  // owned, with its program
    int32_t opacityUniform = -1, premultipliedUniform = -1, originUniform = -1;
    kil_threadpool_rowmgr* rowManager = nullptr;
    kcore_threadpool* threadPool = nullptr;
    int32_t threadCount = 1;
    struct kcore_stopwatch* stopwatch = nullptr;
    // Reset by a push, by clear and by filter_enable, and set by compile; it tells whether the
    // compiled lists still fit the filters.
    bool compiled = false;
    std::unique_ptr<kil_image_intrinsics> inputFormat, outputFormat;
    const kil_image_intrinsics* conversionFormat = nullptr;  // borrowed during a conversion push
    std::vector<kil_filter_tag*> cpuList;                    // owned
    std::vector<kil_filter_tag*> compiledCpu;                // borrowed
    kil_filter_tag* outputConversion = nullptr;              // the last of cpuList while present
    bool timing = false;
    // Maps a CPU filter to its position in cpuList, which is the number under which afterPass
    // files a stored image.
    std::map<kil_filter_tag*, int32_t> storeIndex;
    std::map<int32_t, ImagePtr> storedImages;  // emptied after every render
    ImagePtr cpuTemporaries[2];                // kept between CPU renders
    std::map<int32_t, kil_image*> layers;      // borrowed from storedImages
    bool nativeYuv = false;
    // Settings made with index -1, waiting for the next push. The pointers belong to the caller.
    std::map<std::string, void*> pendingKeys;
    std::string name = "Pipeline";
    std::string shaderText;
    int32_t* shaderProgramOut = nullptr;  // the caller's, during shader_push_back
    const char* failureText = nullptr;    // the first failure of the render in progress
};

// ---- flat functions ----

namespace {

// Shared null check of the flat functions: a null pipeline records the given text as the error and
// fn is not called.
template <typename Fn>
int WithPipeline(kil_pipeline* pipeline, const char* null_text, Fn fn) {
    if (!pipeline)
        return static_cast<int>(kil_err(KIL_FAILURE, null_text));
    return fn(*pipeline);
}

}  // namespace

extern "C" {

kil_pipeline* kil_pipeline_create(kil_filter_runmode runmode, const kil_image_intrinsics* input,
                                  const kil_image_intrinsics* output) {
    // The caller owns the result and returns it through kil_pipeline_destroy. The functions below
    // that cast to KilPipelineImpl rely on pipelines being made here.
    return new (std::nothrow) KilPipelineImpl(runmode, input, output);
}

int kil_pipeline_initialize(kil_pipeline* p, kil_opengl_context* shared) {
    return WithPipeline(p, "NULL object in kil_pipeline_initialize()",
                        [&](kil_pipeline& q) { return q.initialize(shared); });
}

int kil_pipeline_initialize_from_context(kil_pipeline* p, kil_opengl_context* context) {
    // adoptContext is not part of the interface, hence the cast. No worker pool is created on this
    // path, so rows run inline unless kil_pipeline_initialize is called too.
    return WithPipeline(p, "NULL object in kil_pipeline_initialize_from_context()",
                        [&](kil_pipeline& q) { return static_cast<KilPipelineImpl&>(q).adoptContext(context); });
}

int kil_pipeline_destroy(kil_pipeline* p) {
    if (!p)
        return static_cast<int>(kil_err(KIL_FAILURE, "NULL object in kil_pipeline_destroy()"));
    delete p;
    return KIL_SUCCESS;
}

int kil_pipeline_filter_push_back(kil_pipeline* p, kil_filter_type type, int32_t* index) {
    return WithPipeline(p, "NULL object in kil_pipeline_filter_push_back()",
                        [&](kil_pipeline& q) { return q.push_back(type, index); });
}

int kil_pipeline_shader_push_back(kil_pipeline* p, const char* text, int32_t* program, int32_t* index) {
    return WithPipeline(p, "NULL object in kil_pipeline_shader_push_back()",
                        [&](kil_pipeline& q) { return q.shader_push_back(text, program, index); });
}

int kil_pipeline_filter_configure(kil_pipeline* p, int32_t index, const char* key, void* value) {
    return WithPipeline(p, "NULL object in kil_pipeline_filter_configure()",
                        [&](kil_pipeline& q) { return q.configure(index, key, value); });
}

int kil_pipeline_filter_clear(kil_pipeline* p) {
    return WithPipeline(p, "NULL object in kil_pipeline_filter_clear()", [](kil_pipeline& q) { return q.clear(); });
}

int kil_pipeline_filter_compile(kil_pipeline* p) {
    return WithPipeline(p, "NULL object in kil_pipeline_filter_compile()", [](kil_pipeline& q) { return q.compile(); });
}

int kil_pipeline_render(kil_pipeline* p, kil_image* input, kil_image* output) {
    return WithPipeline(p, "NULL object in kil_pipeline_render()",
                        [&](kil_pipeline& q) { return q.render(input, output); });
}

int kil_pipeline_filter_store(kil_pipeline* p, int32_t* number) {
    return WithPipeline(p, "NULL object in kil_pipeline_filter_store()",
                        [&](kil_pipeline& q) { return q.store(number); });
}

int kil_pipeline_filter_blit(kil_pipeline* p, int32_t number) {
    return WithPipeline(p, "NULL object in kil_pipeline_filter_blit()",
                        [&](kil_pipeline& q) { return q.blit(number); });
}

int kil_pipeline_filter_load(kil_pipeline* p, int32_t number, int32_t slot) {
    return WithPipeline(p, "NULL object in kil_pipeline_filter_load()",
                        [&](kil_pipeline& q) { return q.load(number, slot); });
}

int kil_pipleline_optimize_runmode(kil_pipeline* p, int32_t width, int32_t height) {
    return WithPipeline(p, "NULL object in kil_pipleline_optimize_runmode()",
                        [&](kil_pipeline& q) { return q.optimize_runmode(width, height); });
}

int kil_pipeline_getrunmode(kil_pipeline* p, int32_t* runmode) {
    return WithPipeline(p, "NULL object in kil_pipeline_getrunmode()", [&](kil_pipeline& q) {
        // A null pointer is accepted: nothing is written and the call still succeeds.
        if (runmode)
            *runmode = static_cast<KilPipelineImpl&>(q).getRunMode();
        return KIL_SUCCESS;
    });
}

int kil_pipeline_native_yuv(kil_pipeline* p) {
    // A null pipeline answers 0 without recording an error, since the result is a plain yes or no
    // and not a status.
    return p && static_cast<KilPipelineImpl*>(p)->hasNativeYuvFormat() ? 1 : 0;
}

int kil_pipeline_filter_enable(kil_pipeline* p, int32_t index, int32_t on) {
    return WithPipeline(p, "NULL object in kil_pipeline_filter_enable()",
                        [&](kil_pipeline& q) { return q.filter_enable(index, on); });
}

int kil_pipeline_composite_render(kil_pipeline* p, kil_pipeline_composite_layer* left, int32_t left_count,
                                  kil_pipeline_composite_layer* right, int32_t right_count,
                                  kil_pipeline_composite_layer* left_destination,
                                  kil_pipeline_composite_layer* right_destination) {
    return WithPipeline(p, "NULL object in kil_pipeline_composite_render()", [&](kil_pipeline& q) {
        return q.composite_render(left, left_count, right, right_count, left_destination, right_destination);
    });
}

int kil_pipeline_context_set(kil_pipeline* p) {
    return WithPipeline(p, "NULL object in kil_pipeline_context_set()",
                        [](kil_pipeline& q) { return q.context_set(); });
}

int kil_pipeline_context_clear(kil_pipeline* p) {
    return WithPipeline(p, "NULL object in kil_pipeline_context_clear()",
                        [](kil_pipeline& q) { return q.context_clear(); });
}

int kil_pipeline_verbose(kil_pipeline* p, const char* name) {
    return WithPipeline(p, "NULL object in kil_pipeline_verbose()", [&](kil_pipeline& q) { return q.verbose(name); });
}

kil_image* kil_pipeline_opengl_texture_create(kil_pipeline* p, const kil_image_intrinsics* desc,
                                              const uint32_t* texture, const uint32_t* target) {
    // Unlike the functions that go through WithPipeline, this one returns null for a null pipeline
    // without recording an error.
    if (!p)
        return nullptr;
    return static_cast<KilPipelineImpl*>(p)->createTexture(desc, texture, target);
}

int kil_pipeline_opengl_texture_destroy(kil_pipeline* p, kil_image* image, int32_t keep) {
    return WithPipeline(p, "NULL object in kil_pipeline_opengl_texture_destroy()", [&](kil_pipeline& q) {
        // A non-zero keep lets the texture outlive the image record, which suits images made
        // around a texture the caller supplied.
        return static_cast<KilPipelineImpl&>(q).deleteTexture(image, keep != 0);
    });
}

}  // extern "C"
