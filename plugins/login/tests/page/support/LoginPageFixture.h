// The login page as the user meets it: the sign-in plug-in with its page in
// the real web kit (offscreen) inside the host program's window (its application object,
// settings facade and pop-up), a real broker, the identity stand-in with
// accounts in each state, and, for the social sign-in, the scripted HTTPS
// server as the provider (its dialog, success page and profile endpoint;
// the process trusts its certificate authority). Typing and clicks are
// QTest key and mouse events on the view.
//
// The stand-in records each sign-in and account request as it read them
// after deciphering; records() reads that file with Qt's JSON reader.
//
// Threading: GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <memory>
#include <string>
#include <vector>

#include "kavro/login/LoginPlugin.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/HttpsServer.h"
#include "kavro/testing/Support.h"

class QWebFrame;

namespace kavro::host {
class ApplicationObject;
class HostWindow;
}  // namespace kavro::host
namespace kavro::services::testing {
class ServiceProcess;
}

namespace logintest {

// The accounts the stand-in holds, all with kPassword.
extern const char kPassword[];
extern const char kGood[];        // signs in
extern const char kUnverified[];  // -38
extern const char kSuspended[];   // -39
extern const char kLocked[];      // -51
// Provider accounts, linked to their tokens.
extern const char kSocialSuspended[];
extern const char kSocialSuspendedToken[];
extern const char kSocialLocked[];
extern const char kSocialLockedToken[];

class LoginPage : public ::testing::Test {
protected:
    LoginPage();
    ~LoginPage() override;
    void SetUp() override;
    void TearDown() override;

    // Starts the host with the page, waits for PLUGIN_READY and reports the
    // network as up.
    void startPage();
    // Shows the plug-in with json and waits until the screen follows.
    void show(const QString& json);

    QWebFrame* frame();
    QString eval(const QString& script);
    bool waitForScript(const QString& condition, int timeoutMs = 10000);
    // Clicks the element and types text into it with key events.
    void typeInto(const QString& selector, const QString& text);
    // Presses key in the element (clicked first).
    void press(const QString& selector, int key);
    bool click(const QString& selector);
    // Empties an input by script (typing starts afresh).
    void empty(const QString& selector);
    // Whether the element is shown (no hidden ancestor).
    bool visible(const QString& selector);

    // The stand-in's records of requests so far, waiting up to timeoutMs
    // for at least n.
    std::vector<QJsonObject> records(size_t n = 0, int timeoutMs = 10000);
    // The data of the page topic, each as recorded.
    std::vector<QJsonValue> topic(const QString& name);
    // The page's console messages, one a line.
    std::string console() const;

    // Points the social settings at the provider stand-in; the dialog
    // redirects to the success page with fragment (without "#").
    void provideSocial(const std::string& fragment, const std::string& profile);

    kavro::host::ApplicationObject* app();

    bool application_;
    kavro::testing::TempHome home;
    kavro::testing::TempDir appRoot;
    kavro::testing::ScopedEnv env;
    kavro::testing::MosquittoBroker broker;
    kavro::testing::HttpsServer provider;
    std::string recordFile;
    std::string offlineMarker;
    PVMsgBus hostBus;
    PVMsgBus accountsBus;
    std::unique_ptr<kavro::host::HostWindow> host;
    LoginPlugin* view = nullptr;  // its widget is owned by the host window
    pagetest::ConsolePage* consolePage = nullptr;
    std::unique_ptr<kavro::services::testing::ServiceProcess> identityService;
};

}  // namespace logintest
