#include "kavro/testing/HttpsServer.h"

#include <strings.h>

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

// Reads one JSON string literal at text[i] (which is '"'); i ends after it.
std::string readJsonString(const std::string& text, size_t& i) {
    std::string out;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                // Header texts are Latin-1 as Python reads them: one byte each.
                const unsigned long code = std::stoul(text.substr(i + 1, 4), nullptr, 16);
                out += static_cast<char>(code & 0xff);
                i += 4;
                break;
            }
            default:
                out += c;
        }
    }
    ++i;
    return out;
}

// The server's compact [[name, value], ...] list.
std::vector<std::pair<std::string, std::string>> parseHeaderList(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<std::string> strings;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '"')
            strings.push_back(readJsonString(text, i));
        else
            ++i;
    }
    for (size_t k = 0; k + 1 < strings.size(); k += 2)
        out.emplace_back(strings[k], strings[k + 1]);
    return out;
}

}  // namespace

std::string HttpsServer::Request::header(const std::string& name) const {
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return h.second;
    return "";
}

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
                 << ",\"body\":" << jsonString(a.body) << ",\"size\":" << a.size << ",\"mode\":" << jsonString(a.mode)
                 << ",\"stall\":" << a.stallSeconds << ",\"headers\":[";
            const char* headerSeparator = "";
            for (const auto& h : a.headers) {
                json << headerSeparator << "[" << jsonString(h.first) << "," << jsonString(h.second) << "]";
                headerSeparator = ",";
            }
            json << "]}";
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
        std::string headers;
        std::getline(fields, headers, '\t');
        r.headers = parseHeaderList(headers);
        out.push_back(r);
    }
    return out;
}

}  // namespace kavro::testing
