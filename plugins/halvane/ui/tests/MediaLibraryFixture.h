// A large media library for the media-library page: one still added to the
// media stand-in for real (ffprobe and ffmpeg make its record), then cloned
// by Python in the stand-in's state file into `count` records, newest first
// two hours apart (so twelve to a day), all imported at the template's
// import time, whose thumbnails cycle through ffmpeg-made JPEGs of distinct
// colours. The page starts first and the services afterwards, so that the
// page's media signals are recorded from the first.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "MediaPageFixture.h"

namespace mediapage {

// Writes `count` clones of the state file's first record. Arguments: state
// file, count, thumbnails (comma list), unavailable indices (comma list),
// file sizes to cycle (comma list), cloud-proxy indices (comma list); "-"
// stands for an empty list.
const char kCloneLibrary[] = R"PY(
import copy, datetime, json, sys
path, count, thumbs, unavailable, sizes, proxies = (sys.argv[1], int(sys.argv[2]), sys.argv[3].split(","),
                                                    sys.argv[4], sys.argv[5], sys.argv[6])
unavailable = {int(i) for i in unavailable.split(",") if i.isdigit()}
proxies = {int(i) for i in proxies.split(",") if i.isdigit()}
sizes = [int(s) for s in sizes.split(",")]
state = json.load(open(path))
template = state["media"][0]
stamp = template["CreationDate"]
form = "%Y-%m-%dT%H:%M:%SZ" if stamp.endswith("Z") else "%Y-%m-%d %H:%M:%S"
newest = datetime.datetime(2026, 11, 30, 23, 0, 0)
media = []
for i in range(count):
    m = copy.deepcopy(template)
    m["Kumi"] = "grid-%04d" % i
    m["CreationDate"] = (newest - datetime.timedelta(hours=2 * i)).strftime(form)
    m["State"] = 1 if i in unavailable else 0
    m["Size"] = str(sizes[i % len(sizes)]) if isinstance(template.get("Size"), str) else sizes[i % len(sizes)]
    m["Thumbnail"]["Url"] = thumbs[i % len(thumbs)]
    if i in proxies:
        m["SyncStatus"] = 8
        m["AlternateURLS"] = [m["Url"]]
        m["Url"] = "https://cloud.example/media/%d.jpg" % i
    media.append(m)
state["media"] = media
json.dump(state, open(path, "w"))
)PY";

// The page's grid component.
const QString kGrid = QStringLiteral("document.querySelector('.KavroUIMediaGrid2').kavroComponent");

class MediaLibrary : public MediaPage {
protected:
    // Starts the page over a library of count records (see above); the
    // records at the unavailable indices are unavailable, and shown when
    // showUnavailable is set; those at the proxy indices are cloud proxies.
    // The script runs in the page before the services start.
    void startLibrary(int count, int thumbs, const std::string& unavailable = "", bool showUnavailable = false,
                      const std::string& sizes = "1536", const std::string& proxies = "",
                      const QString& beforeMediaScript = QString()) {
        mediaAfterPage = true;
        startPage(
            QString(),
            [&] {
                std::string list;
                for (int i = 0; i < thumbs; ++i) {
                    const std::string jpeg = media.file("thumb" + std::to_string(i) + ".jpg");
                    char colour[16];
                    std::snprintf(colour, sizeof colour, "0x%02x%02x%02x", (i * 53) % 256, (i * 97) % 256,
                                  (i * 151) % 256);
                    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", std::string("color=c=") + colour + ":s=320x180",
                                            "-frames:v", "1", jpeg}));
                    list += (list.empty() ? "" : ",") + jpeg;
                }
                const std::string still = media.file("still.jpg");
                ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180", "-frames:v", "1", still}));
                {
                    ServiceProcess service(MEDIA_SERVICE, host->port(), {"--thumb-width", "64"});
                    ASSERT_FALSE(obs->waitFor("kavro/media/command/ready", 1, 15000).empty());
                    ASSERT_FALSE(addMedia(still, "", 0).empty());
                    ASSERT_TRUE(obs->publish("kavro/media/command/quit", std::string("quit", 5)));
                    EXPECT_EQ(service.waitForExit(), 0);
                }
                const kt::ProcessResult r = kt::run({"python3", "-c", kCloneLibrary, statePath(), std::to_string(count),
                                                     list, listOrDash(unavailable), sizes, listOrDash(proxies)});
                ASSERT_EQ(r.exitCode, 0) << r.err;
            },
            [&] {
                if (showUnavailable) {
                    eval("TKASettings.SetShowUnavailableMedia(true)");
                }
                if (!beforeMediaScript.isEmpty()) {
                    eval(beforeMediaScript);
                }
            });
        // Unavailable records are hidden unless shown.
        int visible = count;
        if (!showUnavailable && !unavailable.empty()) {
            visible -= static_cast<int>(std::count(unavailable.begin(), unavailable.end(), ',')) + 1;
        }
        ASSERT_TRUE(pagetest::waitForScript(
            frame, QStringLiteral("%1 && %1.loadedCount() === Math.min(240, %2)").arg(kGrid).arg(visible), 30000))
            << consoleText();
    }

    static std::string listOrDash(const std::string& list) { return list.empty() ? "-" : list; }
    std::string statePath() const {
        const char* data = std::getenv("XDG_DATA_HOME");
        return (data && *data ? std::string(data) : host->home() + "/.local/share") +
               "/com.Kavro.kavroapp/services/media/state.json";
    }
};

}  // namespace mediapage
