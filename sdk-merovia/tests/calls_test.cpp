// The cloud calls against the scripted HTTPS server: the refresh-token flow,
// device authentication and the notification list, their URLs, queries and
// bodies as the server and Python read them, the answers Python's json
// wrote, and the JSON member readers on edge values.
#include <string>
#include <vector>

#include "CloudFixture.h"
#include "kavro/merovia/pvsdk_merovia_api.h"

using namespace cloudtest;

namespace {

class Calls : public ServerTest {
protected:
    Calls() : ServerTest("access-1", "refresh-1") {}
};

// Runs a Python program with the arguments; its standard output.
std::string python(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {"python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = kavro::testing::run(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// A notification list written by Python's json from a Python literal.
std::string notificationsBody(const std::string& records) {
    return python(
        "import json\nprint(json.dumps({'_pages': {'current_page': 1, 'per_page': 50, 'total_items': "
        "2, 'total_pages': 1}, '_embedded': {'notifications': " +
        records + "}}))");
}

struct NotificationsDeleter {
    void operator()(pvsdk_merovia_notifications_user_get_response* r) const {
        pvsdk_merovia_notifications_user_get_response_destroy(r);
    }
};

}  // namespace

TEST_F(Calls, RefreshFlowBodyAndAnswer) {
    server.script("/v1/oauth2/token", {{R"({"access_token":"a2","refresh_token":"r2","token_type":"bearer",)"
                                        R"("expires_in":"7200","scope":"all"})"},
                                       {R"({"access_token":"a3"})"},
                                       {"[1,2]"},
                                       {"{}", 400}});
    const pvsdk_merovia_oauth2_refresh_request request{"client-9", "secret \"9\"", "refresh-1"};
    pvsdk_merovia_oauth2_refresh_response* response = nullptr;
    ASSERT_EQ(pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2(settings.get(), &request, &response), 0);
    EXPECT_EQ(response->http_status, 200);
    EXPECT_STREQ(response->access_token, "a2");
    EXPECT_STREQ(response->refresh_token, "r2");
    EXPECT_STREQ(response->token_type, "bearer");
    EXPECT_STREQ(response->scope, "all");
    EXPECT_EQ(response->expires_in, 7200);
    pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(response);

    // The body as Python's json reads it, members in order, no bearer.
    const auto sent = requestsTo("/v1/oauth2/token");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Authorization"), "");
    EXPECT_EQ(python("import sys, json\nprint(list(json.loads(sys.argv[1]).items()))", {sent[0].body}),
              "[('client_id', 'client-9'), ('client_secret', 'secret \"9\"'), ('grant_type', 'refresh_token'), "
              "('refresh_token', 'refresh-1')]\n");

    // Without "refresh_token": -34 although the access token was read; not
    // an object: -1; a refused request: its code, the body kept.
    const int expected[] = {-34, -1, -63};
    for (int rc : expected) {
        SCOPED_TRACE(rc);
        ASSERT_EQ(pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2(settings.get(), &request, &response),
                  rc);
        if (rc == -34) {
            EXPECT_STREQ(response->access_token, "a3");
        }
        pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(response);
    }

    // A request without its refresh token sends nothing.
    const pvsdk_merovia_oauth2_refresh_request partial{"client-9", "secret", nullptr};
    EXPECT_EQ(pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2(settings.get(), &partial, &response), -1);
    pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(response);
    EXPECT_EQ(requestsTo("/v1/oauth2/token").size(), 4u);
    EXPECT_EQ(pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2(settings.get(), &partial, nullptr), -3);
    EXPECT_EQ(pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(nullptr), -3);
}

// The older record's call converts it for the one request.
TEST_F(Calls, RefreshFlowFromTheOlderRecord) {
    server.script("/v1/oauth2/token", {{R"({"access_token":"a2","refresh_token":"r2"})"}});
    const std::string base = server.url("");
    pvsdk_merovia_settings_v1 v1{};
    v1.baseurl = base.c_str();
    v1.user_agent = "KavroTest/1.0";
    const pvsdk_merovia_oauth2_refresh_request request{"c", "s", "r"};
    pvsdk_merovia_oauth2_refresh_response* response = nullptr;
    // The temporary settings do not trust the server's CA: the request fails
    // in TLS, and the call hands back the back end's code.
    EXPECT_GT(pvsdk_merovia_oauth2_request_access_token_via_refresh_flow(&v1, &request, &response), 0);
    pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(response);
    v1.user_agent = nullptr;
    EXPECT_EQ(pvsdk_merovia_oauth2_request_access_token_via_refresh_flow(&v1, &request, &response), -3);
}

TEST_F(Calls, DeviceAuthenticationPathHeadersAndStore) {
    const std::string path = "/devices/cam%2001%2F%C3%A9/user";
    server.script(path, {{R"({"access_token":"device-access"})"}});
    const pvsdk_merovia_device_authenticate_request request{"cam 01/\xc3\xa9", "device-token-3"};
    pvsdk_merovia_device_authenticate_response* response = nullptr;
    ASSERT_EQ(pvsdk_merovia_device_manager_authenticate_v2(settings.get(), &request, &response), 0);
    EXPECT_STREQ(response->access_token, "device-access");
    pvsdk_merovia_device_manager_authenticate_response_destroy(response);

    const auto sent = requestsTo(path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].header("Device-Access-Token"), "device-token-3");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json; version=1.1.0");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
    // The path segment decodes back to the device id in Python.
    EXPECT_EQ(python("import sys, urllib.parse\nsys.stdout.buffer.write(urllib.parse.unquote_to_bytes("
                     "sys.argv[1].split('/')[2]))",
                     {path}),
              "cam 01/\xc3\xa9");

    char id[32], token[32];
    ASSERT_EQ(pvsdk_merovia_settings_get_device_token(settings.get(), token, 32, id, 32), 0);
    EXPECT_STREQ(id, "cam 01/\xc3\xa9");
    EXPECT_STREQ(token, "device-token-3");
    int modes = 0;
    pvsdk_merovia_settings_get_oauth2_refresh_modes(settings.get(), &modes);
    EXPECT_EQ(modes, PVSDK_REFRESH_MODE_REFRESH_TOKEN | PVSDK_REFRESH_MODE_DEVICE_AUTH);
}

// Refusals and bodies without a token store nothing.
TEST_F(Calls, DeviceAuthenticationFailuresStoreNothing) {
    struct Case {
        HttpsServer::Answer answer;
        int rc;
    };
    const std::vector<Case> cases = {
        {{"{}", 403}, -43}, {{"{}", 410}, -45}, {{"{}", 500}, -73},   {{"not json"}, -1},
        {{"[]"}, -1},       {{"\"text\""}, -1}, {{"{\"x\":1}"}, -34}, {{"{\"access_token\":5}"}, -35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.body + " " + std::to_string(c.answer.status));
        server.script("/devices/d1/user", {c.answer});
        const pvsdk_merovia_device_authenticate_request request{"d1", "t1"};
        pvsdk_merovia_device_authenticate_response* response = nullptr;
        EXPECT_EQ(pvsdk_merovia_device_manager_authenticate_v2(settings.get(), &request, &response), c.rc);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->access_token, nullptr);
        pvsdk_merovia_device_manager_authenticate_response_destroy(response);
        int idLength = -1;
        pvsdk_merovia_settings_get_deviceid_len(settings.get(), &idLength);
        EXPECT_EQ(idLength, 0);
        int modes = 0;
        pvsdk_merovia_settings_get_oauth2_refresh_modes(settings.get(), &modes);
        EXPECT_EQ(modes, PVSDK_REFRESH_MODE_REFRESH_TOKEN);
    }
    // 401 with retry allowed refreshes (here it cannot) and answers -58.
    server.script("/devices/d1/user", {{"{}", 401}});
    const pvsdk_merovia_device_authenticate_request request{"d1", "t1"};
    pvsdk_merovia_device_authenticate_response* response = nullptr;
    EXPECT_EQ(pvsdk_merovia_device_manager_authenticate_v2(settings.get(), &request, &response), -58);
    pvsdk_merovia_device_manager_authenticate_response_destroy(response);
    const pvsdk_merovia_device_authenticate_request empty{"", "t1"};
    EXPECT_EQ(pvsdk_merovia_device_manager_authenticate_v2(settings.get(), &empty, &response), -3);
    pvsdk_merovia_device_manager_authenticate_response_destroy(response);
    EXPECT_EQ(pvsdk_merovia_device_manager_authenticate_response_destroy(nullptr), -3);
}

TEST_F(Calls, NotificationQueries) {
    const std::string path = "/notification_center/notifications";
    server.script(path, {{notificationsBody("[]")}});
    // The URL as the back end got it, so that the order shows.
    const pvsdk_merovia_http_ifc recorder = Recorder::table();
    pvsdk_merovia_settings_set_http_ifc(settings.get(), &recorder);
    struct Case {
        pvsdk_merovia_notifications_user_get_request request;
        std::string query;  // as Python's parse_qsl read it
    };
    const std::vector<Case> cases = {
        {{0, 50, 2, nullptr, nullptr, 0, 0}, "[('per_page', '50')]"},
        {{3, 0, 0, "media sync", "a&b=c", -1, 18446744073709551615ULL},
         "[('page', '3'), ('read', 'true'), ('activity_type', 'media sync'), ('event_type', 'a&b=c'), "
         "('priority', '-1'), ('epoch', '18446744073709551615')]"},
        {{0, 0, 7, nullptr, "", 0, 1700000000}, "[('read', 'false'), ('event_type', ''), ('epoch', '1700000000')]"},
        {{-1, -5, 2, nullptr, nullptr, 0, 0}, "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Recorder::clear();
        pvsdk_merovia_notifications_user_get_response* response = nullptr;
        EXPECT_EQ(pvsdk_merovia_notifications_user_get_v2(settings.get(), &c.request, &response), 0);
        pvsdk_merovia_notifications_user_get_response_destroy(response);
        const auto urls = Recorder::of(PVSDK_HTTP_OPT_URL);
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(python("import sys, urllib.parse\nu = urllib.parse.urlsplit(sys.argv[1])\n"
                         "print(u.path)\nprint(urllib.parse.parse_qsl(u.query, keep_blank_values=True))",
                         {urls[0].text}),
                  path + "\n" + c.query + "\n");
        const auto sent = requestsTo(path);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().header("Accept"), "application/vnd.kavro.mv.notifications+json; version=1.0.0");
        EXPECT_EQ(sent.back().header("Authorization"), "Bearer access-1");
    }
}

TEST_F(Calls, NotificationRecords) {
    const std::string path = "/notification_center/notifications";
    server.script(path,
                  {{notificationsBody(
                      "[{'id': 11, 'read': 'yes', 'timestamp': '2026-12-01T10:00:00Z', 'to': 'u1', 'priority': 1, "
                      "'data': {'kumi': 'k1', 'nested': {'list': [1, 2.5, None], 'text': 'caf\\u00e9'}}, "
                      "'notification': {'activity_type': 'media', 'event_type': 'sync', "
                      "'subject': {'type_id': 4, 'name': 'clip', 'resource_id': 'r9'}}, "
                      "'from': [{'type_id': 1, 'name': 'cloud', 'from_id': 'f1'}, {'type_id': '2', 'name': 'n2'}]}, "
                      "{'id': '12', 'read': False, 'timestamp': 't', 'to': 'u1', 'priority': 4, "
                      "'notification': {'activity_type': 'billing', 'event_type': 'create'}}]")}});
    const pvsdk_merovia_notifications_user_get_request request{0, 50, 2, nullptr, nullptr, 0, 0};
    pvsdk_merovia_notifications_user_get_response* raw = nullptr;
    ASSERT_EQ(pvsdk_merovia_notifications_user_get_v2(settings.get(), &request, &raw), 0);
    std::unique_ptr<pvsdk_merovia_notifications_user_get_response, NotificationsDeleter> response(raw);
    EXPECT_EQ(response->current_page, 1);
    EXPECT_EQ(response->per_page, 50);
    EXPECT_EQ(response->total_items, 2);
    EXPECT_EQ(response->total_pages, 1);
    ASSERT_EQ(response->count, 2);
    const pvsdk_merovia_notification_info& first = response->notifications[0];
    EXPECT_EQ(first.id, 11);
    EXPECT_EQ(first.read, 1);
    EXPECT_STREQ(first.timestamp, "2026-12-01T10:00:00Z");
    EXPECT_STREQ(first.to, "u1");
    EXPECT_EQ(first.priority, 1);
    EXPECT_STREQ(first.activity_type, "media");
    EXPECT_STREQ(first.event_type, "sync");
    EXPECT_EQ(first.subject_type_id, 4);
    EXPECT_STREQ(first.subject_name, "clip");
    EXPECT_STREQ(first.subject_resource_id, "r9");
    ASSERT_EQ(first.from_count, 2);
    EXPECT_EQ(first.from[0].type_id, 1);
    EXPECT_STREQ(first.from[0].from_id, "f1");
    EXPECT_EQ(first.from[1].type_id, 2);
    EXPECT_STREQ(first.from[1].name, "n2");
    EXPECT_EQ(first.from[1].from_id, nullptr);
    // The data text holds what Python wrote.
    ASSERT_NE(first.data, nullptr);
    EXPECT_EQ(python("import sys, json\nprint(json.loads(sys.argv[1]) == {'kumi': 'k1', 'nested': {'list': [1, "
                     "2.5, None], 'text': 'caf\\u00e9'}})",
                     {first.data}),
              "True\n");
    const pvsdk_merovia_notification_info& second = response->notifications[1];
    EXPECT_EQ(second.id, 12);
    EXPECT_EQ(second.read, 0);
    EXPECT_EQ(second.data, nullptr);
    EXPECT_EQ(second.from_count, 0);
    EXPECT_EQ(second.subject_name, nullptr);
}

// Bodies that fail, each with its code; the record is always there to destroy.
TEST_F(Calls, NotificationFailures) {
    const std::string record =
        "{'id': 1, 'read': True, 'timestamp': 't', 'to': 'u', 'priority': 4, "
        "'notification': {'activity_type': 'a', 'event_type': 'e'}";
    struct Case {
        std::string body;
        int rc;
    };
    const std::vector<Case> cases = {
        {python("import json\nprint(json.dumps({'_embedded': {}}))"), -1},
        {python("import json\nprint(json.dumps({'_embedded': {'notifications': {}}}))"), -1},
        {"[1]", -1},
        {"garbage", -1},
        {notificationsBody("[" + record + ", 'read': 2}]"), -35},
        {notificationsBody("[" + record + ", 'read': 'maybe'}]"), -35},
        {notificationsBody("[" + record + ", 'id': 4294967296}]"), -35},
        {notificationsBody("[" + record + ", 'to': None}]"), -34},
        {notificationsBody("[" + record + ", 'from': [{'name': 'x'}]}]"), -34},
        {notificationsBody("[" + record + ", 'from': 'x'}]"), -35},
        {notificationsBody("[" + record +
                           ", 'notification': {'activity_type': 'a', 'event_type': 'e', "
                           "'subject': {'type_id': 1}}}]"),
         -34},
        {notificationsBody("[" + record + "}, 7]"), -35},
        {python("import json\nprint(json.dumps({'_pages': {'per_page': 'x'}, '_embedded': {'notifications': []}}))"),
         -35},
    };
    const std::string path = "/notification_center/notifications";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.script(path, {{c.body}});
        const pvsdk_merovia_notifications_user_get_request request{0, 50, 2, nullptr, nullptr, 0, 0};
        pvsdk_merovia_notifications_user_get_response* response = nullptr;
        EXPECT_EQ(pvsdk_merovia_notifications_user_get_v2(settings.get(), &request, &response), c.rc);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(pvsdk_merovia_notifications_user_get_response_destroy(response), 0);
    }
    server.script(path, {{"{}", 404}});
    const pvsdk_merovia_notifications_user_get_request request{0, 50, 2, nullptr, nullptr, 0, 0};
    pvsdk_merovia_notifications_user_get_response* response = nullptr;
    EXPECT_EQ(pvsdk_merovia_notifications_user_get_v2(settings.get(), &request, &response), -18);
    EXPECT_EQ(response->http_status, 404);
    pvsdk_merovia_notifications_user_get_response_destroy(response);
    EXPECT_EQ(pvsdk_merovia_notifications_user_get_v2(nullptr, &request, &response), -3);
    pvsdk_merovia_notifications_user_get_response_destroy(response);
}

// Every byte through the encoder, against Python's quote with the same set.
TEST(CloudUrls, EncodingMatchesPython) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    const std::vector<std::string> texts = {all, "dev 7", "a+b=c&d", "caf\xc3\xa9", ""};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        char* encoded = nullptr;
        ASSERT_EQ(pvsdk_url_encode_string(&encoded, text.c_str()), 0);
        const std::string ours = encoded;
        pvsdk_merovia_free(encoded);
        const std::string theirs = python(
            "import sys, urllib.parse\n"
            "encoded = set(b'\\n\\r !\"#$%&\\'()*+,/:;<=>?@[]\\\\^`{}|')\n"
            "safe = bytes(b for b in range(1, 128) if b not in encoded)\n"
            "sys.stdout.write(urllib.parse.quote(bytes.fromhex(sys.argv[1]), safe=safe))",
            {hexOf(text)});
        EXPECT_EQ(ours, theirs);
    }
    EXPECT_EQ(pvsdk_url_encode_string(nullptr, "x"), -3);
}

TEST(CloudUrls, BuildersAndParameters) {
    char* url = nullptr;
    ASSERT_EQ(pvsdk_create_baseurl_helper(&url, "%s/devices/%s/user", "https://h", "a b?"), 0);
    EXPECT_STREQ(url, "https://h/devices/a%20b%3F/user");
    ASSERT_EQ(pvsdk_baseurl_add_param(&url, "q&x", "1 2"), 0);
    ASSERT_EQ(pvsdk_baseurl_add_param_int(&url, "n", -42), 0);
    EXPECT_STREQ(url, "https://h/devices/a%20b%3F/user?q%26x=1%202&n=-42");
    pvsdk_merovia_free(url);
    EXPECT_EQ(pvsdk_create_baseurl(nullptr, "%s", "x"), -3);
    EXPECT_EQ(pvsdk_baseurl_add_param(nullptr, "a", "b"), -3);
}

// The readers on edge values, each read as a required member "v".
TEST(CloudJson, MemberReaders) {
    struct Case {
        const char* json;
        int intRc;
        int intValue;
        int uintRc;
        int ulonglongRc;
        int boolRc;
        int boolValue;
    };
    const std::vector<Case> cases = {
        {R"({"v":5})", 0, 5, 0, 0, -35, 0},
        {R"({"v":-1})", 0, -1, -35, -35, -35, 0},
        {R"({"v":1.0})", 0, 1, 0, 0, 0, 1},
        {R"({"v":0})", 0, 0, 0, 0, 0, 0},
        {R"({"v":2.9})", 0, 2, 0, 0, -35, 0},
        {R"({"v":2147483647})", 0, 2147483647, 0, 0, -35, 0},
        {R"({"v":2147483648})", -35, 0, 0, 0, -35, 0},
        {R"({"v":-2147483648})", 0, -2147483647 - 1, -35, -35, -35, 0},
        {R"({"v":-2147483649})", -35, 0, -35, -35, -35, 0},
        {R"({"v":4294967296})", -35, 0, -35, 0, -35, 0},
        {R"({"v":18446744073709551615})", -35, 0, -35, -35, -35, 0},
        {R"({"v":1e300})", -35, 0, -35, -35, -35, 0},
        {R"({"v":"42"})", 0, 42, 0, 0, -35, 0},
        {R"({"v":"-7"})", 0, -7, -35, -35, -35, 0},
        {R"({"v":"42x"})", -35, 0, -35, -35, -35, 0},
        {R"({"v":""})", -35, 0, -35, -35, -35, 0},
        {R"({"v":"99999999999999999999"})", -35, 0, -35, -35, -35, 0},
        {R"({"v":"YES please"})", -35, 0, -35, -35, 0, 1},
        {R"({"v":"No"})", -35, 0, -35, -35, 0, 0},
        {R"({"v":"True"})", -35, 0, -35, -35, 0, 1},
        {R"({"v":true})", 0, 1, 0, 0, 0, 1},
        {R"({"v":false})", 0, 0, 0, 0, 0, 0},
        {R"({"v":[1]})", -35, 0, -35, -35, -35, 0},
        {R"({"v":null})", -34, 0, -34, -34, -34, 0},
        {R"({})", -34, 0, -34, -34, -34, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        cJSON* root = cJSON_Parse(c.json);
        ASSERT_NE(root, nullptr);
        int i = 77;
        EXPECT_EQ(cjson_parse_int(root, "v", &i, 1), c.intRc);
        EXPECT_EQ(i, c.intRc == 0 ? c.intValue : 77);
        unsigned u = 0;
        EXPECT_EQ(cjson_parse_uint(root, "v", &u, 1), c.uintRc);
        unsigned long long ull = 0;
        EXPECT_EQ(cjson_parse_ulonglong(root, "v", &ull, 1), c.ulonglongRc);
        int b = 77;
        EXPECT_EQ(cjson_parse_bool(root, "v", &b, 1), c.boolRc);
        EXPECT_EQ(b, c.boolRc == 0 ? c.boolValue : 77);
        // Not required: a missing member is no failure.
        int optional = 77;
        EXPECT_EQ(cjson_parse_int(root, "absent", &optional, 0), 0);
        EXPECT_EQ(optional, 77);
        cJSON_Delete(root);
    }
    cJSON* root = cJSON_Parse(R"({"big":9223372036854775807,"neg":-9223372036854775808,"d":"2.5e1","s":3})");
    unsigned long long ull = 0;
    EXPECT_EQ(cjson_parse_ulonglong(root, "big", &ull, 1), 0);
    EXPECT_EQ(ull, 9223372036854775807ULL);
    long long ll = 0;
    EXPECT_EQ(cjson_parse_longlong(root, "neg", &ll, 1), 0);
    EXPECT_EQ(ll, -9223372036854775807LL - 1);
    unsigned u = 0;
    EXPECT_EQ(cjson_parse_uint(root, "big", &u, 1), -35);
    double d = 0;
    EXPECT_EQ(cjson_parse_double(root, "d", &d, 1), 0);
    EXPECT_EQ(d, 25.0);
    const char* text = nullptr;
    EXPECT_EQ(cjson_parse_string(root, "s", &text, 1), -35);
    EXPECT_EQ(cjson_parse_string(nullptr, "s", &text, 1), -3);
    cJSON_Delete(root);
}

TEST(CloudJson, MemberAdders) {
    cJSON* root = cJSON_CreateObject();
    EXPECT_EQ(cjson_add_string(root, "s", "x\"y", 1), 0);
    EXPECT_EQ(cjson_add_string(root, "skipped", nullptr, 0), 0);
    EXPECT_EQ(cjson_add_string(root, "needed", nullptr, 1), -34);
    EXPECT_EQ(cjson_add_int(root, "i", -3), 0);
    EXPECT_EQ(cjson_add_longlong(root, "ll", 9007199254740993LL), 0);
    EXPECT_EQ(cjson_add_double(root, "d", 0.5), 0);
    EXPECT_EQ(cjson_add_bool(root, "b", 1), 0);
    EXPECT_EQ(cjson_add_int(nullptr, "i", 1), -1);
    EXPECT_EQ(cjson_add_bool(root, nullptr, 1), -1);
    char* text = cJSON_PrintUnformatted(root);
    EXPECT_EQ(python("import sys, json\nprint(list(json.loads(sys.argv[1]).items()))", {text}),
              "[('s', 'x\"y'), ('i', -3), ('ll', 9007199254740993), ('d', 0.5), ('b', True)]\n");
    cJSON_free(text);
    cJSON_Delete(root);
}

TEST(CloudJson, MediaSyncRecord) {
    const std::string data = python(
        "import json\nprint(json.dumps({'id': 'm1', 'kumi': 'k\\u00e9', 'resource': "
        "'media', 'operation': 'create', 'date': '2026-12-01'}, indent=2))");
    char* fields[6] = {};
    ASSERT_EQ(json_parse_mediasync_record(data.c_str(), &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
                                          &fields[5]),
              0);
    EXPECT_STREQ(fields[0], "m1");
    EXPECT_STREQ(fields[1], "k\xc3\xa9");
    EXPECT_STREQ(fields[2], "media");
    EXPECT_EQ(fields[3], nullptr);
    EXPECT_STREQ(fields[4], "create");
    EXPECT_STREQ(fields[5], "2026-12-01");
    for (char* field : fields)
        pvsdk_merovia_free(field);
    EXPECT_EQ(json_parse_mediasync_record("[]", &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5]),
              -1);
    EXPECT_EQ(json_parse_mediasync_record("{\"id\":3}", &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
                                          &fields[5]),
              -35);
    EXPECT_EQ(fields[0], nullptr);
}
