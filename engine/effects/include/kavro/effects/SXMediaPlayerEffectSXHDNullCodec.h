// The intermediate codec's look effect: the render pipeline's effect for
// clips whose importer user data is the codec's. It is made for one image
// size and format (colour space 2 at 16 bits or 6 at 8 bits) from the clip's
// look property or user data, keeps its own copy of that user data, and
// takes the clip's current look into it on every refresh (Matches always
// answers false, so the effect stage refreshes a cached effect before each
// use).
//
// With a look model, every frame runs three passes over the look's nodes
// (analyse: which filter stages the frame needs; build: a new image-filter
// pipeline when that set changed; configure: the stages' parameters for the
// frame) and renders the frame through the pipeline, on the CPU or with
// OpenGL as the shared context decides. Without one, the codec framework's
// image developer develops the pixels with the clip's codec metadata.
//
// The pipeline is rebuilt when the list of filter codes, the number of nodes
// or the indexes of the nodes that add stages change, so that filter ids,
// which are kept by node index, always belong to the pipeline in use. Shader
// programs compiled by the pipeline are kept here by node index (the look's
// nodes are fresh copies after each refresh).
//
// Ownership: Create hands a new effect to the caller; the effect owns its
// property copy, its pipeline and the framework's handles. Threading: one
// thread uses an effect at a time; building a pipeline holds the shared
// OpenGL context's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "kavro/effects/SXMediaPlayerEffectPropertySXHDNullCodec.h"
#include "kavro/effects/SXMediaPlayerLookMath.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayerEffect.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

class SXMediaPlayerImporterUserData;
struct LookStageContext;
struct SXHD_Decoder;
struct SXHD_Metadata;

class SXMediaPlayerEffectSXHDNullCodec : public SXMediaPlayerRenderLookEffect {
public:
    // The passes of processMetaData.
    enum ProcessMode : int { ProcessModeAnalyse = 0, ProcessModeBuild = 1, ProcessModeConfigure = 2 };

    ~SXMediaPlayerEffectSXHDNullCodec() override;

    // A valid effect for images of that size and format with a copy of the
    // property and an open codec developer, or null: for a null property, a
    // zero size, another format than colour space 2 at 16 bits or 6 at 8
    // bits, or a framework call that fails.
    static SXMediaPlayerEffectSXHDNullCodec* Create(unsigned int width, unsigned int height,
                                                    SXMediaPlayerEnums::ColorSpace colorSpace,
                                                    SXMediaPlayerEnums::BitDepth bitDepth,
                                                    const SXMediaPlayerEffectPropertySXHDNullCodec* property);
    // The same with the image's size and format; null for a null argument
    // or a failing query.
    static SXMediaPlayerEffectSXHDNullCodec* Create(const SXMediaPlayerImage* image,
                                                    const SXMediaPlayerEffectPropertySXHDNullCodec* property);
    // The same from the clip's user data (through a temporary property).
    static SXMediaPlayerEffectSXHDNullCodec* Create(unsigned int width, unsigned int height,
                                                    SXMediaPlayerEnums::ColorSpace colorSpace,
                                                    SXMediaPlayerEnums::BitDepth bitDepth,
                                                    const SXMediaPlayerImporterUserDataSXHD* userData);
    static SXMediaPlayerEffectSXHDNullCodec* Create(const SXMediaPlayerImage* image,
                                                    const SXMediaPlayerImporterUserDataSXHD* userData);

    // The input with the look into the output. Returns: 0 (also when the
    // developer fails: the output is then a copy of the input); 1 when not
    // valid; 2 for a null input, output or utility or an output not
    // allocated like the input; 5 when the input's size or format is not the
    // effect's or cannot be read, or the framework or the pipeline fails.
    Status Process(SXMediaPlayerImage* input, SXMediaPlayerImage* output, IFPlaylistRenderUtility* utility) override;
    // Returns: false, whatever the arguments.
    bool Matches(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                 SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEffectProperty* property) override;
    bool Matches(SXMediaPlayerImage* image, SXMediaPlayerEffectProperty* property) override;
    bool Matches(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                 SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImporterUserData* userData);
    bool Matches(SXMediaPlayerImage* image, SXMediaPlayerImporterUserData* userData) override;
    // Returns: false for a null property, an invalid effect or a property
    // of another class; else the user-data form's answer for the
    // property's user data.
    bool RefreshEffectProperties(SXMediaPlayerImage* image, SXMediaPlayerEffectProperty* property) override;
    // Takes the clip's look into the effect's copy. Returns: true; false,
    // with a message on standard error, for user data of another kind or
    // when the clip's or the effect's look is missing.
    bool RefreshEffectProperties(SXMediaPlayerImage* image, SXMediaPlayerImporterUserData* userData) override;

    // Returns: "SXHD".
    unsigned int GetFourCC() const override { return SXMediaPlayerImporterUserDataSXHD::kCode; }
    bool IsValid() const override { return valid_; }
    // The effect's own copy of the clip's property; never null.
    const SXMediaPlayerEffectPropertySXHDNullCodec* GetProperty() const { return property_.get(); }

    // One pass over the model's nodes at the playlist frame. Returns: 0; 1
    // for a node of an unknown kind.
    int processMetaData(SXMetaData2* model, unsigned int frame, SXMediaPlayerImage* input, SXMediaPlayerImage* output,
                        IFPlaylistRenderUtility* utility, ProcessMode mode);
    // Destroys the pipeline and forgets its filter ids and programs.
    // Returns: the library's result, 0 when there was none.
    int destroyPipeline();
    // Sets the colour accumulator to neutral.
    void resetColorMatrix() { color_ = lookmath::ColorAccumulator{}; }

    // What the last analyse pass found: the filter codes in node order and
    // the indexes of the nodes that add them.
    const std::vector<int32_t>& stageSignature() const { return signature_; }
    const std::vector<int>& activeIndexes() const { return activeIndexes_; }
    // How many pipelines this effect has built (a rebuild counts again).
    unsigned int pipelineBuilds() const { return pipelineBuilds_; }
    bool hasPipeline() const { return pipeline_ != nullptr; }

private:
    SXMediaPlayerEffectSXHDNullCodec() = default;

    // The pass's view of the effect for the stage functions.
    LookStageContext StageContext(SXMetaData2* model, unsigned int frame, SXMediaPlayerImage* input,
                                  SXMediaPlayerImage* output, IFPlaylistRenderUtility* utility, ProcessMode mode);
    // Whether node index is the last white-balance, exposure or saturation
    // node of its run (the analyse pass's flags decide where runs end).
    bool LastOfColorRun(SXMetaData2* model, int index);
    // Develops the input with the codec metadata (no look model).
    void Develop(SXMediaPlayerImage* input, SXMediaPlayerImage* output, unsigned int outputPitch);
    // Renders through the pipeline. Returns: 0, or 5.
    Status Render(SXMediaPlayerImage* input, SXMediaPlayerImage* output, const kil_image_intrinsics& in,
                  const kil_image_intrinsics& out, bool texturePath);

    SXHD_Decoder* decoder_ = nullptr;
    SXHD_Metadata* metadata_ = nullptr;
    unsigned int width_ = 0, height_ = 0;
    SXMediaPlayerEnums::ColorSpace colorSpace_ = SXMediaPlayerEnums::ColorSpace{};
    SXMediaPlayerEnums::BitDepth bitDepth_ = SXMediaPlayerEnums::BitDepth{};
    std::unique_ptr<SXMediaPlayerEffectPropertySXHDNullCodec> property_;
    bool valid_ = false;

    kil_pipeline* pipeline_ = nullptr;
    std::vector<int32_t> signature_;    // filter codes of the last analyse pass
    std::vector<int> activeIndexes_;    // nodes that added codes, by index
    std::map<int, bool> nodeActive_;    // node index: added a stage
    std::map<int, int32_t> secondIds_;  // node index: second filter (sharpen)
    std::vector<int32_t> filterIds_;    // one per node while a pipeline exists
    std::map<int, int32_t> programs_;   // node index: compiled shader program
    lookmath::ColorAccumulator color_;
    unsigned int pipelineBuilds_ = 0;
    // 16-bit R, G, B, A rows that a 16-bit R, G, B image is rendered
    // through (the filters take four samples a pixel).
    std::vector<uint16_t> wideIn_, wideOut_;
};
