// Rectangle textures on an EGL context, in the place of the platform's
// OpenGL texture cache.
#include <GL/gl.h>

#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/compat/videotoolbox/VideoToolbox.h"

namespace kvt {

namespace {
constexpr GLenum kTextureRectangle = 0x84F5;

// Makes `context` current for the life of the object, then puts back what
// was current before.
class CurrentContext {
public:
    explicit CurrentContext(kgl_context* context) {
        kgl_save_current(&saved_);
        ok_ = kgl_set_current_context(context) == KGL_OK;
    }
    ~CurrentContext() { kgl_restore_current(&saved_); }
    bool ok() const { return ok_; }

private:
    kgl_current_state saved_{};
    bool ok_ = false;
};
}  // namespace

Texture::~Texture() {
    if (name_ && context_) {
        CurrentContext current(context_);
        if (current.ok()) {
            const GLuint name = name_;
            glDeleteTextures(1, &name);
        }
    }
    kgl_context_release(context_);
}

uint32_t Texture::Target() const {
    return kTextureRectangle;
}

void Texture::GetCleanTexCoords(float lowerLeft[2], float lowerRight[2], float upperRight[2],
                                float upperLeft[2]) const {
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    if (lowerLeft)
        lowerLeft[0] = 0, lowerLeft[1] = h;
    if (lowerRight)
        lowerRight[0] = w, lowerRight[1] = h;
    if (upperRight)
        upperRight[0] = w, upperRight[1] = 0;
    if (upperLeft)
        upperLeft[0] = 0, upperLeft[1] = 0;
}

OSStatus TextureCache::Create(kgl_context* context, std::unique_ptr<TextureCache>* out) {
    if (!out)
        return kErrorParameter;
    out->reset();
    if (!context)
        return kErrorParameter;
    auto cache = std::unique_ptr<TextureCache>(new TextureCache());
    cache->context_ = kgl_context_retain(context);
    *out = std::move(cache);
    return kNoError;
}

TextureCache::~TextureCache() {
    kgl_context_release(context_);
}

OSStatus TextureCache::CreateTextureFromImage(const PixelBuffer& image, std::shared_ptr<Texture>* out) {
    if (!out)
        return kErrorParameter;
    out->reset();
    if (image.PixelFormat() != kPixelFormat32BGRA)
        return kErrorPixelFormat;
    if (kgl_get_current_context() != context_)
        return kErrorTexture;
    const uint8_t* pixels = image.BaseAddress();
    if (!pixels)
        return kErrorAllocation;
    size_t left = 0, right = 0;
    image.GetExtendedPixels(&left, &right, nullptr, nullptr);
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name)
        return kErrorTexture;
    glBindTexture(kTextureRectangle, name);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.BytesPerRow() / 4));
    glTexParameteri(kTextureRectangle, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(kTextureRectangle, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(kTextureRectangle, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(kTextureRectangle, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(kTextureRectangle, 0, GL_RGBA8, image.Width(), image.Height(), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pixels + left * 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(kTextureRectangle, 0);
    const bool failed = glGetError() != GL_NO_ERROR;
    auto texture = std::shared_ptr<Texture>(new Texture());
    texture->name_ = name;
    texture->width_ = image.Width();
    texture->height_ = image.Height();
    texture->context_ = kgl_context_retain(context_);
    if (failed)
        return kErrorTexture;  // the texture goes with its reference
    *out = std::move(texture);
    return kNoError;
}

}  // namespace kvt
