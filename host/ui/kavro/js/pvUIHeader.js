// The page's top bar. It places the framework's header components in it
// (those whose classes the page loaded): the back button and the
// media/editor toggle on the left; the alerts with their list, settings,
// sign-in, the signed-in user and the user menu (account settings, about,
// sign out) on the right; the about box. Signed out, the sign-in button
// shows; signed in (MODEL_IDENTITY_UPDATE), the user and the menu do.
// USER_LOGIN opens the sign-in page.
KavroApp.createClass("child", "KavroUIHeader", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var $ = window.jQuery;
    return Base.extend({
        defaultTemplate: "<div class=\"header-bar\"><div class=\"header-left\">" +
            "<div class=\"KavroUIHeaderBackButton\"></div><div class=\"KavroUIHeaderMediaEditorToggle\"></div>" +
            "</div><div class=\"header-right\">" +
            "<div class=\"header-alerts\"><div class=\"KavroUIAlertButton\"></div>" +
            "<div class=\"KavroUINotificationList\"></div></div>" +
            "<div class=\"KavroUISettingsButton\"></div><div class=\"KavroUILoginButton\"></div>" +
            "<div class=\"header-user\"><div class=\"KavroUIHeaderUserInfo\"></div>" +
            "<div class=\"KavroUIHeaderUserMenu\"></div></div>" +
            "</div></div><div class=\"KavroUIAbout\"></div>",
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            // Components that place components of their own (the user
            // menu's buttons) are made first: repeated until none is new.
            for (var round = 0; round < 4 && TKA.createComponents(this._element).length > 0; ++round) {}
            this.showSignedIn(false);
        },
        initializeListeners: function () {
            this.subscribe(TKA._k.MODEL_IDENTITY_UPDATE, function (d) { this.showSignedIn(!!(d && d.signedIn)); });
            this.subscribe(TKA._k.USER_LOGIN, function () {
                TKA.publish(TKA._k.SWITCH_APP, {target: TKA._LOGIN_PLUGIN_NAME, data: {}}, true);
            });
        },
        showSignedIn: function (signedIn) {
            var el = $(this._element);
            el.find(".KavroUILoginButton").toggle(!signedIn);
            el.find(".header-user").toggle(signedIn);
            el.find(".user-menu").hide();
        }
    });
});
