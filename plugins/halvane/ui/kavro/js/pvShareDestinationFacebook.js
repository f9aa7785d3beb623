// KavroShareDestinationFacebook: the social network. Its sign-in asks the
// network's OAuth dialog for a token, which comes back in the fragment of
// the network's login-success page. Configuration values:
// "SHARE_FACEBOOK_HOST" (the network's web address, "https://..."),
// "SHARE_FACEBOOK_APP_ID".
KavroApp.createClass("child", "KavroShareDestinationFacebook", function (TKA) {
    var Base = TKA.KavroShareDestination;
    return Base.extend({
        shareType: "facebook",
        popupWidth: 700,
        popupHeight: 610,
        refusedTypes: [],
        init: function () {
            Base.prototype.init.call(this);
            this.clientId = this.configuration("SHARE_FACEBOOK_APP_ID");
        },
        site: function () { return this.host("SHARE_FACEBOOK_HOST"); },
        redirectUrl: function () {
            var site = this.site();
            return site ? site + "/connect/login_success.html" : "";
        },
        wrongLandings: function () {
            var site = this.site();
            return site ? [site + "/home.php"] : [];
        },
        tokenRequestUrl: function () {
            var site = this.site();
            if (!site) return "";
            return this.query(site + "/dialog/oauth", {
                client_id: this.configuration("SHARE_FACEBOOK_APP_ID"), display: "popup", locale2: this.locale(),
                redirect_uri: this.redirectUrl(), response_type: "token", scope: "publish_actions,user_photos"
            });
        },
        signInUrl: function () { return this.tokenRequestUrl(); },
        isLoginHelp: function (url) { return String(url).indexOf("login/help.php") >= 0; },
        passwordRecoveryPath: function () { return "recover/initiate"; },
        forgotPasswordUrl: function () {
            var site = this.site();
            return site ? site + "/login/identify?ctx=recover" : "";
        }
    });
});
