// KavroShareDestinationYoutube: the video site. Its sign-in asks for an
// authorisation code, which comes back in the query of the maker's redirect
// page and is exchanged by the share object; a wrong landing restarts it
// with a token request. An account without a channel is sent to the video
// host's channel creation. Photos are refused. Configuration values:
// "SHARE_YOUTUBE_SIGNIN_HOST" (the provider's sign-in address),
// "SHARE_YOUTUBE_VIDEO_HOST" (the video site's address),
// "SHARE_YOUTUBE_ACCOUNT_URL" (the provider's account page),
// "SHARE_YOUTUBE_CLIENT_ID", "SHARE_YOUTUBE_SCOPE" and
// "SHARE_YOUTUBE_REDIRECT_URL" (the maker's redirect page).
KavroApp.createClass("child", "KavroShareDestinationYoutube", function (TKA) {
    var Base = TKA.KavroShareDestination;
    return Base.extend({
        shareType: "youtube",
        popupWidth: 900,
        popupHeight: 600,
        refusedTypes: ["photo"],
        init: function () {
            Base.prototype.init.call(this);
            this.clientId = this.configuration("SHARE_YOUTUBE_CLIENT_ID");
        },
        signInHost: function () { return this.host("SHARE_YOUTUBE_SIGNIN_HOST"); },
        videoHost: function () { return this.host("SHARE_YOUTUBE_VIDEO_HOST"); },
        redirectUrl: function () { return this.configuration("SHARE_YOUTUBE_REDIRECT_URL"); },
        allowList: function () {
            var signIn = this.signInHost(), video = this.videoHost();
            return [signIn && signIn + "/o/oauth2/auth", video && video + "/channel_creation_done"];
        },
        blockList: function () {
            var signIn = this.signInHost();
            return signIn ? [signIn + "/AccountLoginInfo"] : [];
        },
        wrongLandings: function () {
            var account = this.configuration("SHARE_YOUTUBE_ACCOUNT_URL");
            return account ? [account] : [];
        },
        request: function (extra) {
            var signIn = this.signInHost();
            if (!signIn) return "";
            var params = {};
            Object.keys(extra).forEach(function (k) { params[k] = extra[k]; });
            params.client_id = this.configuration("SHARE_YOUTUBE_CLIENT_ID");
            params.hl = this.locale();
            params.redirect_uri = this.redirectUrl();
            return params;
        },
        // The code request: the sign-in of a share.
        signInUrl: function () {
            var params = this.request({access_type: "offline", approval_prompt: "force"});
            if (!params) return "";
            params.response_type = "code";
            params.scope = this.configuration("SHARE_YOUTUBE_SCOPE");
            return this.query(this.signInHost() + "/o/oauth2/auth", params);
        },
        tokenRequestUrl: function () {
            var params = this.request({});
            if (!params) return "";
            params.response_type = "token";
            params.scope = this.configuration("SHARE_YOUTUBE_SCOPE");
            return this.query(this.signInHost() + "/o/oauth2/auth", params);
        },
        channelCreationUrl: function () {
            var video = this.videoHost();
            return video ? video + "/create_channel?chromeless=1&next=%2Fchannel_creation_done" : "";
        },
        isChannelCreated: function (url) {
            var video = this.videoHost();
            return !!video && this.isAt(url, video + "/channel_creation_done");
        }
    });
});
