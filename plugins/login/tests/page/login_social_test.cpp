// The social sign-in through the host's real pop-up window against the
// provider stand-in (the scripted HTTPS server: its dialog redirects to the
// success page with the token in the fragment, its profile endpoint answers
// the fields) and the identity stand-in: no linked account leads to the
// reduced account form, whose request carries the token; locked and
// suspended accounts end on sign-in; only the configured success page hands
// over a token; a kept token is forgotten on a successful sign-in; no file
// the programs write and no console line holds a password or a token.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <filesystem>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "LoginPageFixture.h"

namespace {

using namespace logintest;
namespace kt = kavro::testing;

const char kProfile[] =
    R"({"id": "1029384756", "email": "sky@example.com", "first_name": "Sky", "last_name": "Rider"})";
const char kNewToken[] = "EAAB-new-4411";

class Social : public LoginPage {
protected:
    void SetUp() override {
        LoginPage::SetUp();
        if (HasFatalFailure())
            return;
        provideSocial(std::string("expires_in=5183999&access_token=") + kNewToken, kProfile);
    }
    void openSignIn() {
        startPage();
        show(QStringLiteral("{\"first_run\": false}"));
    }
    void startSocial() { ASSERT_TRUE(click(QStringLiteral(".KavroUIFacebookLogin button"))); }
    size_t count(const QString& name) { return topic(name).size(); }
    // The n-th social answer the page received.
    int socialCode(size_t n) {
        std::vector<QJsonValue> got;
        pagetest::waitFor([&] { return (got = pagetest::firstArguments(frame(), "SocialLinkCallback")).size() >= n; },
                          15000);
        return got.size() >= n ? got[n - 1].toObject()["return_code"].toInt(1) : 1;
    }
    std::vector<kt::HttpsServer::Request> requestsTo(const std::string& path) {
        std::vector<kt::HttpsServer::Request> out;
        for (const auto& r : provider.requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    QJsonObject query(const kt::HttpsServer::Request& r) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.query)).object();
    }
    // Whether the pop-up shows an element of that id.
    bool popupHas(const char* id) {
        return app()->popup() && app()
                                     ->popup()
                                     ->page()
                                     ->mainFrame()
                                     ->evaluateJavaScript(QString("!!document.getElementById('%1')").arg(id))
                                     .toBool();
    }
    // The files below home (the record of requests aside) that hold text.
    std::vector<std::string> filesHolding(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home.home())) {
            if (!e.is_regular_file() || e.path() == recordFile)
                continue;
            if (kt::readFile(e.path().string()).find(text) != std::string::npos)
                out.push_back(e.path().string());
        }
        return out;
    }
};

TEST_F(Social, NoLinkedAccountCompletesTheReducedFormWithTheToken) {
    openSignIn();
    startSocial();
    ASSERT_EQ(socialCode(1), -40) << console();
    // The dialog was asked as a pop-up for a token, with the settings.
    const auto dialog = requestsTo("/dialog/oauth");
    ASSERT_EQ(dialog.size(), 1u);
    const QJsonObject q = query(dialog[0]);
    EXPECT_EQ(q["display"].toArray()[0].toString(), "popup");
    EXPECT_EQ(q["client_id"].toArray()[0].toString(), "1234567890123456");
    EXPECT_EQ(q["response_type"].toArray()[0].toString(), "token");
    EXPECT_EQ(q["redirect_uri"].toArray()[0].toString().toStdString(), provider.url("/connect/login_success.html"));
    EXPECT_EQ(q["scope"].toArray()[0].toString(), "email,publish_actions,user_photos");
    EXPECT_EQ(app()->popup(), nullptr);
    // The token and its expiry, read as named parameters, went to the
    // service.
    const auto sent = records(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["Provider"].toString(), "facebook");
    EXPECT_EQ(sent[0]["Token"].toString(), kNewToken);
    EXPECT_EQ(sent[0]["Expire"].toString(), "5183999");

    // The reduced form, filled from the profile.
    ASSERT_TRUE(pagetest::waitFor([&] { return count("facebookProvideSignupField") == 1; }, 10000));
    const auto profile = requestsTo("/me");
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(query(profile[0])["access_token"].toArray()[0].toString(), kNewToken);
    EXPECT_EQ(query(profile[0])["fields"].toArray()[0].toString(), "email,first_name,last_name");
    EXPECT_TRUE(visible(".KavroUISignupContainer"));
    EXPECT_TRUE(visible(".KavroSignupPasswordHeader"));
    EXPECT_FALSE(visible(".KavroSignupHeader"));
    EXPECT_FALSE(visible("#kavro-signup-username"));
    EXPECT_FALSE(visible(".KavroUISignupContainer .KavroUISocialSignup"));
    EXPECT_EQ(eval("$('#kavro-signup-username').val()"), "sky@example.com");
    typeInto(QStringLiteral("#kavro-signup-password"), QStringLiteral("Wave-Rider-77"));
    typeInto(QStringLiteral("#kavro-signup-confirm"), QStringLiteral("Wave-Rider-77"));
    ASSERT_TRUE(click(QStringLiteral("#kavro-signup-agree")));
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupSubmit button")));
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelApproveSignup") == 1; }, 10000)) << console();
    const auto created = records(2);
    ASSERT_GE(created.size(), 2u);
    EXPECT_EQ(created[1]["request"].toString(), "createUser");
    EXPECT_EQ(created[1]["UserName"].toString(), "sky@example.com");
    EXPECT_EQ(created[1]["FirstName"].toString(), "Sky");
    EXPECT_EQ(created[1]["LastName"].toString(), "Rider");
    EXPECT_EQ(created[1]["Password"].toString(), "Wave-Rider-77");
    EXPECT_EQ(created[1]["Provider"].toString(), "facebook");
    EXPECT_EQ(created[1]["Token"].toString(), kNewToken);
    EXPECT_EQ(created[1]["Expire"].toString(), "5183999");
    // The page object signs the new account in with its password.
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelApproveLogin") == 1; }, 10000));

    // Now linked: the same token signs in.
    show(QStringLiteral("{\"first_run\": false}"));
    startSocial();
    ASSERT_EQ(socialCode(2), 0);
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelApproveLogin") == 2; }, 10000));
    EXPECT_EQ(topic("modelApproveLogin")[1].toObject()["email"].toString(), "sky@example.com");

    // Neither the token nor the password is in any log, setting or state
    // file, nor on the console.
    EXPECT_EQ(filesHolding(kNewToken), std::vector<std::string>{});
    EXPECT_EQ(filesHolding("Wave-Rider-77"), std::vector<std::string>{});
    EXPECT_EQ(console().find(kNewToken), std::string::npos);
}

TEST_F(Social, LockedAndSuspendedAccountsEndOnSignInWithTheirText) {
    openSignIn();
    const std::vector<std::pair<std::string, QString>> cases = {
        {kSocialSuspendedToken, "Your account has been suspended. Please contact Support."},
        {kSocialLockedToken,
         "This account has been locked for security reasons (too many failed sign-ins). An email has been sent to "
         "reset your password."}};
    size_t n = 0;
    for (const auto& [token, status] : cases) {
        SCOPED_TRACE(token);
        provideSocial("access_token=" + token + "&expires_in=3600", kProfile);
        // Start from the account-creation screen's button.
        ASSERT_TRUE(click(QStringLiteral(".KavroUILoginToggle .kavro-toggle-cta")));
        ASSERT_TRUE(click(QStringLiteral(".KavroUIFacebookSignup button")));
        EXPECT_LT(socialCode(++n), -38);
        ASSERT_TRUE(pagetest::waitFor([&] { return count("modelFailLogin") == n; }));
        EXPECT_TRUE(visible(".KavroUILoginContainer"));
        EXPECT_FALSE(visible(".KavroUISignupContainer"));
        EXPECT_EQ(eval("$('.KavroUILoginStatus .kavro-status').text()"), status);
        EXPECT_EQ(eval("String($('input:disabled').length)"), "0");
    }
}

TEST_F(Social, OnlyTheSuccessPageItselfHandsOverAToken) {
    openSignIn();
    // Landings that hold "access_token=" and the provider's domain, but are
    // not the success page: another path, another host name.
    const std::vector<std::string> landings = {
        provider.url("/evil/login_success.html?next=127.0.0.1#access_token=EAAB-evil-1&expires_in=1"),
        "https://localhost:" + std::to_string(provider.port()) +
            "/connect/login_success.html#access_token=EAAB-evil-2&expires_in=1"};
    for (const std::string& landing : landings) {
        SCOPED_TRACE(landing);
        kt::HttpsServer::Answer redirect("", 302);
        redirect.headers = {{"Location", landing}};
        provider.script("/dialog/oauth", {redirect});
        startSocial();
        ASSERT_TRUE(pagetest::waitFor(
            [&] { return app()->popup() && app()->popup()->url().toString().contains("access_token"); }, 10000));
        pagetest::waitFor([] { return false; }, 300);
        EXPECT_EQ(count("userSocialLink"), 0u);
        EXPECT_NE(app()->popup(), nullptr);
    }
    // A refusal on the success page closes the pop-up without a word.
    kt::HttpsServer::Answer refused("", 302);
    refused.headers = {{"Location", provider.url("/connect/login_success.html?error_code=200&error=access_denied")}};
    provider.script("/dialog/oauth", {refused});
    startSocial();
    ASSERT_TRUE(pagetest::waitFor([&] { return app()->popup() == nullptr; }, 10000));
    EXPECT_EQ(count("modelFailLogin"), 0u);
    // An address reported after the pop-up closed is ignored.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(app(), "popupUrlChanged",
                                  Q_ARG(QString, QString::fromStdString(provider.url("/connect/login_success.html") +
                                                                        "#access_token=EAAB-late&expires_in=9"))));
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_EQ(count("userSocialLink"), 0u);
    EXPECT_TRUE(records().empty());
}

TEST_F(Social, RecoveryLinksInThePopupOpenInTheBrowser) {
    openSignIn();
    kt::HttpsServer::Answer dialog(
        "<html><body><a id=\"recover\" href=\"/recover/initiate\">Forgot?</a> "
        "<a id=\"stay\" href=\"/help/\">Help</a></body></html>");
    dialog.headers = {{"Content-Type", "text/html"}};
    provider.script("/dialog/oauth", {dialog});
    std::vector<std::string> opened;
    QObject::connect(app(), &kavro::host::ApplicationObject::opened,
                     [&](const QString& url) { opened.push_back(url.toStdString()); });
    startSocial();
    ASSERT_TRUE(pagetest::waitFor([&] { return popupHas("stay"); }, 10000));
    ASSERT_TRUE(pagetest::clickSelector(app()->popup(), QStringLiteral("#stay")));
    ASSERT_TRUE(pagetest::waitFor([&] { return app()->popup() && app()->popup()->url().path() == "/help/"; }, 10000));
    EXPECT_TRUE(opened.empty());
    app()->popup()->page()->mainFrame()->evaluateJavaScript("history.back()");
    ASSERT_TRUE(pagetest::waitFor([&] { return popupHas("recover"); }, 10000));
    ASSERT_TRUE(pagetest::clickSelector(app()->popup(), QStringLiteral("#recover")));
    ASSERT_TRUE(pagetest::waitFor([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened, std::vector<std::string>{provider.url("/recover/initiate")});
}

TEST_F(Social, AKeptTokenIsForgottenOnASuccessfulSignIn) {
    openSignIn();
    startSocial();
    ASSERT_EQ(socialCode(1), -40);
    // The user signs in with a password instead.
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupToggle .kavro-toggle-cta")));
    typeInto(QStringLiteral("#kavro-login-username"), QString::fromLatin1(kGood));
    typeInto(QStringLiteral("#kavro-login-password"), QString::fromLatin1(kPassword));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelApproveLogin") == 1; }, 10000));
    // A later account creation carries no token.
    show(QStringLiteral("{\"first_run\": false}"));
    ASSERT_TRUE(click(QStringLiteral(".KavroUILoginToggle .kavro-toggle-cta")));
    for (const char* s : {"#kavro-signup-username", "#kavro-signup-first_name", "#kavro-signup-last_name"})
        empty(QString::fromLatin1(s));
    typeInto(QStringLiteral("#kavro-signup-username"), QStringLiteral("later.user@example.com"));
    typeInto(QStringLiteral("#kavro-signup-password"), QStringLiteral("Trail2026x"));
    typeInto(QStringLiteral("#kavro-signup-confirm"), QStringLiteral("Trail2026x"));
    ASSERT_TRUE(click(QStringLiteral("#kavro-signup-agree")));
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupSubmit button")));
    std::vector<QJsonObject> creations;
    pagetest::waitFor(
        [&] {
            creations.clear();
            for (const QJsonObject& r : records()) {
                if (r["request"].toString() == "createUser") {
                    creations.push_back(r);
                }
            }
            return !creations.empty();
        },
        10000);
    ASSERT_EQ(creations.size(), 1u) << console();
    EXPECT_EQ(creations[0]["UserName"].toString(), "later.user@example.com");
    EXPECT_EQ(creations[0]["Provider"].toString(), "");
    EXPECT_EQ(creations[0]["Token"].toString(), "");
}

}  // namespace
