// The fetch of missed notifications against the scripted HTTPS server:
// pages written by Python's json, the requests read back from its log, the
// since-time computed by Python's calendar.timegm.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "PushRecorder.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/testing/HttpsServer.h"
#include "kavro/testing/Support.h"
#include "kavro/tidewell/PVPushNotificationServiceLib.h"

namespace {

using kavro::testing::HttpsServer;

const char* const kPath = "/notification_center/notifications";

std::string python(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {"python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = kavro::testing::run(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// One page: the records' ids, their class and event, the reported counts.
// A record id below 0 has no sender list.
std::string page(const std::vector<int>& ids, const std::string& activity = "BILLING", int totalPages = 3,
                 int totalItems = 150) {
    std::string list;
    for (int id : ids)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return python(
        "import json, sys\n"
        "ids = [int(x) for x in sys.argv[1].split(',') if x]\n"
        "act = sys.argv[2]\n"
        "def rec(i):\n"
        "    r = {'id': abs(i), 'read': i % 2 == 0, 'timestamp': '2016-05-01T10:00:00Z', 'to': 'u-42',\n"
        "         'priority': 3,\n"
        "         'data': {'id': 'm%d' % abs(i), 'kumi': 'k%d' % abs(i), 'resource': 'media',\n"
        "                  'operation': 'create', 'date': '2016-05-02T00:00:00Z'} if act == 'MEDIA_SYNC'\n"
        "                 else {'n': abs(i)},\n"
        "         'notification': {'activity_type': act, 'event_type': 'resubscribe'}}\n"
        "    if i >= 0: r['from'] = [{'type_id': 1, 'name': 'cloud'}]\n"
        "    return r\n"
        "print(json.dumps({'_pages': {'current_page': 1, 'per_page': 50, 'total_items': int(sys.argv[4]),\n"
        "                  'total_pages': int(sys.argv[3])},\n"
        "                  '_embedded': {'notifications': [rec(i) for i in ids]}}))\n",
        {list, activity, std::to_string(totalPages), std::to_string(totalItems)});
}

using pushtest::Recorder;

class UnreadFetch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        settings.setServerBaseURL(server.url(""));
        settings.setUserAgentString("KavroTest/1.0");
        settings.setOauthTokens("access-1", "refresh-1");
        ASSERT_NE(settings.getMeroviaSettingsHandle(), nullptr);
        pvsdk_merovia_settings_set_ssl_cacert(settings.getMeroviaSettingsHandle(), nullptr,
                                              server.tlsFiles().caFile.c_str());
        for (const char* c : {kNotification_class_billing, kNotification_class_media_sync})
            userSettings()->RemoveValueForKey(PVPushNotificationServiceLib::HandledTimeKey(c));
        // No link material: only the fetch thread runs.
        engine = std::make_unique<PVPushNotificationServiceLib>(recorder, "d", "", "", "127.0.0.1", "u-42", "", 8883);
        engine->SetMeroviaSettings(&settings);
    }

    static std::shared_ptr<PVUserSettingsObj> userSettings() { return PVUserSettingsObj::DefaultSettings(); }
    static std::string billingTime() {
        return userSettings()->ValueForKeyString(PVPushNotificationServiceLib::HandledTimeKey("BILLING"));
    }

    // One pass, waited for by its request count, then the engine is gone.
    void pass(size_t requests) {
        engine->StartListening(true);
        EXPECT_TRUE(kavro::testing::eventually([&] { return server.requests().size() >= requests; }, 20000));
        engine.reset();
        EXPECT_EQ(server.requests().size(), requests);
    }

    // "page|per_page|activity_type|epoch" of each request, by Python.
    std::vector<std::string> asked() {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(
                python("import json, sys\nq = json.loads(sys.argv[1])\n"
                       "print('|'.join(q.get(k, [''])[0] for k in "
                       "('page', 'per_page', 'activity_type', 'epoch')))",
                       {r.query}));
        return out;
    }

    kavro::testing::TempHome home;
    HttpsServer server;
    PVSDKMerovia::Settings settings;
    Recorder recorder;
    std::unique_ptr<PVPushNotificationServiceLib> engine;
};

// Three pages of BILLING notifications: 3, 2, 1 relayed in that order, each
// from its last record to its first, page 0 asked again, the time stored;
// then the media pass relays its record as a live media notification.
TEST_F(UnreadFetch, PagesAreRelayedLastFirst) {
    const std::string stored = "2016-05-01T10:00:00UTC";
    userSettings()->SetValueForKey(PVPushNotificationServiceLib::HandledTimeKey("BILLING"), stored);
    server.script(kPath, {page({}), page({5, 6}), page({3, -4}), page({1, 2}), page({}), page({}, "MEDIA_SYNC", 1, 1),
                          page({7}, "MEDIA_SYNC", 1, 1), page({}, "MEDIA_SYNC", 1, 1)});
    pass(8);
    const std::string epoch = python("import calendar\nprint(calendar.timegm((2016, 5, 1, 10, 0, 0)))");
    const std::vector<std::string> expected{"|50|BILLING|" + epoch,  "3|50|BILLING|" + epoch, "2|50|BILLING|" + epoch,
                                            "1|50|BILLING|" + epoch, "|50|BILLING|" + epoch,  "|50|MEDIA_SYNC|",
                                            "1|50|MEDIA_SYNC|",      "|50|MEDIA_SYNC|"};
    EXPECT_EQ(asked(), expected);
    const auto got = recorder.received();
    ASSERT_EQ(got.size(), 6u);
    const std::vector<int> order{6, 5, 3, 2, 1};
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].topic, "user/u-42/BILLING/resubscribe");
        EXPECT_EQ(python("import json, sys\nprint(json.loads(sys.argv[1])['n'])", {got[i].json}),
                  std::to_string(order[i]));
        EXPECT_EQ(got[i].read, order[i] % 2 == 0);
        EXPECT_EQ(got[i].priority, 3);
    }
    EXPECT_EQ(got[5].topic, "user/u-42/MEDIA_SYNC/media_management_create");
    EXPECT_EQ(got[5].json,
              python("import json\nprint(json.dumps({'id': '', 'notification_id': 7, 'version': '0.0.1', 'data': "
                     "{'id': 'm7', 'kumi': 'k7', 'resource': 'media', 'operation': 'create', 'date': "
                     "'2016-05-02T00:00:00Z'}, 'activity_type': 'MEDIA_SYNC', 'event_type': "
                     "'media_management_create', 'priority': 3, 'kavro_user_id': 'u-42', 'title': '', "
                     "'description': ''}, separators=(',', ':')))"));
    EXPECT_NE(billingTime(), stored);
    EXPECT_EQ(PVPushNotificationServiceLib::SinceEpoch(billingTime()) > 0, true);
}

// Replies that fail, are malformed, truncated or claim absurd page counts:
// no crash, no hang, the pages bounded, and the BILLING time kept whenever a
// request failed.
TEST_F(UnreadFetch, BadRepliesKeepTheStoredTime) {
    struct Case {
        const char* name;
        std::vector<HttpsServer::Answer> billing;
        size_t billingRequests;
        bool stored;
        bool exact = true;
    };
    HttpsServer::Answer truncated(page({1}, "BILLING", 1, 1));
    truncated.mode = "truncate";
    HttpsServer::Answer noReply("");
    noReply.mode = "noreply";
    HttpsServer::Answer huge("");
    huge.size = 4 << 20;
    const std::vector<Case> cases{
        {"server error", {page({}, "BILLING", 1, 1), {"{}", 500}, page({}, "BILLING", 1, 1)}, 3, false},
        {"not JSON", {{"<html>"}, page({}, "BILLING", 1, 1)}, 2, false},
        {"truncated", {page({}, "BILLING", 1, 1), truncated, page({}, "BILLING", 1, 1)}, 3, false},
        // libcurl may ask again on a kept-alive connection that closed, so
        // every later request gets no reply either (the media pass too).
        {"no reply", {page({}, "BILLING", 1, 1), noReply}, 3, false, false},
        {"page count beyond the items", {page({}, "BILLING", 2147483647, 2), page({1}, "BILLING", 1, 2)}, 3, true},
        {"negative page count", {page({}, "BILLING", -5, 0)}, 2, true},
        // A slow transfer may be asked again by the request core, so every
        // answer is oversized.
        {"oversized", {huge}, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fetch flags are process-wide: one engine at a time.
        engine.reset();
        SetUp();
        // A server of its own per case: one that is still busy with an
        // earlier case's broken reply would hold this one up.
        HttpsServer own;
        ASSERT_TRUE(own.running());
        settings.setServerBaseURL(own.url(""));
        pvsdk_merovia_settings_set_ssl_cacert(settings.getMeroviaSettingsHandle(), nullptr,
                                              own.tlsFiles().caFile.c_str());
        userSettings()->SetValueForKey(PVPushNotificationServiceLib::HandledTimeKey("BILLING"), "old");
        std::vector<HttpsServer::Answer> answers = c.billing;
        // The media pass: a count of 0 pages, then page 0.
        if (c.exact)
            answers.push_back(page({}, "MEDIA_SYNC", 0, 0));
        own.script(kPath, answers);
        engine->StartListening(true);
        EXPECT_TRUE(kavro::testing::eventually([&] { return own.requests().size() >= c.billingRequests + 2; }, 20000));
        engine.reset();
        if (c.exact) {
            EXPECT_EQ(own.requests().size(), c.billingRequests + 2);
        }
        EXPECT_EQ(billingTime() != "old", c.stored) << billingTime();
    }
}

// Without a since-time (nothing stored, or text that does not read as a
// time) no "epoch" is sent.
TEST_F(UnreadFetch, UnreadableTimeSendsNoEpoch) {
    EXPECT_EQ(PVPushNotificationServiceLib::SinceEpoch(""), 0u);
    EXPECT_EQ(PVPushNotificationServiceLib::SinceEpoch("2016-05-01"), 0u);
    EXPECT_EQ(PVPushNotificationServiceLib::SinceEpoch("2016-13-01T10:00:00UTC"), 0u);
    server.script(kPath, {page({}, "BILLING", 0, 0)});
    pass(4);
    for (const auto& line : asked())
        EXPECT_EQ(line.substr(line.rfind('|')), "|") << line;
}

// Wake-ups from another thread while a pass runs, then the engine goes away
// between two page requests: the pass ends early and stores no time.
TEST_F(UnreadFetch, DestructorDuringAPass) {
    std::vector<HttpsServer::Answer> answers{page({})};
    for (int i = 0; i < 4; ++i)
        answers.emplace_back(page({1}), 200, 1.0);
    server.script(kPath, answers);
    std::thread waker([&] {
        for (int i = 0; i < 20; ++i)
            engine->StartListening(true);
    });
    waker.join();
    ASSERT_TRUE(kavro::testing::eventually([&] { return server.requests().size() >= 2; }));
    engine.reset();
    EXPECT_LT(server.requests().size(), 5u);
    EXPECT_EQ(billingTime(), "");
}

// MarkNotificationHandled stores the date under the class's key.
TEST_F(UnreadFetch, HandledTimeIsStored) {
    engine->MarkNotificationHandled(kNotification_class_media_sync, "2016-05-03T01:02:03UTC");
    EXPECT_EQ(userSettings()->ValueForKeyString("com.kavro.Lastmedia_syncNotificationHandledTime"),
              "2016-05-03T01:02:03UTC");
}

// A request the server accepts and never answers: the engine's destructor
// returns within the request time-out the engine gave the settings.
TEST_F(UnreadFetch, HungRequestDoesNotHoldTheDestructor) {
    EXPECT_EQ(settings.getHttpConnectionTimeout(), PVPushNotificationServiceLib::kRequestTimeoutSeconds);
    server.script(kPath, {HttpsServer::Answer("{}", 200, 600)});
    engine->StartListening(true);
    ASSERT_TRUE(kavro::testing::eventually([&] { return server.requests().size() >= 1; }, 10000));
    auto done = std::async(std::launch::async, [&] { engine.reset(); });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(3 * PVPushNotificationServiceLib::kRequestTimeoutSeconds)),
              std::future_status::ready);
    done.wait();
    EXPECT_EQ(billingTime(), "");
}

}  // namespace
