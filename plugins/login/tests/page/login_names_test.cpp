// The account-creation form where the family name comes first (run with
// LANG=ja_JP.UTF-8): the first box is labelled "Last Name" in the English
// table's place of the Japanese one, and its value reaches the identity
// stand-in as the last name. Also the ten string tables against Python's
// json: the same 74 keys in each, every value a text.
#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtCore/QLocale>

#include <string>
#include <vector>

#include "LoginPageFixture.h"

namespace {

using namespace logintest;
namespace kt = kavro::testing;

TEST_F(LoginPage, FamilyNameFirstBoxIsSentAsTheLastName) {
    ASSERT_EQ(QLocale::system().uiLanguages().value(0).left(2), "ja") << "run with LANG=ja_JP.UTF-8 (ctest sets it)";
    startPage();
    EXPECT_EQ(eval("KavroApp.getPreferredLanguage()"), "ja");
    show(QStringLiteral("{\"first_run\": false}"));
    // The switch to account creation as its link publishes it (the machine
    // may have no font for the link's Japanese text, which leaves nothing
    // to click).
    eval("KavroApp.publish('userToggleLoginView', {login: false, signup: true}, true); 1");
    // The boxes carry the table's family-name and given-name labels.
    const QString last = eval("KavroApp.localize('SIGNUP.LAST_NAME', 'KavroLoginPlugin')");
    const QString first = eval("KavroApp.localize('SIGNUP.FIRST_NAME', 'KavroLoginPlugin')");
    EXPECT_NE(last, first);
    EXPECT_EQ(eval("$('.KavroUISignupFirstname label').text()"), last);
    EXPECT_EQ(eval("$('.KavroUISignupLastname label').text()"), first);

    typeInto(QStringLiteral("#kavro-signup-username"), QStringLiteral("aoi.sato@example.com"));
    typeInto(QStringLiteral("#kavro-signup-first_name"), QStringLiteral("Sato"));
    typeInto(QStringLiteral("#kavro-signup-last_name"), QStringLiteral("Aoi"));
    typeInto(QStringLiteral("#kavro-signup-password"), QStringLiteral("Trail2026x"));
    typeInto(QStringLiteral("#kavro-signup-confirm"), QStringLiteral("Trail2026x"));
    ASSERT_TRUE(click(QStringLiteral("#kavro-signup-agree")));
    ASSERT_TRUE(click(QStringLiteral(".KavroUISignupSubmit button")));
    // The page object signs the new account in on its own afterwards, so a
    // sign-in request may follow the account request.
    std::vector<QJsonObject> got;
    for (const QJsonObject& r : records(1)) {
        if (r["request"].toString() == "createUser") {
            got.push_back(r);
        }
    }
    ASSERT_EQ(got.size(), 1u) << console();
    EXPECT_EQ(got[0]["LastName"].toString(), "Sato");
    EXPECT_EQ(got[0]["FirstName"].toString(), "Aoi");
}

TEST(LoginStringTables, TenTablesWithTheSame74TextKeys) {
    const kt::ProcessResult r = kt::run({"python3", "-c",
                                         "import json, sys\n"
                                         "def keys(v, p=''):\n"
                                         "    if isinstance(v, dict):\n"
                                         "        return [k for n, x in v.items() for k in keys(x, p + n + '.')]\n"
                                         "    assert isinstance(v, str) and v, p\n"
                                         "    return [p[:-1]]\n"
                                         "sets = []\n"
                                         "for code in 'de en es fr it ja ko pt ru zh'.split():\n"
                                         "    path = sys.argv[1] + '/KavroLoginPlugin.i18n.' + code + '_XX.json'\n"
                                         "    sets.append(sorted(keys(json.load(open(path, encoding='utf-8')))))\n"
                                         "assert all(s == sets[0] for s in sets)\n"
                                         "print(len(sets), len(sets[0]))",
                                         std::string(LOGIN_UI_DIR) + "/kavro/js"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "10 74\n");
}

}  // namespace
