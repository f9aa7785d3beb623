// KavroUIMediaSharePrivacyPolicyLink: the privacy link under the post
// details; a click opens the maker's privacy page of the user's language
// in the browser.
KavroApp.createClass("child", "KavroUIMediaSharePrivacyPolicyLink", function (TKA) {
    var t = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        templateFile: true,
        defaultTemplate: '<a class="share-privacy-link">_TEXT_</a>',
        template: function () { return {TEXT: t("SHARE.PRIVACY_POLICY")}; },
        onClick: function () {
            var app = TKA.System();
            if (app && typeof app.openUrl === "function") app.openUrl(t("SHARE.PRIVACY_POLICY_URL"));
            return false;
        }
    });
});
