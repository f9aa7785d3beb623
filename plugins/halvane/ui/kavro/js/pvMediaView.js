// KavroMediaView: the media-library page's view. It remembers the last view
// change (as JSON text, {"view": "all_media"} at first) and whether a modal
// is open, and decides which page the user is handed to:
//  - a show request from the host switches to its "view", or back to the
//    remembered one, and publishes its "event" topic with its "payload";
//  - an import that begins brings the media library up on the recently
//    added media; the settings entry switches to the settings page;
//  - a new camera or device, while this page is in front, switches to the
//    devices page on it, once no modal covers the page (checked every 2 s).
// The devices page shows this page's sidebar through the show request's
// "view".
KavroApp.createClass("child", "KavroMediaView", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroView;
    var MODAL_CHECK_MS = 2000;

    // The host's show text as an object: an empty text, one that does not
    // parse or one that is no object counts as {}.
    function showRequest(json) {
        var request = json;
        if (typeof json === "string") {
            try {
                request = json === "" ? {} : JSON.parse(json);
            } catch (e) {
                console.log("ERROR: show request does not parse, taken as {}: " + e);
                request = {};
            }
        }
        return request && typeof request === "object" && !Array.isArray(request) ? request : {};
    }

    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        init: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroCameraConstants || {}, TKA.KavroMediaConstants);
            this.lastViewChange = JSON.stringify({view: this._k.ALL_MEDIA});
            this.modalOpen = false;
            this.mediaGetters = null;
            this._foreground = false;
            this._pendingDevice = null;
            this._modalTimer = null;
            this.initializeShareTags("2.5rem");
            Base.prototype.init.call(this);
        },

        initializeListeners: function () {
            var k = this._k;
            this.subscribe(k.USER_CHANGE_VIEW, function (data) {
                if (data && typeof data === "object") this.lastViewChange = JSON.stringify(data);
            });
            this.subscribe(k.OPEN_MODAL, function () { this.modalOpen = true; });
            this.subscribe(k.CLOSE_MODAL, function () { this.modalOpen = false; });
            this.subscribe(k.MODEL_BEGIN_IMPORT, function () {
                TKA.publish(k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME, data: {view: k.RECENTLY_ADDED}}, true);
            });
            this.subscribe(k.USER_SELECT_SETTINGS, function () {
                TKA.publish(k.SWITCH_APP, {target: TKA._SETTINGS_PLUGIN_NAME}, true);
            });
            if (k.MODEL_BEGIN_CATALOG) this.subscribe(k.MODEL_BEGIN_CATALOG, this.onNewDevice);
            if (k.MODEL_CONNECT_DEVICE) this.subscribe(k.MODEL_CONNECT_DEVICE, this.onNewDevice);
            this.subscribe(k.MODEL_PUSH_MEDIA, function (getters) { this.mediaGetters = getters; });
        },

        // Whether the host shows this page: the plug-in view's own
        // visibility when the page can read it, else the last show or hide.
        pluginInForeground: function () {
            var plugin = TKA.getPluginObject();
            if (plugin && typeof plugin.visible === "boolean") return plugin.visible;
            return this._foreground;
        },

        onNewDevice: function (record) {
            if (!record || record.focus_new_device !== true || !this.pluginInForeground()) return;
            this._pendingDevice = String(record.device_id);
            if (!this.modalOpen) return this.switchToPendingDevice();
            if (this._modalTimer !== null) return;
            var self = this;
            this._modalTimer = window.setInterval(function () {
                if (!self.modalOpen) self.switchToPendingDevice();
            }, MODAL_CHECK_MS);
        },

        switchToPendingDevice: function () {
            if (this._modalTimer !== null) {
                window.clearInterval(this._modalTimer);
                this._modalTimer = null;
            }
            var id = this._pendingDevice;
            this._pendingDevice = null;
            if (id !== null)
                TKA.publish(this._k.SWITCH_APP, {target: TKA._DEVICE_PLUGIN_NAME, data: {device_id: id}}, true);
        },

        showPlugin: function (json) {
            Base.prototype.showPlugin.call(this, json);
            this._foreground = true;
            var k = this._k;
            var request = showRequest(json);
            if (request.hasOwnProperty("view")) {
                TKA.publish(k.USER_CHANGE_VIEW, {view: request.view}, true);
            } else {
                TKA.publish(k.USER_CHANGE_VIEW, JSON.parse(this.lastViewChange), true);
            }
            if (typeof request.event === "string" && request.event !== "") {
                var payload = request.payload !== undefined && request.payload !== null ? request.payload : {};
                TKA.publish(request.event, payload, true);
            }
        },

        hidePlugin: function () {
            Base.prototype.hidePlugin.call(this);
            this._foreground = false;
        }
    });
});
