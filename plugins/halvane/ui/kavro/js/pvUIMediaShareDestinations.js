// KavroUIMediaShareDestinations: the share modal's first body. It shows the
// first item's picture and file name and three destination buttons; NEXT,
// enabled once a destination is chosen, hands the choice to the share
// model. Every start resets it. The file name is hidden for several items
// and for cloud media; a click on it shows the file in the file browser.
KavroApp.createClass("child", "KavroUIMediaShareDestinations", function (TKA) {
    var $ = window.jQuery;
    var NAME_LENGTH = 48;
    var t = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    function k() { return TKA.KavroMediaConstants; }
    // The picture of a media record: its thumbnail, else the type's default.
    function pictureOf(item) {
        if (item && item.thumb_url) return String(item.thumb_url);
        return TKA.resolveUrl("qrc-media:/kavro/images/default-" + ((item && item.type) || "video") + "-thumb.png");
    }
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {TITLE: t("SHARE.SHARE_TITLE"), FACEBOOK: t("SHARE.FACEBOOK"), YOUTUBE: t("SHARE.YOUTUBE"),
                    PRIVATELINK: t("SHARE.PRIVATELINK"), CANCEL: t("BUTTON_LABELS.CANCEL"),
                    NEXT: t("BUTTON_LABELS.NEXT")};
        },
        initializeListeners: function () {
            this.chosen = null;
            this.media = [];
            this.subscribe(k().MODEL_START_SHARE, this.reset);
            this.subscribe(k().PUSH_THUMBNAILS, function (data) {
                if (data && data.jpgbytes)
                    $(this._element).find(".share-thumb").attr("src", "data:image/jpeg;base64," + data.jpgbytes);
            });
        },
        reset: function (data) {
            var $e = $(this._element);
            this.media = data && Array.isArray(data.media) ? data.media : [];
            this.chosen = null;
            $e.find(".share-destination").removeClass("selected");
            $e.find(".share-next").prop("disabled", true);
            var first = this.media[0] || {};
            var thumb = $e.find(".share-thumb").attr("src", pictureOf(first));
            var Rotation = TKA.KavroThumbnailRotation;
            if (Rotation) {
                var rotation = typeof Rotation.setRotation === "function" ? Rotation
                                : typeof Rotation === "function" ? new Rotation() : null;
                if (rotation && typeof rotation.setRotation === "function") rotation.setRotation(first.rotation, thumb[0]);
            }
            // Page media records name the file "file_path", the grid's
            // media objects "path".
            var path = first.file_path || first.path;
            path = typeof path === "string" ? path : "";
            var file = $e.find(".share-file");
            if (this.media.length !== 1 || !path || /^http/i.test(path)) {
                file.hide();
                return;
            }
            this.path = path;
            this.setText(".share-file-name", path.split("/").pop().substring(0, NAME_LENGTH));
            file.show();
        },
        onClick: function (e) {
            var target = $(e.target);
            var button = target.closest(".share-destination");
            if (button.length) {
                $(this._element).find(".share-destination").removeClass("selected");
                button.addClass("selected");
                this.chosen = button.attr("data-type");
                $(this._element).find(".share-next").prop("disabled", false);
                return false;
            }
            if (target.closest(".share-next").length) {
                if (this.chosen) {
                    var first = this.media[0] || {};
                    TKA.publish(k().USER_SET_SHARE_DESTINATION, {type: this.chosen, thumbURL: first.thumb_url});
                }
                return false;
            }
            if (target.closest(".share-cancel").length) {
                TKA.publish(k().USER_CANCEL_SHARE, {});
                return false;
            }
            if (target.closest(".share-file-name").length && this.path) {
                var app = TKA.System();
                if (app && typeof app.showInFolder === "function") app.showInFolder(this.path);
                if (typeof TKA.KavroMediaAnalytics === "function") {
                    this._analytics = this._analytics || new TKA.KavroMediaAnalytics();
                    this._analytics.showMediaInFolder("share_modal");
                }
                return false;
            }
        }
    });
});
