// KavroLoginModel: the login page's only caller of native objects. It keeps
// what the two forms' components report, tells them when a form is ready,
// validates on submit, sends the sign-in, account-creation and social
// requests to "KavroIdentityService" and turns its answers into the page's
// success and failure topics. Each form is READY or WAITs for one answer.
//
// A provider token that the social sign-in hands over is kept for the one
// account creation that may follow; it is forgotten when that request
// takes it, when the account is locked or suspended, on a successful
// sign-in, at the end of a session and when a new pop-up opens, so that it
// never rides along with a later user's account.
KavroApp.createClass("child", "KavroLoginModel", function (TKA) {
    var C;
    function nonEmpty(text) {
        return typeof text === "string" && text.length > 0;
    }
    function field(error, reset) {
        return {error: error, reset: !!reset};
    }
    return TKA.KavroModel.extend({
        init: function () {
            TKA.KavroModel.prototype.init.call(this);
            C = TKA.KavroLoginConstants;
            this.strings = TKA.getLocalizedStrings(TKA._LOGIN_PLUGIN_NAME);
            this.online = true;
            this._view = null;
            this.login = {username: "", password: "", submit: false, state: C.READY};
            this.signup = {
                first: "", last: "", username: "", password: "", confirm: "",
                newsletter: false, agree: false, submit: false, password_complex: false, state: C.READY
            };
            this.social = {accessToken: "", expire: ""};
            this.loginErrorsByCode = {
                "-17": "ERROR.GENERAL_LOGIN_FAILURE",
                "-40": "ERROR.GENERAL_LOGIN_FAILURE",
                "-21": "LOGIN.INTERNET_ERROR",
                "-38": "LOGIN.VERIFY_MESSAGE",
                "-39": "ERROR.ACCOUNT_SUSPENDED",
                "-51": "ERROR.ACCOUNT_LOCKED"
            };
            this.accountExistsText = "Account with that email already exists.";
            this.invalidEmailText = "You have entered an invalid email.";

            var identity = this.IdentityServiceAPI();
            this.subscribe(C.PROVIDE_LOGIN_FIELD, this.onLoginField);
            this.subscribe(C.PROVIDE_SIGNUP_FIELD, this.onSignupField);
            this.subscribe(C.SKIP_LOGIN, function () { this.call("LoginSkip"); });
            this.subscribe(C.FORGOT_PASSWORD, function () { this.call("ForgotPassword"); });
            this.subscribe(C.USER_END_SESSION, function () {
                this.forgetSocialToken();
                this.call("Logout");
            });
            this.subscribe(C.PROVIDE_LAUNCH_SETTING, function (data) {
                try {
                    this.AppSettings().SetAutoLaunch(!!(data && data.auto_launch));
                } catch (e) {
                    console.log("ERROR: " + (e && e.message || e));
                }
            });
            this.subscribe(C.TOGGLE_LOGIN_VIEW, function (data) {
                if (data && data.signup) this.call("CreateUserShowPage");
                if (data && data.login) this.call("LoginShowPage");
            });
            this.subscribe(C.REQUEST_EMAIL, function () { this.call("ResendVerificationClicked"); });
            this.subscribe(C.VERIFY_ACCOUNT, function () { this.call("LoginShowVerificationPrompt"); });
            this.subscribe(TKA._k.NETWORK_AVAILABLE, function (data) { this.online = !!(data && data.online); });
            this.subscribe(C.SOCIAL_ACCESS_TOKEN_FIELD, function (data) {
                if (!data || data.provider !== C.FACEBOOK) return;
                this.social = {accessToken: String(data.token || ""), expire: String(data.expire || "")};
            });
            this.subscribe(C.SOCIAL_LINK, function (data) {
                TKA.publish(C.SUBMIT_LOGIN, {}, true);
                this.call("LoginViaSocial", [String(data.provider), String(data.token), String(data.expire)]);
            });
            this.subscribe(TKA._k.OPEN_POPUP, function (data) {
                if (data && data.popup === C.FACEBOOK) this.forgetSocialToken();
            });

            // A show that came before the page's components were made (the
            // host shows a page while it still loads) is told them again
            // once they are.
            this.subscribe(TKA._k.PLUGIN_READY, function () {
                if (this._view) TKA.publish(C.TOGGLE_LOGIN_VIEW, this._view, true);
            });
            var plugin = this.Plugin();
            this.connectSignal(plugin, "onPluginShow", this.onPluginShow);
            this.connectSignal(identity, "LoginCallback", this.onLoginCallback);
            this.connectSignal(identity, "CreateUserCallback", this.onCreateUserCallback);
            this.connectSignal(identity, "SocialLinkCallback", this.onSocialLinkCallback);
            this.systemReady();
        },

        // Calls slot name of the identity object; failures are logged.
        call: function (name, args) {
            var identity = this.IdentityServiceAPI();
            if (!identity || typeof identity[name] !== "function") {
                console.log("ERROR: the identity service has no " + name);
                return undefined;
            }
            return identity[name].apply(identity, args || []);
        },
        text: function (path) { return C.text(path); },
        forgetSocialToken: function () { this.social = {accessToken: "", expire: ""}; },

        onPluginShow: function (json) {
            this.Menu().setLoginMenuOptions();
            var data;
            try {
                data = JSON.parse(json);
            } catch (e) {
                return;
            }
            var firstRun = !!(data && data.first_run);
            this._view = {value_prop: firstRun, login: !firstRun, signup: false};
            TKA.publish(C.TOGGLE_LOGIN_VIEW, this._view, true);
        },

        // --- Sign-in ---------------------------------------------------------

        onLoginField: function (data) {
            var login = this.login;
            ["submit", "username", "password"].forEach(function (key) {
                if (data && data.hasOwnProperty(key)) login[key] = data[key];
            });
            var filled = nonEmpty(login.username) && nonEmpty(login.password);
            TKA.publish(filled ? C.LOGIN_READY : C.LOGIN_NOT_READY, {}, true);
            if (!login.submit || !filled || login.state === C.WAIT) return;
            var fields = {};
            if (login.username.length < 5) fields.username = field(this.text("ERROR.USERNAME_TOO_SHORT"));
            if (!TKA.KavroValid.isEmail(login.username)) fields.username = field(this.text("ERROR.USERNAME_BAD_FORMAT"));
            if (Object.keys(fields).length) {
                login.submit = false;
                TKA.publish(C.FAIL_LOGIN, {error: this.text("ERROR.GENERAL_LOGIN_FAILURE"), data: fields, valid: false},
                            true);
                return;
            }
            TKA.publish(C.SUBMIT_LOGIN, {}, true);
            login.state = C.WAIT;
            this.call("Login", [login.username, login.password]);
        },

        onLoginCallback: function (json) {
            var answer;
            try {
                answer = JSON.parse(json);
            } catch (e) {
                answer = null;
            }
            TKA.publish(C.TOGGLE_LOGIN_VIEW, {login: true, signup: false}, true);
            if (!answer || typeof answer !== "object" || !answer.hasOwnProperty("logged_in")) {
                var message = "ERROR: required field missing from login callback payload";
                console.log(message);
                window.alert(message);
                return;
            }
            var login = this.login;
            login.submit = false;
            login.state = C.READY;
            login.password = "";
            if (answer.logged_in) {
                login.username = "";
                this.forgetSocialToken();
                TKA.publish(C.APPROVE_LOGIN, answer, true);
                return;
            }
            var key = this.loginErrorsByCode[String(answer.error_code)];
            answer.error = this.text(key || "ERROR.GENERAL_LOGIN_FAILURE");
            TKA.publish(C.FAIL_LOGIN, answer, true);
            if (answer.error_code === -38) this.call("LoginShowVerificationPrompt");
        },

        // --- Account creation ----------------------------------------------

        onSignupField: function (data) {
            var s = this.signup;
            var members = {
                first_name: "first", last_name: "last", username: "username", password: "password",
                password_confirm: "confirm", newsletter: "newsletter", agree: "agree", submit: "submit",
                password_complex: "password_complex"
            };
            Object.keys(members).forEach(function (key) {
                if (data && data.hasOwnProperty(key)) s[members[key]] = data[key];
            });
            var filled = nonEmpty(s.username) && nonEmpty(s.password) && nonEmpty(s.confirm);
            TKA.publish(filled && s.agree === true ? C.SIGNUP_READY : C.SIGNUP_NOT_READY, {}, true);
            if (!s.submit || !filled || s.state === C.WAIT) return;
            // Enter in a field may submit, but only a form the button would.
            if (s.agree !== true) {
                s.submit = false;
                return;
            }
            var refused = this.validateSignup();
            if (refused) {
                s.submit = false;
                TKA.publish(C.FAIL_SIGNUP, refused, true);
                this.call("CreateUserError", [refused.error]);
                return;
            }
            TKA.publish(C.SUBMIT_SIGNUP, {}, true);
            s.state = C.WAIT;
            var first = String(s.first || "");
            var last = String(s.last || "");
            if (C.familyNameFirst()) {
                var swap = first;
                first = last;
                last = swap;
            }
            var newsletter = s.newsletter === true;
            if (nonEmpty(this.social.accessToken)) {
                var token = this.social;
                this.forgetSocialToken();
                this.call("CreateUserViaSocial",
                          [first, last, s.username, s.password, newsletter, C.FACEBOOK, token.accessToken, token.expire]);
            } else {
                this.call("CreateUser", [first, last, s.username, s.password, newsletter]);
            }
        },

        // Returns: the failure record of the form, or null when it passes.
        validateSignup: function () {
            var s = this.signup;
            var fields = {};
            var error = null;
            var local = null;
            var fail = function (keys, text, reset) {
                keys.forEach(function (k) { fields[k] = field(text, reset); });
                error = text;
            };
            if (s.username.length < 5) fail(["username"], this.text("ERROR.USERNAME_TOO_SHORT"));
            if (!TKA.KavroValid.isEmail(s.username)) fail(["username"], this.text("ERROR.USERNAME_BAD_FORMAT"));
            else local = s.username.substring(0, s.username.indexOf("@"));
            var password = String(s.password);
            if (s.confirm !== s.password) {
                s.password = s.confirm = "";
                fail(["password", "password_confirm"], this.text("ERROR.PASSWORD_MISMATCH"), true);
            } else if (password.length < 8) {
                s.password = s.confirm = "";
                fail(["password", "password_confirm"], this.text("ERROR.PASSWORD_TOO_SHORT"), true);
            } else if (s.password_complex !== true) {
                fail(["password"], this.text("ERROR.PASSWORD_NOT_COMPLEX"), false);
            } else if (local !== null) {
                var l = local.toLowerCase();
                var p = password.toLowerCase();
                if (l.indexOf(p) >= 0 || p.indexOf(l) >= 0) {
                    s.password = s.confirm = "";
                    fail(["password", "password_confirm"], this.text("ERROR.PASSWORD_IN_EMAIL"), true);
                }
            }
            if (!this.online) error = this.text("ERROR.INTERNET_ERROR");
            return error === null ? null : {error: error, data: fields, valid: false};
        },

        onCreateUserCallback: function (json) {
            var s = this.signup;
            if (s.state !== C.WAIT) return;
            var answer;
            try {
                answer = JSON.parse(json);
            } catch (e) {
                answer = null;
            }
            if (!answer || typeof answer !== "object" || !answer.hasOwnProperty("CreateUserSuccess")) {
                var message = "ERROR: required field missing form signup callback payload";
                console.log(message);
                window.alert(message);
                return;
            }
            s.state = C.READY;
            s.submit = false;
            if (answer.CreateUserSuccess) {
                s.first = s.last = s.username = s.password = s.confirm = "";
                s.newsletter = false;
                s.agree = false;
                TKA.publish(C.APPROVE_SIGNUP, answer, true);
                return;
            }
            var serviceText = answer.create_user_errors;
            if (answer.hasOwnProperty("createUserErrors") || !nonEmpty(serviceText)) {
                answer.error = this.text("ERROR.SIGNUP_FAILED");
            } else if (serviceText === this.accountExistsText) {
                answer.error = this.text("ERROR.EMAIL_EXIST");
                answer.data = {username: field(answer.error)};
            } else if (serviceText === this.invalidEmailText) {
                answer.error = this.text("ERROR.USERNAME_BAD_FORMAT");
                answer.data = {username: field(answer.error)};
            } else {
                // The service's own words: shown as text, never as markup.
                answer.error = String(serviceText);
            }
            TKA.publish(C.FAIL_SIGNUP, answer, true);
        },

        // --- Social sign-in --------------------------------------------------

        onSocialLinkCallback: function (json) {
            var answer;
            try {
                answer = JSON.parse(json);
            } catch (e) {
                return;
            }
            if (!answer || typeof answer !== "object") return;
            this.login.submit = false;
            this.login.state = C.READY;
            var code = answer.return_code;
            if (code === -40) {
                TKA.publish(C.TOGGLE_LOGIN_VIEW, {login: false, signup: true}, true);
                TKA.publish(C.SOCIAL_SIGNUP_PASSWORD_REQUEST, {}, true);
            } else if (code === -51 || code === -39) {
                this.forgetSocialToken();
                answer.error = this.text(this.loginErrorsByCode[String(code)]);
                TKA.publish(C.TOGGLE_LOGIN_VIEW, {login: true, signup: false}, true);
                TKA.publish(C.FAIL_LOGIN, answer, true);
            }
        }
    });
});
