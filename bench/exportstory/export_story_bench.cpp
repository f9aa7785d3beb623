// Saves a story of 1920 x 1080 moments at 29.97 frames per second (4, 12
// and 24 moments, 2 minutes in all; "--seconds=N" for a shorter story,
// "--moments=a,b,..." for other counts) with the exporter stand-in on a real
// broker: each moment a stretch of one of four ffmpeg-made clips with
// sound, mixed under a music track. In the same run ffmpeg cuts the same
// moments in one filter graph. Prints, for each, the peak of the summed
// resident memory of its process tree (sampled every 20 ms), the time and
// the processor time of the tree (which a loaded machine changes less),
// with the machine's load before each story and after the last.
// "--exporter=NAME=PATH" (again for more) saves with other builds of the
// stand-in in the same run, each in a column of its own, in place of the
// one built beside this benchmark.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "WorkerTestSupport.h"
#include "kavro/json/cJSON.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

extern char** environ;

namespace {

namespace T = kavro::testing;

const int kClips = 4;
const char kRate[] = "30000/1001";

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The summed resident memory in bytes of `root` and every process below it.
long long treeResident(pid_t root) {
    std::map<pid_t, pid_t> parents;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    while (dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        parents[pid] = parent;
    }
    closedir(proc);
    long long total = 0;
    const long page = sysconf(_SC_PAGESIZE);
    for (const auto& p : parents) {
        pid_t at = p.first;
        while (at > 1 && at != root) {
            const auto up = parents.find(at);
            at = up == parents.end() ? 0 : up->second;
        }
        if (at != root) {
            continue;
        }
        std::ifstream statm("/proc/" + std::to_string(p.first) + "/statm");
        long long size = 0, resident = 0;
        statm >> size >> resident;
        total += resident * page;
    }
    return total;
}

// Samples the tree below `root` until `done`. Returns: the peak.
class PeakSampler {
public:
    void start(pid_t root) {
        mThread = std::thread([this, root] {
            while (!mDone) {
                mPeak = std::max(mPeak.load(), treeResident(root));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    long long stop() {
        mDone = true;
        mThread.join();
        return mPeak;
    }

private:
    std::atomic<bool> mDone{false};
    std::atomic<long long> mPeak{0};
    std::thread mThread;
};

struct Moment {
    std::string clip;
    double start = 0, duration = 0;
};

std::string storyDescription(const std::vector<Moment>& moments, const std::string& music, double seconds,
                             const std::string& output) {
    std::string entries;
    for (const Moment& m : moments) {
        entries += (entries.empty() ? "" : ",") + std::string(R"({"version":1,"type":"video","file_path":")") +
                   m.clip + R"(","point_in_seconds":)" + workertest::number(m.start) +
                   R"(,"playback_duration_seconds":)" + workertest::number(m.duration) + "}";
    }
    return R"({"version":1,"playlist":{"version":1,"video_tracks":{"0":{"version":1,"entries":[)" + entries +
           R"(]}},"audio_tracks":{"0":{"version":1,"entries":[{"version":1,"type":"audio","file_path":")" + music +
           R"(","point_in_seconds":0,"playback_duration_seconds":)" + workertest::number(seconds) +
           R"(}]}}},"export_preset":{"version":1,"width":1920,"height":1080,"frame_rate":1001,"frame_scale":30000,)"
           R"("export_format":"mp4","export_format_properties":{"version":1,"video_bit_rate":20000000,)"
           R"("audio_bit_rate":192000}},"export_file_path":")" +
           output + R"("})";
}

// ffmpeg alone on the same cut list: every moment an input of one graph.
std::vector<std::string> ffmpegDirect(const std::vector<Moment>& moments, const std::string& music, double seconds,
                                      const std::string& output) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    std::string graph, joined;
    double begin = 0;
    const double rate = 30000.0 / 1001;
    for (size_t i = 0; i < moments.size(); ++i) {
        args.insert(args.end(), {"-ss", workertest::number(moments[i].start), "-t",
                                 workertest::number(moments[i].duration + 0.1), "-i", moments[i].clip});
        const long long frames =
            std::llround((begin + moments[i].duration) * rate) - std::llround(begin * rate);
        begin += moments[i].duration;
        const std::string n = std::to_string(i);
        graph += "[" + n + ":v:0]fps=" + kRate + ",scale=1920:1080,trim=end_frame=" + std::to_string(frames) +
                 ",setpts=PTS-STARTPTS[v" + n + "];[" + n + ":a:0]apad,atrim=end=" +
                 workertest::number(double(frames) / rate) + ",asetpts=PTS-STARTPTS[a" + n + "];";
        joined += "[v" + n + "][a" + n + "]";
    }
    args.insert(args.end(), {"-t", workertest::number(seconds), "-i", music});
    graph += joined + "concat=n=" + std::to_string(moments.size()) + ":v=1:a=1[v][clips];[" +
             std::to_string(moments.size()) + ":a:0][clips]amix=inputs=2:duration=longest:normalize=0[a]";
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-map", "[a]", "-c:v", "libx264", "-preset",
                             "veryfast", "-pix_fmt", "yuv420p", "-b:v", "20000000", "-c:a", "aac", "-b:a", "192000",
                             "-f", "mp4", output});
    return args;
}

struct Figures {
    bool ok = false;
    double seconds = 0;
    double processor = 0;  // seconds
    long long peak = 0;
};

// The processor time (user and system) of the children waited for so far.
double childrenProcessor() {
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Figures runDirect(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> words = args;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    const auto begun = std::chrono::steady_clock::now();
    const double processor = childrenProcessor();
    pid_t pid = -1;
    Figures f;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return f;
    }
    PeakSampler sampler;
    sampler.start(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    f.peak = sampler.stop();
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    f.processor = childrenProcessor() - processor;
    return f;
}

Figures runService(const std::string& program, const std::string& description, const std::string& id) {
    Figures f;
    T::MosquittoBroker broker;
    bustest::MqttObserver peer{broker.port()};
    if (!broker.running() || !peer.ok() || !peer.subscribe("kavro/exporter_worker/#")) {
        return f;
    }
    const double processor = childrenProcessor();
    kavro::services::testing::ServiceProcess service(program, broker.port());
    if (!service.started() || !workertest::workerPresent(peer)) {
        return f;
    }
    PeakSampler sampler;
    sampler.start(service.pid());
    const auto begun = std::chrono::steady_clock::now();
    const std::string nul(1, '\0');
    peer.publish(workertest::jobTopic(id, "command/doWork"),
                 R"({"msgGUID":"Worker::PVMsgDoWork","sender":"player","payload":)" + workertest::jsonString(description) + "}" + nul,
                 2, true);
    int status = -1;
    T::eventually(
        [&] {
            for (const auto& r : peer.matching(workertest::jobTopic(id, "status/jobStatus"))) {
                cJSON* root = cJSON_Parse(r.payload.c_str());
                const cJSON* value = cJSON_GetObjectItem(root, "jobStatus");
                if (value != nullptr && value->valueint != 2) {
                    status = value->valueint;
                }
                cJSON_Delete(root);
            }
            return status >= 0;
        },
        3600 * 1000);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    f.peak = sampler.stop();
    f.ok = status == 0;
    service.hangUp();
    service.waitForExit();
    f.processor = childrenProcessor() - processor;  // the service waits for its ffmpegs
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 120;
    std::vector<int> counts = {4, 12, 24};
    std::vector<std::pair<std::string, std::string>> exporters;  // (name, program)
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t named = a.find('=', 11);
        if (a.rfind("--exporter=", 0) == 0 && named != std::string::npos) {
            exporters.emplace_back(a.substr(11, named - 11), a.substr(named + 1));
        } else if (a.rfind("--seconds=", 0) == 0) {
            seconds = std::max(2.0, atof(a.c_str() + 10));
        } else if (a.rfind("--moments=", 0) == 0) {
            counts.clear();
            std::istringstream list(a.substr(10));
            std::string n;
            while (std::getline(list, n, ',')) {
                counts.push_back(std::max(1, atoi(n.c_str())));
            }
        }
    }
    if (exporters.empty()) {
        exporters.emplace_back("saved", EXPORTER_SERVICE);
    }
    T::TempDir dir;
    // Each clip holds the longest moment asked for and two seconds more.
    const double longest = seconds / *std::min_element(counts.begin(), counts.end()) + 2;
    std::vector<std::string> clips;
    for (int c = 0; c < kClips; ++c) {
        clips.push_back(dir.file("clip" + std::to_string(c) + ".mp4"));
        if (!T::ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=1920x1080:rate=") + kRate, "-f", "lavfi",
                        "-i", "sine=frequency=" + std::to_string(300 + 100 * c) + ":sample_rate=48000", "-t",
                        workertest::number(longest), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                        "yuv420p", "-c:a", "aac", clips.back()})) {
            std::fprintf(stderr, "ffmpeg cannot make the clips\n");
            return 1;
        }
    }
    const std::string music = dir.file("music.m4a");
    if (!T::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=48000", "-t", workertest::number(seconds),
                    "-c:a", "aac", music})) {
        std::fprintf(stderr, "ffmpeg cannot make the music\n");
        return 1;
    }
    std::printf("story of %.0f s at 1920x1080, 29.97 fps\n%8s", seconds, "moments");
    for (const auto& e : exporters) {
        std::printf(" %9s MB %6s s %4s cpu s", e.first.c_str(), e.first.c_str(), e.first.c_str());
    }
    std::printf(" %9s MB %6s s %4s cpu s  load before\n", "ffmpeg", "ffmpeg", "ffmpeg");
    int failures = 0;
    for (int n : counts) {
        std::vector<Moment> moments;
        for (int i = 0; i < n; ++i) {
            moments.push_back({clips[i % kClips], 0.5 * (i / kClips % 3), seconds / n});
        }
        const std::string load = loadAverage();
        std::printf("%8d", n);
        for (size_t e = 0; e < exporters.size(); ++e) {
            const std::string id = "S" + std::to_string(n) + "-" + std::to_string(e);
            const std::string saved = dir.file(id + ".mp4");
            const Figures ours = runService(exporters[e].second, storyDescription(moments, music, seconds, saved), id);
            failures += !ours.ok;
            std::printf(" %12.0f %8.1f %10.0f%s", ours.peak / 1e6, ours.seconds, ours.processor, ours.ok ? "" : "!");
            std::fflush(stdout);
            unlink(saved.c_str());
        }
        const std::string direct = dir.file("S" + std::to_string(n) + "-ffmpeg.mp4");
        const Figures theirs = runDirect(ffmpegDirect(moments, music, seconds, direct));
        failures += !theirs.ok;
        std::printf(" %12.0f %8.1f %10.0f%s  %s\n", theirs.peak / 1e6, theirs.seconds, theirs.processor,
                    theirs.ok ? "" : "!", load.c_str());
        std::fflush(stdout);
        unlink(direct.c_str());
    }
    std::printf("load after: %s%s\n", loadAverage().c_str(), failures == 0 ? "" : " (\"!\": a save failed)");
    return failures == 0 ? 0 : 1;
}
