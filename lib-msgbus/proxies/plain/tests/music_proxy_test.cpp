// The plain music-service proxy through a real mosquitto broker, with a
// plain libmosquitto client in the music service's place: each request as
// the service receives it (texts read by Python's json, QoS and retain
// flags), the retained catalog requests as a client that joins later finds
// them, and the answers handed to the callback, answers of another class
// dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/proxies/MusicServiceMsgBusProxy.h"
#include "kavro/messages/music/PVMusicServiceMessages.h"

namespace {

using bustest::MqttObserver;
using bustest::Received;
using namespace PVMessageBus::MusicService;

// Each callback as one line.
class RecordingCallback : public PVMusicServiceCallback {
public:
    bool FetchTrackData(int, const std::string&, int, const std::string&, const std::string&) override { return true; }
    void MusicServiceReady() override { add("ready"); }
    void MusicServiceCatalogResponse(const std::string& c) override { add("catalog " + c); }
    void SongTemplateResponse(const std::string& id, const std::string& p, const std::string& t) override {
        add("template " + id + "|" + p + "|" + t);
    }
    void DefaultSongResponse(const std::string& id, const std::string& p, const std::string& d) override {
        add("default " + id + "|" + p + "|" + d);
    }
    void WaveformDataResponse(const std::string& id, unsigned secs, unsigned n, unsigned start, unsigned length,
                              const std::string& data) override {
        add("waveform " + id + "|" + std::to_string(secs) + "|" + std::to_string(n) + "|" + std::to_string(start) +
            "|" + std::to_string(length) + "|" + data);
    }
    void UpdateSongInfo(int id, std::string& info) override { add("update " + std::to_string(id) + "|" + info); }
    void SendDownloadingSong(int id) override { add("downloading " + std::to_string(id)); }
    std::string StartDownloadAnalyticsSession() override { return std::string(); }
    void FinishDownloadAnalyticsSession(const std::string&) override {}
    void MusicServiceVideoCatalogResponse(const std::string& c) override { add("outros " + c); }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    void add(std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

std::string Text(const Received& r) {
    return r.payload.substr(0, r.payload.find('\0'));
}

class MusicProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe("kavro/music/command/+"));
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
    }
    void TearDown() override { bus.disconnect(); }

    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    PVMsgBus bus{"zevidazaraz", "127.0.0.1", broker.port()};
    RecordingCallback callback;
    MusicServiceMsgBusProxy proxy{&bus, callback};
};

TEST_F(MusicProxy, PublishesEachRequestAndRetainsTheCatalogs) {
    EXPECT_EQ(proxy.MusicCatalogRequest(), 0);
    EXPECT_EQ(proxy.SongTemplateRequest(7), 0);
    EXPECT_EQ(proxy.DefaultSongRequest(), 0);
    EXPECT_EQ(proxy.WaveformDataRequest(12, "30", "400", "5", "10"), 0);
    // Texts that are not whole numbers from 0 up are sent as 0.
    EXPECT_EQ(proxy.WaveformDataRequest(13, "-3", "4x", "", "99999999999"), 0);
    EXPECT_EQ(proxy.VideoCatalogRequest(), 0);

    const std::string filter = "kavro/music/command/+";
    const auto got = service.waitFor(filter, 6);
    ASSERT_EQ(got.size(), 6u);
    struct Expected {
        const char* name;
        bool retained;
        std::string pairs;
    } expected[] = {
        {"catalogrequest", true,
         R"([["msgGUID","Music::PVMusicCatalogRequestMsg"],["id","kavro/music/command/catalogrequest"],["sender","zevidazaraz"]])"},
        {"songtemplaterequest", false,
         R"([["msgGUID","Music::PVSongTemplateRequestMsg"],["id","kavro/music/command/songtemplaterequest"],["sender","zevidazaraz"],["SongId",7]])"},
        {"defaultsongrequest", false,
         R"([["msgGUID","Music::PVDefaultSongRequestMsg"],["id","kavro/music/command/defaultsongrequest"],["sender","zevidazaraz"]])"},
        {"waveformdatarequest", false,
         R"([["msgGUID","Music::PVWaveformDataRequestMsg"],["id","kavro/music/command/waveformdatarequest"],["sender","zevidazaraz"],["SongId",12],["DurationSecs",30],["NumSamples",400],["OffsetStartKey",5],["OffsetDurationKey",10]])"},
        {"waveformdatarequest", false,
         R"([["msgGUID","Music::PVWaveformDataRequestMsg"],["id","kavro/music/command/waveformdatarequest"],["sender","zevidazaraz"],["SongId",13],["DurationSecs",0],["NumSamples",0],["OffsetStartKey",0],["OffsetDurationKey",0]])"},
        {"videocatalogrequest", true,
         R"([["msgGUID","Music::PVMusicVideoCatalogRequestMsg"],["id","kavro/music/command/videocatalogrequest"],["sender","zevidazaraz"]])"},
    };
    std::vector<std::string> texts;
    for (const Received& r : got)
        texts.push_back(Text(r));
    const auto pairs = msgtest::jsonPairsEach(texts);
    ASSERT_EQ(pairs.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(got[i].topic, std::string("kavro/music/command/") + expected[i].name);
        EXPECT_EQ(got[i].qos, 2);
        EXPECT_EQ(got[i].payload.back(), '\0');
        EXPECT_EQ(pairs[i], expected[i].pairs);
    }

    // A service that joins later still finds both catalog requests.
    MqttObserver later(broker.port());
    ASSERT_TRUE(later.subscribe(filter));
    const auto kept = later.waitFor(filter, 2);
    ASSERT_EQ(kept.size(), 2u);
    for (const Received& r : kept)
        EXPECT_TRUE(r.retain);
    EXPECT_EQ(later.matching("kavro/music/command/catalogrequest").size(), 1u);
    EXPECT_EQ(later.matching("kavro/music/command/videocatalogrequest").size(), 1u);
}

TEST_F(MusicProxy, AnswersReachTheCallbackAndOthersAreDropped) {
    const std::string prefix = "kavro/music/command/";
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"ready", "true"},
        // A retained notice cleared: no call.
        {"ready", ""},
        {"catalogresponse", R"({"msgGUID":"Music::PVMusicCatalogResponseMsg","MusicCatalog":"{\"songs\":[1]}"})"},
        // Another class's identity, then a text that is no JSON: dropped.
        {"songinfoupdate", R"({"msgGUID":"Music::PVSongDownloadingMsg","SongId":4})"},
        {"songtemplateresponse", R"({"SongTemplate":"{\"a\":\"\\\"\"}","SongFilePath":"/s.m4a","SongId":7})"},
        {"defaultsongresponse", "{\"SongId\":"},
        {"defaultsongresponse", R"({"msgGUID":"Music::PVDefaultSongResponseMsg","SongId":2,"DefaultSong":"d"})"},
        {"waveformdataresponse",
         R"({"msgGUID":"Music::PVWaveformDataResponseMsg","SongId":12,"DurationSecs":30,)"
         R"("NumSamples":3,"OffsetStartKey":5,"OffsetDurationKey":10,"WaveformDataKey":"[1,0,1]"})"},
        {"songinfoupdate", R"({"msgGUID":"Music::PVSongUpdateMsg","SongId":3,"SongInfoJSON":"{}"})"},
        {"songdownloading", R"({"msgGUID":"Music::PVSongDownloadingMsg","SongId":4})"},
        {"catalogrequest", R"({"msgGUID":"Music::PVMusicCatalogRequestMsg"})"},
        {"videocatalogresponse", R"({"msgGUID":"Music::PVMusicVideoCatalogResponseMsg","VideoCatalogKey":"[]"})"},
    };
    for (const auto& a : answers) {
        const std::string payload = a.second.empty() ? std::string() : a.second + std::string(1, '\0');
        ASSERT_TRUE(service.publish(prefix + a.first, payload));
    }
    const std::vector<std::string> expected = {
        "ready",
        R"(catalog {"songs":[1]})",
        R"(template 7|/s.m4a|{"a":"\""})",
        "default 2||d",
        "waveform 12|30|3|5|10|[1,0,1]",
        "update 3|{}",
        "downloading 4",
        "outros []",
    };
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.calls().size() >= expected.size(); }));
    // Nothing more arrives for the dropped ones.
    ASSERT_TRUE(bustest::syncWith(bus, service));
    EXPECT_EQ(callback.calls(), expected);
}

TEST_F(MusicProxy, DatabaseOperationsDoNothing) {
    std::string out = "kept";
    int id = 9;
    proxy.GetSongList(out, true);
    proxy.GetSongInfo(1, out);
    proxy.GetDefaultSongInfo(id, out);
    proxy.GetSongWaveformData(1, 2, 3, 4, 5, out);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(id, 9);
    EXPECT_EQ(proxy.GetSongCount(), 0);
    EXPECT_EQ(proxy.GetSongVersionNum(1), -1);
    EXPECT_FALSE(proxy.IsSongInTable(1));
    EXPECT_FALSE(proxy.HasDefaultSong());
    EXPECT_EQ(proxy.getName(), "zevidazaraz");
}

}  // namespace
