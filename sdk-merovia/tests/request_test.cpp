// The request core and the libcurl back end against the scripted HTTPS
// server: status mapping per verb, headers and bodies as the server read
// them, refresh and retry, TLS checks, broken replies and time-outs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CloudFixture.h"
#include "kavro/json/cJSON.h"

using namespace cloudtest;

namespace {

class Requests : public ServerTest {
protected:
    Requests() : ServerTest("access-old", "refresh-old") {}
    std::string url(const std::string& path) const { return server.url(path); }
    int get(const std::string& path, Reply& reply, long* status = nullptr, ktl_obj* headers = nullptr, int retry = 1,
            int bearer = 1) {
        return pvsdk_http_get(settings.get(), url(path).c_str(), headers, status, nullptr, &reply.buffer, retry,
                              nullptr, bearer);
    }
};

// The verbs through one signature: the result for a path.
using Verb = int (*)(pvsdk_merovia_settings*, const std::string&, Reply&);

int doGet(pvsdk_merovia_settings* s, const std::string& u, Reply& r) {
    return pvsdk_http_get(s, u.c_str(), nullptr, nullptr, nullptr, &r.buffer, 0, nullptr, 1);
}
int doHead(pvsdk_merovia_settings* s, const std::string& u, Reply&) {
    return pvsdk_http_head(s, u.c_str(), nullptr, nullptr, 0, nullptr, 1);
}
int doPost(pvsdk_merovia_settings* s, const std::string& u, Reply& r) {
    return pvsdk_http_post(s, u.c_str(), "{}", 2, nullptr, nullptr, nullptr, &r.buffer, 0, nullptr, 1);
}
int doPut(pvsdk_merovia_settings* s, const std::string& u, Reply& r) {
    return pvsdk_http_put(s, u.c_str(), "{}", nullptr, nullptr, nullptr, &r.buffer, 0, nullptr, 1);
}
int doDelete(pvsdk_merovia_settings* s, const std::string& u, Reply& r) {
    return pvsdk_http_delete(s, u.c_str(), nullptr, nullptr, nullptr, nullptr, &r.buffer, 0, 1);
}

}  // namespace

TEST_F(Requests, StatusTablePerVerb) {
    struct Row {
        int status;
        int get;    // GET's result
        int other;  // every other verb's
    };
    const Row rows[] = {
        {200, 0, 0},     {201, 0, 0},     {202, 0, 0},     {204, 0, 0},     {206, 0, -19},   {203, -19, -19},
        {205, -19, -19}, {301, -59, -59}, {302, -19, -19}, {304, -60, -60}, {307, -61, -61}, {308, -62, -62},
        {400, -63, -63}, {401, -17, -17}, {403, -17, -17}, {404, -18, -18}, {405, -64, -64}, {406, -65, -65},
        {408, -66, -66}, {409, -67, -67}, {410, -68, -68}, {415, -69, -69}, {422, -70, -70}, {429, -71, -71},
        {431, -72, -72}, {500, -73, -73}, {501, -74, -74}, {502, -75, -75}, {503, -19, -19}, {504, -76, -76},
    };
    const std::pair<const char*, Verb> verbs[] = {
        {"GET", doGet}, {"HEAD", doHead}, {"POST", doPost}, {"PUT", doPut}, {"DELETE", doDelete}};
    for (const Row& row : rows) {
        const std::string path = "/status/" + std::to_string(row.status);
        HttpsServer::Answer answer;
        answer.status = row.status;
        // Redirects name a target, which is never fetched.
        if (row.status >= 300 && row.status < 400)
            answer.headers = {{"Location", url("/redirected")}};
        if (row.status != 204 && row.status != 304)
            answer.body = "{\"status\":" + std::to_string(row.status) + "}";
        server.script(path, {answer});
        for (const auto& [name, verb] : verbs) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(row.status));
            Reply reply;
            EXPECT_EQ(verb(settings.get(), url(path), reply), std::string(name) == "GET" ? row.get : row.other);
        }
    }
    EXPECT_TRUE(requestsTo("/redirected").empty());
    const auto all = server.requests();
    ASSERT_EQ(all.size(), sizeof rows / sizeof rows[0] * 5);
    EXPECT_EQ(all[0].method, "GET");
    EXPECT_EQ(all[1].method, "HEAD");
    EXPECT_EQ(all[2].method, "POST");
    EXPECT_EQ(all[3].method, "PUT");
    EXPECT_EQ(all[4].method, "DELETE");
}

TEST_F(Requests, DefaultHeadersBearerAndUserAgent) {
    server.script("/h", {{"{\"ok\":true}"}});
    Reply plain, own, none;
    long status = 0;
    ASSERT_EQ(get("/h", plain, &status), 0);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(plain.text(), "{\"ok\":true}");
    List mine = textList({"Accept: text/plain", "Authorization: Bearer caller-token", "User-Agent: Caller/2",
                          "X-Extra: one", "Cookie: a=1", "Cookie: b=2", "X-Origin: https://127.0.0.1:8443/a"});
    ASSERT_EQ(get("/h", own, nullptr, mine.get()), 0);
    ASSERT_EQ(get("/h", none, nullptr, nullptr, 1, 0), 0);

    const auto r = requestsTo("/h");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].header("Accept"), "application/json");
    EXPECT_EQ(r[0].header("Authorization"), "Bearer access-old");
    EXPECT_EQ(r[0].header("User-Agent"), "KavroTest/1.0");
    EXPECT_EQ(r[1].header("Accept"), "text/plain");
    EXPECT_EQ(r[1].header("Authorization"), "Bearer caller-token");
    EXPECT_EQ(r[1].header("User-Agent"), "Caller/2");
    EXPECT_EQ(r[1].header("X-Extra"), "one");
    EXPECT_EQ(r[1].header("Cookie"), "a=1; b=2");
    // A value with colons of its own arrives whole.
    EXPECT_EQ(r[1].header("X-Origin"), "https://127.0.0.1:8443/a");
    EXPECT_EQ(r[2].header("Authorization"), "");
}

TEST_F(Requests, BodiesAsTheServerReadThem) {
    server.script("/b", {{"{}"}});
    const std::string body = "{\"name\":\"caf\xc3\xa9\",\"n\":[1,2,3]}";
    Reply r1, r2, r3;
    ASSERT_EQ(pvsdk_http_post(settings.get(), url("/b").c_str(), body.data(), body.size(), nullptr, nullptr, nullptr,
                              &r1.buffer, 0, nullptr, 1),
              0);
    ASSERT_EQ(pvsdk_http_put(settings.get(), url("/b").c_str(), "{\"put\":1}", nullptr, nullptr, nullptr, &r2.buffer, 0,
                             nullptr, 1),
              0);
    ASSERT_EQ(pvsdk_http_post(settings.get(), url("/b").c_str(), nullptr, 0, nullptr, nullptr, nullptr, &r3.buffer, 0,
                              nullptr, 1),
              0);

    // A file through the file source, from a real file.
    kavro::testing::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>((i * 7) & 0xff);
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("upload.bin"), bytes));
    FILE* f = std::fopen(dir.file("upload.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    pvsdk_http_file_source source{f, nullptr, static_cast<long>(bytes.size())};
    Reply r4;
    EXPECT_EQ(
        pvsdk_http_post_file(settings.get(), url("/b").c_str(), &source, nullptr, nullptr, nullptr, &r4.buffer, 0, 1),
        0);
    std::fclose(f);

    const auto r = requestsTo("/b");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].method, "POST");
    EXPECT_EQ(r[0].body, body);
    EXPECT_EQ(r[0].header("Content-Type"), "application/json");
    EXPECT_EQ(r[1].method, "PUT");
    EXPECT_EQ(r[1].body, "{\"put\":1}");
    EXPECT_EQ(r[2].body, "");
    EXPECT_EQ(r[2].header("Content-Length"), "0");
    EXPECT_EQ(r[3].body, bytes);
    EXPECT_EQ(r[3].header("Content-Type"), "application/octet-stream; charset=UTF-8");
    EXPECT_EQ(r[3].header("Content-Length"), std::to_string(bytes.size()));
}

TEST_F(Requests, ResponseHeaderListAndKeptConnections) {
    HttpsServer::Answer a{"{}"};
    a.headers = {{"X-Request-Id", "r-17"}, {"Set-Cookie", "s=1; Path=/"}, {"Set-Cookie", "t=2"}};
    server.script("/rh", {a});
    List headers = textList();
    Reply first, reply;
    DebugCapture capture;
    ASSERT_EQ(get("/rh", first), 0);
    ASSERT_EQ(pvsdk_http_get(settings.get(), url("/rh").c_str(), nullptr, nullptr, nullptr, &reply.buffer, 0,
                             headers.get(), 1),
              0);
    // The second request went over the first one's connection (libcurl's
    // verbose output says so).
    EXPECT_NE(DebugCapture::text().find("Re-using existing connection"), std::string::npos);
    const auto lines = textsOf(headers.get());
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("X-Request-Id: r-17"));
    EXPECT_TRUE(has("Set-Cookie: s=1; Path=/"));
    EXPECT_TRUE(has("Set-Cookie: t=2"));
    EXPECT_TRUE(has("Content-Type: application/json"));
}

// 401 and 403 refresh once and repeat with the new bearer; without retry the
// first answer stands.
TEST_F(Requests, UnauthorizedRefreshesOnceAndRetries) {
    struct Context {
        int calls = 0;
        std::string stale;
    } context;
    pvsdk_merovia_settings_set_refresh_action_callback(
        settings.get(),
        [](void* user, const char* stale, pvsdk_merovia_settings* s) {
            auto* c = static_cast<Context*>(user);
            ++c->calls;
            c->stale = stale;
            return pvsdk_merovia_settings_set_oauth2_tokens(s, ("access-new-" + std::to_string(c->calls)).c_str(),
                                                            nullptr, 0);
        },
        &context);
    for (int denied : {401, 403}) {
        SCOPED_TRACE(denied);
        const std::string path = "/r" + std::to_string(denied);
        server.script(path, {{"{}", denied}, {"{\"second\":true}", 200}});
        Reply reply;
        long status = 0;
        EXPECT_EQ(get(path, reply, &status), 0);
        EXPECT_EQ(status, 200);
        // The sink dropped the first answer's body.
        EXPECT_EQ(reply.text(), "{\"second\":true}");
        const auto r = requestsTo(path);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[1].header("Authorization"), "Bearer " + std::string("access-new-") + std::to_string(context.calls));
    }
    EXPECT_EQ(context.calls, 2);
    EXPECT_EQ(context.stale, "access-new-1");

    // Still denied on the repeat: -17 after one refresh; without retry no
    // refresh at all.
    server.script("/always", {{"{}", 401}});
    Reply a, b;
    EXPECT_EQ(get("/always", a), -17);
    EXPECT_EQ(requestsTo("/always").size(), 2u);
    EXPECT_EQ(get("/always", b, nullptr, nullptr, 0), -17);
    EXPECT_EQ(requestsTo("/always").size(), 3u);
    EXPECT_EQ(context.calls, 3);

    // HEAD repeats too; multipart PUT maps a denied repeat to -17.
    server.script("/head", {{"", 403}, {"", 200}});
    EXPECT_EQ(pvsdk_http_head(settings.get(), url("/head").c_str(), nullptr, nullptr, 1, nullptr, 1), 0);
    Reply m;
    EXPECT_EQ(
        pvsdk_http_put_multipart(settings.get(), url("/always").c_str(), 1, nullptr, nullptr, nullptr, &m.buffer, 1, 1),
        -17);
}

// A file upload denied once sends the whole file again on the repeat, not
// the empty rest of the first attempt's read.
TEST_F(Requests, FileRepeatSendsTheFileAgain) {
    pvsdk_merovia_settings_set_refresh_action_callback(
        settings.get(),
        [](void*, const char*, pvsdk_merovia_settings* s) {
            return pvsdk_merovia_settings_set_oauth2_tokens(s, "access-new", nullptr, 0);
        },
        nullptr);
    server.script("/file", {{"{}", 401}, {"{}"}});
    kavro::testing::TempDir dir;
    const std::string bytes = "header-to-skip|" + std::string(70000, 'q') + "end";
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("f.bin"), bytes));
    FILE* f = std::fopen(dir.file("f.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 15, SEEK_SET);
    pvsdk_http_file_source source{f, nullptr, static_cast<long>(bytes.size() - 15)};
    Reply reply;
    EXPECT_EQ(pvsdk_http_post_file(settings.get(), url("/file").c_str(), &source, nullptr, nullptr, nullptr,
                                   &reply.buffer, 1, 1),
              0);
    std::fclose(f);
    const auto r = requestsTo("/file");
    ASSERT_EQ(r.size(), 2u);
    for (const auto& request : r)
        EXPECT_TRUE(request.body == bytes.substr(15)) << request.body.size();
    EXPECT_EQ(r[1].header("Authorization"), "Bearer access-new");
}

// The built-in refresh-token flow: its request as the server read it, the
// new tokens in the settings and on the repeat.
TEST_F(Requests, BuiltInRefreshTokenFlow) {
    struct Told {
        std::string access, refresh;
    } told;
    pvsdk_merovia_settings_set_callback(
        settings.get(),
        [](void* user, const char* access, const char* refresh, long) {
            auto* t = static_cast<Told*>(user);
            t->access = access;
            t->refresh = refresh;
            return 0;
        },
        &told);
    server.script("/v1/oauth2/token",
                  {{"{\"access_token\":\"access-fresh\",\"refresh_token\":\"refresh-fresh\",\"expires_in\":3600}"}});
    server.script("/data", {{"{}", 401}, {"{\"n\":1}"}});
    Reply reply;
    const long before = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(get("/data", reply), 0);

    const auto token = requestsTo("/v1/oauth2/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].method, "POST");
    EXPECT_EQ(token[0].header("Authorization"), "");
    cJSON* body = cJSON_Parse(token[0].body.c_str());
    ASSERT_NE(body, nullptr) << token[0].body;
    auto member = [&](const char* name) {
        const cJSON* item = cJSON_GetObjectItem(body, name);
        return std::string(item && item->valuestring ? item->valuestring : "");
    };
    EXPECT_EQ(member("client_id"), "client-1");
    EXPECT_EQ(member("client_secret"), "client-secret-1");
    EXPECT_EQ(member("grant_type"), "refresh_token");
    EXPECT_EQ(member("refresh_token"), "refresh-old");
    cJSON_Delete(body);

    const auto data = requestsTo("/data");
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].header("Authorization"), "Bearer access-fresh");
    char access[32], refresh[32];
    long expiry = 0;
    ASSERT_EQ(pvsdk_merovia_settings_get_oauth2_tokens(settings.get(), access, 32, refresh, 32, &expiry), 0);
    EXPECT_STREQ(refresh, "refresh-fresh");
    EXPECT_GE(expiry, before + 3600);
    EXPECT_LE(expiry, static_cast<long>(std::time(nullptr)) + 3600);
    EXPECT_EQ(told.access, "access-fresh");
    EXPECT_EQ(told.refresh, "refresh-fresh");
}

// Without a client secret the refresh-token flow sends nothing, and the
// request answers as refused.
TEST_F(Requests, RefreshWithoutClientSecretSendsNothing) {
    pvsdk_merovia_settings_set_client_secret(settings.get(), nullptr);
    server.script("/data", {{"{}", 401}});
    Reply reply;
    EXPECT_EQ(get("/data", reply), -17);
    EXPECT_TRUE(requestsTo("/v1/oauth2/token").empty());
    EXPECT_EQ(requestsTo("/data").size(), 2u);
}

// Device authentication answered 401 does not refresh inside the refresh:
// one request to the device path, and the original request repeats once.
TEST_F(Requests, DeviceAuthenticationNeverRefreshesItself) {
    pvsdk_merovia_settings_set_oauth2_refresh_modes(settings.get(), PVSDK_REFRESH_MODE_DEVICE_AUTH);
    pvsdk_merovia_settings_set_device_token(settings.get(), "device-token-7", "dev 7");
    server.script("/devices/dev%207/user", {{"{}", 401}});
    server.script("/data", {{"{}", 401}});
    Reply reply;
    EXPECT_EQ(get("/data", reply), -17);
    const auto device = requestsTo("/devices/dev%207/user");
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].header("Device-Access-Token"), "device-token-7");
    EXPECT_EQ(device[0].header("Content-Type"), "application/json; version=1.1.0");
    EXPECT_EQ(requestsTo("/data").size(), 2u);

    // Answered with a token, the repeat carries it.
    server.script("/devices/dev%207/user", {{"{\"access_token\":\"device-access\"}"}});
    server.script("/data2", {{"{}", 401}, {"{}"}});
    Reply again;
    EXPECT_EQ(get("/data2", again), 0);
    const auto data = requestsTo("/data2");
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].header("Authorization"), "Bearer device-access");
}

// Four threads share one settings object while the tokens change. Their
// first requests are all denied together: the built-in refresh runs once,
// the others find the token already replaced.
TEST_F(Requests, FourThreadsRefreshOnce) {
    server.script("/v1/oauth2/token", {{"{\"access_token\":\"access-shared\",\"refresh_token\":\"refresh-2\"}"}});
    // The denials wait long enough for all four first requests to arrive.
    HttpsServer::Answer denied{"{}", 401, 1.0};
    server.script("/t", {denied, denied, denied, denied, {"{\"ok\":1}"}});
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < 4)
                std::this_thread::yield();
            for (int i = 0; i < 10; ++i) {
                if (t == 0 && i == 5)
                    pvsdk_merovia_settings_set_oauth2_tokens(settings.get(), "access-rotated", nullptr, 0);
                Reply reply;
                if (pvsdk_http_get(settings.get(), url("/t").c_str(), nullptr, nullptr, nullptr, &reply.buffer, 1,
                                   nullptr, 1) != 0 ||
                    reply.text() != "{\"ok\":1}")
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(requestsTo("/v1/oauth2/token").size(), 1u);
    const auto t = requestsTo("/t");
    ASSERT_EQ(t.size(), 44u);
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(t[i].header("Authorization"), "Bearer access-shared");
}

TEST_F(Requests, TlsChecksFollowTheSettings) {
    server.script("/tls", {{"{}"}});
    Settings untrusting(pvsdk_merovia_settings_create_direct(url("").c_str(), "id", "secret", "agent"));
    Reply a, b, c;
    EXPECT_EQ(
        pvsdk_http_get(untrusting.get(), url("/tls").c_str(), nullptr, nullptr, nullptr, &a.buffer, 0, nullptr, 0),
        PVSDK_ERR_TRANSPORT);
    pvsdk_merovia_settings_set_ssl_settings(untrusting.get(), 0, 0);
    EXPECT_EQ(
        pvsdk_http_get(untrusting.get(), url("/tls").c_str(), nullptr, nullptr, nullptr, &b.buffer, 0, nullptr, 0), 0);
    // The CA of the fixture's settings; "localhost" is in the certificate too.
    EXPECT_EQ(get("/tls", c), 0);
    EXPECT_EQ(requestsTo("/tls").size(), 2u);
}

TEST_F(Requests, TransferLimitsReachTheBackEnd) {
    const pvsdk_merovia_http_ifc recorder = Recorder::table();
    ASSERT_EQ(pvsdk_merovia_settings_set_http_ifc(settings.get(), &recorder), 0);
    server.script("/o", {{"{}"}});
    Recorder::clear();
    Reply a;
    ASSERT_EQ(get("/o", a), 0);
    auto numberOf = [](int code) {
        const auto v = Recorder::of(code);
        return v.empty() ? -1L : v.back().number;
    };
    EXPECT_EQ(numberOf(PVSDK_HTTP_OPT_LOW_SPEED_LIMIT), 2000);
    EXPECT_EQ(numberOf(PVSDK_HTTP_OPT_LOW_SPEED_TIME), 180);
    EXPECT_EQ(numberOf(PVSDK_HTTP_OPT_CONNECTION_TIMEOUT), 0);
    EXPECT_EQ(numberOf(PVSDK_HTTP_OPT_SSL_VERIFYPEER), 1);
    EXPECT_EQ(numberOf(PVSDK_HTTP_OPT_SSL_VERIFYHOST), 1);

    pvsdk_merovia_settings_set_low_speed_limit(settings.get(), 0, 180);
    Recorder::clear();
    Reply b;
    ASSERT_EQ(get("/o", b), 0);
    EXPECT_TRUE(Recorder::of(PVSDK_HTTP_OPT_LOW_SPEED_LIMIT).empty());
    EXPECT_TRUE(Recorder::of(PVSDK_HTTP_OPT_LOW_SPEED_TIME).empty());
}

// Replies that break off or never end fail with the transport code and
// never crash; the default sink is bounded.
TEST_F(Requests, BrokenRepliesFail) {
    HttpsServer::Answer noReply, truncated, hugeHeader, endless, badJson;
    noReply.mode = "noreply";
    truncated.mode = "truncate";
    truncated.body = std::string(10000, 'a');
    hugeHeader.headers = {{"X-Huge", std::string(200000, 'h')}};
    hugeHeader.body = "{}";
    endless.mode = "endless";
    badJson.body = "{\"unterminated\": [1, 2";
    server.script("/noreply", {noReply});
    server.script("/truncated", {truncated});
    server.script("/huge", {hugeHeader});
    server.script("/endless", {endless});
    server.script("/badjson", {badJson});
    pvsdk_merovia_settings_set_max_response_size(settings.get(), 4 * 1024 * 1024);
    struct Case {
        const char* path;
        int expected;
    };
    for (const Case& c :
         {Case{"/noreply", PVSDK_ERR_TRANSPORT}, Case{"/truncated", PVSDK_ERR_TRANSPORT},
          Case{"/huge", PVSDK_ERR_TRANSPORT}, Case{"/endless", PVSDK_ERR_TRANSPORT}, Case{"/badjson", 0}}) {
        SCOPED_TRACE(c.path);
        Reply reply;
        EXPECT_EQ(get(c.path, reply), c.expected);
        EXPECT_LE(reply.buffer.length, 4u * 1024 * 1024);
    }
    // Without a setting of its own, the bound is 64 MiB.
    Settings fresh = settingsFor(server);
    Reply endlessReply;
    EXPECT_EQ(pvsdk_http_get(fresh.get(), url("/endless").c_str(), nullptr, nullptr, nullptr, &endlessReply.buffer, 0,
                             nullptr, 0),
              PVSDK_ERR_TRANSPORT);
    EXPECT_GT(endlessReply.buffer.length, 60u * 1024 * 1024);
    EXPECT_LE(endlessReply.buffer.length, 64u * 1024 * 1024);
    // The JSON printer refuses the bad body.
    EXPECT_EQ(pvsdk_http_print_json_string(2, 8, badJson.body.c_str(), "reply", nullptr), -1);
}

// The cloud is spoken to over HTTPS alone: a clear-text address fails
// without a connection.
TEST_F(Requests, ClearTextAddressesAreNeverReached) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string clear = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1/me";
    Reply reply;
    EXPECT_EQ(pvsdk_http_get(settings.get(), clear.c_str(), nullptr, nullptr, nullptr, &reply.buffer, 0, nullptr, 1),
              PVSDK_ERR_TRANSPORT);
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);  // no connection is waiting
    close(listener);
}

// A reply that stops coming ends by the low-speed limit, or by the
// connection time-out when there is no limit.
TEST_F(Requests, StalledRepliesEnd) {
    HttpsServer::Answer stall;
    stall.mode = "stall";
    stall.body = std::string(4000, 's');
    stall.stallSeconds = 30;
    server.script("/stall", {stall});
    struct Case {
        int limit, time, timeout;
    };
    for (const Case& c : {Case{1000, 2, 0}, Case{0, 0, 2}}) {
        SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.timeout));
        pvsdk_merovia_settings_set_low_speed_limit(settings.get(), c.limit, c.time);
        pvsdk_merovia_settings_set_timeouts(settings.get(), c.timeout);
        Reply reply;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(get("/stall", reply), PVSDK_ERR_TRANSPORT);
        // Ended by the limit, well before the server would have closed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

// No debug sink sees a token, a secret or a credential header, with every
// component and level on (libcurl's verbose output included).
TEST_F(Requests, DebugOutputHoldsNoSecrets) {
    DebugCapture capture;
    pvsdk_merovia_settings_set_oauth2_tokens(settings.get(), "bearer-SECRET-aa11", "refresh-SECRET-bb22", 0);
    pvsdk_merovia_settings_set_client_secret(settings.get(), "client-SECRET-cc33");
    pvsdk_merovia_settings_set_device_token(settings.get(), "device-SECRET-dd44", "dev1");
    pvsdk_merovia_settings_set_oauth2_refresh_modes(settings.get(), 3);
    server.script("/v1/oauth2/token", {{"{\"access_token\":\"access-SECRET-ee55\",\"refresh_token\":\"refresh-SECRET-"
                                        "ff66\",\"password\":\"pw-SECRET-gg77\"}",
                                        400}});
    server.script("/devices/dev1/user", {{"{\"access_token\":\"access-SECRET-hh88\"}"}});
    server.script("/p", {{"{}", 401}, {"{\"email\":\"mail-SECRET-ii99\"}"}});
    Reply reply;
    EXPECT_EQ(get("/p", reply), 0);
    EXPECT_EQ(pvsdk_http_print_json_string(8, 4, reply.text().c_str(), "reply", "p"), 0);
    const std::string out = DebugCapture::text();
    // The verbose output ran (request lines are there).
    EXPECT_NE(out.find("GET /p"), std::string::npos) << out;
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
    EXPECT_EQ(out.find("Authorization"), std::string::npos) << out;
    EXPECT_EQ(out.find("Device-Access-Token"), std::string::npos) << out;
    EXPECT_NE(out.find("**********"), std::string::npos);
    EXPECT_EQ(requestsTo("/devices/dev1/user").size(), 1u);

    // The file sink: libcurl's verbose output goes to the debug file, masked
    // the same way.
    kavro::testing::TempDir dir;
    ASSERT_EQ(pvsdk_merovia_debug_set_filename(dir.path().c_str(), "http.log"), 0);
    pvsdk_merovia_debug_set_mode(4);
    server.script("/f", {{"{}"}});
    Reply again;
    EXPECT_EQ(get("/f", again), 0);
    pvsdk_merovia_debug_unset_filename();
    const std::string file = kavro::testing::readFile(dir.file("http.log"));
    EXPECT_NE(file.find("GET /f"), std::string::npos) << file;
    EXPECT_EQ(file.find("SECRET"), std::string::npos) << file;
    EXPECT_EQ(file.find("Authorization"), std::string::npos) << file;
}
