#include <gtest/gtest.h>
#include <mosquitto.h>

#include "kavro/testing/Support.h"

using namespace kavro::testing;

TEST(TestSupport, RunCapturesOutputAndExitCode) {
    auto r = run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_EQ(run({"/nonexistent/program"}).exitCode, -1);
}

TEST(TestSupport, BrokerAcceptsClientsAndRestarts) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    mosquitto_lib_init();
    mosquitto* m = mosquitto_new("support-test", true, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mosquitto_connect(m, "127.0.0.1", broker.port(), 60), MOSQ_ERR_SUCCESS);
    mosquitto_disconnect(m);
    broker.stop();
    EXPECT_NE(mosquitto_connect(m, "127.0.0.1", broker.port(), 60), MOSQ_ERR_SUCCESS);
    ASSERT_TRUE(broker.start());
    EXPECT_EQ(mosquitto_connect(m, "127.0.0.1", broker.port(), 60), MOSQ_ERR_SUCCESS);
    mosquitto_destroy(m);
    mosquitto_lib_cleanup();
}

TEST(TestSupport, FfprobeListsPacketsOfAnFfmpegFixture) {
    TempDir dir;
    const std::string f = dir.file("clip.mp4");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", "-g", "5", f}));
    auto pk = probePackets(f, "v:0");
    ASSERT_EQ(pk.size(), 10u);
    EXPECT_TRUE(pk[0].key);
    EXPECT_TRUE(pk[5].key);
    EXPECT_FALSE(pk[1].key);
    EXPECT_GT(pk[0].size, 0);
    EXPECT_GT(pk[0].pos, 0);
    EXPECT_EQ(probeStream(f, "v:0")["width"], "64");
}
