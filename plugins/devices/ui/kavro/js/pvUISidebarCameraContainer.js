// KavroUISidebarCameraContainer: the sidebar's list of connected devices,
// one entry per device (KavroUISidebarCamera for cameras and cards, with
// its import-cancel button; KavroUISidebarDevice for accessories), under a
// title shown while the list holds any. `connections` maps a device id to
// {entry, cancelButton, record}. The devices page and the media library's
// page both show it.
KavroApp.createClass("child", "KavroUISidebarCameraContainer", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;

    // A device id as part of an element id: the script engine's escape(),
    // then "+", "/", "@", ".", "*", "\" and "%" as their decimal codes.
    function escapeId(id) {
        return window.escape(String(id)).replace(/[+\/@.*\\%]/g, function (c) { return String(c.charCodeAt(0)); });
    }

    return Base.extend({
        htmlPrefix: "qrc-devices:/kavro/html/",
        template: function () {
            return {MY_DEVICES: TKA.localize("SIDE_BAR.MY_DEVICES", TKA._DEVICE_PLUGIN_NAME)};
        },
        initializeListeners: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroCameraConstants);
            this.connections = {};
            this.connection_count = 0;
            // The entries' templates, read once.
            this._templates = {};
            ["KavroUISidebarDevice", "KavroUISidebarCamera", "KavroUICameraImportCancelButton"].forEach(function (name) {
                var C = TKA.classes[name];
                if (!C) return;
                var prefix = C.prototype.htmlPrefix || TKA.htmlPrefix || "qrc-devices:/kavro/html/";
                this._templates[name] = TKA.readFileNow(prefix + C.prototype.templateName.call({name: name}));
            }, this);
            this.showTitle();
            this.subscribe(this._k.MODEL_CONNECT_CAMERA, function (record) { this.connect(record, "KavroUISidebarCamera"); });
            this.subscribe(this._k.MODEL_CONNECT_DEVICE, function (record) { this.connect(record, "KavroUISidebarDevice"); });
            this.subscribe(this._k.MODEL_DISCONNECT_CAMERA, this.disconnect);
        },
        showTitle: function () {
            $(this._element).find(".sidebar-devices--title").toggleClass("hidden", this.connection_count <= 0);
        },
        // Makes a component of class name on a new element of the list.
        append: function (name, id, options) {
            var C = TKA.classes[name];
            var element = window.document.createElement("div");
            element.id = id;
            element.className = name;
            $(this._element).find(".sidebar-devices--list").append(element);
            if (!C) return {element: element, component: null};
            var component = new C(element, $.extend({templateText: this._templates[name]}, options));
            component.wireEvents();
            return {element: element, component: component};
        },
        connect: function (record, entryClass) {
            if (!record || this.connections.hasOwnProperty(record.device_id)) return;
            var escaped = escapeId(record.device_id);
            var entry = this.append(entryClass, this.name + "Device" + escaped, {record: record});
            var connection = {entry: entry, cancelButton: null, record: record};
            if (entryClass === "KavroUISidebarCamera") {
                connection.cancelButton = this.append("KavroUICameraImportCancelButton", this.name + "CancelButton" + escaped,
                                                      {record: record, hidden: true, sidebar: true, locked: true});
            }
            this.connections[record.device_id] = connection;
            this.connection_count += 1;
            this.showTitle();
        },
        disconnect: function (d) {
            if (!d || !this.connections.hasOwnProperty(d.device_id)) return;
            var connection = this.connections[d.device_id];
            [connection.entry, connection.cancelButton].forEach(function (part) {
                if (!part) return;
                if (part.component) part.component.destroy();
                $(part.element).remove();
            });
            delete this.connections[d.device_id];
            this.connection_count -= 1;
            this.showTitle();
        }
    });
});
