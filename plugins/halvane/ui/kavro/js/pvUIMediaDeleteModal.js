// KavroUIMediaDeleteModal: "ARE YOU SURE?" before media are deleted (the
// media-library and player pages). It opens on "userClickDeleteMenu" with
// {"media", "action_origin_id"}; the warning is singular or plural by the
// number of items. Delete closes it and passes the same request on as
// "userDeleteMedia"; Cancel only closes. The template and the texts come
// from the media bundle whichever page loads it.
KavroApp.createClass("grandchild", "KavroUIMediaDeleteModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {HEADER: text("MEDIA_DELETE.CONFIRM_PROMPT"), CANCEL: text("BUTTON_LABELS.CANCEL"),
                    DELETE: text("BUTTON_LABELS.DELETE")};
        },
        initializeListeners: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this._request = null;
            this.subscribe(this._k.USER_CLICK_DELETE_MENU, function (data) {
                var media = data && Array.isArray(data.media) ? data.media : [];
                this._request = {media: media, action_origin_id: data ? data.action_origin_id : undefined};
                var warning = media.length > 1 ? "MEDIA_DELETE.WARNING_CLOUD_PLURAL" : "MEDIA_DELETE.WARNING_CLOUD_SINGULAR";
                $(this._element).find(".media-delete-warning").html(TKA.toMarkup(text(warning)));
                this.open();
            });
        },
        onClick: function (e) {
            var target = $(e.target);
            if (target.closest(".KavroJSMediaDeleteConfirm").length) {
                var request = this._request;
                this._request = null;
                this.close();
                if (request) this.publish(this._k.USER_DELETE_MEDIA, request, true);
            } else if (target.closest(".KavroJSMediaDeleteCancel").length) {
                e.preventDefault();
                this._request = null;
                this.close();
            }
        }
    });
});
