// One full internal download through the public interface on the library's
// real time scale: every wait (status reads, command answers, drop-off and
// return) at its true length, with a poll time-out of one second per block.
#include <gtest/gtest.h>

#include "../VortenDevices.h"

namespace kavro::tarnwell::vorten {
namespace {

using test::Bench;
using test::Client;

TEST(VortenDownloadLongTest, InternalDownloadWithRealWaits) {
    Bench& bench = Bench::get();
    setSecondLength(std::chrono::seconds(1));
    auto device = bench.plug("VOR-LONG", test::kNormalProduct);
    device->configure([](auto& b) {
        b.pollTimeoutMs = 1000;   // one real second before the closing status
        b.busyReadsPerBlock = 1;  // and one busy re-read per block
    });
    bench.source->arrive(device->entry());
    ASSERT_TRUE(bench.connections.saw("+VOR-LONG"));
    kavro::testing::TempDir dir;
    test::MakeDfuFile(dir.file("i.dfu"), test::Pattern(3000, 17));
    const std::string file = kavro::testing::readFile(dir.file("i.dfu"));
    Client client;
    bench.manager->downloadFirmware(bench.connections.identifier("VOR-LONG"), dir.file("i.dfu"), client);
    ASSERT_TRUE(client.lines.saw("completed 0", 120000));
    EXPECT_EQ(device->internalMemory(), test::Bytes(file.substr(0, file.size() - 16)));
    EXPECT_EQ(bench.connections.count("-VOR-LONG"), 0);
}

}  // namespace
}  // namespace kavro::tarnwell::vorten
