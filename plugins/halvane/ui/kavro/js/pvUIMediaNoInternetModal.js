// KavroUIMediaNoInternetModal: the share modal's body shown while the
// computer is offline. Its button cancels the share.
KavroApp.createClass("child", "KavroUIMediaNoInternetModal", function (TKA) {
    var $ = window.jQuery;
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            var t = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
            return {HEADER: t("WARNING.NO_INTERNET"), TEXT: t("WARNING.NO_INTERNET_DESCRIPTION"),
                    GOT_IT: t("BUTTON_LABELS.GOT_IT")};
        },
        onClick: function (e) {
            if (!$(e.target).closest(".share-no-internet-ok").length) return;
            TKA.publish(TKA.KavroMediaConstants.USER_CANCEL_SHARE, {});
            return false;
        }
    });
});
