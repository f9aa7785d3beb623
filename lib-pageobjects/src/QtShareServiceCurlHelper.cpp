#include "kavro/proxies/qt/QtShareServiceCurlHelper.h"

#include <curl/curl.h>

#include <mutex>

#include "kavro/fileutils/KavroFileManager.h"

const int QtShareServiceCurlHelper::kMethodPost = CURLOPT_POST;
const int QtShareServiceCurlHelper::kMethodHttpGet = CURLOPT_HTTPGET;

namespace {

const long kConnectTimeoutSeconds = 10;
const long kTransferTimeoutSeconds = 30;
const char* const kBundleName = "curl-ca-bundle.crt";

// libcurl's global state is made once, before the first handle, as its
// thread rules ask.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

int QtShareServiceCurlHelper::ExecuteCurlRequest(std::string url, std::string postData, std::string& response,
                                                 int method) {
    initCurlOnce();
    CURL* handle = curl_easy_init();
    if (!handle)
        return CURLE_FAILED_INIT;
    std::string body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Addresses come from the page: HTTPS only, for every redirect too, so
    // that no local file, bus topic or clear-text host is ever reached and a
    // body with a secret is never sent again in the clear.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (!postData.empty()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(postData.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, postData.c_str());
    } else if (method == kMethodPost) {
        // An empty body: without it libcurl would read the body from
        // standard input.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    }
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // libcurl takes 1 as a full host-name check, as 2.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    const KavroFileURIRef bundle = GetSSLCertificateFilePath();
    std::string bundlePath;
    if (bundle) {
        bundlePath = bundle->Path();
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundlePath.c_str());
    }
    if (method == kMethodPost || method == kMethodHttpGet)
        curl_easy_setopt(handle, static_cast<CURLoption>(method), 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &QtShareServiceCurlHelper::WriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(handle);
    response = body;
    curl_easy_cleanup(handle);
    return result;
}

KavroFileURIRef QtShareServiceCurlHelper::GetSSLCertificateFilePath() {
    const std::unique_ptr<KavroFileManager> files = KavroFileManager::CreateFileManager();
    const KavroFileURIRef folder = files ? files->CertificatesDirectory() : nullptr;
    if (!folder)
        return nullptr;
    return folder->KavroFileURIByAppendingPathComponent(kBundleName);
}

size_t QtShareServiceCurlHelper::WriteCallback(void* data, size_t size, size_t count, void* buffer) {
    const size_t bytes = size * count;
    static_cast<std::string*>(buffer)->append(static_cast<const char*>(data), bytes);
    return bytes;
}

std::string QtShareServiceCurlHelper::Escape(const std::string& text) {
    initCurlOnce();
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (!escaped)
        return std::string();
    std::string result(escaped);
    curl_free(escaped);
    return result;
}
