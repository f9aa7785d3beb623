#include <string>

#include <gtest/gtest.h>

#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

TEST(LoggerSetup, SwitchFileDecidesTheLevels) {
    TempHome home;
    EXPECT_FALSE(SetUpComponentLoggingAt("", "NOTHING"));

    // Without the switch file only errors reach the log file.
    const std::string quiet = home.home() + "/quiet.log";
    ASSERT_TRUE(SetUpComponentLoggingAt(quiet, "START QUIET"));
    kcore::Logger* logger = kcore::Logger::getLogger();
    ASSERT_NE(logger, nullptr);
    logger->log(3, 8, "   [INFO]: progress\n");
    logger->log(3, 1, "  [ERROR]: failure\n");
    std::string text = readFile(quiet);
    EXPECT_EQ(text.find("START QUIET"), std::string::npos);
    EXPECT_EQ(text.find("progress"), std::string::npos);
    EXPECT_NE(text.find("  [ERROR]: failure\n"), std::string::npos);

    // With it every level does, starting with the banner.
    ASSERT_TRUE(writeFile(home.home() + "/Pictures/com.kavro.logging.json", "{}"));
    ASSERT_TRUE(SetUpComponentLogging("KavroDesktopApp-Test", "START TEST"));
    logger = kcore::Logger::getLogger();
    const std::string loud = logger->getPath();
    EXPECT_EQ(loud.rfind(home.home() + "/.local/state/KavroApp/KavroDesktopApp-Test/", 0), 0u) << loud;
    logger->log(3, 8, "   [INFO]: progress\n");
    logger->log(3, 16, "  [NOISE]: detail\n");
    text = readFile(loud);
    EXPECT_NE(text.find("   [INFO]: \n\n*** START TEST ***\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   [INFO]: progress\n"), std::string::npos);
    EXPECT_NE(text.find("  [NOISE]: detail\n"), std::string::npos);
    EXPECT_EQ(readFile(quiet).find("progress"), std::string::npos);
}

}  // namespace
