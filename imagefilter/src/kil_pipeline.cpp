// The filter pipeline: chains of filters rendered on the CPU over the kcore
// worker pool, with the input and output conversions and the stored images
// of the store, blit, load and output markers.
#include "kavro/kil/kil_pipeline.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/kcore/kcore_msgq.h"
#include "kavro/kcore/kcore_stopwatch.h"
#include "kavro/kil/kil_threadpool.h"

// The pipeline's operations, in the order callers rely on.
class KilPipelineInterface {
public:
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
    return d.planar == 0 && d.order == KIL_ORDER_RGBA && d.colormodel == KIL_COLORMODEL_RGB &&
           d.subsampling == KIL_SUBSAMPLING_NONE;
}

// Copies one image's pixels into another of the same layout; images of
// other layouts are left alone.
void CopyPixels(const kil_image* from, kil_image* to) {
    if (!from || !to || from == to || from->planar || to->planar)
        return;
    kil_copy_rows(from, to, 0, from->height, 0, from->width);
}

}  // namespace

class KilPipelineImpl : public KilPipelineInterface {
public:
    KilPipelineImpl(kil_filter_runmode mode, const kil_image_intrinsics* input, const kil_image_intrinsics* output)
        : runMode(mode == KIL_RUNMODE_OPENGL ? KIL_RUNMODE_OPENGL : KIL_RUNMODE_CPU) {
        if (input)
            inputFormat = std::make_unique<kil_image_intrinsics>(*input);
        if (output)
            outputFormat = std::make_unique<kil_image_intrinsics>(*output);
    }

    ~KilPipelineImpl() override {
        destroyFilters(cpuList);
        if (threadPool)
            kcore_threadpool_destroy(threadPool);
        if (rowManager) {
            kil_threadpool_rowmgr_deinit(rowManager);
            kil_threadpool_rowmgr_destroy(rowManager);
        }
        kcore_stopwatch_destroy(stopwatch);
    }

    int initialize(kil_opengl_context* shared) override {
        (void)shared;  // no OpenGL renderer: nothing to share
        threadCount = kcore_cpuid_cpucount();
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

    int push_back(kil_filter_type type, int32_t* index) override {
        compiled = false;
        dropOutputConversion();
        int status = pushInputConversion();
        if (status != KIL_SUCCESS)
            return status;
        if (index)
            *index = static_cast<int32_t>(cpuList.size());
        status = privatePush(type);
        pendingKeys.clear();
        return status;
    }

    int shader_push_back(const char* text, int32_t* program, int32_t* index) override {
        shaderText = std::string(
                         "    #version 150\n    in vec4 Position;\n    in vec2 TexCoord;\n"
                         "    out vec4 FragColor;\n    uniform sampler2DRect image;\n"
                         "    uniform float kWidth;\n    uniform float kHeight;\n") +
                     (text ? text : "");
        if (program)
            *program = 0;  // no program without an OpenGL context
        return push_back(KIL_FILTER_SHADER, index);
    }

    int verbose(const char* name_text) override {
        name = name_text ? name_text : "";
        timing = false;
        return KIL_SUCCESS;
    }

    int configure(int32_t index, const char* key, void* value) override {
        if (index == -1) {
            if (key)
                pendingKeys[key] = value;
            return KIL_SUCCESS;
        }
        if (index < -1 || static_cast<size_t>(index) >= cpuList.size())
            return KIL_FAILURE;
        return kil_filter_configure(cpuList[static_cast<size_t>(index)], key, value);
    }

    int clear() override {
        compiledCpu.clear();
        int status = destroyFilters(cpuList);
        storeIndex.clear();
        outputConversion = nullptr;
        compiled = false;
        return status;
    }

    int compile() override {
        if (compiled)
            return KIL_SUCCESS;
        int status = pushInputConversion();
        status |= pushOutputConversion();
        // Rebuilt from scratch: only the enabled filters, when any is off.
        compiledCpu.clear();
        bool disabled = false;
        for (kil_filter_tag* f : cpuList)
            disabled = disabled || f->enable != 1;
        if (disabled)
            for (kil_filter_tag* f : cpuList)
                if (f->enable == 1)
                    compiledCpu.push_back(f);
        compiled = true;
        return status;
    }

    int render(kil_image* input, kil_image* output) override {
        if (!output)
            return static_cast<int>(kil_err(KIL_FAILURE, "images NULL in KilPipelineImpl::render"));
        if (!compiled)
            compile();
        renderCpu(input, output);
        // The steps after a failure recorded their own successes: the
        // failure stays the last error, while render answers 0.
        if (failureText)
            kil_err(KIL_FAILURE, failureText);
        return KIL_SUCCESS;
    }

    int store(int32_t* number) override { return push_back(KIL_FILTER_STORE, number); }

    int blit(int32_t number) override {
        int32_t index = 0;
        int status = push_back(KIL_FILTER_BLIT, &index);
        return status | configure(index, "src_image", &number);
    }

    int load(int32_t number, int32_t slot) override {
        int32_t index = 0;
        int status = push_back(KIL_FILTER_LOAD, &index);
        status |= configure(index, "src_image", &number);
        return status | configure(index, "src_index", &slot);
    }

    int optimize_runmode(int32_t width, int32_t height) override {
        (void)width;
        (void)height;
        // Without an owned OpenGL context only the CPU can render.
        int status = compiled ? KIL_SUCCESS : compile();
        runMode = KIL_RUNMODE_CPU;
        return status;
    }

    int filter_enable(int32_t index, int32_t on) override {
        int status = configure(index, "enable", &on);
        compiledCpu.clear();
        compiled = false;
        return status;
    }

    int composite_render(kil_pipeline_composite_layer*, int32_t, kil_pipeline_composite_layer*, int32_t,
                         kil_pipeline_composite_layer*, kil_pipeline_composite_layer*) override {
        return KIL_FAILURE;  // needs an owned OpenGL context
    }

    int context_set() override { return KIL_FAILURE; }
    int context_clear() override { return KIL_SUCCESS; }

    kil_filter_runmode getRunMode() const { return runMode; }
    bool hasNativeYuvFormat() const { return nativeYuv; }

private:
    int destroyFilters(std::vector<kil_filter_tag*>& list) {
        int status = KIL_SUCCESS;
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
        if (conversionFormat)
            kil_filter_configure(filter, "format", const_cast<kil_image_intrinsics*>(conversionFormat));
        for (auto& [key, value] : pendingKeys)
            kil_filter_configure(filter, key.c_str(), value);
        if (kil_filter_prepare(filter, KIL_RUNMODE_CPU) != KIL_SUCCESS) {
            kil_filter_destroy(filter);
            return static_cast<int>(kil_err(KIL_FAILURE, "error in KilPipelineImpl::push_back"));
        }
        storeIndex[filter] = static_cast<int32_t>(cpuList.size());
        cpuList.push_back(filter);
        return KIL_SUCCESS;
    }

    // Conversion of the input before the first filter, while the chain is
    // empty; the input format is hidden meanwhile so that it is not
    // converted again.
    int pushInputConversion() {
        if (!cpuList.empty() || !inputFormat || IsPlainRgba(*inputFormat))
            return KIL_SUCCESS;
        std::unique_ptr<kil_image_intrinsics> format = std::move(inputFormat);
        conversionFormat = format.get();
        int status = privatePush(format->planar ? KIL_FILTER_PLANAR_TO_RGBA : KIL_FILTER_INTERLEAVE_TO_RGBA);
        conversionFormat = nullptr;
        inputFormat = std::move(format);
        return status;
    }

    // Conversion of the result after the last filter: pushed once, and taken
    // out again when a filter is pushed after it.
    int pushOutputConversion() {
        if (outputConversion || !outputFormat || IsPlainRgba(*outputFormat))
            return KIL_SUCCESS;
        conversionFormat = outputFormat.get();
        int status = privatePush(outputFormat->planar ? KIL_FILTER_PLANAR_FROM_RGBA : KIL_FILTER_INTERLEAVE_FROM_RGBA);
        conversionFormat = nullptr;
        if (status == KIL_SUCCESS)
            outputConversion = cpuList.back();
        return status;
    }

    void dropOutputConversion() {
        if (!outputConversion || cpuList.empty() || cpuList.back() != outputConversion)
            return;
        storeIndex.erase(outputConversion);
        kil_filter_destroy(outputConversion);
        cpuList.pop_back();
        outputConversion = nullptr;
    }

    kil_image_intrinsics temporaryFormat(const kil_image* output) const {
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
            kcore_threadpool_wait(threadPool);
            return;
        }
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
        ImagePtr a(kil_image_create(&temp));
        ImagePtr b(chain.size() >= 2 ? kil_image_create(&temp) : nullptr);
        ImagePtr sourceCopy;
        kil_image* source = input;
        bool firstInPlace = chain.empty() || chain.front()->in_place;
        if (input == output && !firstInPlace) {
            kil_image_intrinsics d;
            kil_image_get_intrinsics(input, &d);
            sourceCopy.reset(kil_image_create(&d));
            CopyPixels(input, sourceCopy.get());
            source = sourceCopy.get();
        } else if (firstInPlace && input != output) {
            CopyPixels(input, output);
        }
        int failure = KIL_SUCCESS;
        failureText = nullptr;
        if (!a || (chain.size() >= 2 && !b))
            failure = fail("error allocating temporary images in renderCpu");
        kil_image* previous = source;
        for (size_t k = 0; k < chain.size(); ++k) {
            kil_filter_tag* filter = chain[k];
            kil_image* out = k + 1 == chain.size() ? output : (k % 2 == 0 ? a.get() : b.get());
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
            if (layers.count(1))
                kil_filter_configure(filter, "bg", layers[1]);
            if (layers.count(2))
                kil_filter_configure(filter, "mask", layers[2]);
            if (in)
                kil_filter_configure(filter, "input", in);
            kil_filter_configure(filter, "output", out);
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
        storedImages.clear();
        layers.clear();
        return failure;
    }

    // Records a failure of this render (text: a string constant).
    int fail(const char* text) {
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
            layers[filter->src_index] = found->second.get();
        } else if (filter->type == KIL_FILTER_STORE) {
            auto position = storeIndex.find(filter);
            if (position == storeIndex.end())
                return fail("error: store cannot find mapping");
            ImagePtr copy(kil_image_create(&temp));
            if (!copy)
                return fail("error: cannot allocate store image");
            CopyPixels(out, copy.get());
            storedImages[position->second] = std::move(copy);
        }
        return KIL_SUCCESS;
    }

    kil_filter_runmode runMode;
    kil_threadpool_rowmgr* rowManager = nullptr;
    kcore_threadpool* threadPool = nullptr;
    int32_t threadCount = 1;
    struct kcore_stopwatch* stopwatch = nullptr;
    bool compiled = false;
    std::unique_ptr<kil_image_intrinsics> inputFormat, outputFormat;
    const kil_image_intrinsics* conversionFormat = nullptr;  // borrowed during a conversion push
    std::vector<kil_filter_tag*> cpuList;                    // owned
    std::vector<kil_filter_tag*> compiledCpu;                // borrowed
    kil_filter_tag* outputConversion = nullptr;              // the last of cpuList while present
    bool timing = false;
    std::map<kil_filter_tag*, int32_t> storeIndex;
    std::map<int32_t, ImagePtr> storedImages;  // emptied after every render
    std::map<int32_t, kil_image*> layers;      // borrowed from storedImages
    bool nativeYuv = false;
    std::map<std::string, void*> pendingKeys;
    std::string name = "Pipeline";
    std::string shaderText;
    const char* failureText = nullptr;  // the first failure of the render in progress
};

// ---- flat functions ----

namespace {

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
    return new (std::nothrow) KilPipelineImpl(runmode, input, output);
}

int kil_pipeline_initialize(kil_pipeline* p, kil_opengl_context* shared) {
    return WithPipeline(p, "NULL object in kil_pipeline_initialize()",
                        [&](kil_pipeline& q) { return q.initialize(shared); });
}

int kil_pipeline_initialize_from_context(kil_pipeline* p, kil_opengl_context* context) {
    (void)context;
    return WithPipeline(p, "NULL object in kil_pipeline_initialize_from_context()",
                        [](kil_pipeline&) { return KIL_SUCCESS; });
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
        if (runmode)
            *runmode = static_cast<KilPipelineImpl&>(q).getRunMode();
        return KIL_SUCCESS;
    });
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

}  // extern "C"
