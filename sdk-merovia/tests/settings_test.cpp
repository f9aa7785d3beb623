// The settings store, the memory table and the debug object.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "CloudFixture.h"

using namespace cloudtest;

TEST(Settings, CreateNeedsBaseUrlAndUserAgentOnly) {
    struct Case {
        const char* base;
        const char* id;
        const char* secret;
        const char* agent;
        int expected;
    };
    const Case cases[] = {
        {"https://h", "id", "secret", "agent", 0},
        {"https://h", nullptr, nullptr, "agent", 0},
        {nullptr, "id", "secret", "agent", -3},
        {"https://h", "id", "secret", nullptr, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "(null)") + " " + (c.agent ? c.agent : "(null)"));
        pvsdk_merovia_settings* s = nullptr;
        EXPECT_EQ(pvsdk_merovia_settings_create(&s, c.base, c.id, c.secret, c.agent), c.expected);
        EXPECT_EQ(s != nullptr, c.expected == 0);
        pvsdk_merovia_settings_destroy(s);
    }
    EXPECT_EQ(pvsdk_merovia_settings_create(nullptr, "b", "i", "s", "a"), -3);
    EXPECT_EQ(pvsdk_merovia_settings_create_direct(nullptr, "i", "s", "a"), nullptr);
}

TEST(Settings, TokenBuffersMustHoldTheNul) {
    Settings s(pvsdk_merovia_settings_create_direct("https://h", "id", "secret", "agent"));
    ASSERT_EQ(pvsdk_merovia_settings_set_oauth2_tokens(s.get(), "access-12", "refresh-345", 1700000000), 0);
    int accessLen = -1, refreshLen = -1;
    EXPECT_EQ(pvsdk_merovia_settings_get_oauth2_tokens_len(s.get(), &accessLen, &refreshLen), 0);
    EXPECT_EQ(accessLen, 9);
    EXPECT_EQ(refreshLen, 11);

    DebugCapture capture;
    char access[10], refresh[12];
    long expiry = 0;
    EXPECT_EQ(pvsdk_merovia_settings_get_oauth2_tokens(s.get(), access, 9, nullptr, 0, nullptr), -2);
    EXPECT_NE(DebugCapture::text().find("pvsdk_merovia_settings_get_oauth2_tokens error oauth2_access_token_size [9] "
                                        "too small, token needs [10] bytes"),
              std::string::npos)
        << DebugCapture::text();
    EXPECT_EQ(pvsdk_merovia_settings_get_oauth2_tokens(s.get(), access, 10, refresh, 11, nullptr), -2);
    EXPECT_EQ(pvsdk_merovia_settings_get_oauth2_tokens(s.get(), access, 10, refresh, 12, &expiry), 0);
    EXPECT_STREQ(access, "access-12");
    EXPECT_STREQ(refresh, "refresh-345");
    EXPECT_EQ(expiry, 1700000000);

    // A new refresh token alone keeps the access token; unset drops both.
    ASSERT_EQ(pvsdk_merovia_settings_set_oauth2_tokens(s.get(), nullptr, "refresh-longer-than-before", 0), 0);
    char big[64], big2[64];
    EXPECT_EQ(pvsdk_merovia_settings_get_oauth2_tokens(s.get(), big, 64, big2, 64, nullptr), 0);
    EXPECT_STREQ(big, "access-12");
    EXPECT_STREQ(big2, "refresh-longer-than-before");
    ASSERT_EQ(pvsdk_merovia_settings_unset_oauth2_tokens(s.get()), 0);
    EXPECT_EQ(pvsdk_merovia_settings_get_oauth2_tokens(s.get(), big, 1, big2, 1, nullptr), 0);
    EXPECT_STREQ(big, "");
    EXPECT_STREQ(big2, "");
}

TEST(Settings, TextGettersAndSetters) {
    Settings s(pvsdk_merovia_settings_create_direct("https://base", nullptr, nullptr, "agent/1"));
    char a[64], b[64];
    int la = -1, lb = -1;
    EXPECT_EQ(pvsdk_merovia_settings_get_client_id_secret_len(s.get(), &la, &lb), 0);
    EXPECT_EQ(la, 0);
    EXPECT_EQ(lb, 0);
    pvsdk_merovia_settings_set_client_id(s.get(), "cid");
    pvsdk_merovia_settings_set_client_secret(s.get(), "csecret");
    EXPECT_EQ(pvsdk_merovia_settings_get_client_id_secret(s.get(), a, 4, b, 8), 0);
    EXPECT_STREQ(a, "cid");
    EXPECT_STREQ(b, "csecret");
    EXPECT_EQ(pvsdk_merovia_settings_get_client_id_secret(s.get(), a, 4, b, 7), -2);

    pvsdk_merovia_settings_set_device_token(s.get(), "dtoken", "dev 1");
    EXPECT_EQ(pvsdk_merovia_settings_get_device_token(s.get(), a, 7, b, 6), 0);
    EXPECT_STREQ(a, "dtoken");
    EXPECT_STREQ(b, "dev 1");
    pvsdk_merovia_settings_unset_deviceid(s.get());
    EXPECT_EQ(pvsdk_merovia_settings_get_deviceid_len(s.get(), &la), 0);
    EXPECT_EQ(la, 0);
    EXPECT_EQ(pvsdk_merovia_settings_get_devicetoken(s.get(), a, 6), -2);

    EXPECT_EQ(pvsdk_merovia_settings_get_baseurl_len(s.get(), nullptr), -2);
    EXPECT_EQ(pvsdk_merovia_settings_get_baseurl(s.get(), nullptr, 10), -3);
    EXPECT_EQ(pvsdk_merovia_settings_get_baseurl(s.get(), a, 13), 0);
    EXPECT_STREQ(a, "https://base");
    pvsdk_merovia_settings_set_user_agent_string(s.get(), "agent/2");
    EXPECT_EQ(pvsdk_merovia_settings_get_user_agent_string(s.get(), a, 8), 0);
    EXPECT_STREQ(a, "agent/2");

    int modes = 0;
    EXPECT_EQ(pvsdk_merovia_settings_get_oauth2_refresh_modes(s.get(), &modes), 0);
    EXPECT_EQ(modes, 1);
}

// The client id and secret are replaced while other threads read them: the
// reads take the lock (ThreadSanitizer sees the race otherwise).
TEST(Settings, ClientSecretReadsWhileReplaced) {
    Settings s(pvsdk_merovia_settings_create_direct("https://base", "id-0", "secret-0", "agent"));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            const std::string v = "secret-" + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x');
            pvsdk_merovia_settings_set_client_secret(s.get(), v.c_str());
            pvsdk_merovia_settings_set_client_id(s.get(), ("id-" + std::to_string(i)).c_str());
        }
        stop = true;
    });
    // At least one read, also when the writer is done before this loop
    // first runs.
    int reads = 0;
    do {
        char id[64], secret[64];
        if (pvsdk_merovia_settings_get_client_id_secret(s.get(), id, 64, secret, 64) == 0) {
            EXPECT_EQ(std::strncmp(secret, "secret-", 7), 0);
            ++reads;
        }
    } while (!stop);
    writer.join();
    EXPECT_GT(reads, 0);
}

TEST(Settings, BackEndTableChecks) {
    Settings s(pvsdk_merovia_settings_create_direct("https://base", "id", "secret", "agent"));
    EXPECT_EQ(pvsdk_merovia_settings_get_http_ifc(s.get()), &pvsdk_merovia_http_ifc_curl);
    const pvsdk_merovia_http_ifc recorder = Recorder::table();
    ASSERT_EQ(pvsdk_merovia_settings_set_http_ifc(s.get(), &recorder), 0);
    struct Case {
        void (*drop)(pvsdk_merovia_http_ifc&);
        int expected;
    };
    const Case cases[] = {
        {[](pvsdk_merovia_http_ifc& t) { t.create = nullptr; }, -28},
        {[](pvsdk_merovia_http_ifc& t) { t.destroy = nullptr; }, -29},
        {[](pvsdk_merovia_http_ifc& t) { t.setopt = nullptr; }, -30},
        {[](pvsdk_merovia_http_ifc& t) { t.getinfo = nullptr; }, -31},
        {[](pvsdk_merovia_http_ifc& t) { t.perform = nullptr; }, -32},
        {[](pvsdk_merovia_http_ifc& t) { t.formadd = nullptr, t.escape = nullptr; }, 0},
    };
    for (const Case& c : cases) {
        pvsdk_merovia_http_ifc t = pvsdk_merovia_http_ifc_curl;
        c.drop(t);
        EXPECT_EQ(pvsdk_merovia_settings_set_http_ifc(s.get(), &t), c.expected);
        if (c.expected != 0) {
            // The refused table leaves the recorder in place.
            EXPECT_EQ(pvsdk_merovia_settings_get_http_ifc(s.get())->setopt, recorder.setopt);
        }
    }
    EXPECT_EQ(pvsdk_merovia_settings_set_http_ifc(s.get(), nullptr), 0);
    EXPECT_EQ(pvsdk_merovia_settings_get_http_ifc(s.get()), &pvsdk_merovia_http_ifc_curl);
}

TEST(Settings, OlderRecordValidationAndConversion) {
    pvsdk_merovia_http_ifc noGetinfo = pvsdk_merovia_http_ifc_curl;
    noGetinfo.getinfo = nullptr;
    auto token = [](void*, const char*, const char*, long) { return 0; };
    struct Case {
        pvsdk_merovia_settings_v1 v1;
        int expected;
    };
    const Case cases[] = {
        {{"https://b", "a", "r", "id", "sec", nullptr, "agent", nullptr, nullptr, nullptr, 0, nullptr}, 0},
        {{"https://b", "a", "r", "id", "sec", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr}, -24},
        {{nullptr, "a", "r", "id", "sec", nullptr, "agent", nullptr, nullptr, nullptr, 0, nullptr}, -1},
        {{"https://b", "a", "r", "id", "sec", nullptr, "agent", &noGetinfo, nullptr, nullptr, 0, nullptr}, -31},
        {{"https://b", "a", nullptr, "id", "sec", token, "agent", nullptr, nullptr, nullptr, 0, nullptr}, -36},
        {{"https://b", "a", "r", "id", "sec", token, "agent", nullptr, nullptr, nullptr, 0, nullptr}, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pvsdk_merovia_validate_settings(&cases[i].v1), cases[i].expected);
    }
    EXPECT_EQ(pvsdk_merovia_validate_settings(nullptr), -3);

    pvsdk_merovia_settings* s = nullptr;
    ASSERT_EQ(pvsdk_v1_settings_to_v2_settings(&cases[5].v1, &s), 0);
    Settings owned(s);
    char access[8], refresh[8], base[16];
    EXPECT_EQ(pvsdk_merovia_settings_get_oauth2_tokens(s, access, 8, refresh, 8, nullptr), 0);
    EXPECT_STREQ(access, "a");
    EXPECT_STREQ(refresh, "r");
    EXPECT_EQ(pvsdk_merovia_settings_get_baseurl(s, base, 16), 0);
    EXPECT_STREQ(base, "https://b");
    pvsdk_merovia_settings* failed = nullptr;
    EXPECT_EQ(pvsdk_v1_settings_to_v2_settings(&cases[3].v1, &failed), -31);
    EXPECT_EQ(failed, nullptr);
}

namespace {
std::atomic<int> gAllocations{0};
void* countingMalloc(size_t n) {
    ++gAllocations;
    return std::malloc(n);
}
void* countingCalloc(size_t c, size_t n) {
    ++gAllocations;
    return std::calloc(c, n);
}
void* countingRealloc(void* p, size_t n) {
    ++gAllocations;
    return std::realloc(p, n);
}
void plainFree(void* p) {
    std::free(p);
}
}  // namespace

TEST(Memory, OverrideTakesEveryAllocation) {
    const pvsdk_merovia_mem_ifc table = {countingMalloc, plainFree, countingCalloc, countingRealloc};
    ASSERT_EQ(pvsdk_merovia_mem_override(&table), 0);
    gAllocations = 0;
    pvsdk_merovia_settings* s = pvsdk_merovia_settings_create_direct("https://b", "id", "secret", "agent");
    ASSERT_NE(s, nullptr);
    // The object and its four texts.
    EXPECT_EQ(gAllocations.load(), 5);
    pvsdk_merovia_settings_set_oauth2_tokens(s, "t", nullptr, 0);
    EXPECT_EQ(gAllocations.load(), 6);
    // A shorter token reuses the buffer.
    pvsdk_merovia_settings_set_oauth2_tokens(s, "", nullptr, 0);
    EXPECT_EQ(gAllocations.load(), 6);
    pvsdk_merovia_settings_destroy(s);
    pvsdk_merovia_free(nullptr);
    pvsdk_merovia_mem_override(nullptr);
    EXPECT_EQ(pvsdk_merovia_global_lib_init(), 0);
    EXPECT_EQ(get_curl_initialized_flag(), 0);
}

TEST(Debug, ModeIsMaskedAndReadBackAsStored) {
    ASSERT_EQ(pvsdk_merovia_debug_init(), 0);
    struct Case {
        unsigned int set;
        int rc;
        unsigned int got;
    };
    const Case cases[] = {{1, 0, 1}, {2, 0, 2}, {4, 0, 4}, {8, 0, 8}, {0, 0, 0}, {0x14, 0, 4}, {3, -1, 0}, {12, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        pvsdk_merovia_debug_set_mode(c.set);
        unsigned int mode = 99;
        EXPECT_EQ(pvsdk_merovia_debug_get_mode(&mode), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(mode, c.got);
        }
    }
    pvsdk_merovia_debug_set_mode(0);

    // The file sink, through a real file.
    kavro::testing::TempDir dir;
    ASSERT_EQ(pvsdk_merovia_debug_set_filename(dir.path().c_str(), "cloud.log"), 0);
    const char* name = nullptr;
    EXPECT_EQ(pvsdk_merovia_debug_get_filename(&name), 0);
    EXPECT_EQ(std::string(name ? name : ""), dir.file("cloud.log"));
    pvsdk_merovia_debug_set_mode(4);
    pvsdk_merovia_debug_set_component_mask(8);
    pvsdk_merovia_debug_set_level(1);
    pvsdk_printf(8, 1, "kept %d\n", 1);
    pvsdk_printf(8, 4, "dropped by level\n");
    pvsdk_printf(2, 1, "dropped by component\n");
    pvsdk_merovia_debug_unset_filename();
    pvsdk_merovia_debug_set_mode(0);
    const std::string log = kavro::testing::readFile(dir.file("cloud.log"));
    EXPECT_NE(log.find("kept 1"), std::string::npos);
    EXPECT_EQ(log.find("dropped"), std::string::npos);
}
