#include "kavro/testing/HttpsServer.h"

#include <cstdio>
#include <sstream>

namespace kavro::testing {

namespace {

// The text as a JSON string literal.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

HttpsServer::HttpsServer() {
    if (!makeTlsFiles(dir_.path(), tls_))
        return;
    writeScript();
    // A port found free may be taken by another test's server before this
    // one binds it: such a server ends at once, and another port is tried.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
        if (attempt > 0)
            std::fprintf(stderr, "HttpsServer: start failed: %s\n", readFile(dir_.file("server.err")).c_str());
        port_ = freeLoopbackPort();
        pid_ = startQuietProcess({"python3", KAVRO_HTTPS_SERVER_SCRIPT, std::to_string(port_), tls_.serverCertFile,
                                  tls_.serverKeyFile, dir_.file("script.json"), dir_.file("requests.log")},
                                 port_, dir_.file("server.err"));
    }
}

HttpsServer::~HttpsServer() {
    stopProcess(pid_);
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsServer::script(const std::string& path, const std::vector<Answer>& answers) {
    answers_[path] = answers;
    writeScript();
}

void HttpsServer::writeScript() {
    std::ostringstream json;
    json << "{";
    const char* pathSeparator = "";
    for (const auto& route : answers_) {
        json << pathSeparator << jsonString(route.first) << ":[";
        const char* separator = "";
        for (const Answer& a : route.second) {
            json << separator << "{\"status\":" << a.status << ",\"delay\":" << a.delaySeconds
                 << ",\"body\":" << jsonString(a.body) << "}";
            separator = ",";
        }
        json << "]";
        pathSeparator = ",";
    }
    json << "}";
    // Written whole under another name, then renamed: the server never reads
    // half a script.
    writeFile(dir_.file("script.json.new"), json.str());
    std::rename(dir_.file("script.json.new").c_str(), dir_.file("script.json").c_str());
}

std::vector<HttpsServer::Request> HttpsServer::requests() const {
    std::vector<Request> out;
    std::istringstream lines(readFile(dir_.file("requests.log")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Request r;
        std::string bodyHex;
        std::getline(fields, r.method, '\t');
        std::getline(fields, r.path, '\t');
        std::getline(fields, r.query, '\t');
        std::getline(fields, r.form, '\t');
        std::getline(fields, bodyHex, '\t');
        for (size_t i = 0; i + 1 < bodyHex.size(); i += 2)
            r.body += static_cast<char>(std::stoi(bodyHex.substr(i, 2), nullptr, 16));
        out.push_back(r);
    }
    return out;
}

}  // namespace kavro::testing
