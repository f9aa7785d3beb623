// Test material for the stand-in music service, made by ffmpeg in a
// temporary folder: two click tracks (aevalsrc: a 10 ms 1 kHz click on each
// beat, from a given offset, at a given tempo), a template text per song
// holding the click times and a name with quotes, a backslash and control
// characters, a short outro clip with a PNG banner, and the "music.json"
// that names them. Song 7 clicks at 120 bpm from 0.1 s and is the default;
// song 9 clicks at 90 bpm from 0.25 s and is announced as downloading; song
// 8 is inactive. Outro 1 is the clip, outro 3 the banner as a picture.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

namespace musictest {

struct ClickTrack {
    int id;
    double bpm;
    double offset;
    double seconds;
    std::string file;
};

inline const std::vector<ClickTrack>& Tracks() {
    static const std::vector<ClickTrack> tracks = {{7, 120, 0.1, 4, "click120.m4a"}, {9, 90, 0.25, 3, "click90.m4a"}};
    return tracks;
}

// A name no page text may change on its way: quotes, a backslash, a tab
// and a control character.
inline std::string TemplateName(int id) {
    return "Click \"" + std::to_string(id) + "\" \\ beat\t\x01";
}

// The template text of a track: its name and its click times.
inline std::string TemplateText(const ClickTrack& t) {
    std::string marks;
    for (double at = t.offset; at < t.seconds - 0.05; at += 60 / t.bpm) {
        char mark[32];
        std::snprintf(mark, sizeof mark, "%s%.3f", marks.empty() ? "" : ",", at);
        marks += mark;
    }
    std::string name;
    for (char c : TemplateName(t.id)) {
        if (c == '"' || c == '\\') {
            name += '\\';
            name += c;
        } else if (c == '\t') {
            name += "\\t";
        } else if (c == '\x01') {
            name += "\\u0001";
        } else {
            name += c;
        }
    }
    return "{\"name\":\"" + name + "\",\"bpm\":" + std::to_string(static_cast<int>(t.bpm)) + ",\"marks\":[" + marks +
           "]}";
}

// The largest difference between peaks (a JSON list) and those Python
// computes from ffmpeg's decoding of the song (mono float at 8000 Hz) for
// the window of `seconds` from `start` (the rest of the song for 0), cut
// into count equal parts; 1e9 when Python fails (a count that differs).
inline double WaveformDifference(const std::string& song, const std::string& peaks, unsigned start, unsigned seconds,
                                 unsigned count) {
    kavro::testing::TempDir dir;
    kavro::testing::writeFile(dir.file("peaks.json"), peaks);
    const kavro::testing::ProcessResult r = kavro::testing::run(
        {"python3", "-c",
         "import array,json,subprocess,sys\n"
         "song,peaks,start,secs,n=sys.argv[1],json.load(open(sys.argv[2])),*map(int,sys.argv[3:6])\n"
         "raw=subprocess.run(['ffmpeg','-nostdin','-v','error','-i',song,'-vn','-ac','1','-ar','8000','-f','f32le',"
         "'pipe:1'],check=True,capture_output=True).stdout\n"
         "s=array.array('f');s.frombytes(raw[:len(raw)//4*4])\n"
         "a=start*8000;l=secs*8000 if secs else max(0,len(s)-a)\n"
         "ref=[max([abs(x) for x in s[a+i*l//n:min(a+(i+1)*l//n,len(s))]],default=0.0) for i in range(n)]\n"
         "assert len(ref)==len(peaks),(len(ref),len(peaks))\n"
         "print(max([abs(p-q) for p,q in zip(peaks,ref)],default=0.0))\n",
         song, dir.file("peaks.json"), std::to_string(start), std::to_string(seconds), std::to_string(count)});
    return r.exitCode == 0 ? std::stod(r.out) : 1e9;
}

class Material {
public:
    Material() {
        bool ok = true;
        std::string songs;
        for (const ClickTrack& t : Tracks()) {
            char expression[256];
            std::snprintf(
                expression, sizeof expression,
                "aevalsrc=if(gte(t\\,%.3f)*lt(mod(t-%.3f\\,%.6f)\\,0.01)\\,0.9*sin(2*PI*1000*t)\\,0):s=44100:d=%.1f",
                t.offset, t.offset, 60 / t.bpm, t.seconds);
            ok = ok && kavro::testing::ffmpeg(
                           {"-f", "lavfi", "-i", expression, "-c:a", "aac", "-b:a", "128k", mDir.file(t.file)});
            const std::string templateFile = "click" + std::to_string(t.id) + ".json";
            ok = ok && kavro::testing::writeFile(mDir.file(templateFile), TemplateText(t));
            songs += std::string(songs.empty() ? "" : ",") + "{\"id\":" + std::to_string(t.id) + ",\"title\":\"Click " +
                     std::to_string(static_cast<int>(t.bpm)) + "\",\"file\":\"" + t.file + "\",\"template\":\"" +
                     templateFile + "\",\"song_guid\":\"g" + std::to_string(t.id) +
                     "\",\"genre\":\"Beat\",\"vibes\":[\"Steady\"]" + (t.id == 9 ? ",\"download\":true" : "") + "}";
        }
        ok = ok && kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-pix_fmt",
                                           "yuv420p", "-c:v", "libx264", mDir.file("outro1.mp4")});
        ok = ok && kavro::testing::ffmpeg(
                       {"-f", "lavfi", "-i", "color=c=red:size=200x50", "-frames:v", "1", mDir.file("outro1.png")});
        // A record naming a file outside the folder is left out, a banner
        // naming one is dropped.
        mSongs = "[" + songs +
                 ",{\"id\":8,\"title\":\"Asleep\",\"file\":\"click90.m4a\",\"template\":\"click9.json\","
                 "\"active\":false,\"song_guid\":\"g8\",\"genre\":\"Beat\",\"vibes\":[\"Steady\"]},"
                 "{\"id\":11,\"file\":\"../escape.m4a\"}]";
        ok = ok && writeManifest(
                       "[{\"id\":1,\"display_title\":{\"en\":\"Red\"},\"description\":{\"en\":\"Test card\"},"
                       "\"file\":\"outro1.mp4\",\"banner\":\"outro1.png\"},{\"id\":2,\"file\":\"/etc/passwd\"},"
                       "{\"id\":3,\"display_title\":{\"en\":\"Still\"},\"file\":\"outro1.png\","
                       "\"banner\":\"../outro1.png\",\"media_type\":\"photo\",\"duration\":4}]");
        mOk = ok;
    }

    // Writes "music.json" anew with the songs and that list of outros.
    bool writeManifest(const std::string& outros) {
        return kavro::testing::writeFile(mDir.file("music.json"),
                                         "{\"songs\":" + mSongs + ",\"default_song\":7,\"outros\":" + outros + "}");
    }

    bool ok() const { return mOk; }
    const std::string& folder() const { return mDir.path(); }
    std::string file(const std::string& name) const { return mDir.file(name); }

private:
    kavro::testing::TempDir mDir;
    std::string mSongs;  // the manifest's song list
    bool mOk = false;
};

}  // namespace musictest
