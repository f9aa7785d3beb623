// KavroCameraView: decides which device, and so which panel, is in view.
// It keeps a shallow copy of the last record it put in view per device id
// (`cache`) and the current device (`current_device_id`). A connection puts
// the device in view only when its record differs from the cached copy in
// more than the battery level; progress and finish topics put their record
// in view; a disconnection moves the view to the first remaining device,
// or to the media library when none is left and this page is in front.
KavroApp.createClass("child", "KavroCameraView", function (TKA) {
    var $ = window.jQuery;
    var _ = window._;
    var Base = TKA.KavroView;
    return Base.extend({
        htmlPrefix: "qrc-devices:/kavro/html/",
        init: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroCameraConstants);
            this.cache = {};
            this.current_device_id = null;
            this._foreground = false;
            Base.prototype.init.call(this);
        },
        initializeListeners: function () {
            var k = this._k;
            this.subscribe(k.MODEL_CONNECT_CAMERA, this.onConnect);
            this.subscribe(k.MODEL_CONNECT_DEVICE, this.onConnect);
            this.subscribe(k.MODEL_DISCONNECT_CAMERA, this.onDisconnect);
            [k.MODEL_BEGIN_IMPORT, k.MODEL_CANCEL_IMPORT, k.MODEL_FINISH_IMPORT, k.MODEL_FINISH_ERROR_IMPORT].forEach(
                function (topic) { this.subscribe(topic, this.changeView); }, this);
            this.subscribe(k.MODEL_BEGIN_DELETE, function (record) {
                record.deleting = true;
                this.changeView(record);
            });
            [k.MODEL_FINISH_DELETE, k.MODEL_FINISH_DELETE_ERROR].forEach(function (topic) {
                this.subscribe(topic, function (record) {
                    record.deleting = false;
                    this.changeView(record);
                });
            }, this);
            this.subscribe(k.USER_CHANGE_VIEW, function (d) {
                TKA.Menu().setDeviceMenuOptions();
                if (d && d.metadata && d.metadata.device_id !== undefined) this.current_device_id = d.metadata.device_id;
            });
            this.subscribe(k.USER_SELECT_SETTINGS, function () {
                TKA.publish(k.SWITCH_APP, {target: TKA._SETTINGS_PLUGIN_NAME}, true);
            });
        },

        // Whether the devices page is the one the host shows: the plug-in
        // view's own visibility when the page can read it (the host shows
        // the first page before its scripts run), else the last show or
        // hide the page heard.
        pluginInForeground: function () {
            var plugin = TKA.getPluginObject();
            if (plugin && typeof plugin.visible === "boolean") return plugin.visible;
            return this._foreground;
        },

        onConnect: function (record) {
            var id = record.device_id;
            var cached = this.cache.hasOwnProperty(id) ? this.cache[id] : null;
            var level = record.camera_battery_level;
            var cachedLevel = cached ? cached.camera_battery_level : undefined;
            var restore = function (target, value) {
                if (value === undefined) delete target.camera_battery_level;
                else target.camera_battery_level = value;
            };
            record.camera_battery_level = 0;
            if (cached) cached.camera_battery_level = 0;
            var differs = !cached || !_.isEqual(cached, record);
            restore(record, level);
            if (differs) {
                var copy = $.extend({}, record);
                this.cache[id] = copy;
                this.changeView(copy);
            } else {
                restore(cached, cachedLevel);
            }
        },

        onDisconnect: function (d) {
            if (!d) return;
            var id = d.device_id;
            delete this.cache[id];
            var left = Object.keys(this.cache);
            if (!left.length) {
                if (this.pluginInForeground())
                    TKA.publish(this._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME, data: {view: "all_media"}}, true);
            } else if (id === this.current_device_id) {
                this.changeView(this.cache[left[0]]);
            }
        },

        changeView: function (record) {
            if (!record) return;
            var k = this._k;
            var view;
            switch (record.device_type) {
            case "camera":
            case k.SD_CARD:
                view = k.CAMERA_VIEW;
                break;
            case k.BRIVO:
            case k.DRAOVGRIP:
                view = k.DEVICE_VIEW;
                break;
            default:
                console.log("Error: Came across connected device that isnt recognized");
            }
            this.current_device_id = record.device_id;
            if (view) TKA.publish(k.USER_CHANGE_VIEW, {view: view, metadata: record}, true);
        },

        // The host shows the page; with {"device_id"} (the media library's
        // sidebar) that device comes into view when the view knows it.
        showPlugin: function (json) {
            Base.prototype.showPlugin.call(this, json);
            this._foreground = true;
            var request;
            try {
                request = typeof json === "string" && json !== "" ? JSON.parse(json) : json || {};
            } catch (e) {
                console.log("ERROR: dropping a show request that does not parse: " + e);
                return;
            }
            if (!request || typeof request !== "object" || request.device_id === undefined) return;
            var id = String(request.device_id);
            if (!this.cache.hasOwnProperty(id)) {
                console.log("WARNING! attempt to show device plugin with unknown device id " + id);
                return;
            }
            this.changeView(this.cache[id]);
        },

        hidePlugin: function () {
            Base.prototype.hidePlugin.call(this);
            this._foreground = false;
        }
    });
});
