// The 2D players: one image per frame, letterboxed (a GLSL 3.30 program on a
// quad in normalised device coordinates, from the image's own rectangle
// texture or the player's) or stretched over the window (fixed function),
// and one half of an over/under stereo image.
//
// OpenGLPlayerStandard2D is player type 1. OpenGLPlayerStandard2DExplicitCodecSetting
// (type 2) also carries the codec-settings word through which the player core
// states its decode requirements, and can switch letterboxing off.
//
// Ownership: Create returns a new player (null on failure) that the caller
// deletes. Threading: as OpenGLPlayer.
#pragma once

#include <cstdint>

#include "kavro/openglplayer/OpenGLPlayer.h"

// Which half of an over/under image is shown: 0 the half at the first byte,
// 1 the half that follows it.
enum OpenGLPlayerOverUnderImageDrawType : int32_t {
    OpenGLPlayerOverUnderImageDrawTypeFirstHalf = 0,
    OpenGLPlayerOverUnderImageDrawTypeSecondHalf = 1
};

class OpenGLPlayerStandard2D : public OpenGLPlayer {
public:
    static OpenGLPlayerStandard2D* Create(OpenGLPlayerOSInitArgs_SpecificLocation* os, int y0, int x0, int y1, int x1);
    static OpenGLPlayerStandard2D* Create(OpenGLPlayerOSInitArgs_Prepackaged* os,
                                          OpenGLWindowPlacementOptions placement);
    static OpenGLPlayerStandard2D* Create(OpenGLPlayerOSInitArgs_InSuppliedWindow* os);
    // The protected records: windowed, or by placement (null for a placement
    // that cannot be had). Free them with OpenGLWindow::releaseProtectedOSInitArgs.
    static OpenGLPlayerOSInitArgsProtected* getProtectedOSInitArgs();
    static OpenGLPlayerOSInitArgsProtected* getProtectedOSInitArgs(OpenGLWindowPlacementOptions placement);

    ~OpenGLPlayerStandard2D() override;

    // The letterboxed draw of left; right is ignored.
    bool draw(Image* left, Image* right) override;
    int getPlayerType() override { return 1; }
    using OpenGLPlayer::drawOverUnder;
    // One half of an over/under image, letterboxed.
    virtual bool drawOverUnder(Image* image, OpenGLPlayerOverUnderImageDrawType drawType);

    // Returns: the linked program, or 0 (the compiler's log on standard output).
    unsigned loadProgram(const char* vertexSource, const char* fragmentSource);
    // Returns: the compiled shader, or 0.
    unsigned loadShader(unsigned type, const char* source);
    // Uploads four 8-bit samples per pixel (colour space 3 or 6) into the
    // player's own 2D texture in the samples' own order, sampled at its
    // nearest texel when nearest is set and bilinearly otherwise; other
    // images are refused.
    bool loadTexture2D(Image* image, bool nearest = false);
    // The image stretched over the whole window.
    bool drawNonletterboxed(Image* image);
    bool drawOverUnderNonletterboxed(Image* image, OpenGLPlayerOverUnderImageDrawType drawType);

protected:
    template <class Player, class Os, class... Rest>
    friend Player* createPlayer(OpenGLPlayerOSInitArgsProtected* prot, Os* os, Rest... rest);
    using OpenGLPlayer::OpenGLPlayer;
    // The over/under draw with fit factors: letterboxed (one factor) or
    // stretched (one per axis).
    bool drawOverUnderFitted(Image* image, OpenGLPlayerOverUnderImageDrawType drawType, bool stretch);
    bool createShaderProgram();
    // The program, vertex array, buffers and own texture.
    void releaseKindObjects() override;

    unsigned program_ = 0;  // a rectangle texture laid out for b, g, r, a reading
    int textureUniform_ = -1;
    unsigned ownProgram_ = 0;  // the own 2D texture as it is
    int ownTextureUniform_ = -1;
    unsigned ownTexture_ = 0;
    int ownTextureWidth_ = 0;  // size and source format of the last definition
    int ownTextureHeight_ = 0;
    unsigned ownTextureFormat_ = 0;
    unsigned vertexArray_ = 0;
    unsigned positionBuffer_ = 0;
    unsigned texCoordBuffer_ = 0;
    unsigned indexBuffer_ = 0;
    bool glObjectsCreated_ = false;
};

class OpenGLPlayerStandard2DExplicitCodecSetting : public OpenGLPlayerStandard2D {
public:
    static OpenGLPlayerStandard2DExplicitCodecSetting* Create(OpenGLPlayerOSInitArgs_SpecificLocation* os, int y0,
                                                              int x0, int y1, int x1, int codecSettings);
    static OpenGLPlayerStandard2DExplicitCodecSetting* Create(OpenGLPlayerOSInitArgs_Prepackaged* os,
                                                              OpenGLWindowPlacementOptions placement,
                                                              int codecSettings);
    static OpenGLPlayerStandard2DExplicitCodecSetting* Create(OpenGLPlayerOSInitArgs_InSuppliedWindow* os,
                                                              int codecSettings);

    // Letterboxed or stretched, as setLetterbox chose.
    bool draw(Image* left, Image* right) override;
    int getPlayerType() override { return 2; }
    // Letterboxed: the base fit; otherwise the window size.
    bool getImageVisualizationDimensions(int width, int height, int* outWidth, int* outHeight) override;
    using OpenGLPlayerStandard2D::drawOverUnder;
    bool drawOverUnder(Image* image, OpenGLPlayerOverUnderImageDrawType drawType) override;
    // Returns: the stored word.
    int getExplicitCodecSettings() { return codecSettings_; }
    // Returns: true.
    bool setLetterbox(bool letterbox);
    // True when the word, without bit 30, is exactly one of the bits 16 to 29;
    // a valid word is stored.
    bool parseAndValidateExplicitCodecSettingsArg(int word);
    // The check alone.
    static bool isValidExplicitCodecSettings(int word);

protected:
    template <class Player, class Os, class... Rest>
    friend Player* createPlayer(OpenGLPlayerOSInitArgsProtected* prot, Os* os, Rest... rest);
    // The base construction, then the word check: an invalid word leaves the
    // player not valid.
    OpenGLPlayerStandard2DExplicitCodecSetting(OpenGLPlayerOSInitArgs_SpecificLocation* os,
                                               OpenGLPlayerOSInitArgsProtected* prot, int y0, int x0, int y1, int x1,
                                               int codecSettings);
    OpenGLPlayerStandard2DExplicitCodecSetting(OpenGLPlayerOSInitArgs_Prepackaged* os,
                                               OpenGLPlayerOSInitArgsProtected* prot,
                                               OpenGLWindowPlacementOptions placement, int codecSettings);
    OpenGLPlayerStandard2DExplicitCodecSetting(OpenGLPlayerOSInitArgs_InSuppliedWindow* os,
                                               OpenGLPlayerOSInitArgsProtected* prot, int codecSettings);

private:
    void takeCodecSettings(int codecSettings);

    int codecSettings_ = 0;
    bool letterbox_ = true;
};
