// KavroUIHelpWithCamera: the "Get Support" link, which opens the maker's
// support page for the page's language in the user's browser.
KavroApp.createClass("child", "KavroUIHelpWithCamera", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () { return {GET_SUPPORT: text("PLUGIN_LABELS.GET_SUPPORT")}; },
        onClick: function (e) {
            e.preventDefault();
            var system = TKA.System();
            try {
                if (system) system.openUrl(text("PLUGIN_LABELS.GET_SUPPORT_URL"));
            } catch (err) {
                console.error("ERROR! cannot open the support page: " + err);
            }
        }
    });
});
