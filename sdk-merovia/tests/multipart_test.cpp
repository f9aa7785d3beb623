// Multipart bodies and streamed uploads: the body stream's framing as
// Python's email parser reads it, reads that cross the footer, and read
// functions that abort or fall short.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CloudFixture.h"
#include "CurlInputStreamBuffer.h"

using merovia::CurlInputStreamBuffer;
using namespace cloudtest;

namespace {

const std::string kContentType = std::string("multipart/form-data; boundary=") + PVSDK_HTTP_MULTIPART_BOUNDARY;

// A read function over a byte string, counting each call; a limit on the
// bytes per call, and an optional abort after some bytes.
struct Source {
    explicit Source(std::string b) : bytes(std::move(b)) {}
    std::string bytes;
    size_t position = 0;
    size_t perCall = 1 << 20;
    size_t abortAt = std::string::npos;
    size_t calls = 0;

    static size_t read(void* dest, size_t size, size_t count, void* user) {
        auto* s = static_cast<Source*>(user);
        ++s->calls;
        if (s->position >= s->abortAt)
            return PVSDK_HTTP_READFUNC_ABORT;
        size_t n = std::min({size * count, s->perCall, s->bytes.size() - s->position});
        std::memcpy(dest, s->bytes.data() + s->position, n);
        s->position += n;
        return n;
    }
};

// The whole stream, read in pieces of the given size.
std::string drain(CurlInputStreamBuffer& stream, size_t piece, bool* failed = nullptr) {
    std::string out;
    std::vector<char> buffer(piece);
    for (;;) {
        const size_t n = stream.read(buffer.data(), piece);
        if (n == PVSDK_HTTP_READFUNC_ABORT) {
            if (failed)
                *failed = true;
            return out;
        }
        if (n == 0)
            return out;
        out.append(buffer.data(), n);
    }
}

// Every byte value but CR and LF: Python's email parser reads parts as
// lines and turns a lone CR into a line end.
std::string fileBytes(size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
        char c = static_cast<char>((i * 131 + 7) & 0xff);
        bytes += c == '\r' || c == '\n' ? 'x' : c;
    }
    return bytes;
}

// Compares long byte strings without printing them.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
    if (got == want)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes against " << want.size() << ", first difference at "
                                         << at;
}

// One text part (name, value), then one file part (name, file name, bytes),
// as Python read them.
void expectTextAndFile(const std::vector<ParsedPart>& parts, const std::vector<std::string>& text,
                       const std::vector<std::string>& file) {
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, text[0]);
    EXPECT_EQ(parts[0].valueHex, hexOf(text[1]));
    EXPECT_EQ(parts[1].name, file[0]);
    EXPECT_EQ(parts[1].filename, file[1]);
    EXPECT_TRUE(sameBytes(parts[1].valueHex, hexOf(file[2])));
}

}  // namespace

// Text parts only: the values read back exactly, with no CRLF of their own.
TEST(BodyStream, TextPartsOnlyParseExactly) {
    CurlInputStreamBuffer stream({{"force_transcoding", "false", ""}, {"multipart_upload_complete", "true", ""}},
                                 nullptr, nullptr);
    const std::string body = drain(stream, 7);
    EXPECT_EQ(static_cast<long>(body.size()), stream.getDataSize());
    EXPECT_EQ(stream.streamStatus(), CurlInputStreamBuffer::kAtEnd);
    const auto parts = parseMultipart(kContentType, body);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "force_transcoding");
    EXPECT_EQ(parts[0].valueHex, hexOf("false"));
    EXPECT_EQ(parts[1].name, "multipart_upload_complete");
    EXPECT_EQ(parts[1].valueHex, hexOf("true"));
}

// A file part read in pieces of every awkward size, including ones that
// cross from the file's bytes into the footer: the same body each time,
// which Python reads back as the file.
TEST(BodyStream, FilePartSurvivesEveryPieceSize) {
    const std::string bytes = fileBytes(5000);
    std::string reference;
    for (size_t piece : {1u, 2u, 7u, 64u, 100u, 4999u, 5000u, 5001u, 5030u, 65536u}) {
        SCOPED_TRACE(piece);
        Source source{bytes};
        source.perCall = piece % 3 + 1 == 2 ? 333 : 1 << 20;  // a source that delivers less than asked
        CurlInputStreamBuffer::FilePart file{"clip.mp4", "media", "Content-Type: video/mp4", &source, 5000};
        CurlInputStreamBuffer stream({{"title", "A \"clip\"", ""}}, &file, &Source::read);
        const std::string body = drain(stream, piece);
        EXPECT_EQ(static_cast<long>(body.size()), stream.getDataSize());
        if (reference.empty())
            reference = body;
        EXPECT_TRUE(sameBytes(body, reference));
    }
    expectTextAndFile(parseMultipart(kContentType, reference), {"title", "A \"clip\""}, {"media", "clip.mp4", bytes});
}

TEST(BodyStream, ShortOrAbortingSourcesFail) {
    struct Case {
        const char* what;
        size_t available;
        size_t abortAt;
        bool multipart;
    };
    for (const Case& c :
         {Case{"short file part", 3000, std::string::npos, true}, Case{"aborting file part", 5000, 1000, true},
          Case{"short plain body", 3000, std::string::npos, false}, Case{"aborting plain body", 5000, 1000, false}}) {
        SCOPED_TRACE(c.what);
        Source source{fileBytes(c.available)};
        source.abortAt = c.abortAt;
        CurlInputStreamBuffer::FilePart file{"f.bin", "file", "", &source, 5000};
        std::unique_ptr<CurlInputStreamBuffer> stream =
            c.multipart ? std::make_unique<CurlInputStreamBuffer>(std::vector<CurlInputStreamBuffer::TextPart>{}, &file,
                                                                  &Source::read)
                        : std::make_unique<CurlInputStreamBuffer>(&Source::read, &source, 5000);
        bool failed = false;
        const std::string body = drain(*stream, 512, &failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(stream->streamStatus(), CurlInputStreamBuffer::kError);
        EXPECT_LT(static_cast<long>(body.size()), stream->getDataSize());
    }
}

class Uploads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        settings = settingsFor(server);
        pvsdk_merovia_settings_set_oauth2_tokens(settings.get(), "access-1", nullptr, 0);
        server.script("/u", {{"{}"}});
    }
    HttpsServer server;
    Settings settings;
};

TEST_F(Uploads, PutMultipartAsPythonReadsIt) {
    for (int force : {1, 0}) {
        Reply reply;
        EXPECT_EQ(pvsdk_http_put_multipart(settings.get(), server.url("/u").c_str(), force, nullptr, nullptr, nullptr,
                                           &reply.buffer, 0, 1),
                  0);
    }
    const auto r = server.requests();
    ASSERT_EQ(r.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].method, "PUT");
        EXPECT_EQ(r[i].header("Content-Type"), kContentType);
        EXPECT_EQ(r[i].header("Expect"), "");
        EXPECT_EQ(r[i].header("Content-Length"), std::to_string(r[i].body.size()));
        const auto parts = parseMultipart(r[i].header("Content-Type"), r[i].body);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].name, "force_transcoding");
        EXPECT_EQ(parts[0].valueHex, hexOf(i == 0 ? "true" : "false"));
        EXPECT_EQ(parts[1].name, "multipart_upload_complete");
        EXPECT_EQ(parts[1].valueHex, hexOf("true"));
    }
}

// A file part through the back end's own form, sent and parsed whole.
TEST_F(Uploads, FormFilePartThroughTheBackEnd) {
    const std::string bytes = fileBytes(200000);
    Source source{bytes};
    source.perCall = 1000;
    void* h = pvsdk_merovia_http_request_create_curl();
    ASSERT_NE(h, nullptr);
    const std::string url = server.url("/u");
    pvsdk_merovia_http_request_setopt_curl(h, PVSDK_HTTP_OPT_METHOD, static_cast<long>(PVSDK_HTTP_METHOD_HTTPPOST));
    pvsdk_merovia_http_request_setopt_curl(h, PVSDK_HTTP_OPT_URL, url.c_str());
    pvsdk_merovia_http_request_setopt_curl(h, PVSDK_HTTP_OPT_CAINFO, server.tlsFiles().caFile.c_str());
    pvsdk_merovia_http_request_setopt_curl(h, PVSDK_HTTP_OPT_READ_FUNCTION, &Source::read);
    EXPECT_EQ(pvsdk_merovia_http_request_formadd_curl(h, PVSDK_HTTP_FORM_COPYNAME, "kind", "video", 5L, ""), 0);
    EXPECT_EQ(pvsdk_merovia_http_request_formadd_curl(h, PVSDK_HTTP_FORM_FILENAME, "GOPR0001.MP4",
                                                      static_cast<void*>(&source), "file", 200000L, "video/mp4"),
              0);
    EXPECT_EQ(pvsdk_merovia_http_request_formadd_curl(h, 2, "x"), -1);
    EXPECT_EQ(pvsdk_merovia_http_request_setopt_curl(h, 103, 1L), -3);
    EXPECT_EQ(pvsdk_merovia_http_request_perform_curl(h), 0);
    long code = 0;
    EXPECT_EQ(pvsdk_merovia_http_request_getinfo_curl(h, PVSDK_HTTP_INFO_RESPONSE_CODE, &code), 0);
    EXPECT_EQ(code, 200);
    const char* effective = nullptr;
    EXPECT_EQ(pvsdk_merovia_http_request_getinfo_curl(h, PVSDK_HTTP_INFO_EFFECTIVE_URL, &effective), 0);
    EXPECT_EQ(std::string(effective ? effective : ""), url);
    EXPECT_EQ(pvsdk_merovia_http_request_getinfo_curl(h, 502, &code), -3);
    char* escaped = pvsdk_merovia_http_request_escape_curl(h, "a b", 0);
    EXPECT_STREQ(escaped, "%61%20%62");
    pvsdk_merovia_free(escaped);
    pvsdk_merovia_http_request_destroy_curl(h);

    const auto r = server.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].method, "POST");
    expectTextAndFile(parseMultipart(r[0].header("Content-Type"), r[0].body), {"kind", "video"},
                      {"file", "GOPR0001.MP4", bytes});
}

TEST_F(Uploads, DirectUploadStreamsAndAbortFails) {
    struct Progress {
        double last = 0, total = 0;
        int calls = 0;
        static int report(void* user, double, double, double now, double total) {
            auto* p = static_cast<Progress*>(user);
            p->last = now;
            p->total = total;
            ++p->calls;
            return 0;
        }
    } progress;
    const std::string bytes = fileBytes(100000);
    Source source{bytes};
    Reply reply;
    long status = 0;
    EXPECT_EQ(pvsdk_http_upload_file_multipart_direct(settings.get(), PVSDK_HTTP_METHOD_PUT, server.url("/u").c_str(),
                                                      "AWS4-HMAC-SHA256 Credential=upload-SECRET", "20261219T120000Z",
                                                      100000, &Source::read, &source, nullptr, &status, nullptr,
                                                      &reply.buffer, &Progress::report, &progress, 1, 30),
              0);
    EXPECT_EQ(status, 200);
    EXPECT_GT(progress.calls, 0);
    EXPECT_EQ(progress.last, 100000);
    EXPECT_EQ(progress.total, 100000);

    // The read function aborts halfway: the request fails, and no complete
    // body reached the server.
    Source aborting{bytes};
    aborting.abortAt = 50000;
    aborting.perCall = 10000;
    Reply failed;
    EXPECT_EQ(pvsdk_http_upload_file_multipart_direct(settings.get(), PVSDK_HTTP_METHOD_PUT, server.url("/u").c_str(),
                                                      nullptr, nullptr, 100000, &Source::read, &aborting, nullptr,
                                                      nullptr, nullptr, &failed.buffer, nullptr, nullptr, 0, 0),
              PVSDK_ERR_TRANSPORT);
    EXPECT_EQ(pvsdk_http_upload_file_multipart_direct(settings.get(), 1002, server.url("/u").c_str(), nullptr, nullptr,
                                                      1, &Source::read, &aborting, nullptr, nullptr, nullptr,
                                                      &failed.buffer, nullptr, nullptr, 0, 0),
              -1);
    EXPECT_EQ(pvsdk_http_upload_file_multipart_direct(settings.get(), PVSDK_HTTP_METHOD_PUT, server.url("/u").c_str(),
                                                      nullptr, nullptr, -1, &Source::read, &aborting, nullptr, nullptr,
                                                      nullptr, &failed.buffer, nullptr, nullptr, 0, 0),
              -3);

    const auto r = server.requests();
    ASSERT_GE(r.size(), 1u);
    EXPECT_EQ(r[0].method, "PUT");
    EXPECT_TRUE(sameBytes(r[0].body, bytes));
    EXPECT_EQ(r[0].header("Authorization"), "AWS4-HMAC-SHA256 Credential=upload-SECRET");
    EXPECT_EQ(r[0].header("x-amz-date"), "20261219T120000Z");
    EXPECT_EQ(r[0].header("Content-Length"), "100000");
    EXPECT_EQ(r[0].header("Accept"), "");
    EXPECT_EQ(r[0].header("Transfer-Encoding"), "");
    EXPECT_EQ(r[0].header("User-Agent"), "KavroTest/1.0");
    for (size_t i = 1; i < r.size(); ++i)
        EXPECT_FALSE(sameBytes(r[i].body, bytes));
}
