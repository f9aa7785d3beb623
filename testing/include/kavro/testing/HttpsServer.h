// A scripted HTTPS server (Python's http.server with ssl,
// scripts/scripted_https_server.py) on a free loopback port, with
// certificates of its own from makeTlsFiles: tests script its JSON answers
// per path and read back what each request carried. Stopped by its own
// process id.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

namespace kavro {
namespace testing {

class HttpsServer {
public:
    // One scripted answer.
    struct Answer {
        std::string body;
        int status = 200;
        double delaySeconds = 0;
    };
    // One request as the server read it; query and form map each name to
    // its values (parse_qs), printed as compact JSON.
    struct Request {
        std::string method;
        std::string path;
        std::string query;  // JSON object
        std::string form;   // JSON object
        std::string body;
    };

    HttpsServer();  // starts it; see running()
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    // "https://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const;
    // The certificate authority that signed the server's certificate.
    const TlsFiles& tlsFiles() const { return tls_; }

    // Replaces the answers of a path (the n-th request gets the n-th, the
    // last repeats); other paths keep theirs.
    void script(const std::string& path, const std::vector<Answer>& answers);
    // Every request so far, in order of arrival.
    std::vector<Request> requests() const;

private:
    void writeScript();

    TempDir dir_;
    TlsFiles tls_;
    std::map<std::string, std::vector<Answer>> answers_;
    int port_ = -1;
    pid_t pid_ = -1;
};

}  // namespace testing
}  // namespace kavro
