// KavroUIMediaMissingModal: "Media Not Found" for an item whose file is not
// there. It opens on USER_OPEN_MEDIA when the request's "state" is
// "unavailable" and asks the user to connect the drive: the item's path up
// to and including its last separator ("\" on Windows, "/" elsewhere;
// empty when the path has none). The template's text is read once and
// filled again, with the drive as text, on every opening.
KavroApp.createClass("grandchild", "KavroUIMediaMissingModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    var WINDOWS = String(window.navigator.platform || "").toUpperCase().indexOf("WIN") >= 0;
    var SEPARATOR = WINDOWS ? "\\" : "/";

    // The folder part of path, with its separator; empty when it has none.
    function driveName(path) {
        var p = typeof path === "string" ? path : "";
        var at = p.lastIndexOf(SEPARATOR);
        return at < 0 ? "" : p.substring(0, at + 1);
    }

    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        template: function () {
            return {HEADER: text("MISSING_MEDIA.HEADER"), GOT_IT: text("BUTTON_LABELS.GOT_IT")};
        },
        initializeListeners: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this._connectText = text("MISSING_MEDIA.CONNECT_DRIVE");
            this.subscribe(this._k.USER_OPEN_MEDIA, function (data) {
                if (!data || data.state !== this._k.UNAVAILABLE) return;
                var parts = this._connectText.split("{DRIVE_NAME}");
                var html = parts.map(TKA.toMarkup).join('<span class="missing-media-drive">' +
                                                          TKA.escapeHtml(driveName(data.path)) + "</span>");
                $(this._element).find(".missing-media-body").html(html);
                this.open();
            });
        }
    });
});
