// pvsdk_http_get against the scripted HTTPS server (a 1 KiB JSON reply, one
// request per iteration; a 64 MiB reply), and the same requests through a
// plain libcurl loop that reuses one handle. Prints the time of the client
// over libcurl's for the small reply and libcurl's over the client's for the
// large one (its throughput relative to libcurl's): medians of rounds in which
// the client and libcurl take turns.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CollectingReporter.h"
#include "kavro/merovia/pvsdk_http.h"
#include "kavro/testing/HttpsServer.h"

namespace {

using kavro::testing::HttpsServer;

// 67,108,864 bytes. The same constant sets the server's reply, the client's response limit and the
// length both sides expect, so changing it here keeps them in step.
const long kLargeBytes = 64L * 1024 * 1024;

// Stopped at the end of main.
std::unique_ptr<HttpsServer> gServer;

// The first call creates the server and scripts its two replies, and later calls return the same
// one. The static pointer does not own it: once main has reset gServer, this must not be called
// again.
HttpsServer& server() {
    static HttpsServer* s = [] {
        gServer = std::make_unique<HttpsServer>();
        HttpsServer* created = gServer.get();
        std::string json = "{\"items\":[";
        while (json.size() < 1000)
            json += "{\"id\":12345,\"name\":\"GOPR0001.MP4\"},";
        json.back() = ']';
        json += "}";
        // The resize and the newline fix the reply at 1024 bytes however many the loop has added.
        // run passes that number as the expected length, so the two must agree.
        json.resize(1023, ' ');
        json += "\n";
        created->script("/small", {{json}});
        HttpsServer::Answer large;
        // Only a size is given for this reply, so the bench builds no 64 MiB body of its own.
        large.size = kLargeBytes;
        created->script("/large", {large});
        return created;
    }();
    return *s;
}

// Made on the first call from the running server's address and certificate file, then shared by
// all client rounds. It calls server(), so it too belongs before the reset in main.
pvsdk_merovia_settings* settings() {
    static pvsdk_merovia_settings* s = [] {
        pvsdk_merovia_settings* created =
            pvsdk_merovia_settings_create_direct(server().url("").c_str(), "id", "secret", "KavroBench/1.0");
        pvsdk_merovia_settings_set_ssl_cacert(created, nullptr, server().tlsFiles().caFile.c_str());
        // The same token that curlGet writes into its Authorization header, so that both sides
        // send the same credentials.
        pvsdk_merovia_settings_set_oauth2_tokens(created, "bench-token", nullptr, 0);
        pvsdk_merovia_settings_set_max_response_size(created, kLargeBytes);
        return created;
    }();
    return s;
}

// Each request gets a zeroed buffer and frees its data before the next one. A reply of the wrong
// length counts as a failure even when the call itself returns 0, so a short transfer cannot pass
// as a fast one.
void clientGet(benchmark::State& state, const std::string& path, size_t expected) {
    const std::string url = server().url(path);
    for (auto _ : state) {
        pvsdk_http_response_buffer buffer{};
        const int rc = pvsdk_http_get(settings(), url.c_str(), nullptr, nullptr, nullptr, &buffer, 0, nullptr, 1);
        if (rc != 0 || buffer.length != expected)
            state.SkipWithError("request failed");
        pvsdk_merovia_free(buffer.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected));
}

// libcurl's write callback. It has to return the full number of bytes it was given, because any
// other count makes libcurl abort the transfer.
size_t appendTo(char* bytes, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(bytes, size * count);
    return size * count;
}

// The handle lives through the whole loop, which lets libcurl keep its connection open between
// requests instead of making a new TLS handshake for each one.
void curlGet(benchmark::State& state, const std::string& path, size_t expected) {
    const std::string url = server().url(path);
    CURL* h = curl_easy_init();
    // Appending to a null list starts a new one. libcurl does not copy the list, so it is freed
    // only after the last request.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    headers = curl_slist_append(headers, "Authorization: Bearer bench-token");
    for (auto _ : state) {
        // A new string for each request, as the client gets a new buffer each time. Its address
        // changes hands here, so the write target has to be set again in each iteration.
        std::string body;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_CAINFO, server().tlsFiles().caFile.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "KavroBench/1.0");
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendTo);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(h) != CURLE_OK || body.size() != expected)
            state.SkipWithError("request failed");
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected));
}

// Odd counts, so that the median is a round that was really measured.
const int kSmallRounds = 9;
const int kLargeRounds = 3;

// Kept apart from main so that every return here, early ones included, leads back to the one place
// that stops the server.
int run(int argc, char** argv) {
    if (!server().running()) {
        std::fprintf(stderr, "the scripted HTTPS server did not start\n");
        return 1;
    }
    // Benchmarks run in the order they are registered, so each client round is followed by its
    // libcurl round. A slow change in the machine's load then falls on both sides of a ratio.
    for (int round = 1; round <= kSmallRounds; ++round) {
        // The count is fixed, so both sides make equally many requests: 9 rounds of 300 are 2,700
        // each.
        benchmark::RegisterBenchmark(RoundName("small/client", round).c_str(), clientGet, "/small", 1024)
            ->Iterations(300)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(RoundName("small/libcurl", round).c_str(), curlGet, "/small", 1024)
            ->Iterations(300)
            ->Unit(benchmark::kMicrosecond);
    }
    // Two requests a round are enough at this size: 3 rounds move 6 * 64 = 384 MiB on each side.
    for (int round = 1; round <= kLargeRounds; ++round) {
        benchmark::RegisterBenchmark(RoundName("large/client", round).c_str(), clientGet, "/large", kLargeBytes)
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(RoundName("large/libcurl", round).c_str(), curlGet, "/large", kLargeBytes)
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    }
    CollectingReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    // Client time over libcurl's, so lower is better: 110 µs against 100 µs gives 1.10, just at
    // the target. The large reply below swaps the two names, and there higher is better.
    const RoundFigures small = RoundRatios(reporter.times, "small/client", "small/libcurl", kSmallRounds);
    // The throughput ratio: libcurl's time over the client's.
    const RoundFigures large = RoundRatios(reporter.times, "large/libcurl", "large/client", kLargeRounds);
    std::printf("\nload %s\n", LoadAverages().c_str());
    std::printf("client time / libcurl time, 1 KiB reply: %.2f (median of %d rounds, %.2f to %.2f; target <= 1.1)\n",
                small.ratio, kSmallRounds, small.lowest, small.highest);
    std::printf(
        "client throughput / libcurl throughput, 64 MiB reply: %.2f (median of %d rounds, %.2f to %.2f; "
        "target >= 0.9)\n",
        large.ratio, kLargeRounds, large.lowest, large.highest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int result = run(argc, argv);
    // Stops the server while main is still running instead of leaving it to the destruction of
    // globals. The result is kept first, so that it can still be returned.
    gServer.reset();
    return result;
}
