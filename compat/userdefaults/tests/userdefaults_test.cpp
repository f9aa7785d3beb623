#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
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

    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "a/b", "../escape", std::string("a\0b", 3)}) {
        UserDefaultsSuite bad(name);
        EXPECT_EQ(bad.FilePath(), "");
        EXPECT_FALSE(bad.Set("k", DefaultsValue::Int(1)));
        EXPECT_FALSE(bad.Get("k").has_value());
    }
}

// Number texts of every form in a suite file, read as Python's json reads
// them: an integer of 64 bits exactly, any other number as the double Python
// gives; an infinity is no value.
TEST(UserDefaults, NumbersReadAsPythonsJsonReadsThem) {
    TempHome home;
    // The short ones written out, then the long ones.
    std::vector<std::string> texts;
    std::istringstream written(
        "0e61 0e300 -0e300 0E-300 184467440737095516156 0 -0 -0.0 1 -1 1E5 1e+5 5e-1 9223372036854775807 "
        "-9223372036854775808 9223372036854775808 -9223372036854775809 18446744073709551615 18446744073709551616 "
        "9007199254740993 9007199254740993.0 0.1 0.30000000000000004 3.141592653589793238462643383279502884197 "
        "1.00000000000000011102230246251565404236316680908203125 "
        "1.00000000000000011102230246251565404236316680908203126 123456789012345678901234567890e-10 "
        "1.7976931348623157e308 1.7976931348623158e308 2.2250738585072011e-308 2.2250738585072014e-308 4.9e-324 "
        "2.4703282292062327e-324 2.4703282292062328e-324 1e-400 -1e-400 "
        "0.000000000000000000000000000000000000000000000000001e-300 2e308 -2e308 17976931348623159e292 0e400 -0e400 "
        "0.0e99999999999 1e400 -1e309 0.5e309");
    for (std::string text; written >> text;) {
        texts.push_back(text);
    }
    texts.insert(texts.end(),
                 {std::string(300, '9'), "0." + std::string(400, '0') + "1e300", "1" + std::string(400, '0'),
                  "17976931348623157" + std::string(292, '0'), "-" + std::string(299, '1') + ".5e-10"});
    std::string file = "{";
    for (size_t i = 0; i < texts.size(); ++i) {
        file += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + texts[i];
    }
    file += "}";
    UserDefaultsSuite suite("numbers");
    ASSERT_TRUE(suite.Remove("none"));  // makes the folder
    ASSERT_TRUE(writeFile(suite.FilePath(), file));

    // Per key: "int <decimal>" for an integer of 64 bits, "real <hex>" for
    // any other finite number, "none" for an infinity.
    const auto python = run({"python3", "-c",
                             "import json, sys\n"
                             "for k, v in json.load(open(sys.argv[1])).items():\n"
                             "    if isinstance(v, int) and -2**63 <= v < 2**63: print('int', v); continue\n"
                             "    try: f = float(v)\n"
                             "    except OverflowError: f = float('inf')\n"
                             "    print('real', f.hex()) if abs(f) != float('inf') else print('none')\n",
                             suite.FilePath()});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::istringstream lines(python.out);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        std::string kind, value;
        ASSERT_TRUE(lines >> kind);
        const auto read = suite.Get("k" + std::to_string(i));
        if (kind == "none") {
            EXPECT_FALSE(read.has_value());
            continue;
        }
        ASSERT_TRUE(lines >> value);
        ASSERT_TRUE(read.has_value());
        if (kind == "int") {
            ASSERT_EQ(read->kind, DefaultsValue::Kind::Int);
            EXPECT_EQ(std::to_string(read->integer), value);
        } else {
            ASSERT_EQ(read->kind, DefaultsValue::Kind::Real);
            const double expected = std::strtod(value.c_str(), nullptr);
            EXPECT_EQ(read->real, expected);
            EXPECT_EQ(std::signbit(read->real), std::signbit(expected));
        }
    }

    // Writing one key leaves every other key reading as before, and the
    // file as Python reads it the same.
    std::vector<std::optional<DefaultsValue>> before;
    for (size_t i = 0; i < texts.size(); ++i) {
        before.push_back(suite.Get("k" + std::to_string(i)));
    }
    ASSERT_TRUE(suite.Set("added", DefaultsValue::Real(2.5)));
    ASSERT_TRUE(suite.Remove("k0"));
    for (size_t i = 1; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        const auto after = suite.Get("k" + std::to_string(i));
        ASSERT_EQ(after.has_value(), before[i].has_value());
        if (after) {
            EXPECT_EQ(after->kind, before[i]->kind);
            EXPECT_EQ(after->integer, before[i]->integer);
            EXPECT_EQ(after->real, before[i]->real);
            EXPECT_EQ(std::signbit(after->real), std::signbit(before[i]->real));
        }
    }
    const auto keyOf = [&](const std::string& text) {
        return "k" + std::to_string(std::find(texts.begin(), texts.end(), text) - texts.begin());
    };
    const auto rewritten = run({"python3", "-c",
                                "import json, sys\n"
                                "d = json.load(open(sys.argv[1]))\n"
                                "print(d['added'], d[sys.argv[2]], d[sys.argv[3]], len(d))\n",
                                suite.FilePath(), keyOf("2e308"), keyOf("-2e308")});
    EXPECT_EQ(rewritten.out, "2.5 inf -inf " + std::to_string(texts.size()) + "\n") << rewritten.err;
}

// A file that holds no suite is moved aside, bytes unchanged, by the next
// change, never by a read; each gets a name of its own.
TEST(UserDefaults, TheNextChangeKeepsADamagedFileAside) {
    TempHome home;
    UserDefaultsSuite suite("s");
    ASSERT_TRUE(suite.Remove("none"));  // makes the folder
    const std::string folder = home.home() + "/.config/KavroApp";
    const std::vector<std::string> damaged = {"{\"keep\": 1",
                                              "[1,2]",
                                              std::string("{\"keep\": 1}\0{}", 14),
                                              std::string(2000, '[') + std::string(2000, ']'),
                                              "\xff\xfe{",
                                              "{\"keep\": 1} 2",
                                              "{'keep': 1}"};
    std::vector<std::string> kept;
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(writeFile(suite.FilePath(), damaged[i]));
        EXPECT_FALSE(suite.Get("keep").has_value());
        EXPECT_FALSE(suite.Get("new").has_value());
        ASSERT_TRUE(suite.Set("new", DefaultsValue::Int(static_cast<int64_t>(i))));
        EXPECT_EQ(suite.Get("new")->integer, static_cast<int64_t>(i));
        EXPECT_FALSE(suite.Get("keep").has_value());
        EXPECT_TRUE(suite.Remove("new"));  // a whole file now: nothing more is moved aside

        std::vector<std::string> aside;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (std::string(entry->d_name).rfind("s.json.damaged-", 0) == 0) {
                    aside.push_back(readFile(folder + "/" + entry->d_name));
                }
            }
            closedir(dir);
        }
        kept.push_back(damaged[i]);
        std::sort(aside.begin(), aside.end());
        std::vector<std::string> expected = kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(aside, expected);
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

namespace {

// The suite file's temporary files of one writer process.
std::vector<std::string> temporariesOf(const std::string& folder, const std::string& file, pid_t pid) {
    std::vector<std::string> found;
    const std::string prefix = file + ".tmp." + std::to_string(pid) + ".";
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (std::string(entry->d_name).rfind(prefix, 0) == 0) {
                found.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    return found;
}

}  // namespace

// A writer killed by SIGKILL between making its temporary file and renaming
// it leaves the file behind. The next change of that suite removes it; the
// suite keeps its last whole contents, and the temporary files of a running
// process and of other suites stay.
TEST(UserDefaults, NextWriterRemovesTheTemporaryFileOfAKilledWriter) {
    TempHome home;
    UserDefaultsSuite suite("killed");
    ASSERT_TRUE(suite.Set("kept", DefaultsValue::Int(1)));
    const std::string path = suite.FilePath();
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string file = path.substr(path.rfind('/') + 1);

    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Large values, so that each write spends a while before its rename.
        UserDefaultsSuite own("killed");
        const std::string big(4 << 20, 'x');
        for (int i = 0; i < 100000; ++i) {
            own.Set("big", DefaultsValue::Text(big + std::to_string(i)));
        }
        _exit(0);
    }
    // Stopped while its temporary file exists, the writer is killed there.
    bool caught = false;
    for (int tries = 0; tries < 2000000 && !caught; ++tries) {
        if (temporariesOf(folder, file, writer).empty()) {
            continue;
        }
        kill(writer, SIGSTOP);
        int status = 0;
        waitpid(writer, &status, WUNTRACED);
        caught = !temporariesOf(folder, file, writer).empty();
        if (!caught) {
            kill(writer, SIGCONT);
        }
    }
    kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(caught);
    ASSERT_EQ(temporariesOf(folder, file, writer).size(), 1u);

    // Process 1 always runs; the other suite's file is its own writer's affair.
    ASSERT_TRUE(writeFile(folder + "/" + file + ".tmp.1.2.3", "{}"));
    const std::string otherSuite = "other.json.tmp." + std::to_string(writer) + ".1.2";
    ASSERT_TRUE(writeFile(folder + "/" + otherSuite, "{}"));
    ASSERT_TRUE(suite.Set("after", DefaultsValue::Int(2)));
    EXPECT_TRUE(temporariesOf(folder, file, writer).empty());
    EXPECT_EQ(temporariesOf(folder, file, 1).size(), 1u);
    EXPECT_EQ(temporariesOf(folder, "other.json", writer).size(), 1u);
    ASSERT_TRUE(suite.Get("kept").has_value());
    EXPECT_EQ(suite.Get("kept")->integer, 1);
    EXPECT_EQ(suite.Get("after")->integer, 2);
}

TEST(UserDefaults, ChangingOneKeyKeepsARepeatedKeyReadingAsBefore) {
    TempHome home;
    UserDefaultsSuite suite("s");
    ASSERT_TRUE(suite.Set("b", DefaultsValue::Int(0)));
    // A file written by hand may repeat a key; changing another one must
    // not reorder them.
    const char* const file = "{\"b\": 0, \"x\": 1, \"c\": 0, \"x\": 3}";
    const auto change = [&](const char* name, bool set) {
        return set ? suite.Set(name, DefaultsValue::Int(7)) : suite.Remove(name);
    };
    for (const char* name : {"b", "c"}) {
        for (bool set : {true, false}) {
            ASSERT_TRUE(writeFile(suite.FilePath(), file));
            const auto before = suite.Get("x");
            ASSERT_TRUE(before.has_value());
            ASSERT_TRUE(change(name, set));
            ASSERT_TRUE(suite.Get("x").has_value());
            EXPECT_EQ(suite.Get("x")->integer, before->integer) << name << (set ? " set" : " removed");
        }
    }
}
