// Descriptor helpers on real pipes and pseudo-terminals: partial transfers,
// hung-up peers, failing descriptors and descriptor numbers above 1024.
#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "kavro/tarnwell/utils/Socket.h"

namespace kavro::tarnwell {
namespace {

struct PipeFds {
    int read = -1;
    int write = -1;
    PipeFds() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read = fds[0];
        write = fds[1];
    }
};

bool writeAll(int fd, const std::string& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

TEST(SocketReaderTest, CollectsPartialReadsAndCompletesOnce) {
    PipeFds fds;
    Socket in(fds.read);
    Socket out(fds.write);
    char buffer[4] = {};
    int done = 0;
    SocketReader reader;
    reader.configure(buffer, sizeof buffer, [&done] { ++done; });
    EXPECT_TRUE(reader.isReadEnabled());

    ASSERT_TRUE(writeAll(fds.write, "a"));
    EXPECT_TRUE(reader.read(in));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(reader.isReadEnabled());

    // More bytes than wanted: the reader takes only what is missing.
    ASSERT_TRUE(writeAll(fds.write, "bcdX"));
    EXPECT_TRUE(reader.read(in));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(reader.isReadEnabled());
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    char rest = 0;
    EXPECT_EQ(::read(fds.read, &rest, 1), 1);
    EXPECT_EQ(rest, 'X');
}

TEST(SocketReaderTest, FailingDescriptorAndEndOfFileFailWithoutCompletion) {
    char buffer[4];
    int done = 0;
    {
        PipeFds fds;
        Socket writeEnd(fds.write);
        Socket readEnd(fds.read);
        SocketReader reader;
        reader.configure(buffer, sizeof buffer, [&done] { ++done; });
        EXPECT_FALSE(reader.read(writeEnd));  // a write-only descriptor cannot be read
    }
    {
        PipeFds fds;
        Socket readEnd(fds.read);
        ASSERT_TRUE(writeAll(fds.write, "ab"));
        ::close(fds.write);
        SocketReader reader;
        reader.configure(buffer, sizeof buffer, [&done] { ++done; });
        EXPECT_TRUE(reader.read(readEnd));
        EXPECT_FALSE(reader.read(readEnd));  // the writer is gone before the last bytes
    }
    EXPECT_EQ(done, 0);
}

TEST(SocketReaderTest, HungUpTerminalEndsTheReadInsteadOfSpinning) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Socket port(slave);
    ASSERT_TRUE(writeAll(master, "x"));
    ::close(master);

    char buffer[8];
    SocketReader reader;
    reader.configure(buffer, sizeof buffer, [] {});
    bool failed = false;
    for (int pass = 0; pass < 3 && !failed; ++pass) {
        SelectSet readSet;
        SelectSet errorSet;
        readSet.add(port);
        errorSet.add(port);
        ASSERT_TRUE(SocketUtils::select(port.getIdentifier(), readSet, errorSet));
        ASSERT_TRUE(readSet.isSet(port) || errorSet.isSet(port));
        failed = !reader.read(port);
    }
    EXPECT_TRUE(failed);
}

// Interrupts the blocked writer once, which makes its write return part of
// the bytes.
void ignoreSignal(int) {}

TEST(SocketWriterTest, PartialWriteIsContinuedAndCompletesOnce) {
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the interrupted write returns its partial count
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    PipeFds fds;
    Socket out(fds.write);
    Socket in(fds.read);
    int capacity = ::fcntl(fds.write, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    std::string data(static_cast<size_t>(capacity) * 4, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7);
    }
    std::atomic<int> done{0};
    std::atomic<bool> result{false};
    SocketWriter writer;
    writer.configure(&data[0], data.size(), [&done] { ++done; });
    pthread_t writerThread{};
    std::atomic<bool> started{false};
    std::thread thread([&] {
        writerThread = pthread_self();
        started = true;
        result = writer.write(out);
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    // Wait until the pipe is full and the writer blocks, then interrupt it.
    int queued = 0;
    while (queued < capacity) {
        ASSERT_EQ(::ioctl(fds.read, FIONREAD, &queued), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::pthread_kill(writerThread, SIGUSR1);

    std::string received;
    char chunk[4096];
    while (received.size() < data.size()) {
        ssize_t n = ::read(fds.read, chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        received.append(chunk, static_cast<size_t>(n));
    }
    thread.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(result.load());
    EXPECT_EQ(done.load(), 1);
    EXPECT_TRUE(received == data);
}

TEST(SocketWriterTest, HungUpTerminalFailsWithoutCompletion) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Socket port(slave);
    ::close(master);
    char data[] = "hello";
    int done = 0;
    SocketWriter writer;
    writer.configure(data, 5, [&done] { ++done; });
    EXPECT_FALSE(writer.write(port));
    EXPECT_EQ(done, 0);
}

TEST(SelectTest, DescriptorAbove1024IsWaitedOn) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 2100 && limit.rlim_max >= 2100) {
        rlimit raised = limit;
        raised.rlim_cur = 2100;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    ASSERT_GE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 2100) {
        GTEST_SKIP() << "descriptor limit too low";
    }
    PipeFds quiet;
    PipeFds busy;
    ASSERT_EQ(::dup2(quiet.read, 1500), 1500);
    ASSERT_EQ(::dup2(busy.read, 2050), 2050);
    ::close(quiet.read);
    ::close(busy.read);
    Socket quietEnd(1500);
    Socket busyEnd(2050);
    Socket quietWrite(quiet.write);
    Socket busyWrite(busy.write);
    ASSERT_TRUE(writeAll(busy.write, "!"));

    SelectSet readSet;
    SelectSet errorSet;
    readSet.add(quietEnd);
    readSet.add(busyEnd);
    errorSet.add(quietEnd);
    errorSet.add(busyEnd);
    ASSERT_TRUE(SocketUtils::select(2050, readSet, errorSet));
    EXPECT_TRUE(readSet.isSet(busyEnd));
    EXPECT_FALSE(readSet.isSet(quietEnd));
    EXPECT_FALSE(errorSet.isSet(busyEnd));
    EXPECT_FALSE(errorSet.isSet(quietEnd));
}

TEST(PipeTest, OneByteWakesTheReadEndAndReadsBack) {
    Pipe pipe;
    SelectSet readSet;
    SelectSet errorSet;
    readSet.add(pipe.getReadSocket());
    ASSERT_TRUE(pipe.write("\x02", 1));
    ASSERT_TRUE(SocketUtils::select(pipe.getReadSocket().getIdentifier(), readSet, errorSet));
    EXPECT_TRUE(readSet.isSet(pipe.getReadSocket()));
    char command = 0;
    unsigned long count = 0;
    ASSERT_TRUE(pipe.read(&command, 1, count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(command, 2);

    ASSERT_TRUE(pipe.setNonBlocking());
    EXPECT_EQ(pipe.readData(&command, 1), -1);  // nothing queued, no wait
    ASSERT_EQ(pipe.writeData("xyz", 3), 3);
    char three[3];
    ASSERT_TRUE(pipe.readSync(three, 3));
    EXPECT_EQ(std::string(three, 3), "xyz");
}

}  // namespace
}  // namespace kavro::tarnwell
