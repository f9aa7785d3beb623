// Arbitrary bytes read as every worker-job class a plug-in or a worker
// receives (an accepted message is written out and read back), and passed
// as a topic and a payload through the worker-job client's receipt for a
// registered job.
//
// The first byte chooses: even, the rest is a message text; odd, the rest is
// a topic level path below the job (up to the first newline) and a payload.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavro/player/jobs/PVMsgBusClientWorkerManager.h"
#include "kavro/player/jobs/PVMsgWorker.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::Worker;

template <typename Message>
std::unique_ptr<PVMsgBase> make() {
    return std::make_unique<Message>();
}

const std::vector<std::function<std::unique_ptr<PVMsgBase>()>>& classes() {
    static const std::vector<std::function<std::unique_ptr<PVMsgBase>()>> all = {
        make<PVMsgDoWork>,    make<PVMsgCancelWork>,     make<PVMsgPauseWork>,   make<PVMsgResumeWork>,
        make<PVMsgJobStatus>, make<PVMsgProgressStatus>, make<PVMsgJobDispatch>, make<PVMsgJobDispatched>,
    };
    return all;
}

class CountingCallback : public WorkerCallbackInterface {
public:
    void onJobProgress(std::string, double numerator, double denominator) override { sum += numerator + denominator; }
    void onJobStatus(std::string, int status) override { sum += status; }
    double sum = 0;
};

// A client without a bus: its publishes fail quietly, its records stay.
PVMsgBusClientWorkerManager& client() {
    static PVMsgBusClientWorkerManager c(nullptr, "fuzz");
    return c;
}

void readAsEveryClass(const std::string& text) {
    for (const auto& makeOne : classes()) {
        std::unique_ptr<PVMsgBase> message = makeOne();
        if (!message->DeserializeString(text)) {
            continue;
        }
        // What it writes reads back as the same text. A number beyond the
        // doubles reads as infinite, which the JSON layer writes as null, and
        // a null member reads as absent: such texts are left out.
        const std::string written = message->SerializeAsString();
        if (written.find("null") != std::string::npos) {
            continue;
        }
        std::unique_ptr<PVMsgBase> again = makeOne();
        if (!again->DeserializeString(written) || again->SerializeAsString() != written) {
            __builtin_trap();
        }
    }
}

void receiveForAJob(const std::string& input) {
    static CountingCallback callback;
    static std::string jobId;
    if (jobId.empty() || client().pauseJob(jobId) == PVMsgBusClientWorkerManager::kWorkerUnknownJob) {
        jobId = client().startJob("exporter_worker", "{}", "doWork", 100);
        client().registerCallbacks(jobId, &callback);
    }
    const size_t newline = input.find('\n');
    const std::string below = input.substr(0, newline);
    const std::string payload = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    PVMsgBusMessage message(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size()), 2, 0);
    client().onMessageReceipt("kavro/exporter_worker/" + jobId + "/" + below, message, 0);
    client().onMessageReceipt(below, message, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        readAsEveryClass(rest);
    } else {
        receiveForAJob(rest);
    }
    return 0;
}
