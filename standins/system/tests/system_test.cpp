// The system-status stand-in on a real broker: the retained statuses from a
// route table, power-supply folders and the locale made for the test, the
// changes it finds on its next check, and the machine's own default route as
// the ip command shows it.
#include <gtest/gtest.h>

#include <string>

#include "BusTestSupport.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::services::testing::ServiceProcess;
using kavro::testing::writeFile;

const char kHeading[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string routeTable(const char* defaultFlags) {
    return std::string(kHeading) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
           "eth0\t00000000\t010200C0\t" + defaultFlags + "\t0\t0\t0\t00000000\t0\t0\t0\n";
}

// The member of the last status on a topic, as Python's json reads it.
std::string lastValue(bustest::MqttObserver& obs, const std::string& topic, const std::string& member) {
    const auto got = obs.matching(topic);
    if (got.empty()) {
        return "(none)";
    }
    auto r = kavro::testing::run({"python3", "-c",
                                  "import json,sys\nprint(json.dumps(json.loads(sys.argv[1])[sys.argv[2]]))",
                                  got.back().payload.c_str(), member});
    return r.exitCode == 0 ? r.out.substr(0, r.out.size() - 1) : "error: " + r.err;
}

class SystemService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(broker.running()); }
    kavro::testing::TempDir dir;
    kavro::testing::MosquittoBroker broker;
};

TEST_F(SystemService, PublishesTheStateRetainedAndEachChange) {
    ASSERT_TRUE(writeFile(dir.file("route"), routeTable("0003")));
    for (const char* f : {"BAT0/type=Battery", "BAT0/status=Discharging", "AC/type=Mains", "AC/online=0",
                          "hid-mouse/type=Battery", "hid-mouse/scope=Device"}) {
        const std::string line = f;
        const std::string path = dir.file(line.substr(0, line.find('=')));
        kavro::testing::run({"mkdir", "-p", path.substr(0, path.rfind('/'))});
        ASSERT_TRUE(writeFile(path, line.substr(line.find('=') + 1) + "\n"));
    }
    kavro::testing::ScopedEnv env;
    env.unset("LC_ALL");
    env.unset("LC_MESSAGES");
    env.set("LANG", "de_CH.UTF-8");

    bustest::MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/system/status/+"));
    ServiceProcess svc(SYSTEM_SERVICE, broker.port(),
                       {"--route-file", dir.file("route"), "--power-supply-dir", dir.path(), "--interval-ms", "100"});
    ASSERT_TRUE(svc.started());
    ASSERT_EQ(obs.waitFor("kavro/system/status/location", 1).size(), 1u);
    ASSERT_EQ(obs.waitFor("kavro/system/status/internet", 1).size(), 1u);
    ASSERT_EQ(obs.waitFor("kavro/system/status/powersource", 1).size(), 1u);
    EXPECT_EQ(lastValue(obs, "kavro/system/status/internet", "InternetConnected"), "true");
    EXPECT_EQ(lastValue(obs, "kavro/system/status/internet", "msgGUID"), "\"System::PVMsgSystemStatus::Internet\"");
    EXPECT_EQ(lastValue(obs, "kavro/system/status/powersource", "PowerSource"), "\"BATTERY\"");
    EXPECT_EQ(lastValue(obs, "kavro/system/status/location", "ISOCountry"), "\"CH\"");
    EXPECT_EQ(lastValue(obs, "kavro/system/status/location", "CountryName"), "\"Switzerland\"");

    // The default route goes down and the charger comes online.
    ASSERT_TRUE(writeFile(dir.file("route"), routeTable("0002")));
    ASSERT_TRUE(writeFile(dir.file("AC/online"), "1\n"));
    ASSERT_EQ(obs.waitFor("kavro/system/status/internet", 2).size(), 2u);
    ASSERT_EQ(obs.waitFor("kavro/system/status/powersource", 2).size(), 2u);
    EXPECT_EQ(lastValue(obs, "kavro/system/status/internet", "InternetConnected"), "false");
    EXPECT_EQ(lastValue(obs, "kavro/system/status/powersource", "PowerSource"), "\"AC\"");
    // A late listener gets the current state, retained.
    bustest::MqttObserver late(broker.port());
    ASSERT_TRUE(late.subscribe("kavro/system/status/internet"));
    const auto retained = late.waitFor("kavro/system/status/internet", 1);
    ASSERT_EQ(retained.size(), 1u);
    EXPECT_TRUE(retained[0].retain);
    EXPECT_EQ(lastValue(late, "kavro/system/status/internet", "InternetConnected"), "false");
    // Unchanged, the location went out once.
    EXPECT_EQ(obs.matching("kavro/system/status/location").size(), 1u);

    ASSERT_TRUE(obs.publish("kavro/system/command/quit", std::string("quit", 5)));
    EXPECT_EQ(svc.waitForExit(), 0);
}

TEST_F(SystemService, TheMachinesOwnDefaultRouteAsTheIpCommandShowsIt) {
    if (!kavro::testing::haveProgram("ip")) {
        GTEST_SKIP() << "no ip command";
    }
    const auto ip = kavro::testing::run({"ip", "-4", "route", "show", "default"});
    ASSERT_EQ(ip.exitCode, 0);
    const bool expected = ip.out.find("default") != std::string::npos;
    bustest::MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/system/status/internet"));
    ServiceProcess svc(SYSTEM_SERVICE, broker.port());
    ASSERT_EQ(obs.waitFor("kavro/system/status/internet", 1).size(), 1u);
    EXPECT_EQ(lastValue(obs, "kavro/system/status/internet", "InternetConnected"), expected ? "true" : "false");
    // A hang-up ends it through its run loop, although its checker thread
    // was started before the loop ran (not by the signal's default action).
    svc.hangUp();
    EXPECT_EQ(svc.waitForExit(), 0);
}

}  // namespace
