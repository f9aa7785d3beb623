// Helpers for the tests of the small plug-ins: loading a plug-in file as the
// host does (dlopen, then its makePluginWidget), and the option scan every
// plug-in runs, checked against the roots it registers with the host.
//
// Threading: GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/PageTest.h"

namespace plugintest {

// Opens the file (kept open to the end of the process) and calls its entry.
// Returns: the plug-in, or null (with the reason in a test failure).
inline KavroPlugin* loadPluginFile(const char* path, KavroHost* host) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    using Make = KavroPlugin* (*)(KavroHost*);
    auto make = reinterpret_cast<Make>(dlsym(handle, "makePluginWidget"));
    if (!make) {
        ADD_FAILURE() << path << " has no makePluginWidget";
        return nullptr;
    }
    return make(host);
}

// The plug-in's option: the folder after its first occurrence becomes its
// root; alone, last or missing, the built-in resources (":/", which the
// test host keeps as "qrc:"). The interface's fixed answers go with it.
inline void expectOptionScanAndAnswers(KavroPlugin& plugin, pagetest::TestHost& host, const QString& key,
                                       const std::string& option) {
    struct Case {
        std::vector<std::string> args;
        QString root;
    };
    const std::vector<Case> cases{
        {{"kavro-host", option, "/pages/one"}, QStringLiteral("/pages/one")},
        {{"kavro-host", "--demo", option, "/pages/one", option, "/pages/two"}, QStringLiteral("/pages/one")},
        {{"kavro-host", option + "x", "/pages/one"}, QStringLiteral("qrc:")},
        {{"kavro-host", "--port", "1884", option}, QStringLiteral("qrc:")},
        {{option, "/pages/the-program-itself"}, QStringLiteral("qrc:")},
        {{"kavro-host"}, QStringLiteral("qrc:")},
    };
    for (const Case& c : cases) {
        std::string joined;
        std::vector<char*> argv;
        for (const std::string& a : c.args) {
            argv.push_back(const_cast<char*>(a.c_str()));
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        host.roots.erase(key);
        plugin.setApplicationArguments(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(host.roots.count(key), 1u);
        EXPECT_EQ(host.roots[key], c.root);
    }
    QString out = QStringLiteral("x");
    plugin.getPreferences(out);
    EXPECT_EQ(out, QStringLiteral("{}"));
    EXPECT_EQ(plugin.setPreferences(QStringLiteral("{\"any\":1}")), 0);
}

}  // namespace plugintest
