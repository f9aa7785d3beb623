// QtShareServiceCurlHelper: one HTTPS request through libcurl's easy
// interface, answered with the response body. Each request uses a new handle
// and a fresh connection, verifies the peer's certificate and host name
// against the application's certificate bundle when there is one (else the
// system's), and has a time limit: 10 s to connect, 30 s in all, so that no
// caller waits for ever on a silent peer. The HTTP status is not examined.
//
// Threads: every operation may be called from any thread.
#pragma once

#include <cstddef>
#include <string>

#include "kavro/fileutils/KavroFileURIObj.h"

class QtShareServiceCurlHelper {
public:
    // The method options a caller names: libcurl's POST and HTTP GET.
    static const int kMethodPost;     // 47
    static const int kMethodHttpGet;  // 80

    // Sends the request over HTTPS (another scheme, for the address or a
    // redirect, fails with 1, unsupported protocol); the body (postData)
    // only when not empty. response
    // becomes the body received, also after a failed transfer (what arrived
    // before it failed). Returns: libcurl's result code, 0 for success (2 when
    // no handle could be made).
    static int ExecuteCurlRequest(std::string url, std::string postData, std::string& response, int method);
    // "curl-ca-bundle.crt" in the application's certificates folder; null
    // when there is no such folder.
    static KavroFileURIRef GetSSLCertificateFilePath();
    // Appends size * count bytes to the std::string at buffer. Returns: that
    // number.
    static size_t WriteCallback(void* data, size_t size, size_t count, void* buffer);
    // The text percent-encoded for a query or form value (every byte but
    // letters, digits and "-._~").
    static std::string Escape(const std::string& text);
};
