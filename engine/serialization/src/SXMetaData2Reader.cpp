// The reader of the "kavro_metadata_2" effect object: effect nodes in the
// order "fxorder" names them, each parameter an animation channel, then the
// camera object. Member names are matched without regard to case, values
// exactly.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/serialization/SXMetaData2.h"

using M = SXMetaData2;

namespace {

constexpr const char* kSuffix = " effectType:kavro_metadata_2\n";

void Say(bool verbose, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(bool verbose, const char* format, ...) {
    if (!verbose)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

int Kind(const cJSON* item) {
    return item ? item->type & 0xFF : -1;
}
// A number a channel or a setting may hold: not one of the exact integers
// beyond 32 bits.
bool IsPlainNumber(const cJSON* item) {
    return Kind(item) == cJSON_Number;
}
bool IsNumber(const cJSON* item) {
    return Kind(item) == cJSON_Number || Kind(item) == cJSON_LargeNumber;
}
// A member's integer value: numbers and the literal true; 0 otherwise.
int64_t IntOf(const cJSON* item) {
    return IsNumber(item) || Kind(item) == cJSON_True ? item->valueint : 0;
}
double DoubleOf(const cJSON* item) {
    return IsNumber(item) ? item->valuedouble : 0.0;
}
const char* StringOf(const cJSON* item) {
    return Kind(item) == cJSON_String ? item->valuestring : nullptr;
}
template <size_t N>
int NameIndex(const char* value, const char* const (&names)[N]) {
    for (size_t i = 0; value && i < N; ++i)
        if (std::strcmp(value, names[i]) == 0)
            return static_cast<int>(i);
    return -1;
}

// A name-valued channel setting. Absent or not a string: the default;
// an unrecognised string: false.
template <class E, size_t N>
bool Setting(cJSON* object, const char* key, const char* const (&names)[N], E* value) {
    const char* s = StringOf(cJSON_GetObjectItem(object, key));
    if (!s)
        return true;
    const int code = NameIndex(s, names);
    if (code < 0)
        return false;
    *value = static_cast<E>(code);
    return true;
}

const char* const kUnitsNames[] = {"seconds", "frames", "normalized"};
const char* const kInterpolatorNames[] = {"constant", "linear", "easein", "easeout", "easeinout"};
const char* const kBasisNames[] = {"playlist_relative", "playlist_absolute", "source"};

// Reads one node's members; sets bit 0 of *error on a fault of the node.
class NodeReader {
public:
    NodeReader(cJSON* node, const char* name, bool verbose, int* error)
        : node_(node), name_(name), verbose_(verbose), error_(error) {}

    void Channel(M::Keyframes* channel, const char* key) {
        parseMetaData2AnimChannel(node_, channel, key, verbose_, error_);
    }
    void Flag(bool* flag, const char* key) {
        if (cJSON* item = cJSON_GetObjectItem(node_, key))
            *flag = IntOf(item) != 0;
    }
    // An enumeration by name; an unrecognised (or non-string) value is an
    // error of the node that leaves the field.
    template <class E, size_t N>
    void Enumeration(E* value, const char* key, const char* const (&names)[N], const char* what) {
        cJSON* item = cJSON_GetObjectItem(node_, key);
        if (!item)
            return;
        const int code = NameIndex(StringOf(item), names);
        if (code < 0)
            return Error("Error - parseMetaData2Effect:invalid %s attribute - %s%s", what);
        *value = static_cast<E>(code);
    }
    // "custom": exactly N numbers.
    template <size_t N>
    void Numbers(double (&out)[N]) {
        cJSON* item = cJSON_GetObjectItem(node_, "custom");
        if (!item)
            return;
        if (Kind(item) != cJSON_Array || cJSON_GetArraySize(item) != static_cast<int>(N))
            return Error("Error - parseMetaData2Effect:invalid custom attribute, wrong dimensions - %s%s");
        size_t i = 0;
        for (cJSON* e = item->child; e && i < N; e = e->next)
            out[i++] = DoubleOf(e);
    }
    void Error(const char* format, const char* what = nullptr) {
        if (what)
            Say(verbose_, format, what, name_, kSuffix);
        else
            Say(verbose_, format, name_, kSuffix);
        *error_ |= 1;
    }

    cJSON* node_;
    const char* name_;
    bool verbose_;
    int* error_;
};

void ReadShader(NodeReader& r, M::ShaderFx* fx) {
    const char* source = StringOf(cJSON_GetObjectItem(r.node_, "fragmentShader"));
    if (!source)
        r.Error("Error - parseShaderFxMetaData2 type attribute - %s%s");
    else
        fx->fragmentShader = source;
    // Each array's elements: "name" and the value members; an element that
    // lacks one is skipped with an error of the node.
    const auto each = [&](const char* key, int members, auto store) {
        static const char* const names[] = {"x", "y", "z", "w"};
        cJSON* list = cJSON_GetObjectItem(r.node_, key);
        if (Kind(list) != cJSON_Array)
            return;
        for (cJSON* e = list->child; e; e = e->next) {
            const char* name = StringOf(cJSON_GetObjectItem(e, "name"));
            cJSON* value[4] = {};
            bool complete = name != nullptr;
            for (int i = 0; i < members; ++i) {
                value[i] = cJSON_GetObjectItem(e, members == 1 ? "value" : names[i]);
                complete = complete && value[i];
            }
            if (!complete) {
                r.Error("Error - parseShaderFxMetaData2 type attribute - %s%s");
                continue;
            }
            store(std::string(name), value);
        }
    };
    const auto f = [](cJSON* v) { return static_cast<float>(DoubleOf(v)); };
    each("uniforms1f", 1, [&](const std::string& n, cJSON** v) { fx->uniforms1f[n] = f(v[0]); });
    each("uniforms1i", 1, [&](const std::string& n, cJSON** v) {
        fx->uniforms1i[n] = static_cast<int32_t>(static_cast<uint32_t>(IntOf(v[0])));
    });
    each("uniforms2f", 2, [&](const std::string& n, cJSON** v) { fx->uniforms2f[n] = {f(v[0]), f(v[1])}; });
    each("uniforms3f", 3, [&](const std::string& n, cJSON** v) { fx->uniforms3f[n] = {f(v[0]), f(v[1]), f(v[2])}; });
    each("uniforms4f", 4,
         [&](const std::string& n, cJSON** v) { fx->uniforms4f[n] = {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; });
}

template <class T>
void ReadToneCurve(NodeReader& r, T* fx) {
    r.Enumeration(&fx->curve, "lutname", M::kToneCurveNames, "lutname");
    if (cJSON* custom = cJSON_GetObjectItem(r.node_, "custom"))
        fx->custom = DoubleOf(custom);
}

// Appends a node of the kind and reads its members.
void ReadNode(M* look, M::FxType kind, NodeReader& r) {
    switch (kind) {
        case M::FxTypeGeometry: {
            M::GeometryFx* fx = look->addGeometryFx();
            r.Channel(&fx->zoom, "zoom");
            r.Channel(&fx->horizontal, "horizontal");
            r.Channel(&fx->horizontal2, "horizontal2");
            r.Channel(&fx->vertical, "vertical");
            r.Channel(&fx->rotation, "rotation");
            r.Channel(&fx->hzoom, "hzoom");
            r.Channel(&fx->hdynamic, "hdynamic");
            r.Channel(&fx->center, "center");
            r.Flag(&fx->flipvertical, "flipvertical");
            r.Flag(&fx->fliphorizontal, "fliphorizontal");
            return;
        }
        case M::FxTypeLut:
            return ReadToneCurve(r, look->addLutFx());
        case M::FxTypeLutRgb:
            return ReadToneCurve(r, look->addLutRgbFx());
        case M::FxTypeWhiteBalance: {
            M::WhiteBalanceFx* fx = look->addWhiteBalanceFx();
            r.Channel(&fx->temp, "temp");
            r.Channel(&fx->tint, "tint");
            r.Channel(&fx->red, "red");
            r.Channel(&fx->green, "green");
            r.Channel(&fx->blue, "blue");
            return;
        }
        case M::FxTypeExposure:
            return r.Channel(&look->addExposureFx()->amount, "amount");
        case M::FxTypeShadows:
            return r.Channel(&look->addShadowsFx()->amount, "amount");
        case M::FxTypeBrightness:
            return r.Channel(&look->addBrightnessFx()->amount, "amount");
        case M::FxTypeVibrance:
            return r.Channel(&look->addVibranceFx()->amount, "amount");
        case M::FxTypeSaturation:
            return r.Channel(&look->addSaturationFx()->amount, "amount");
        case M::FxTypeContrast:
            return r.Channel(&look->addContrastFx()->amount, "amount");
        case M::FxTypeColorMatrix: {
            M::ColorMatrixFx* fx = look->addColorMatrixFx();
            r.Enumeration(&fx->matrixName, "colormatrixname", M::kColorMatrixNames, "colormatrixname");
            r.Numbers(fx->matrix);
            return;
        }
        case M::FxTypeCdl: {
            M::CdlFx* fx = look->addCdlFx();
            M::Keyframes* channels[] = {&fx->rgain,  &fx->ggain,  &fx->bgain, &fx->rgamma, &fx->ggamma,
                                        &fx->bgamma, &fx->rlift, &fx->glift, &fx->blift};
            static const char* const names[] = {"rgain",  "ggain", "bgain", "rgamma", "ggamma",
                                                "bgamma", "rlift", "glift", "blift"};
            for (int i = 0; i < 9; ++i)
                r.Channel(channels[i], names[i]);
            return;
        }
        case M::FxTypeLut3D: {
            M::Lut3DFx* fx = look->addLut3DFx();
            cJSON* item = cJSON_GetObjectItem(r.node_, "lutname");
            // The name must fit the node's buffer: a longer one (or one that
            // is not a string) is an error, never cut short.
            if (item && !fx->setLookName(StringOf(item)))
                r.Error("Error - parseMetaData2Effect:invalid lutname attribute - %s%s");
            return;
        }
        case M::FxTypeSharpen:
            return r.Channel(&look->addSharpenFx()->amount, "amount");
        case M::FxTypeVignette: {
            M::VignetteFx* fx = look->addVignetteFx();
            r.Channel(&fx->vignette, "vignette");
            r.Channel(&fx->width, "width");
            r.Channel(&fx->level, "level");
            return;
        }
        case M::FxTypeMask: {
            M::MaskFx* fx = look->addMaskFx();
            r.Enumeration(&fx->maskType, "type", M::kMaskTypeNames, "type");
            r.Numbers(fx->customRatio);
            return;
        }
        case M::FxTypeShader:
            return ReadShader(r, look->addShaderFx());
        case M::FxTypeNone:
            return;
    }
}

// Reads the camera object. Returns false on failure (the look's camera
// is then left alone).
bool ReadCamera(M* look, cJSON* object, bool verbose) {
    M::Camera camera;
    bool bad = false;
    if (cJSON* fill = cJSON_GetObjectItem(object, "fill"))
        camera.fill = IntOf(fill) != 0;
    if (cJSON* spherical = cJSON_GetObjectItem(object, "spherical"))
        camera.spherical = IntOf(spherical) != 0;
    if (cJSON* crop = cJSON_GetObjectItem(object, "sensorCrop"))
        camera.sensorCrop = DoubleOf(crop);
    const auto lens = [&](const char* key, const char* line, M::LensModel* value) {
        cJSON* item = cJSON_GetObjectItem(object, key);
        if (!item)
            return;
        const char* name = StringOf(item);
        const int code = NameIndex(name, M::kLensNames);
        if (code < 0) {
            Say(verbose, line, name ? name : "", kSuffix);
            bad = true;
            return;
        }
        *value = static_cast<M::LensModel>(code);
    };
    lens("lensKavro", "Error - parseCameraMetaData2 lensKavro attribute - %s%s", &camera.outputLens);
    lens("srcLens", "Error - parseCameraMetaData2 srcLens attribute - %s%s", &camera.sourceLens);
    if (cJSON* matrix = cJSON_GetObjectItem(object, "sourceColorMatrix")) {
        if (Kind(matrix) != cJSON_Array || cJSON_GetArraySize(matrix) != 12) {
            Say(verbose, "Error - parseCameraMetaData2 sourceColorMatrix attribute, wrong dimensions %s", kSuffix);
            return false;
        }
        int i = 0;
        for (cJSON* e = matrix->child; e && i < 12; e = e->next)
            camera.sourceColorMatrix[i++] = DoubleOf(e);
        camera.validateColorSourceMatrix();
    }
    if (bad)
        return false;
    look->setCamera(camera);
    return true;
}

}  // namespace

void parseMetaData2AnimChannel(cJSON* node, M::Keyframes* channel, const char* name, bool verbose, int* errorFlag) {
    cJSON* member = cJSON_GetObjectItem(node, name);
    if (!member)
        return;
    const auto fail = [&](const char* format) {
        Say(verbose, format, name, kSuffix);
        *errorFlag |= 1;
    };
    double* keys = nullptr;
    double* values = nullptr;
    if (IsPlainNumber(member)) {
        channel->allocate(1, &keys, &values, M::KeyTimeUnitsSeconds, M::InterpolatorLinear, M::BasisSource,
                          M::KeyTimeUnitsNormalized, 0.0);
        if (!keys)
            return fail("Error - parseMetaData2Effect:cannot allocate keyframes - %s%s");
        keys[0] = 0.0;
        values[0] = member->valuedouble;
        return;
    }
    if (Kind(member) != cJSON_Object)
        return;
    cJSON* keyList = cJSON_GetObjectItem(member, "keys");
    if (!keyList)
        return;
    cJSON* valueList = cJSON_GetObjectItem(member, "values");
    if (!valueList)
        return fail("Error - parseMetaData2Effect:cannot find keys - %s%s");
    const int count = cJSON_GetArraySize(keyList);
    if (count != cJSON_GetArraySize(valueList))
        return fail("Error - parseMetaData2Effect:keys and values array do not match - %s%s");
    M::KeyTimeUnits units = M::KeyTimeUnitsSeconds, originUnits = M::KeyTimeUnitsNormalized;
    M::Interpolator interpolator = M::InterpolatorLinear;
    M::Basis basis = M::BasisSource;
    if (!Setting(member, "keyTimeUnits", kUnitsNames, &units))
        return fail("Error - parseMetaData2Effect:invalid keyTimeUnits for - %s%s");
    if (!Setting(member, "interpolator", kInterpolatorNames, &interpolator))
        return fail("Error - parseMetaData2Effect:invalid interpolator for - %s%s");
    if (!Setting(member, "basis", kBasisNames, &basis))
        return fail("Error - parseMetaData2Effect:invalid basis for - %s%s");
    if (!Setting(member, "originTimeUnits", kUnitsNames, &originUnits))
        return fail("Error - parseMetaData2Effect:invalid originTimeUnitsNode for - %s%s");
    const double origin = DoubleOf(cJSON_GetObjectItem(member, "origin"));
    channel->allocate(count, &keys, &values, units, interpolator, basis, originUnits, origin);
    if (channel->count != count)
        return fail("Error - parseMetaData2Effect:cannot allocate keyframes - %s%s");
    // Both lists are walked through their links; an element that is not
    // a number is a missing one.
    cJSON* k = keyList->child;
    cJSON* v = valueList->child;
    for (int i = 0; i < count; ++i, k = k->next, v = v->next) {
        if (!IsNumber(k) || !IsNumber(v)) {
            Say(verbose, "Error accessing data element:%d for %s%s", i, name, kSuffix);
            *errorFlag |= 1;
            return;
        }
        keys[i] = k->valuedouble;
        values[i] = v->valuedouble;
    }
}

int parseMetaData2(M* look, cJSON* effects, bool verbose) {
    if (!look || !effects)
        return 1;
    cJSON* order = cJSON_GetObjectItem(effects, "fxorder");
    if (Kind(order) != cJSON_Array) {
        Say(verbose, "Error - parseMetaData2Effect:cannot find fxorder attribute\n");
        return 1;
    }
    for (cJSON* entry = order->child; entry; entry = entry->next) {
        const char* name = StringOf(entry);
        cJSON* node = name ? cJSON_GetObjectItem(effects, name) : nullptr;
        if (!node) {
            Say(verbose, "Error - parseMetaData2Effect:cannot find fx node '%s'\n", name ? name : "");
            return 1;
        }
        cJSON* fx = cJSON_GetObjectItem(node, "fx");
        if (!fx) {
            Say(verbose, "Error - parseMetaData2Effect:fx node '%s' has no fx attribute\n", name);
            return 1;
        }
        cJSON* enable = cJSON_GetObjectItem(node, "enable");
        if (!enable) {
            Say(verbose, "Error - parseMetaData2Effect:cannot find enable - %s%s", name, kSuffix);
            return 1;
        }
        if (IntOf(enable) == 0)
            continue;
        const char* kindName = StringOf(fx);
        const int kind = NameIndex(kindName, M::kFxNames);
        if (kind < 0) {
            Say(verbose, "Error - parseMetaData2Effect:fx node '%s' has invalid fx type attribute '%s'\n", name,
                kindName ? kindName : "");
            return 1;
        }
        int error = 0;
        NodeReader reader(node, name, verbose, &error);
        ReadNode(look, static_cast<M::FxType>(kind), reader);
        if (error)
            return 1;
    }
    cJSON* camera = cJSON_GetObjectItem(effects, "camera");
    if (!camera)
        return 0;
    return ReadCamera(look, camera, verbose) ? 0 : 1;
}
