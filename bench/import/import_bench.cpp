// The demonstration's import against cp. Two cards, each a camera volume
// (DCIM/100KAVRO, MISC/version.txt): "--photos" photos (2000) of 12 KiB of
// random bytes, and one clip of "--clip-mb" MiB (1024). For each card and
// round ("--rounds", 3): the device stand-in, started with the device words
// of the demonstration (DemoServiceWords) on a private broker, offloads the
// card into a fresh import folder, timed from the offload command to its
// end message; then `cp -r` copies the same DCIM folder into another fresh
// folder. Both read the card from the page cache (the fixture has just been
// written), so the figures compare the copying, not the disk's reads.
// Prints the median seconds of each, their ratio and the machine's load.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "CollectingReporter.h"
#include "Demo.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus::DeviceService;
using Clock = std::chrono::steady_clock;
namespace kt = kavro::testing;

long Flag(int argc, char** argv, const char* name, long fallback) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            return std::max(1L, std::strtol(argv[i] + prefix.size(), nullptr, 10));
        }
    }
    return fallback;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A camera volume at folder with serial id; files are written by fill.
bool MakeCard(const std::string& folder, const std::string& id) {
    for (const std::string& f : {folder, folder + "/DCIM", folder + "/DCIM/100KAVRO", folder + "/MISC"}) {
        if (mkdir(f.c_str(), 0755) != 0) {
            return false;
        }
    }
    return kt::writeFile(folder + "/MISC/version.txt", R"({"model":"Kavro Trail 4","firmware":"1.0","serial":")" + id +
                                                           "\"}");
}

std::string RandomBytes(std::mt19937_64& random, size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const uint64_t v = random();
        std::memcpy(&bytes[i], &v, 8);
    }
    return bytes;
}

// The device words of the demonstration, its volumes and catalogue aside
// (the bench gives its own volumes).
std::vector<std::string> DemoDeviceWords() {
    std::vector<std::string> out;
    const auto words = kavro::host::DemoServiceWords("/nonexistent");
    for (const std::string& w : words.at("device")) {
        if (w.rfind("--volumes-dir=", 0) != 0 && w.rfind("--firmware-catalogue=", 0) != 0) {
            out.push_back(w);
        }
    }
    return out;
}

// One offload of the card of serial id below volumes into importDir by the
// device stand-in. Returns: the seconds from the command to the end, or -1
// when it failed (the reason on stderr).
double Import(int port, const std::string& volumes, const std::string& id, const std::string& importDir) {
    bustest::MqttObserver obs(port);
    // The last service's list is retained: it goes, so that the camera counts
    // as ready once this service lists it.
    if (!obs.ok() || !obs.publish("kavro/device/status/connectedDevices", "", 2, true) ||
        !obs.subscribe("kavro/device/#")) {
        std::fprintf(stderr, "import_bench: no observer on the broker\n");
        return -1;
    }
    std::vector<std::string> words{"--volumes-dir", volumes, "--interval-ms", "100", "--import-dir", importDir};
    for (const std::string& w : DemoDeviceWords()) {
        words.push_back(w);
    }
    kavro::services::testing::ServiceProcess service(DEVICE_SERVICE, port, words);
    const auto listedReady = [&] {
        const auto got = obs.matching("kavro/device/status/connectedDevices");
        PVConnectedDevicesMsg list;
        if (got.empty() || !kavro::services::testing::ReadAs(got.back().payload, &list)) {
            return false;
        }
        for (const PVDeviceInfo& d : list.DeviceArray.getVal()) {
            if (d.GetDeviceId() == id && d.GetDeviceState() == "Ready") {
                return true;
            }
        }
        return false;
    };
    const bool ready = service.started() && kt::eventually(listedReady, 60000);
    if (!ready) {
        std::fprintf(stderr, "import_bench: the device stand-in did not list the camera\n");
        return -1;
    }
    PVOffloadAllMsg offload;
    offload.SetDeviceId(id);
    const auto start = Clock::now();
    if (!obs.publish(offload.Topic(), kavro::services::testing::Wire(offload))) {
        return -1;
    }
    const auto done = obs.waitFor("kavro/device/event/offloadFinished", 1, 3600 * 1000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    PVOffloadCompleteMsg end;
    if (done.empty() || !kavro::services::testing::ReadAs(done[0].payload, &end) || end.GetErrorCode() != 0) {
        std::fprintf(stderr, "import_bench: the offload did not end with 0 (%s)\n",
                     done.empty() ? "no end" : std::to_string(end.GetErrorCode()).c_str());
        return -1;
    }
    service.hangUp();
    service.waitForExit(60000);
    return seconds;
}

double Copy(const std::string& from, const std::string& to) {
    const auto start = Clock::now();
    const auto r = kt::run({"cp", "-r", from, to});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r.exitCode == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const long photos = Flag(argc, argv, "photos", 2000);
    const long clipMb = Flag(argc, argv, "clip-mb", 1024);
    const long rounds = Flag(argc, argv, "rounds", 3);
    kt::TempHome home;
    kt::TempDir dir;
    kt::MosquittoBroker broker;
    if (!broker.running() || mkdir(dir.file("volumes").c_str(), 0755) != 0) {
        std::fprintf(stderr, "import_bench: no broker or folder\n");
        return 1;
    }
    std::mt19937_64 random(42);
    struct Card {
        std::string name;
        std::string id;
        std::string label;
    };
    const std::vector<Card> cards{{"PHOTOS", "P1", std::to_string(photos) + " photos of 12 KiB"},
                                  {"CLIP", "C1", "one clip of " + std::to_string(clipMb) + " MiB"}};
    // Only one card is in the volumes folder at a time: the other waits
    // beside it.
    for (const Card& c : cards) {
        if (!MakeCard(dir.file(c.name), c.id)) {
            return 1;
        }
    }
    for (long i = 0; i < photos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/KAV%05ld.JPG", i + 1);
        if (!kt::writeFile(dir.file("PHOTOS/DCIM/100KAVRO") + name, RandomBytes(random, 12 * 1024))) {
            return 1;
        }
    }
    {
        FILE* clip = std::fopen(dir.file("CLIP/DCIM/100KAVRO/KAV00001.MP4").c_str(), "wb");
        const std::string block = RandomBytes(random, 1 << 20);
        for (long i = 0; clip != nullptr && i < clipMb; ++i) {
            std::fwrite(block.data(), 1, block.size(), clip);
            std::fwrite(&i, sizeof i, 1, clip);  // no two blocks alike
        }
        if (clip == nullptr || std::fclose(clip) != 0) {
            return 1;
        }
    }
    std::string words;
    for (const std::string& w : DemoDeviceWords()) {
        words += " " + w;
    }
    std::printf("device words of the demonstration:%s\n", words.empty() ? " (none)" : words.c_str());
    int run = 0;
    for (const Card& c : cards) {
        if (std::rename(dir.file(c.name).c_str(), dir.file("volumes/" + c.name).c_str()) != 0) {
            return 1;
        }
        std::vector<double> imports;
        std::vector<double> copies;
        for (long r = 0; r < rounds; ++r) {
            const std::string into = dir.file("import" + std::to_string(++run));
            const std::string cpInto = dir.file("cp" + std::to_string(run));
            if (mkdir(into.c_str(), 0755) != 0) {
                return 1;
            }
            const double imported = Import(broker.port(), dir.file("volumes"), c.id, into);
            const double copied = Copy(dir.file("volumes/" + c.name + "/DCIM"), cpInto);
            if (imported < 0 || copied < 0) {
                return 1;
            }
            imports.push_back(imported);
            copies.push_back(copied);
            kt::run({"rm", "-rf", into, cpInto});
        }
        const double i = Median(imports);
        const double k = Median(copies);
        std::printf("%-28s import %8.3f s   cp -r %8.3f s   import / cp %6.2f   (medians of %ld rounds)\n",
                    c.label.c_str(), i, k, k > 0 ? i / k : 0.0, rounds);
        if (std::rename(dir.file("volumes/" + c.name).c_str(), dir.file(c.name).c_str()) != 0) {
            return 1;
        }
    }
    std::printf("load averages %s\n", LoadAverages().c_str());
    return 0;
}
