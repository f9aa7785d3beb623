// The keyframed look: channel evaluation through the render record's time
// mapper, the accessors, deep copies, the camera's custom-matrix test, and
// the reader of the "kavro_metadata_2" object with its lines.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/serialization/SXMetaData2.h"

using M = SXMetaData2;
using Mapper = SXMediaPlayerPlayListRenderInfoTimeMapper;

namespace {

// Half-second playlist frames: frame f lies at f / 2 s on the playlist and,
// with the entry at frame 10, at (f - 10) / 2 s from the entry's start.
std::unique_ptr<Mapper> HalfSecondFrames() {
    SXMediaPlayerNormalizedBidirectionalSpeedRamp ramp;
    return std::unique_ptr<Mapper>(
        Mapper::Create(1, 2, 0, 100, 10, 1, 2, 100, 0.0, 1.0, ramp, SXMediaPlayerEnums::RESOLUTION_FULL));
}

void SetKeys(M::Keyframes* channel, std::initializer_list<double> keys, std::initializer_list<double> values,
             M::Interpolator curve, M::Basis basis = M::BasisPlayListAbsolute) {
    M look;
    double* k = nullptr;
    double* v = nullptr;
    ASSERT_EQ(look.allocateKeyframes(channel, static_cast<int>(keys.size()), &k, &v, M::KeyTimeUnitsSeconds, curve,
                                     basis, M::KeyTimeUnitsNormalized, 0.0),
              0);
    std::copy(keys.begin(), keys.end(), k);
    std::copy(values.begin(), values.end(), v);
}

struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};

// Reads an effect object with the verbose lines; returns the result and
// fills what was printed.
int Parse(const std::string& text, M* look, std::string* printed) {
    std::unique_ptr<cJSON, JsonDeleter> json(cJSON_Parse(text.c_str()));
    EXPECT_TRUE(json) << text;
    ::testing::internal::CaptureStdout();
    const int result = parseMetaData2(look, json.get(), true);
    *printed = ::testing::internal::GetCapturedStdout();
    return result;
}

}  // namespace

TEST(LookChannel, InterpolatorsBetweenAndBeyondTheKeys) {
    auto mapper = HalfSecondFrames();
    ASSERT_TRUE(mapper);
    const struct {
        M::Interpolator curve;
        unsigned int frame;
        double expected;
    } cases[] = {
        {M::InterpolatorLinear, 9, 0.5},  // 4.5 s
        {M::InterpolatorLinear, 0, 0.0},
        {M::InterpolatorLinear, 18, 1.0},
        {M::InterpolatorLinear, 40, 1.0},  // after the last key
        {M::InterpolatorLinear, 3, 1.5 / 9},
        {M::InterpolatorConstant, 9, 0.0},
        {M::InterpolatorEaseIn, 9, 0.125},
        {M::InterpolatorEaseOut, 9, 0.875},
        {M::InterpolatorEaseInOut, 0, 0.0},
        {M::InterpolatorEaseInOut, 9, 0.5},
        {M::InterpolatorEaseInOut, 18, 1.0},
        {M::InterpolatorEaseInOut, 3, 4 * std::pow(1.5 / 9, 3)},
        {M::InterpolatorEaseInOut, 15, 1 - 4 * std::pow(1.5 / 9, 3)},
        {static_cast<M::Interpolator>(5), 9, 7.0},  // an unknown curve: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << c.curve << " frame " << c.frame);
        M::Keyframes channel(7.0);
        SetKeys(&channel, {0, 9}, {0, 1}, c.curve);
        EXPECT_NEAR(channel.interpolate(c.frame, mapper.get()), c.expected, 1e-15);
    }
    // Before the first key (the entry starts at frame 10): the first value.
    M::Keyframes relative;
    SetKeys(&relative, {0, 9}, {3, 1}, M::InterpolatorLinear, M::BasisPlayListRelative);
    EXPECT_EQ(relative.interpolate(0, mapper.get()), 3.0);
    EXPECT_EQ(relative.interpolate(19, mapper.get()), 2.0);

    // A time equal to a key gives its value, also under the constant curve;
    // one key holds everywhere; no keys give the default.
    M::Keyframes steps;
    SetKeys(&steps, {0, 2, 4}, {5, 6, 7}, M::InterpolatorConstant);
    EXPECT_EQ(steps.interpolate(4, mapper.get()), 6.0);
    EXPECT_EQ(steps.interpolate(5, mapper.get()), 6.0);
    M::Keyframes single;
    SetKeys(&single, {3}, {1.2}, M::InterpolatorLinear);
    for (unsigned int f : {0u, 6u, 99u})
        EXPECT_EQ(single.interpolate(f, mapper.get()), 1.2);
    M::Keyframes none(0.3);
    EXPECT_EQ(none.interpolate(5, mapper.get()), 0.3);

    // Ease in-out is continuous through the midpoint: a frame either side
    // of it lies within the slope (3 per unit) of 0.5.
    M::Keyframes fine;
    SetKeys(&fine, {0, 1e6}, {0, 1}, M::InterpolatorEaseInOut);
    fine.keyTimeUnits = M::KeyTimeUnitsFrames;
    EXPECT_NEAR(fine.interpolate(499999, mapper.get()), 0.5, 4e-6);
    EXPECT_NEAR(fine.interpolate(500001, mapper.get()), 0.5, 4e-6);
}

TEST(LookModel, AccessorsCopiesAndSlices) {
    M look;
    M::GeometryFx* geometry = look.addGeometryFx();
    look.addLutRgbFx();
    M::ShaderFx* shader = look.addShaderFx();
    shader->fragmentShader = "void main() {}";
    shader->uniforms4f["tint"] = {1, 2, 3, 4};
    shader->program = 9;
    M::CdlFx* cdl = look.addCdlFx();
    SetKeys(&geometry->zoom, {0, 10}, {1, 2}, M::InterpolatorLinear);

    EXPECT_EQ(look.getNumFxs(), 4);
    EXPECT_EQ(look.getFxType(1), M::FxTypeLutRgb);
    EXPECT_EQ(look.getLutFx(1), nullptr);
    EXPECT_NE(look.getLutRgbFx(1), nullptr);
    EXPECT_EQ(look.getBaseFx(-1), nullptr);
    EXPECT_EQ(look.getBaseFx(4), nullptr);
    EXPECT_EQ(look.getGeometryFx(4), nullptr);
    // Out of range: a code that no kind has.
    for (int i : {-1, 4, 1 << 30}) {
        const int code = look.getFxType(i);
        EXPECT_TRUE(code < 0 || code > 16) << i;
    }

    // Neutral slices of defaults, and a keyed channel at 2.5 s.
    auto mapper = HalfSecondFrames();
    M::GeometryFx::Slice g{};
    geometry->getSlice(5, &g, mapper.get());
    EXPECT_DOUBLE_EQ(g.zoom, 1.25);
    EXPECT_EQ(g.hzoom, 1.0);
    EXPECT_EQ(g.center, 0.5);
    M::CdlFx::Slice c{};
    cdl->getSlice(5, &c, mapper.get());
    EXPECT_EQ(c.rgain, 1.0);
    EXPECT_EQ(c.bgamma, 1.0);
    EXPECT_EQ(c.blift, 0.0);
    M::VignetteFx::Slice v{};
    M::VignetteFx().getSlice(5, &v, mapper.get());
    EXPECT_EQ(v.width, 0.3);
    M::WhiteBalanceFx::Slice w{};
    M::WhiteBalanceFx().getSlice(5, &w, mapper.get());
    EXPECT_EQ(w.temp, 6500.0);
    M::SharpenFx::Slice s{};
    M::SharpenFx().getSlice(5, &s, mapper.get());
    EXPECT_EQ(s.amount, 0.0);
    M::ContrastFx::Slice a{};
    M::ContrastFx().getSlice(5, &a, mapper.get());
    EXPECT_EQ(a.amount, 1.0);

    // Deep copies: independent channels; the shader's program is not copied.
    M copy(look);
    copy.getGeometryFx(0)->zoom.values[1] = 5;
    EXPECT_EQ(geometry->zoom.values[1], 2.0);
    EXPECT_NE(copy.getGeometryFx(0), geometry);
    EXPECT_EQ(copy.getShaderFx(2)->program, 0u);
    EXPECT_EQ(copy.getShaderFx(2)->uniforms4f.at("tint").w, 4.0f);
    EXPECT_EQ(copy.getShaderFx(2)->fragmentShader, shader->fragmentShader);
    M assigned;
    assigned.addMaskFx();
    assigned = copy;
    EXPECT_EQ(assigned.getNumFxs(), 4);
    EXPECT_EQ(assigned.getGeometryFx(0)->zoom.values[1], 5.0);
    const M& same = look;
    look = same;  // self-assignment keeps the nodes
    EXPECT_EQ(look.getGeometryFx(0), geometry);
}

TEST(LookCamera, CustomSourceMatrixBeyondOneTenMillionth) {
    const struct {
        int element;
        double change;
        bool custom;
    } cases[] = {{0, 0.0, false},  {5, 5e-8, false}, {3, 9e-8, false}, {10, 1e-6, true},
                 {11, 1e-6, true}, {1, -1e-6, true}, {7, NAN, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        M::Camera camera;
        camera.sourceMatrixIsCustom = !c.custom;
        camera.sourceColorMatrix[c.element] += c.change;
        camera.validateColorSourceMatrix();
        EXPECT_EQ(camera.sourceMatrixIsCustom, c.custom);
    }
}

// The reader over effect objects as the pages write them and broken ones:
// the result, the nodes read and the line printed.
TEST(LookReader, ResultsAndLines) {
    const std::string S = " effectType:kavro_metadata_2\n";
    const std::string longName(260, 'n');
    const struct {
        const char* what;
        std::string json;
        int result;
        int nodes;
        std::string line;
    } cases[] = {
        {"empty order", R"({"fxorder":[]})", 0, 0, ""},
        {"no order", R"({"geometry":{}})", 1, 0, "Error - parseMetaData2Effect:cannot find fxorder attribute\n"},
        {"no node", R"({"fxorder":["g"]})", 1, 0, "Error - parseMetaData2Effect:cannot find fx node 'g'\n"},
        {"no fx", R"({"fxorder":["g"],"g":{"enable":1}})", 1, 0,
         "Error - parseMetaData2Effect:fx node 'g' has no fx attribute\n"},
        {"no enable", R"({"fxorder":["g"],"g":{"fx":"geometry"}})", 1, 0,
         "Error - parseMetaData2Effect:cannot find enable - g" + S},
        {"disabled unknown kind", R"({"fxorder":["g"],"g":{"fx":"blur","enable":0}})", 0, 0, ""},
        {"enable string", R"({"fxorder":["g"],"g":{"fx":"geometry","enable":"true"}})", 0, 0, ""},
        {"enable true", R"({"fxorder":["g"],"g":{"fx":"geometry","enable":true}})", 0, 1, ""},
        {"kind case", R"({"fxorder":["g"],"g":{"fx":"Geometry","enable":1}})", 1, 0,
         "Error - parseMetaData2Effect:fx node 'g' has invalid fx type attribute 'Geometry'\n"},
        {"lut name any case", R"({"fxorder":["c"],"c":{"fx":"lut","enable":1,"lutName":"vantel","gamma":1}})", 0, 1,
         ""},
        {"bad lut name", R"({"fxorder":["c"],"c":{"fx":"lutRGB","enable":1,"lutname":"Vantel"}})", 1, 1,
         "Error - parseMetaData2Effect:invalid lutname attribute - c" + S},
        {"bad matrix name", R"({"fxorder":["m"],"m":{"fx":"colormatrix","enable":1,"colormatrixname":"x"}})", 1, 1,
         "Error - parseMetaData2Effect:invalid colormatrixname attribute - m" + S},
        {"matrix of 9", R"({"fxorder":["m"],"m":{"fx":"colormatrix","enable":1,"custom":[1,2,3,4,5,6,7,8,9]}})", 1, 1,
         "Error - parseMetaData2Effect:invalid custom attribute, wrong dimensions - m" + S},
        {"bad mask", R"({"fxorder":["k"],"k":{"fx":"mask","enable":1,"type":"4:5"}})", 1, 1,
         "Error - parseMetaData2Effect:invalid type attribute - k" + S},
        {"mask of 3", R"({"fxorder":["k"],"k":{"fx":"mask","enable":1,"type":"custom","custom":[1,2,3]}})", 1, 1,
         "Error - parseMetaData2Effect:invalid custom attribute, wrong dimensions - k" + S},
        {"shader without source", R"({"fxorder":["s"],"s":{"fx":"shader","enable":1}})", 1, 1,
         "Error - parseShaderFxMetaData2 type attribute - s" + S},
        {"uniform without value",
         R"({"fxorder":["s"],"s":{"fx":"shader","enable":1,"fragmentShader":"x","uniforms2f":[{"name":"a","x":1}]}})",
         1, 1, "Error - parseShaderFxMetaData2 type attribute - s" + S},
        {"look name of 259",
         R"({"fxorder":["l"],"l":{"fx":"lut3d","enable":1,"lutname":")" + longName.substr(1) + R"("}})", 0, 1, ""},
        {"look name of 260", R"({"fxorder":["l"],"l":{"fx":"lut3d","enable":1,"lutname":")" + longName + R"("}})", 1, 1,
         "Error - parseMetaData2Effect:invalid lutname attribute - l" + S},
        {"values without keys", R"({"fxorder":["g"],"g":{"fx":"geometry","enable":1,"zoom":{"values":[1]}}})", 0, 1,
         ""},
        {"keys without values", R"({"fxorder":["g"],"g":{"fx":"geometry","enable":1,"zoom":{"keys":[1]}}})", 1, 1,
         "Error - parseMetaData2Effect:cannot find keys - zoom" + S},
        {"lengths differ", R"({"fxorder":["g"],"g":{"fx":"geometry","enable":1,"zoom":{"keys":[0,5],"values":[1]}}})",
         1, 1, "Error - parseMetaData2Effect:keys and values array do not match - zoom" + S},
        {"bad units",
         R"({"fxorder":["g"],"g":{"fx":"geometry","enable":1,"zoom":{"keys":[0],"values":[1],"keyTimeUnits":"ms"}}})",
         1, 1, "Error - parseMetaData2Effect:invalid keyTimeUnits for - zoom" + S},
        {"bad curve",
         R"({"fxorder":["g"],"g":{"fx":"geometry","enable":1,"zoom":{"keys":[0],"values":[1],"interpolator":"x"}}})", 1,
         1, "Error - parseMetaData2Effect:invalid interpolator for - zoom" + S},
        {"bad basis",
         R"({"fxorder":["g"],"g":{"fx":"geometry","enable":1,"zoom":{"keys":[0],"values":[1],"basis":"x"}}})", 1, 1,
         "Error - parseMetaData2Effect:invalid basis for - zoom" + S},
        {"bad origin units",
         R"({"fxorder":["g"],"g":{"fx":"exposure","enable":1,"amount":{"keys":[0],"values":[1],"originTimeUnits":"x"}}})",
         1, 1, "Error - parseMetaData2Effect:invalid originTimeUnitsNode for - amount" + S},
        {"text element",
         R"({"fxorder":["g"],"g":{"fx":"vignette","enable":1,"width":{"keys":[0,"a"],"values":[1,2]}}})", 1, 1,
         "Error accessing data element:1 for width" + S},
        {"bad output lens", R"({"fxorder":[],"camera":{"lensKavro":"wide","srcLens":"fisheye"}})", 1, 0,
         "Error - parseCameraMetaData2 lensKavro attribute - wide" + S},
        {"bad source lens", R"({"fxorder":[],"camera":{"srcLens":"wide"}})", 1, 0,
         "Error - parseCameraMetaData2 srcLens attribute - wide" + S},
        {"source matrix of 9",
         R"({"fxorder":["e"],"e":{"fx":"exposure","enable":1},"camera":{"sourceColorMatrix":[1,0,0,0,1,0,0,0,1]}})", 1,
         1,
         "Error - parseCameraMetaData2 sourceColorMatrix attribute, wrong dimensions  effectType:kavro_metadata_2\n"},
        // The first failing node stops the reading.
        {"stops at a bad node",
         R"({"fxorder":["a","b","c"],"a":{"fx":"sharpen","enable":1},"b":{"fx":"mask","enable":1,"type":"x"},"c":{"fx":"cdl","enable":1}})",
         1, 2, "Error - parseMetaData2Effect:invalid type attribute - b" + S},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        M look;
        std::string printed;
        EXPECT_EQ(Parse(c.json, &look, &printed), c.result);
        EXPECT_EQ(look.getNumFxs(), c.nodes);
        EXPECT_EQ(printed, c.line);
        if (c.result != 0) {  // the camera stays at its defaults
            EXPECT_EQ(look.getCamera().sourceLens, M::LensEquirect);
            EXPECT_EQ(look.getCamera().outputLens, M::LensZeph4);
        }
    }
    // Quiet without the verbose flag.
    std::unique_ptr<cJSON, JsonDeleter> bad(cJSON_Parse(R"({"fxorder":["x"]})"));
    M look;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parseMetaData2(&look, bad.get(), false), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(LookReader, NodesChannelsAndCamera) {
    M look;
    std::string printed;
    ASSERT_EQ(Parse(R"({"FXORDER":["geometry","grade","warm","mask","shader","gone"],
        "geometry":{"fx":"geometry","enable":1,"zoom":1.2,"rotation":"5","horizontal":4294967296,
                    "vertical":{"keys":[0,2.5],"values":[0,1],"keyTimeUnits":"normalized","interpolator":"easeinout",
                                "basis":"playlist_absolute","originTimeUnits":"frames","origin":3},
                    "center":{"keys":[1],"values":[0.25],"keyTimeUnits":7},"fliphorizontal":2,"flipvertical":0},
        "grade":{"fx":"colormatrix","enable":1,"colormatrixname":"custom","custom":[1,2,3,4,5,6,7,8,9,10,11,12]},
        "warm":{"fx":"whiteBalance","enable":1,"temp":5000},
        "mask":{"fx":"mask","enable":1,"type":"custom","custom":[2.39,1]},
        "shader":{"fx":"shader","enable":1,"fragmentShader":"void main(){}",
                  "uniforms1f":[{"name":"a","value":1},{"name":"a","value":2}],"uniforms1i":[{"name":"n","value":3}],
                  "uniforms4f":[{"name":"t","x":1,"y":2,"z":3,"w":4}]},
        "gone":{"fx":"sharpen","enable":0},
        "camera":{"fill":1,"spherical":true,"sensorCrop":0.8,"lensKavro":"rectilinear","srcLens":"fisheye",
                  "sourceColorMatrix":[1,0,0,0,0,1,0,0,0,0,1.000001,0]}})",
                    &look, &printed),
              0)
        << printed;
    ASSERT_EQ(look.getNumFxs(), 5);
    const M::GeometryFx* g = look.getGeometryFx(0);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->zoom.count, 1);
    EXPECT_EQ(g->zoom.keys[0], 0.0);
    EXPECT_EQ(g->zoom.values[0], 1.2);
    EXPECT_EQ(g->zoom.basis, M::BasisSource);
    EXPECT_EQ(g->zoom.originTimeUnits, M::KeyTimeUnitsNormalized);
    EXPECT_EQ(g->rotation.count, 0);    // a string: the default
    EXPECT_EQ(g->horizontal.count, 0);  // an exact integer beyond 32 bits: the default
    EXPECT_EQ(g->vertical.count, 2);
    EXPECT_EQ(g->vertical.keys[1], 2.5);
    EXPECT_EQ(g->vertical.keyTimeUnits, M::KeyTimeUnitsNormalized);
    EXPECT_EQ(g->vertical.interpolator, M::InterpolatorEaseInOut);
    EXPECT_EQ(g->vertical.basis, M::BasisPlayListAbsolute);
    EXPECT_EQ(g->vertical.originTimeUnits, M::KeyTimeUnitsFrames);
    EXPECT_EQ(g->vertical.origin, 3.0);
    EXPECT_EQ(g->center.keyTimeUnits, M::KeyTimeUnitsSeconds);  // not a string: absent
    EXPECT_TRUE(g->fliphorizontal);
    EXPECT_FALSE(g->flipvertical);
    const M::ColorMatrixFx* m = look.getColorMatrixFx(1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->matrixName, M::ColorMatrixCustom);
    EXPECT_EQ(m->matrix[11], 12.0);
    EXPECT_EQ(look.getWhiteBalanceFx(2)->temp.values[0], 5000.0);
    EXPECT_EQ(look.getMaskFx(3)->maskType, M::MaskCustom);
    EXPECT_EQ(look.getMaskFx(3)->customRatio[0], 2.39);
    const M::ShaderFx* s = look.getShaderFx(4);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->uniforms1f.size(), 1u);
    EXPECT_EQ(s->uniforms1f.at("a"), 2.0f);  // the later one
    EXPECT_EQ(s->uniforms1i.at("n"), 3);
    EXPECT_EQ(s->uniforms4f.at("t").w, 4.0f);
    const M::Camera& camera = look.getCamera();
    EXPECT_TRUE(camera.fill);
    EXPECT_TRUE(camera.spherical);
    EXPECT_EQ(camera.sensorCrop, 0.8);
    EXPECT_EQ(camera.outputLens, M::LensRectilinear);
    EXPECT_EQ(camera.sourceLens, M::LensFisheye);
    EXPECT_TRUE(camera.sourceMatrixIsCustom);

    // Null arguments fail quietly.
    std::unique_ptr<cJSON, JsonDeleter> empty(cJSON_Parse(R"({"fxorder":[]})"));
    EXPECT_EQ(parseMetaData2(nullptr, empty.get(), true), 1);
    EXPECT_EQ(parseMetaData2(&look, nullptr, true), 1);
}
