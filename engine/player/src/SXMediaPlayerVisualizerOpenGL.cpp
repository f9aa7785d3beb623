/*
 * Shows engine images in an OpenGL window through a player of the player library, which the
 * visualizer holds. The Create overloads pick the player by type and by kind of window arguments,
 * and Draw describes each engine image to the library just before drawing it. The player's type
 * decides both what GetDecodeRequirements asks for and how many images Draw passes on, so the two
 * must agree. With threaded drawing, the context is deleted on the thread that gives it up and
 * created on the one that takes over. Calls that return a status report ERROR_INVALID_OBJECT when
 * there is no player.
 */
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"

#include <climits>

#include "kavro/kil/kil_opengl.h"
#include "kavro/openglplayer/Image.h"
#include "kavro/openglplayer/OpenGLPlayerPassiveInterlaced3D.h"
#include "kavro/openglplayer/OpenGLPlayerStandard2D.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;
using Visualizer = SXMediaPlayerVisualizerOpenGL;

namespace {

// Swap-eyes is bit 30, just above the mask of bits 16 to 29, so masking a setting leaves the image
// type alone.
constexpr int kSwapEyesCodecSetting = 0x40000000;
constexpr int kCodecSettingBits = 0x3fff0000;

// Codec setting bit and the image type it renders.
struct CodecSettingImageType {
    int setting;
    unsigned imageType;
};
// Each image type is its setting shifted down by 13 bits, as in 0x20000 >> 13 = 16. Both
// translations search this table, so a new row serves both directions.
constexpr CodecSettingImageType kCodecSettings[] = {
    {0x20000, 16},       {0x40000, 32},        {0x80000, 64},         {0x100000, 128},   {0x200000, 256},
    {0x400000, 512},     {0x800000, 1024},     {0x1000000, 2048},     {0x2000000, 4096}, {0x4000000, 8192},
    {0x8000000, 0x4000}, {0x10000000, 0x8000}, {0x20000000, 0x10000},
};
// Has no row in the table: it is what the translation to settings starts with and keeps when no
// image type matches.
constexpr int kFirstImageCodecSetting = 0x10000;

// The image types a single-image explicit-codec visualizer may ask for.
bool IsSingleImageTypeRequirement(unsigned word) {
    word &= ~SXMediaPlayerVisualizer::kRequirementSwapEyes;
    // Anding a word with itself less one clears its lowest set bit, so the result is zero only for
    // a single bit: 32 & 31 is 0 and passes, 48 & 47 is 32 and fails. The lower bound also shuts
    // out zero and the small values that are not image types here.
    return word >= 8 && word <= 0x20000 && (word & (word - 1)) == 0;
}

// Shared by Draw and GetDecodeRequirements, so that a player which is given two images is also one
// that asks for a stereo pair.
bool IsStereoPlayerType(int type) {
    return type >= 3 && type <= 6;
}

Type Result(bool ok) {
    return ok ? ERROR_OKAY : ERROR_OP_FAILED;
}

// Describes an engine image to the player library without copying its
// pixels, with the image's texture when it has one. Returns: false when the
// library cannot draw the format.
bool FillPresentationImage(SXMediaPlayerImage* source, Image* image) {
    // Every property is read before the library image is touched, so a failed query leaves it
    // unfilled. Once filled it points at the source's pixels, and the source must outlive its use.
    unsigned width = 0, height = 0, numAC = 0;
    SXMediaPlayerEnums::ColorSpace colorSpace{};
    SXMediaPlayerEnums::BitDepth bitDepth{};
    SXMediaPlayerEnums::ImageOrientation orientation{};
    const uint8_t* pixels = nullptr;
    if (source->GetDimensions(&width, &height) != ERROR_OKAY || source->GetColorSpace(&colorSpace) != ERROR_OKAY ||
        source->GetBitDepth(&bitDepth) != ERROR_OKAY || source->GetNumAC(&numAC) != ERROR_OKAY ||
        source->GetImageOrientation(&orientation) != ERROR_OKAY ||
        source->GetPixelsPtrImmutable(&pixels, nullptr) != ERROR_OKAY)
        return false;
    // The player library only reads the pixels.
    bool filled =
        image->setThin(const_cast<uint8_t*>(pixels), width, height, ColorSpace(colorSpace), BitDepth(bitDepth), numAC);
    if (kil_image* texture = source->getTexture())
        image->setTexture(int(kil_opengl_get_texture_id(texture)));
    // Any orientation other than top-down is passed on as inverted.
    image->setInverted(orientation != SXMediaPlayerEnums::IMAGEORIENTATION_TOP_DOWN);
    return filled;
}

}  // namespace

Visualizer::SXMediaPlayerVisualizerOpenGL(OpenGLPlayer* player) : player_(player) {}

Visualizer::~SXMediaPlayerVisualizerOpenGL() = default;

Visualizer* Visualizer::Wrap(OpenGLPlayer* player) {
    // A null player becomes a null visualizer, so callers of Create have one result to test,
    // whether the type was refused or the library returned no player.
    return player ? new Visualizer(player) : nullptr;
}

Visualizer* Visualizer::Create(Type type, OpenGLPlayerOSInitArgs_SpecificLocation* args, int x, int y, int width,
                               int height) {
    switch (type) {
        case TYPE_STANDARD_2D:
            // The library takes edges in the order top, left, bottom, right, not a position and a
            // size: x 100, y 50, width 640 and height 480 are passed as 50, 100, 530, 740.
            return Wrap(OpenGLPlayerStandard2D::Create(args, y, x, y + height, x + width));
        case TYPE_PASSIVE_INTERLACED_HORIZONTAL_3D:
            return Wrap(OpenGLPlayerPassiveInterlacedHorizontal3D::Create(args, y, x, y + height, x + width));
        case TYPE_PASSIVE_INTERLACED_VERTICAL_3D:
            return Wrap(OpenGLPlayerPassiveInterlacedVertical3D::Create(args, y, x, y + height, x + width));
        // The explicit codec type also ends here, because it needs the requirement that only the
        // other overloads take.
        default:
            return nullptr;
    }
}

Visualizer* Visualizer::Create(Type type, OpenGLPlayerOSInitArgs_Prepackaged* args,
                               OpenGLWindowPlacementOptions placement) {
    switch (type) {
        case TYPE_STANDARD_2D:
            return Wrap(OpenGLPlayerStandard2D::Create(args, placement));
        case TYPE_PASSIVE_INTERLACED_HORIZONTAL_3D:
            return Wrap(OpenGLPlayerPassiveInterlacedHorizontal3D::Create(args, placement));
        case TYPE_PASSIVE_INTERLACED_VERTICAL_3D:
            return Wrap(OpenGLPlayerPassiveInterlacedVertical3D::Create(args, placement));
        default:
            return nullptr;
    }
}

Visualizer* Visualizer::Create(Type type, OpenGLPlayerOSInitArgs_InSuppliedWindow* args) {
    switch (type) {
        case TYPE_STANDARD_2D:
            return Wrap(OpenGLPlayerStandard2D::Create(args));
        case TYPE_PASSIVE_INTERLACED_HORIZONTAL_3D:
            return Wrap(OpenGLPlayerPassiveInterlacedHorizontal3D::Create(args));
        case TYPE_PASSIVE_INTERLACED_VERTICAL_3D:
            return Wrap(OpenGLPlayerPassiveInterlacedVertical3D::Create(args));
        default:
            return nullptr;
    }
}

Visualizer* Visualizer::Create(Type type, OpenGLPlayerOSInitArgs_SpecificLocation* args, int x, int y, int width,
                               int height, RenderRequirements requirement) {
    // Checked before the translation, which has no way to report failure: a combination such as 48
    // would match no row and quietly become the first image.
    if (type != TYPE_STANDARD_2D_EXPLICIT_CODEC_SETTING || !IsSingleImageTypeRequirement(requirement))
        return nullptr;
    return Wrap(OpenGLPlayerStandard2DExplicitCodecSetting::Create(
        args, y, x, y + height, x + width, TranslateToOpenGLPlayerExplicitCodecSettings(requirement)));
}

Visualizer* Visualizer::Create(Type type, OpenGLPlayerOSInitArgs_Prepackaged* args,
                               OpenGLWindowPlacementOptions placement, RenderRequirements requirement) {
    if (type != TYPE_STANDARD_2D_EXPLICIT_CODEC_SETTING || !IsSingleImageTypeRequirement(requirement))
        return nullptr;
    return Wrap(OpenGLPlayerStandard2DExplicitCodecSetting::Create(
        args, placement, TranslateToOpenGLPlayerExplicitCodecSettings(requirement)));
}

Visualizer* Visualizer::Create(Type type, OpenGLPlayerOSInitArgs_InSuppliedWindow* args,
                               RenderRequirements requirement) {
    if (type != TYPE_STANDARD_2D_EXPLICIT_CODEC_SETTING || !IsSingleImageTypeRequirement(requirement))
        return nullptr;
    return Wrap(OpenGLPlayerStandard2DExplicitCodecSetting::Create(
        args, TranslateToOpenGLPlayerExplicitCodecSettings(requirement)));
}

// The masked bits are compared as a whole, so a setting with several image bits matches no row and
// yields the first image. The swap flag is carried over separately: 0x40040000 becomes image type
// 32 with the swap flag added.
Visualizer::RenderRequirements Visualizer::TranslateFromOpenGLPlayerExplicitCodecSettings(int settings) {
    RenderRequirements requirement = SXMediaPlayerEnums::IMAGETYPE_FIRST;
    const int bits = settings & kCodecSettingBits;
    for (const CodecSettingImageType& entry : kCodecSettings)
        if (entry.setting == bits)
            requirement = entry.imageType;
    if (settings & kSwapEyesCodecSetting)
        requirement |= SXMediaPlayerVisualizer::kRequirementSwapEyes;
    return requirement;
}

int Visualizer::TranslateToOpenGLPlayerExplicitCodecSettings(RenderRequirements requirement) {
    int settings = kFirstImageCodecSetting;
    const unsigned type = requirement & SXMediaPlayerVisualizer::kRequirementImageTypeBits;
    for (const CodecSettingImageType& entry : kCodecSettings)
        if (entry.imageType == type)
            settings = entry.setting;
    // Added after the lookup, so the flag is kept for the first-image fallback as well.
    if (requirement & SXMediaPlayerVisualizer::kRequirementSwapEyes)
        settings |= kSwapEyesCodecSetting;
    return settings;
}

// The player's type, not the number of images passed, decides how to draw: types 0 to 2 use the
// left image and ignore the right one, types 3 to 6 use both. An image that cannot be described to
// the library is not drawn, and the call still returns ERROR_OKAY, so the status tells about the
// player and the arguments rather than about pixels reaching the window.
Type Visualizer::Draw(SXMediaPlayerImage* left, SXMediaPlayerImage* right) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    const int type = player_->getPlayerType();
    if (type >= 0 && type <= 2) {
        if (!left)
            return ERROR_INVALID_ARG;
        Image image;
        if (FillPresentationImage(left, &image)) {
            // Start at 1, no scaling, because the status of the query is not looked at.
            double h = 1, v = 1;
            left->GetScalingFactors(&h, &v);
            player_->setScaleFactors(h, v);
            player_->draw(&image, nullptr);
        }
    } else if (IsStereoPlayerType(type)) {
        if (!left)
            return ERROR_INVALID_ARG;
        // One image serves both eyes, so a flat source can be shown by a stereo player.
        if (!right)
            right = left;
        Image leftImage, rightImage;
        if (FillPresentationImage(left, &leftImage) && FillPresentationImage(right, &rightImage)) {
            double h = 1, v = 1;
            // The left image's factors apply to the pair, as the player takes a single setting for
            // both.
            left->GetScalingFactors(&h, &v);
            player_->setScaleFactors(h, v);
            player_->draw(&leftImage, &rightImage);
        }
    }
    return ERROR_OKAY;
}

Type Visualizer::Flush() {
    return player_ ? Result(player_->swapBuffers()) : ERROR_INVALID_OBJECT;
}

Type Visualizer::Clear() {
    return player_ ? Result(player_->clear()) : ERROR_INVALID_OBJECT;
}

Type Visualizer::WindowPointToNormalizedImagePoint(double x, double y, unsigned frameWidth, unsigned frameHeight,
                                                   double aspect, double* nx, double* ny) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    return Result(player_->windowPointToNormalizedImagePoint(x, y, frameWidth, frameHeight, aspect, nx, ny));
}

Type Visualizer::GetWindowSize(unsigned* width, unsigned* height) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    if (!width || !height)
        return ERROR_INVALID_ARG;
    int w = 0, h = 0;
    // Negative sizes are refused before the conversion, since -1 would turn into 4294967295. The
    // outputs are written only on success.
    if (!player_->getWindowDimensions(&w, &h) || w < 0 || h < 0)
        return ERROR_OP_FAILED;
    *width = unsigned(w);
    *height = unsigned(h);
    return ERROR_OKAY;
}

Type Visualizer::GetImageVisualizationDimensions(unsigned width, unsigned height, unsigned* outWidth,
                                                 unsigned* outHeight) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    // The library takes signed sizes, so anything above INT_MAX, such as 2147483648, is refused
    // rather than converted to a different number.
    if (width > unsigned(INT_MAX) || height > unsigned(INT_MAX) || !outWidth || !outHeight)
        return ERROR_INVALID_ARG;
    int w = 0, h = 0;
    if (!player_->getImageVisualizationDimensions(int(width), int(height), &w, &h))
        return ERROR_OP_FAILED;
    *outWidth = unsigned(w);
    *outHeight = unsigned(h);
    return ERROR_OKAY;
}

unsigned Visualizer::GetDecodeRequirements() {
    if (!player_)
        return kRequirePrimaryImage;
    const int type = player_->getPlayerType();
    // This test is what makes the downcast below valid. The settings are read from the player at
    // each call, so the answer follows the player's present state.
    if (type == TYPE_STANDARD_2D_EXPLICIT_CODEC_SETTING)
        return TranslateFromOpenGLPlayerExplicitCodecSettings(
            static_cast<OpenGLPlayerStandard2DExplicitCodecSetting*>(player_.get())->getExplicitCodecSettings());
    return IsStereoPlayerType(type) ? kRequireStereoPair : kRequirePrimaryImage;
}

// DrawProc flushes only the outputs that answer true. A player that swaps during its draw has
// already shown the frame, and a further flush would swap the buffers a second time.
bool Visualizer::ExplicitFlushRequired() {
    return player_ && !player_->swapsBuffersAutomaticallyDuringDraw();
}

Type Visualizer::CallerWantsExplicitFlushWorkflow(bool explicitFlush) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    // The library's switch has the opposite sense: asking for explicit flushes turns automatic
    // swapping off.
    return Result(player_->swapBuffersAutomaticallyDuringDraw(!explicitFlush));
}

Type Visualizer::SwapEyes(bool swap) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    player_->swapEyes = swap;
    return ERROR_OKAY;
}

Type Visualizer::SetLetterboxSuggestion(bool letterbox) {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    // The letterbox setting exists on the explicit codec player, so the type is tested before the
    // cast and other players get ERROR_INVALID_OP.
    if (player_->getPlayerType() != TYPE_STANDARD_2D_EXPLICIT_CODEC_SETTING)
        return ERROR_INVALID_OP;
    static_cast<OpenGLPlayerStandard2DExplicitCodecSetting*>(player_.get())->setLetterbox(letterbox);
    return ERROR_OKAY;
}

Type Visualizer::ShowWindow() {
    return player_ ? Result(player_->showWindow()) : ERROR_INVALID_OBJECT;
}

Type Visualizer::HideWindow() {
    return player_ ? Result(player_->hideWindow()) : ERROR_INVALID_OBJECT;
}

Type Visualizer::MaximizeWindow() {
    return player_ ? Result(player_->maximizeWindow()) : ERROR_INVALID_OBJECT;
}

Type Visualizer::MinimizeWindow() {
    return player_ ? Result(player_->minimizeWindow()) : ERROR_INVALID_OBJECT;
}

Type Visualizer::PrepareForThreadedDrawing() {
    if (!player_)
        return ERROR_INVALID_OBJECT;
    // Must run on the thread that will draw, as an OpenGL context is current per thread. The clear
    // needs the new context and is skipped when its creation fails.
    return Result(player_->createContext() && player_->clear());
}

// Called on the creating thread before the drawing thread starts, and again by the drawing thread
// as it ends. It deletes the context, so PrepareForThreadedDrawing has to create one before
// drawing can go on.
Type Visualizer::ReleaseFromThreadedDrawing() {
    return player_ ? Result(player_->deleteContext()) : ERROR_INVALID_OBJECT;
}

Type Visualizer::UpdateContext() {
    return player_ ? Result(player_->window.updateContext()) : ERROR_INVALID_OBJECT;
}
