// Parses and prints the same documents with the system's JSON layer and with
// RapidJSON, then prints how many times slower (>1) or faster (<1) the JSON
// layer is for each case.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/json/cJSON.h"

namespace {

// One media record as the media service sends it.
std::string mediaRecord(int i) {
    char buf[512];
    // A record takes a little over 200 bytes, well within the buffer. The ids start above the
    // 32-bit range, and the fraction is padded to three digits: for i = 1234 the duration is
    // 34.234.
    std::snprintf(buf, sizeof buf,
                  "{\"id\":%lld,\"name\":\"GOPR%04d.MP4\",\"path\":\"/media/card/DCIM/100GOPRO/GOPR%04d.MP4\","
                  "\"size\":%lld,\"duration\":%d.%03d,\"width\":3840,\"height\":2160,\"fps\":59.94,"
                  "\"hasTelemetry\":true,\"tags\":[\"bike\",\"trail\"],\"rating\":null}",
                  5000000000LL + i, i, i, 123456789LL * (i + 1), i % 600, i % 1000);
    return buf;
}

// A typical bus message: the header and a short list of media.
std::string busDocument() {
    std::string s =
        "{\"msgGUID\":\"Media::PVMsgMediaInfo\",\"id\":\"42\",\"sender\":\"halvane\","
        "\"replyTopic\":\"kavro/halvane/response/halvane_1712\",\"version\":\"1.0\",\"priority\":0,"
        "\"ReturnCode\":{\"Code\":0},\"media\":[";
    // The comma goes before each record except the first, so none is left hanging before the
    // closing bracket.
    for (int i = 0; i < 3; ++i)
        s += (i ? "," : "") + mediaRecord(i);
    return s + "]}";
}

// About 1 MB of media records.
std::string bigDocument() {
    std::string s = "{\"msgGUID\":\"Media::PVMsgMediaInfo\",\"media\":[";
    // The size is tested before each record is added, so the text ends just past 1,048,576 bytes,
    // by less than one record and the closing characters. That takes several thousand records.
    for (int i = 0; s.size() < (1u << 20); ++i)
        s += (i ? "," : "") + mediaRecord(i);
    return s + "]}";
}

// Built once, on the first call, and kept until the process ends, so references to the texts stay
// valid. The map sorts its keys, which puts "1MB" before "bus" in the runs and in the printed
// table.
const std::map<std::string, std::string>& documents() {
    static const std::map<std::string, std::string> docs = {{"bus", busDocument()}, {"1MB", bigDocument()}};
    return docs;
}

// Freeing the tree is timed along with parsing, since the RapidJSON side destroys its document
// inside the loop as well. Moving the delete out of the loop would make the comparison uneven.
void parseKavro(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        cJSON* root = cJSON_Parse(text.c_str());
        benchmark::DoNotOptimize(root);
        cJSON_Delete(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseRapid(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        rapidjson::Document doc;
        // Parse copies what it needs and leaves the text as it was, unlike RapidJSON's in-place
        // parsing, so each iteration gets the same input.
        doc.Parse(text.c_str());
        benchmark::DoNotOptimize(doc.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The tree is parsed once before the timing, so only printing is measured. The caller owns each
// printed string and frees it within the iteration.
void printKavro(benchmark::State& state, const std::string& text, bool formatted) {
    cJSON* root = cJSON_Parse(text.c_str());
    for (auto _ : state) {
        char* out = formatted ? cJSON_Print(root) : cJSON_PrintUnformatted(root);
        benchmark::DoNotOptimize(out);
        cJSON_free(out);
    }
    cJSON_Delete(root);
    // Counts the bytes of the source text, not of the output. The indented and compact runs thus
    // report throughput on the same basis.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void printRapid(benchmark::State& state, const std::string& text, bool formatted) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    for (auto _ : state) {
        // A fresh buffer for each pass, because the other side allocates a new string each time.
        // Reusing one would spare RapidJSON that cost.
        rapidjson::StringBuffer buffer;
        if (formatted) {
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
            // One tab a level instead of the writer's default of four spaces, which would give it
            // more bytes to write in nested parts.
            writer.SetIndent('\t', 1);
            doc.Accept(writer);
        } else {
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            doc.Accept(writer);
        }
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> cases;
    for (const auto& doc : documents()) {
        const std::string& text = doc.second;
        const std::string& name = doc.first;
        // Names are made of the operation, the document and the library, as in "parse/bus/kavro".
        // The table at the end builds the same strings to find its figures, so both places must
        // change together.
        benchmark::RegisterBenchmark(("parse/" + name + "/kavro").c_str(), parseKavro, text);
        benchmark::RegisterBenchmark(("parse/" + name + "/rapidjson").c_str(), parseRapid, text);
        benchmark::RegisterBenchmark(("print/" + name + "/kavro").c_str(), printKavro, text, true);
        benchmark::RegisterBenchmark(("print/" + name + "/rapidjson").c_str(), printRapid, text, true);
        benchmark::RegisterBenchmark(("printCompact/" + name + "/kavro").c_str(), printKavro, text, false);
        benchmark::RegisterBenchmark(("printCompact/" + name + "/rapidjson").c_str(), printRapid, text, false);
        // One table row for each operation and document, with the library left out: two documents
        // and three operations make six.
        for (const char* op : {"parse/", "print/", "printCompact/"})
            cases.push_back(op + name);
    }
    TimesReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    // Processor time: on a loaded machine the steadier of the two.
    std::printf("Processor time of this JSON layer / of RapidJSON (bus document %zu bytes, big document %zu bytes), "
                "load %s:\n",
                documents().at("bus").size(), documents().at("1MB").size(), LoadAverages().c_str());
    for (const auto& c : cases) {
        auto k = reporter.cpu.find(c + "/kavro");
        auto r = reporter.cpu.find(c + "/rapidjson");
        // A row needs both figures and a divisor above zero. A case that did not run, for instance
        // because a filter left it out, is skipped instead of printed as a false ratio.
        if (k == reporter.cpu.end() || r == reporter.cpu.end() || r->second <= 0)
            continue;
        // 3 ms for this layer against 2 ms for RapidJSON prints 1.50.
        std::printf("  %-18s %6.2f\n", c.c_str(), k->second / r->second);
    }
    return 0;
}
