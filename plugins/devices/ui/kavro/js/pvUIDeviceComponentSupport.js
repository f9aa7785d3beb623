// What the devices page's panel parts share (a plain table that each part's
// class mixes into its own members): templates from the devices bundle
// whatever page the part sits on, the page's constants in _k, the devices
// string table, and the device the part follows. A part follows the device
// of the last USER_CHANGE_VIEW whose view it serves and that carries the
// device record as "metadata"; model topics reach it only for that device.
KavroApp.createClass("base", "KavroUIDeviceComponentSupport", function (TKA) {
    var $ = window.jQuery;
    return {
        htmlPrefix: "qrc-devices:/kavro/html/",
        // The device being followed (the model's record) and its id.
        device: null,
        deviceId: null,

        // One string of the devices table by its dotted path.
        text: function (path) { return TKA.localize(path, TKA._DEVICE_PLUGIN_NAME); },

        setUpDeviceComponent: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroCameraConstants);
        },

        // handler(view, record) for each view change to one of views with a
        // record, after the record has become the followed one; other(view)
        // for every other view change.
        followViews: function (views, handler, other) {
            this.subscribe(this._k.USER_CHANGE_VIEW, function (d) {
                if (d && views.indexOf(d.view) >= 0 && d.metadata) {
                    this.device = d.metadata;
                    this.deviceId = d.metadata.device_id;
                    if (handler) handler.call(this, d.view, d.metadata);
                } else if (other) {
                    other.call(this, d ? d.view : undefined);
                }
            });
        },

        // handler(record) for topic when its record is the followed device's.
        onFollowed: function (topic, handler) {
            this.subscribe(topic, function (record) {
                if (record && this.deviceId !== null && record.device_id === this.deviceId) {
                    this.device = record;
                    handler.call(this, record);
                }
            });
        },

        // A bar's width and value in percent.
        setBar: function (selector, percent) {
            $(this._element).find(selector).css("width", percent + "%").attr("data-value", percent);
        },

        // round(100 * used / capacity), 0 when that is not a finite number.
        usedPercent: function (record) {
            var p = Math.round(100 * record.storage_used_gb / record.storage_capacity_gb);
            return isFinite(p) ? p : 0;
        },

        // Shows shown or hides the component.
        showIf: function (shown) {
            if (shown) this.show();
            else this.hide();
        },

        // Makes the components of the placeholders in the component's own
        // markup now, whatever the order their classes were declared in.
        createInnerComponents: function () { TKA.createComponents(this._element); },

        // A page modal is shown while the location's fragment is its id; a
        // link to "#close" (or closeModalWindow) hides it.
        openModalWindow: function (id) { window.location.hash = id; },
        closeModalWindow: function () { window.location.hash = "close"; },
        modalWindowOpen: function (id) { return window.location.hash === "#" + id; },

        // A string-table text (markup) with every placeholder replaced by
        // value as text, in a span of spanClass when one is given. Returns:
        // the markup (TKA.markup).
        markupWith: function (text, placeholder, value, spanClass) {
            var escaped = TKA.escapeHtml(value);
            if (spanClass) escaped = '<span class="' + spanClass + '">' + escaped + "</span>";
            return TKA.markup(TKA.toMarkup(text).split(placeholder).join(escaped));
        },

        // A progress counter: "n / total UNIT", or the done text once n has
        // passed total (texts from the devices table by path).
        counterMarkup: function (n, total, unitPath, donePath) {
            var e = TKA.escapeHtml;
            if (n <= total) {
                return '<span class="large-numbers--callout">' + e(n) + "</span> / " + e(total) +
                       '<span class="large-numbers--small-text"> ' + e(this.text(unitPath)) + "</span>";
            }
            return '<span class="large-numbers--small-text">' + e(this.text(donePath)) + "</span>";
        },

        // Opens an address of the service or the string table in the user's
        // browser: web addresses only.
        openWebAddress: function (url) {
            if (!/^https?:\/\/[^\s]+$/i.test(String(url || ""))) {
                console.log("ERROR: not opening an address that is not a web address: " + url);
                return false;
            }
            var system = TKA.System();
            if (system && typeof system.openUrl === "function") system.openUrl(String(url));
            return true;
        }
    };
});
