// The libcurl back end: request handles, their request records and the
// transfer.
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CurlInputStreamBuffer.h"
#include "kavro/ktl/ktl.h"
#include "kavro/merovia/pvsdk_http.h"
#include "kavro/merovia/pvsdk_merovia_curl.h"

namespace merovia {

namespace {

using Clock = std::chrono::steady_clock;

// One stored option: a number, a text, a pointer or a function.
struct OptValue {
    long number = 0;
    std::string text;
    void* pointer = nullptr;
    pvsdk_http_write_callback write = nullptr;
    pvsdk_http_read_callback read = nullptr;
    pvsdk_http_progress_callback progress = nullptr;
};

enum class OptKind { Number, Text, Pointer, Write, Read, Progress };

struct OptKey {
    int code;
    const char* key;
    OptKind kind;
};

// Option code, key of the request record, and the kind of its value.
const OptKey kOptions[] = {
    {PVSDK_HTTP_OPT_METHOD, "PVSDK_HTTP_OPT_METHOD", OptKind::Number},
    {PVSDK_HTTP_OPT_URL, "PVSDK_HTTP_OPT_URL", OptKind::Text},
    {PVSDK_HTTP_OPT_ADD_HEADER, "PVSDK_HTTP_OPT_ADD_HEADER_ARRAY", OptKind::Text},
    {PVSDK_HTTP_OPT_WRITE_FUNCTION, "PVSDK_HTTP_OPT_WRITE_FUNCTION", OptKind::Write},
    {PVSDK_HTTP_OPT_READ_FUNCTION, "PVSDK_HTTP_OPT_READ_FUNCTION", OptKind::Read},
    {PVSDK_HTTP_OPT_PROGRESS_FUNCTION, "PVSDK_HTTP_OPT_PROGRESS_FUNCTION", OptKind::Progress},
    {PVSDK_HTTP_OPT_READ_DATA, "PVSDK_HTTP_OPT_READ_DATA", OptKind::Pointer},
    {PVSDK_HTTP_OPT_WRITE_DATA, "PVSDK_HTTP_OPT_WRITE_DATA", OptKind::Pointer},
    {PVSDK_HTTP_OPT_PROGRESS_DATA, "PVSDK_HTTP_OPT_PROGRESS_DATA", OptKind::Pointer},
    {PVSDK_HTTP_OPT_POSTFIELDSIZE, "PVSDK_HTTP_OPT_POSTFIELDSIZE", OptKind::Number},
    {PVSDK_HTTP_OPT_VERBOSE, "PVSDK_HTTP_OPT_VERBOSE", OptKind::Number},
    {PVSDK_HTTP_OPT_USERAGENT, "PVSDK_HTTP_OPT_USERAGENT", OptKind::Text},
    {PVSDK_HTTP_OPT_SSL_VERIFYPEER, "PVSDK_HTTP_OPT_SSL_VERIFYPEER", OptKind::Number},
    {PVSDK_HTTP_OPT_SSL_VERIFYHOST, "PVSDK_HTTP_OPT_SSL_VERIFYHOST", OptKind::Number},
    {PVSDK_HTTP_OPT_POSTFIELDSIZE_LARGE, "PVSDK_HTTP_OPT_POSTFIELDSIZE_LARGE", OptKind::Number},
    {PVSDK_HTTP_OPT_CUSTOMREQUEST, "PVSDK_HTTP_OPT_CUSTOMREQUEST", OptKind::Text},
    {PVSDK_HTTP_OPT_LOW_SPEED_LIMIT, "PVSDK_HTTP_OPT_LOW_SPEED_LIMIT", OptKind::Number},
    {PVSDK_HTTP_OPT_LOW_SPEED_TIME, "PVSDK_HTTP_OPT_LOW_SPEED_TIME", OptKind::Number},
    {PVSDK_HTTP_OPT_RESUME_FROM, "PVSDK_HTTP_OPT_RESUME_FROM", OptKind::Number},
    {PVSDK_HTTP_OPT_INFILE_SIZE, "PVSDK_HTTP_OPT_INFILE_SIZE", OptKind::Number},
    {PVSDK_HTTP_OPT_CONNECTION_TIMEOUT, "PVSDK_HTTP_OPT_CONNECTION_TIMEOUT", OptKind::Number},
    {PVSDK_HTTP_OPT_DEBUG_FILE, "PVSDK_HTTP_OPT_DEBUG_FILE", OptKind::Pointer},
    {PVSDK_HTTP_OPT_PARSE_RESPONSE_HEADERS, "PVSDK_HTTP_OPT_PARSE_RESPONSE_HEADERS", OptKind::Pointer},
    {PVSDK_HTTP_OPT_CAPATH, "PVSDK_HTTP_OPT_CAPATH", OptKind::Text},
    {PVSDK_HTTP_OPT_SSLCERT, "PVSDK_HTTP_OPT_SSLCERT", OptKind::Text},
    {PVSDK_HTTP_OPT_SSLCERTTYPE, "PVSDK_HTTP_OPT_SSLCERTTYPE", OptKind::Text},
    {PVSDK_HTTP_OPT_SSLKEY, "PVSDK_HTTP_OPT_SSLKEY", OptKind::Text},
    {PVSDK_HTTP_OPT_SSLKEYTYPE, "PVSDK_HTTP_OPT_SSLKEYTYPE", OptKind::Text},
    {PVSDK_HTTP_OPT_KEYPASSWD, "PVSDK_HTTP_OPT_KEYPASSWD", OptKind::Text},
    {PVSDK_HTTP_OPT_CAINFO, "PVSDK_HTTP_OPT_CAINFO", OptKind::Text},
};

const OptKey* findOption(int code) {
    for (const OptKey& k : kOptions)
        if (k.code == code)
            return &k;
    return nullptr;
}

// Idle libcurl handles, kept with their connections for the next request.
class HandlePool {
public:
    static HandlePool& instance() {
        static HandlePool* pool = new HandlePool();  // lives to the end: handles may be returned at exit
        return *pool;
    }
    CURL* take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                CURL* h = idle_.back();
                idle_.pop_back();
                return h;
            }
        }
        return curl_easy_init();
    }
    void give(CURL* h) {
        if (!h)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (idle_.size() < kMaxIdle) {
                idle_.push_back(h);
                return;
            }
        }
        curl_easy_cleanup(h);
    }

private:
    HandlePool() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    static constexpr size_t kMaxIdle = 16;
    std::mutex mutex_;
    std::vector<CURL*> idle_;  // guarded by mutex_
};

const pvsdk_merovia_http_ifc* gDefault = &pvsdk_merovia_http_ifc_curl;
std::mutex gDefaultMutex;

bool startsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
        --e;
    return text.substr(b, e - b);
}

// Header lines whose values are credentials: never written to any log.
bool isSecretHeader(const std::string& line) {
    static const char* const kSecret[] = {
        "authorization:", "proxy-authorization:", "device-access-token:", "cookie:", "set-cookie:"};
    const std::string t = trim(line);
    for (const char* name : kSecret)
        if (startsWithNoCase(t, name))
            return true;
    return false;
}

}  // namespace

}  // namespace merovia

using merovia::OptKind;
using merovia::OptValue;

// A request handle: the request record keyed as the options' keys, the form
// parts, and the transfer's results.
struct pvsdk_merova_curl {
    // Looked up by the keys' texts without making a string each time.
    std::map<std::string, OptValue, std::less<>> request;
    std::vector<std::string> headers;  // "PVSDK_HTTP_OPT_ADD_HEADER_ARRAY"
    std::vector<merovia::CurlInputStreamBuffer::TextPart> copyNames;
    std::vector<merovia::CurlInputStreamBuffer::FilePart> fileNames;
    long responseCode = 200;
    std::string effectiveUrl;
    CURL* curl = nullptr;
    // State of one transfer.
    std::unique_ptr<merovia::CurlInputStreamBuffer> stream;
    merovia::Clock::time_point lastActivity;
    merovia::Clock::time_point lastProgress;
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    bool idleTimedOut = false;
    bool headersFresh = true;  // the next header line starts a new reply

    bool has(const char* key) const { return request.count(key) != 0; }
    long number(const char* key, long fallback = 0) const {
        auto it = request.find(key);
        return it == request.end() ? fallback : it->second.number;
    }
    const std::string* text(const char* key) const {
        auto it = request.find(key);
        return it == request.end() ? nullptr : &it->second.text;
    }
    void* pointer(const char* key) const {
        auto it = request.find(key);
        return it == request.end() ? nullptr : it->second.pointer;
    }
};

namespace merovia {

namespace {

using Handle = pvsdk_merova_curl;

// The header map: each line split at its first colon; a repeated name
// joins its values with "; "; a name without value only keeps that header
// out (libcurl's own form: "Name:").
std::vector<std::string> headerLines(const std::vector<std::string>& lines, bool dropContentLength) {
    std::vector<std::pair<std::string, std::string>> map;
    for (const std::string& line : lines) {
        const size_t colon = line.find(':');
        const std::string name = trim(colon == std::string::npos ? line : line.substr(0, colon));
        const std::string value = colon == std::string::npos ? "" : trim(line.substr(colon + 1));
        if (name.empty())
            continue;
        auto it = map.begin();
        while (it != map.end() && strcasecmp(it->first.c_str(), name.c_str()) != 0)
            ++it;
        if (it == map.end()) {
            map.emplace_back(name, value);
        } else if (!value.empty()) {
            it->second = it->second.empty() ? value : it->second + "; " + value;
        }
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : map) {
        // libcurl writes the length of a body it knows itself.
        if (dropContentLength && strcasecmp(name.c_str(), "Content-Length") == 0)
            continue;
        out.push_back(value.empty() ? name + ":" : name + ": " + value);
    }
    return out;
}

size_t onWrite(char* bytes, size_t size, size_t count, void* userdata) {
    auto* h = static_cast<Handle*>(userdata);
    const size_t n = size * count;
    h->lastActivity = Clock::now();
    auto it = h->request.find("PVSDK_HTTP_OPT_WRITE_FUNCTION");
    if (it == h->request.end() || !it->second.write)
        return n;
    return it->second.write(bytes, 1, n, h->pointer("PVSDK_HTTP_OPT_WRITE_DATA"));
}

size_t onRead(char* dest, size_t size, size_t count, void* userdata) {
    auto* h = static_cast<Handle*>(userdata);
    h->lastActivity = Clock::now();
    const size_t n = h->stream->read(dest, size * count);
    return n == PVSDK_HTTP_READFUNC_ABORT ? CURL_READFUNC_ABORT : n;
}

size_t onHeader(char* bytes, size_t size, size_t count, void* userdata) {
    auto* h = static_cast<Handle*>(userdata);
    const size_t n = size * count;
    h->lastActivity = Clock::now();
    auto* list = static_cast<ktl_obj*>(h->pointer("PVSDK_HTTP_OPT_PARSE_RESPONSE_HEADERS"));
    const std::string line = trim(std::string(bytes, n));
    if (line.rfind("HTTP/", 0) == 0) {
        // A new reply (after an interim one): only the final one's headers
        // are kept.
        if (!h->headersFresh && list)
            ktl_list_clear(list);
        h->headersFresh = false;
        return n;
    }
    if (line.empty()) {
        h->headersFresh = true;
        return n;
    }
    if (list) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            ktl_list_append_string(list, (trim(line.substr(0, colon)) + ": " + trim(line.substr(colon + 1))).c_str());
    }
    return n;
}

int onProgress(void* userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* h = static_cast<Handle*>(userdata);
    const auto now = Clock::now();
    if (dlnow != h->lastDown || ulnow != h->lastUp) {
        h->lastDown = dlnow;
        h->lastUp = ulnow;
        h->lastActivity = now;
    }
    const long timeout = h->number("PVSDK_HTTP_OPT_CONNECTION_TIMEOUT");
    if (timeout > 0 && now - h->lastActivity > std::chrono::seconds(timeout)) {
        h->idleTimedOut = true;
        return 1;
    }
    auto it = h->request.find("PVSDK_HTTP_OPT_PROGRESS_FUNCTION");
    if (it != h->request.end() && it->second.progress && dltotal > 0 &&
        now - h->lastProgress >= std::chrono::seconds(1)) {
        h->lastProgress = now;
        return it->second.progress(h->pointer("PVSDK_HTTP_OPT_PROGRESS_DATA"), 0, 0, static_cast<double>(dlnow),
                                   static_cast<double>(dltotal));
    }
    return 0;
}

// Writes one piece of verbose output, line by line; a credential header's
// value is masked.
void writeVerbose(Handle* h, const char* prefix, const char* data, size_t size) {
    FILE* file = static_cast<FILE*>(h->pointer("PVSDK_HTTP_OPT_DEBUG_FILE"));
    std::string text(data, size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;
        // Not even the header's name: the log shows that one was sent.
        if (isSecretHeader(line))
            line = "[credential header masked]";
        if (file) {
            std::fprintf(file, "%s %s\n", prefix, line.c_str());
            std::fflush(file);
        } else {
            pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_DETAILS, "%s %s\n", prefix, line.c_str());
        }
    }
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* userdata) {
    auto* h = static_cast<Handle*>(userdata);
    // Bodies and TLS records are never written: they carry the refresh
    // token, the client secret and the replies' tokens.
    switch (type) {
        case CURLINFO_TEXT:
            writeVerbose(h, "*", data, size);
            break;
        case CURLINFO_HEADER_IN:
            writeVerbose(h, "<", data, size);
            break;
        case CURLINFO_HEADER_OUT:
            writeVerbose(h, ">", data, size);
            break;
        default:
            break;
    }
    return 0;
}

// Adds the system's trust to a CA file or folder given for the request.
CURLcode addSystemTrust(CURL*, void* sslctx, void*) {
    SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(sslctx));
    return CURLE_OK;
}

const char* verbOf(long method) {
    switch (method) {
        case PVSDK_HTTP_METHOD_GET:
            return "GET";
        case PVSDK_HTTP_METHOD_HEAD:
            return "HEAD";
        case PVSDK_HTTP_METHOD_POST:
            return "POST";
        case PVSDK_HTTP_METHOD_PUT:
            return "PUT";
        case PVSDK_HTTP_METHOD_DELETE:
            return "DELETE";
        case PVSDK_HTTP_METHOD_HTTPPOST:
            return "HTTPPOST";
        case PVSDK_HTTP_METHOD_UPLOAD:
            return "UPLOAD";
        default:
            return nullptr;
    }
}

void setText(CURL* c, CURLoption option, const std::string* value) {
    if (value && !value->empty())
        curl_easy_setopt(c, option, value->c_str());
}

int perform(Handle* h) {
    CURL* c = h->curl;
    if (!c)
        return PVSDK_ERR_NO_REQUEST;
    curl_easy_reset(c);
    const std::string* url = h->text("PVSDK_HTTP_OPT_URL");
    if (!url)
        return PVSDK_ERR_NO_REQUEST;
    curl_easy_setopt(c, CURLOPT_URL, url->c_str());
    // Requests run on many threads: no signals for name look-ups.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The cloud is reached over HTTPS only, redirects included.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");

    const long method = h->number("PVSDK_HTTP_OPT_METHOD", PVSDK_HTTP_METHOD_GET);
    const char* verb = verbOf(method);
    const std::string numbered = std::to_string(method);
    h->request["PVSDK_HTTP_OPT_METHOD"].text = verb ? verb : numbered;
    auto readIt = h->request.find("PVSDK_HTTP_OPT_READ_FUNCTION");
    pvsdk_http_read_callback readFn = readIt == h->request.end() ? nullptr : readIt->second.read;
    void* readData = h->pointer("PVSDK_HTTP_OPT_READ_DATA");
    const bool hasReader = readFn && readData;
    long size = h->number("PVSDK_HTTP_OPT_INFILE_SIZE", -1);
    if (size < 0)
        size = h->number("PVSDK_HTTP_OPT_POSTFIELDSIZE_LARGE", h->number("PVSDK_HTTP_OPT_POSTFIELDSIZE", 0));

    std::vector<std::string> extra;
    bool knowsLength = false;
    h->stream.reset();
    if (method == PVSDK_HTTP_METHOD_HTTPPOST) {
        if (hasReader) {
            h->stream = std::make_unique<CurlInputStreamBuffer>(readFn, readData, size);
        } else {
            const CurlInputStreamBuffer::FilePart* file = h->fileNames.empty() ? nullptr : &h->fileNames.front();
            h->stream = std::make_unique<CurlInputStreamBuffer>(h->copyNames, file, readFn);
        }
        extra.push_back(std::string("Content-Type: multipart/form-data; boundary=") + PVSDK_HTTP_MULTIPART_BOUNDARY);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(h->stream->getDataSize()));
        knowsLength = true;
    } else if (method == PVSDK_HTTP_METHOD_UPLOAD || (method == PVSDK_HTTP_METHOD_PUT && hasReader)) {
        h->stream = std::make_unique<CurlInputStreamBuffer>(readFn, readData, size);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(h->stream->getDataSize()));
        knowsLength = true;
    } else if (method == PVSDK_HTTP_METHOD_HEAD) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (method == PVSDK_HTTP_METHOD_GET) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (hasReader) {
        h->stream = std::make_unique<CurlInputStreamBuffer>(readFn, readData, size);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(h->stream->getDataSize()));
        knowsLength = true;
        if (method != PVSDK_HTTP_METHOD_POST)
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb ? verb : numbered.c_str());
    } else if (method == PVSDK_HTTP_METHOD_POST) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        knowsLength = true;
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb ? verb : numbered.c_str());
    }
    if (h->stream) {
        auto progressIt = h->request.find("PVSDK_HTTP_OPT_PROGRESS_FUNCTION");
        if (progressIt != h->request.end())
            h->stream->setProgress(progressIt->second.progress, h->pointer("PVSDK_HTTP_OPT_PROGRESS_DATA"));
        h->stream->open();
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &onRead);
        curl_easy_setopt(c, CURLOPT_READDATA, h);
    }
    const std::string* custom = h->text("PVSDK_HTTP_OPT_CUSTOMREQUEST");
    setText(c, CURLOPT_CUSTOMREQUEST, custom);

    std::vector<std::string> lines = h->headers;
    lines.insert(lines.end(), extra.begin(), extra.end());
    curl_slist* slist = nullptr;
    bool userAgentHeader = false;
    for (const std::string& line : headerLines(lines, knowsLength)) {
        userAgentHeader |= startsWithNoCase(line, "User-Agent:") && line.size() > std::strlen("User-Agent:");
        slist = curl_slist_append(slist, line.c_str());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, slist);
    if (!userAgentHeader)
        setText(c, CURLOPT_USERAGENT, h->text("PVSDK_HTTP_OPT_USERAGENT"));

    const long timeout = h->number("PVSDK_HTTP_OPT_CONNECTION_TIMEOUT");
    if (timeout > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    const long lowLimit = h->number("PVSDK_HTTP_OPT_LOW_SPEED_LIMIT");
    const long lowTime = h->number("PVSDK_HTTP_OPT_LOW_SPEED_TIME");
    if (lowLimit > 0 && lowTime > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, lowLimit);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, lowTime);
    }
    if (h->has("PVSDK_HTTP_OPT_RESUME_FROM"))
        curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE,
                         static_cast<curl_off_t>(h->number("PVSDK_HTTP_OPT_RESUME_FROM")));

    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, h->number("PVSDK_HTTP_OPT_SSL_VERIFYPEER", 1) ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, h->number("PVSDK_HTTP_OPT_SSL_VERIFYHOST", 1) ? 2L : 0L);
    // A CA file or folder adds trust: libcurl's own default of the other
    // (the system's bundle and folder) stays. With both given, the system's
    // is added back to the connection's store.
    const std::string* caFile = h->text("PVSDK_HTTP_OPT_CAINFO");
    const std::string* caPath = h->text("PVSDK_HTTP_OPT_CAPATH");
    setText(c, CURLOPT_CAINFO, caFile);
    setText(c, CURLOPT_CAPATH, caPath);
    if (caFile && !caFile->empty() && caPath && !caPath->empty()) {
        // Without the shared CA cache, the store so extended belongs to this
        // connection alone.
        curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &addSystemTrust);
    }
    setText(c, CURLOPT_SSLCERT, h->text("PVSDK_HTTP_OPT_SSLCERT"));
    setText(c, CURLOPT_SSLCERTTYPE, h->text("PVSDK_HTTP_OPT_SSLCERTTYPE"));
    setText(c, CURLOPT_SSLKEY, h->text("PVSDK_HTTP_OPT_SSLKEY"));
    setText(c, CURLOPT_SSLKEYTYPE, h->text("PVSDK_HTTP_OPT_SSLKEYTYPE"));
    setText(c, CURLOPT_KEYPASSWD, h->text("PVSDK_HTTP_OPT_KEYPASSWD"));

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, h);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, h);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, h);
    if (h->number("PVSDK_HTTP_OPT_VERBOSE")) {
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, h);
    }

    h->lastActivity = h->lastProgress = Clock::now();
    h->lastDown = h->lastUp = -1;
    h->idleTimedOut = false;
    h->headersFresh = true;
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(slist);
    char* effective = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        h->effectiveUrl = effective;
    if (rc != CURLE_OK) {
        h->responseCode = rc;
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR, "%s %s: %s%s\n",
                     h->request["PVSDK_HTTP_OPT_METHOD"].text.c_str(), url->c_str(), curl_easy_strerror(rc),
                     h->idleTimedOut ? " (no data within the time-out)" : "");
        h->stream.reset();
        return PVSDK_ERR_TRANSPORT;
    }
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    h->responseCode = code;
    h->stream.reset();
    return PVSDK_OK;
}

}  // namespace

}  // namespace merovia

extern "C" {

const pvsdk_merovia_http_ifc pvsdk_merovia_http_ifc_curl = {
    pvsdk_merovia_http_request_create_curl,  pvsdk_merovia_http_request_destroy_curl,
    pvsdk_merovia_http_request_setopt_curl,  pvsdk_merovia_http_request_getinfo_curl,
    pvsdk_merovia_http_request_formadd_curl, pvsdk_merovia_http_request_escape_curl,
    pvsdk_merovia_http_request_perform_curl,
};

void* pvsdk_merovia_http_request_create_curl(void) {
    auto* h = new (std::nothrow) pvsdk_merova_curl();
    if (!h)
        return nullptr;
    h->request["PVSDK_HTTP_INFO_RESPONSE_CODE"].number = 200;
    h->request["PVSDK_HTTP_INFO_EFFECTIVE_URL"].text = "";
    h->curl = merovia::HandlePool::instance().take();
    if (!h->curl) {
        delete h;
        return nullptr;
    }
    return h;
}

int pvsdk_merovia_http_request_destroy_curl(void* request) {
    auto* h = static_cast<pvsdk_merova_curl*>(request);
    if (!h)
        return PVSDK_OK;
    merovia::HandlePool::instance().give(h->curl);
    delete h;
    return PVSDK_OK;
}

int pvsdk_merovia_http_request_setopt_curl(void* request, int option, ...) {
    auto* h = static_cast<pvsdk_merova_curl*>(request);
    const merovia::OptKey* key = merovia::findOption(option);
    if (!h || !key)
        return PVSDK_ERR_MISSING_ARG;
    va_list args;
    va_start(args, option);
    OptValue& v = h->request[key->key];
    switch (key->kind) {
        case OptKind::Number:
            v.number = va_arg(args, long);
            break;
        case OptKind::Text: {
            const char* text = va_arg(args, const char*);
            if (option == PVSDK_HTTP_OPT_ADD_HEADER) {
                if (text)
                    h->headers.push_back(text);
            } else {
                v.text = text ? text : "";
            }
            break;
        }
        case OptKind::Pointer:
            v.pointer = va_arg(args, void*);
            break;
        case OptKind::Write:
            v.write = va_arg(args, pvsdk_http_write_callback);
            break;
        case OptKind::Read:
            v.read = va_arg(args, pvsdk_http_read_callback);
            break;
        case OptKind::Progress:
            v.progress = va_arg(args, pvsdk_http_progress_callback);
            break;
    }
    va_end(args);
    return PVSDK_OK;
}

int pvsdk_merovia_http_request_getinfo_curl(void* request, int info, ...) {
    auto* h = static_cast<pvsdk_merova_curl*>(request);
    if (!h)
        return PVSDK_ERR_MISSING_ARG;
    va_list args;
    va_start(args, info);
    int rc = PVSDK_OK;
    if (info == PVSDK_HTTP_INFO_RESPONSE_CODE) {
        long* out = va_arg(args, long*);
        if (out)
            *out = h->responseCode;
    } else if (info == PVSDK_HTTP_INFO_EFFECTIVE_URL) {
        const char** out = va_arg(args, const char**);
        if (out)
            *out = h->effectiveUrl.c_str();
    } else {
        rc = PVSDK_ERR_MISSING_ARG;
    }
    va_end(args);
    return rc;
}

int pvsdk_merovia_http_request_formadd_curl(void* request, int kind, ...) {
    auto* h = static_cast<pvsdk_merova_curl*>(request);
    if (!h)
        return PVSDK_ERR_MISSING_ARG;
    va_list args;
    va_start(args, kind);
    int rc = PVSDK_OK;
    if (kind == PVSDK_HTTP_FORM_COPYNAME) {
        const char* name = va_arg(args, const char*);
        const char* contents = va_arg(args, const char*);
        const long length = va_arg(args, long);
        const char* type = va_arg(args, const char*);
        merovia::CurlInputStreamBuffer::TextPart part;
        part.name = name ? name : "";
        if (contents)
            part.contents = length > 0 ? std::string(contents, static_cast<size_t>(length)) : std::string(contents);
        part.contentType = type ? type : "";
        h->copyNames.push_back(part);
    } else if (kind == PVSDK_HTTP_FORM_FILENAME) {
        merovia::CurlInputStreamBuffer::FilePart part;
        const char* fileName = va_arg(args, const char*);
        part.source = va_arg(args, void*);
        const char* partName = va_arg(args, const char*);
        part.length = va_arg(args, long);
        const char* type = va_arg(args, const char*);
        part.fileName = fileName ? fileName : "";
        part.partName = partName ? partName : "";
        part.contentType = type ? type : "";
        h->fileNames.push_back(part);
    } else {
        rc = PVSDK_ERR_FAILED;
    }
    va_end(args);
    return rc;
}

char* pvsdk_merovia_http_request_escape_curl(void*, const char* text, int length) {
    if (!text)
        return nullptr;
    const size_t n = length > 0 ? static_cast<size_t>(length) : std::strlen(text);
    char* out = static_cast<char*>(pvsdk_merovia_malloc(n * 3 + 1));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < n; ++i)
        std::snprintf(out + i * 3, 4, "%%%02X", static_cast<unsigned char>(text[i]));
    out[n * 3] = '\0';
    return out;
}

int pvsdk_merovia_http_request_perform_curl(void* request) {
    auto* h = static_cast<pvsdk_merova_curl*>(request);
    if (!h)
        return PVSDK_ERR_NO_REQUEST;
    return merovia::perform(h);
}

const pvsdk_merovia_http_ifc* pvsdk_merovia_use_curl(void) {
    std::lock_guard<std::mutex> lock(merovia::gDefaultMutex);
    const pvsdk_merovia_http_ifc* previous = merovia::gDefault;
    merovia::gDefault = &pvsdk_merovia_http_ifc_curl;
    return previous;
}

const pvsdk_merovia_http_ifc* pvsdk_merovia_default_http_ifc(void) {
    std::lock_guard<std::mutex> lock(merovia::gDefaultMutex);
    return merovia::gDefault;
}

void pvsdk_merovia_set_default_http_ifc(const pvsdk_merovia_http_ifc* ifc) {
    std::lock_guard<std::mutex> lock(merovia::gDefaultMutex);
    merovia::gDefault = ifc ? ifc : &pvsdk_merovia_http_ifc_curl;
}

}  // extern "C"
