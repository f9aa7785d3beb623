// Fuzzes the body stream with arbitrary part lists, file lengths, sources
// that deliver short or abort, and read sizes: the stream never writes past
// the caller's space, never sends more than its announced size, and a
// complete body is exactly the framing around the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CurlInputStreamBuffer.h"

using merovia::CurlInputStreamBuffer;

namespace {

// Reads the input front to back; past its end everything is 0.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string text() {
        const size_t n = byte() % 24;
        std::string out;
        for (size_t i = 0; i < n && at < size; ++i)
            out += static_cast<char>(byte());
        return out;
    }
};

struct Source {
    std::string bytes;
    size_t position = 0;
    size_t perCall = 1;
    size_t abortAt = 0;
    static size_t read(void* dest, size_t size, size_t count, void* user) {
        auto* s = static_cast<Source*>(user);
        if (s->abortAt && s->position >= s->abortAt)
            return PVSDK_HTTP_READFUNC_ABORT;
        size_t n = size * count;
        if (n > s->perCall)
            n = s->perCall;
        if (n > s->bytes.size() - s->position)
            n = s->bytes.size() - s->position;
        std::memcpy(dest, s->bytes.data() + s->position, n);
        s->position += n;
        return n;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    std::vector<CurlInputStreamBuffer::TextPart> texts(in.byte() % 4);
    for (auto& t : texts) {
        t.name = in.text();
        t.contents = in.text();
    }
    const bool withFile = in.byte() & 1;
    const long declared = in.byte() * 13;
    Source source;
    source.bytes.assign(static_cast<size_t>(in.byte() * 13), 'f');
    source.perCall = in.byte() % 97 + 1;
    source.abortAt = in.byte() % 5 == 0 ? in.byte() : 0;
    CurlInputStreamBuffer::FilePart file{in.text(), in.text(), in.text(), &source, declared};
    const bool plain = in.byte() % 4 == 0;
    CurlInputStreamBuffer stream = plain ? CurlInputStreamBuffer(&Source::read, &source, declared)
                                         : CurlInputStreamBuffer(texts, withFile ? &file : nullptr, &Source::read);
    std::string body;
    bool failed = false;
    for (int guard = 0; guard < 100000; ++guard) {
        const size_t piece = in.byte() % 61 + 1;
        std::vector<char> buffer(piece + 8, '\x5a');
        const size_t n = stream.read(buffer.data(), piece);
        if (n == PVSDK_HTTP_READFUNC_ABORT) {
            failed = true;
            break;
        }
        if (n > piece)
            std::abort();
        for (size_t i = piece; i < buffer.size(); ++i)
            if (buffer[i] != '\x5a')
                std::abort();
        if (n == 0)
            break;
        body.append(buffer.data(), n);
    }
    if (static_cast<long>(body.size()) > stream.getDataSize())
        std::abort();
    if (!failed && static_cast<long>(body.size()) != stream.getDataSize())
        std::abort();
    if (!failed && !plain) {
        const std::string fileData = withFile ? source.bytes.substr(0, static_cast<size_t>(declared)) : "";
        const std::string expected =
            stream.formCopyNameString() + stream.formDataFileHeader() + fileData + stream.formDataFileFooter();
        if (body != expected)
            std::abort();
    }
    return 0;
}
