// KavroUIStoryNoVideosModal: the show brought nothing to tell a story
// with. It opens when the loading overlay closes, once the media model is
// known, when the model added no media though the user had selected some
// (all of them filtered out), or else when it holds no media at all.
// However it is closed, the user goes back to the media library. It stays
// open when the plug-in is hidden.
KavroApp.createClass("grandchild", "KavroUIStoryNoVideosModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    var count = function (value) {
        if (Array.isArray(value)) return value.length;
        return value && typeof value === "object" ? Object.keys(value).length : 0;
    };
    return N.modal({
        template: true,
        keepOnHide: true,
        opensOn: {
            closeModal: function (data) {
                var media = this._media;
                if (!data || data["class"] !== "KavroUIStoryLoadingOverlay" || !media) return false;
                if (count(media.getAddedMedia()) === 0 && count(media.getSelectedMedia()) > 0) return true;
                return count(media.getAllMetadata()) === 0;
            }
        },
        listen: function () {
            this._media = null;
            this.subscribe("modelPublishMedia", function (media) { this._media = media || null; });
            this.subscribe("userResetZevidazaraz", function (data) {
                if (data && data.confirmed === true && !data.storyboard_only) this._media = null;
            });
        },
        values: function () {
            return {HEADER: N.text("NO_VIDEO.HEADER"), SUBHEADER1: N.text("NO_VIDEO.SUBHEADER_1"),
                    SUBHEADER2: N.text("NO_VIDEO.SUBHEADER_2"), GOTIT: N.text("BUTTON_LABELS.GOT_IT")};
        },
        buttons: {".story-notice-ok": function () {}},
        onClose: function () {
            this.publish(TKA._k.USER_VIEW_MEDIA,
                         {keep_it: true, target: TKA._MEDIA_PLUGIN_NAME, referer: "KavroUIStoryNoVideosModal"}, true);
        }
    });
});
