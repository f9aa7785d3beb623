// What the settings-facade tests share: a host whose settings object is the
// facade under test, and Python's reading of the desktop suite's settings
// file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kavro/host/KavroHost.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace settingstest {

// A host that gives the pages the object under test as "TKASettings".
class SettingsHost final : public KavroHost {
public:
    explicit SettingsHost(QObject* settings) : settings_(settings) {}
    QObject* getApplicationObject() override { return &app_; }
    QObject* getSettingsObject() override { return settings_; }
    kil_opengl_context* getSharedOpenGLContext() override { return nullptr; }
    void normalizeJsonQuotes(const QString& text, QString& out, int) override { out = text; }
    void triggerMenuItem(const QString&) override {}
    void addResourceRoot(const QString&, const QString&) override {}

private:
    pagetest::EchoObject app_{nullptr, nullptr};
    QObject* settings_;
};

// The suite's settings file under `home` as Python's json reads it, keys
// sorted, printed compactly; "{}" when there is no file yet.
inline std::string storedSettings(const std::string& home) {
    const std::string file = home + "/.config/KavroApp/com.kavro.desktop-suite.json";
    const kavro::testing::ProcessResult r = kavro::testing::run(
        {"python3", "-c",
         "import json, os, sys\n"
         "d = json.load(open(sys.argv[1], encoding='utf-8')) if os.path.exists(sys.argv[1]) else {}\n"
         "print(json.dumps(d, sort_keys=True, ensure_ascii=False, separators=(',', ':')))",
         file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace settingstest
