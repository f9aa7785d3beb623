// Shared helpers of the cloud client's tests: settings pointed at the
// scripted HTTPS server and trusting its CA, header lists, a reply buffer,
// a capture of the debug output, and Python's multipart parser.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kavro/ktl/ktl.h"
#include "kavro/merovia/pvsdk_http.h"
#include "kavro/merovia/pvsdk_merovia.h"
#include "kavro/merovia/pvsdk_merovia_curl.h"
#include "kavro/testing/HttpsServer.h"
#include "kavro/testing/Support.h"

namespace cloudtest {

using kavro::testing::HttpsServer;

struct ListDeleter {
    void operator()(ktl_obj* list) const { ktl_obj_destroy(list); }
};
using List = std::unique_ptr<ktl_obj, ListDeleter>;

inline List textList(const std::vector<std::string>& lines = {}) {
    List list(ktl_list_create());
    for (const std::string& line : lines)
        ktl_list_append_string(list.get(), line.c_str());
    return list;
}

inline std::vector<std::string> textsOf(ktl_obj* list) {
    std::vector<std::string> out;
    int n = 0;
    ktl_obj_size(list, &n);
    for (int i = 0; i < n; ++i) {
        ktl_obj* item = nullptr;
        const char* text = nullptr;
        if (ktl_list_get_object(list, i, &item) == 0 && ktl_string_getptr(item, &text) == 0 && text)
            out.push_back(text);
    }
    return out;
}

// The default sink's buffer, freed at the end.
struct Reply {
    pvsdk_http_response_buffer buffer{};
    ~Reply() { pvsdk_merovia_free(buffer.data); }
    std::string text() const { return buffer.data ? std::string(buffer.data, buffer.length) : std::string(); }
};

struct SettingsDeleter {
    void operator()(pvsdk_merovia_settings* s) const { pvsdk_merovia_settings_destroy(s); }
};
using Settings = std::unique_ptr<pvsdk_merovia_settings, SettingsDeleter>;

// Everything the debug output wrote through its callback sink.
class DebugCapture {
public:
    // Turns every component and level on, into the callback sink.
    DebugCapture() {
        clear();
        pvsdk_merovia_debug_set_component_mask(0xffffffffu);
        pvsdk_merovia_debug_set_level(0xffu);
        pvsdk_merovia_debug_set_level_mask(0xffffffffu);
        pvsdk_merovia_debug_set_mode(8);
        pvsdk_merovia_debug_register_callback(&DebugCapture::sink);
    }
    ~DebugCapture() {
        pvsdk_merovia_debug_unregister_callback(&DebugCapture::sink);
        pvsdk_merovia_debug_set_mode(0);
        pvsdk_merovia_debug_set_level(0);
        pvsdk_merovia_debug_set_level_mask(0);
    }
    static std::string text() {
        std::lock_guard<std::mutex> lock(mutex());
        return store();
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        store().clear();
    }

private:
    static void sink(const char* line) {
        std::lock_guard<std::mutex> lock(mutex());
        store() += line;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& store() {
        static std::string s;
        return s;
    }
};

// Settings for the server, trusting its CA.
inline Settings settingsFor(const HttpsServer& server, const char* clientId = "client-1",
                            const char* clientSecret = "client-secret-1") {
    Settings s(pvsdk_merovia_settings_create_direct(server.url("").c_str(), clientId, clientSecret, "KavroTest/1.0"));
    if (s)
        pvsdk_merovia_settings_set_ssl_cacert(s.get(), nullptr, server.tlsFiles().caFile.c_str());
    return s;
}

// A test against the scripted server with settings for it that hold the
// given tokens.
class ServerTest : public ::testing::Test {
protected:
    ServerTest(std::string access, std::string refresh) : access_(std::move(access)), refresh_(std::move(refresh)) {}
    void SetUp() override {
        ASSERT_TRUE(server.running());
        settings = settingsFor(server);
        ASSERT_TRUE(settings);
        pvsdk_merovia_settings_set_oauth2_tokens(settings.get(), access_.c_str(), refresh_.c_str(), 0);
    }
    // The requests to a path so far, in order.
    std::vector<HttpsServer::Request> requestsTo(const std::string& path) const {
        std::vector<HttpsServer::Request> out;
        for (const auto& r : server.requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }

    HttpsServer server;
    Settings settings;

private:
    std::string access_, refresh_;
};

// One part of a multipart body as Python's email package reads it.
struct ParsedPart {
    std::string name;
    std::string filename;
    std::string valueHex;
};

// Parses a multipart body with Python's email parser (policy HTTP) under the
// given Content-Type. Returns: the parts, in order; empty with a failure
// noted when Python did not read it as multipart.
inline std::vector<ParsedPart> parseMultipart(const std::string& contentType, const std::string& body) {
    kavro::testing::TempDir dir;
    kavro::testing::writeFile(dir.file("body"), "Content-Type: " + contentType + "\r\n\r\n" + body);
    const char* script =
        "import sys, email.parser, email.policy\n"
        "m = email.parser.BytesParser(policy=email.policy.HTTP).parse(open(sys.argv[1], 'rb'))\n"
        "assert m.is_multipart(), 'not multipart'\n"
        "assert not m.defects, m.defects\n"
        "for p in m.iter_parts():\n"
        "    print(p.get_param('name', header='content-disposition') or '')\n"
        "    print(p.get_filename() or '')\n"
        "    print(p.get_payload(decode=True).hex())\n";
    const auto result = kavro::testing::run({"python3", "-c", script, dir.file("body")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<ParsedPart> parts;
    std::vector<std::string> lines;
    std::string line;
    for (char c : result.out) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    for (size_t i = 0; i + 2 < lines.size(); i += 3)
        parts.push_back({lines[i], lines[i + 1], lines[i + 2]});
    return parts;
}

// A back end that records the options the request core sets and passes
// every call on to the libcurl back end.
class Recorder {
public:
    struct Option {
        int code;
        long number;
        std::string text;
    };
    static pvsdk_merovia_http_ifc table() {
        pvsdk_merovia_http_ifc t = pvsdk_merovia_http_ifc_curl;
        t.setopt = &Recorder::setopt;
        return t;
    }
    static std::vector<Option> options() {
        std::lock_guard<std::mutex> lock(mutex());
        return store();
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        store().clear();
    }
    // The values an option was set to, in order.
    static std::vector<Option> of(int code) {
        std::vector<Option> out;
        for (const Option& o : options())
            if (o.code == code)
                out.push_back(o);
        return out;
    }

private:
    static int setopt(void* request, int option, ...) {
        va_list args;
        va_start(args, option);
        int rc = 0;
        Option record{option, 0, ""};
        switch (option) {
            case 100:
            case 111:
            case 112:
            case 114:
            case 115:
            case 116:
            case 118:
            case 119:
            case 120:
            case 121:
            case 122:
                record.number = va_arg(args, long);
                rc = pvsdk_merovia_http_request_setopt_curl(request, option, record.number);
                break;
            case 105:
                rc = pvsdk_merovia_http_request_setopt_curl(request, option, va_arg(args, pvsdk_http_write_callback));
                break;
            case 106:
                rc = pvsdk_merovia_http_request_setopt_curl(request, option, va_arg(args, pvsdk_http_read_callback));
                break;
            case 107:
                rc =
                    pvsdk_merovia_http_request_setopt_curl(request, option, va_arg(args, pvsdk_http_progress_callback));
                break;
            case 108:
            case 109:
            case 110:
            case 123:
            case 124:
                rc = pvsdk_merovia_http_request_setopt_curl(request, option, va_arg(args, void*));
                break;
            default: {
                const char* text = va_arg(args, const char*);
                record.text = text ? text : "";
                rc = pvsdk_merovia_http_request_setopt_curl(request, option, text);
            }
        }
        va_end(args);
        std::lock_guard<std::mutex> lock(mutex());
        store().push_back(record);
        return rc;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<Option>& store() {
        static std::vector<Option> s;
        return s;
    }
};

inline std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace cloudtest
