// The playlist document's "effects" and "telemetry_entry" of a clip made by
// ffmpeg: the composed codec metadata against Python's struct.pack and the
// codec decoder, raw bytes, the look, optical flow, the reader's buffer
// growth, and the lines of refused effects and overlays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DocumentRoundTrip.h"
#include "OverlayFixtures.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;
using Serialization = SXMediaPlayerPlayListJSONSerialization;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using SXHD = SXMediaPlayerImporterUserDataSXHD;
using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;
using namespace SXMediaPlayerError;

namespace {

// Reads a one-video document (3840 pixels wide clip, played at 1920) and
// gives what was printed.
std::string ReadVideo(const std::string& clip, const std::string& keys, PlayListPtr* result,
                      const std::string& audioTracks = "{}") {
    const std::string text = R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false",)"
                             R"("entries":[{"version":1,"type":"video","file_path":")" +
                             clip + R"(","point_in_seconds":0,"playback_duration_seconds":1)" + keys +
                             R"(}]}},"audio_tracks":)" + audioTracks + "}";
    cJSON* doc = cJSON_Parse(text.c_str());
    EXPECT_TRUE(doc) << text;
    ::testing::internal::CaptureStdout();
    result->reset(
        Serialization::CreatePlayList_CJSON(doc, nullptr, "reinterpret", 1920, 1080, 1001, 30000, 48000, 1.0, true));
    cJSON_Delete(doc);
    return ::testing::internal::GetCapturedStdout();
}

Video* FirstVideo(SXMediaPlayerPlayList* list) {
    return dynamic_cast<Video*>(list->GetPlayListEntryVisual(0, 0));
}

// The bytes of the user data the entry holds (empty without).
std::string HeldBytes(Video* video, std::unique_ptr<SXHD>* held = nullptr) {
    std::unique_ptr<SXHD> data(SXHD::Create());
    if (video->GetImporterUserData(data.get(), nullptr) != ERROR_OKAY)
        return "";
    std::string bytes(reinterpret_cast<const char*>(data->Buffer()), data->Size());
    if (held)
        *held = std::move(data);
    return bytes;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class DocumentEffects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        clip_ = dir_->file("wide.mov");
        if (!kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=3840x160:rate=30000/1001", "-frames:v", "40", "-c:v",
                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip_}))
            clip_.clear();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (clip_.empty() || !kt::haveProgram("python3"))
            GTEST_SKIP() << "ffmpeg or python3 is missing";
    }
    static kt::TempDir* dir_;
    static std::string clip_;
};
kt::TempDir* DocumentEffects::dir_ = nullptr;
std::string DocumentEffects::clip_;

}  // namespace

// The composed tuples equal Python's packing of the same tuples, every
// tuple is found by its tag, and the codec decoder takes the blob as an
// active look block.
TEST_F(DocumentEffects, EnumeratedMetadataIsWhatTheCodecReads) {
    const char* packer = R"(
import struct, sys
def t(tag, kind, payload):
    pad = b'\0' * (-len(payload) % 4)
    return tag + struct.pack('<I', (ord(kind) << 24) | len(payload)) + payload + pad
word = lambda v: struct.pack('<I', v)
codes = [] if sys.argv[1] == '-' else [int(c) for c in sys.argv[1].split(',') if c]
flip = sum(code << ((2 * i) % 32) for i, code in enumerate(codes))
out = b''
if sys.argv[1] != '-':
    out += t(b'CHFP', 'H', word(flip))
if sys.argv[2] == '1':
    out += t(b'PRCS', 'L', word(0xffff)) + t(b'LOOK', 'c', b'VantelLook\0') + t(b'LCRC', 'H', word(int(sys.argv[3])))
print(out.hex())
)";
    // The checksum is the codec integration's; read it from a look alone.
    PlayListPtr list;
    ASSERT_EQ(
        ReadVideo(clip_, R"(,"effects":[{"version":1,"type":"kavro_sorvex_metadata_enumerated","look":"VantelLook"}])",
                  &list),
        "");
    ASSERT_TRUE(list);
    const std::string lookOnly = HeldBytes(FirstVideo(list.get()));
    ASSERT_EQ(lookOnly.size(), 44u);  // 12 + (8 + 12) + 12
    uint32_t checksum = 0;
    std::memcpy(&checksum, lookOnly.data() + 40, 4);

    const struct {
        const char* flip;  // JSON array, or null
        const char* codes;
        bool look;
    } cases[] = {
        {R"(["horizontal","vertical"])", "1,2", false},
        {"[]", "", false},
        {R"(["none","horizontal_and_vertical","mirror","vertical"])", "0,3,0,2", true},
        {nullptr, "-", true},
        // Seventeen elements: the shift wraps at 32 bits.
        {R"(["none","none","none","none","none","none","none","none","none","none","none","none","none","none","none","none","vertical"])",
         "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flip ? c.flip : "no flip");
        std::string effect = R"({"version":1,"type":"kavro_sorvex_metadata_enumerated")";
        if (c.flip)
            effect += std::string(R"(,"flip":)") + c.flip;
        if (c.look)
            effect += R"(,"look":"VantelLook")";
        ASSERT_EQ(ReadVideo(clip_, ",\"effects\":[" + effect + "}]", &list).find("Error"), std::string::npos);
        ASSERT_TRUE(list);
        std::unique_ptr<SXHD> held;
        const std::string bytes = HeldBytes(FirstVideo(list.get()), &held);
        const kt::ProcessResult python =
            kt::run({"python3", "-c", packer, c.codes, c.look ? "1" : "0", std::to_string(checksum)});
        ASSERT_EQ(python.exitCode, 0) << python.err;
        EXPECT_EQ(Hex(bytes) + "\n", python.out);

        // Every tuple is found where the walk puts it.
        for (const char* tag : {"CHFP", "PRCS", "LOOK", "LCRC"}) {
            uint32_t key = 0;
            std::memcpy(&key, tag, 4);
            const size_t at = bytes.find(tag);
            const uint8_t* found = SXHD::FindMetaDataTagMatch(key, held->Buffer(), held->Size());
            if (at == std::string::npos)
                EXPECT_EQ(found, nullptr) << tag;
            else
                EXPECT_EQ(found, held->Buffer() + at) << tag;
        }
        // The codec decoder takes the whole blob as the active look block.
        SXHD_DecoderRef decoder = nullptr;
        SXHD_MetadataRef metadata = nullptr;
        ASSERT_EQ(SXHD_OpenDecoder(&decoder, nullptr), SXHD_ERROR_OKAY);
        ASSERT_EQ(SXHD_OpenMetadata(&metadata), SXHD_ERROR_OKAY);
        EXPECT_EQ(SXHD_SetActiveMetadata(decoder, metadata, 0, SXHD_METADATA_TYPE_BLOCK, held->Buffer(),
                                         static_cast<SXHD_MetadataSize>(held->Size())),
                  SXHD_ERROR_OKAY);
        SXHD_CloseMetadata(metadata);
        SXHD_CloseDecoder(decoder);
    }
}

TEST_F(DocumentEffects, RawBytesLookAndOpticalFlowReachTheClip) {
    PlayListPtr list;
    // Raw bytes, truncated to 8 bits; then an unknown kind, skipped; then
    // the optical flow.
    ASSERT_EQ(ReadVideo(clip_, R"(,"effects":[{"version":1,"type":"kavro_sorvex_metadata_raw","data":[65,322,-1,0]},
        {"version":1,"type":"sparkles"},
        {"version":1,"type":"kronos_optical_flow","scale":0.5,"strength":2,"shutter_time":0.25,"shutter_samples":3,
         "auto_shutter_time":"true"}])",
                        &list),
              "");
    ASSERT_TRUE(list);
    Video* video = FirstVideo(list.get());
    EXPECT_EQ(HeldBytes(video), std::string("A\x42\xff\0", 4));
    EXPECT_TRUE(video->KronosIsEngaged());
    double value = 0;
    ASSERT_EQ(video->GetKronosScale(&value), ERROR_OKAY);
    EXPECT_EQ(value, 0.5);
    ASSERT_EQ(video->GetKronosShutterSamples(&value), ERROR_OKAY);
    EXPECT_EQ(value, 3.0);
    bool automatic = false;
    ASSERT_EQ(video->GetKronosAutoShutterTime(&automatic), ERROR_OKAY);
    EXPECT_TRUE(automatic);

    // Without an optical-flow effect the clip is disengaged (a new video
    // starts engaged); the look reaches the clip's user data.
    ASSERT_EQ(ReadVideo(clip_, R"(,"effects":[{"version":1,"type":"kavro_metadata_2","fxorder":["geometry"],
        "geometry":{"fx":"geometry","enable":1,"zoom":{"keys":[0,1],"values":[1,2]}}}])",
                        &list),
              "");
    ASSERT_TRUE(list);
    video = FirstVideo(list.get());
    EXPECT_FALSE(video->KronosIsEngaged());
    std::unique_ptr<SXHD> held(SXHD::Create());
    ASSERT_EQ(video->GetImporterUserData(held.get(), nullptr), ERROR_OKAY);
    ASSERT_TRUE(held->getMetaData2());
    ASSERT_TRUE(held->getMetaData2()->getGeometryFx(0));
    EXPECT_EQ(held->getMetaData2()->getGeometryFx(0)->zoom.values[1], 2.0);
}

// Refused effects and overlays end the document with their line.
TEST_F(DocumentEffects, RefusalsAndTheirLines) {
    const std::string at = "VideoTracks::Track::0 entryIndex:0";
    const std::string enumerated = R"({"version":1,"type":"kavro_sorvex_metadata_enumerated",)";
    const struct {
        const char* what;
        std::string keys;
        bool loads;
        std::string line;
    } cases[] = {
        {"no version", R"(,"effects":[{"type":"x"}])", false,
         "Error finding JSON object contained in " + at + " effectIndex:0 with key:version\n"},
        {"version 2", R"(,"effects":[{"version":1,"type":"x"},{"version":2,"type":"x"}])", false,
         "Error - invalid version in " + at + " effectIndex:1 - version:2\n"},
        {"type not text", R"(,"effects":[{"version":1,"type":5}])", false,
         "Error - JSON object contained in " + at + " effectIndex:0 with key:type must have a string as the value\n"},
        {"raw without data", R"(,"effects":[{"version":1,"type":"kavro_sorvex_metadata_raw"}])", false,
         "Error finding JSON object contained in " + at + " effectIndex:0 with key:data\n"},
        {"raw element", R"(,"effects":[{"version":1,"type":"kavro_sorvex_metadata_raw","data":[1,"2"]}])", false,
         "Error accessing data element:1 for " + at + " effectIndex:0 effectType:kavro_sorvex_metadata_raw\n"},
        {"flip element", R"(,"effects":[)" + enumerated + R"("flip":[1]}])", false,
         "Error - object contained in " + at + " effectIndex:0 with key:flip must have a value that is a string\n"},
        {"other look", R"(,"effects":[)" + enumerated + R"("look":"Flat"}])", false,
         "Error unsupported look type:Flat for " + at + " effectIndex:0 effectType:kavro_sorvex_metadata_enumerated\n"},
        {"look not text", R"(,"effects":[)" + enumerated + R"("look":1}])", true, ""},
        {"bad look", R"(,"effects":[{"version":1,"type":"kavro_metadata_2"}])", false,
         "Error - parseMetaData2Effect:cannot find fxorder attribute\nError reading the look of " + at +
             " effectIndex:0 effectType:kavro_metadata_2\n"},
        {"auto shutter", R"(,"effects":[{"version":1,"type":"kronos_optical_flow","auto_shutter_time":"yes"}])", false,
         "Error accessing optical flow auto_shutter_time on " + at + " effectIndex:0\n"},
        {"telemetry off", R"(,"telemetry_entry":{"enabled":"false"})", true, ""},
        {"telemetry on without keys", R"(,"telemetry_entry":{"enabled":"true"})", false,
         "Error finding JSON object contained in " + at + " with key:version\n"},
        {"telemetry maybe", R"(,"telemetry_entry":{"enabled":"maybe"})", false,
         "Error accessing telemetry entry enabled on " + at + "\n"},
        {"telemetry version", R"(,"telemetry_entry":{"version":3})", false,
         "Error - invalid version in " + at + " - version:3\n"},
        {"telemetry files", R"(,"telemetry_entry":{"version":1,"template_name":"T"})", false,
         "Error finding JSON object contained in " + at + " with key:files\n"},
        {"file without name", R"(,"telemetry_entry":{"version":1,"files":[{"file_offset_seconds":1}]})", false,
         "Error finding JSON \"file_name\" field contained in " + at + " with key:files at index:0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayListPtr list;
        const std::string printed = ReadVideo(clip_, c.keys, &list);
        EXPECT_EQ(list != nullptr, c.loads);
        if (c.loads)
            EXPECT_EQ(printed, c.line);
        else
            EXPECT_EQ(printed.substr(0, c.line.size()), c.line) << printed;
    }
}

TEST(DocumentBuffer, EnsureBufferSizeKeepsGrowsAndCopies) {
    size_t size = 0;
    uint8_t* fresh = Serialization::EnsureBufferSize(nullptr, 0, 12, &size);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(size, 12u);
    std::memset(fresh, 7, 12);
    uint8_t* same = Serialization::EnsureBufferSize(fresh, 512, 12, &size);
    EXPECT_EQ(same, fresh);
    EXPECT_EQ(size, 512u);
    uint8_t* grown = Serialization::EnsureBufferSize(fresh, 12, 40, &size);
    ASSERT_TRUE(grown);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grown), 40), std::string(12, '\7') + std::string(28, '\0'));
    std::free(grown);
}

namespace {

// An enabled overlay over the track with the "Ride" template: the panel
// moved to pos_x 1920 of the 3840-pixel-wide clip (960 at 1920), the bar
// scaled by 1.5 and the read-out hidden by a string; the writer writes its
// file, offset and template and the document reads back the same.
TEST_F(DocumentEffects, TelemetryOverlayWithGaugesReadsAndWritesBack) {
    overlaytest::DataFolder& data = overlaytest::StartedOverlayEngine();
    ASSERT_TRUE(data.ok) << "gpsbabel cannot make the track";
    const std::string keys = R"(,"telemetry_entry":{"version":1,"files":[{"file_name":")" + data.gpx +
                             R"(","file_offset_seconds":1.5}],"template_name":"Ride","gauges":[)"
                             R"({"gauge_name":"Panel","pos_x":1920,"pos_y":16,"visible":true},)"
                             R"({"gauge_name":"Bar","scale":1.5,"visible":1},)"
                             R"({"gauge_name":"Readout","visible":"no"}]})";
    // The writer needs an audio track: a second of silence.
    const std::string silence = R"({"0":{"version":1,"entries":[{"version":1,"type":"silence",)"
                                R"("playback_duration_seconds":1,"is_system_owned_placeholder":"true"}]}})";
    PlayListPtr list;
    ReadVideo(clip_, keys, &list, silence);
    ASSERT_TRUE(list);
    Video* video = FirstVideo(list.get());
    ASSERT_TRUE(video->TelemetryRenderingIsEnabled());
    std::string json;
    ASSERT_EQ(video->GetTelemetryEntryJSON(json), ERROR_OKAY);
    const std::string file = dir_->file("overlay.json");
    kt::writeFile(file, json);
    const auto parsed = kt::run({"python3", "-c",
                                 "import json,sys\n"
                                 "d=json.load(open(sys.argv[1]))['telemetry_entry']\n"
                                 "print(d['template_name'], d['files'][0]['file_offset_seconds'])\n"
                                 "for g in d['gauges']: print(g['gauge_name'], g['pos_x'], g['pos_y'], g['scale'], "
                                 "g['visible'])",
                                 file});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    // y: 1080 / 160 x 16 = 108; the bar and the read-out keep their places.
    EXPECT_EQ(parsed.out,
              "Ride 1.5\nPanel 960.0 108.0 1.0 True\nBar 1500.0 900.0 1.5 True\nReadout 800.0 60.0 1.0 False\n")
        << json;

    std::string lines;
    const std::string document = document_test::WriteText(list.get(), "", &lines);
    ASSERT_FALSE(document.empty()) << lines;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> written(cJSON_Parse(document.c_str()), cJSON_Delete);
    ASSERT_TRUE(written);
    cJSON* entry = cJSON_GetArrayItem(
        cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(written.get(), "video_tracks"), "0"), "entries"),
        0);
    cJSON* telemetry = cJSON_GetObjectItem(entry, "telemetry_entry");
    ASSERT_TRUE(telemetry) << document;
    char* text = cJSON_PrintUnformatted(telemetry);
    const std::string telemetryText = text;
    cJSON_free(text);
    EXPECT_EQ(telemetryText,
              R"({"version":1,"template_name":"Ride","enabled":"true","files":[{"version":1,"file_name":")" + data.gpx +
                  R"(","file_offset_seconds":1.50000000000000000000}]})");

    PlayListPtr back;
    ReadVideo(clip_, ",\"telemetry_entry\":" + telemetryText, &back, silence);
    ASSERT_TRUE(back);
    Video* again = FirstVideo(back.get());
    std::string name;
    EXPECT_EQ(again->GetTelemetryEntryTemplate(&name), ERROR_OKAY);
    EXPECT_EQ(name, "Ride");
    EXPECT_EQ(again->GetTelemetryEntryFileName(0, &name), ERROR_OKAY);
    EXPECT_EQ(name, data.gpx);
    double offset = 0;
    EXPECT_EQ(again->GetTelemetryEntryFileOffset(0, &offset), ERROR_OKAY);
    EXPECT_EQ(offset, 1.5);
    EXPECT_EQ(document_test::WriteText(back.get(), ""), document);

    // A data file the overlay engine cannot read ends the document with its
    // line.
    PlayListPtr refused;
    const std::string printed = ReadVideo(
        clip_, R"(,"telemetry_entry":{"version":1,"files":[{"file_name":"x.mov"}],"template_name":"Ride"})", &refused);
    EXPECT_FALSE(refused);
    EXPECT_NE(printed.find("Error - could not add file to telemetry entry in VideoTracks::Track::0 "
                           "videoentryIndex:0 filename:x.mov\n"),
              std::string::npos)
        << printed;
}

}  // namespace
