/*
 * Creates the drawing objects that callers hold through their abstract types, and loads picture
 * files. No creator signals failure with a null pointer: an image that could not be allocated,
 * read or decoded is still returned, and its size is taken from whatever its bitmap holds. A file
 * passes through ReadWholeFile, then decode_file picks a reader by its first bytes. The swizzle
 * flag is a plain static bool, so Initialize has to run before the file pictures it should affect
 * are loaded.
 */
#include "kavro/skia_graphics/GraphicsFactory_skia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "kavro/skia_graphics/Graphics_skia.h"
#include "src/Decoders.h"

namespace Kinetra {

bool GraphicsFactory::s_swizzleRgbaBgra = false;

void GraphicsFactory::Initialize(bool swizzleRgbaBgra) {
    s_swizzleRgbaBgra = swizzleRgbaBgra;
}

void GraphicsFactory::Shutdown() {
    GraphicsSkia::Shutdown();
}

// A null image, or one that is not an ImageSkia, gives a surface over an empty Bitmap, on which
// drawing has no effect.
std::shared_ptr<Graphics> GraphicsFactory::CreateGraphics(const std::shared_ptr<Image>& image) {
    const auto* skiaImage = dynamic_cast<const ImageSkia*>(image.get());
    return std::make_shared<GraphicsSkia>(skiaImage ? skiaImage->bitmap() : Bitmap());
}

std::shared_ptr<Graphics> GraphicsFactory::CreateGraphics(int framebuffer, int width, int height) {
    return std::make_shared<GraphicsSkia>(framebuffer, width, height);
}

std::shared_ptr<Image> GraphicsFactory::CreateBitmap(int width, int height, int stride, PixelFormat,
                                                     unsigned char* pixels) {
    auto image = std::make_shared<ImageSkia>();
    // A zero or negative stride leaves the image without pixels; the cast to size_t would turn -4
    // into a huge row length.
    if (stride > 0) {
        image->bitmap().installPixels(width, height, static_cast<size_t>(stride), pixels);
    }
    image->setSizeFromBitmap();
    return image;
}

std::shared_ptr<Image> GraphicsFactory::CreateBitmap(double width, double height, PixelFormat) {
    auto image = std::make_shared<ImageSkia>();
    // The bounds are tested on the doubles, before the casts, since casting a value outside the
    // range of int is undefined. A fraction is dropped: 120.9 allocates 120 columns.
    if (BitmapSizeAllowed(width, height)) {
        image->bitmap().allocPixels(static_cast<int>(width), static_cast<int>(height));
    }
    image->setSizeFromBitmap();
    return image;
}

std::shared_ptr<Image> GraphicsFactory::CreateBitmap(const std::string& path, bool) {
    auto image = std::make_shared<ImageSkia>();
    Bitmap& bitmap = image->bitmap();
    // The result is not consulted, because a false one may still leave a partly decoded picture,
    // which is kept.
    decode_file(path, bitmap, ColorType::BGRA_8888);
    // The readers write blue, green, red, alpha; exchanging bytes 0 and 2 puts red first. Alpha
    // stays in place, so the pixels remain premultiplied.
    if (s_swizzleRgbaBgra && !bitmap.empty()) {
        for (int y = 0; y < bitmap.height(); ++y) {
            uint8_t* p = bitmap.pixels() + y * bitmap.rowBytes();
            for (int x = 0; x < bitmap.width(); ++x, p += 4) {
                std::swap(p[0], p[2]);
            }
        }
        bitmap.notifyPixelsChanged();
    }
    image->setSizeFromBitmap();
    return image;
}

std::shared_ptr<Pen> GraphicsFactory::CreatePen(const Color& color, float width) {
    return std::make_shared<PenSkia>(color, width);
}

std::shared_ptr<Pen> GraphicsFactory::CreateLinearGradientPen(const PointF& start, const PointF& end,
                                                              const std::vector<Color>& colors, float width) {
    return std::make_shared<LinearGradientPenSkia>(start, end, colors, width);
}

std::shared_ptr<Font> GraphicsFactory::CreateFont2(const std::string& name, float size, int style) {
    return std::make_shared<FontSkia>(name, size, style);
}

std::shared_ptr<Brush> GraphicsFactory::CreateSolidBrush(const Color& color) {
    return std::make_shared<SolidBrushSkia>(color);
}

std::shared_ptr<Brush> GraphicsFactory::CreateLinearGradientBrush(const PointF& start, const PointF& end,
                                                                  const Color& startColor, const Color& endColor) {
    return std::make_shared<LinearGradientBrushSkia>(start, end, startColor, endColor);
}

std::shared_ptr<StringFormat> GraphicsFactory::CreateStringFormat() {
    return std::make_shared<StringFormatSkia>();
}

std::shared_ptr<GraphicsPath> GraphicsFactory::CreateGraphicsPath() {
    return std::make_shared<GraphicsPathSkia>();
}

std::shared_ptr<ImageAttributes> GraphicsFactory::CreateImageAttributes(float opacity) {
    return std::make_shared<ImageAttributesSkia>(opacity);
}

namespace {

// Picture files above this size are not read.
constexpr off_t kMaxFileBytes = off_t{256} << 20;

// Reads a whole regular file. Opening does not block (a FIFO is refused).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    // Asks the open descriptor rather than the path, so the file that is checked is the one that
    // is read. The limit is 268,435,456 bytes, and the size is tested before the buffer grows to
    // it.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
    if (ok) {
        bytes->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            // read may return less than asked, hence the loop. End of file and an error both end
            // it, and the caller gets the bytes read so far with a true result; bytes added to the
            // file after fstat are not read.
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        bytes->resize(done);
    }
    close(fd);
    return ok;
}

}  // namespace

bool decode_file(const std::string& path, Bitmap& bitmap, ColorType colorType) {
    if (colorType != ColorType::BGRA_8888) {
        return false;
    }
    std::vector<uint8_t> bytes;
    // An empty regular file reads successfully, so it has to be refused separately.
    if (!ReadWholeFile(path, &bytes) || bytes.empty()) {
        return false;
    }
    using decoders::Format;
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    // With no default label, the compiler can warn when a new Format has no case here.
    switch (decoders::Sniff(data, size)) {
        case Format::Png:
            return decoders::DecodePng(data, size, bitmap);
        case Format::Jpeg:
            return decoders::DecodeJpeg(data, size, bitmap);
        case Format::Gif:
            return decoders::DecodeGif(data, size, bitmap);
        case Format::Webp:
            return decoders::DecodeWebp(data, size, bitmap);
        case Format::Bmp:
            return decoders::DecodeBmp(data, size, bitmap);
        case Format::Ico:
            return decoders::DecodeIco(data, size, bitmap);
        case Format::Wbmp:
            return decoders::DecodeWbmp(data, size, bitmap);
        case Format::Unknown:
            break;
    }
    return false;
}

}  // namespace Kinetra
