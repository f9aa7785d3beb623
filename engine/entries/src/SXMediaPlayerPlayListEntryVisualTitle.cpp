/*
 * Implements a visual entry that shows styled text over a black or coloured background.
 * GetThumbnail measures the text with a layout built from the stored attribute, scales it to fit
 * the picture, then fills the background and renders the text centred. The setters for text,
 * style, name and backplate hold the thumbnail lock while they change a field and invalidate the
 * cached picture, because drawing and saving read those fields under the same lock. A title
 * without a name is labelled with the first line of its text. Serialize and Deserialize use one
 * table of keys, in which the two frame size baselines may be absent.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <kavro/playlist/PosixLock.h>
#include "EntryNodes.h"
#include "kavro/entries/SXMediaPlayerImageOperations.h"
#include "kavro/entries/SXMediaPlayerTextLayout.h"

using namespace SXMediaPlayerError;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using EntryNodes::Node;

namespace {

// The characters that leave a title's text without ink.
constexpr const char* kBlanks = " \n";

// The overall size of the text as the layout measures it; without a layout,
// ERROR_INVALID_OP.
SXMediaPlayerError::Type Measure(SXMediaPlayerTextLayout* layout, const std::string& text, unsigned int* width,
                                 unsigned int* height, int* originY = nullptr) {
    if (!layout)
        return ERROR_INVALID_OP;
    return layout->ComputeBoundingBox(text, width, height, nullptr, nullptr, nullptr, originY, nullptr, nullptr);
}

}  // namespace

Title::SXMediaPlayerPlayListEntryVisualTitle() {
    // Rate over scale is the length of a frame in seconds, as in the still image set's
    // seconds-per-image factory. 1001 / 30000 times 300 frames makes a default title 10.01 seconds
    // long.
    frameScale_ = 30000;
    frameRate_ = 1001;
    numFrames_ = 300;
    useImplicitAlphaForCompositing_ = true;
}

Title::~SXMediaPlayerPlayListEntryVisualTitle() = default;

bool Title::operator==(const SXMediaPlayerPlayListEntryVisualTitle& other) const {
    if (!valid_)
        return false;
    return SXMediaPlayerPlayListEntryVisual::operator==(other) && titleString_ == other.titleString_ &&
           backplateRed_ == other.backplateRed_ && backplateGreen_ == other.backplateGreen_ &&
           backplateBlue_ == other.backplateBlue_ && backplateAlpha_ == other.backplateAlpha_ &&
           renderExplicitColorBackplate_ == other.renderExplicitColorBackplate_ &&
           frameWidthBaseline_ == other.frameWidthBaseline_ && frameHeightBaseline_ == other.frameHeightBaseline_;
}

Title* Title::Create(const std::string& text, const SXMediaPlayerStringAttribute* attribute) {
    // The attribute is required and is copied into the title, so the caller keeps its own. The
    // text may be empty; such a title draws just its background.
    if (!attribute)
        return nullptr;
    auto title = std::make_unique<Title>();
    if (!title->IsValid())
        return nullptr;
    title->titleString_ = text;
    title->attribute_ = *attribute;
    title->pointIn_ = 0;
    title->pointOut_ = 1;
    return title.release();
}

// ---------------------------------------------------------------------------
// Text, styling, label, backplate, baselines

SXMediaPlayerError::Type Title::SetTitleString(const std::string& text) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&thumbnailLock_);
    titleString_ = text;
    InvalidateThumbnail(true);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Title::GetTitleString(std::string* text) {
    return GiveValue(valid_, text, titleString_);
}

SXMediaPlayerError::Type Title::SetStringAttribute(const SXMediaPlayerStringAttribute& attribute) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&thumbnailLock_);
    // Both layouts and the moves flag need the old attribute, so they are worked out before
    // attribute_ is overwritten.
    const std::unique_ptr<SXMediaPlayerTextLayout> before = SXMediaPlayerTextLayout::Create(attribute_);
    const std::unique_ptr<SXMediaPlayerTextLayout> after = SXMediaPlayerTextLayout::Create(attribute);
    const bool moves = attribute_.DeltaRequiresOriginTranslation(attribute);
    attribute_ = attribute;
    InvalidateThumbnail(true);
    unsigned int oldWidth = 0, oldHeight = 0, newWidth = 0, newHeight = 0;
    // The new style is already stored at this point. If a layout is missing or a measurement
    // fails, the origin just stays where it was and the call still succeeds.
    if (moves && Measure(before.get(), titleString_, &oldWidth, &oldHeight) == ERROR_OKAY &&
        Measure(after.get(), titleString_, &newWidth, &newHeight) == ERROR_OKAY) {
        // Moving the origin by half the change in size keeps the text's centre in place. Going
        // from 200 by 50 to 300 by 70 shifts it by -50 and -10. The cast matters: the sizes are
        // unsigned, and 200 - 300 would wrap to a huge number.
        originX_ += (static_cast<double>(oldWidth) - newWidth) * 0.5;
        originY_ += (static_cast<double>(oldHeight) - newHeight) * 0.5;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Title::GetStringAttribute(SXMediaPlayerStringAttribute* attribute) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!attribute)
        return ERROR_INVALID_ARG;
    *attribute = attribute_;
    InvalidateThumbnail(true);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Title::SetTitleName(const std::string& name) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // An empty name means that the title has none and its text supplies the label, so a name once
    // set cannot be cleared through this call.
    if (name.empty())
        return ERROR_INVALID_ARG;
    PosixLock guard(&thumbnailLock_);
    titleName_ = name;
    InvalidateThumbnail(true);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Title::GetTitleName(std::string* name) {
    return GiveValue(valid_, name, titleName_);
}

SXMediaPlayerError::Type Title::SetExplicitColorBackplateColor(double red, double green, double blue, double alpha) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!IsNormalized(red, green, blue, alpha))
        return ERROR_INVALID_ARG;
    // The colour shows in the thumbnail only while renderExplicitColorBackplate_ is set, and this
    // call does not set it.
    PosixLock guard(&thumbnailLock_);
    backplateRed_ = red;
    backplateGreen_ = green;
    backplateBlue_ = blue;
    backplateAlpha_ = alpha;
    InvalidateThumbnail(true);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Title::GetExplicitColorBackplateColor(double* red, double* green, double* blue,
                                                               double* alpha) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // All four pointers are needed, and nothing is written if one is null.
    if (!red || !green || !blue || !alpha)
        return ERROR_INVALID_ARG;
    *red = backplateRed_;
    *green = backplateGreen_;
    *blue = backplateBlue_;
    *alpha = backplateAlpha_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Title::SetFrameSizeBaselines(unsigned int width, unsigned int height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // GetThumbnail does not use the baselines, so the cached picture need not be invalidated.
    frameWidthBaseline_ = width;
    frameHeightBaseline_ = height;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Title::GetFrameSizeBaselines(unsigned int* width, unsigned int* height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!width || !height)
        return ERROR_INVALID_ARG;
    *width = frameWidthBaseline_;
    *height = frameHeightBaseline_;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Picture and asset

SXMediaPlayerError::Type Title::GetThumbnail(unsigned int width, unsigned int height,
                                             SXMediaPlayerEnums::ColorSpace colorSpace,
                                             SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                             SXMediaPlayerImage* image, bool takeLock) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!image)
        return ERROR_INVALID_ARG;
    return UnderThumbnailLock(takeLock, [&] {
        // A layout local to this call is rescaled below, so the stored attribute keeps its
        // unscaled size.
        const std::unique_ptr<SXMediaPlayerTextLayout> renderer = SXMediaPlayerTextLayout::Create(attribute_);
        if (!renderer)
            return ERROR_INVALID_OP;
        unsigned int overallWidth = 0, overallHeight = 0;
        // Text of only spaces and line feeds draws no ink at any size: it is
        // neither measured nor scaled (its line height, scaled to a tiny
        // picture, would round to a font of no size, which cannot be set).
        const bool blank = titleString_.find_first_not_of(kBlanks) == std::string::npos;
        SXMediaPlayerError::Type status =
            blank ? ERROR_OKAY : Measure(renderer.get(), titleString_, &overallWidth, &overallHeight);
        if (status != ERROR_OKAY)
            return status;
        // Text that measures empty is not scaled either: the picture is the
        // background alone.
        const bool empty = overallWidth == 0 || overallHeight == 0;
        unsigned int textWidth = 0, textHeight = 0;
        int originY = 0;
        if (!empty) {
            // The smaller ratio makes the text fit within three quarters of the picture both ways.
            // For text of 200 by 50 in a 640 by 360 picture the ratios are 5.4 by height and 2.4
            // by width, so 2.4 is used and the text becomes about 480 by 120.
            const double scale = std::min(height * 0.75 / overallHeight, width * 0.75 / overallWidth);
            renderer->SetStringAttribute(attribute_.AtScalingFactor(scale));
            // Measured again rather than multiplied out, because the layout's size at the new
            // scale need not be an exact multiple of the old one. The vertical origin is also
            // needed from this pass.
            status = Measure(renderer.get(), titleString_, &textWidth, &textHeight, &originY);
            if (status != ERROR_OKAY)
                return status;
        }
        using Images = SXMediaPlayerImageOperations;
        // Allocation waits until the measuring has succeeded, so a layout error leaves the
        // caller's image as it was.
        status = Images::Alloc(image, width, height, colorSpace, bitDepth, numStreams);
        if (status != ERROR_OKAY)
            return status;
        status = renderExplicitColorBackplate_ ? Images::FillWithNormalizedRGB(image, backplateRed_, backplateGreen_,
                                                                               backplateBlue_, backplateAlpha_)
                                               : Images::FillWithBlack(image);
        // With empty text the status is ERROR_OKAY here and the filled background is the finished
        // picture.
        if (status != ERROR_OKAY || empty)
            return status;
        // Centres the text on whole pixels: 480 wide in 640 gives x = 80. The cast to double keeps
        // the difference from wrapping should the text measure wider than the picture.
        const double x = std::trunc((static_cast<double>(width) - textWidth) * 0.5);
        // The origin reported by the layout is added to the centring offset: 120 high in 360 gives
        // originY + 120.
        const double y = std::trunc(originY + (static_cast<double>(height) - textHeight) * 0.5);
        return renderer->Render(titleString_, image, x, y);
    });
}

// Skips leading spaces and line feeds, then takes the text up to the next line feed. For "\n
// Hello World\nBye" the start is 3 and the end 14, which gives the 11 characters "Hello World".
// Trailing spaces are kept, and blank text gives an empty string.
std::string Title::FirstLineOfText() const {
    const size_t start = titleString_.find_first_not_of(kBlanks);
    if (start == std::string::npos)
        return std::string();
    const size_t end = titleString_.find('\n', start);
    return titleString_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

SXMediaPlayerError::Type Title::GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                                           SXMediaPlayerEnums::BitDepth bitDepth,
                                                           unsigned int numStreams, bool imageWanted,
                                                           SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    return FillVisualizationAsset(width, height, colorSpace, bitDepth, numStreams, imageWanted, asset, TypeVisualTitle,
                                  titleName_.empty() ? FirstLineOfText() : titleName_, numStreams_, true);
}

// ---------------------------------------------------------------------------
// Persisted form

SXMediaPlayerError::Type Title::Serialize(Node* node) {
    const char* const* k = SerializationKeyStrings;
    // Holding the lock for the whole write keeps a setter on another thread from changing the text
    // or style halfway through. It is asked for only if it could be created.
    return UnderThumbnailLock(thumbnailLockReady_, [&] {
        return EntryNodes::WriteKind(
            node, kClassName, kCurrentVersion, [&](Node* c) { return SerializeVisual(c); },
            [&](EntryNodes::MapWriter& map) {
                // Deserialize reads by the same positions, so the two lists must change together.
                map.Add(k[0], titleString_);
                map.AddObject(k[1], attribute_);
                map.Add(k[2], titleName_);
                map.Add(k[3], backplateRed_);
                map.Add(k[4], backplateGreen_);
                map.Add(k[5], backplateBlue_);
                map.Add(k[6], backplateAlpha_);
                map.Add(k[7], renderExplicitColorBackplate_);
                map.Add(k[8], frameWidthBaseline_);
                map.Add(k[9], frameHeightBaseline_);
            });
    });
}

SXMediaPlayerError::Type Title::Deserialize(Node* node) {
    const char* const* k = SerializationKeyStrings;
    return UnderThumbnailLock(thumbnailLockReady_, [&] {
        return EntryNodes::ReadKind(
            node, kClassName, kCurrentVersion, k, kKeyCount, &valid_,
            [&](Node* base) { return DeserializeBase(base, true) == ERROR_OKAY && valid_; },
            [&](EntryNodes::MapReader& map, unsigned int) {
                map.Required(k[0], &titleString_);
                map.Object_(k[1], true, attribute_, [] { return true; });
                map.Required(k[2], &titleName_);
                map.Required(k[3], &backplateRed_);
                map.Required(k[4], &backplateGreen_);
                map.Required(k[5], &backplateBlue_);
                map.Required(k[6], &backplateAlpha_);
                map.Required(k[7], &renderExplicitColorBackplate_);
                // The baselines are optional, so they are cleared first; otherwise a title that is
                // loaded over would keep its former values when the keys are absent. This must
                // stay ahead of the two reads below, and it is skipped once a required field has
                // failed.
                if (map.Ok())
                    frameWidthBaseline_ = frameHeightBaseline_ = 0;
                map.Optional(k[8], &frameWidthBaseline_);
                map.Optional(k[9], &frameHeightBaseline_);
            });
    });
}
