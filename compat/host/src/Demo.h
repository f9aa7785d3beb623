// Demonstration mode: things for a fresh machine to show, made once in the
// application-data folder (${XDG_DATA_HOME:-~/.local/share}/com.Kavro.kavroapp/demo/):
//  - media/: a short clip with sound and a photo, made with ffmpeg (the
//    watch folder the media stand-ins index);
//  - volumes/KAVRO_CAM/DCIM/100KAVRO/: a camera's memory card as a mounted
//    volume, holding a clip and a photo;
//  - demo.json: the folders and the demonstration account (e-mail, name,
//    password) for the identity stand-in.
// Files already there are kept. The host passes "--demo-folder=<folder>" to
// every stand-in; a stand-in that knows the word seeds itself from
// demo.json.
//
// Threads: any; one call at a time per folder.
#pragma once

#include <string>

namespace kavro::host {

enum DemoResult : int {
    kDemoSuccess = 0,
    kDemoNoFfmpeg = 1,      // ffmpeg is not on PATH
    kDemoMediaFailed = 2,   // ffmpeg did not make a file
    kDemoNoFolder = 3,      // a folder or demo.json could not be written
};
const char* DemoResultText(int code);

// The demonstration folder of the current environment.
std::string DemoFolder();
// Seeds folder as above. Returns: a DemoResult.
int SeedDemo(const std::string& folder);

}  // namespace kavro::host
