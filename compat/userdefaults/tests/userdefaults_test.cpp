#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavro/compat/UserDefaults.h"
#include "kavro/testing/Support.h"

using namespace kavro::compat;
using namespace kavro::testing;

TEST(UserDefaults, ValuesOfEveryKindSurviveTheFile) {
    TempHome home;
    UserDefaultsSuite suite("com.kavro.desktop-suite");
    EXPECT_EQ(suite.FilePath(), home.home() + "/.config/KavroApp/com.kavro.desktop-suite.json");
    EXPECT_FALSE(suite.Get("missing").has_value());

    const std::vector<uint8_t> bytes = {0, 1, 0xFE, 0xFF, 'a'};
    const std::string text = std::string("ünï\0code \"q\"\n", 14);
    ASSERT_TRUE(suite.Set("b", DefaultsValue::Bool(true)));
    ASSERT_TRUE(suite.Set("i", DefaultsValue::Int(-9007199254740993LL)));
    ASSERT_TRUE(suite.Set("r", DefaultsValue::Real(0.1)));
    ASSERT_TRUE(suite.Set("tiny", DefaultsValue::Real(1.2345678e-30)));
    ASSERT_TRUE(suite.Set("t", DefaultsValue::Text(text)));
    ASSERT_TRUE(suite.Set("d", DefaultsValue::Data(bytes)));
    ASSERT_TRUE(suite.Set(std::string("k\0ey", 4), DefaultsValue::Int(4)));

    UserDefaultsSuite again("com.kavro.desktop-suite");
    EXPECT_EQ(again.Get("b")->boolean, true);
    EXPECT_EQ(again.Get("i")->integer, -9007199254740993LL);
    EXPECT_EQ(again.Get("r")->real, 0.1);
    EXPECT_EQ(again.Get("tiny")->real, 1.2345678e-30);
    EXPECT_EQ(again.Get("t")->text, text);
    EXPECT_EQ(again.Get("d")->kind, DefaultsValue::Kind::Data);
    EXPECT_EQ(again.Get("d")->data, bytes);
    EXPECT_EQ(again.Get(std::string("k\0ey", 4))->integer, 4);
    EXPECT_FALSE(again.Get("k").has_value());

    ASSERT_TRUE(suite.Set("i", DefaultsValue::Text("replaced")));
    EXPECT_EQ(again.Get("i")->kind, DefaultsValue::Kind::Text);
    ASSERT_TRUE(suite.SetIfAbsent("i", DefaultsValue::Int(1)));
    EXPECT_EQ(again.Get("i")->text, "replaced");
    ASSERT_TRUE(suite.SetIfAbsent("new", DefaultsValue::Int(1)));
    EXPECT_EQ(again.Get("new")->integer, 1);
    ASSERT_TRUE(suite.Remove("i"));
    ASSERT_TRUE(suite.Remove("i"));
    EXPECT_FALSE(again.Get("i").has_value());

    struct stat st {};
    ASSERT_EQ(stat(suite.FilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((home.home() + "/.config/KavroApp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(UserDefaults, DamagedFilesAndBadSuiteNames) {
    TempHome home;
    UserDefaultsSuite suite("s");
    ASSERT_TRUE(suite.Set("keep", DefaultsValue::Int(1)));
    const struct {
        const char* text;
        bool readable;
    } files[] = {
        {"{\"keep\": 1", false},
        {"[1,2]", false},
        {"{\"keep\": {\"data\": \"abc\"}}", false},  // odd hex
        {"{\"keep\": {\"data\": \"zz\"}}", false},
        {"{\"keep\": null}", false},
        {"{\"keep\": 1e400}", false},
        {"{\"keep\": 1, \"x\": [1, {\"a\": 2}]}", true},
    };
    for (const auto& f : files) {
        ASSERT_TRUE(writeFile(suite.FilePath(), f.text));
        EXPECT_EQ(suite.Get("keep").has_value(), f.readable) << f.text;
    }
    std::string deep(100000, '[');
    ASSERT_TRUE(writeFile(suite.FilePath(), "{\"keep\":" + deep));
    EXPECT_FALSE(suite.Get("keep").has_value());
    // A damaged file is replaced by the next change.
    ASSERT_TRUE(suite.Set("other", DefaultsValue::Bool(false)));
    EXPECT_FALSE(suite.Get("other")->boolean);

    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "a/b", "../escape", std::string("a\0b", 3)}) {
        UserDefaultsSuite bad(name);
        EXPECT_EQ(bad.FilePath(), "");
        EXPECT_FALSE(bad.Set("k", DefaultsValue::Int(1)));
        EXPECT_FALSE(bad.Get("k").has_value());
    }
}

TEST(UserDefaults, SeveralProcessesWritingOneSuiteLoseNoKey) {
    TempHome home;
    constexpr int kProcesses = 6;
    constexpr int kKeys = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            UserDefaultsSuite suite("shared");
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                ok = suite.Set("p" + std::to_string(p) + "k" + std::to_string(k), DefaultsValue::Int(p * 1000 + k)) &&
                     ok;
                ok = suite.SetIfAbsent("first", DefaultsValue::Int(p)) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    UserDefaultsSuite suite("shared");
    for (int p = 0; p < kProcesses; ++p) {
        for (int k = 0; k < kKeys; ++k) {
            auto v = suite.Get("p" + std::to_string(p) + "k" + std::to_string(k));
            ASSERT_TRUE(v.has_value()) << p << " " << k;
            EXPECT_EQ(v->integer, p * 1000 + k);
        }
    }
    EXPECT_TRUE(suite.Get("first").has_value());
}
