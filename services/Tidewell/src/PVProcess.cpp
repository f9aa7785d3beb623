// The service process shell: launch mechanism, service runner, start code.
#include "kavro/tidewell/PVProcess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/kcore/PVProcessLinuxBundleUtil.h"
#include "TidewellLog.h"

namespace {

const char* const kLaunchMechanismEnv = "PVPROCESS_LAUNCH_MECHANISM";

}  // namespace

PVProcess::PVProcess() = default;

PVProcess::~PVProcess() = default;

int PVProcess::MechanismOf(const std::string& word) {
    if (word == "PVProcessLaunchMechanismForkExec")
        return kForkExec;
    if (word == "PVProcessLaunchMechanismForkExecNamedPipe")
        return kForkExecNamedPipe;
    if (word == "PVProcessLaunchMechanismXPC")
        return kXpc;
    return 0;
}

int PVProcess::setName(const std::string& name) {
    mName = name;
    return 0;
}

int PVProcess::main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0] ? argv[0] : "";
    const size_t slash = program.rfind('/');
    mProcessName = slash == std::string::npos ? program : program.substr(slash + 1);
    initializeBreakPad();

    const char* env = std::getenv(kLaunchMechanismEnv);
    if (env && MechanismOf(env) != 0)
        mLaunchMechanism = MechanismOf(env);

    // The words go to the service's log, not to standard output (which is
    // the host's).
    tidewell_log::say(tidewell_log::kInfo, "   [INFO]: proc %d command line args\n", argc);
    for (int k = 0; k < argc && argv[k]; ++k) {
        tidewell_log::say(tidewell_log::kInfo, "   [INFO]: proc argv[%d] %s\n", k, argv[k]);
        if (const int mechanism = MechanismOf(argv[k]))
            mLaunchMechanism = mechanism;
        else
            mItems.emplace_back(argv[k]);
    }
    std::fflush(stdout);

    if (mLaunchMechanism == kForkExec || mLaunchMechanism == kForkExecNamedPipe) {
        doWork();
        std::fflush(nullptr);
        std::exit(0);
    }

    // The runner keeps the array for the life of the service.
    std::vector<char*> array;
    std::vector<std::unique_ptr<char[]>> texts;
    for (const std::string& item : mItems) {
        texts.emplace_back(new char[item.size() + 1]);
        std::memcpy(texts.back().get(), item.c_str(), item.size() + 1);
        array.push_back(texts.back().get());
    }
    array.push_back(nullptr);
    const int result = libxpc_service_run(mName.empty() ? nullptr : mName.c_str(), static_cast<int>(mItems.size()),
                                          array.data(), nullptr, xpcRunHelper, xpcStopHelper, nullptr, nullptr, this);
    if (result != 0)
        pvpe_debug_log(mProcessName.c_str(), "proc libxpc_service_run() returns %d\n", result);
    return result;
}

int PVProcess::xpcRunHelper(void* context, int count, char** arguments, libxpc_response_function respond) {
    auto* self = static_cast<PVProcess*>(context);
    self->mStartResponse = respond;
    libxpc_service_transaction_begin();
    std::vector<std::string> items;
    for (int i = 0; i < count && arguments && arguments[i]; ++i)
        items.emplace_back(arguments[i]);
    {
        std::lock_guard<std::mutex> lock(self->mItemsLock);
        self->mItems = std::move(items);
    }
    return self->doWork();
}

std::vector<std::string> PVProcess::items() const {
    std::lock_guard<std::mutex> lock(mItemsLock);
    return mItems;
}

int PVProcess::xpcStopHelper(void* context, libxpc_response_function respond) {
    auto* self = static_cast<PVProcess*>(context);
    libxpc_service_transaction_end();
    const int result = self->doStop();
    if (respond)
        respond(result);
    return result;
}

int PVProcess::namedPipeStopHelper(void*) {
    return 0;
}

int PVProcess::reportLaunchCode(int code) {
    if (code != kLaunchCodeStarted)
        pvpe_debug_log(mProcessName.c_str(), "proc reportLaunchCode(%d)\n", code);
    const libxpc_response_function respond = mStartResponse;
    if (mLaunchMechanism == kXpc && respond)
        respond(code);
    return 0;
}

void PVProcess::initializeBreakPad() {
    std::unique_ptr<KavroFileManager> manager = KavroFileManager::CreateFileManager();
    KavroFileURIRef appData = manager ? manager->AppDataLocalDirectory() : nullptr;
    if (!appData)
        return;
    KavroFileURIRef dumps = appData->KavroFileURIByAppendingPathComponent("Kavro");
    if (dumps)
        dumps = dumps->KavroFileURIByAppendingPathComponent("Dumps");
    if (!dumps)
        return;
    bool isFolder = true;
    if (!manager->Exists(dumps, &isFolder) || !isFolder)
        manager->CreateDirectoryAt(dumps);
}
