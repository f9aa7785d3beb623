// The 2D players: the letterboxed program draw, the stretched and over/under
// fixed-function draws, and the codec-settings word of the explicit kind.
#include "kavro/openglplayer/OpenGLPlayerStandard2D.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DrawSupport.h"
#include "PlayerFactory.h"

namespace {

// The four-character code handed to the platform around drawing an image's
// own texture in the fixed-function path.
constexpr unsigned kBgraCode = 0x62677261;  // 'bgra'

const char* const kVertexShader =
    "#version 330\n"
    "layout(location = 0) in vec4 a_position;\n"
    "layout(location = 1) in vec2 a_texCoord;\n"
    "out vec2 v_texCoord;\n"
    "void main() {\n"
    "    gl_Position = a_position;\n"
    "    v_texCoord = a_texCoord;\n"
    "}\n";

const char* const kFragmentShader =
    "#version 330\n"
    "precision mediump float;\n"
    "in vec2 v_texCoord;\n"
    "layout(location = 0) out vec4 outColor;\n"
    "uniform sampler2DRect s_texture;\n"
    "void main() {\n"
    "    outColor = texture(s_texture, v_texCoord).bgra;\n"
    "}\n";

// The player's own texture holds the samples in their own order, so the
// fragment is the texel as it is: a software rasterizer then draws a frame
// shown at its size as a copy of rows instead of running the shader on
// every pixel.
const char* const kOwnTextureFragmentShader =
    "#version 330\n"
    "precision mediump float;\n"
    "in vec2 v_texCoord;\n"
    "layout(location = 0) out vec4 outColor;\n"
    "uniform sampler2D s_texture;\n"
    "void main() {\n"
    "    outColor = texture(s_texture, v_texCoord);\n"
    "}\n";

// Prints a shader's or a program's log in the format given, when it holds
// more than its terminating NUL.
void PrintInfoLog(GLuint object, void (*getParameter)(GLuint, GLenum, GLint*),
                  void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*), const char* format) {
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return;
    std::vector<char> log(static_cast<size_t>(length));
    getLog(object, length, nullptr, log.data());
    std::printf(format, log.data());
}

}  // namespace

OpenGLPlayerOSInitArgsProtected* OpenGLPlayerStandard2D::getProtectedOSInitArgs() {
    return OpenGLWindow::buildProtectedOSInitArgs(OpenGLWindowPlacementWindowed, false);
}

OpenGLPlayerOSInitArgsProtected* OpenGLPlayerStandard2D::getProtectedOSInitArgs(
    OpenGLWindowPlacementOptions placement) {
    return OpenGLWindow::buildProtectedOSInitArgs(placement, false);
}

OpenGLPlayerStandard2D* OpenGLPlayerStandard2D::Create(OpenGLPlayerOSInitArgs_SpecificLocation* os, int y0, int x0,
                                                       int y1, int x1) {
    return createPlayer<OpenGLPlayerStandard2D>(getProtectedOSInitArgs(), os, y0, x0, y1, x1);
}

OpenGLPlayerStandard2D* OpenGLPlayerStandard2D::Create(OpenGLPlayerOSInitArgs_Prepackaged* os,
                                                       OpenGLWindowPlacementOptions placement) {
    return createPlayer<OpenGLPlayerStandard2D>(getProtectedOSInitArgs(placement), os, placement);
}

OpenGLPlayerStandard2D* OpenGLPlayerStandard2D::Create(OpenGLPlayerOSInitArgs_InSuppliedWindow* os) {
    return createPlayer<OpenGLPlayerStandard2D>(getProtectedOSInitArgs(), os);
}

OpenGLPlayerStandard2D::~OpenGLPlayerStandard2D() {
    if (!window.setContext())
        return;
    releaseKindObjects();
    window.restoreOldContext();
}

void OpenGLPlayerStandard2D::releaseKindObjects() {
    if (ownTexture_)
        glDeleteTextures(1, &ownTexture_);
    for (GLuint* buffer : {&indexBuffer_, &texCoordBuffer_, &positionBuffer_})
        if (*buffer)
            glDeleteBuffers(1, buffer);
    glUseProgram(0);
    for (GLuint program : {program_, ownProgram_})
        if (program)
            glDeleteProgram(program);
    if (vertexArray_)
        glDeleteVertexArrays(1, &vertexArray_);
    ownTexture_ = indexBuffer_ = texCoordBuffer_ = positionBuffer_ = program_ = ownProgram_ = vertexArray_ = 0;
    ownTextureWidth_ = ownTextureHeight_ = 0;
    ownTextureFormat_ = 0;
    textureUniform_ = ownTextureUniform_ = -1;
    glObjectsCreated_ = false;
}

unsigned OpenGLPlayerStandard2D::loadShader(unsigned type, const char* source) {
    GLuint shader = glCreateShader(type);
    if (!shader)
        return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    PrintInfoLog(shader, glGetShaderiv, glGetShaderInfoLog, "Error compiling shader:\n%s\n");
    glDeleteShader(shader);
    return 0;
}

unsigned OpenGLPlayerStandard2D::loadProgram(const char* vertexSource, const char* fragmentSource) {
    GLuint vertex = loadShader(GL_VERTEX_SHADER, vertexSource);
    if (!vertex)
        return 0;
    GLuint fragment = loadShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fragment) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    glDeleteShader(vertex);  // flagged: they go with the program
    glDeleteShader(fragment);
    if (linked)
        return program;
    PrintInfoLog(program, glGetProgramiv, glGetProgramInfoLog, "Error linking program:\n%s\n");
    glDeleteProgram(program);
    return 0;
}

bool OpenGLPlayerStandard2D::createShaderProgram() {
    program_ = loadProgram(kVertexShader, kFragmentShader);
    if (program_)
        textureUniform_ = glGetUniformLocation(program_, "s_texture");
    ownProgram_ = loadProgram(kVertexShader, kOwnTextureFragmentShader);
    if (ownProgram_)
        ownTextureUniform_ = glGetUniformLocation(ownProgram_, "s_texture");
    return program_ != 0 && ownProgram_ != 0;
}

bool OpenGLPlayerStandard2D::loadTexture2D(Image* image, bool nearest) {
    unsigned width = 0, height = 0, numAC = 0, channels = 0;
    ColorSpace colorSpace = 0;
    BitDepth bitDepth = 0;
    void* pixels = nullptr;
    if (!image || !image->getWidth(&width) || !image->getHeight(&height) || !image->getColorSpace(&colorSpace) ||
        !image->getBitDepth(&bitDepth) || !image->getNumAC(&numAC) || !image->getPixelsPtr(&pixels, nullptr))
        return false;
    // The definition below reads width x height x 4 bytes: anything but four
    // 8-bit samples per pixel would be read past its end or misread.
    getNumberOfColorChannelsInColorSpace(colorSpace, &channels);
    if (bitDepth != 8 || channels + numAC != 4)
        return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!ownTexture_) {
        glGenTextures(1, &ownTexture_);
        OpenGLPlayer_DebugOutputOpenGLError("texture generation failure!");
    }
    // Given in the order it holds, the frame is copied into the texture as
    // it is, without a conversion.
    GLenum format = GL_RGBA;
    if (colorSpace == kColorSpaceBGRA) {
        format = GL_BGRA;
    } else if (colorSpace != kColorSpaceRGBA) {
        OpenGLPlayer_DebugOutput("visualizer unsupported colorspace!");
    }
    glBindTexture(GL_TEXTURE_2D, ownTexture_);
    if (ownTextureWidth_ == int(width) && ownTextureHeight_ == int(height) && ownTextureFormat_ == format) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), format, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, format, GL_UNSIGNED_BYTE, pixels);
        ownTextureWidth_ = int(width);
        ownTextureHeight_ = int(height);
        ownTextureFormat_ = format;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    OpenGLPlayer_DebugOutputOpenGLError("texture upload failure!");
    return true;
}

bool OpenGLPlayerStandard2D::draw(Image* left, Image*) {
    if (!beginDrawCycle())
        return false;
    DrawFrame frame;
    if (!frame.read(this, left, false))
        return abandonDrawCycle();
    warnOversize(frame.maxTexture, {frame.width, frame.height});

    if (!glObjectsCreated_) {
        glGenVertexArrays(1, &vertexArray_);
        glGenBuffers(1, &positionBuffer_);
        glGenBuffers(1, &texCoordBuffer_);
        glGenBuffers(1, &indexBuffer_);
        createShaderProgram();
        glObjectsCreated_ = true;
    }
    glBindVertexArray(vertexArray_);
    beginDraw();
    glDisable(GL_CULL_FACE);

    const float windowWidth = float(frame.windowWidth), windowHeight = float(frame.windowHeight);
    const float sw = float(frame.scaledWidth), sh = float(frame.scaledHeight);
    const float s = std::min(windowHeight / sh, windowWidth / sw);
    const float X = sw * s / windowWidth, Y = s * sh / windowHeight;
    const GLfloat positions[] = {-X, Y, 0, -X, -Y, 0, X, -Y, 0, X, Y, 0};
    // An image's own texture is a rectangle one, addressed in texels; the
    // player's own texture is addressed from 0 to 1.
    const unsigned imageTexture = unsigned(left->getTexture());
    const float w = imageTexture ? float(frame.width) : 1.0f, h = imageTexture ? float(frame.height) : 1.0f;
    GLfloat texCoords[8];
    if (left->isInverted()) {
        const GLfloat t[] = {0, h, 0, 0, w, 0, w, h};
        std::copy(t, t + 8, texCoords);
    } else {
        const GLfloat t[] = {0, 0, 0, h, w, h, w, 0};
        std::copy(t, t + 8, texCoords);
    }
    const GLushort indices[] = {0, 1, 2, 0, 2, 3};
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof texCoords, texCoords, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_DYNAMIC_DRAW);

    // The background shows only in the bars beside a frame of another shape:
    // a frame whose edges lie within a quarter pixel of the window's covers
    // every pixel centre and is drawn without it.
    const bool covered = (1 - X) * windowWidth <= 0.5f && (1 - Y) * windowHeight <= 0.5f;
    if (!covered) {
        glClear(GL_COLOR_BUFFER_BIT);
        OpenGLPlayer_DebugOutputOpenGLError("could not clear viewport!");
    }
    const unsigned program = imageTexture ? program_ : ownProgram_;
    if (program && glIsProgram(program)) {
        glUseProgram(program);
        OpenGLPlayer_DebugOutputOpenGLError("could not enable programs!");
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, positionBuffer_);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        OpenGLPlayer_DebugOutputOpenGLError("could not setup attribute arrays!");
        glEnableVertexAttribArray(1);
        glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        OpenGLPlayer_DebugOutputOpenGLError("could not setup attribute arrays!");
        if (imageTexture) {
            // The program samples the bound texture: texture targets are not
            // switched on here (a core-profile context refuses that).
            glActiveTexture(GL_TEXTURE0);
            OpenGLPlayer_DebugOutputOpenGLError("image texture invalid!");
            glBindTexture(GL_TEXTURE_RECTANGLE, imageTexture);
            OpenGLPlayer_DebugOutputOpenGLError("image texture invalid!");
        } else {
            glActiveTexture(GL_TEXTURE0);
            // Shown at its size over the whole window, each pixel is its
            // texel: the nearest sample equals the bilinear one there.
            const bool oneToOne = int(frame.width) == frame.windowWidth && int(frame.height) == frame.windowHeight &&
                                  frame.scaledWidth == frame.width && frame.scaledHeight == frame.height;
            if (!loadTexture2D(left, oneToOne)) {
                glUseProgram(0);
                finishDraw();
                return abandonDrawCycle();
            }
        }
        glUniform1i(imageTexture ? textureUniform_ : ownTextureUniform_, 0);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        OpenGLPlayer_DebugOutputOpenGLError("Error drawing vertex elements!");
        if (imageTexture) {
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        } else {
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glUseProgram(0);
    }
    finishDraw();
    return endDrawCycle();
}

bool OpenGLPlayerStandard2D::drawOverUnder(Image* image, OpenGLPlayerOverUnderImageDrawType drawType) {
    return drawOverUnderFitted(image, drawType, false);
}

bool OpenGLPlayerStandard2D::drawOverUnderNonletterboxed(Image* image, OpenGLPlayerOverUnderImageDrawType drawType) {
    return drawOverUnderFitted(image, drawType, true);
}

bool OpenGLPlayerStandard2D::drawOverUnderFitted(Image* image, OpenGLPlayerOverUnderImageDrawType drawType,
                                                 bool stretch) {
    if (!beginDrawCycle())
        return false;
    DrawFrame frame;
    if (!frame.read(this, image, true))
        return abandonDrawCycle();
    warnOversize(frame.maxTexture, {frame.width, frame.fullHeight});
    if (drawType != OpenGLPlayerOverUnderImageDrawTypeFirstHalf &&
        drawType != OpenGLPlayerOverUnderImageDrawTypeSecondHalf)
        return abandonDrawCycle();
    beginFixedFunctionDraw(frame, stretch);
    Image half;
    if (!frame.uploadHalf(this, &half, drawType == OpenGLPlayerOverUnderImageDrawTypeSecondHalf))
        return abandonDrawCycle();
    frame.quad(image->isInverted());
    glDisable(GL_TEXTURE_2D);
    return endDrawCycle();
}

bool OpenGLPlayerStandard2D::drawNonletterboxed(Image* image) {
    if (!beginDrawCycle())
        return false;
    DrawFrame frame;
    if (!frame.read(this, image, false))
        return abandonDrawCycle();
    warnOversize(frame.maxTexture, {frame.width, frame.height});
    beginFixedFunctionDraw(frame, true);
    const bool ownTexture = image->getTexture() != 0;
    if (ownTexture) {
        bindImageTexture(frame, image->getTexture());
        useProgram(true, kBgraCode);
    } else if (!loadImageIntoTexture(image)) {
        return abandonDrawCycle();
    }
    frame.quad(image->isInverted());
    if (ownTexture) {
        unbindImageTexture();
        useProgram(false, kBgraCode);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    return endDrawCycle();
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::isValidExplicitCodecSettings(int word) {
    const unsigned bits = unsigned(word) & ~0x40000000u;
    return bits >= 0x10000u && bits <= 0x20000000u && (bits & (bits - 1)) == 0;
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::parseAndValidateExplicitCodecSettingsArg(int word) {
    if (!isValidExplicitCodecSettings(word))
        return false;
    codecSettings_ = word;
    return true;
}

void OpenGLPlayerStandard2DExplicitCodecSetting::takeCodecSettings(int codecSettings) {
    if (!parseAndValidateExplicitCodecSettingsArg(codecSettings))
        valid_ = false;
    letterbox_ = true;
}

OpenGLPlayerStandard2DExplicitCodecSetting::OpenGLPlayerStandard2DExplicitCodecSetting(
    OpenGLPlayerOSInitArgs_SpecificLocation* os, OpenGLPlayerOSInitArgsProtected* prot, int y0, int x0, int y1, int x1,
    int codecSettings)
    : OpenGLPlayerStandard2D(os, prot, y0, x0, y1, x1) {
    takeCodecSettings(codecSettings);
}

OpenGLPlayerStandard2DExplicitCodecSetting::OpenGLPlayerStandard2DExplicitCodecSetting(
    OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLPlayerOSInitArgsProtected* prot,
    OpenGLWindowPlacementOptions placement, int codecSettings)
    : OpenGLPlayerStandard2D(os, prot, placement) {
    takeCodecSettings(codecSettings);
}

OpenGLPlayerStandard2DExplicitCodecSetting::OpenGLPlayerStandard2DExplicitCodecSetting(
    OpenGLPlayerOSInitArgs_InSuppliedWindow* os, OpenGLPlayerOSInitArgsProtected* prot, int codecSettings)
    : OpenGLPlayerStandard2D(os, prot) {
    takeCodecSettings(codecSettings);
}

OpenGLPlayerStandard2DExplicitCodecSetting* OpenGLPlayerStandard2DExplicitCodecSetting::Create(
    OpenGLPlayerOSInitArgs_SpecificLocation* os, int y0, int x0, int y1, int x1, int codecSettings) {
    return createPlayer<OpenGLPlayerStandard2DExplicitCodecSetting>(getProtectedOSInitArgs(), os, y0, x0, y1, x1,
                                                                    codecSettings);
}

OpenGLPlayerStandard2DExplicitCodecSetting* OpenGLPlayerStandard2DExplicitCodecSetting::Create(
    OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLWindowPlacementOptions placement, int codecSettings) {
    return createPlayer<OpenGLPlayerStandard2DExplicitCodecSetting>(getProtectedOSInitArgs(placement), os, placement,
                                                                    codecSettings);
}

OpenGLPlayerStandard2DExplicitCodecSetting* OpenGLPlayerStandard2DExplicitCodecSetting::Create(
    OpenGLPlayerOSInitArgs_InSuppliedWindow* os, int codecSettings) {
    return createPlayer<OpenGLPlayerStandard2DExplicitCodecSetting>(getProtectedOSInitArgs(), os, codecSettings);
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::draw(Image* left, Image* right) {
    return letterbox_ ? OpenGLPlayerStandard2D::draw(left, right) : drawNonletterboxed(left);
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::drawOverUnder(Image* image,
                                                               OpenGLPlayerOverUnderImageDrawType drawType) {
    return letterbox_ ? OpenGLPlayerStandard2D::drawOverUnder(image, drawType)
                      : drawOverUnderNonletterboxed(image, drawType);
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::getImageVisualizationDimensions(int width, int height, int* outWidth,
                                                                                 int* outHeight) {
    if (!valid_ || width <= 0 || height <= 0 || !outWidth || !outHeight)
        return false;
    if (letterbox_)
        return OpenGLPlayer::getImageVisualizationDimensions(width, height, outWidth, outHeight);
    return window.getSize(outWidth, outHeight);
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::setLetterbox(bool letterbox) {
    letterbox_ = letterbox;
    return true;
}
