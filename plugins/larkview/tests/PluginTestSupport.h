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

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <chrono>
#include <map>
#include <thread>

#include "BusTestSupport.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/KavroWebView.h"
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

// The roots a host passes to loadUi once the plug-in has registered its own
// (no options: its built-in bundle), with the host's page framework from
// the tree as "qrc-desktop".
inline std::map<QString, QString> pageRoots(KavroPlugin& plugin, pagetest::TestHost& host) {
    char program[] = "kavro-host";
    char* argv[] = {program};
    plugin.setApplicationArguments(1, argv);
    std::map<QString, QString> roots = host.roots;
    roots[QStringLiteral("qrc-desktop")] = QStringLiteral(HOST_UI_DIR);
    return roots;
}

// Loads a web-kit plug-in's page from its built-in bundle, with the host's
// page framework from the tree, and waits until the page has loaded with
// each named object on its window. The bundle holds the page's English
// string table (the framework reads "<plug-in name>.i18n.en_XX.json" below
// "/kavro/js/"), a JSON object with at least one member. Show and hide reach
// the page as the plug-in's signals.
inline void expectPageStarts(KavroWebView& view, pagetest::TestHost& host, const QStringList& objects) {
    std::map<QString, QString> roots = pageRoots(view, host);
    view.loadUi(roots);
    QWebFrame* frame = view.page()->mainFrame();
    ASSERT_TRUE(pagetest::waitForScript(frame, QStringLiteral("document.readyState === 'complete'"), 10000));
    for (const QString& name : objects) {
        EXPECT_EQ(frame->evaluateJavaScript(QStringLiteral("typeof window.%1").arg(name)).toString(),
                  QStringLiteral("object"))
            << name.toStdString();
    }
    QFile table(QStringLiteral(":/kavro/js/%1.i18n.en_XX.json").arg(QString::fromUtf8(view.getPluginName())));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly)) << table.fileName().toStdString();
    const QJsonDocument strings = QJsonDocument::fromJson(table.readAll());
    EXPECT_TRUE(strings.isObject() && !strings.object().isEmpty()) << table.fileName().toStdString();
    const QString self = QString::fromUtf8(view.getPluginName());
    pagetest::recordSignals(frame, {self});
    // The page's framework says when it listens (pageReady), and the view
    // holds a show until then; without the host's services this page's
    // framework never gets there, so the test says it for the page.
    view.pageReady();
    view.showPlugin(QStringLiteral("{\"target\":\"shown\"}"));
    view.hidePlugin();
    ASSERT_TRUE(pagetest::waitFor([&] { return pagetest::recordedSignals(frame).size() >= 2; }));
    const QJsonArray got = pagetest::recordedSignals(frame);
    EXPECT_EQ(got[0].toObject()[QStringLiteral("signal")].toString(), QStringLiteral("onPluginShow"));
    EXPECT_EQ(got[0].toObject()[QStringLiteral("args")].toArray()[0].toObject()[QStringLiteral("target")].toString(),
              QStringLiteral("shown"));
    EXPECT_EQ(got[1].toObject()[QStringLiteral("signal")].toString(), QStringLiteral("onPluginHide"));
}

// uiReady connects the plug-in's bus on the host's port once however often
// it is called (one presence record of the client), and cleanup leaves the
// bus (its presence turns false).
inline void expectBusConnectsOnce(KavroPlugin& plugin, PVMsgBus& bus, int port, const std::string& clientId) {
    bustest::MqttObserver observer(port);
    const std::string presence = "kavro/" + clientId + "/status/presence";
    ASSERT_TRUE(observer.subscribe(presence));
    plugin.busPort = port;
    plugin.uiReady();
    plugin.uiReady();
    ASSERT_EQ(observer.waitFor(presence, 1).size(), 1u);
    ASSERT_TRUE(bustest::waitUntil([&] { return bus.connected(); }));
    plugin.uiReady();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(observer.matching(presence).size(), 1u) << "one connection";
    plugin.cleanup();
    const auto records = observer.waitFor(presence, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].payload.find("true"), std::string::npos) << records[0].payload;
    EXPECT_NE(records[1].payload.find("false"), std::string::npos) << records[1].payload;
    EXPECT_FALSE(bus.connected());
}

}  // namespace plugintest
