// Demonstration mode: things for a fresh machine to show, made once in the
// application-data folder (${XDG_DATA_HOME:-~/.local/share}/com.Kavro.kavroapp/demo/):
//  - media/: a short clip with sound and a photo, made with ffmpeg, and a
//    ride with the camera's telemetry (DemoRide.h) (the watch folder the
//    media stand-ins index);
//  - volumes/KAVRO_CAM/: a camera as a mounted volume, a clip and a photo
//    in DCIM/100KAVRO/ and the camera's model, firmware and serial in
//    MISC/version.txt (for the device stand-in);
//  - firmware/: a newer firmware image for the camera's model and the
//    catalogue "catalogue.json" that offers it (for the device stand-in,
//    whose camera can then be updated from the devices page);
//  - music/: a click track made with ffmpeg, its template and the
//    "music.json" that names them (for the music stand-in);
//  - demo.json (0600, the user's alone): the folders and the demonstration
//    account (e-mail, name, password) for the identity stand-in, which reads
//    the account from this file, so the password is on no command line.
// Files already there are kept. The host passes DemoServiceWords() to the
// stand-ins (the folder, the volumes, the account file) and,
// once connected, asks the media-folder stand-in to watch the media folder
// (AnnounceDemoWatchFolder), so that the media stand-in lists its media.
//
// Threads: any. Seeding one folder from two threads or processes at once is
// safe: it holds a lock on the folder (".seed.lock") and makes each file
// under a temporary name of its own.
#pragma once

#include <map>
#include <string>
#include <vector>

class PVMsgBus;

namespace kavro::host {

enum DemoResult : int {
    kDemoSuccess = 0,
    kDemoNoFfmpeg = 1,     // ffmpeg is not on PATH
    kDemoMediaFailed = 2,  // ffmpeg did not make a file
    kDemoNoFolder = 3,     // a folder or demo.json could not be written
};
const char* DemoResultText(int code);

// The demonstration folder of the current environment.
std::string DemoFolder();
// Seeds folder as above. Returns: a DemoResult.
int SeedDemo(const std::string& folder);
// The words for the stand-ins, by service name ("" for all):
// "--demo-folder=" for all, the volumes folder as "--volumes-dir=" and the
// firmware catalogue as "--firmware-catalogue=" for the device stand-in
// (which then imports at the speed of the disk: no pause between files),
// demo.json as "--demo-account=" for the identity stand-in only, and the
// music folder as "--material=" for the music stand-in. The password is the
// demonstration account's, which README gives too.
std::map<std::string, std::vector<std::string>> DemoServiceWords(const std::string& folder);
// Publishes a retained watch request for the media folder on the bus (the
// media-folder stand-in clears it once handled). Returns: 0, 1 on failure.
int AnnounceDemoWatchFolder(PVMsgBus& bus, const std::string& folder);

}  // namespace kavro::host
