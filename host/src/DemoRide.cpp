/*
 * Builds the demonstration clip in three steps: ffmpeg encodes a test picture with a sine tone,
 * writeTelemetry() writes a second movie that holds just the telemetry samples, and the movie
 * library merges both into a third file, which is renamed to the target. The telemetry follows
 * DemoRideAt(), whose positions sample() packs into nested big-endian records. The intermediate
 * files are made beside the target by TemporaryBeside(), so that the final rename stays on one
 * file system, and they are removed on success and on failure alike.
 */
#include "DemoRide.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "kavro/quicktime/QuickTime64MovieWriting.h"
#include "kavro/quicktime/QuickTimeFileWriter.h"

namespace kavro::host {

namespace fs = std::filesystem;

namespace {

constexpr int kGpsRate = 10;
constexpr int kAccelerometerRate = 50;
// One degree of latitude on a sphere of 6371 km radius: 6371000 * pi / 180 = 111195. A degree of
// longitude is shorter by the cosine of the latitude.
constexpr double kMetresPerDegree = 111195.0;
constexpr double kGravity = 9.81;

// Fills the string from its last byte backwards with the low width bytes of value. Higher bits are
// dropped and negative numbers come out in two's complement; bigEndian(300, 2) gives the bytes 01
// 2C.
std::string bigEndian(int64_t value, unsigned width) {
    std::string bytes(width, '\0');
    for (unsigned i = 0; i < width; ++i) {
        bytes[width - 1 - i] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// One telemetry record: its key, type letter, structure size and repeat
// count, then its data padded to a multiple of 4 bytes.
std::string record(const char* key, char type, int structSize, int repeat, const std::string& data) {
    // The header takes 8 bytes (4 + 1 + 1 + 2), so key needs at least four characters, structSize
    // must fit one byte and repeat 16 bits. Both sizes describe the data before padding.
    std::string bytes = std::string(key, 4) + type + static_cast<char>(structSize) + bigEndian(repeat, 2) + data;
    // The outer modulo keeps aligned data from gaining four more bytes: 13 bytes get (4 - 1) % 4 =
    // 3 zeros, 20 bytes get none.
    bytes.append((4 - data.size() % 4) % 4, '\0');
    return bytes;
}

// With a structure size of 1 the repeat count is the byte length of the nested records, which
// therefore has to stay below 65536; a whole sample here is 696 bytes.
std::string container(const char* key, const std::string& records) {
    return record(key, '\0', 1, static_cast<int>(records.size()), records);
}

std::string values(const std::vector<int64_t>& numbers, unsigned width) {
    std::string bytes;
    for (int64_t n : numbers) {
        bytes += bigEndian(n, width);
    }
    return bytes;
}

// Second i of the ride: the camera's device record with its GPS and
// accelerometer streams.
std::string sample(int i) {
    std::vector<int64_t> fixes;
    for (int j = 0; j < kGpsRate; ++j) {
        const DemoRideFix f = DemoRideAt(i + static_cast<double>(j) / kGpsRate);
        // The factors must match the SCAL record of the GPS stream, in the same order: latitude
        // 46.55 becomes 46550000, altitude 1000 m becomes 10000, and the speed of 12 m/s becomes
        // 12000 and then 1200.
        fixes.insert(fixes.end(),
                     {std::llround(f.latitude * 1e6), std::llround(f.longitude * 1e6), std::llround(f.altitude * 10),
                      std::llround(f.speed * 1000), std::llround(f.speed * 100)});
    }
    // The turn's pull towards the centre, sideways to the camera, and
    // gravity, in 0.01 m/s2.
    std::vector<int64_t> motion;
    // Speed squared over radius: 144 / 120 = 1.2 m/s2, stored as 120 to go with the stream's scale
    // of 100.
    const int64_t sideways = std::llround(kDemoRideSpeed * kDemoRideSpeed / kDemoRideRadius * 100);
    for (int j = 0; j < kAccelerometerRate; ++j) {
        motion.insert(motion.end(), {std::llround(kGravity * 100), sideways, 0});
    }
    // The unit text holds zero bytes, at which a plain C string would end, so its length is given:
    // five units of 4 bytes. The fixes are 10 structures of 20 bytes, five 4-byte numbers each.
    const std::string gps = record("STNM", 'c', 1, 3, "GPS") + record("GPSF", 'L', 4, 1, bigEndian(3, 4)) +
                            record("GPSP", 'S', 2, 1, bigEndian(300, 2)) +
                            record("UNIT", 'c', 4, 5, std::string("deg\0deg\0m\0\0\0m/s\0m/s\0", 20)) +
                            record("SCAL", 'l', 4, 5, values({1000000, 1000000, 10, 1000, 100}, 4)) +
                            record("GPS5", 'l', 20, kGpsRate, values(fixes, 4));
    const std::string accelerometer = record("STNM", 'c', 1, 13, "Accelerometer") +
                                      record("SCAL", 's', 2, 1, bigEndian(100, 2)) +
                                      record("ACCL", 's', 6, kAccelerometerRate, values(motion, 2));
    return container("DEVC", record("DVID", 'L', 4, 1, bigEndian(1, 4)) + record("DVNM", 'c', 1, 6, "Camera") +
                                 container("STRM", gps) + container("STRM", accelerometer));
}

// A telemetry-only movie of the ride, one sample a second.
bool writeTelemetry(const std::string& path) {
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        return false;
    }
    std::vector<std::string> samples;
    for (int i = 0; i < kDemoRideSeconds; ++i) {
        samples.push_back(sample(i));
    }
    bool ok = true;
    {
        // The writer works on stream, so this block ends its life before the stream is closed
        // below.
        CGIBinWriter<StdOutFileWriter> writer(nullptr, stream);
        ok = writer.Create(nullptr) == 0 && writer.PrepareWriterForKavroMetadataTelemetry(1000, 1000, 0, 1000) == 0;
        // Room for the file head and the movie atom with its ten samples' tables.
        const uint64_t head = 8192;
        // The sample tables go out before the samples, so each offset is worked out in advance
        // from the sizes: the first sample is at 8192, the second at 8192 + 696 = 8888. The
        // samples must later be written in this same order and without gaps.
        uint64_t at = head;
        for (const std::string& s : samples) {
            ok = ok && writer.SetKavroMetadataTelemetrySampleRetrievalInformation(at, static_cast<uint32_t>(s.size()),
                                                                                  0) == 0;
            at += s.size();
        }
        ok = ok && writer.FinalizeMoovAtom(0, 0, 0) == 0 &&
             writer.WriteFtypToMdatPrefix(at - head, head, 0, nullptr) == 0;
        for (const std::string& s : samples) {
            QuickTimeMediaSampleBuffer buffer;
            ok = ok && buffer.Alloc(s.size(), 0, 1) == 0 && buffer.WriteBytes(s.data(), s.size()) == 0 &&
                 buffer.Seek(0, 0) == 0 && writer.WriteKavroMetadataTelemetrySample(buffer, 0) == 0;
        }
        // Close() stands on the left so that it runs even after an earlier step has failed;
        // fclose() below is placed first for the same reason, and its own failure counts too.
        ok = writer.Close() == 0 && ok;
    }
    return std::fclose(stream) == 0 && ok;
}

}  // namespace

DemoRideFix DemoRideAt(double t) {
    const double angle = kDemoRideSpeed * t / kDemoRideRadius;
    const double north = kDemoRideRadius * std::sin(angle);
    const double east = kDemoRideRadius * std::cos(angle);
    return {kDemoRideLatitude + north / kMetresPerDegree,
            kDemoRideLongitude + east / (kMetresPerDegree * std::cos(kDemoRideLatitude * M_PI / 180)), 1000.0 + t,
            kDemoRideSpeed};
}

bool RunFfmpeg(const std::string& program, std::vector<std::string> items) {
    // The -y is needed because the output already exists as the empty file made by
    // TemporaryBeside().
    items.insert(items.begin(), {program, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    // The pointers lead into the strings of items, so they are taken after the insert, which moves
    // the strings. Building the list before fork() leaves the child only plain system calls to
    // make.
    std::vector<char*> argv;
    for (std::string& item : items) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
        }
        // execv() does not search PATH, so program must be a path. Standard error is left as it
        // is, and ffmpeg's error messages still appear there.
        execv(program.c_str(), argv.data());
        // Reached only when execv() fails. _exit() skips the exit handlers and stdio buffers
        // copied from the parent, and the 127 makes the parent return false.
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string TemporaryBeside(const std::string& out, const std::string& suffix) {
    const fs::path target(out);
    // For "/d/ride.mov" and ".part.mov" the pattern is "/d/.ride.mov.XXXXXX.part.mov". mkstemps()
    // replaces the X's in place and creates the file, so the name is taken from then on.
    std::string name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX" + suffix)).string();
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return std::string();
    }
    close(fd);
    return name;
}

bool WriteDemoRide(const std::string& program, const std::string& out) {
    const std::string video = TemporaryBeside(out, ".video.mp4");
    const std::string telemetry = TemporaryBeside(out, ".telemetry.mov");
    const std::string merged = TemporaryBeside(out, ".part.mov");
    // Whole sound packets of 1024 samples at 48 kHz, as the merge takes them.
    const std::string seconds = std::to_string(kDemoRideSeconds) + ".24";
    // The picture is made from RGB with the BT.601 matrix (ffmpeg's own, and
    // the one the engine decodes with), and its colour description, in the
    // stream and in the colour atom the merge carries over, says so.
    // clang-format off
    const std::vector<std::string> encode = {
        "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30000/1001",
        "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000",
        "-t", seconds, "-c:v", "libx264", "-pix_fmt", "yuv420p",
        "-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m",
        "-preset", "veryfast", "-g", "30", "-c:a", "aac", "-b:a", "96k", "-timecode", "00:00:00:00",
        video};
    // clang-format on
    bool ok = !video.empty() && !telemetry.empty() && !merged.empty() && RunFfmpeg(program, encode) &&
              writeTelemetry(telemetry) &&
              QuickTime64FileUtilities::MergeFiles(
                  video, telemetry, merged, {QuickTime64FileUtilities::MetadataDonationTelemetry},
                  QuickTime64FileUtilities::MergeFilesFullFileFileOffset,
                  QuickTime64FileUtilities::MergeFilesFullFileFileDuration, nullptr) == 0;
    std::error_code ec;
    // Until this rename out is untouched, so a failed run never leaves half a clip under the final
    // name.
    if (ok) {
        fs::rename(merged, out, ec);
        ok = !ec;
    }
    // After a successful rename merged no longer exists, and removing it does nothing. The result
    // in ok is already settled, so errors here do not change it.
    for (const std::string& file : {video, telemetry, merged}) {
        if (!file.empty()) {
            fs::remove(file, ec);
        }
    }
    return ok;
}

}  // namespace kavro::host
