// KavroPlayerView: the player page's view. It keeps the last source the
// model announced and whether trimming (clip mode) is open, and handles:
//  - the share tags input of the share modal ("#facebookShareTags");
//  - a share submitted or cancelled while trimming, which ends trimming;
//  - the settings entry (to the settings page) and the application menu's
//    FB, YT and PL (share the current source to that destination) and EDIT
//    (open it in the storyteller);
//  - hiding the plug-in, deferred by one pass of the event loop so that
//    the plug-in finishes its teardown while it still has focus.
KavroApp.createClass("child", "KavroPlayerView", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroView;
    var SHARE_MENU = {FB: "facebook", YT: "youtube", PL: "privatelink"};

    return Base.extend({
        htmlPrefix: "qrc-player:/kavro/html/",
        init: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroPlayerConstants);
            this.source = null;
            this.clipMode = false;
            this.initializeShareTags("40px");
            Base.prototype.init.call(this);
        },

        initializeListeners: function () {
            var k = this._k;
            this.subscribe(k.SET_SOURCE, function (source) { this.source = source || null; });
            this.subscribe(k.START_EDIT, function () { this.clipMode = true; });
            this.subscribe(k.STOP_EDIT, function () { this.clipMode = false; });
            this.subscribe(k.SUBMIT_SHARE, this.endClipMode);
            this.subscribe(k.CANCEL_SHARE, this.endClipMode);
            this.subscribe(k.USER_SELECT_SETTINGS, function () {
                TKA.publish(k.SWITCH_APP, {target: TKA._SETTINGS_PLUGIN_NAME}, true);
            });
            this.subscribe(k.CLICK_MENU, this.onMenu);
        },

        endClipMode: function () {
            if (!this.clipMode) return;
            this.clipMode = false;
            TKA.publish(this._k.STOP_EDIT, {}, true);
        },

        onMenu: function (data) {
            var k = this._k;
            var name = data && data.action && data.action.objectName;
            if (SHARE_MENU.hasOwnProperty(name)) {
                TKA.publish(k.START_SHARE, {media: [this.source], origin: "application_menu"}, true);
                TKA.publish(k.SET_SHARE_DEST, {type: SHARE_MENU[name],
                                               thumbURL: this.source && this.source.thumb_url || ""}, true);
            } else if (name === "EDIT") {
                TKA.publish(k.USER_OPEN_MEDIA_IN_EDITOR, {source: "PLAYER", media: this.source}, true);
            }
        },

        hidePlugin: function (payload) {
            var base = Base.prototype.hidePlugin;
            var self = this;
            window.setTimeout(function () { base.call(self, payload, false); }, 0);
        }
    });
});
