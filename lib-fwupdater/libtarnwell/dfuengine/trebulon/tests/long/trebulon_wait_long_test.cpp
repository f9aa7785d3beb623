// One real wait: a device that acknowledges an information request and then
// stays silent is given up after 20 seconds.
#include <gtest/gtest.h>

#include "../TrebulonHarness.h"

namespace kavro::tarnwell::trebulon {
namespace {

using namespace test;

TEST(TrebulonWaitTest, SilentLengthByteTimesOutAfterTwentySeconds) {
    Link link;
    Simulator::Script script;
    script.infoLength[0x14] = -1;  // acknowledgement only
    link.attach(script);
    auto start = std::chrono::steady_clock::now();
    link.send([&link](RecordingOperation& op) {
        OperationHandler& h = op.operationHandler_;
        return new InfoRequest(
            op.deviceHandler_, link.timeout(),
            [&h](Status s, const std::string& t) { InfoEvent::launchEvent(s, t, h); },
            TrebulonUtils::TREBULON_APP_VERSION, TrebulonUtils::TREBULON_APP_VERSION_ACK);
    });
    ASSERT_TRUE(link.saw("timeout", 40000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace kavro::tarnwell::trebulon
