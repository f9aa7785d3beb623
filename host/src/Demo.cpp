/*
 * Fills a folder with demonstration data: media made by ffmpeg, a camera card, a click track with
 * its song data, a firmware image with its catalogue, and a manifest naming the media, camera and
 * account. Seeding runs under a file lock and can be repeated: media and the card's version file
 * are kept when present, while the other JSON files and the firmware image are written anew. The
 * manifest comes last, so a step that fails returns before it is replaced. The service arguments
 * and the watch folder message build their paths from the same folder layout, so a changed path
 * has to change in both places.
 */
#include "Demo.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Broker.h"
#include "DemoRide.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"
#include "kavro/msgbus/PVMsgBus.h"

namespace kavro::host {

namespace fs = std::filesystem;

namespace {

const char* const kDemoEmail = "demo@kavro.example";
const char* const kDemoPassword = "Trail-Camera-2026";
const char* const kDemoFirstName = "Demo";
const char* const kDemoLastName = "User";
const char* const kDemoRideClip = "Demo_Ride_0001.mov";
const char* const kDemoFirmwareVersion = "1.1.0";
// The name repeats kDemoFirmwareVersion, so the two change together. The version has to stay above
// the 1.0.0 that SeedDemo() writes for the camera, or the release is no update.
const char* const kDemoFirmwareImage = "Kavro_Trail_4_1.1.0.bin";

// Runs ffmpeg quietly into a file of its own beside out (hidden, with out's
// extension, which names the format), then renames it to out. Returns:
// whether it ended with 0 and made the file.
bool ffmpeg(const std::string& program, std::vector<std::string> args, const std::string& out) {
    // For Demo_Clip_0001.mp4 the suffix is ".part.mp4". Since out only appears by the rename, an
    // interrupted run leaves no half-made file there that a later exists() test would take for
    // finished.
    const std::string partial = TemporaryBeside(out, ".part" + fs::path(out).extension().string());
    if (partial.empty()) {
        return false;
    }
    // ffmpeg takes the output path after the options that apply to it. args is a copy, so the
    // caller's list can serve for several files.
    args.push_back(partial);
    std::error_code ec;
    if (RunFfmpeg(program, args)) {
        fs::rename(partial, out, ec);
        if (!ec) {
            return true;
        }
    }
    // Reached after a failed run and after a failed rename. With an error code passed, a file that
    // was never made raises no exception.
    fs::remove(partial, ec);
    return false;
}

// An exclusive lock on the demonstration folder, held while it lives: a
// second host seeding the same folder waits, then finds the files made.
class FolderLock {
public:
    // O_CLOEXEC matters because a flock lock lasts until every copy of the descriptor is closed: a
    // program started while seeding would otherwise keep it held.
    explicit FolderLock(const std::string& folder)
        : fd_(open((folder + "/.seed.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // flock() blocks until the other holder lets go. A signal only repeats the call; another
        // error closes the file and sets fd_ to -1, which ends the loop and makes held() false.
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
            }
        }
    }
    // Closing releases the lock. The lock file itself stays: were it deleted, one host could hold
    // the old file while another locks a new one of the same name.
    ~FolderLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

const char* DemoResultText(int code) {
    switch (code) {
        case kDemoSuccess:
            return "success";
        case kDemoNoFfmpeg:
            return "ffmpeg is not installed (not found on PATH)";
        case kDemoMediaFailed:
            return "ffmpeg could not make the demonstration media";
        case kDemoNoFolder:
            return "the demonstration folder could not be written";
        default:
            return "unknown demonstration result";
    }
}

std::string DemoFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is passed over, as the XDG base directory specification asks. With
    // HOME=/home/demo the result is /home/demo/.local/share/com.Kavro.kavroapp/demo.
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/tmp") + "/.local/share";
    }
    return base + "/com.Kavro.kavroapp/demo";
}

int SeedDemo(const std::string& folder) {
    const std::string media = folder + "/media";
    const std::string card = folder + "/volumes/KAVRO_CAM";
    const std::string dcim = card + "/DCIM/100KAVRO";
    std::error_code ec;
    fs::create_directories(media, ec);
    fs::create_directories(dcim, ec);
    // The error codes above are not read; what counts is that both folders exist now, whoever made
    // them.
    if (!fs::is_directory(media) || !fs::is_directory(dcim)) {
        return kDemoNoFolder;
    }
    // Taken after the folders, since the lock file lies in one of them, and before the first
    // exists() test, so that a host that waited sees the finished files. It is held until the
    // function returns.
    const FolderLock lock(folder);
    if (!lock.held()) {
        return kDemoNoFolder;
    }
    struct Item {
        std::string path;
        std::vector<std::string> args;
    };
    // These lists hold inputs and encoding options only; ffmpeg() adds the output path. The lavfi
    // sources generate picture and sound, so no input files are needed.
    const std::vector<std::string> clip{
        "-f",        "lavfi",     "-i",        "testsrc2=size=1280x720:rate=30:duration=4",
        "-f",        "lavfi",     "-i",        "sine=frequency=440:duration=4",
        "-c:v",      "libx264",   "-pix_fmt",  "yuv420p",
        "-preset",   "veryfast",  "-c:a",      "aac",
        "-shortest", "-movflags", "+faststart"};
    const std::vector<std::string> photo{"-f", "lavfi", "-i", "mandelbrot=size=1600x1200", "-frames:v", "1"};
    const std::vector<std::string> cardClip{
        "-f",      "lavfi",   "-i",      "smptehdbars=size=1920x1080:rate=30:duration=3", "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-preset", "veryfast"};
    const std::vector<Item> items{{media + "/Demo_Clip_0001.mp4", clip},
                                  {media + "/Demo_Photo_0001.jpg", photo},
                                  {dcim + "/KAV00001.MP4", cardClip},
                                  {dcim + "/KAV00002.JPG", photo}};
    // ffmpeg is looked up only when a file is missing, so a folder that is already complete can be
    // seeded again without it.
    bool missing = false;
    for (const Item& item : items) {
        missing = missing || !fs::exists(item.path);
    }
    if (missing) {
        const std::string program = FindOnPath("ffmpeg");
        if (program.empty()) {
            return kDemoNoFfmpeg;
        }
        for (const Item& item : items) {
            // Finished files are skipped, so a run after a failure goes on with the file that
            // failed.
            if (!fs::exists(item.path) && !ffmpeg(program, item.args, item.path)) {
                return kDemoMediaFailed;
            }
        }
    }
    // The ride, with the camera's telemetry.
    const std::string ride = media + "/" + kDemoRideClip;
    // Kept out of items because WriteDemoRide() makes it and not an argument list; the manifest
    // therefore adds its path separately.
    if (!fs::exists(ride)) {
        const std::string program = FindOnPath("ffmpeg");
        if (program.empty()) {
            return kDemoNoFfmpeg;
        }
        if (!WriteDemoRide(program, ride)) {
            return kDemoMediaFailed;
        }
    }
    // A click track at 120 beats a minute with its template, as the music
    // stand-in reads them.
    const std::string music = folder + "/music";
    fs::create_directories(music, ec);
    const std::string song = music + "/Demo_Click_120.m4a";
    if (!fs::exists(song)) {
        const std::string program = FindOnPath("ffmpeg");
        if (program.empty()) {
            return kDemoNoFfmpeg;
        }
        // Gives a 10 ms burst of a 1 kHz tone every 0.5 s from 0.1 s on: 0.1, 0.6, up to 19.6,
        // which is 40 clicks in 20 s. The backslashes keep the commas inside the expression, where
        // the filter syntax would otherwise split it.
        const std::vector<std::string> click{
            "-f",   "lavfi",
            "-i",   "aevalsrc=if(gte(t\\,0.1)*lt(mod(t-0.1\\,0.5)\\,0.01)\\,0.9*sin(2*PI*1000*t)\\,0):s=44100:d=20",
            "-c:a", "aac"};
        if (!ffmpeg(program, click, song)) {
            return kDemoMediaFailed;
        }
    }
    // The song data as the storyteller reads it: one 20 s track whose mark
    // lists put n moments (1 to 10) on beats spread over the track.
    QJsonArray marks;
    for (int n = 1; n <= 10; ++n) {
        QJsonArray list;
        for (int m = 0; m < n; ++m) {
            // The integer division picks one of the 40 clicks, so the 0.1 and 0.5 must match the
            // click expression. For n = 3 the clicks are 0, 13 and 26, at 0.1, 6.6 and 13.1 s; the
            // latest mark, for n = 10, is click 36 at 18.1 s.
            list.append(QJsonObject{{QStringLiteral("music_seconds"), 0.1 + 0.5 * (m * 40 / n)}});
        }
        marks.append(list);
    }
    const QJsonObject track{{QStringLiteral("music_source_file_short_name"), QStringLiteral("Demo_Click_120.m4a")},
                            {QStringLiteral("duration_seconds"), 20},
                            {QStringLiteral("marks"), marks}};
    const QJsonObject songTemplate{
        {QStringLiteral("beats_per_minute"), 120},
        {QStringLiteral("music_title"), QJsonObject{{QStringLiteral("en"), QStringLiteral("Demo Click")}}},
        {QStringLiteral("tracks"), QJsonArray{track}}};
    // The file and template names must equal those written to the music folder, and default_song
    // in the catalogue must equal this id.
    const QJsonObject songRecord{{QStringLiteral("id"), 1},
                                 {QStringLiteral("title"), QStringLiteral("Demo Click")},
                                 {QStringLiteral("song_guid"), QStringLiteral("demo-click-120")},
                                 {QStringLiteral("durations"), QJsonArray{20}},
                                 {QStringLiteral("file"), QStringLiteral("Demo_Click_120.m4a")},
                                 {QStringLiteral("template"), QStringLiteral("Demo_Click_120.json")}};
    const QJsonObject catalog{{QStringLiteral("songs"), QJsonArray{songRecord}},
                              {QStringLiteral("default_song"), 1},
                              {QStringLiteral("outros"), QJsonArray{}}};
    // The template is written before the catalogue that refers to it. QSaveFile replaces the old
    // file only at commit(), so a reader does not meet a partly written one.
    for (const auto& file : {std::make_pair(music + "/Demo_Click_120.json", songTemplate),
                             std::make_pair(music + "/music.json", catalog)}) {
        QSaveFile out(QString::fromStdString(file.first));
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(file.second).toJson()) < 0 || !out.commit()) {
            return kDemoNoFolder;
        }
    }
    // The card's camera, as the device stand-in reads it. A card seeded
    // before keeps its file: the camera notes a firmware update there.
    const QJsonObject camera{{QStringLiteral("model"), QStringLiteral("Kavro Trail 4")},
                             {QStringLiteral("firmware"), QStringLiteral("1.0.0")},
                             {QStringLiteral("serial"), QStringLiteral("KAV0000DEMO1")}};
    fs::create_directories(card + "/MISC", ec);
    const std::string versionFile = card + "/MISC/version.txt";
    if (!fs::exists(versionFile)) {
        QSaveFile version(QString::fromStdString(versionFile));
        if (!version.open(QIODevice::WriteOnly) || version.write(QJsonDocument(camera).toJson()) < 0 ||
            !version.commit()) {
            return kDemoNoFolder;
        }
    }
    // A newer firmware for the camera's model: its image in the folder and
    // the catalogue that offers it, as the device stand-in reads them.
    const std::string firmware = folder + "/firmware";
    fs::create_directories(firmware, ec);
    const std::string image = firmware + "/" + kDemoFirmwareImage;
    std::string bytes = "KAVRO-FIRMWARE\nmodel=Kavro Trail 4\nversion=" + std::string(kDemoFirmwareVersion) + "\n";
    // The filler is the same in every run: it begins 7, 138, 13 and repeats after 256 bytes, as
    // 131 is odd.
    for (int i = 0; i < 4096; ++i) {
        bytes += static_cast<char>((i * 131 + 7) & 0xFF);
    }
    const QJsonObject release{
        {QStringLiteral("version"), QString::fromLatin1(kDemoFirmwareVersion)},
        {QStringLiteral("critical"), false},
        {QStringLiteral("notes"), QStringLiteral("<h3>What's new</h3><p>Steadier GPS fixes and longer clips.</p>")},
        {QStringLiteral("date"), QStringLiteral("20261201")},
        {QStringLiteral("license"),
         QStringLiteral("<p>Demonstration firmware, for this application's demonstration only.</p>")},
        {QStringLiteral("update_url"), QString::fromStdString("file://" + image)}};
    // The key is read from the camera object, so the catalogue entry and the camera's model cannot
    // drift apart.
    const QJsonObject catalogue{{camera[QStringLiteral("model")].toString(), release}};
    // The image goes first, so a new catalogue is not in place before the image it offers.
    for (const auto& file : {std::make_pair(image, QByteArray::fromStdString(bytes)),
                             std::make_pair(firmware + "/catalogue.json", QJsonDocument(catalogue).toJson())}) {
        QSaveFile written(QString::fromStdString(file.first));
        if (!written.open(QIODevice::WriteOnly) || written.write(file.second) < 0 || !written.commit()) {
            return kDemoNoFolder;
        }
    }
    QJsonObject account{{QStringLiteral("email"), QString::fromLatin1(kDemoEmail)},
                        {QStringLiteral("firstName"), QString::fromLatin1(kDemoFirstName)},
                        {QStringLiteral("lastName"), QString::fromLatin1(kDemoLastName)},
                        {QStringLiteral("password"), QString::fromLatin1(kDemoPassword)}};
    // Lists the watch folder's media and the card's files together, with the ride last; the click
    // track is not among them.
    QJsonArray files;
    for (const Item& item : items) {
        files.append(QString::fromStdString(item.path));
    }
    files.append(QString::fromStdString(ride));
    QJsonObject manifest{{QStringLiteral("watchFolder"), QString::fromStdString(media)},
                         {QStringLiteral("cameraVolume"), QString::fromStdString(card)},
                         {QStringLiteral("camera"), camera},
                         {QStringLiteral("cameraName"), QStringLiteral("KAVRO_CAM")},
                         {QStringLiteral("media"), files},
                         {QStringLiteral("account"), account}};
    // It holds the password: the user's alone before it is in place.
    QSaveFile out(QString::fromStdString(folder + "/demo.json"));
    // The conditions run from left to right, so the permissions are narrowed before the first byte
    // of the manifest is written.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(QJsonDocument(manifest).toJson()) < 0 || !out.commit()) {
        return kDemoNoFolder;
    }
    return kDemoSuccess;
}

// The paths must match what SeedDemo() writes. The volumes argument names the parent of KAVRO_CAM
// and not the card itself.
std::map<std::string, std::vector<std::string>> DemoServiceWords(const std::string& folder) {
    return {{"", {"--demo-folder=" + folder}},
            {"device",
             {"--volumes-dir=" + folder + "/volumes", "--firmware-catalogue=" + folder + "/firmware/catalogue.json"}},
            {"identity", {"--demo-account=" + folder + "/demo.json"}},
            {"music", {"--material=" + folder + "/music"}}};
}

// Announces the same media folder that the manifest gives as watchFolder. Returns: 0 when
// publish() returns 0, and 1 for any other result, so its error code is not passed on.
int AnnounceDemoWatchFolder(PVMsgBus& bus, const std::string& folder) {
    PVMessageBus::MediaFolderService::PVAddWatchFolderMsg add;
    add.SetWatchFolder(KavroFileURIObj::CreateKavroFileURI(folder + "/media", nullptr));
    add.SetSender(bus.getClientId());
    PVMsgBusMessage message(add.SerializeAsString(), 2, 1);
    return bus.publish(add.Topic(), message, nullptr) == 0 ? 0 : 1;
}

}  // namespace kavro::host
