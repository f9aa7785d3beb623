// The layer check run on small engine trees: an include of a higher layer's
// header fails it, with the file and header named, and so does one from
// render into a pipeline module whose stages register with it; includes
// downward, within a layer and from tests pass. The real tree passes too (the
// build runs it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kavro/testing/Support.h"

namespace fs = std::filesystem;
using kavro::testing::ProcessResult;
using kavro::testing::TempDir;

namespace {

std::string Script() {
    const char* source = std::getenv("KAVRO_SOURCE_DIR");
    return std::string(source ? source : ".") + "/engine/layers/check_layers.py";
}

// One header per layer for the fixture's files to include.
void WriteTree(const std::string& engine, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"playlist/include/kavro/playlist/Status.h", ""},     {"render/include/kavro/render/Image.h", ""},
        {"importers/include/kavro/importers/Importer.h", ""}, {"titles/include/kavro/titles/Titles.h", ""},
        {"player/include/kavro/player/Player.h", ""},         {"render/src/RenderQueue.h", ""},
    };
    for (const auto& group : {headers, files}) {
        for (const auto& [path, text] : group) {
            fs::create_directories(fs::path(engine + "/" + path).parent_path());
            ASSERT_TRUE(kavro::testing::writeFile(engine + "/" + path, text));
        }
    }
}

ProcessResult Check(const std::string& engine) { return kavro::testing::run({"python3", Script(), engine}); }

// A file planted in the fixture tree with its include, and the header the
// check must name.
struct Case {
    const char* file;
    const char* text;
    const char* header;
};

// Each case alone in a tree fails the check, which names its file and header.
void ExpectEachFailsNamingFileAndHeader(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        WriteTree(dir.path(), {{c.file, c.text}});
        const ProcessResult result = Check(dir.path());
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(c.file), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.header), std::string::npos) << result.err;
    }
}

}  // namespace

TEST(LayerCheck, UpwardIncludesFailAndAreNamed) {
    const std::vector<Case> cases = {
        {"entries/src/Entry.cpp", "#include \"kavro/render/Image.h\"\n", "kavro/render/Image.h"},
        {"playlist/records/include/kavro/playlist/Node.h", "  #  include <kavro/player/Player.h>\n",
         "kavro/player/Player.h"},
        {"render/src/Renderer.cpp", "#include \"kavro/player/Player.h\"\n", "kavro/player/Player.h"},
        {"editing/playlists/src/Story.h", "#include \"kavro/render/Image.h\"\n", "kavro/render/Image.h"},
        // A relative path counts as the file it names, whatever its spelling.
        {"entries/src/Relative.cpp", "#include \"../../render/include/kavro/render/Image.h\"\n",
         "../../render/include/kavro/render/Image.h"},
        {"playlist/model/src/Deep.cpp", "#include \"../../../player/include/kavro/player/Player.h\"\n",
         "../../../player/include/kavro/player/Player.h"},
        // Another module's private header, even of a layer below.
        {"player/src/Private.cpp", "#include \"../../render/src/RenderQueue.h\"\n", "../../render/src/RenderQueue.h"},
    };
    ExpectEachFailsNamingFileAndHeader(cases);
}

TEST(LayerCheck, IncludesFromRenderIntoItsStagesModulesFailAndAreNamed) {
    const std::vector<Case> cases = {
        {"render/src/Renderer.cpp", "#include \"kavro/importers/Importer.h\"\n", "kavro/importers/Importer.h"},
        {"render/include/kavro/render/Stages.h", "#include <kavro/titles/Titles.h>\n", "kavro/titles/Titles.h"},
        {"render/install/Install.cpp", "#include \"../../importers/include/kavro/importers/Importer.h\"\n",
         "../../importers/include/kavro/importers/Importer.h"},
    };
    ExpectEachFailsNamingFileAndHeader(cases);
}

TEST(LayerCheck, DownwardSameLayerAndTestIncludesPass) {
    TempDir dir;
    WriteTree(dir.path(), {
                              {"player/src/Player.cpp",
                               "#include \"kavro/render/Image.h\"\n"
                               "#include \"kavro/playlist/Status.h\"\n"},
                              {"export/src/Writer.cpp", "#include \"kavro/render/Image.h\"\n"},
                              {"importers/src/Importer.cpp", "#include \"kavro/render/Image.h\"\n"},
                              {"titles/install/Install.cpp",
                               "#include \"kavro/render/Image.h\"\n"
                               "#include \"kavro/importers/Importer.h\"\n"},
                              {"render/tests/render_test.cpp", "#include \"kavro/titles/Titles.h\"\n"},
                              {"render/src/Image.cpp", "#include <kavro/playlist/Status.h>\n"},
                              {"entries/tests/entry_test.cpp", "#include \"kavro/player/Player.h\"\n"},
                              {"entries/fuzz/entry_fuzzer.cpp", "#include \"kavro/player/Player.h\"\n"},
                              {"playlist/src/Note.txt", "#include \"kavro/player/Player.h\"\n"},
                              {"render/src/Queue.cpp",
                               "#include \"RenderQueue.h\"\n"
                               "#include \"../../playlist/include/kavro/playlist/Status.h\"\n"},
                          });
    const ProcessResult result = Check(dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST(LayerCheck, EngineTreePasses) {
    const char* source = std::getenv("KAVRO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string engine = std::string(source) + "/engine";
    const ProcessResult result = kavro::testing::run({"python3", Script(), engine, "--graph"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The graph has a row per module; the player's shows it including the
    // pipeline, no other row includes the player, and render's includes none
    // of the pipeline modules whose stages register with it.
    std::istringstream rows(result.out);
    std::string row;
    int count = 0;
    while (std::getline(rows, row)) {
        ++count;
        if (row.rfind("player [player]: ", 0) == 0)
            EXPECT_NE(row.find("render("), std::string::npos) << row;
        else
            EXPECT_EQ(row.find("player("), std::string::npos) << row;
        if (row.rfind("render [pipeline]: ", 0) == 0) {
            for (const char* stage : {"importers(", "effects(", "titles(", "telemetry(", "retiming(", "export("})
                EXPECT_EQ(row.find(stage), std::string::npos) << row;
        }
    }
    EXPECT_EQ(count, 16) << result.out;
}
