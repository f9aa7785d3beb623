// A scripted HTTPS server (Python's http.server with ssl,
// scripts/scripted_https_server.py) on a free loopback port, with
// certificates of its own from makeTlsFiles: tests script its answers per
// path (status, headers, body, delay, or a broken reply) and read back what
// each request carried. Connections are kept alive (HTTP/1.1). Stopped by
// its own process id.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kavro/testing/Support.h"

namespace kavro {
namespace testing {

class HttpsServer {
public:
    // One scripted answer.
    struct Answer {
        Answer(std::string body_ = "", int status_ = 200, double delaySeconds_ = 0)
            : body(std::move(body_)), status(status_), delaySeconds(delaySeconds_) {}
        std::string body;
        int status = 200;
        double delaySeconds = 0;
        // Sent after Content-Type, in order; a "Content-Type" among them
        // replaces the default "application/json". "{query:NAME}" in a
        // value is the request's query parameter NAME, percent-encoded.
        std::vector<std::pair<std::string, std::string>> headers;
        // A body of that many "x" bytes in place of body, when above 0.
        long size = 0;
        // "" (a whole answer), "noreply", "truncate", "stall" or "endless":
        // see scripts/scripted_https_server.py.
        std::string mode;
        double stallSeconds = 30;
    };
    // One request as the server read it; query and form map each name to
    // its values (parse_qs), printed as compact JSON.
    struct Request {
        std::string method;
        std::string path;
        std::string query;  // JSON object
        std::string form;   // JSON object
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // The value of the first header of that name (any case), or "".
        std::string header(const std::string& name) const;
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
