#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KeyTables.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/compat/Hex.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;
using kavro::compat::ToHex;
using KavroEncryption::Base64Decode;
using KavroEncryption::Base64Encode;

namespace {

std::string withoutBreaks(std::string s) {
    std::string out;
    for (char c : s) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

// A private HOME and a tables file of known bytes named by the environment.
class EncryptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bytes;
        for (int i = 0; i < 80; ++i) {
            bytes += static_cast<char>(i * 37 + 11);
        }
        ASSERT_TRUE(writeFile(tables_.file("tables.bin"), bytes));
        env_.set(KavroEncryption::kKeyTablesEnv, tables_.file("tables.bin"));
    }
    TempHome home_;
    TempDir tables_;
    ScopedEnv env_;
};

TEST_F(EncryptionTest, KnownAnswerFromOpensslCommandLine) {
    if (!haveProgram("openssl")) {
        GTEST_SKIP() << "openssl command not installed";
    }
    KavroEncryption::KeyTables t;
    std::string error;
    ASSERT_TRUE(KavroEncryption::LoadKeyTables(t, error)) << error;
    uint8_t key[32];
    uint8_t iv[17];
    KavroEncryption::BuildKeyMaterial(t, key, iv);
    EXPECT_EQ(iv[16], 0);

    // A 48-byte secret: 64 cipher bytes, 88 Base64 characters on two lines.
    const std::string secret = "correct horse battery staple / 48 bytes of text!";
    ASSERT_EQ(secret.size(), 48u);
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("plain"), secret));
    ProcessResult r = run({"openssl", "enc", "-aes-256-cbc", "-base64", "-A", "-K", ToHex(key, 32), "-iv",
                           ToHex(iv, 16), "-in", dir.file("plain")});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::string ours = EncryptString(secret);
    ASSERT_EQ(ours.size(), 90u);
    EXPECT_EQ(ours.substr(64, 2), "\r\n");
    EXPECT_EQ(withoutBreaks(ours), withoutBreaks(r.out));
    EXPECT_EQ(Base64Decode(ours).size(), 64u);
    EXPECT_EQ(DecryptString(ours), secret);
    EXPECT_EQ(DecryptString(withoutBreaks(ours)), secret);
}

TEST_F(EncryptionTest, RoundTripsAndLengthLimits) {
    const std::vector<std::string> texts = {"a", std::string(15, 'x'), std::string(16, 'y'), "pässwörd ✓ 日本",
                                            std::string(2047, 'z')};
    for (const std::string& t : texts) {
        const std::string enc = EncryptString(t);
        ASSERT_FALSE(enc.empty()) << t.size();
        EXPECT_EQ(Base64Decode(enc).size(), (t.size() / 16 + 1) * 16);
        EXPECT_EQ(DecryptString(enc), t);
    }
    EXPECT_EQ(Base64Decode(EncryptString(std::string(2047, 'z'))).size(), 2048u);
    EXPECT_EQ(EncryptString(std::string(2048, 'z')), "");
    EXPECT_EQ(EncryptString(""), "");
    EXPECT_EQ(DecryptString(""), "");
    // Only the text before the first NUL byte is protected.
    EXPECT_EQ(DecryptString(EncryptString(std::string("abc\0def", 7))), "abc");
}

TEST_F(EncryptionTest, MalformedProtectedTextsGiveEmptyText) {
    std::vector<unsigned char> tooLong(2064, 0x41);
    std::vector<unsigned char> ragged(17, 0x42);
    std::vector<unsigned char> block(16, 0x43);
    const std::vector<std::string> bad = {
        "!!!!",                                        // nothing of the alphabet
        Base64Encode(tooLong.data(), tooLong.size()),  // more than the buffer holds
        Base64Encode(ragged.data(), ragged.size()),    // not whole blocks
        Base64Encode(block.data(), block.size()),      // padding does not check out
    };
    for (const std::string& b : bad) {
        EXPECT_EQ(DecryptString(b), "") << b.substr(0, 20);
    }
}

TEST(Base64, LineBreaksAndForeignCharacters) {
    std::vector<unsigned char> bytes(96);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(255 - i);
    }
    const std::string enc = Base64Encode(bytes.data(), bytes.size());
    EXPECT_EQ(enc.size(), 128u + 2u);  // 64 + CRLF + 64, nothing after the last line
    EXPECT_EQ(enc.find("\r\n"), 64u);
    EXPECT_EQ(Base64Decode(enc), bytes);
    EXPECT_EQ(Base64Decode(" *" + enc.substr(0, 10) + "\t\n" + enc.substr(10) + "~"), bytes);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()), coded);
        std::vector<unsigned char> d = Base64Decode(coded);
        EXPECT_EQ(std::string(d.begin(), d.end()), plain);
    }
}

TEST(KeyTablesFile, MissingNamedFileGivesEmptyOutput) {
    TempHome home;
    TempDir dir;
    ScopedEnv env({{KavroEncryption::kKeyTablesEnv, dir.file("absent.bin")}});
    EXPECT_EQ(EncryptString("secret"), "");
    EXPECT_EQ(DecryptString("U2VjcmV0U2VjcmV0U2VjcmV0U2VjcmV0"), "");
    EXPECT_FALSE(readFile(dir.file("absent.bin")).size());  // never created

    ASSERT_TRUE(writeFile(dir.file("short.bin"), std::string(79, 'k')));
    env.set(KavroEncryption::kKeyTablesEnv, dir.file("short.bin"));
    KavroEncryption::KeyTables t;
    std::string error;
    EXPECT_FALSE(KavroEncryption::LoadKeyTables(t, error));
    EXPECT_NE(error.find("short.bin"), std::string::npos);
    EXPECT_EQ(error.find("kkkk"), std::string::npos);

    // The failure is logged as an error that names the file, not its bytes.
    kcore::Logger::configDebugLog(2, 0, 3, 4, dir.file("errors.log"));
    EXPECT_EQ(EncryptString("secret"), "");
    const std::string log = readFile(dir.file("errors.log"));
    EXPECT_NE(log.find("  [ERROR]: EncryptString: key tables unavailable: "), std::string::npos) << log;
    EXPECT_NE(log.find("short.bin"), std::string::npos);
    EXPECT_EQ(log.find("kkkk"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    kcore::Logger::configDebugLog(2, 0, 3, 4, "");
}

TEST(KeyTablesFile, DefaultFileIsCreatedPrivateAndShared) {
    TempHome home;
    ScopedEnv env;
    env.unset(KavroEncryption::kKeyTablesEnv);
    const std::string path = KavroEncryption::KeyTablesPath();
    EXPECT_EQ(path, home.home() + "/.config/KavroApp/secret-tables.bin");

    const std::string enc = EncryptString("token-123");
    ASSERT_FALSE(enc.empty());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 80);
    const std::string first = readFile(path);
    // Later calls (and other processes of the user) read the same tables.
    EXPECT_EQ(DecryptString(enc), "token-123");
    EXPECT_EQ(readFile(path), first);
}

}  // namespace
