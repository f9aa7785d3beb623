// scripts/include_graph.py --check, the build's gate on the folder order, on
// small trees outside a git checkout: an upward include between top folders
// fails it with the file and the header named, unless the allowed list names
// the arrow; a listed arrow that no longer holds fails too; downward includes
// and the tests' own includes pass. The real tree passes with its list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kavro/testing/Support.h"

namespace fs = std::filesystem;
using namespace kavro::testing;

namespace {

std::string Script() { return std::string(INCLUDE_GRAPH_SCRIPT); }

using Files = std::vector<std::pair<std::string, std::string>>;

// A tree of three top folders of the order, lowest first: sdk-core, compat,
// engine, each with one public header, plus the given files.
void WriteTree(const TempDir& dir, const Files& files) {
    const Files headers = {
        {"sdk-core/json/include/kavro/json/Json.h", ""},
        {"compat/foundation/include/kavro/compat/Bundle.h", "#include \"kavro/json/Json.h\"\n"},
        {"engine/os/include/kavro/player/OS.h", "#include <kavro/compat/Bundle.h>\n"},
    };
    for (const Files& group : {headers, files}) {
        for (const auto& [path, text] : group) {
            fs::create_directories(fs::path(dir.file(path)).parent_path());
            ASSERT_TRUE(writeFile(dir.file(path), text));
        }
    }
}

ProcessResult Check(const TempDir& dir, const std::string& allowed) {
    EXPECT_TRUE(writeFile(dir.file("allowed.txt"), allowed));
    return run({"python3", Script(), "--root", dir.path(), "--check", dir.file("allowed.txt")});
}

}  // namespace

TEST(IncludeOrder, AnUpwardIncludeFailsNamingTheFileAndHeader) {
    struct Case {
        const char* file;
        const char* text;
        const char* header;
    };
    const Case cases[] = {
        {"sdk-core/json/src/Json.cpp", "#include \"kavro/compat/Bundle.h\"\n", "kavro/compat/Bundle.h"},
        {"compat/xpc/src/Client.cpp", "  #  include <kavro/player/OS.h>\n", "kavro/player/OS.h"},
        // A relative path counts as the file it names.
        {"compat/xpc/src/Channel.h", "#include \"../../../engine/os/include/kavro/player/OS.h\"\n",
         "../../../engine/os/include/kavro/player/OS.h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        WriteTree(dir, {{c.file, c.text}});
        const ProcessResult result = Check(dir, "");
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(c.file), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.header), std::string::npos) << result.err;
    }
}

TEST(IncludeOrder, TheAllowedListIsKeptExact) {
    TempDir dir;
    WriteTree(dir, {{"compat/xpc/src/Client.cpp", "#include \"kavro/player/OS.h\"\n"},
                    // Tests and the shared test support reach anywhere.
                    {"sdk-core/json/tests/json_test.cpp", "#include \"kavro/player/OS.h\"\n"},
                    {"testing/src/Support.cpp", "#include \"kavro/player/OS.h\"\n"},
                    // A build folder of an unpacked tree is no source.
                    {"build/generated/Up.cpp", "#include \"kavro/player/OS.h\"\n"}});
    const ProcessResult listed = Check(dir, "# why it may\ncompat -> engine  # the reason\n");
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.err, "");

    const ProcessResult stale = Check(dir, "compat -> engine\nsdk-core -> compat\n");
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_NE(stale.err.find("allowed.txt:2"), std::string::npos) << stale.err;
    EXPECT_NE(stale.err.find("sdk-core -> compat"), std::string::npos) << stale.err;

    const ProcessResult malformed = Check(dir, "compat engine\n");
    EXPECT_NE(malformed.exitCode, 0);
    EXPECT_NE(malformed.err.find("allowed.txt:1"), std::string::npos) << malformed.err;

    // The graph is printed for reading outside a checkout too.
    const ProcessResult graph = run({"python3", Script(), "--root", dir.path(), "--upward"});
    EXPECT_EQ(graph.exitCode, 0) << graph.err;
    EXPECT_NE(graph.out.find("compat -> engine  1  UP"), std::string::npos) << graph.out;
}

TEST(IncludeOrder, TheTreePassesWithItsList) {
    const char* source = std::getenv("KAVRO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string root = source;
    const ProcessResult result =
        run({"python3", Script(), "--root", root, "--check", root + "/scripts/allowed-upward-includes.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
}
