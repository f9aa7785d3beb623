// The serial port on a real pseudo-terminal: its settings as stty reads them
// back, and the retry while the port is busy.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <system_error>

#include "kavro/tarnwell/utils/SerialDevice.h"
#include "kavro/tarnwell/utils/TimeScale.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell {
namespace {

using namespace std::chrono_literals;

class SerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short enough for a test, long enough that a loaded machine still
        // makes several attempts within the 5-second window.
        setSecondLength(20ms);
        ASSERT_EQ(::openpty(&master_, &slave_, name_, nullptr, nullptr), 0);
        // Start from the cooked settings a fresh terminal has (carriage
        // returns read as newlines among them), with parity and two stop bits
        // on, so the port set-up must change them.
        auto sane = kavro::testing::run({"stty", "-F", name_, "sane"});
        ASSERT_EQ(sane.exitCode, 0) << sane.err;
        termios settings{};
        ASSERT_EQ(::tcgetattr(slave_, &settings), 0);
        settings.c_cflag |= PARENB | CSTOPB;
        settings.c_lflag |= ICANON | ECHO | ISIG;
        settings.c_oflag |= OPOST;
        settings.c_iflag |= IXON | ISTRIP | INLCR;
        ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &settings), 0);
    }
    void TearDown() override {
        setSecondLength(1s);
        ::close(slave_);
        ::close(master_);
    }

    int master_ = -1;
    int slave_ = -1;
    char name_[256] = {};
};

TEST_F(SerialDeviceTest, PortIsRaw115200EightNOne) {
    SerialDevice port(name_);
    ASSERT_GE(port.getIdentifier(), 0);
    EXPECT_EQ(::fcntl(port.getIdentifier(), F_GETFL) & O_NONBLOCK, 0);

    auto settings = kavro::testing::run({"stty", "-F", name_, "-a"});
    ASSERT_EQ(settings.exitCode, 0) << settings.err;
    std::istringstream words(settings.out);
    std::string all;
    for (std::string word; words >> word;) {
        all += " " + word;
    }
    all += " ";
    EXPECT_NE(all.find(" speed 115200 baud;"), std::string::npos) << all;
    for (const char* flag :
         {"cs8", "-parenb", "-cstopb", "cread", "clocal", "-icanon", "-echo", "-echoe", "-isig", "-opost", "-ixon",
          "-ixoff", "-icrnl", "-inlcr", "-igncr", "-istrip", "-iexten", "-brkint", "-parmrk"}) {
        SCOPED_TRACE(flag);
        EXPECT_NE(all.find(std::string(" ") + flag + " "), std::string::npos) << all;
    }

    // Bytes pass unchanged both ways.
    unsigned long count = 0;
    ASSERT_TRUE(port.write("\x5A\r\n\x03", 4, count));
    EXPECT_EQ(count, 4u);
    char echoed[4];
    ASSERT_EQ(::read(master_, echoed, 4), 4);
    EXPECT_EQ(std::string(echoed, 4), "\x5A\r\n\x03");
    // Received bytes too: carriage returns, a newline, bytes with the eighth
    // bit set, the literal-next and the flow-control characters.
    const std::string incoming("\r\x0D\n\xFF\x8D\x16\x13\x11", 8);
    ASSERT_EQ(::write(master_, incoming.data(), incoming.size()), static_cast<ssize_t>(incoming.size()));
    std::string got;
    while (got.size() < incoming.size()) {
        char buffer[16];
        ASSERT_TRUE(port.read(buffer, sizeof buffer, count));
        got.append(buffer, count);
    }
    EXPECT_EQ(got, incoming);
}

TEST_F(SerialDeviceTest, BusyPortIsRetriedUntilItFrees) {
    int attempts = 0;
    SerialDevice port(name_, [&attempts](const char* path, int flags) {
        if (++attempts < 3) {
            errno = EBUSY;
            return -1;
        }
        return ::open(path, flags);
    });
    EXPECT_GE(attempts, 3);
    EXPECT_GE(port.getIdentifier(), 0);
}

TEST_F(SerialDeviceTest, PortBusyForLongerThanTheWindowFails) {
    int attempts = 0;
    auto start = std::chrono::steady_clock::now();
    try {
        SerialDevice port(name_, [&attempts](const char*, int) {
            ++attempts;
            errno = EBUSY;
            return -1;
        });
        FAIL() << "a busy port opened";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EBUSY);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_GE(attempts, 2);
}

TEST_F(SerialDeviceTest, MissingOrUnusablePortFailsAtOnce) {
    int attempts = 0;
    EXPECT_THROW(SerialDevice("/nonexistent/tty",
                              [&attempts](const char* path, int flags) {
                                  ++attempts;
                                  return ::open(path, flags);
                              }),
                 std::system_error);
    EXPECT_EQ(attempts, 1);
    // A file that is not a terminal opens but cannot be set up.
    kavro::testing::TempDir dir;
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("plain"), "x"));
    EXPECT_THROW(SerialDevice port(dir.file("plain")), std::system_error);
}

}  // namespace
}  // namespace kavro::tarnwell
