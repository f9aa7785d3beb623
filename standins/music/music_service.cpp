// The stand-in for the outside music service, on the bus as "music". It
// answers the storyteller's catalog, song-template, default-song, waveform
// and outro-catalog requests from a folder of material named by
// "--material FOLDER", and announces "true" on "kavro/music/command/ready"
// whenever it has connected. Without material its catalogs are empty and
// song requests get no answer.
//
// The folder holds "music.json":
//   {"songs": [{"id": 7, "file": "click.m4a", "template": "click.json",
//               "download": true, "title": "Click", ...}],
//    "default_song": 7,
//    "outros": [{"id": 1, "file": "outro.mp4", "banner": "outro.png",
//                "display_title": {"en": "Red"}, ...}]}
// File names are plain names inside the folder (no "/"): a record naming
// another is left out, a banner naming another is dropped. "download" only
// steers the stand-in; every other member of a record is passed on as it
// stands.
//
// Answers, in the formats the storyteller page reads:
//  - catalog: {"templates": [item, ...]}, each song record without "file",
//    "template" and "download" but with "song_file_path" (the folder),
//    "default" (true for the default song, else false) and "active" (true
//    unless the record says otherwise);
//  - song template: the song's id, the folder as its file path and the
//    template file's text unchanged. A song with "download": true is first
//    announced as downloading and, after its template, updated with its
//    catalog item and "downloaded": true;
//  - default song: the default song's id, the folder and its catalog item;
//  - waveform: the request's five numbers and, as "WaveformDataKey", the
//    JSON text {"waveform": {"values": [peak, ...]}} with NumSamples (at
//    most kMaxWaveformSamples) peaks. The song is
//    decoded by ffmpeg as mono 32-bit float samples at kWaveformRate; the
//    window starts at OffsetStart seconds and lasts OffsetDuration seconds
//    (DurationSecs when that is 0, the rest of the song when both are) and
//    is cut into NumSamples equal parts (sample i*length/n up to
//    (i+1)*length/n, integer division); each value is the largest absolute
//    sample of its part, 0 past the song's end;
//  - outro catalog: {"videos": [item, ...]}, each outro record without
//    "file" but with "folder_path" (the folder), "sizes" ([{"file_name":
//    file}]), "banner" (its file name, "" without one), "type" ("outro"
//    unless given), "media_type" ("video" unless given) and "duration"
//    (ffprobe's, to the millisecond, unless given).
//
// Threads: the handlers run on the client's event thread, one at a time;
// the decoded songs are kept there.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MediaProbe.h"
#include "kavro/json/cJSON.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/messages/music/PVMusicServiceMessages.h"

namespace {

using namespace PVMessageBus::MusicService;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

const char kServiceName[] = "music";
constexpr int kWaveformRate = 8000;
constexpr unsigned kMaxWaveformSamples = 100000;
constexpr size_t kMaxTemplateBytes = 4 << 20;
constexpr int kToolTimeoutMs = 60000;

bool isKind(const cJSON* item, int kind) {
    return item != nullptr && (item->type & 0xFF) == kind;
}

std::string textOf(const cJSON* object, const char* key) {
    const cJSON* item = isKind(object, cJSON_Object) ? cJSON_GetObjectItem(object, key) : nullptr;
    return isKind(item, cJSON_String) && item->valuestring != nullptr ? item->valuestring : "";
}

bool intOf(const cJSON* object, const char* key, int* out) {
    const cJSON* item = isKind(object, cJSON_Object) ? cJSON_GetObjectItem(object, key) : nullptr;
    if (!isKind(item, cJSON_Number) || !(std::fabs(item->valuedouble) < 2147483647.0)) {
        return false;
    }
    *out = static_cast<int>(item->valuedouble);
    return true;
}

// The compact text of a tree, which is deleted.
std::string printAndDelete(cJSON* tree) {
    char* text = cJSON_PrintUnformatted(tree);
    std::string out = text != nullptr ? text : "";
    std::free(text);
    cJSON_Delete(tree);
    return out;
}

struct Song {
    int id = 0;
    std::string path;
    std::string templatePath;
    bool download = false;
    cJSON* record = nullptr;  // the catalog record, owned by the catalog tree
};

class MusicClient : public ServiceClient {
public:
    explicit MusicClient(ServiceShell& shell) : ServiceClient(&shell.bus(), shell.name()), mShell(shell) {
        loadMaterial(shell.option("material"));
        handleMessage<PVMusicCatalogRequestMsg>(topicOf<PVMusicCatalogRequestMsg>(),
                                                [this](PVMusicCatalogRequestMsg&) { answerCatalog(); });
        handleMessage<PVSongTemplateRequestMsg>(topicOf<PVSongTemplateRequestMsg>(),
                                                [this](PVSongTemplateRequestMsg& m) { answerTemplate(m.GetSongId()); });
        handleMessage<PVDefaultSongRequestMsg>(topicOf<PVDefaultSongRequestMsg>(),
                                               [this](PVDefaultSongRequestMsg&) { answerDefaultSong(); });
        handleMessage<PVWaveformDataRequestMsg>(topicOf<PVWaveformDataRequestMsg>(),
                                                [this](PVWaveformDataRequestMsg& m) { answerWaveform(m); });
        handleMessage<PVMusicVideoCatalogRequestMsg>(topicOf<PVMusicVideoCatalogRequestMsg>(),
                                                     [this](PVMusicVideoCatalogRequestMsg&) { answerOutros(); });
    }
    ~MusicClient() override {
        cJSON_Delete(mCatalog);
        cJSON_Delete(mOutros);
    }

protected:
    void onReady() override { sendText(kMusicReadyTopic, "true"); }

private:
    template <class M>
    static std::string topicOf() {
        return std::string(kMusicTopicPrefix) + M::kTopicName;
    }

    // A plain file name inside the folder, as an absolute path; empty for
    // anything else.
    std::string inFolder(const std::string& folder, const std::string& name) const {
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            return std::string();
        }
        return folder + "/" + name;
    }

    // ffprobe's duration of the file in seconds (to the millisecond), 0
    // when unknown.
    static double durationOf(const std::string& path) {
        std::string out;
        if (!kavro::services::media::RunTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                              "default=noprint_wrappers=1:nokey=1", "file:" + path},
                                             &out, kToolTimeoutMs)) {
            return 0;
        }
        const double seconds = std::strtod(out.c_str(), nullptr);
        return std::isfinite(seconds) && seconds > 0 && seconds < 1e9 ? std::round(seconds * 1000) / 1000 : 0;
    }

    // Sets the member to the value, replacing one already there.
    static void setMember(cJSON* object, const char* key, cJSON* value) {
        cJSON_DeleteItemFromObject(object, key);
        cJSON_AddItemToObject(object, key, value);
    }

    void loadMaterial(const std::string& folder) {
        mCatalog = cJSON_CreateObject();
        cJSON* songs = cJSON_CreateArray();
        cJSON_AddItemToObject(mCatalog, "templates", songs);
        mOutros = cJSON_CreateObject();
        cJSON* outros = cJSON_CreateArray();
        cJSON_AddItemToObject(mOutros, "videos", outros);
        if (folder.empty() || folder[0] != '/') {
            return;
        }
        mFolder = folder;
        std::ifstream in(folder + "/music.json", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        cJSON* manifest = cJSON_Parse(text.str().c_str());
        if (!isKind(manifest, cJSON_Object)) {
            mShell.log(1, "no usable music.json in %s", folder.c_str());
            cJSON_Delete(manifest);
            return;
        }
        const cJSON* songList = cJSON_GetObjectItem(manifest, "songs");
        int defaultSong = -1;
        const bool hasDefault = intOf(manifest, "default_song", &defaultSong);
        for (int i = 0; isKind(songList, cJSON_Array) && i < cJSON_GetArraySize(songList); ++i) {
            const cJSON* given = cJSON_GetArrayItem(songList, i);
            Song song;
            song.path = inFolder(folder, textOf(given, "file"));
            song.templatePath = inFolder(folder, textOf(given, "template"));
            if (!intOf(given, "id", &song.id) || song.path.empty() || mSongs.count(song.id) != 0) {
                continue;
            }
            song.download = isKind(cJSON_GetObjectItem(given, "download"), cJSON_True);
            song.record = cJSON_Duplicate(given, 1);
            for (const char* key : {"file", "template", "download"}) {
                cJSON_DeleteItemFromObject(song.record, key);
            }
            setMember(song.record, "song_file_path", cJSON_CreateString(folder.c_str()));
            setMember(song.record, "default", cJSON_CreateBool(hasDefault && song.id == defaultSong));
            if (cJSON_GetObjectItem(song.record, "active") == nullptr) {
                cJSON_AddItemToObject(song.record, "active", cJSON_CreateTrue());
            }
            cJSON_AddItemToArray(songs, song.record);
            mSongs[song.id] = song;
        }
        mDefaultSong = hasDefault && mSongs.count(defaultSong) != 0 ? defaultSong
                       : mSongs.empty()                             ? -1
                                                                    : mSongs.begin()->first;
        const cJSON* outroList = cJSON_GetObjectItem(manifest, "outros");
        for (int i = 0; isKind(outroList, cJSON_Array) && i < cJSON_GetArraySize(outroList); ++i) {
            const cJSON* given = cJSON_GetArrayItem(outroList, i);
            const std::string file = textOf(given, "file");
            const std::string path = inFolder(folder, file);
            if (!isKind(given, cJSON_Object) || path.empty()) {
                continue;
            }
            const std::string banner = inFolder(folder, textOf(given, "banner")).empty() ? "" : textOf(given, "banner");
            cJSON* record = cJSON_Duplicate(given, 1);
            cJSON_DeleteItemFromObject(record, "file");
            setMember(record, "folder_path", cJSON_CreateString(folder.c_str()));
            cJSON* size = cJSON_CreateObject();
            cJSON_AddItemToObject(size, "file_name", cJSON_CreateString(file.c_str()));
            cJSON* sizes = cJSON_CreateArray();
            cJSON_AddItemToArray(sizes, size);
            setMember(record, "sizes", sizes);
            setMember(record, "banner", cJSON_CreateString(banner.c_str()));
            if (textOf(record, "type").empty()) {
                setMember(record, "type", cJSON_CreateString("outro"));
            }
            if (textOf(record, "media_type").empty()) {
                setMember(record, "media_type", cJSON_CreateString("video"));
            }
            if (!isKind(cJSON_GetObjectItem(record, "duration"), cJSON_Number)) {
                setMember(record, "duration", cJSON_CreateNumber(durationOf(path)));
            }
            cJSON_AddItemToArray(outros, record);
        }
        cJSON_Delete(manifest);
        mShell.log(8, "%zu songs, %d outros", mSongs.size(), cJSON_GetArraySize(outros));
    }

    void answerCatalog() {
        PVMusicCatalogResponseMsg answer;
        answer.SetMusicCatalog(printAndDelete(cJSON_Duplicate(mCatalog, 1)));
        send(answer);
    }

    void answerOutros() {
        PVMusicVideoCatalogResponseMsg answer;
        answer.SetVideoCatalog(printAndDelete(cJSON_Duplicate(mOutros, 1)));
        send(answer);
    }

    static std::string readTemplate(const std::string& path) {
        struct stat info {};
        if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<size_t>(info.st_size) > kMaxTemplateBytes) {
            return std::string();
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void answerTemplate(int songId) {
        const auto found = mSongs.find(songId);
        if (found == mSongs.end()) {
            mShell.log(4, "template of unknown song %d asked for", songId);
            return;
        }
        const Song& song = found->second;
        if (song.download) {
            PVSongDownloadingMsg downloading;
            downloading.SetSongID(songId);
            send(downloading);
        }
        PVSongTemplateResponseMsg answer;
        answer.SetSongId(songId);
        answer.SetSongFilePath(mFolder);
        answer.SetSongTemplate(readTemplate(song.templatePath));
        send(answer);
        if (song.download) {
            cJSON* info = cJSON_Duplicate(song.record, 1);
            cJSON_AddItemToObject(info, "downloaded", cJSON_CreateTrue());
            PVSongUpdateMsg update;
            update.SetSongID(songId);
            update.SetSongInfoJSON(printAndDelete(info));
            send(update);
        }
    }

    void answerDefaultSong() {
        const auto found = mSongs.find(mDefaultSong);
        if (found == mSongs.end()) {
            return;
        }
        PVDefaultSongResponseMsg answer;
        answer.SetSongId(found->first);
        answer.SetSongFilePath(mFolder);
        answer.SetDefaultSong(printAndDelete(cJSON_Duplicate(found->second.record, 1)));
        send(answer);
    }

    // The song's samples, decoded once; empty when ffmpeg cannot read it.
    const std::vector<float>& samplesOf(const Song& song) {
        auto cached = mSamples.find(song.id);
        if (cached != mSamples.end()) {
            return cached->second;
        }
        std::string bytes;
        std::vector<float>& samples = mSamples[song.id];
        if (kavro::services::media::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + song.path, "-vn",
                                             "-ac", "1", "-ar", std::to_string(kWaveformRate), "-f", "f32le", "pipe:1"},
                                            &bytes, kToolTimeoutMs)) {
            samples.resize(bytes.size() / sizeof(float));
            std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        } else {
            mShell.log(1, "song %d cannot be decoded", song.id);
        }
        return samples;
    }

    void answerWaveform(PVWaveformDataRequestMsg& request) {
        const auto found = mSongs.find(request.GetSongId());
        if (found == mSongs.end()) {
            mShell.log(4, "waveform of unknown song %d asked for", request.GetSongId());
            return;
        }
        const std::vector<float>& samples = samplesOf(found->second);
        const uint64_t count = std::min(request.GetNumSamples(), kMaxWaveformSamples);
        const uint64_t seconds =
            request.GetOffsetDuration() != 0 ? request.GetOffsetDuration() : request.GetDurationSecs();
        const uint64_t start = uint64_t(request.GetOffsetStart()) * kWaveformRate;
        const uint64_t length =
            seconds != 0 ? seconds * kWaveformRate : (samples.size() > start ? samples.size() - start : 0);
        cJSON* waveform = cJSON_CreateObject();
        cJSON* values = cJSON_CreateObject();
        cJSON_AddItemToObject(waveform, "waveform", values);
        cJSON* peaks = cJSON_CreateArray();
        cJSON_AddItemToObject(values, "values", peaks);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t from = start + i * length / count;
            const uint64_t to = std::min<uint64_t>(start + (i + 1) * length / count, samples.size());
            float peak = 0;
            for (uint64_t s = from; s < to; ++s) {
                peak = std::max(peak, std::fabs(samples[s]));
            }
            cJSON_AddItemToArray(peaks, cJSON_CreateNumber(peak));
        }
        PVWaveformDataResponseMsg answer;
        answer.SetSongId(request.GetSongId());
        answer.SetDurationSecs(request.GetDurationSecs());
        answer.SetNumSamples(request.GetNumSamples());
        answer.SetOffsetStart(request.GetOffsetStart());
        answer.SetOffsetDuration(request.GetOffsetDuration());
        answer.SetWaveformData(printAndDelete(waveform));
        send(answer);
    }

    ServiceShell& mShell;
    std::string mFolder;        // the material's folder, where the songs are
    cJSON* mCatalog = nullptr;  // {"templates"}
    cJSON* mOutros = nullptr;   // {"videos"}
    std::map<int, Song> mSongs;
    int mDefaultSong = -1;
    std::map<int, std::vector<float>> mSamples;  // decoded songs, by id (event thread)
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell(kServiceName, argc, argv);
    MusicClient client(shell);
    return shell.run({&client});
}
