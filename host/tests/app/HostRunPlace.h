// Where the tests run one host: a private Xvfb screen and a temporary home,
// with the environment kavro-host meets there (Qt's X11 platform plug-in,
// the run's own temporary folder for the broker's configuration, the web
// engine without the GPU, and without its sandbox as root).
#pragma once

#include <unistd.h>

#include <string>

#include "kavro/testing/Support.h"
#include "kavro/testing/Xvfb.h"

class HostRunPlace {
public:
    // screen: as Xvfb takes it ("1600x1000x24").
    explicit HostRunPlace(const std::string& screen) {
        mStarted = mX.start(screen);
        mEnv.set("DISPLAY", mX.display());
        mEnv.set("QT_QPA_PLATFORM", "xcb");
        mEnv.set("TMPDIR", mHome.home());
        mEnv.set("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        if (geteuid() == 0) {
            mEnv.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
        }
    }
    // Whether the screen came up.
    bool started() const { return mStarted; }
    const std::string& display() const { return mX.display(); }
    const std::string& home() const { return mHome.home(); }
    // Sets more of the environment, for as long as this place lasts.
    void set(const std::string& name, const std::string& value) { mEnv.set(name, value); }

private:
    kavro::testing::XvfbServer mX;  // first: the server keeps the caller's home
    kavro::testing::TempHome mHome;
    kavro::testing::ScopedEnv mEnv;
    bool mStarted = false;
};
