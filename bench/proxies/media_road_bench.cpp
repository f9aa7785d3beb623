// The media road's costs, each against an anchor in the same run:
// - AddMediaSynchronous, and ShowMedia to MediaInformation with a 50-item
//   answer (one at a time, and 100 in flight), through a real mosquitto
//   broker to a plain libmosquitto responder; the anchor is a plain
//   libmosquitto client sending the same bytes to the same responder and
//   waiting for the same reply;
// - FillMediaJSON of 10,000 records against RapidJSON's Writer writing the
//   same document (same members, order and values) from the same records.
// The round trips and their anchors take turns, seven rounds; the ratios
// printed at the end are the medians of the rounds'.
#include <mosquitto.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/proxies/MediaPageText.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"
#include "kavro/testing/MosquittoLogin.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;

// The responder listens on the first two topics and answers both on the third, which is also the
// one the plain client subscribes to.
const char* const kAddTopic = "kavro/media/command/mediaadd";
const char* const kRequestTopic = "kavro/media/command/mediareq";
const char* const kInfoTopic = "kavro/media/command/mediainfo";
const char* const kAppName = "bench-app";
const char* const kPath = "/home/user/Videos/ZEPH0001.MP4";
const int kInFlight = 100;

// Points at the broker on main's stack. It must be set before a Plain or a ProxySide is made,
// since both take their port from it; the two JSON benchmarks don't use it.
kavro::testing::MosquittoBroker* gBroker = nullptr;

// A media record with the members the page JSON shows set.
PVSerializableMedia record(int i) {
    PVSerializableMedia m;
    m.setKumi("kumi-" + std::to_string(i));
    // Every third record, starting with 0, is a cloud photo and the others are local videos. The
    // photos are the ones whose file_path gets the access token, so both branches of that rule are
    // exercised.
    m.setURL(i % 3 ? "/home/user/Videos/ZEPH" + std::to_string(i) + ".MP4" : "https://cloud/p" + std::to_string(i) + ".jpg");
    m.setMediaType(i % 3 ? "video" : "photo");
    m.setSubtype(i % 3 ? "clip" : "photo");
    // The two dates use different separators, so FixDate is given both forms.
    m.setCreationDate("2016:03:04 12:34:56");
    m.setImportDate("2017-01-02 03:04:05");
    // Cycles through the values 0 to 3, which are the indexes of the state names in rapidPageJSON.
    m.setState(static_cast<MediaState>(i % 4));
    m.setDuration(60 + i % 100);
    m.setWidth(1920);
    m.setHeight(1080);
    m.setSpotmarkCount(2);
    m.setSize(123456789ULL + i);
    m.setTotalSize(223456789ULL + i);
    m.setActivity("ski");
    m.setTitle("Run " + std::to_string(i));
    m.setLocation("Alps");
    m.setEquipment("Z1");
    m.setRotation("0");
    m.setFrameScale(30000);
    m.setFrameRate(1001);
    m.setBitrateBitsPerSecond(60000000);
    m.setLatMin("45.1");
    m.setLatMax("45.2");
    m.setLonMin("6.1");
    m.setLonMax("6.2");
    m.setTelemetryMetadata("{}");
    m.setLocalID(i);
    m.setChildCount(0);
    m.setSyncStatus(i % 2 ? 1 : 9);
    m.setSpanVue(i % 2);
    m.Thumbnail.setURL("C:\\thumbs\\t" + std::to_string(i) + ".jpg");
    PVSerializableThumbnail t;
    t.setURL("/thumbs/a" + std::to_string(i) + ".jpg");
    m.Thumbnails.push_back(t);
    m.Spotmarks.push_back(1500);
    m.Spotmarks.push_back(3000);
    return m;
}

const std::vector<PVSerializableMedia>& records() {
    // Built once, on the first call, and then shared by reference. Both JSON benchmarks call this
    // before their timed loop, so making the 10,000 records is not measured.
    static const std::vector<PVSerializableMedia> all = [] {
        std::vector<PVSerializableMedia> v;
        for (int i = 0; i < 10000; ++i)
            v.push_back(record(i));
        return v;
    }();
    return all;
}

// The anchor: the same document with RapidJSON's Writer, the same rules.
std::string rapidPageJSON(const std::vector<PVSerializableMedia>& list, const std::string& requestId,
                          const std::string& token) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // Passes the length along, so RapidJSON neither has to search for the end nor stops at an
    // embedded NUL.
    auto str = [&w](const std::string& s) { w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); };
    // Takes its argument by value because it rewrites the separators in place; the record must
    // stay as it is for the next iteration.
    auto file = [](std::string p) {
        for (char& c : p)
            if (c == '\\')
                c = '/';
        return "file:///" + p;
    };
    w.StartObject();
    w.Key("request_id");
    str(requestId);
    w.Key("total_items");
    w.Uint64(list.size());
    w.Key("item_index");
    w.Int(0);
    w.Key("media");
    w.StartArray();
    for (const PVSerializableMedia& m : list) {
        const std::string url = m.URL();
        w.StartObject();
        w.Key("guid"); str(m.Kumi());
        w.Key("thumb_url"); str(file(m.Thumbnail.getURL()));
        w.Key("thumbs"); w.StartArray();
        for (size_t i = 0; i < m.Thumbnails.size(); ++i)
            str(file(m.Thumbnails[i].getURL()));
        w.EndArray();
        w.Key("type"); str(m.MediaType());
        w.Key("subtype"); str(m.Subtype());
        w.Key("date"); str(kavro::proxies::FixDate(m.CreationDate()));
        w.Key("import_date"); str(kavro::proxies::FixDate(m.ImportDate()));
        static const char* const states[] = {"available", "unavailable", "deleted", "duplicated"};
        const int s = m.State();
        // Only 1 to 3 index the table. Zero and values outside the range fall back to "available",
        // so an unexpected state cannot read past the array.
        w.Key("state"); w.String(s >= 1 && s <= 3 ? states[s] : states[0]);
        w.Key("duration"); w.Uint64(m.Duration());
        w.Key("width"); w.Int(m.Width());
        w.Key("height"); w.Int(m.Height());
        w.Key("spotmark_count"); w.Int(m.SpotmarkCount());
        std::string path = url;
        // Comparing four letters without regard to case accepts both http and https. The token is
        // added only for photos of subtype "photo" or "still"; a remote video keeps its plain URL.
        if (url.size() >= 4 && strncasecmp(url.c_str(), "http", 4) == 0 && m.MediaType() == "photo" &&
            (m.Subtype() == "photo" || m.Subtype() == "still"))
            path += "?access_token=" + token;
        w.Key("file_path"); str(path);
        // Either kind of slash ends the folder part. A URL with neither is used whole as the name.
        const size_t slash = url.find_last_of("/\\");
        w.Key("file_name"); str(slash == std::string::npos ? url : url.substr(slash + 1));
        w.Key("file_size"); w.Uint64(m.Size());
        w.Key("total_size"); w.Uint64(m.TotalSize());
        w.Key("parent_guid"); str(m.ParentKumi());
        w.Key("activity"); str(m.Activity());
        w.Key("title"); str(m.Title());
        w.Key("location"); str(m.Location());
        w.Key("equipment"); str(m.Equipment());
        w.Key("rotation"); str(m.Rotation());
        w.Key("frame_scale"); w.Int(m.FrameScale());
        w.Key("frame_rate"); w.Int(m.FrameRate());
        w.Key("bitrate"); w.Uint64(m.BitrateBitsPerSecond());
        w.Key("latMin"); str(m.LatMin());
        w.Key("latMax"); str(m.LatMax());
        w.Key("lonMin"); str(m.LonMin());
        w.Key("lonMax"); str(m.LonMax());
        w.Key("telemetry_metadata"); str(m.TelemetryMetadata());
        w.Key("localid"); w.Int(m.LocalID());
        w.Key("item_count"); w.Int(m.ChildCount());
        w.Key("is_proxy"); w.Bool(m.isProxy());
        w.Key("is_spanvue"); w.Bool(m.SpanVue() != 0);
        w.Key("download_status"); w.Int(m.isLocal() ? 2 : 0);
        w.Key("spotmarks"); w.StartArray();
        for (size_t i = 0; i < m.Spotmarks.size(); ++i)
            w.Int(m.Spotmarks[i]);
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    // Copies the buffer out as a string, so that both writers are timed up to a finished
    // std::string.
    return std::string(buffer.GetString(), buffer.GetSize());
}

QtMediaServiceMsgBusProxy& pageObject() {
    // Created on first use and kept until the process ends. Both constructor arguments are null,
    // as only the JSON writing and the token are used here. The token must equal the one handed to
    // rapidPageJSON, or the two documents differ in the photos' file_path.
    static QtMediaServiceMsgBusProxy* object = [] {
        auto* o = new QtMediaServiceMsgBusProxy(nullptr, nullptr);
        std::string token = "T0K";
        o->SetAccessToken(token);
        return o;
    }();
    return *object;
}

void BM_FillMediaJSON(benchmark::State& state) {
    // The copy is made outside the loop and so is not timed.
    std::vector<PVSerializableMedia> list = records();
    for (auto _ : state) {
        std::string text = pageObject().FillMediaJSON(list, "LibraryModel");
        benchmark::DoNotOptimize(text.data());
    }
    // Counts records, not documents: each iteration adds 10,000, which makes the reported rate
    // records per second.
    state.SetItemsProcessed(state.iterations() * list.size());
}

void BM_FillMediaJSON_RapidJSONWriter(benchmark::State& state) {
    const std::vector<PVSerializableMedia>& list = records();
    for (auto _ : state) {
        std::string text = rapidPageJSON(list, "LibraryModel", "T0K");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}

// Waits for a count of events.
class Counter {
public:
    // Called from network threads while the benchmark thread waits, hence the lock around the
    // count.
    void add() {
        std::lock_guard<std::mutex> lock(m_);
        ++n_;
        cv_.notify_all();
    }
    // `target` is a running total since construction, not a number of further events. The
    // condition is tested before sleeping, so events that arrived before the call still count.
    // Returns false if the total isn't reached within `ms`.
    bool waitFor(long target, int ms = 10000) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return n_ >= target; });
    }
    long count() {
        std::lock_guard<std::mutex> lock(m_);
        return n_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    long n_ = 0;
};

// A plain libmosquitto session with its own network thread.
struct Plain {
    explicit Plain(const std::string& id) {
        // Passes `this` as the user data that the callbacks cast back, so a Plain must stay at one
        // address for its whole life. The `true` asks for a clean session, so no subscriptions or
        // queued messages carry over from an earlier client with the same id.
        m = mosquitto_new(id.c_str(), true, this);
        // Turns off Nagle's algorithm, which could hold back small packets and add delay to the
        // round trips being measured.
        mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_message_callback_set(m, [](mosquitto*, void* ud, const mosquitto_message* msg) {
            auto* self = static_cast<Plain*>(ud);
            if (self->onMessage)
                self->onMessage(msg);
        });
        mosquitto_subscribe_callback_set(m, [](mosquitto*, void* ud, int, int, const int*) {
            static_cast<Plain*>(ud)->subscribed.add();
        });
        // The callbacks and the login are in place before the connection is made and the network
        // thread starts, so that thread finds them ready.
        kavro::testing::logIn(m);
        mosquitto_connect(m, "127.0.0.1", gBroker->port(), 60);
        mosquitto_loop_start(m);
    }
    ~Plain() {
        // The order matters. Disconnecting lets the network loop end, and the unforced stop then
        // joins its thread; without the disconnect that join could wait forever. Only then can the
        // handle be destroyed, with no callback still running.
        mosquitto_disconnect(m);
        mosquitto_loop_stop(m, false);
        mosquitto_destroy(m);
    }
    void subscribe(const char* topic) {
        // The count is read before the request goes out, so a quick acknowledgement isn't missed.
        // Waiting for it means that messages published after this returns will reach the
        // subscription. Calls must not overlap, since any acknowledgement raises the same count.
        const long before = subscribed.count();
        mosquitto_subscribe(m, nullptr, topic, 2);
        subscribed.waitFor(before + 1);
    }
    void publish(const char* topic, const std::string& bytes) {
        // Quality of service 2 delivers each message exactly once, which the counting depends on:
        // a duplicate would pass for the next reply. The message is not retained, so a later
        // subscriber doesn't receive an old one.
        mosquitto_publish(m, nullptr, topic, static_cast<int>(bytes.size()), bytes.data(), 2, false);
    }
    mosquitto* m;
    Counter subscribed;
    std::function<void(const mosquitto_message*)> onMessage;
};

std::string withNul(const std::string& text) {
    // The explicit length is needed because appending the literal "\0" would add nothing: it reads
    // as an empty C string. The NUL becomes part of the string's size, so publish sends it too.
    return text + std::string(1, '\0');
}

// The media service's answers, as it writes them.
const std::string& addedReply() {
    static const std::string text = [] {
        PVMsgMediaAdded r;
        r.Media = record(1);
        // Replaces the URL from record(1), so the reply names the same path as the add request.
        r.Media.setURL(kPath);
        r.ReturnCode.SetCode(0);
        return withNul(r.SerializeAsString());
    }();
    return text;
}

const std::string& listReply() {
    static const std::string text = [] {
        PVMsgMediaInfo r;
        r.requestid.setVal("LibraryModel");
        // Must stay at 50: CountingCallback ignores lists of another size.
        for (int i = 0; i < 50; ++i)
            r.Media.push_back(record(i));
        r.ReturnCode.SetCode(0);
        return withNul(r.SerializeAsString());
    }();
    return text;
}

// The requests, byte for byte as the proxy publishes them.
PVMsgAddMediaReq addRequest() {
    // Leaves the sender unset. addBytes fills in kAppName for the anchor, the same name the
    // proxy's bus is constructed with.
    PVMsgAddMediaReq add;
    add.SetPath(kPath);
    add.SetType("video");
    return add;
}

PVMsgMediaFilter listFilter() {
    // Used for the proxy's calls and inside listBytes, so both sides ask for the same thing. Its
    // filter id is also the request id in listReply.
    PVMsgMediaFilter filter;
    filter.SetType("video");
    filter.SetFilterID("LibraryModel");
    return filter;
}

const std::string& addBytes() {
    static const std::string text = [] {
        PVMsgAddMediaReq add = addRequest();
        add.SetSender(kAppName);
        return withNul(add.SerializeAsString());
    }();
    return text;
}

const std::string& listBytes() {
    static const std::string text = [] {
        PVMsgMediaRequest request;
        request.MediaFilter = listFilter();
        request.SetSender(kAppName);
        return withNul(request.SerializeAsString());
    }();
    return text;
}

// The media service: answers every add with the added reply and every list
// request with the 50-item list.
class Responder {
public:
    Responder() : plain_("bench-media-service") {
        // Set before the subscriptions, because the network thread reads it once messages arrive.
        // It runs on that thread and publishes the answer from there. With only two topics
        // subscribed, whatever isn't an add is a list request.
        plain_.onMessage = [this](const mosquitto_message* msg) {
            plain_.publish(kInfoTopic, std::string(msg->topic) == kAddTopic ? addedReply() : listReply());
        };
        plain_.subscribe(kAddTopic);
        // When the constructor returns, both subscriptions have been acknowledged, so a client
        // made afterwards can send at once. The client id is fixed and a broker drops the older
        // session with the same id, so only one Responder may exist at a time.
        plain_.subscribe(kRequestTopic);
    }

private:
    Plain plain_;
};

class CountingCallback : public PVMediaServiceCallback {
public:
    void MediaServiceReady() override {}
    void MediaAdded(PVMsgReturnCode&, PVSerializableMedia&) override {}
    void MediaUpdated(PVMsgReturnCode&, MediaList&) override {}
    void MediaDeleted(PVMsgReturnCode&, PVSerializableMedia&, bool) override {}
    void MediaRemoved(PVMsgReturnCode&, PVSerializableMedia&) override {}
    void MediaInformation(PVMsgReturnCode&, MediaList& media, std::string, std::string) override {
        // Only full 50-item answers count. The add benchmark needs no counter, as it takes its
        // result from the return value of AddMediaSynchronous.
        if (media.size() == 50)
            lists.add();
    }
    void RecentlyAddedMedia(PVMsgReturnCode&, MediaList&, std::string) override {}
    void ExportedMedia(PVMsgReturnCode&, MediaList&, std::string) override {}
    void MediaSet(PVMsgReturnCode&, MediaList&, std::string) override {}
    void SetAccessToken(std::string&) override {}
    Counter lists;
};

// The proxy on its own bus, connected and subscribed.
struct ProxySide {
    // Members are built in the order they are declared, so `bus` and `callback` exist before
    // `proxy` receives them. Keep `proxy` declared after both.
    ProxySide() : bus(kAppName, "127.0.0.1", gBroker->port()), proxy(&bus, callback) {
        ok = bus.connect() == 0;
        // Subscribed once a list request comes back.
        PVMsgMediaFilter filter = listFilter();
        // A request sent before the subscription is active gets no visible answer, so it is
        // repeated every 10 ms, up to 200 times or about 2 s, until one list comes back. This
        // needs a running Responder.
        for (int i = 0; ok && i < 200 && callback.lists.count() == 0; ++i) {
            proxy.ShowMedia(filter);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Covers an answer still on its way when the tries run out. If connecting failed, `ok` is
        // already false and there is no wait.
        ok = ok && callback.lists.waitFor(1);
    }
    ~ProxySide() {
        // The proxy is disconnected while its bus is still connected, and both before the members
        // are destroyed.
        proxy.disconnect();
        bus.disconnect();
    }
    PVMsgBus bus;
    CountingCallback callback;
    MediaServiceMsgBusProxy proxy;
    bool ok = false;
};

// The anchor's client, subscribed to the answers.
struct PlainSide {
    PlainSide() : plain("bench-plain-app") {
        // Set before subscribing, for the same reason as in Responder. Every message on the topic
        // counts, whatever it holds.
        plain.onMessage = [this](const mosquitto_message*) { replies.add(); };
        plain.subscribe(kInfoTopic);
    }
    Plain plain;
    Counter replies;
};

void BM_AddMediaSynchronous(benchmark::State& state) {
    // Declared before the client because ProxySide's constructor waits for an answer. It is also
    // destroyed after the client.
    Responder responder;
    ProxySide side;
    if (!side.ok) {
        state.SkipWithError("no broker");
        return;
    }
    PVMsgAddMediaReq add = addRequest();
    for (auto _ : state) {
        // The call blocks until the reply or a failure, so one iteration is one round trip. After
        // SkipWithError the loop has to be left by hand.
        if (side.proxy.AddMediaSynchronous(add).Code() != 0) {
            state.SkipWithError("no reply");
            break;
        }
    }
}

void BM_AddMediaSynchronous_PlainAnchor(benchmark::State& state) {
    Responder responder;
    PlainSide side;
    // The target grows with each request: starting from 0, the third iteration waits for a total
    // of 3. Each iteration therefore sends one request and waits for its reply before the next.
    long expected = side.replies.count();
    for (auto _ : state) {
        side.plain.publish(kAddTopic, addBytes());
        if (!side.replies.waitFor(++expected)) {
            state.SkipWithError("no reply");
            break;
        }
    }
}

void showMediaRoundTrip(benchmark::State& state, int inFlight) {
    Responder responder;
    ProxySide side;
    if (!side.ok) {
        state.SkipWithError("no broker");
        return;
    }
    PVMsgMediaFilter filter = listFilter();
    long expected = side.callback.lists.count();
    for (auto _ : state) {
        // The whole batch is sent before any waiting. With 100 in flight the targets are 100, 200
        // and so on past the starting count, and an iteration ends when the last answer of its
        // batch is in.
        for (int i = 0; i < inFlight; ++i)
            side.proxy.ShowMedia(filter);
        expected += inFlight;
        if (!side.callback.lists.waitFor(expected)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    // Counts requests, so the item rate is comparable between one and 100 in flight although the
    // time per iteration is not.
    state.SetItemsProcessed(state.iterations() * inFlight);
}

void showMediaRoundTripPlain(benchmark::State& state, int inFlight) {
    Responder responder;
    PlainSide side;
    long expected = side.replies.count();
    for (auto _ : state) {
        // The bytes were serialized once and are sent again each time, so the anchor pays for the
        // transport but not for building the request.
        for (int i = 0; i < inFlight; ++i)
            side.plain.publish(kRequestTopic, listBytes());
        expected += inFlight;
        if (!side.replies.waitFor(expected)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
}

// Registered during static initialization, before main. Five repetitions reduced to aggregates
// supply the median that main prints.
BENCHMARK(BM_FillMediaJSON)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillMediaJSON_RapidJSONWriter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
void BM_ShowMedia(benchmark::State& state) {
    showMediaRoundTrip(state, 1);
}
void BM_ShowMedia_PlainAnchor(benchmark::State& state) {
    showMediaRoundTripPlain(state, 1);
}
// Google Benchmark is given plain functions taking only the state, so these wrappers fix the
// number in flight.
void BM_ShowMedia100InFlight(benchmark::State& state) {
    showMediaRoundTrip(state, kInFlight);
}
void BM_ShowMedia100InFlight_PlainAnchor(benchmark::State& state) {
    showMediaRoundTripPlain(state, kInFlight);
}

// The round trips take turns with their anchors, round by round.
const int kRounds = 7;

void registerRounds() {
    // Each anchor is named after its trip plus "_PlainAnchor"; main rebuilds the names that way to
    // find the pairs, so a rename has to be made in both places.
    const std::pair<const char*, void (*)(benchmark::State&)> trips[] = {
        {"BM_AddMediaSynchronous", BM_AddMediaSynchronous},
        {"BM_AddMediaSynchronous_PlainAnchor", BM_AddMediaSynchronous_PlainAnchor},
        {"BM_ShowMedia", BM_ShowMedia},
        {"BM_ShowMedia_PlainAnchor", BM_ShowMedia_PlainAnchor},
        {"BM_ShowMedia100InFlight", BM_ShowMedia100InFlight},
        {"BM_ShowMedia100InFlight_PlainAnchor", BM_ShowMedia100InFlight_PlainAnchor},
    };
    // Rounds form the outer loop, so a trip and its anchor are registered side by side and a drift
    // in machine load touches both. Seven rounds of six give 42 benchmarks, at least 0.4 s each.
    // Wall time is used because most of a round trip passes in other threads and in the broker,
    // which this thread's CPU time would miss.
    for (int round = 1; round <= kRounds; ++round)
        for (const auto& trip : trips)
            benchmark::RegisterBenchmark(RoundName(trip.first, round).c_str(), trip.second)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->MinTime(0.4);
}

}  // namespace

int main(int argc, char** argv) {
    // Both writers give the same document.
    {
        // The record variations repeat every 12 entries or sooner (i % 2, i % 3 and i % 4), so 100
        // records cover every combination. This runs before the broker starts, as neither writer
        // needs it.
        std::vector<PVSerializableMedia> list(records().begin(), records().begin() + 100);
        rapidjson::Document ours, theirs;
        ours.Parse(pageObject().FillMediaJSON(list, "LibraryModel").c_str());
        theirs.Parse(rapidPageJSON(list, "LibraryModel", "T0K").c_str());
        // RapidJSON compares objects by member name, whatever their order, so "yes" vouches for
        // names and values but not for the order of members. A "NO" is only printed; the
        // benchmarks still run.
        std::printf("same document: %s\n", !ours.HasParseError() && ours == theirs ? "yes" : "NO");
    }
    // Lives until main returns, so gBroker stays valid while RunCollecting runs the benchmarks.
    kavro::testing::MosquittoBroker broker;
    gBroker = &broker;
    registerRounds();
    CollectingReporter reporter;
    const int result = RunCollecting(argc, argv, reporter);
    std::printf("Time ratios (our time / anchor's time), load %s:\n", LoadAverages().c_str());
    const double a = reporter.at("BM_FillMediaJSON"), b = reporter.at("BM_FillMediaJSON_RapidJSONWriter");
    // An anchor time of zero prints 0.0 instead of dividing by it.
    std::printf("%-40s %8.3f x its anchor (median of 5 repetitions each)\n", "BM_FillMediaJSON", b > 0 ? a / b : 0.0);
    for (const char* trip : {"BM_AddMediaSynchronous", "BM_ShowMedia", "BM_ShowMedia100InFlight"}) {
        // Pairs each trip with its anchor round by round, so the spread printed beside the ratio
        // shows how far the rounds disagree.
        const RoundFigures f = RoundRatios(reporter.times, trip, trip + std::string("_PlainAnchor"), kRounds);
        std::printf("%-40s %8.3f x its anchor (median of %d rounds, %.3f to %.3f; %.0f us against %.0f us)\n", trip,
                    f.ratio, kRounds, f.lowest, f.highest, f.ours, f.anchor);
    }
    return result;
}
