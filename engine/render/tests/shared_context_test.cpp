// The shared OpenGL context in CPU mode (the run mode forced to 1): the GPU
// decision, one instance for many threads, tone-curve tables by curve index,
// look files in both byte orders and the refused ones, and teardown freeing
// every cached object (LeakSanitizer checks that in the sanitizer build).
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "LookFiles.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/testing/Support.h"

namespace {

class SharedContextCpu : public testing::Test {
protected:
    void SetUp() override { kil_force_runmode(1); }
    void TearDown() override { SXGlobalOpenGLContext::teardown(); }
    kavro::testing::TempHome home_;
};

TEST_F(SharedContextCpu, DecidesOnceForEveryThread) {
    std::vector<std::thread> threads;
    std::vector<SXGlobalOpenGLContext*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = SXGlobalOpenGLContext::instance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<SXGlobalOpenGLContext*>(seen.begin(), seen.end()).size(), 1u);
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    EXPECT_EQ(shared, seen[0]);
    EXPECT_FALSE(shared->useGpu());
    EXPECT_EQ(shared->useGpu(), shared->useTexturePath());
    EXPECT_EQ(shared->openGLContext(), nullptr);
    shared->AcquireStatics();
    EXPECT_EQ(shared->openGLContext(), nullptr);
}

TEST_F(SharedContextCpu, ToneCurveTablesByIndex) {
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    for (uint32_t index : {4u, 5u, 9u, 11u, 14u, 99u}) {
        EXPECT_EQ(shared->linear2tonemap(index, nullptr), nullptr) << index;
        EXPECT_EQ(shared->tonemap2linear(index, nullptr), nullptr) << index;
    }
    // The lock is free again after a refusal.
    ASSERT_TRUE(kavro::testing::eventually([&] {
        shared->lock();
        shared->unlock();
        return true;
    }));
    kil_tonemap* gamma = shared->linear2tonemap(2, nullptr);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(shared->linear2tonemap(2, nullptr), gamma);
    EXPECT_EQ(gamma->count, 256);
    EXPECT_EQ(gamma->dataType, 1);
    EXPECT_EQ(gamma->texture, 0u);
    for (uint32_t index : {0u, 1u, 3u, 10u, 12u, 13u}) {
        EXPECT_NE(shared->linear2tonemap(index, nullptr), nullptr) << index;
        EXPECT_NE(shared->tonemap2linear(index, nullptr), nullptr) << index;
    }
    // Curve index 1 back to linear has no curve: its table stays zero.
    const auto* zeros = static_cast<const uint8_t*>(kil_tonemap_table(shared->tonemap2linear(1, nullptr)));
    EXPECT_EQ(std::count(zeros, zeros + 256, 0), 256);
}

TEST_F(SharedContextCpu, LookFilesInBothByteOrders) {
    kavro::testing::TempDir folder;
    ASSERT_TRUE(looktest::WriteLook(folder.path(), "little", 33, false));
    ASSERT_TRUE(looktest::WriteLook(folder.path(), "big", 33, true));
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    shared->setLutDirectory(folder.path() + "/");
    kil_colormap* little = shared->getColormap("little", nullptr);
    kil_colormap* big = shared->getColormap("big", nullptr);
    ASSERT_NE(little, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(shared->getColormap("little", nullptr), little);
    EXPECT_EQ(little->width, 33);
    EXPECT_EQ(little->tablesize, 431244);
    const std::vector<float> table = looktest::TableOf(folder.file("little.look"));
    ASSERT_EQ(table.size() * 4, 431244u);
    EXPECT_EQ(std::memcmp(little->table, table.data(), 431244), 0);
    EXPECT_EQ(std::memcmp(big->table, table.data(), 431244), 0);
}

TEST_F(SharedContextCpu, RefusedLooksAreReadAgainLater) {
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    // The default folder follows XDG_DATA_HOME at call time.
    const std::string folder = std::string(getenv("XDG_DATA_HOME")) + "/Sorvex/LUTs/";
    EXPECT_EQ(shared->lutDirectory(), folder);
    EXPECT_EQ(shared->getColormap("later", nullptr), nullptr);
    ASSERT_EQ(kavro::testing::run({"mkdir", "-p", folder}).exitCode, 0);
    ASSERT_TRUE(looktest::WriteLook(folder, "later", 8, false));
    EXPECT_NE(shared->getColormap("later", nullptr), nullptr);

    // A grid of 66 is refused from its header.
    std::string huge = "SXLK" + std::string(4, '\0') + std::string("\x60\0\0\0\x42\0\0\0", 8);
    ASSERT_TRUE(kavro::testing::writeFile(folder + "huge.look", huge + std::string(12 * 66 * 66 * 66 + 80, '\0')));
    EXPECT_EQ(shared->getColormap("huge", nullptr), nullptr);
    ASSERT_TRUE(kavro::testing::writeFile(folder + "short.look",
                                          kavro::testing::readFile(folder + "later.look").substr(0, 500)));
    EXPECT_EQ(shared->getColormap("short", nullptr), nullptr);
    ASSERT_TRUE(kavro::testing::writeFile(folder + "magic.look", "XXXX" + std::string(200, '\0')));
    EXPECT_EQ(shared->getColormap("magic", nullptr), nullptr);
    // Names from playlists never leave the folder; a path that does not fit
    // is refused.
    ASSERT_TRUE(looktest::WriteLook(folder + "..", "outside", 8, false));
    for (const std::string& name :
         {std::string("../outside"), std::string("a/b"), std::string(".."), std::string(""), std::string(5000, 'x')})
        EXPECT_EQ(shared->getColormap(name, nullptr), nullptr) << name.substr(0, 20);
}

}  // namespace
