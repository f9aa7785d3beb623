// The keyframed look of a clip: a camera record (lens models, sensor crop,
// source colour matrix) and an ordered list of effect nodes (geometry, tone
// curves, colour corrections, sharpening, vignette, mask, custom shader).
// Every numeric parameter of a node is an animation channel (Keyframes):
// key times, values, the units and basis of the key times and an
// interpolator, evaluated at a playlist frame through the render record's
// time mapper (IFPlaylistRenderUtility).
//
// parseMetaData2 fills an empty look from the "kavro_metadata_2" effect
// object of a playlist document.
//
// Ownership: the look owns its nodes and each channel its two arrays; copies
// of a look are deep. The adders and getters hand out pointers that stay
// owned by the look and live as long as it.
// Threading: none; the holder (the clip's importer user data) guards it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct cJSON;
class IFPlaylistRenderUtility;

class SXMetaData2 {
public:
    // The units of a channel's key times ("keyTimeUnits": "seconds",
    // "frames", "normalized") ...
    enum KeyTimeUnits : unsigned int {
        KeyTimeUnitsSeconds = 0,
        KeyTimeUnitsFrames = 1,
        KeyTimeUnitsNormalized = 2,
    };
    // ... counted from its "basis": the entry's start on the playlist
    // ("playlist_relative"), the playlist ("playlist_absolute") or the
    // source ("source").
    enum Basis : unsigned int {
        BasisPlayListRelative = 0,
        BasisPlayListAbsolute = 1,
        BasisSource = 2,
    };
    enum Interpolator : unsigned int {
        InterpolatorConstant = 0,
        InterpolatorLinear = 1,
        InterpolatorEaseIn = 2,
        InterpolatorEaseOut = 3,
        InterpolatorEaseInOut = 4,
    };
    // The node kinds. FxTypeNone answers getFxType for an index out of
    // range; no node has it.
    enum FxType : int {
        FxTypeNone = -1,
        FxTypeGeometry = 0,
        FxTypeLut = 1,
        FxTypeLutRgb = 2,
        FxTypeWhiteBalance = 3,
        FxTypeExposure = 4,
        FxTypeShadows = 5,
        FxTypeBrightness = 6,
        FxTypeVibrance = 7,
        FxTypeSaturation = 8,
        FxTypeContrast = 9,
        FxTypeColorMatrix = 10,
        FxTypeCdl = 11,
        FxTypeLut3D = 12,
        FxTypeSharpen = 13,
        FxTypeVignette = 14,
        FxTypeMask = 15,
        FxTypeShader = 16,
    };
    // Lens models of the camera record.
    enum LensModel : unsigned int {
        LensRectilinear = 0,
        LensFisheye = 1,
        LensZeph3Black = 2,
        LensZeph3PlusBlack = 3,
        LensZeph4 = 4,
        LensHyperhemi = 5,
        LensEquirect = 6,
    };
    // Tone curves of LutFx and LutRgbFx (0 "videoGamma" to 13 "log-c").
    enum ToneCurve : unsigned int {
        ToneCurveVideoGamma = 0,
        ToneCurveLinearLight = 4,
    };
    enum ColorMatrixName : unsigned int {
        ColorMatrixNeutral = 0,
        ColorMatrixSource = 1,
        ColorMatrixZeph3Silver = 2,
        ColorMatrixZeph3Black = 3,
        ColorMatrixCustom = 4,
    };
    enum MaskType : unsigned int {
        MaskNone = 0,
        Mask4x3 = 1,
        Mask3x2 = 2,
        Mask16x9 = 3,
        Mask185 = 4,
        Mask239 = 5,
        MaskCustom = 6,
    };

    // The JSON names of the enumerations above, in code order.
    static const char* const kLensNames[7];
    static const char* const kToneCurveNames[14];
    static const char* const kColorMatrixNames[5];
    static const char* const kMaskTypeNames[7];
    static const char* const kFxNames[17];

    // The lens and colour settings of the recorded media. A 3x4 matrix is
    // row-major: a 3x3 matrix and an offset per row in the fourth column.
    struct Camera {
        bool fill = false;
        LensModel outputLens = LensZeph4;
        bool spherical = false;
        double sensorCrop = 1.0;
        LensModel sourceLens = LensEquirect;
        bool sourceMatrixIsCustom = false;
        double sourceColorMatrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

        // Sets the custom flag when an element of the source matrix differs
        // from the identity's by more than 1e-7 (in single precision).
        void validateColorSourceMatrix();
    };

    // One animation channel. Without keys it has its default value.
    class Keyframes {
    public:
        explicit Keyframes(double defaultValue = 0.0) : defaultValue(defaultValue) {}
        Keyframes(const Keyframes& other) { copy(other); }
        Keyframes& operator=(const Keyframes& other) {
            if (this != &other)
                copy(other);
            return *this;
        }
        ~Keyframes() = default;

        // Takes every setting of `other`, and copies of its arrays when it
        // has keys (else this channel has none).
        void copy(const Keyframes& other);
        // The channel's value at a playlist frame, the key times measured as
        // the utility maps the frame.
        double interpolate(unsigned int frame, IFPlaylistRenderUtility* utility) const;

        // Frees the arrays, allocates `count` keys and values and takes the
        // settings; the caller fills the arrays handed back.
        void allocate(int count, double** keys, double** values, KeyTimeUnits keyTimeUnits,
                      Interpolator interpolator, Basis basis, KeyTimeUnits originTimeUnits, double origin);

        std::unique_ptr<double[]> keys;
        std::unique_ptr<double[]> values;
        int count = 0;
        KeyTimeUnits keyTimeUnits = KeyTimeUnitsSeconds;
        Interpolator interpolator = InterpolatorLinear;
        Basis basis = BasisSource;
        KeyTimeUnits originTimeUnits = KeyTimeUnitsNormalized;
        double origin = 0.0;
        double defaultValue = 0.0;
    };

    // The base of every node: its kind, fixed at construction.
    class BaseFx {
    public:
        explicit BaseFx(FxType type) : type_(type) {}
        virtual ~BaseFx() = default;
        // A new node of the same kind with copies of every channel and
        // field; the caller owns it.
        virtual BaseFx* deepCopy() const = 0;
        FxType getType() const { return type_; }

    protected:
        BaseFx(const BaseFx&) = default;
        BaseFx& operator=(const BaseFx&) = delete;

    private:
        const FxType type_;
    };

    class GeometryFx : public BaseFx {
    public:
        static constexpr FxType kType = FxTypeGeometry;
        struct Slice {
            double zoom, horizontal, horizontal2, vertical, rotation, hzoom, hdynamic, center;
        };
        GeometryFx() : BaseFx(FxTypeGeometry) {}
        BaseFx* deepCopy() const override { return new GeometryFx(*this); }
        void getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const;

        Keyframes zoom{1.0}, horizontal, horizontal2, vertical, rotation, hzoom{1.0}, hdynamic{1.0}, center{0.5};
        bool flipvertical = false;
        bool fliphorizontal = false;
    };

    // LutFx and LutRgbFx: a tone curve and its custom parameter.
    template <FxType Code>
    class ToneCurveFx : public BaseFx {
    public:
        static constexpr FxType kType = Code;
        ToneCurveFx() : BaseFx(Code) {}
        BaseFx* deepCopy() const override { return new ToneCurveFx(*this); }

        ToneCurve curve = ToneCurveLinearLight;
        double custom = 1.0;
    };
    using LutFx = ToneCurveFx<FxTypeLut>;
    using LutRgbFx = ToneCurveFx<FxTypeLutRgb>;

    class WhiteBalanceFx : public BaseFx {
    public:
        static constexpr FxType kType = FxTypeWhiteBalance;
        struct Slice {
            double temp, tint, red, green, blue;
        };
        WhiteBalanceFx() : BaseFx(FxTypeWhiteBalance) {}
        BaseFx* deepCopy() const override { return new WhiteBalanceFx(*this); }
        void getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const;

        Keyframes temp{6500.0}, tint, red{1.0}, green{1.0}, blue{1.0};
    };

    // The kinds of a single "amount" channel: neutral at 1, sharpening at 0.
    template <FxType Code>
    class AmountFx : public BaseFx {
    public:
        static constexpr FxType kType = Code;
        struct Slice {
            double amount;
        };
        AmountFx() : BaseFx(Code), amount(Code == FxTypeSharpen ? 0.0 : 1.0) {}
        BaseFx* deepCopy() const override { return new AmountFx(*this); }
        void getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const {
            slice->amount = amount.interpolate(frame, utility);
        }

        Keyframes amount;
    };
    using ExposureFx = AmountFx<FxTypeExposure>;
    using ShadowsFx = AmountFx<FxTypeShadows>;
    using BrightnessFx = AmountFx<FxTypeBrightness>;
    using VibranceFx = AmountFx<FxTypeVibrance>;
    using SaturationFx = AmountFx<FxTypeSaturation>;
    using ContrastFx = AmountFx<FxTypeContrast>;
    using SharpenFx = AmountFx<FxTypeSharpen>;

    class ColorMatrixFx : public BaseFx {
    public:
        static constexpr FxType kType = FxTypeColorMatrix;
        ColorMatrixFx() : BaseFx(FxTypeColorMatrix) {}
        BaseFx* deepCopy() const override { return new ColorMatrixFx(*this); }

        ColorMatrixName matrixName = ColorMatrixNeutral;
        double matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    };

    class CdlFx : public BaseFx {
    public:
        static constexpr FxType kType = FxTypeCdl;
        struct Slice {
            double rgain, ggain, bgain, rgamma, ggamma, bgamma, rlift, glift, blift;
        };
        CdlFx() : BaseFx(FxTypeCdl) {}
        BaseFx* deepCopy() const override { return new CdlFx(*this); }
        void getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const;

        Keyframes rgain{1.0}, ggain{1.0}, bgain{1.0}, rgamma{1.0}, ggamma{1.0}, bgamma{1.0}, rlift, glift, blift;
    };

    class Lut3DFx : public BaseFx {
    public:
        static constexpr FxType kType = FxTypeLut3D;
        static constexpr size_t kNameCapacity = 260;  // 259 characters and the NUL
        Lut3DFx() : BaseFx(FxTypeLut3D) {}
        BaseFx* deepCopy() const override { return new Lut3DFx(*this); }
        // Takes a look name. Returns false, the name unchanged, for null or
        // a name of more than 259 characters.
        bool setLookName(const char* name);

        char lookName[kNameCapacity] = "none";
    };

    class VignetteFx : public BaseFx {
    public:
        static constexpr FxType kType = FxTypeVignette;
        struct Slice {
            double vignette, width, level;
        };
        VignetteFx() : BaseFx(FxTypeVignette) {}
        BaseFx* deepCopy() const override { return new VignetteFx(*this); }
        void getSlice(unsigned int frame, Slice* slice, IFPlaylistRenderUtility* utility) const;

        Keyframes vignette, width{0.3}, level;
    };

    class MaskFx : public BaseFx {
    public:
        static constexpr FxType kType = FxTypeMask;
        MaskFx() : BaseFx(FxTypeMask) {}
        BaseFx* deepCopy() const override { return new MaskFx(*this); }

        MaskType maskType = MaskNone;
        double customRatio[2] = {1.0, 1.0};  // width, height
    };

    class ShaderFx : public BaseFx {
    public:
        static constexpr FxType kType = FxTypeShader;
        struct float2 {
            float x, y;
        };
        struct float3 {
            float x, y, z;
        };
        struct float4 {
            float x, y, z, w;
        };
        ShaderFx() : BaseFx(FxTypeShader) {}
        // The source and the uniforms; the copy's program is 0.
        BaseFx* deepCopy() const override;

        std::string fragmentShader;
        std::map<std::string, float> uniforms1f;
        std::map<std::string, int32_t> uniforms1i;
        std::map<std::string, float2> uniforms2f;
        std::map<std::string, float3> uniforms3f;
        std::map<std::string, float4> uniforms4f;
        uint32_t program = 0;  // compiled by the effect
    };

    SXMetaData2() = default;
    SXMetaData2(const SXMetaData2& other);
    SXMetaData2& operator=(const SXMetaData2& other);
    ~SXMetaData2() = default;

    // Each appends a node of its kind with the kind's defaults and returns
    // it; the look keeps it.
    GeometryFx* addGeometryFx() { return add<GeometryFx>(); }
    LutFx* addLutFx() { return add<LutFx>(); }
    LutRgbFx* addLutRgbFx() { return add<LutRgbFx>(); }
    WhiteBalanceFx* addWhiteBalanceFx() { return add<WhiteBalanceFx>(); }
    ExposureFx* addExposureFx() { return add<ExposureFx>(); }
    ShadowsFx* addShadowsFx() { return add<ShadowsFx>(); }
    BrightnessFx* addBrightnessFx() { return add<BrightnessFx>(); }
    VibranceFx* addVibranceFx() { return add<VibranceFx>(); }
    SaturationFx* addSaturationFx() { return add<SaturationFx>(); }
    ContrastFx* addContrastFx() { return add<ContrastFx>(); }
    ColorMatrixFx* addColorMatrixFx() { return add<ColorMatrixFx>(); }
    CdlFx* addCdlFx() { return add<CdlFx>(); }
    Lut3DFx* addLut3DFx() { return add<Lut3DFx>(); }
    SharpenFx* addSharpenFx() { return add<SharpenFx>(); }
    VignetteFx* addVignetteFx() { return add<VignetteFx>(); }
    MaskFx* addMaskFx() { return add<MaskFx>(); }
    ShaderFx* addShaderFx() { return add<ShaderFx>(); }

    int getNumFxs() const { return static_cast<int>(fxs_.size()); }
    // The kind of node i; FxTypeNone when i is out of range.
    FxType getFxType(int i) const;
    // Node i; null when i is out of range.
    BaseFx* getBaseFx(int i) const;
    // Node i as that kind; null when i is out of range or the node is of
    // another kind.
    GeometryFx* getGeometryFx(int i) const { return get<GeometryFx>(i); }
    LutFx* getLutFx(int i) const { return get<LutFx>(i); }
    LutRgbFx* getLutRgbFx(int i) const { return get<LutRgbFx>(i); }
    WhiteBalanceFx* getWhiteBalanceFx(int i) const { return get<WhiteBalanceFx>(i); }
    ExposureFx* getExposureFx(int i) const { return get<ExposureFx>(i); }
    ShadowsFx* getShadowsFx(int i) const { return get<ShadowsFx>(i); }
    BrightnessFx* getBrightnessFx(int i) const { return get<BrightnessFx>(i); }
    VibranceFx* getVibranceFx(int i) const { return get<VibranceFx>(i); }
    SaturationFx* getSaturationFx(int i) const { return get<SaturationFx>(i); }
    ContrastFx* getContrastFx(int i) const { return get<ContrastFx>(i); }
    ColorMatrixFx* getColorMatrixFx(int i) const { return get<ColorMatrixFx>(i); }
    CdlFx* getCdlFx(int i) const { return get<CdlFx>(i); }
    Lut3DFx* getLut3DFx(int i) const { return get<Lut3DFx>(i); }
    SharpenFx* getSharpenFx(int i) const { return get<SharpenFx>(i); }
    VignetteFx* getVignetteFx(int i) const { return get<VignetteFx>(i); }
    MaskFx* getMaskFx(int i) const { return get<MaskFx>(i); }
    ShaderFx* getShaderFx(int i) const { return get<ShaderFx>(i); }

    void setCamera(const Camera& camera) { camera_ = camera; }
    const Camera& getCamera() const { return camera_; }

    // Gives the channel `count` keys with the settings and hands back its
    // two arrays for the caller to fill. Returns: 0; 6 when the arrays
    // cannot be had (the channel then has no keys).
    int allocateKeyframes(Keyframes* channel, int count, double** keys, double** values, KeyTimeUnits keyTimeUnits,
                          Interpolator interpolator, Basis basis, KeyTimeUnits originTimeUnits, double origin);

private:
    template <class T>
    T* add() {
        fxs_.push_back(std::make_unique<T>());
        return static_cast<T*>(fxs_.back().get());
    }
    template <class T>
    T* get(int i) const {
        BaseFx* fx = getBaseFx(i);
        return fx && fx->getType() == T::kType ? static_cast<T*>(fx) : nullptr;
    }

    std::vector<std::unique_ptr<BaseFx>> fxs_;  // in the order the look applies them
    Camera camera_;
};

// Reads a "kavro_metadata_2" effect object into a freshly made look: the
// nodes that "fxorder" names, in its order, then the "camera" object.
// Returns: 0; 1 on failure (the look then keeps the nodes read so far and
// the default camera; the caller discards it). With `verbose` each failure
// prints one line beginning "Error" to standard output.
int parseMetaData2(SXMetaData2* metaData, cJSON* effects, bool verbose);
// Reads the member `name` of a node object into a channel: a number is one
// key at time 0, an object gives "keys", "values" and the settings; an
// absent member or one of another kind leaves the channel. Sets bit 0 of
// `*errorFlag` on an error (never clears it).
void parseMetaData2AnimChannel(cJSON* node, SXMetaData2::Keyframes* channel, const char* name, bool verbose,
                               int* errorFlag);
