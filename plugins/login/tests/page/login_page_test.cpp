// The login page under the host program with the identity stand-in: the
// screens, sign-in and account creation with every answer code, their
// validation, the social sign-in through the host's pop-up against the
// provider stand-in, and the automatic-launch box. What the stand-in read
// after deciphering is compared with what was typed.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <filesystem>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "LoginPageFixture.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"

namespace {

using namespace logintest;
namespace kt = kavro::testing;

const QString kUser = QStringLiteral("#kavro-login-username");
const QString kPass = QStringLiteral("#kavro-login-password");
const QString kSignupUser = QStringLiteral("#kavro-signup-username");
const QString kSignupFirst = QStringLiteral("#kavro-signup-first_name");
const QString kSignupLast = QStringLiteral("#kavro-signup-last_name");
const QString kSignupPass = QStringLiteral("#kavro-signup-password");
const QString kSignupConfirm = QStringLiteral("#kavro-signup-confirm");
const QString kAgree = QStringLiteral("#kavro-signup-agree");
const QString kNewsletter = QStringLiteral("#kavro-signup-newsletter");

class Login : public LoginPage {
protected:
    QString loginStatus() { return eval("$('.KavroUILoginStatus .kavro-status').text()"); }
    QString signupStatus() { return eval("$('.KavroUISignupStatus .kavro-status').text()"); }
    QString fieldError(const QString& component) { return eval("$('." + component + " .field-error').text()"); }
    QString value(const QString& selector) { return eval("$('" + selector + "').val()"); }
    // Signs in with real key strokes, Enter in the password field.
    void signIn(const std::string& email, const std::string& password) {
        empty(kUser);
        empty(kPass);
        typeInto(kUser, QString::fromStdString(email));
        typeInto(kPass, QString::fromStdString(password));
        press(kPass, Qt::Key_Return);
    }
    void openSignup() {
        show(QStringLiteral("{\"first_run\": false}"));
        ASSERT_TRUE(click(QStringLiteral(".KavroUILoginToggle .kavro-toggle-cta")));
        ASSERT_TRUE(waitForScript("$('.KavroUISignupContainer').is(':visible')"));
    }
    void fillSignup(const QString& email, const QString& first, const QString& last, const QString& password,
                    const QString& confirm) {
        for (const QString& s : {kSignupUser, kSignupFirst, kSignupLast, kSignupPass, kSignupConfirm})
            empty(s);
        typeInto(kSignupUser, email);
        typeInto(kSignupFirst, first);
        typeInto(kSignupLast, last);
        typeInto(kSignupPass, password);
        typeInto(kSignupConfirm, confirm);
    }
    bool createEnabled() {
        return eval("String(!$('.KavroUISignupSubmit button').hasClass('button-disabled'))") == "true";
    }
    bool signInEnabled() {
        return eval("String(!$('.KavroUILoginSubmit button').hasClass('button-disabled'))") == "true";
    }
    void tick(const QString& box, bool on) {
        if ((eval("String($('" + box + "').prop('checked'))") == "true") != on) {
            ASSERT_TRUE(click(box));
        }
    }
    size_t count(const QString& name) { return topic(name).size(); }
};

TEST_F(Login, ScreensFollowTheShowRequestAndTheToggles) {
    startPage();
    EXPECT_TRUE(consolePage->messages.isEmpty()) << console();
    EXPECT_EQ(eval("document.title"), "TKA 1.0 Login");
    // The host's show at start ("{}"), given while the page loaded, reached
    // it once ready: the sign-in screen.
    EXPECT_TRUE(visible(".KavroUILoginContainer"));
    EXPECT_FALSE(visible(".KavroUIValuePropContainer"));

    show(QStringLiteral("{\"first_run\": true}"));
    EXPECT_TRUE(visible(".KavroUIValuePropContainer"));
    EXPECT_FALSE(visible(".KavroUILoginContainer"));
    EXPECT_FALSE(visible(".KavroUISignupContainer"));
    EXPECT_EQ(eval("$('.kavro-welcome-header').text()"), "Offload. Edit. Enjoy.");
    EXPECT_EQ(app()->menuOptions(), QStringList());
    // A text that is not JSON leaves the screen as it was.
    show(QStringLiteral("{first_run"));
    EXPECT_TRUE(visible(".KavroUIValuePropContainer"));
    // "Get Started" leads to account creation.
    ASSERT_TRUE(click(QStringLiteral(".KavroUIValuePropStartButton button")));
    EXPECT_TRUE(visible(".KavroUISignupContainer"));
    EXPECT_FALSE(visible(".KavroUIValuePropContainer"));
    EXPECT_FALSE(visible(".KavroUILoginContainer"));
    EXPECT_EQ(eval("$('.KavroSignupHeader h1').text()"), "CREATE A KAVRO ACCOUNT");

    show(QStringLiteral("{\"first_run\": false}"));
    EXPECT_TRUE(visible(".KavroUILoginContainer"));
    EXPECT_FALSE(visible(".KavroUIValuePropContainer"));
    EXPECT_EQ(eval("$('.KavroUILoginContainer .kavro-login-header').text()"), "SIGN IN");
    // The logo, a drawing of the page's bundle, is in the plug-in.
    EXPECT_TRUE(waitForScript("$('.kavro-login-logo')[0].complete && $('.kavro-login-logo')[0].naturalWidth === 140"))
        << eval("String($('.kavro-login-logo')[0].naturalWidth) + ' ' + $('.kavro-login-logo')[0].src").toStdString();
    // Backspace deletes in the fields (no base listener swallows it).
    typeInto(kUser, QStringLiteral("abcd"));
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(value(kUser), "abc");
    typeInto(kPass, QStringLiteral("xy"));
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(value(kPass), "x");
    // The string tables were asked for once each.
    EXPECT_TRUE(consolePage->messages.isEmpty()) << console();
}

TEST_F(Login, SignInValidationRefusesWithoutSending) {
    startPage();
    show(QStringLiteral("{\"first_run\": false}"));
    // Enter in the e-mail field submits nothing; the button needs both.
    typeInto(kUser, QStringLiteral("abc"));
    press(kUser, Qt::Key_Return);
    EXPECT_FALSE(signInEnabled());
    EXPECT_EQ(count("modelFailLogin"), 0u);
    typeInto(kPass, QStringLiteral("whatever1"));
    EXPECT_TRUE(signInEnabled());
    press(kPass, Qt::Key_Return);
    // The later rule's text wins on the field; the status has the general
    // failure with its link; nothing went to the service.
    EXPECT_EQ(fieldError("KavroUILoginUsername"), "Invalid email format");
    EXPECT_EQ(eval("String($('" + kUser + "').hasClass('is-error'))"), "true");
    EXPECT_EQ(loginStatus(), "You've entered an incorrect email and password combination. Forgot your password?");
    EXPECT_EQ(eval("$('.KavroUILoginStatus a').attr('data-url')"), "https://kavro.com/account/forgot-password");
    EXPECT_FALSE(signInEnabled());
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_TRUE(records().empty());
    // The next key stroke that leaves both fields filled enables it again.
    typeInto(kPass, QStringLiteral("2"));
    EXPECT_TRUE(signInEnabled());
    // The link opens the forgot-password page.
    std::vector<std::string> opened;
    QObject::connect(app(), &kavro::host::ApplicationObject::opened,
                     [&](const QString& url) { opened.push_back(url.toStdString()); });
    ASSERT_TRUE(click(QStringLiteral(".KavroUILoginStatus a")));
    EXPECT_EQ(opened, std::vector<std::string>{"https://kavro.com/account/forgot-password"});
}

TEST_F(Login, SignInAgainstTheStandInWithEveryCode) {
    startPage();
    show(QStringLiteral("{\"first_run\": false}"));
    struct Case {
        std::string email, password;
        bool offline;
        int code;  // 0: signed in
        QString status;
        bool banner;
    };
    const std::vector<Case> cases = {
        {kGood, "Wrong-Password-9", false, -17,
         "You've entered an incorrect email and password combination. Forgot your password?", false},
        {kGood, kPassword, true, -21, "The app needs an internet connection to sign you in.", false},
        {kUnverified, kPassword, false, -38, "", true},
        {kSuspended, kPassword, false, -39, "Your account has been suspended. Please contact Support.", false},
        {kLocked, kPassword, false, -51,
         "This account has been locked for security reasons (too many failed sign-ins). An email has been sent to "
         "reset your password.",
         false},
        {kGood, kPassword, false, 0, "", false},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email + " " + std::to_string(c.code));
        if (c.offline) {
            ASSERT_TRUE(kt::writeFile(offlineMarker, ""));
        }
        const size_t failures = count("modelFailLogin");
        signIn(c.email, c.password);
        // What the service read is what was typed.
        const std::vector<QJsonObject> got = records(++sent);
        ASSERT_EQ(got.size(), sent);
        EXPECT_EQ(got.back()["Username"].toString().toStdString(), c.email);
        EXPECT_EQ(got.back()["Password"].toString().toStdString(), c.password);
        if (c.code == 0) {
            ASSERT_TRUE(pagetest::waitFor([&] { return !topic("modelApproveLogin").empty(); }, 10000));
            const std::vector<QJsonValue> switched = topic("userSwitchApp");
            ASSERT_EQ(switched.size(), 1u);
            EXPECT_EQ(switched[0].toObject()["target"].toString(), "KavroHalvanePlugin");
            EXPECT_EQ(switched[0].toObject()["data"].toObject()["view"].toString(), "all_media");
            EXPECT_EQ(topic("modelApproveLogin")[0].toObject()["email"].toString().toStdString(), kGood);
            EXPECT_EQ(value(kUser), "");
            EXPECT_EQ(eval("String($('input:disabled').length)"), "0");
            break;
        }
        ASSERT_TRUE(pagetest::waitFor([&] { return count("modelFailLogin") > failures; }, 10000));
        EXPECT_EQ(topic("modelFailLogin").back().toObject()["error_code"].toInt(), c.code);
        EXPECT_EQ(loginStatus(), c.status);
        EXPECT_EQ(visible(".KavroUILoginFlashMessage"), c.banner);
        if (c.banner) {
            EXPECT_EQ(eval("$('.KavroUILoginFlashMessage .flash-text').text()"), "Verfiy your account to sign in.");
        }
        // Only the password is emptied; the inputs are enabled again.
        EXPECT_EQ(value(kUser).toStdString(), c.email);
        EXPECT_EQ(value(kPass), "");
        EXPECT_EQ(eval("String($('input:disabled').length)"), "0");
        std::remove(offlineMarker.c_str());
    }
    // A failure without a code after the banner: the status text speaks.
    EXPECT_EQ(count("verifyAccountPrompt"), 1u);
}

TEST_F(Login, ASecondEnterWhileWaitingSendsNothingMore) {
    startPage();
    show(QStringLiteral("{\"first_run\": false}"));
    // The service cannot answer while it is stopped.
    identityService->hangUp();
    ASSERT_NE(identityService->waitForExit(), -1);
    typeInto(kUser, QString::fromLatin1(kGood));
    typeInto(kPass, QString::fromLatin1(kPassword));
    press(kPass, Qt::Key_Return);
    EXPECT_EQ(loginStatus(), "Authenticating...");
    EXPECT_EQ(eval("String($('" + kPass + "').prop('disabled'))"), "true");
    // The inputs are disabled while waiting; a script-driven Enter report is
    // refused by the waiting model too.
    eval("KavroApp.publish('userProvideLoginField', {submit: true}, true); 1");
    EXPECT_EQ(count("modelSubmitLogin"), 1u);
}

struct SignupCase {
    const char* name;
    QString email, password, confirm;
    QString status;
    QString passwordError, confirmError;
    bool passwordKept;
};

TEST_F(Login, AccountCreationValidationTable) {
    startPage();
    openSignup();
    const std::vector<SignupCase> cases = {
        {"short address", "abc", "Trail2026x", "Trail2026x", "Invalid email format", "", "", true},
        {"eight letters", "rider@example.com", "abcdefgh", "abcdefgh",
         "Password does not meet complexity requirements.", "Password does not meet complexity requirements.", "",
         true},
        {"local part inside, any case", "rider7@example.com", "xxRIDER7yy", "xxRIDER7yy",
         "Password should not contain email.", "Password should not contain email.",
         "Password should not contain email.", false},
        {"password inside the local part", "trail2026rider@example.com", "Trail2026", "Trail2026",
         "Password should not contain email.", "Password should not contain email.",
         "Password should not contain email.", false},
        {"mismatch", "rider@example.com", "Trail2026x", "Trail2026y", "Passwords do not match",
         "Passwords do not match", "Passwords do not match", false},
        {"too short", "rider@example.com", "Tr4il", "Tr4il", "Must be at least 8 characters",
         "Must be at least 8 characters", "Must be at least 8 characters", false},
    };
    for (const SignupCase& c : cases) {
        SCOPED_TRACE(c.name);
        fillSignup(c.email, "Rae", "Rider", c.password, c.confirm);
        // The button waits for the terms box.
        EXPECT_FALSE(createEnabled());
        tick(kAgree, true);
        EXPECT_TRUE(createEnabled());
        const size_t failures = count("modelFailSignup");
        ASSERT_TRUE(click(QStringLiteral(".KavroUISignupSubmit button")));
        ASSERT_TRUE(pagetest::waitFor([&] { return count("modelFailSignup") > failures; }));
        EXPECT_EQ(signupStatus(), c.status);
        EXPECT_EQ(fieldError("KavroUISignupPassword"), c.passwordError);
        EXPECT_EQ(fieldError("KavroUISignupPasswordConfirm"), c.confirmError);
        EXPECT_EQ(value(kSignupPass), c.passwordKept ? c.password : QString());
        // The requirement icons are back to neutral.
        EXPECT_EQ(eval("String($('.KavroUISignupPassword .icon-stopglyph').length)"), "3");
        tick(kAgree, false);
        EXPECT_FALSE(createEnabled());
    }
    // Nothing reached the service.
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_TRUE(records().empty());
    // Leaving and coming back unticks the terms box.
    tick(kAgree, true);
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupToggle .kavro-toggle-cta")));
    ASSERT_TRUE(click(QStringLiteral(".KavroUILoginToggle .kavro-toggle-cta")));
    EXPECT_EQ(eval("String($('" + kAgree + "').prop('checked'))"), "false");
}

TEST_F(Login, PasswordRequirementsFollowTheKeyStrokes) {
    startPage();
    openSignup();
    ASSERT_TRUE(click(kSignupPass));
    EXPECT_TRUE(visible(".password-requirements"));
    typeInto(kSignupPass, QStringLiteral("abcdefgh"));
    auto state = [&](const char* rule) {
        return eval(QString("$('.password-requirement[data-rule=\"%1\"]').attr('class') + '|' + "
                            "$('.password-requirement[data-rule=\"%1\"] .icon').attr('class')")
                        .arg(rule));
    };
    EXPECT_EQ(state("letter"), "password-requirement password-requirements--met|icon icon-done");
    EXPECT_EQ(state("length"), "password-requirement password-requirements--met|icon icon-done");
    EXPECT_EQ(state("number"), "password-requirement password-requirements--error|icon icon-exit");
    EXPECT_EQ(topic("userProvideSignupField").back().toObject()["password_complex"].toBool(), false);
    typeInto(kSignupPass, QStringLiteral("1"));
    EXPECT_EQ(topic("userProvideSignupField").back().toObject()["password_complex"].toBool(), true);
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_FALSE(visible(".password-requirements"));
}

TEST_F(Login, AccountCreatedWithWhatWasTypedAndTheServicesOwnWordsShownAsText) {
    startPage();
    openSignup();
    // The stand-in refuses markup in names and quotes the name back.
    fillSignup("new.rider@example.com", "<b>Bo</b>", "Rider", "Trail2026x", "Trail2026x");
    tick(kAgree, true);
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupSubmit button")));
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelFailSignup") == 1; }, 10000));
    EXPECT_EQ(signupStatus(), "Invalid name: <b>Bo</b>");
    EXPECT_EQ(eval("String($('.KavroUISignupStatus b').length)"), "0");

    // The newsletter box's state is what is sent: untick it.
    empty(kSignupFirst);
    typeInto(kSignupFirst, QStringLiteral("Bo"));
    tick(kNewsletter, false);
    typeInto(kSignupPass, QString());
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupSubmit button")));
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelApproveSignup") == 1; }, 10000)) << console();
    // The page object signs the new account in on its own, which leads on
    // to the media library; the account requests are the first two.
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelApproveLogin") == 1; }, 10000));
    const std::vector<QJsonObject> got = records(2);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0]["request"].toString(), "createUser");
    EXPECT_EQ(got[1]["request"].toString(), "createUser");
    EXPECT_EQ(got[1]["UserName"].toString(), "new.rider@example.com");
    EXPECT_EQ(got[1]["FirstName"].toString(), "Bo");
    EXPECT_EQ(got[1]["LastName"].toString(), "Rider");
    EXPECT_EQ(got[1]["Password"].toString(), "Trail2026x");
    EXPECT_EQ(got[1]["NewsLetterSignUp"].toBool(), false);
    EXPECT_EQ(got[1]["Token"].toString(), "");
    EXPECT_EQ(signupStatus(), "");

    // The same address again: the service's text for it shown as text.
    openSignup();
    fillSignup("new.rider@example.com", "Bo", "Rider", "Trail2026x", "Trail2026x");
    tick(kAgree, true);
    tick(kNewsletter, true);
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupSubmit button")));
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelFailSignup") == 2; }, 10000));
    EXPECT_EQ(signupStatus(), "An account with this email already exists.");
    std::vector<QJsonObject> creations;
    for (const QJsonObject& r : records(4)) {
        if (r["request"].toString() == "createUser") {
            creations.push_back(r);
        }
    }
    ASSERT_EQ(creations.size(), 3u);
    EXPECT_EQ(creations[2]["NewsLetterSignUp"].toBool(), true);
}

TEST_F(Login, AnswerThatTheAddressIsTakenLinksToSignIn) {
    startPage();
    openSignup();
    // Only the answer below reaches the page.
    identityService->hangUp();
    ASSERT_NE(identityService->waitForExit(), -1);
    fillSignup("taken@example.com", "Ty", "Taken", "Trail2026x", "Trail2026x");
    tick(kAgree, true);
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupSubmit button")));
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelSubmitSignup") == 1; }));
    // The service's text for an address of another kind of account; the
    // stand-in never answers it, so the page object announces it as the
    // service would.
    ASSERT_TRUE(QMetaObject::invokeMethod(
        view->identity(), "CreateUserCallback",
        Q_ARG(QString,
              QStringLiteral(
                  R"({"CreateUserSuccess":false,"create_user_errors":"Account with that email already exists."})"))));
    ASSERT_TRUE(pagetest::waitFor([&] { return count("modelFailSignup") == 1; }));
    EXPECT_EQ(signupStatus(), "An account with this email already exists. Sign in or reset your password.");
    EXPECT_EQ(fieldError("KavroUISignupUsername"), signupStatus());
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupStatus a[data-url='login']")));
    EXPECT_TRUE(visible(".KavroUILoginContainer"));
    EXPECT_FALSE(visible(".KavroUISignupContainer"));
}

TEST_F(Login, AutoLaunchBoxWritesAndRemovesTheAutostartEntry) {
    startPage();
    show(QStringLiteral("{\"first_run\": true}"));
    const std::string entry = home.home() + "/.config/autostart/com.Kavro.camwatch.desktop";
    EXPECT_EQ(eval("String($('#kavro-auto-launch').prop('checked'))"), "true");
    // Untouched, nothing is sent.
    EXPECT_EQ(count("provideValuePropAutoLaunchSetting"), 0u);
    ASSERT_TRUE(click(QStringLiteral("#kavro-auto-launch")));
    ASSERT_TRUE(pagetest::waitFor([&] { return !std::filesystem::exists(entry); }));
    ASSERT_TRUE(click(QStringLiteral("#kavro-auto-launch")));
    ASSERT_TRUE(pagetest::waitFor([&] { return std::filesystem::exists(entry); }));
    const kt::ProcessResult valid = kt::run({"desktop-file-validate", entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    const std::vector<QJsonValue> sent = topic("provideValuePropAutoLaunchSetting");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].toObject()["auto_launch"].toBool(), false);
    EXPECT_EQ(sent[1].toObject()["auto_launch"].toBool(), true);
}

TEST_F(Login, SkipShowsOnlyWhileOffline) {
    startPage();
    show(QStringLiteral("{\"first_run\": false}"));
    // Its placeholder is in no template: made on a placeholder of its own.
    eval(
        "var b = document.createElement('div'); b.className = 'KavroUILoginBypass'; "
        "$('.kavro-login-column').append(b); KavroApp.createComponents(document.body); "
        "b.kavroComponent.wireEvents(); 1");
    EXPECT_FALSE(visible(".KavroUILoginBypass"));
    app()->setNetworkAvailable(false);
    ASSERT_TRUE(pagetest::waitFor([&] { return visible(".KavroUILoginBypass"); }));
    EXPECT_EQ(loginStatus(), "The app needs an internet connection to sign you in.");
    ASSERT_TRUE(click(QStringLiteral(".KavroUILoginBypass a")));
    EXPECT_EQ(count("userSkipLogin"), 1u);
    EXPECT_EQ(topic("userSwitchApp").back().toObject()["target"].toString(), "KavroHalvanePlugin");
    app()->setNetworkAvailable(true);
    EXPECT_TRUE(pagetest::waitFor([&] { return !visible(".KavroUILoginBypass"); }));
}

}  // namespace
