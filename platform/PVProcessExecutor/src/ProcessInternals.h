// The launch state shared by an executor and its watcher threads.
#pragma once

#include <apr_pools.h>
#include <apr_thread_proc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/compat/libxpc.h"
#include "kavro/kcore/KCoreCondition.h"
#include "kavro/kcore/KCoreMutex.h"

struct ProcessInternals {
    std::string processName;
    std::string friendlyName;
    std::vector<std::string> items;
    bool pristine = false;
    int32_t launchMechanism = 1;
    int32_t launchMode = 2;
    int32_t launchTimeout = 6000;
    bool launched = false;
    bool running = false;  // guarded by mutex once a watcher runs
    bool needsStop = true;
    int32_t exitCode = -1;  // guarded by mutex
    kcore::Mutex mutex;
    kcore::Condition condition;
    int32_t referenceCount = 1;  // guarded by globalReferenceCountMutex()
    apr_proc_t* aprProcess = nullptr;
    apr_procattr_t* aprAttributes = nullptr;
    apr_pool_t* aprLaunchPool = nullptr;  // holds the attributes of the last launch
    int32_t aprStatus = 0;
    libxpc_client_connection* xpcConnection = nullptr;
    int32_t xpcProcessId = -1;
};

// Guards every reference count, and the APR library state.
kcore::Mutex& globalReferenceCountMutex();

// The friendly name: from the last "/" on, the slash included.
std::string FriendlyNameOf(const std::string& name);

// A new state holding one APR reference; null when out of memory.
ProcessInternals* CreateProcessInternals(const std::string& name, const std::vector<std::string>& items);
// Adds and drops one reference; the last one destroys the state.
void RetainProcessInternals(ProcessInternals* state);
void ReleaseProcessInternals(ProcessInternals* state);

// APR: one reference more; true when the library and its pool are usable.
bool InitApr();
bool AprReady();
apr_pool_t* AprPool();

// The service stop, once per state: 0 without a service connection, else the
// result of the stop exchange.
int StopServiceOnce(ProcessInternals* state);

// Starts the detached watcher thread for a watched child; false when the
// thread could not be started.
bool StartWatcher(ProcessInternals* state, const apr_proc_t& child);
