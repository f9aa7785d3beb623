// KavroUIMediaShareError: the share modal's body that says why a share
// cannot go ahead, by the reason of the share model's error: a photo for the
// video site, or cloud media not downloaded. A reason without texts leaves
// the body as it was. Its button cancels the share.
KavroApp.createClass("child", "KavroUIMediaShareError", function (TKA) {
    var $ = window.jQuery;
    var TEXTS = {
        photo: ["WARNING.PHOTO_NOT_SHARED", "WARNING.PHOTO_SHARE_YOUTUBE"],
        noCloudShareReason: ["NO_CLOUD_SHARE.HEADER", "NO_CLOUD_SHARE.BODY"]
    };
    var t = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () { return {GOT_IT: t("BUTTON_LABELS.GOT_IT")}; },
        initializeListeners: function () {
            this.hide();
            this.subscribe(TKA.KavroMediaConstants.MODEL_SHARE_ERROR, function (data) {
                var texts = TEXTS.hasOwnProperty(data && data.reason) ? TEXTS[data.reason] : null;
                if (!texts) return;
                this.setText(".share-error-header", t(texts[0]));
                this.setText(".share-error-text", t(texts[1]));
            });
        },
        onClick: function (e) {
            if (!$(e.target).closest(".share-error-ok").length) return;
            TKA.publish(TKA.KavroMediaConstants.USER_CANCEL_SHARE, {});
            return false;
        }
    });
});
