// KavroLoginConstants: the login page's topics, the two forms' states, the
// social sign-in settings and text(path), the page's string-table texts
// with their address place-holders ("{TOS_URL}", ...) filled in.
//
// The social sign-in's addresses and application id are configuration:
// each default below gives way to the host's configuration value of the
// same name (the synchronous channel's CONFIGURATION key).
KavroApp.createClass("base", "KavroLoginConstants", function (TKA) {
    var filled = {};
    // The place-holders of the texts, each replaced by another text of the
    // table.
    var placeholders = {
        TOS_URL: "SIGNUP.TOS_URL",
        TOS_TEXT: "SIGNUP.TOS_TEXT",
        PRIVACY_URL: "SIGNUP.PRIVACY_URL",
        PRIVACY_TEXT: "SIGNUP.PRIVACY_TEXT",
        FORGOT_PASSWORD_URL: "LOGIN.FORGOT_PASSWORD_URL",
        SUPPORT_URL: "ERROR.SUPPORT_URL",
        RESET_PASSWORD_URL: "ERROR.RESET_PASSWORD_URL"
    };
    var socialDefaults = {
        FACEBOOK_DIALOG_URL: "https://www.facebook.com/dialog/oauth",
        FACEBOOK_APP_ID: "",
        FACEBOOK_REDIRECT_URL: "https://www.facebook.com/connect/login_success.html",
        FACEBOOK_PROFILE_URL: "https://graph.facebook.com/me",
        FACEBOOK_DOMAIN: "facebook.com"
    };

    var C = {
        PROVIDE_LOGIN_FIELD: "userProvideLoginField",
        PROVIDE_SIGNUP_FIELD: "userProvideSignupField",
        USER_SUBMIT_SIGNUP: "userSubmitSignup",
        SKIP_LOGIN: "userSkipLogin",
        FORGOT_PASSWORD: "userForgotPassword",
        USER_END_SESSION: "userEndSession",
        PROVIDE_LAUNCH_SETTING: "provideValuePropAutoLaunchSetting",
        TOGGLE_LOGIN_VIEW: "userToggleLoginView",
        REQUEST_EMAIL: "userRequestVerificationEmail",
        APPROVE_LOGIN: "modelApproveLogin",
        FAIL_LOGIN: "modelFailLogin",
        SUBMIT_LOGIN: "modelSubmitLogin",
        APPROVE_SIGNUP: "modelApproveSignup",
        FAIL_SIGNUP: "modelFailSignup",
        SUBMIT_SIGNUP: "modelSubmitSignup",
        MODEL_END_SESSION: "modelEndSession",
        LOGIN_READY: "modelLoginReady",
        LOGIN_NOT_READY: "modelLoginNotReady",
        SIGNUP_READY: "modelSignupReady",
        SIGNUP_NOT_READY: "modelSignupNotReady",
        VERIFY_ACCOUNT: "verifyAccountPrompt",
        FACEBOOK_SIGNUP_FIELD: "facebookProvideSignupField",
        SOCIAL_ACCESS_TOKEN_FIELD: "userSocialAccessTokenField",
        SOCIAL_LINK: "userSocialLink",
        SOCIAL_SIGNUP_PASSWORD_REQUEST: "socialSignupRequestPassword",
        FACEBOOK_LOGIN_BUTTON_CLICK: "FACEBOOK_LOGIN_BUTTON_CLICK",
        // The banner's call to action, heard by the banner itself.
        OPEN_RESEND_EMAIL: "loginOpenResendEmail",

        READY: 1,
        WAIT: 2,
        KEY_ENTER: 13,

        FACEBOOK: "facebook",
        FACEBOOK_SCOPE: "email,publish_actions,user_photos",
        FACEBOOK_PROFILE_FIELDS: "email,first_name,last_name",
        POPUP_WIDTH: 700,
        POPUP_HEIGHT: 610,
        // Pages of the provider that open in the system browser, by path.
        FACEBOOK_BROWSER_PATHS: [/^\/recover(\/|$)/, /^\/r\.php$/, /^\/reg(\/|$)/],

        // The text of the page's table at path (dotted), its place-holders
        // filled; filled texts are as trusted as the table's own.
        text: function (path) {
            if (filled.hasOwnProperty(path)) return filled[path];
            var raw = TKA.localize(path, TKA._LOGIN_PLUGIN_NAME);
            var text = String(raw).replace(/\{([A-Z_]+)\}/g, function (token, key) {
                return placeholders.hasOwnProperty(key) ? TKA.localize(placeholders[key], TKA._LOGIN_PLUGIN_NAME) : token;
            });
            if (text !== raw) TKA.trustStringTable([text]);
            filled[path] = text;
            return text;
        },
        // A social sign-in setting: the host's configuration value, else the
        // default.
        social: function (name) {
            var value;
            try {
                value = TKA.SynchronousChannel().getValue("CONFIGURATION", [name]);
            } catch (e) {
                value = undefined;
            }
            return value === undefined || value === null || value === "" ? socialDefaults[name] : String(value);
        },
        // Opens an address in the system browser.
        openUrl: function (url) {
            return TKA.Interop().openUrl(String(url));
        },
        // A component class of a link or button: labelled with the texts of
        // labels ({token: path}); a click opens the address at urlPath (when
        // given) and then publishes topic with data (when given).
        linkClass: function (labels, urlPath, topic, data) {
            return TKA.KavroUIBaseComponent.extend({
                eventsOfInterest: ["click"],
                template: function () {
                    var values = {};
                    Object.keys(labels).forEach(function (k) { values[k] = C.text(labels[k]); });
                    return values;
                },
                onClick: function (e) {
                    if (e && e.preventDefault) e.preventDefault();
                    if (urlPath) C.openUrl(C.text(urlPath));
                    if (topic) TKA.publish(topic, data === undefined ? undefined : JSON.parse(JSON.stringify(data)), true);
                    return false;
                }
            });
        },
        // Whether the preferred language writes the family name first.
        familyNameFirst: function () {
            var language = TKA.getPreferredLanguage();
            return language === "zh" || language === "ja";
        }
    };
    return C;
});
