// Without an X display (no DISPLAY): windows cannot be made, and every way of
// building a player fails cleanly.
#include <stdlib.h>

#include "PlayerTestSupport.h"

namespace {

using namespace playertest;

// Before the first context of the process picks its platform.
struct NoDisplay : ::testing::Environment {
    void SetUp() override { unsetenv("DISPLAY"); }
};
::testing::Environment* const noDisplay = ::testing::AddGlobalTestEnvironment(new NoDisplay);

TEST(PlayerHeadless, ConstructionFailsCleanly) {
    ASSERT_EQ(X(), nullptr);
    Protected prot;
    OpenGLPlayerOSInitArgs_SpecificLocation location;
    if (prot.record) {  // the surfaceless platform may still offer a format
        BasePlayer own(&location, prot.record, 0, 0, 100, 100);
        EXPECT_FALSE(own.isValid());
        EXPECT_FALSE(own.clear());
        EXPECT_FALSE(own.window.isValid());
        OpenGLPlayerOSInitArgs_InSuppliedWindow supplied;
        supplied.suppliedWindow = 12345;
        BasePlayer other(&supplied, prot.record);
        EXPECT_FALSE(other.isValid());
    }
    EXPECT_EQ(OpenGLWindow::buildProtectedOSInitArgs(OpenGLWindowPlacementFullScreenMain, false), nullptr)
        << "no display to cover";
    unsigned count = 0;
    EXPECT_FALSE(OpenGLPlayer::getNumberOfDisplays(&count));
    EXPECT_EQ(count, 1u);
    OpenGLWindowRect rect;
    EXPECT_FALSE(OpenGLWindow::getPrimaryMonitorRect(&rect));
    unsigned long delta = 0;
    EXPECT_FALSE(OpenGLPlayer::getGlobalFrameDelta(&delta)) << "no player was counted";
}

}  // namespace
