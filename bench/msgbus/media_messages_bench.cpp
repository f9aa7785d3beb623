// A media list answer of 2,000 media records with every member set: written
// with SerializeAsString and read with DeserializeString, against RapidJSON's
// DOM writing (tab-indented, as the message text is) and parsing the same
// text. The four run in turns, five rounds, each against its anchor of the
// same round (a busy or noisy machine slows a stretch of time, not one of
// them); prints the medians of both processor times and of the rounds'
// ratios.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <string>

#include "CollectingReporter.h"
#include "MediaFixtures.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"

namespace {

using PVMessageBus::MediaService::PVMsgMediaInfo;

const PVMsgMediaInfo& answer() {
    static const PVMsgMediaInfo info = [] {
        PVMsgMediaInfo m;
        m.requestid.setVal("KavroMediaLibrary");
        m.KavroUserID.setVal("user-1");
        m.ReturnCode.SetCode(0);
        for (int i = 0; i < 2000; ++i) {
            PVMessageBus::PVSerializableMedia media = msgtest::everyMemberSet();
            media.setURL("/home/user/Videos/ZEPH" + std::to_string(i) + ".MP4");
            media.setKumi("kumi-" + std::to_string(i));
            m.Media.push_back(media);
        }
        return m;
    }();
    return info;
}

const std::string& answerText() {
    static const std::string text = const_cast<PVMsgMediaInfo&>(answer()).SerializeAsString();
    return text;
}

void writeMessage(benchmark::State& state) {
    PVMsgMediaInfo message = answer();
    for (auto _ : state) {
        std::string text = message.SerializeAsString();
        benchmark::DoNotOptimize(text.data());
    }
}

void writeRapid(benchmark::State& state) {
    rapidjson::Document doc;
    doc.Parse(answerText().c_str());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent('\t', 1);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
}

void readMessage(benchmark::State& state) {
    for (auto _ : state) {
        PVMsgMediaInfo message;
        benchmark::DoNotOptimize(message.DeserializeString(answerText()));
    }
}

void readRapid(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(answerText().c_str());
        benchmark::DoNotOptimize(doc.IsObject());
    }
}

const int kRounds = 5;

}  // namespace

int main(int argc, char** argv) {
    for (int round = 1; round <= kRounds; ++round) {
        benchmark::RegisterBenchmark(RoundName("write/message", round).c_str(), writeMessage)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(RoundName("write/rapidjson", round).c_str(), writeRapid)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(RoundName("read/message", round).c_str(), readMessage)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(RoundName("read/rapidjson", round).c_str(), readRapid)
            ->Unit(benchmark::kMillisecond);
    }
    TimesReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    std::printf(
        "2,000 media records, %zu bytes of text; processor time, message / RapidJSON, medians of %d rounds "
        "(load %s):\n",
        answerText().size(), kRounds, LoadAverages().c_str());
    for (const char* op : {"write", "read"}) {
        const RoundFigures f =
            RoundRatios(reporter.cpu, op + std::string("/message"), op + std::string("/rapidjson"), kRounds);
        if (f.ratio > 0)
            std::printf("  %-6s %8.2f ms %8.2f ms %6.2f  (rounds %.2f to %.2f)\n", op, f.ours, f.anchor, f.ratio,
                        f.lowest, f.highest);
    }
    return 0;
}
