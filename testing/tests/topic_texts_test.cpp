// scripts/topic_texts.py, the build's check that a bus topic's text is
// spelled only in the messages' topics headers: over a small planted tree a
// topic literal outside lib-msgbus/messages fails naming its file and line,
// the same text in the messages, a test folder or a comment passes; the real
// tree passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

struct Planted {
    std::string path;  // relative to the tree's root
    std::string text;
};

// A tree holding the files, checked by the script; the output, then
// "rc=<status>".
std::string checkTree(const TempDir& root, const std::vector<Planted>& files) {
    for (const Planted& f : files) {
        const std::string path = root.file(f.path);
        EXPECT_EQ(run({"mkdir", "-p", path.substr(0, path.rfind('/'))}).exitCode, 0);
        EXPECT_TRUE(writeFile(path, f.text));
    }
    const ProcessResult r = run({"python3", TOPIC_TEXTS_SCRIPT, "--root", root.path(), "--check"});
    return r.out + r.err + "rc=" + std::to_string(r.exitCode);
}

// Sources that spell no topic as code, wherever they sit.
const std::vector<Planted> kClean = {
    {"lib-msgbus/messages/media/include/kavro/messages/media/MediaTopics.h",
     "inline constexpr char kReady[] = \"kavro/media/command/ready\";\n"},
    {"standins/media/tests/media_test.cpp", "const char kTopic[] = \"kavro/media/command/mediaadd\";\n"},
    {"host/fuzz/fuzzer.cpp", "auto t = \"kavro/launcher/command/ready\";\n"},
    {"standins/media/media_service.cpp",
     "#include \"kavro/messages/media/MediaTopics.h\"\n"
     "// answers \"kavro/media/command/mediareq\"\n"
     "/* and \"kavro/media/command/mediaadd\" */\n"
     "std::string quit = \"kavro/\" + name + \"/command/quit\";\n"
     "char c = '\"'; auto s = \"kavro/media/command/x y\";\n"},
};

}  // namespace

TEST(TopicTexts, ALiteralOutsideTheMessagesFailsNamingFileAndLine) {
    struct Case {
        const char* what;
        Planted file;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a command topic in a proxy",
         {"lib-msgbus/proxies/plain/src/Proxy.cpp",
          "#include \"x.h\"\n\nsubscribe(\"kavro/device/command/uiready\");\n"},
         "lib-msgbus/proxies/plain/src/Proxy.cpp:3: \"kavro/device/command/uiready\""},
        {"a wildcard, after a block comment and an escaped quote",
         {"standins/media/media_service.cpp",
          "/* one\n two \"kavro/a/b\" */ auto q = \"say \\\"hi\\\"\";\n\n\nhandle(\"kavro/media/#\", cb);\n"},
         "standins/media/media_service.cpp:5: \"kavro/media/#\""},
        {"a raw string after a multi-line one",
         {"host/src/Launcher.cpp", "auto a = R\"(x\ny)\";\nauto b = R\"x(kavro/+/status/presence)x\";\n"},
         "host/src/Launcher.cpp:3: \"kavro/+/status/presence\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        std::vector<Planted> files = kClean;
        files.push_back(c.file);
        const std::string out = checkTree(root, files);
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
        EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
        // Only the planted literal is named.
        EXPECT_EQ(out.find("kavro/media/command/"), std::string::npos) << out;
    }
}

TEST(TopicTexts, TheMessagesTestsAndCommentsPass) {
    TempDir root;
    const std::string out = checkTree(root, kClean);
    EXPECT_EQ(out, "rc=0");
}

TEST(TopicTexts, TheTreePasses) {
    const ProcessResult r = run({"python3", TOPIC_TEXTS_SCRIPT, "--check"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}
