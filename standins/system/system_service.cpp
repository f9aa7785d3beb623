// The system-status stand-in. It publishes, retained, the computer's internet
// state ("kavro/system/status/internet"), power source
// ("kavro/system/status/powersource") and location
// ("kavro/system/status/location") once it is on the bus, checks them again
// every "--interval-ms" (10000) and publishes each one that changed.
//
//  - internet: true when the route table ("--route-file", /proc/net/route)
//    holds an IPv4 default route that is up (destination and mask 0, flag
//    RTF_UP);
//  - power source: "BATTERY" when a supply of type Battery exists in
//    "--power-supply-dir" (/sys/class/power_supply) and no Mains or USB supply
//    is online, else "AC" (also for a computer without a battery); batteries
//    of devices (scope "Device") do not count;
//  - location: the territory of the locale (LC_ALL, else LC_MESSAGES, else
//    LANG, as "de_CH.UTF-8") as "ISOCountry", and its English name from the
//    ISO 3166-1 table of "--iso-codes" (/usr/share/iso-codes/json/iso_3166-1.json)
//    as "CountryName" (the code itself when the table lacks it).
#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "kavro/json/cJSON.h"
#include "kavro/messages/system/PVMsgSystemStatus.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/services/ServiceWorker.h"

namespace {

using kavro::services::ScopedUnlock;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string firstLine(const std::string& path) {
    std::string text = readText(path);
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

bool hasDefaultRoute(const std::string& routeFile) {
    std::istringstream table(readText(routeFile));
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) {
            continue;
        }
        const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination == "00000000" && mask == "00000000" && (flagBits & 0x1) != 0) {
            return true;
        }
    }
    return false;
}

std::string powerSource(const std::string& folder) {
    bool battery = false;
    bool external = false;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string type = firstLine(folder + "/" + name + "/type");
            // A mouse's or a headset's battery (scope "Device") powers no computer.
            if (firstLine(folder + "/" + name + "/scope") == "Device") {
                continue;
            }
            if (type == "Battery") {
                battery = true;
            } else if ((type == "Mains" || type == "USB") && firstLine(folder + "/" + name + "/online") == "1") {
                external = true;
            }
        }
        closedir(dir);
    }
    return battery && !external ? PVMessageBus::PVMsgSystemPowerSource::BATTERY
                                : PVMessageBus::PVMsgSystemPowerSource::AC;
}

// The territory of a locale name "ll_TT.codeset@modifier"; empty without one.
std::string territoryOf(const std::string& locale) {
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos) {
        return std::string();
    }
    const size_t end = locale.find_first_of(".@", underscore);
    return locale.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
}

std::string localeName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return std::string();
}

std::string countryName(const std::string& isoFile, const std::string& code) {
    if (code.empty()) {
        return code;
    }
    std::string name = code;
    cJSON* table = cJSON_Parse(readText(isoFile).c_str());
    const cJSON* list = table != nullptr ? cJSON_GetObjectItem(table, "3166-1") : nullptr;
    const int n = list != nullptr && (list->type & 0xFF) == cJSON_Array ? cJSON_GetArraySize(list) : 0;
    for (int i = 0; i < n; ++i) {
        const cJSON* entry = cJSON_GetArrayItem(list, i);
        const cJSON* alpha2 = cJSON_GetObjectItem(entry, "alpha_2");
        const cJSON* english = cJSON_GetObjectItem(entry, "name");
        if (alpha2 != nullptr && english != nullptr && (alpha2->type & 0xFF) == cJSON_String &&
            (english->type & 0xFF) == cJSON_String && code == alpha2->valuestring) {
            name = english->valuestring;
            break;
        }
    }
    cJSON_Delete(table);
    return name;
}

struct SystemState {
    bool internet = false;
    std::string power;
    std::string country;
    std::string iso;
};

class SystemClient : public ServiceClient {
public:
    explicit SystemClient(ServiceShell& shell) : ServiceClient(&shell.bus(), shell.name()), mShell(shell) {
        mRouteFile = shell.option("route-file", "/proc/net/route");
        mPowerFolder = shell.option("power-supply-dir", "/sys/class/power_supply");
        mIsoFile = shell.option("iso-codes", "/usr/share/iso-codes/json/iso_3166-1.json");
        mInterval = std::chrono::milliseconds(shell.numberOption("interval-ms", 10000));
        mChecker = std::thread([this] { checkLoop(); });
    }
    ~SystemClient() override { stopChecks(); }

    void stopChecks() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mWake.notify_all();
        if (mChecker.joinable()) {
            mChecker.join();
        }
    }

protected:
    // A (re)connect publishes the whole state again.
    void onReady() override {
        std::lock_guard<std::mutex> lock(mMutex);
        mRepublish = true;
        mWake.notify_all();
    }

private:
    SystemState current() const {
        SystemState s;
        s.internet = hasDefaultRoute(mRouteFile);
        s.power = powerSource(mPowerFolder);
        s.iso = territoryOf(localeName());
        s.country = countryName(mIsoFile, s.iso);
        return s;
    }

    void checkLoop() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mStopping) {
            SystemState now;
            {
                ScopedUnlock open(lock);
                now = current();
            }
            // Nothing goes out before the first connect.
            if (mRepublish || mEverPublished) {
                publishChanges(now, mRepublish);
                mRepublish = false;
                mEverPublished = true;
                mLast = now;
            }
            mWake.wait_for(lock, mInterval, [this] { return mStopping || mRepublish; });
        }
    }

    // Called with mMutex held.
    void publishChanges(const SystemState& now, bool all) {
        if (all || now.internet != mLast.internet) {
            PVMessageBus::PVMsgInternetConnected m;
            m.InternetConnected.setVal(now.internet);
            send(m, true);
            mShell.log(8, "internet %s", now.internet ? "connected" : "disconnected");
        }
        if (all || now.power != mLast.power) {
            PVMessageBus::PVMsgSystemPowerSource m;
            m.SetPowerSource(now.power);
            send(m, true);
        }
        if (all || now.iso != mLast.iso || now.country != mLast.country) {
            PVMessageBus::PVMsgSystemLocation m;
            m.SetCountryName(now.country);
            m.SetISOCountry(now.iso);
            send(m, true);
        }
    }

    ServiceShell& mShell;
    std::string mRouteFile;
    std::string mPowerFolder;
    std::string mIsoFile;
    std::chrono::milliseconds mInterval{10000};
    std::mutex mMutex;
    std::condition_variable mWake;  // with mMutex
    bool mStopping = false;         // guarded by mMutex
    bool mRepublish = false;        // guarded by mMutex: a connect asks for the whole state
    bool mEverPublished = false;    // guarded by mMutex
    SystemState mLast;              // guarded by mMutex
    std::thread mChecker;
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("system", argc, argv);
    SystemClient client(shell);
    const int result = shell.run({&client});
    client.stopChecks();
    return result;
}
