// A visual entry that draws styled text (lines separated by "\n"),
// optionally over a coloured backplate. A title carries its own text styling
// record, a label for the timeline view, and the frame size it was laid out
// for. Replacing the styling keeps the text centred where it was.
//
// Ownership: made by Create or the constructors, owned by the caller (or the
// playlist). Threading: the text, label, styling record and backplate colour
// change under the thumbnail lock, as the picture is drawn; the baselines
// take no lock.
#pragma once

#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVariableLengthSource.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"

class SXMediaPlayerPlayListEntryVisualTitle : public SXMediaPlayerPlayListEntryVisualVariableLengthSource {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryVisualTitle";
    static constexpr unsigned int kCurrentVersion = 1;
    static constexpr int kKeyCount = 10;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "TitleString",
        "StringAttribute",
        "TitleName",
        "ExplicitColorBackplateColorR",
        "ExplicitColorBackplateColorG",
        "ExplicitColorBackplateColorB",
        "ExplicitColorBackplateColorA",
        "RenderExplicitColorBackplate",
        "FrameWidthBaseline",
        "FrameHeightBaseline",
    };

    // Ten seconds at 29.97 frames per second (300 frames, rate 1001, scale
    // 30000), implicit alpha on, an opaque black backplate not drawn.
    SXMediaPlayerPlayListEntryVisualTitle();
    SXMediaPlayerPlayListEntryVisualTitle(const SXMediaPlayerPlayListEntryVisualTitle& other) = default;
    SXMediaPlayerPlayListEntryVisualTitle& operator=(const SXMediaPlayerPlayListEntryVisualTitle& other) = default;
    // False when this title is invalid; the styling record and the label are
    // not compared.
    bool operator==(const SXMediaPlayerPlayListEntryVisualTitle& other) const;
    ~SXMediaPlayerPlayListEntryVisualTitle() override;

    // A title of the text with a copy of the styling record; null for a null
    // record.
    static SXMediaPlayerPlayListEntryVisualTitle* Create(const std::string& text,
                                                         const SXMediaPlayerStringAttribute* attribute);

    Type GetType() const override { return TypeVisualTitle; }

    // Setters ask for a new thumbnail. All return 0; 1 when invalid; the
    // getters 2 for a null output.
    SXMediaPlayerError::Type SetTitleString(const std::string& text);
    SXMediaPlayerError::Type GetTitleString(std::string* text);
    // Replaces the styling record; when the change can move the text, the
    // origin moves by half the change of the measured size so that the
    // text's centre stays.
    SXMediaPlayerError::Type SetStringAttribute(const SXMediaPlayerStringAttribute& attribute);
    SXMediaPlayerError::Type GetStringAttribute(SXMediaPlayerStringAttribute* attribute);
    // 2 for an empty name.
    SXMediaPlayerError::Type SetTitleName(const std::string& name);
    SXMediaPlayerError::Type GetTitleName(std::string* name);
    // 2 for a component outside 0..1. Does not turn the backplate on.
    SXMediaPlayerError::Type SetExplicitColorBackplateColor(double red, double green, double blue, double alpha);
    // 2 when any output is null.
    SXMediaPlayerError::Type GetExplicitColorBackplateColor(double* red, double* green, double* blue, double* alpha);
    // Stored unchecked, no new thumbnail.
    SXMediaPlayerError::Type SetFrameSizeBaselines(unsigned int width, unsigned int height);
    // 2 when either output is null.
    SXMediaPlayerError::Type GetFrameSizeBaselines(unsigned int* width, unsigned int* height);

    // Whether the backplate colour is drawn behind the text: set by the
    // playlist document's reader, read by the frame render info.
    void SetRenderExplicitColorBackplate(bool render) { renderExplicitColorBackplate_ = render; }
    bool GetRenderExplicitColorBackplate() const { return renderExplicitColorBackplate_; }

    // Writes "BaseClass" and the keys at version 1. Returns 0; 2 for null; 6
    // when a node cannot be made; a child writer's failure (node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null or a foreign tag, else 0 with the validity flag
    // telling whether the node was read (the baselines may be absent).
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // The picture: the backplate (or black) with the text scaled to fill at
    // most three quarters of each direction, centred. Text that measures
    // empty leaves the background alone. Returns 0; 1 when invalid; 2 for a
    // null image; the first failing step's status.
    SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                          SXMediaPlayerEnums::ColorSpace colorSpace,
                                          SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                          SXMediaPlayerImage* image, bool takeLock) override;
    // Kind 3; the label, or the first non-blank line of the text.
    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;

private:
    // The asset's file name when the title has no label.
    std::string FirstLineOfText() const;

    std::string titleString_;                 // guarded by thumbnailLock_
    SXMediaPlayerStringAttribute attribute_;  // guarded by thumbnailLock_
    std::string titleName_;                   // guarded by thumbnailLock_
    double backplateRed_ = 0;                 // the backplate colour: guarded by thumbnailLock_
    double backplateGreen_ = 0;
    double backplateBlue_ = 0;
    double backplateAlpha_ = 1;
    bool renderExplicitColorBackplate_ = false;
    unsigned int frameWidthBaseline_ = 0;
    unsigned int frameHeightBaseline_ = 0;
};
