// The bus credentials file: what is read from it, which files are refused
// (open to others, no regular file, too large, no user), the written file,
// and a session's login with it on a broker that lets in one user.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "PVMsgBusPrivate.h"
#include "kavro/msgbus/BusCredentials.h"

namespace kt = kavro::testing;
namespace mb = PVMessageBus;

namespace {

TEST(BusCredentialsFile, ReadsItsUserAndPasswordAndRefusesWhatOthersMayReadOrIsNoFile) {
    kt::TempDir dir;
    // The line is split at its first equals sign, so the password "p=q w" keeps its own sign and
    // its space. An empty password is accepted, an empty user name is not. Modes 0640 and 0602
    // each differ from 0600 by a single permission bit, which is enough for a refusal.
    const struct {
        const char* what;
        std::string text;
        mode_t mode;
        bool read;
        const char* user;
        const char* password;
    } cases[] = {
        {"plain", "username=kavro-1\npassword=p=q w\n", 0600, true, "kavro-1", "p=q w"},
        {"comments, CRLF, no last line end, empty password", "# made by hand\r\n\r\nusername=u\r\npassword=", 0400,
         true, "u", ""},
        {"no user", "password=secret\n", 0600, false, "", ""},
        {"empty user", "username=\npassword=secret\n", 0600, false, "", ""},
        {"readable by the group", "username=u\npassword=p\n", 0640, false, "", ""},
        {"writable by others", "username=u\npassword=p\n", 0602, false, "", ""},
        {"larger than 4 KiB", "username=u\npassword=" + std::string(5000, 'p') + "\n", 0600, false, "", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("case" + std::to_string(n++));
        ASSERT_TRUE(kt::writeFile(path, c.text));
        // Set after writing, as 0400 would stop the owner from writing, and set explicitly so that
        // the umask has no say in it.
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        // Filled beforehand to show that a refused file leaves the caller's values untouched.
        mb::BusCredentials got{"before", "before"};
        EXPECT_EQ(mb::ReadBusCredentials(path, &got), c.read ? mb::kMsgBusSuccess : mb::kMsgBusFailure);
        EXPECT_EQ(got.userName, c.read ? c.user : "before");
        EXPECT_EQ(got.password, c.read ? c.password : "before");
    }

    // A link to a good file, a folder, a FIFO (returns at once) and nothing.
    const std::string good = dir.file("case0");
    // The link points to the file of the first case, which was just read successfully, so the
    // refusal is due to the link itself.
    ASSERT_EQ(symlink(good.c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const char* name : {"link", ".", "fifo", "missing"}) {
        SCOPED_TRACE(name);
        mb::BusCredentials got;
        // Opening a FIFO for reading normally blocks until a writer appears, so the read runs
        // under a helper that checks that it returns without one.
        EXPECT_TRUE(kt::returnsWithoutFifoWriter(
            dir.file("fifo"), [&] { EXPECT_EQ(mb::ReadBusCredentials(dir.file(name), &got), mb::kMsgBusFailure); }));
    }
}

TEST(BusCredentialsFile, IsWrittenWholeForItsUserAloneWithFreshCredentials) {
    kt::TempDir dir;
    const mb::BusCredentials made = mb::MakeBusCredentials();
    const mb::BusCredentials other = mb::MakeBusCredentials();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(made.userName.rfind("kavro-", 0), 0u);
    EXPECT_EQ(made.password.size(), 64u);
    EXPECT_NE(made.userName, other.userName);
    EXPECT_NE(made.password, other.password);

    const std::string path = dir.file("credentials");
    // An existing file is overwritten, so the checks below show that both its old content and its
    // old mode are replaced.
    ASSERT_TRUE(kt::writeFile(path, "username=old\npassword=old\n"));
    ASSERT_EQ(mb::WriteBusCredentials(path, made), mb::kMsgBusSuccess);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    mb::BusCredentials back;
    ASSERT_EQ(mb::ReadBusCredentials(path, &back), mb::kMsgBusSuccess);
    EXPECT_EQ(back.userName, made.userName);
    EXPECT_EQ(back.password, made.password);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
    // Missing parent folders are not created; the write fails instead.
    EXPECT_EQ(mb::WriteBusCredentials(dir.file("no/such/folder/credentials"), made), mb::kMsgBusFailure);
}

// The broker lets in the test brokers' user alone: a session logs in with
// the file the environment names, and without a usable one it is refused.
TEST(BusCredentialsLogin, ASessionLogsInWithTheNamedFileOnly) {
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    kt::TempDir dir;
    const std::string wrong = dir.file("wrong");
    // The right user name with a wrong password, in a file that is itself well formed, so this
    // refusal comes from the broker.
    ASSERT_EQ(mb::WriteBusCredentials(wrong, {kt::busLogin().userName, "not-the-password"}), mb::kMsgBusSuccess);
    const std::string open = dir.file("open");
    // Holds the same bytes as the file that is accepted. Only the mode 0644 differs, so a failed
    // login must come from the file being readable by others.
    ASSERT_TRUE(kt::writeFile(open, kt::readFile(kt::busLogin().file)));
    ASSERT_EQ(chmod(open.c_str(), 0644), 0);
    const struct {
        const char* what;
        std::string file;
        bool accepted;
    } cases[] = {
        {"the broker's user", kt::busLogin().file, true},
        {"none named: anonymous", "", false},
        {"a wrong password", wrong, false},
        {"the right ones in a file others may read", open, false},
        {"a missing file", dir.file("missing"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::ScopedEnv env;
        // Set before the bus is made, so the name is in place whether the constructor or connect
        // reads it.
        env.set(mb::kBusCredentialsVariable, c.file);
        PVMsgBus bus("credentials-test", "127.0.0.1", broker.port());
        // Puts a limit of 5 seconds on each attempt, as four of the five cases are meant to fail.
        bus.session()->setConnectTimeoutMs(5000);
        EXPECT_EQ(bus.connect(), c.accepted ? mb::kMsgBusSuccess : mb::kMsgBusFailure);
        EXPECT_EQ(bus.connected(), c.accepted);
        // Also called after a refused login, where there is no connection to close.
        bus.disconnect();
    }
}

}  // namespace
