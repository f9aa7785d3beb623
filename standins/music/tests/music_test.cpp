// The stand-in music service started by the launcher's rule on a real
// broker, with material made by ffmpeg (MusicMaterial.h) and a plain MQTT
// client in the storyteller's place: the ready notice, the catalogs read by
// Python's json (durations against ffprobe), templates arriving byte for
// byte, the download announcement, and waveforms against the peaks Python
// computes from ffmpeg's own decoding of the song, the loud parts where
// silencedetect hears the clicks begin.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "MusicMaterial.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"
#include "kavro/messages/music/PVMusicServiceMessages.h"

namespace {

namespace kt = kavro::testing;
using bustest::MqttObserver;
using bustest::Received;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;
using namespace PVMessageBus::MusicService;

// Python's reading of a JSON text: the value of expression over it as v,
// printed as compact JSON.
std::string Python(const std::string& text, const std::string& expression) {
    kt::TempDir dir;
    kt::writeFile(dir.file("t.json"), text);
    const kt::ProcessResult r = kt::run({"python3", "-c",
                                         "import json,sys;v=json.load(open(sys.argv[1]));"
                                         "print(json.dumps(eval(sys.argv[2]),separators=(',',':')))",
                                         dir.file("t.json"), expression});
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : "python: " + r.err;
}

// A text as a JSON string, quotes included, as Python writes it.
std::string Literal(const std::string& text) {
    const kt::ProcessResult r = kt::run({"python3", "-c", "import json,sys;print(json.dumps(sys.argv[1]))", text});
    return r.out.substr(0, r.out.find('\n'));
}

// Where silencedetect hears each click begin (the silence that ends with
// the song is no click).
std::vector<double> Onsets(const std::string& song, double seconds) {
    const kt::ProcessResult r =
        kt::run({"ffmpeg", "-nostdin", "-i", song, "-af", "silencedetect=n=-30dB:d=0.05", "-f", "null", "-"});
    std::vector<double> onsets;
    const std::string key = "silence_end: ";
    for (size_t at = r.err.find(key); at != std::string::npos; at = r.err.find(key, at + 1)) {
        const double end = std::stod(r.err.substr(at + key.size()));
        if (end < seconds - 0.05)
            onsets.push_back(end);
    }
    return onsets;
}

class MusicService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(material.ok());
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(storyteller.ok());
        ASSERT_TRUE(storyteller.subscribe("kavro/music/command/+"));
        service = std::make_unique<ServiceProcess>(MUSIC_SERVICE, broker.port(),
                                                   std::vector<std::string>{"--material", material.folder()});
        ASSERT_TRUE(service->started());
        ASSERT_EQ(storyteller.waitFor(kMusicReadyTopic, 1, 10000).size(), 1u);
    }

    // Sends the request and waits for the n-th answer on the answer topic.
    template <class Answer, class Request>
    Answer Ask(Request& request, size_t n = 1) {
        EXPECT_TRUE(storyteller.publish(request.Topic(), Wire(request)));
        Answer answer;
        const auto got = storyteller.waitFor(answer.Topic(), n, 15000);
        EXPECT_EQ(got.size(), n);
        if (got.size() >= n) {
            EXPECT_TRUE(ReadAs(got[n - 1].payload, &answer));
        }
        return answer;
    }

    musictest::Material material;
    kt::MosquittoBroker broker;
    MqttObserver storyteller{broker.port()};
    std::unique_ptr<ServiceProcess> service;
};

TEST_F(MusicService, CatalogsListTheMaterial) {
    PVMusicCatalogRequestMsg request;
    const auto catalog = Ask<PVMusicCatalogResponseMsg>(request);
    const std::string folder = Literal(material.folder());
    // Song 8 says it is inactive; 11 names a file outside the folder.
    EXPECT_EQ(Python(catalog.GetMusicCatalog(),
                     "[[s['id'],s['title'],s['song_file_path'],s['active'],s['default'],s['genre'],s['vibes'],"
                     "s['song_guid']]+[k in s for k in ('file','template','download')] for s in v['templates']]"
                     "+[sorted(v)]"),
              "[[7,\"Click 120\"," + folder +
                  ",true,true,\"Beat\",[\"Steady\"],\"g7\",false,false,false],"
                  "[9,\"Click 90\"," +
                  folder +
                  ",true,false,\"Beat\",[\"Steady\"],\"g9\",false,false,false],"
                  "[8,\"Asleep\"," +
                  folder +
                  ",false,false,\"Beat\",[\"Steady\"],\"g8\",false,false,false],"
                  "[\"templates\"]]");

    PVMusicVideoCatalogRequestMsg outroRequest;
    const auto outros = Ask<PVMusicVideoCatalogResponseMsg>(outroRequest);
    // Outro 2 names a file outside the folder; 3's banner does, and a
    // picture outro keeps its own length.
    EXPECT_EQ(Python(outros.GetVideoCatalog(),
                     "[[o['id'],o['type'],o['display_title'],o['folder_path'],o['sizes'],o['banner'],"
                     "o['media_type'],o['duration'],'file' in o] for o in v['videos']]+[sorted(v)]"),
              "[[1,\"outro\",{\"en\":\"Red\"}," + folder +
                  ",[{\"file_name\":\"outro1.mp4\"}],\"outro1.png\",\"video\",2,false],"
                  "[3,\"outro\",{\"en\":\"Still\"}," +
                  folder + ",[{\"file_name\":\"outro1.png\"}],\"\",\"photo\",4,false],[\"videos\"]]");

    EXPECT_EQ(std::stod(kt::probeStream(material.file("outro1.mp4"), "v:0")["duration"]), 2);

    PVDefaultSongRequestMsg defaultRequest;
    const auto song = Ask<PVDefaultSongResponseMsg>(defaultRequest);
    EXPECT_EQ(song.GetSongId(), 7);
    EXPECT_EQ(song.GetSongFilePath(), material.folder());
    EXPECT_EQ(Python(song.GetDefaultSong(), "[v['title'],v['default']]"), "[\"Click 120\",true]");
}

TEST_F(MusicService, TemplatesArriveUnchangedAndDownloadsAreAnnounced) {
    for (const musictest::ClickTrack& t : musictest::Tracks()) {
        SCOPED_TRACE(t.id);
        PVSongTemplateRequestMsg request;
        request.SetSongId(t.id);
        const auto answer = Ask<PVSongTemplateResponseMsg>(request, t.id == 7 ? 1 : 2);
        EXPECT_EQ(answer.GetSongId(), t.id);
        EXPECT_EQ(answer.GetSongFilePath(), material.folder());
        EXPECT_EQ(answer.GetSongTemplate(), musictest::TemplateText(t));
        // The name as Python's json reads it, character by character.
        std::string codes;
        for (unsigned char c : musictest::TemplateName(t.id))
            codes += (codes.empty() ? "" : ",") + std::to_string(c);
        EXPECT_EQ(Python(answer.GetSongTemplate(), "[ord(c) for c in v['name']]"), "[" + codes + "]");
    }
    // Song 9: downloading first, then its template, then its record.
    const auto sequence = storyteller.matching("kavro/music/command/+");
    std::vector<std::string> order;
    for (const Received& r : sequence) {
        if (r.topic.find("request") == std::string::npos && r.topic != kMusicReadyTopic)
            order.push_back(r.topic.substr(r.topic.rfind('/') + 1));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"songtemplateresponse", "songdownloading", "songtemplateresponse",
                                               "songinfoupdate"}));
    PVSongUpdateMsg update;
    ASSERT_TRUE(ReadAs(storyteller.matching(update.Topic()).at(0).payload, &update));
    EXPECT_EQ(update.GetSongID(), 9);
    EXPECT_EQ(Python(update.GetSongInfoJSON(), "[v['id'],v['downloaded']]"), "[9,true]");
}

TEST_F(MusicService, WaveformsAreThePeaksOfTheDecodedSong) {
    const std::string song = material.file("click120.m4a");
    struct Case {
        unsigned duration, samples, start, length;
    } cases[] = {{4, 40, 0, 0}, {4, 20, 1, 2}, {0, 7, 0, 0}, {4, 0, 0, 0}, {4, 10, 9, 1}};
    size_t n = 0;
    std::vector<std::string> peaks;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " from " + std::to_string(c.start));
        PVWaveformDataRequestMsg request;
        request.SetSongId(7);
        request.SetDurationSecs(c.duration);
        request.SetNumSamples(c.samples);
        request.SetOffsetStart(c.start);
        request.SetOffsetDuration(c.length);
        const auto answer = Ask<PVWaveformDataResponseMsg>(request, ++n);
        EXPECT_EQ(answer.GetSongId(), 7);
        EXPECT_EQ(answer.GetNumSamples(), c.samples);
        EXPECT_EQ(answer.GetOffsetStart(), c.start);
        EXPECT_EQ(answer.GetOffsetDuration(), c.length);
        EXPECT_LT(
            musictest::WaveformDifference(song, Python(answer.GetWaveformData(), "v['waveform']['values']"), c.start,
                                          c.length ? c.length : c.duration, c.samples),
            1e-6);
        peaks.push_back(answer.GetWaveformData());
    }
    // 100 ms parts: loud exactly where the clicks begin.
    const std::vector<double> onsets = Onsets(song, 4);
    ASSERT_EQ(onsets.size(), 8u);
    EXPECT_NEAR(onsets[0], 0.1, 0.01);
    EXPECT_NEAR(onsets[1], 0.6, 0.01);
    std::string loud;
    for (double at : onsets)
        loud += (loud.empty() ? "" : ",") + std::to_string(static_cast<int>((at + 0.005) * 10));
    EXPECT_EQ(Python(peaks[0], "[i for i,p in enumerate(v['waveform']['values']) if p>0.3]"), "[" + loud + "]");
    EXPECT_EQ(Python(peaks[3], "v"), R"({"waveform":{"values":[]}})");
}

TEST_F(MusicService, UnknownSongsGetNoAnswer) {
    PVSongTemplateRequestMsg unknown;
    unknown.SetSongId(11);
    ASSERT_TRUE(storyteller.publish(unknown.Topic(), Wire(unknown)));
    PVWaveformDataRequestMsg waveform;
    waveform.SetSongId(11);
    waveform.SetNumSamples(5);
    ASSERT_TRUE(storyteller.publish(waveform.Topic(), Wire(waveform)));
    // A known one after them is answered, and it is the only answer.
    PVSongTemplateRequestMsg known;
    known.SetSongId(7);
    Ask<PVSongTemplateResponseMsg>(known);
    EXPECT_TRUE(storyteller.matching("kavro/music/command/waveformdataresponse").empty());
    EXPECT_EQ(storyteller.matching("kavro/music/command/songtemplateresponse").size(), 1u);
}

}  // namespace
