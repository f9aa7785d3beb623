// Imports an hour of camera telemetry (3,600 one-second samples, each with
// GPS5 at 18 Hz, two 200 Hz three-axis keys of 16-bit values, a time stamp
// and a precision reading) from a raw stream file and from a movie written
// by the movie-file library, then walks the same records with a plain loop
// that decodes the values into arrays, and prints both ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/quicktime/ByteOrder.h"
#include "kavro/quicktime/QuickTimeFileWriter.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/PVMFFileSource.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"

namespace {

using namespace Kinetra;

// Sample(), Data() and PlainLoop's marker count all work in steps of one second, so these three
// constants fix the row counts: 3,600 x 18 = 64,800 GPS fixes and 3,600 x 200 = 720,000 rows for
// each motion key.
constexpr int kSeconds = 3600;
constexpr int kGpsRate = 18;
constexpr int kImuRate = 200;

std::string BigEndian(uint64_t value, unsigned width) {
    std::string bytes(width, '\0');
    QuickTimeByteOrder::PutBigEndian(bytes, 0, value, width);
    return bytes;
}

// Eight header bytes come first: the four-character code, the type, the structure size and a
// big-endian 16-bit repeat count. The payload follows, zero-filled to a multiple of four. A reader
// gets the payload's length from structSize x repeat, so that product must equal data.size()
// before filling. A 2-byte GPSP reading gets 2 filler bytes and takes 12 in all; a payload already
// on a multiple of four gets none.
std::string Record(const char* code, char type, uint8_t structSize, uint16_t repeat, const std::string& data) {
    std::string bytes = std::string(code, 4) + type + static_cast<char>(structSize) + BigEndian(repeat, 2) + data;
    bytes.append((4 - data.size() % 4) % 4, '\0');
    return bytes;
}

// With a structure size of 1 the repeat count is the nested byte length, which must therefore stay
// within 65,535. Sample()'s outer container holds 2,912 bytes: 16 for the name, 440 for the GPS
// stream and 1,228 for each motion stream.
std::string Container(const char* code, const std::string& records) {
    return Record(code, '\0', 1, static_cast<uint16_t>(records.size()), records);
}

std::string Sample(int second) {
    std::string fixes, motion;
    for (int j = 0; j < kGpsRate; ++j) {
        // The values are integers before scaling; the five SCAL divisors below belong to them in
        // this order. The first fix of second 0 decodes to 37.7749, -122.4194, 12, 1.5 and 3.
        for (int64_t v : {377749000 + second * 100 + j, -1224194000 - second * 90 - j, 12000 + j, 1500, 300}) {
            fixes += BigEndian(static_cast<uint64_t>(v), 4);
        }
    }
    for (int j = 0; j < kImuRate; ++j) {
        // Dividing by the ACCL scale of 418 turns 4096 into about 9.8. Both motion keys share
        // these bytes and differ only in their scale.
        for (int64_t v : {j, -j, 4096}) {
            motion += BigEndian(static_cast<uint64_t>(v), 2);
        }
    }
    // Sixteen characters and the terminator. The length must match the structure size of 16 in the
    // GPSU record; second 3599 gives 160102005959.000.
    char stamp[17];
    std::snprintf(stamp, sizeof stamp, "1601%02d%02d%02d%02d.000", 2 + second / 86400, second / 3600 % 24,
                  second / 60 % 60, second % 60);
    // Each SCAL record stands directly before the record it scales, because PlainLoop drops its
    // scales after the next data record. GPSP precedes SCAL and so stays unscaled.
    const std::string gps = Record("GPSU", 'U', 16, 1, stamp) + Record("GPSP", 'S', 2, 1, BigEndian(400, 2)) +
                            Record("SCAL", 'l', 4, 5,
                                   BigEndian(10000000, 4) + BigEndian(10000000, 4) + BigEndian(1000, 4) +
                                       BigEndian(1000, 4) + BigEndian(100, 4)) +
                            Record("GPS5", 'l', 20, kGpsRate, fixes);
    const std::string accl = Record("SCAL", 's', 2, 1, BigEndian(418, 2)) + Record("ACCL", 's', 6, kImuRate, motion);
    const std::string gyro = Record("SCAL", 's', 2, 1, BigEndian(3755, 2)) + Record("GYRO", 's', 6, kImuRate, motion);
    return Container("DEVC", Record("DVNM", 'c', 1, 6, "Camera") + Container("STRM", gps) + Container("STRM", accl) +
                                 Container("STRM", gyro));
}

struct Files {
    std::string root;  // the folder of the files below, removed at the end
    std::string raw;
    std::string movie;
    // One payload per second, as stored in the movie; the raw file adds a marker record after
    // each.
    std::vector<std::string> samples;
};

// Needs to run once per process, since it appends a profile to the manager singleton; Data() sees
// to that. The order matters: the types file and the data directory come before the enumeration,
// and the enumeration before GetDataType.
void Setup(const std::string& root) {
    mkdir((root + "/Settings").c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // types are enumerated.
    std::ofstream(root + "/Settings/DataTypes.xml")
        << "<DataTypes><Category name=\"Time\"><DataType special=\"RunningTimeSecs\">Time</DataType>"
           "<DataType special=\"Date\">Date</DataType><DataType special=\"TimeOfDay\">Time of Day</DataType></Category>"
           "<Category name=\"Other\"><DataType special=\"Other\">Other</DataType></Category></DataTypes>";
    Settings::ApplicationSettings::getSingleton().setDataDirectory(root);
    DataProfileManager& manager = DataProfileManager::getSingleton();
    manager.EnumerateDataTypes();
    auto profile = std::make_shared<PVMFDataProfile>();
    profile->setDeviceName("Camera");
    for (const char* key : {"Camera:GPS5", "Camera:GPSP", "Camera:GPSU", "Camera:ACCL", "Camera:GYRO"}) {
        profile->getColumnMappings().push_back(
            std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::Contains, false, key),
                                            manager.GetDataType("Other", "Other"), 1));
    }
    manager.getProfiles().push_back(profile);
}

// Goes over the samples twice: first to register offsets and sizes, which the header needs, then
// to write the bytes behind it.
void WriteMovie(const std::string& path, const std::vector<std::string>& samples) {
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream)
        std::abort();
    {
        CGIBinWriter<StdOutFileWriter> writer(nullptr, stream);
        writer.Create(nullptr);
        writer.PrepareWriterForKavroMetadataTelemetry(1000, 1000, 0, 1000);
        // The media bytes are taken to start at 1 MiB, and the same value goes to
        // WriteFtypToMdatPrefix. With samples of 2,920 bytes the first offset is 1,048,576 and the
        // second 1,051,496.
        const uint64_t head = 1 << 20;
        uint64_t at = head;
        for (const std::string& s : samples) {
            writer.SetKavroMetadataTelemetrySampleRetrievalInformation(at, static_cast<uint32_t>(s.size()), 0);
            at += s.size();
        }
        writer.FinalizeMoovAtom(0, 0, 0);
        if (writer.WriteFtypToMdatPrefix(at - head, head, 0, nullptr) != 0)
            std::abort();
        QuickTimeMediaSampleBuffer buffer;
        // Must keep the order of the first pass, or the registered offsets would lead to another
        // second's bytes.
        for (const std::string& s : samples) {
            buffer.Alloc(s.size(), 0, 1);
            buffer.WriteBytes(s.data(), s.size());
            buffer.Seek(0, 0);
            if (writer.WriteKavroMetadataTelemetrySample(buffer, 0) != 0)
                std::abort();
        }
        writer.Close();
    }
    // The inner block has ended the writer's life by now, so it never outlives the stream it
    // writes to.
    std::fclose(stream);
}

// The first call builds the files and later calls return the same object. It stays allocated until
// the process ends, but its paths are only good until main removes the folder.
Files& Data() {
    static Files* files = [] {
        char folder[] = "/tmp/pvmf-bench-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        const std::string root = folder;
        Setup(root);
        auto* f = new Files;
        f->root = root;
        f->raw = root + "/hour.pvmf";
        f->movie = root + "/hour.mov";
        std::string raw;
        for (int s = 0; s < kSeconds; ++s) {
            f->samples.push_back(Sample(s));
            // The marker sits outside the DEVC container and tells PlainLoop that a second has
            // ended.
            raw += f->samples.back() + Record("RMRK", 'c', 1, 4, "next");
        }
        std::ofstream(f->raw, std::ios::binary) << raw;
        WriteMovie(f->movie, f->samples);
        return f;
    }();
    return *files;
}

// The source is a factory because each iteration needs a fresh importer and source; making and
// destroying both is part of the measured time. Rows add up over all iterations, as
// SetItemsProcessed expects a total.
void Import(benchmark::State& state, const std::function<std::shared_ptr<TelemetrySource>()>& source) {
    int64_t rows = 0;
    for (auto _ : state) {
        PVMFImporter importer(source());
        importer.BeginImport();
        for (const auto& stream : importer.GetTelemetryStreams())
            rows += stream->getRowCount();
    }
    state.SetItemsProcessed(rows);
}

void ImportRaw(benchmark::State& state) {
    // main has already called Data(), so building the files does not fall into the timed loop.
    Import(state, [] { return std::make_shared<PVMFFileSource>(Data().raw); });
}

void ImportMovie(benchmark::State& state) {
    Import(state, [] { return std::make_shared<QuicktimeFileSource>(Data().movie); });
}

// The same records from the raw file, walked in one pass: each data record's
// structures decoded, scaled and stored in one array per key. The file's
// bytes and the arrays keep their room from one run to the next, so that the figure is the
// decoding's alone, not the kernel's mapping of fresh pages (which costs a
// virtual machine more than the decoding).
void PlainLoop(benchmark::State& state) {
    const std::string& path = Data().raw;
    int64_t rows = 0;
    std::map<uint32_t, std::vector<double>> arrays;
    std::string bytes;
    for (auto _ : state) {
        // Clearing the vectors but not the map keeps both the keys and the capacity for the next
        // run.
        for (auto& array : arrays)
            array.second.clear();
        // Opening at the end makes tellg() return the file size; the read then needs the seek back
        // to 0.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        bytes.resize(static_cast<size_t>(in.tellg()));
        in.seekg(0);
        in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
        std::vector<double> scales;
        double second = 0;
        // Written as a sum because bytes.size() - 8 would wrap around for an input shorter than
        // one header.
        for (size_t at = 0; at + 8 <= bytes.size();) {
            const uint32_t code = static_cast<uint32_t>(QuickTimeByteOrder::GetBigEndian(p + at, 4));
            const char type = static_cast<char>(p[at + 4]);
            const unsigned structSize = p[at + 5];
            const unsigned repeat = static_cast<unsigned>(QuickTimeByteOrder::GetBigEndian(p + at + 6, 2));
            const size_t size = static_cast<size_t>(structSize) * repeat;
            const uint8_t* data = p + at + 8;
            at += 8;
            // The position is already past the header, so continuing here makes the container's
            // first nested record the next one read. Falling through would skip the whole payload.
            if (code == 0x44455643 || code == 0x5354524D) {  // DEVC, STRM: go inside
                continue;
            }
            if (code == 0x524D524B) {  // RMRK: the next second
                second += 1;
            } else if (code == 0x5343414C) {  // SCAL
                scales.clear();
                const unsigned width = type == 'l' ? 4 : 2;
                for (unsigned i = 0; i < repeat; ++i)
                    scales.push_back(static_cast<double>(
                        static_cast<int32_t>(QuickTimeByteOrder::GetBigEndian(data + i * width, width))));
            } else if (type == 'l' || type == 's' || type == 'S') {
                const unsigned width = type == 'l' ? 4 : 2;
                const unsigned values = structSize / width;
                std::vector<double>& array = arrays[code];
                for (unsigned j = 0; j < repeat; ++j) {
                    // Every row starts with its time, spread evenly over the second: fix 9 of 18
                    // in second 2 gets 2.5. A GPS5 row thus takes six numbers, an ACCL row four.
                    array.push_back(second + static_cast<double>(j) / repeat);
                    for (unsigned k = 0; k < values; ++k) {
                        const uint64_t raw = QuickTimeByteOrder::GetBigEndian(data + (j * values + k) * width, width);
                        // The narrowing casts restore the sign: the bytes FF FB read as 65531 and
                        // become -5 for type 's', while 'S' stays unsigned.
                        double v = type == 'l'   ? static_cast<int32_t>(raw)
                                   : type == 's' ? static_cast<int16_t>(raw)
                                                 : static_cast<double>(raw);
                        // When there are fewer scales than values, the last one serves the rest:
                        // the single 418 divides all three ACCL axes, while GPS5 has one for each
                        // of its five values.
                        if (!scales.empty())
                            v /= scales[k < scales.size() ? k : scales.size() - 1];
                        array.push_back(v);
                    }
                }
                // Counts structures, not single numbers: 1 + 18 + 200 + 200 = 419 for each second
                // of the track.
                rows += repeat;
                scales.clear();
            } else {
                // Text records such as DVNM and GPSU are passed over, and they too end the reach
                // of an earlier SCAL.
                scales.clear();
            }
            // Steps over the filler as well: a size of 2 advances by 4, a size of 1,200 by 1,200.
            at += (size + 3) / 4 * 4;
        }
        benchmark::DoNotOptimize(arrays);
    }
    state.SetItemsProcessed(rows);
}

}  // namespace

int main(int argc, char** argv) {
    // The plain loop first, on a fresh heap; then each import after a
    // warm-up, so that its timed runs meet a warm heap. Each figure is the
    // median of five repetitions.
    Data();
    for (auto* run : {benchmark::RegisterBenchmark("hour/plain loop", PlainLoop),
                      benchmark::RegisterBenchmark("hour/import raw", ImportRaw),
                      benchmark::RegisterBenchmark("hour/import movie", ImportMovie)})
        run->Unit(benchmark::kMillisecond)->MinWarmUpTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
    TimesReporter reporter;
    const int status = RunCollecting(argc, argv, reporter);
    std::error_code ignored;
    // Comes before the status check so that a failed run also removes its folder; the error code
    // argument keeps a failed removal from throwing.
    std::filesystem::remove_all(Data().root, ignored);
    if (status != 0)
        return 1;
    // The names must match the registered ones exactly, as they are the lookup keys. Nothing is
    // printed unless both plain-loop figures are positive, since they are the divisors.
    const double plain = reporter.at("hour/plain loop");
    const double plainCpu = reporter.cpu["hour/plain loop"];
    if (plain > 0 && plainCpu > 0) {
        std::printf(
            "An hour of camera telemetry, import / plain loop (medians; target: within 3):\n"
            "  real time: raw file %.2f, movie %.2f\n  processor time: raw file %.2f, movie %.2f\n",
            reporter.at("hour/import raw") / plain, reporter.at("hour/import movie") / plain,
            reporter.cpu["hour/import raw"] / plainCpu, reporter.cpu["hour/import movie"] / plainCpu);
    }
    return 0;
}
