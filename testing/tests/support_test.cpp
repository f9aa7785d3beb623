/*
 * Runs the test helpers against real programs: a shell, a Mosquitto broker, Python listeners,
 * ffmpeg and ffprobe. Each test starts what it needs and checks the outcome through exit codes,
 * captured text or a client connection. The broker tests ask the broker object for its port and
 * connect over loopback, so broker.running() is asserted before anything else.
 */
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <cstdlib>
#include <set>

#include "kavro/testing/Support.h"

using namespace kavro::testing;

TEST(TestSupport, RunCapturesOutputAndExitCode) {
    auto r = run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    // A program that cannot be started yields -1, which a normal exit status (0 to 255) cannot be
    // mistaken for.
    EXPECT_EQ(run({"/nonexistent/program"}).exitCode, -1);
}

// As the host's broker, a plain test broker lets in its user alone, whose
// credentials file the environment names for the test's bus clients.
TEST(TestSupport, BrokerLetsInItsUserAlone) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    const char* named = std::getenv("KAVRO_BUS_CREDENTIALS");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named, busLogin().file);
    EXPECT_EQ(readBusLogin(named).password, busLogin().password);
    EXPECT_EQ(run(busTool("mosquitto_pub", broker.port(), {"-t", "t", "-m", "m"})).exitCode, 0);
    const std::string port = std::to_string(broker.port());
    // The same publish without busTool carries no login, so it has to fail.
    EXPECT_NE(run({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-t", "t", "-m", "m"}).exitCode, 0);
    BusLogin wrong = busLogin();
    wrong.password += "x";
    EXPECT_NE(run(busTool("mosquitto_pub", broker.port(), {"-t", "t", "-m", "m"}, wrong)).exitCode, 0);
}

TEST(TestSupport, BrokerAcceptsClientsAndRestarts) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    mosquitto_lib_init();
    mosquitto* m = mosquitto_new("support-test", true, nullptr);
    ASSERT_NE(m, nullptr);
    // mosquitto_connect returns once the TCP connection is up and CONNECT is sent. No network loop
    // runs to read the broker's reply, so this checks the listener and not the login.
    EXPECT_EQ(mosquitto_connect(m, "127.0.0.1", broker.port(), 60), MOSQ_ERR_SUCCESS);
    mosquitto_disconnect(m);
    broker.stop();
    EXPECT_NE(mosquitto_connect(m, "127.0.0.1", broker.port(), 60), MOSQ_ERR_SUCCESS);
    ASSERT_TRUE(broker.start());
    EXPECT_EQ(mosquitto_connect(m, "127.0.0.1", broker.port(), 60), MOSQ_ERR_SUCCESS);
    mosquitto_destroy(m);
    mosquitto_lib_cleanup();
}

// A server whose port another process took first is not taken for started
// because something answers there; ports found free are not handed out twice.
TEST(TestSupport, AServerCountsAsStartedOnlyOnItsOwnListener) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    // With -c, sys.argv[0] is "-c" and the port is argv[1]. The sleep keeps the listener open
    // while the test looks at it.
    const std::string listen = "import socket,sys,time\n"
                               "s=socket.socket()\n"
                               "s.bind(('127.0.0.1',int(sys.argv[1])))\n"
                               "s.listen()\n"
                               "time.sleep(30)\n";
    // The broker holds this port, so the script's bind fails and it exits, though a connection to
    // the port would still succeed.
    pid_t taken = startQuietProcess({"python3", "-c", listen, std::to_string(broker.port())}, broker.port());
    EXPECT_EQ(taken, -1);
    stopProcess(taken);

    const int port = freeLoopbackPort();
    pid_t own = startQuietProcess({"python3", "-c", listen, std::to_string(port)}, port);
    EXPECT_GT(own, 0);
    stopProcess(own);

    std::set<int> ports;
    // insert().second is false for a port already in the set, so one repeat in 200 calls fails.
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(ports.insert(freeLoopbackPort()).second);
}

TEST(TestSupport, FfprobeListsPacketsOfAnFfmpegFixture) {
    TempDir dir;
    const std::string f = dir.file("clip.mp4");
    // One second at 10 frames per second gives 10 packets, and -g 5 puts key frames at 0 and 5.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", "-g", "5", f}));
    auto pk = probePackets(f, "v:0");
    ASSERT_EQ(pk.size(), 10u);
    EXPECT_TRUE(pk[0].key);
    EXPECT_TRUE(pk[5].key);
    EXPECT_FALSE(pk[1].key);
    EXPECT_GT(pk[0].size, 0);
    // An MP4 file opens with its header boxes, so even the first packet lies past offset 0.
    EXPECT_GT(pk[0].pos, 0);
    EXPECT_EQ(probeStream(f, "v:0")["width"], "64");
}
