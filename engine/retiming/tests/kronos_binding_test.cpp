// Loading the retiming kit: the library path, the refusals (a missing
// file, a file that is no library, a build lacking a function the engine
// needs) with their messages, a build lacking only a function the engine
// does not call, and the first accepted library binding the pointers that
// later loads only complete. The steps share the process's pointers, so
// they run in order in one test.
#include <gtest/gtest.h>

#include <string>

#include "kavro/retiming/SXMediaPlayerKronos.h"
#include "kavro/retiming/SXMediaPlayerPixelGenerator.h"
#include "kavro/testing/Support.h"

namespace {

namespace T = kavro::testing;
using Flow = SXMediaPlayerPixelGeneratorOpticalFlow;

TEST(KronosBinding, TheLibraryPathIsTheFolderAndTheKitName) {
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"", ""},
        {"/opt/kavro", "/opt/kavro/libKronosKavro.so"},
        {"/opt/kavro/", "/opt/kavro/libKronosKavro.so"},
        {"C:\\kavro\\", "C:\\kavro\\libKronosKavro.so"},
        {"relative", "relative/libKronosKavro.so"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CatDLLName(c.folder), c.path) << c.folder;
}

// InitializeKronosLibrary's result and what it wrote to standard error.
std::string Load(const std::string& folder, SXMediaPlayerError::Type* result) {
    testing::internal::CaptureStderr();
    *result = Flow::InitializeKronosLibrary(folder);
    return testing::internal::GetCapturedStderr();
}

TEST(KronosBinding, LibrariesLackingANeededFunctionAreRefusedAndTheFirstAcceptedBinds) {
    T::TempDir dir;
    SXMediaPlayerError::Type result;
    // Nothing is bound yet: the forwarders answer failure.
    EXPECT_EQ(FoundryCreateRGB16(4, 4), nullptr);
    EXPECT_EQ(FoundryRetime16(nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0), -1);
    FoundryDeleteCache(nullptr);

    EXPECT_EQ(Load(dir.path(), &result), "Failed to open [" + dir.file("libKronosKavro.so") + "]\n");
    EXPECT_EQ(result, SXMediaPlayerError::ERROR_OP_FAILED);
    ASSERT_TRUE(T::writeFile(dir.file("libKronosKavro.so"), "not a library"));
    EXPECT_EQ(Load(dir.path() + "/", &result), "Failed to open [" + dir.file("libKronosKavro.so") + "]\n");
    EXPECT_EQ(result, SXMediaPlayerError::ERROR_OP_FAILED);
    EXPECT_EQ(Load(KRONOS_KIT_WITHOUT_DELETE_CACHE_DIR, &result),
              "Couldn't find Symbols KronosDeleteCache. DLL cannot be loaded.\n");
    EXPECT_EQ(result, SXMediaPlayerError::ERROR_OP_FAILED);
    EXPECT_FALSE(FoundryIsBound());

    // Without the pixel reader, which the engine does not call: accepted.
    EXPECT_EQ(Load(KRONOS_KIT_WITHOUT_GET_RGB16_DIR, &result), "");
    EXPECT_EQ(result, SXMediaPlayerError::ERROR_OKAY);
    ASSERT_TRUE(FoundryIsBound());
    KronosRGB16* image = FoundryCreateRGB16(4, 3);
    ASSERT_NE(image, nullptr);
    unsigned short* pixels = FoundryPixelAddrRGB16(image, 0, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(FoundryPixelAddrRGB16(image, 3, 2), pixels + (2 * 4 + 3) * 3);
    pixels[(1 * 4 + 2) * 3] = 777;
    unsigned short rgb[3] = {0, 0, 0};
    EXPECT_EQ(FoundryGetRGB16(image, 2, 1, rgb), -1);

    // A later refusal leaves the bound functions alone; a later library
    // binds only what is still missing.
    EXPECT_NE(Load(KRONOS_KIT_WITHOUT_DELETE_CACHE_DIR, &result), "");
    EXPECT_EQ(Load(KRONOS_KIT_DIR, &result), "");
    EXPECT_EQ(result, SXMediaPlayerError::ERROR_OKAY);
    EXPECT_EQ(FoundryGetRGB16(image, 2, 1, rgb), KRONOS_OK);
    EXPECT_EQ(rgb[0], 777);
    FoundryDeleteRGB16(image);

    int first = 0, last = 0;
    EXPECT_EQ(FoundryGetFramesNeeded(10.25, 0, 0.0, 1.0, &first, &last), KRONOS_OK);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 11);
    KronosCache* cache = FoundryCreateCache();
    EXPECT_NE(cache, nullptr);
    FoundryDeleteCache(cache);
    KronosRGB8* eight = FoundryCreateRGB8(2, 2);
    ASSERT_NE(FoundryPixelAddrRGB8(eight, 1, 1), nullptr);
    FoundryDeleteRGB8(eight);
    KronosRGB32* deep = FoundryCreateRGB32(2, 2);
    ASSERT_NE(FoundryPixelAddrRGB32(deep, 1, 1), nullptr);
    FoundryDeleteRGB32(deep);
}

}  // namespace
